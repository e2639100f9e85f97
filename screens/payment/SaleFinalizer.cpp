// Finalises the sale under way on the server and keeps what the completion dialog shows of it.
#include "screens/payment/SaleFinalizer.h"

#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/common/SaleCommandQueue.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

using namespace tarvio::client;

SaleFinalizer::SaleFinalizer(QObject* parent)
    : QObject(parent)
{
}

SaleFinalizer::SaleFinalizer(AppContext* context, QObject* parent)
    : QObject(parent)
{
    setContext(context);
}

AppContext* SaleFinalizer::context() const
{
    return m_context;
}

SaleCommandQueue* SaleFinalizer::fila() const
{
    return m_fila;
}

void SaleFinalizer::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    m_client = context ? &context->server() : nullptr;
    m_store = context ? &context->session() : nullptr;
    m_notificacoes = context ? &context->notifications() : nullptr;
    emit contextChanged();
}

void SaleFinalizer::setFila(SaleCommandQueue* fila)
{
    if (m_fila == fila)
        return;
    m_fila = fila;
    emit filaChanged();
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
