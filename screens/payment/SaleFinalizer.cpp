// Finalises the sale under way on the server and keeps what the completion dialog shows of it.
#include "screens/payment/SaleFinalizer.h"

#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/common/Formats.h"
#include "screens/common/SaleCommandQueue.h"
#include "screens/common/SaleStatus.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

using namespace tarvio::client;

SaleFinalizer::SaleFinalizer(QObject* parent)
    : QObject(parent)
{
    connect(&m_conferenciaPropria, &OutcomeCheck::conferindoChanged, this, &SaleFinalizer::conferindoChanged);
}

SaleFinalizer::SaleFinalizer(AppContext* context, QObject* parent)
    : SaleFinalizer(parent)
{
    setContext(context);
}

OutcomeCheck* SaleFinalizer::conferencia() const
{
    return m_fila ? m_fila->conferencia() : const_cast<OutcomeCheck*>(&m_conferenciaPropria);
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
    m_conferenciaPropria.setServidor(m_client);
    emit contextChanged();
}

void SaleFinalizer::setFila(SaleCommandQueue* fila)
{
    if (m_fila == fila)
        return;
    if (m_fila)
        disconnect(m_fila->conferencia(), nullptr, this, nullptr);
    m_fila = fila;
    if (fila)
        connect(fila->conferencia(), &OutcomeCheck::conferindoChanged, this, &SaleFinalizer::conferindoChanged);
    emit filaChanged();
    emit conferindoChanged();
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
    return m_client && m_store && (m_store->codVendaAtual() || m_store->emContingencia())
           && !m_store->pagamentos().isEmpty();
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
    if (m_store->emContingencia()) {
        const bool feita = finalizarContingencia();
        setFinalizando(false);
        co_return feita;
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
    bool desconhecido = false;
    try {
        const CommandResponse resposta =
            co_await m_client->finalizarVenda(*cod, snap.pagamentosSnap, codlcstq, 0, codcx, codctrlcx);
        if (resposta.ok())
            aceita = true;
        else
            erro = resposta.messageOr(m_erroRecusa);
    } catch (const HostError& e) {
        erro = e.text();
        desconhecido = OutcomeCheck::resultadoDesconhecido(erro);
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return aceita;

    if (desconhecido) {
        // The server may have finished the sale: the failure stays visible while the sale is read back.
        if (m_notificacoes)
            m_notificacoes->error(erro);
        const bool finalizada = co_await conferirFinalizacao(std::move(snap));
        if (self)
            setFinalizando(false);
        co_return finalizada;
    }
    if (aceita) {
        if (store)
            concluir(std::move(snap), store->vendaAtual());
    } else if (m_notificacoes) {
        // The sale, its payments and the payment view stay as they were, so the operator can retry.
        m_notificacoes->error(erro.isEmpty() ? kErroPadrao : erro);
    }
    setFinalizando(false);
    co_return aceita;
}

namespace {

qint64 centavos(double valor)
{
    return qRound64(valor * 100.0);
}

// The code a contingency sale's vouchers carry until the back office numbers the sale: 10 digits from the
// contingency number (9, register, terminal, sequence), far above any sale number a back office hands
// out, so two contingency sales never print the same voucher code.
qint64 codigoImpresso(const VendaContingencia& v)
{
    return 9'000'000'000LL + (v.codcx % 100) * 10'000'000LL + (v.terminal % 100) * 100'000LL + v.sequencia % 100'000;
}

} // namespace

bool SaleFinalizer::finalizarContingencia()
{
    ContingencySender* envio = m_context ? m_context->contingencia() : nullptr;
    const auto erro = [this](const QString& texto) {
        if (m_notificacoes)
            m_notificacoes->error(texto);
        return false;
    };
    if (!envio)
        return erro(QStringLiteral("Venda em contingência não registrada: o registro deste terminal não está disponível."));
    if (!m_store->vendaAtual())
        return false;
    const Venda venda = *m_store->vendaAtual();
    const SessionStore::VendaContingenciaAtual atual = *m_store->contingencia();
    const std::optional<CaixaSelecionado>& caixa = m_store->caixa();

    NovaVendaContingencia nova;
    nova.codcx = caixa ? caixa->cod : 0;
    nova.codctrlcx = caixa ? caixa->codctrlcx.value_or(0) : 0;
    nova.codcli = venda.codcli;
    nova.codfun = m_store->usuarioCod();
    nova.codlcstq = m_store->parametros() ? m_store->parametros()->idlcstq() : 0;
    nova.totalCentavos = centavos(venda.vlrtotliq);
    nova.cancelarAntes = atual.cancelarAntes;
    for (const ItemVenda& item : venda.itens)
        nova.itens.append({item.codprod, item.nome, qRound64(item.qtde * 1000.0), centavos(item.vlrunit)});
    for (const Pagamento& p : m_store->pagamentos())
        nova.pagamentos.append({p.idforma, p.nomeforma, centavos(p.valor), p.idprazo, p.dtavnc});

    VendaContingencia gravada;
    try {
        gravada = envio->journal().registrar(nova);
    } catch (const TerminalRecordError& e) {
        // Nothing was written: the sale and its payments stay on screen for another try.
        return erro(QStringLiteral("Venda em contingência não registrada: ") + QString::fromUtf8(e.what()));
    }

    SaleCompletionSnapshot snap;
    snap.total = venda.vlrtotliq;
    snap.pago = m_store->totalPago();
    snap.troco = m_store->troco();
    snap.cod = codigoImpresso(gravada);
    snap.pagamentosSnap = m_store->pagamentos();
    snap.contingencia = gravada.numero;
    Venda impressa = venda;
    impressa.cod = snap.cod;
    concluir(std::move(snap), std::move(impressa));
    if (m_notificacoes)
        m_notificacoes->success(QStringLiteral("Venda %1 guardada neste terminal. Será enviada ao servidor quando a "
                                               "conexão voltar.")
                                    .arg(gravada.numero));
    // Offline the count goes up and nothing is tried; back online it goes at once.
    if (m_client && m_client->isConnected())
        envio->solicitarEnvio();
    else
        envio->atualizarPendentes();
    return true;
}

void SaleFinalizer::concluir(SaleCompletionSnapshot snap, std::optional<Venda> venda)
{
    // The customer display thanks the customer while the sale is still the session's.
    if (m_context)
        CustomerFeed::of(*m_context).vendaConcluida(snap.total, snap.pago, snap.troco);
    snap.venda = std::move(venda);
    m_snapshot = std::move(snap);
    if (m_store)
        m_store->resetVenda();
    emit snapshotChanged();
}

QCoro::Task<bool> SaleFinalizer::conferirFinalizacao(SaleCompletionSnapshot snap)
{
    QPointer<SaleFinalizer> self(this);
    const qint64 cod = snap.cod;
    std::optional<Venda> lida;
    json dados;
    QString falha;
    // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice (here the
    // read-back's captured QPointer, which then freed the finalizer's guard under it).
    const QString textoEspera = QStringLiteral("A conexão caiu antes da resposta. Conferindo no servidor se a venda %1 foi finalizada…").arg(cod);
    OutcomeCheck::Leitura leitura = [self, cod, &lida, &dados]() -> QCoro::Task<> {
        if (!self || !self->m_client)
            co_return;
        const CommandResponse r = co_await self->m_client->obterVenda(cod);
        if (!r.ok())
            throw HostError(r.messageOr(QStringLiteral("Erro ao ler a venda")));
        dados = r.data;
        lida = normalizarVenda(r.data);
        if (!lida)
            throw HostError(QStringLiteral("Resposta inválida ao ler a venda %1").arg(cod));
    };
    auto tarefa = conferencia()->conferir(textoEspera, std::move(leitura), &falha);
    const bool conferida = co_await std::move(tarefa);
    if (!self)
        co_return false;
    // The sale on screen moved on meanwhile (left, reset): nothing of it is shown any more.
    const bool naTela = m_store && m_store->codVendaAtual() == cod;
    if (!conferida || !lida) {
        if (m_notificacoes && m_client)
            m_notificacoes->error(QStringLiteral("Não foi possível conferir a venda %1 no servidor: %2").arg(cod).arg(falha));
        co_return false;
    }
    if (lida->stavnd == kVendaFinalizada) {
        // Finished: it ends exactly as an answered finalisation, with what the server holds.
        const QList<Pagamento> doServidor = pagamentosDaVenda(dados);
        if (!doServidor.isEmpty()) {
            bool iguais = doServidor.size() == snap.pagamentosSnap.size();
            for (qsizetype i = 0; iguais && i < doServidor.size(); ++i)
                iguais = doServidor[i].idforma == snap.pagamentosSnap[i].idforma
                         && qAbs(doServidor[i].valor - snap.pagamentosSnap[i].valor) < 0.005;
            if (!iguais) {
                // The server's payments, named as the terminal names their forms.
                QList<Pagamento> nomeados;
                for (Pagamento p : doServidor) {
                    if (m_store)
                        for (const FormaPgto& f : m_store->formasPgto())
                            if (f.id == p.idforma) {
                                p.nomeforma = f.nome;
                                p.cor = f.corOuPadrao();
                            }
                    nomeados.append(std::move(p));
                }
                snap.pagamentosSnap = std::move(nomeados);
            }
            double pago = 0;
            for (const Pagamento& p : snap.pagamentosSnap)
                pago += p.valor;
            snap.pago = pago;
        }
        snap.total = lida->vlrtotliq;
        snap.troco = client::wire::readDouble(dados, "vlrtroco", snap.troco);
        if (m_notificacoes)
            m_notificacoes->success(QStringLiteral("Conferido no servidor: a venda %1 foi finalizada.").arg(cod));
        if (naTela)
            concluir(std::move(snap), std::move(lida));
        else {
            snap.venda = std::move(lida);
            m_snapshot = std::move(snap);
            emit snapshotChanged();
        }
        co_return true;
    }
    if (!naTela)
        co_return false;
    if (lida->stavnd == kVendaCancelada) {
        if (m_store)
            m_store->resetVenda();
        if (m_notificacoes)
            m_notificacoes->warning(QStringLiteral("Conferido no servidor: a venda %1 está cancelada.").arg(cod));
        co_return false;
    }
    // Still open: nothing was recorded. The sale, its payments and the payment view stay for another try.
    if (m_store)
        m_store->setVenda(std::move(lida));
    if (m_notificacoes)
        m_notificacoes->warning(
            QStringLiteral("Conferido no servidor: a venda %1 não foi finalizada. Confira os pagamentos e finalize novamente.")
                .arg(cod));
    co_return false;
}

void SaleFinalizer::novaVenda()
{
    if (!m_snapshot)
        return;
    m_snapshot.reset();
    emit snapshotChanged();
}

} // namespace tarvio::screens

#include "moc_SaleFinalizer.cpp"
