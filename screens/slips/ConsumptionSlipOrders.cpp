// The consumption-slip screen's order tickets: noting what this terminal does to a slip's lines, and
// sending what is owed to the production printers ("Enviar pedido", on leaving the slip when the station
// asks for it, "Reimprimir último pedido").
#include "screens/slips/ConsumptionSlipViewModel.h"
#include "screens/slips/SlipMove.h"

#include "client/OrderJournal.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "printing/OrderTickets.h"
#include "screens/common/SettingsText.h"
#include "screens/shell/AppContext.h"

#include <QSet>

#include <cmath>
#include <set>

namespace tarvio::screens {

namespace {

// Keeps the order journal in step with what this terminal does to a slip, then prints from it.
// Adding or changing a line reads the session's sale before and after the server call and notes
// the difference in the journal under the slip's code. Sending and reprinting go through the
// view-model's queue, so they see the journal as the earlier line changes left it. A send checks
// the production set-up, the journal and the product-to-group map in turn before printing. Since a
// wait can outlive the view-model, the coroutines hold a QPointer to it and check it before
// touching members again.
const client::ItemVenda* linha(const std::optional<client::Venda>& venda, qint64 coditm)
{
    if (venda)
        for (const client::ItemVenda& i : venda->itens)
            if (i.cod == coditm)
                return &i;
    return nullptr;
}

} // namespace

// Returns a copy, so a before-picture survives the session being updated during a wait. It is
// empty when the session now holds another sale, and the callers then note nothing rather than
// compare two different slips.
std::optional<client::Venda> ConsumptionSlipViewModel::vendaLida(qint64 cod) const
{
    if (m_session && m_session->codVendaAtual() == cod)
        return m_session->vendaAtual();
    return std::nullopt;
}

void ConsumptionSlipViewModel::lerProducao()
{
    bool ativos = false;
    if (context()) {
        QString erroLeitura;
        const auto cfg = printing::ProducaoConfig::fromJsonText(
            context()->settings().value(QString::fromLatin1(printing::ProducaoConfig::kKey)).value_or(QString()),
            &erroLeitura);
        // A set-up that cannot be read keeps the buttons, so pressing one says what is wrong.
        ativos = !cfg || cfg->ativa();
    }
    if (ativos != m_pedidosAtivos) {
        m_pedidosAtivos = ativos;
        emit pedidosAtivosChanged();
    }
}

// Only answers whether leaving should send; it prints nothing. Unlike the buttons, a set-up that
// cannot be read counts as no here, and its error text is dropped.
bool ConsumptionSlipViewModel::enviarPedidoAoSair(qint64 cod) const
{
    client::OrderJournal* diario = client::OrderJournal::atual();
    if (!context() || !diario)
        return false;
    const auto cfg = printing::ProducaoConfig::fromJsonText(
        context()->settings().value(QString::fromLatin1(printing::ProducaoConfig::kKey)).value_or(QString()), nullptr);
    return cfg && cfg->ativa() && cfg->enviarAoSair && !diario->pendentes(cod).isEmpty();
}

// Marks a send or a reprint as queued or running. Both share this one flag, so either blocks the
// other until its queued task clears it.
void ConsumptionSlipViewModel::setEnviandoPedido(bool on)
{
    if (m_enviandoPedido == on)
        return;
    m_enviandoPedido = on;
    emit enviandoPedidoChanged();
}

// ---- Noting this terminal's own actions ----

QCoro::Task<> ConsumptionSlipViewModel::adicaoAnotada(qint64 cod, client::Produto produto, double quantidade,
                                                      std::optional<double> preco)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    const std::optional<client::Venda> antes = vendaLida(cod);
    // Code and name are copied now because the product is moved into the call below.
    const qint64 codprod = produto.cod;
    const QString nome = produto.nome;
    co_await executarAdicao(cod, std::move(produto), quantidade, preco);
    if (!self)
        co_return;
    client::OrderJournal* diario = client::OrderJournal::atual();
    const std::optional<client::Venda> depois = vendaLida(cod);
    if (!diario || !depois)
        co_return;
    // The added quantity is a new line of the product, or (a back office that merges lines of one
    // product) a line of it grown by exactly that much.
    std::set<qint64> conhecidas;
    if (antes)
        for (const client::ItemVenda& a : antes->itens)
            conhecidas.insert(a.cod);
    for (const client::ItemVenda& i : depois->itens) {
        if (i.codprod != codprod)
            continue;
        const client::ItemVenda* a = linha(antes, i.cod);
        const bool nova = !conhecidas.count(i.cod) && mesmaQtde(i.qtde, quantidade);
        const bool cresceu = a && mesmaQtde(i.qtde - a->qtde, quantidade);
        if (nova || cresceu) {
            diario->registrar(cod, i.cod, codprod, i.nome.isEmpty() ? nome : i.nome, quantidade);
            co_return;
        }
    }
}

QCoro::Task<> ConsumptionSlipViewModel::alteracaoAnotada(qint64 cod, qint64 coditm, std::optional<double> qtde)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    const std::optional<client::Venda> antes = vendaLida(cod);
    co_await alterarLinha(cod, coditm, qtde);
    if (!self)
        co_return;
    client::OrderJournal* diario = client::OrderJournal::atual();
    // Points into the local copy, which lives in the coroutine's frame, so it stays valid to the
    // end.
    const client::ItemVenda* a = linha(antes, coditm);
    const std::optional<client::Venda> depois = vendaLida(cod);
    if (!diario || !a || !depois)
        co_return;
    // What the server holds now, not what was asked: a refused change changes nothing.
    const client::ItemVenda* d = linha(depois, coditm);
    // A line that is gone counts as 0. From 3 to 1 notes -2, a removed line of 3 notes -3, and an
    // unchanged quantity notes nothing.
    const double delta = (d ? d->qtde : 0.0) - a->qtde;
    if (!mesmaQtde(delta, 0.0))
        diario->registrar(cod, coditm, a->codprod, a->nome, delta);
}

// ---- Sending ----

void ConsumptionSlipViewModel::enviarPedido()
{
    if (!m_fichaAtual || m_enviandoPedido)
        return;
    // Set before queueing, not when the task runs, so a second press while earlier changes are
    // still waiting is ignored.
    setEnviandoPedido(true);
    // Code and label are taken now, because another slip may be the current one by the time the
    // queue reaches this task.
    const qint64 cod = m_fichaAtual->cod;
    const QString rot = rotulo(*m_fichaAtual);
    QPointer<ConsumptionSlipViewModel> self(this);
    // After the line changes queued before it, so it sends what they did.
    enfileirar([self, cod, rot]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarEnvioPedido(cod, rot);
        if (self)
            self->setEnviandoPedido(false);
    });
}

void ConsumptionSlipViewModel::reimprimirPedido()
{
    if (!m_fichaAtual || m_enviandoPedido)
        return;
    setEnviandoPedido(true);
    const qint64 cod = m_fichaAtual->cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarReimpressao(cod);
        if (self)
            self->setEnviandoPedido(false);
    });
}

// Asks the server for one group at a time and builds a map from product code to group. Any failure
// shows an error and returns false, and the caller then sends nothing.
QCoro::Task<bool> ConsumptionSlipViewModel::carregarGruposDosProdutos(QList<qint64> grupos)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    QPointer<client::ServerClient> servidor = m_client;
    QHash<qint64, qint64> mapa;
    for (qint64 g : grupos) {
        // Checked on every round, since the client may be destroyed while an earlier group is
        // awaited.
        if (!servidor) {
            erro(QStringLiteral("Pedido não enviado: sem conexão com o servidor."));
            co_return false;
        }
        try {
            const client::CommandResponse r = co_await servidor->produtosPorGrupo(g);
            if (!self)
                co_return false;
            if (!r.ok()) {
                erro(QStringLiteral("Pedido não enviado: não foi possível ler os produtos do grupo %1. %2")
                         .arg(g)
                         .arg(r.messageOr(QString())));
                co_return false;
            }
            // A reply without a "produtos" array adds no products but is not a failure.
            if (const auto l = r.data.find("produtos"); l != r.data.end() && l->is_array())
                for (const client::json& p : *l)
                    if (const auto codprod = client::wire::readOptInt(p, "cod"))
                        mapa.insert(*codprod, g);
        } catch (const client::HostError& e) {
            if (self)
                erro(QStringLiteral("Pedido não enviado: não foi possível ler os produtos do grupo %1. %2").arg(g).arg(e.text()));
            co_return false;
        }
    }
    // Replaced only once every group was read. After a failure the old map stays, so an empty one
    // makes the next send ask again.
    m_gruposProdutos = std::move(mapa);
    co_return true;
}

// Each check that fails tells the operator why and stops before anything is printed. The set-up is
// read from the settings on every send, so a changed one applies to the next.
QCoro::Task<> ConsumptionSlipViewModel::executarEnvioPedido(qint64 cod, QString rot)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    AppContext* ctx = context();
    if (!ctx)
        co_return;
    QString erroLeitura;
    const auto cfg = printing::ProducaoConfig::fromJsonText(
        ctx->settings().value(QString::fromLatin1(printing::ProducaoConfig::kKey)).value_or(QString()), &erroLeitura);
    if (!cfg) {
        erro(erroLeitura + QStringLiteral(" Confira as impressoras de produção em Configurações."));
        co_return;
    }
    if (!cfg->ativa()) {
        aviso(QStringLiteral("Nenhuma impressora de produção configurada."));
        co_return;
    }
    client::OrderJournal* diario = client::OrderJournal::atual();
    if (!diario) {
        erro(QStringLiteral("Pedido não enviado: o registro do terminal não está disponível."));
        co_return;
    }
    // Checked before the groups are loaded, so a slip with nothing owed costs no server calls.
    if (diario->pendentes(cod).isEmpty()) {
        aviso(QStringLiteral("Nenhum item novo para enviar."));
        co_return;
    }
    // Which products belong to the printed groups: asked of the back office the first time.
    if (m_gruposProdutos.isEmpty()) {
        QList<qint64> grupos;
        // A group shared by several printers is asked for once: printers with 1, 2 and 2, 3 give
        // 1, 2, 3.
        for (const auto& p : cfg->impressoras)
            for (qint64 g : p.grupos)
                if (!grupos.contains(g))
                    grupos.append(g);
        const bool lidos = co_await carregarGruposDosProdutos(grupos);
        if (!self || !lidos)
            co_return;
    }
    const SettingsText texto(ctx->settings());
    const QString operador = m_session ? m_session->usuario() : QString();
    auto tarefa = printing::enviarPedido(ctx->bridge(), *diario, *cfg, printing::carregarThermalConfig(texto), cod, rot,
                                         operador, QDateTime::currentDateTime(), m_gruposProdutos);
    const printing::ResultadoPedido r = co_await std::move(tarefa);
    if (!self)
        co_return;
    // Every failure is shown, and the success text appears only when the whole result is ok.
    for (const QString& f : r.falhas)
        erro(f);
    if (r.ok()) {
        if (r.impressos > 0)
            sucesso(r.impressos == 1 ? QStringLiteral("Pedido enviado") : QStringLiteral("Pedido enviado (%1 impressoras)").arg(r.impressos));
        else
            aviso(QStringLiteral("Nenhum item novo para as impressoras de produção."));
    }
}

// Works from the journal and the thermal printer settings alone, so it needs neither the
// production set-up nor the group map.
QCoro::Task<> ConsumptionSlipViewModel::executarReimpressao(qint64 cod)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    AppContext* ctx = context();
    client::OrderJournal* diario = client::OrderJournal::atual();
    if (!ctx || !diario) {
        erro(QStringLiteral("Pedido não reimpresso: o registro do terminal não está disponível."));
        co_return;
    }
    const SettingsText texto(ctx->settings());
    auto tarefa = printing::reimprimirUltimoPedido(ctx->bridge(), *diario, printing::carregarThermalConfig(texto), cod,
                                                   QDateTime::currentDateTime());
    const printing::ResultadoPedido r = co_await std::move(tarefa);
    if (!self)
        co_return;
    // Tested first, so a slip without a printed order gets this notice and neither an error nor
    // the success text.
    if (r.nadaPendente) {
        aviso(QStringLiteral("Nenhum pedido desta ficha foi impresso ainda."));
        co_return;
    }
    for (const QString& f : r.falhas)
        erro(f);
    if (r.ok())
        sucesso(QStringLiteral("Pedido reimpresso"));
}

} // namespace tarvio::screens
