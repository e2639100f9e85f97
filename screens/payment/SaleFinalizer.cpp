// Finalises the sale under way on the server and keeps what the completion dialog shows of it.
#include "screens/payment/SaleFinalizer.h"

#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/common/SaleCommandQueue.h"

namespace tarvio::screens {

using namespace tarvio::client;

SaleFinalizer::SaleFinalizer(QObject* parent)
    : QObject(parent)
{
}

SaleFinalizer::SaleFinalizer(ServerClient* client, SessionStore* store, Notifications* notificacoes,
                             QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_store(store)
    , m_notificacoes(notificacoes)
{
}

void SaleFinalizer::setDependencias(ServerClient* client, SessionStore* store, Notifications* notificacoes)
{
    m_client = client;
    m_store = store;
    m_notificacoes = notificacoes;
    emit dependenciasChanged();
}

QObject* SaleFinalizer::clientObject() const { return m_client.data(); }
QObject* SaleFinalizer::storeObject() const { return m_store.data(); }
QObject* SaleFinalizer::notificacoesObject() const { return m_notificacoes.data(); }

void SaleFinalizer::setClientObject(QObject* client)
{
    m_client = qobject_cast<ServerClient*>(client);
    emit dependenciasChanged();
}

void SaleFinalizer::setStoreObject(QObject* store)
{
    m_store = qobject_cast<SessionStore*>(store);
    emit dependenciasChanged();
}

void SaleFinalizer::setNotificacoesObject(QObject* notificacoes)
{
    m_notificacoes = qobject_cast<Notifications*>(notificacoes);
    emit dependenciasChanged();
}

QObject* SaleFinalizer::filaObject() const { return m_fila.data(); }

void SaleFinalizer::setFilaObject(QObject* fila)
{
    setFila(qobject_cast<SaleCommandQueue*>(fila));
}

void SaleFinalizer::setFila(SaleCommandQueue* fila)
{
    if (m_fila == fila)
        return;
    m_fila = fila;
    emit dependenciasChanged();
}

void SaleFinalizer::setFinalizando(bool finalizando)
{
    if (m_finalizando == finalizando)
        return;
    m_finalizando = finalizando;
    emit finalizandoChanged();
}

bool SaleFinalizer::temOQueFinalizar() const
{
    return m_client && m_store && m_store->codVendaAtual() && !m_store->pagamentos().isEmpty();
}

void SaleFinalizer::finalizar()
{
    if (m_finalizando || !temOQueFinalizar())
        return;
    setFinalizando(true);
    // Fire and forget: the task reports through the store, the notifications and the snapshot.
    if (m_fila) {
        m_fila->enfileirar([self = QPointer<SaleFinalizer>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->executar();
        });
        return;
    }
    [](QPointer<SaleFinalizer> self) -> QCoro::Task<> {
        if (self)
            co_await self->executar();
    }(this);
}

QCoro::Task<bool> SaleFinalizer::finalizarVenda()
{
    if (m_finalizando || !temOQueFinalizar())
        co_return false;
    setFinalizando(true);
    co_return co_await executar();
}

QCoro::Task<bool> SaleFinalizer::executar()
{
    // Checked again: a command that ran before this one may have ended the sale.
    if (!temOQueFinalizar()) {
        setFinalizando(false);
        co_return false;
    }
    const std::optional<qint64> cod = m_store->codVendaAtual();
    QPointer<SaleFinalizer> self(this);
    QPointer<SessionStore> store = m_store;

    // What the dialog shows is noted before the call, while the sale is still the store's.
    SaleCompletionSnapshot snap;
    snap.total = store->vendaAtual() ? store->vendaAtual()->vlrtotliq : 0.0;
    snap.pago = store->totalPago();
    snap.troco = store->troco();
    snap.cod = *cod;
    snap.pagamentosSnap = store->pagamentos();

    const std::optional<Parametros>& parametros = store->parametros();
    const std::optional<CaixaSelecionado>& caixa = store->caixa();
    const qint64 codlcstq = parametros ? parametros->idlcstq() : 0;
    const qint64 codcx = caixa ? caixa->cod : 0;
    const qint64 codctrlcx = caixa ? caixa->codctrlcx.value_or(0) : 0;

    QString erro;
    bool aceita = false;
    try {
        const CommandResponse resposta =
            co_await m_client->finalizarVenda(*cod, snap.pagamentosSnap, codlcstq, 0, codcx, codctrlcx);
        if (resposta.ok())
            aceita = true;
        else
            erro = resposta.messageOr(m_erroRecusa);
    } catch (const HostError& e) {
        erro = e.text();
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return aceita;

    if (aceita) {
        if (store) {
            snap.venda = store->vendaAtual();
            m_snapshot = std::move(snap);
            store->resetVenda();
            emit snapshotChanged();
        }
    } else if (m_notificacoes) {
        // The sale, its payments and the payment view stay as they were, so the operator can retry.
        m_notificacoes->error(erro.isEmpty() ? kErroPadrao : erro);
    }
    setFinalizando(false);
    co_return aceita;
}

void SaleFinalizer::novaVenda()
{
    if (!m_snapshot)
        return;
    m_snapshot.reset();
    emit snapshotChanged();
}

} // namespace tarvio::screens
