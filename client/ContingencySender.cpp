/*
 * Carries the sales in the contingency journal to the back office, one run at a time. A run takes
 * a queue of ids and calls executar again and again; each call reads the sale afresh from the
 * journal, does at most one step, and answers whether to go on with that sale, take the next one
 * or stop. Progress therefore lives in the journal, and a run cut short can be picked up later.
 * recusada and falhaDeEnvio turn refusals and connection failures into the same kind of answer,
 * while one Resumo collects the counts that the closing signal reports.
 */
#include "client/ContingencySender.h"

#include "client/LostAnswer.h"
#include "client/Notifications.h"
#include "client/SessionStore.h"

#include <QPointer>

#include <cmath>

namespace tarvio::client {

namespace {

// The back office's sale states (`stavnd`).
constexpr qint64 kAberta = 1;
constexpr qint64 kFinalizada = 2;
constexpr qint64 kCancelada = 3;

// Gives a server quantity in the journal's unit, so that 1.5 becomes 1500 and the two compare
// exactly.
qint64 emMilesimos(double v)
{
    return qint64(std::llround(v * 1000.0));
}

// In binary floating point 19.99 * 100.0 comes out just under 1999, so a plain cast would give
// 1998; rounding gives 1999.
qint64 emCentavos(double v)
{
    return qint64(std::llround(v * 100.0));
}

QString quantas(int n)
{
    return n == 1 ? QStringLiteral("1 venda em contingência") : QStringLiteral("%1 vendas em contingência").arg(n);
}

QString anteriorFinalizada(qint64 codvnd, const QString& numero)
{
    return QStringLiteral("A venda %1, substituída pela venda em contingência %2, foi finalizada no servidor: "
                          "enviar a venda em contingência repetiria os mesmos itens.")
        .arg(codvnd)
        .arg(numero);
}

QString descricaoLinha(const LinhaContingencia& l)
{
    return QStringLiteral("%1 (produto %2)").arg(l.nome).arg(l.codprod);
}

} // namespace

ContingencySender::ContingencySender(ServerClient& client, ContingencyJournal& journal, QObject* parent)
    : QObject(parent), m_client(client), m_journal(journal)
{
    atualizarPendentes();
    // Sending resumes by itself when the connection is back.
    connect(&m_client, &ServerClient::statusChanged, this, [this](bool lost, bool reconnecting) {
        if (!lost && !reconnecting && m_client.isConnected())
            solicitarEnvio();
    });
}

void ContingencySender::atualizarPendentes()
{
    // Starting from the old value means that a failed read leaves no difference below, and so no
    // signal.
    int n = m_pendentes;
    try {
        n = m_journal.quantidadeAEnviar();
    } catch (const TerminalRecordError&) {
        // The count stays as it was; the next write or run will say what is wrong.
    }
    if (n != m_pendentes) {
        m_pendentes = n;
        Q_EMIT pendentesChanged();
    }
}

void ContingencySender::setEnviando(bool enviando)
{
    if (m_enviando == enviando)
        return;
    m_enviando = enviando;
    Q_EMIT enviandoChanged();
}

void ContingencySender::setAutomatico(bool automatico)
{
    // Only solicitarEnvio reads this flag. Switching it off keeps new runs from starting there,
    // but a run already under way goes on until its queue ends or a step stops it.
    m_automatico = automatico;
    if (automatico)
        solicitarEnvio();
}

void ContingencySender::acompanharSessao(SessionStore& session)
{
    QPointer<SessionStore> s(&session);
    connect(&session, &SessionStore::isAuthenticatedChanged, this, [this, s] {
        if (s)
            setAutomatico(s->isAuthenticated());
    });
    // The signal reports changes only, so a session that is already logged in at this point is
    // picked up here.
    setAutomatico(session.isAuthenticated());
}

void ContingencySender::avisarEm(Notifications& notifications)
{
    QPointer<Notifications> n(&notifications);
    connect(this, &ContingencySender::envioIniciado, this, [this, n] {
        // Kept for the end notice, because m_pendentes has been counted again by then. A run that
        // began with nothing waiting gives no notice at either end.
        m_pendentesNoInicio = m_pendentes;
        if (n && m_pendentes > 0)
            n->warning(QStringLiteral("Enviando ao servidor %1.").arg(quantas(m_pendentes)));
    });
    connect(this, &ContingencySender::envioTerminado, this, [this, n](int enviadas, int atencao, int restantes) {
        if (!n || m_pendentesNoInicio == 0)
            return;
        // The counts are tested separately, so one run can give several notices: with 5 waiting, 3
        // sent, 1 refused and then a lost connection, the operator sees a success for 3, an error
        // for 1 and a warning for 1.
        if (enviadas > 0)
            n->success(QStringLiteral("Enviadas ao servidor: %1.").arg(quantas(enviadas)));
        if (atencao > 0)
            n->error(QStringLiteral("O servidor recusou %1: confira a lista de contingência.").arg(quantas(atencao)));
        if (restantes > 0)
            n->warning(QStringLiteral("Envio interrompido com %1 a enviar; ele continua quando a conexão voltar.")
                           .arg(quantas(restantes)));
    });
}

void ContingencySender::solicitarEnvio()
{
    atualizarPendentes();
    if (!m_automatico)
        return;
    // With nothing waiting there is no run to start, but while one is under way the call still
    // goes through, since that is how the run learns that it should look again.
    if (m_pendentes == 0 && !m_enviando)
        return;
    // A QCoro task starts at once and runs on when its handle is dropped: the run gets as far as
    // its first suspension inside this call and finishes from the event loop.
    auto tarefa = enviarPendentes();
    Q_UNUSED(tarefa);
}

// The result is the journal's answer, not a sign that anything was sent: with automatic sending
// off it can be true and no run starts.
bool ContingencySender::tentarNovamente(qint64 id)
{
    bool feito = false;
    try {
        feito = m_journal.tentarNovamente(id);
    } catch (const TerminalRecordError&) {
        return false;
    }
    atualizarPendentes();
    if (feito)
        solicitarEnvio();
    return feito;
}

QCoro::Task<ContingencySender::Resumo> ContingencySender::enviarPendentes()
{
    Resumo resumo;
    // Nothing suspends between this test and setEnviando(true), so two runs on the same event loop
    // cannot both pass it. The second caller gets a summary that holds only the current count.
    if (m_enviando) {
        m_denovo = true;
        resumo.restantes = m_pendentes;
        co_return resumo;
    }
    // The sender may be destroyed while a step waits for the network, so self is tested after the
    // await before any member is touched. resumo belongs to this coroutine's frame and outlives
    // the steps that receive it by reference.
    QPointer<ContingencySender> self(this);
    setEnviando(true);
    Q_EMIT envioIniciado();
    bool parar = false;
    do {
        // Cleared before the queue is read. A sale journalled after aEnviar() has taken its list
        // sets the flag again and can lead to another pass; clearing it later would lose that
        // request.
        m_denovo = false;
        parar = false;
        QList<qint64> fila;
        try {
            fila = m_journal.aEnviar();
        } catch (const TerminalRecordError& e) {
            resumo.interrompido = true;
            resumo.falha = QString::fromUtf8(e.what());
            // Leaves the outer loop altogether, so the count, the enviando flag and the closing
            // signal below are still brought up to date.
            break;
        }
        for (qint64 id : fila) {
            Seguir s = Seguir::mesmaVenda;
            // A completed step answers mesmaVenda, and the next call finds in the journal what
            // follows. One sale is thus taken as far as it will go before the next id begins,
            // which keeps the order of the queue.
            while (s == Seguir::mesmaVenda) {
                s = co_await executar(id, resumo);
                if (!self)
                    co_return resumo;
            }
            atualizarPendentes();
            if (s == Seguir::parar) {
                parar = true;
                break;
            }
        }
        // Asked again meanwhile (a sale was journalled, or the connection came back while this run was
        // stopping): look again rather than leave it for the next occasion.
    } while (m_denovo && (!parar || m_client.isConnected()));
    atualizarPendentes();
    resumo.restantes = m_pendentes;
    // Cleared before envioTerminado is emitted, so a slot that asks for sending again starts a new
    // run instead of setting a flag that no loop would read.
    setEnviando(false);
    Q_EMIT envioTerminado(resumo.enviadas, resumo.atencao, resumo.restantes);
    co_return resumo;
}

// escrita tells whether a write had been begun when the request failed. When it is false the
// journal is left alone, because a mark from an earlier lost write may still have to be settled.
// When it is true, the mark is withdrawn only if the text does not say that the outcome is
// unknown.
ContingencySender::Seguir ContingencySender::falhaDeEnvio(qint64 id, const QString& texto, bool escrita, Resumo& resumo)
{
    resumo.interrompido = true;
    resumo.falha = texto;
    // Unless the answer of a write was lost after the request went out, nothing happened on the back
    // office: the step is simply done again next time.
    if (escrita && !resultadoDesconhecido(texto)) {
        try {
            m_journal.envioNaoFeito(id);
        } catch (const TerminalRecordError&) {
            // Still marked as perhaps applied: the next run reads back, which is safe either way.
        }
    }
    return Seguir::parar;
}

// motivo is taken by value so that the text stays in this frame across the ping. A
// TerminalRecordError from the journal is not caught here; it passes through the await to the
// handler in executar.
QCoro::Task<ContingencySender::Seguir> ContingencySender::recusada(qint64 id, QString motivo, Resumo& resumo)
{
    // A refusal because the session ended says nothing about the sale: stop and wait for a new login.
    QPointer<ContingencySender> self(this);
    // The ping tells an ended session from a real refusal. Only an explicit valid = false counts
    // as ended; a reply without that field, or of another shape, leaves the refusal standing
    // against the sale.
    try {
        const json r = co_await m_client.sendCommand(QStringLiteral("pdv"), QStringLiteral("ping"));
        if (!self)
            co_return Seguir::parar;
        const auto data = r.is_object() ? r.find("data") : r.end();
        if (r.is_object() && data != r.end() && data->is_object()) {
            const auto valida = wire::readOptBool(*data, "valid");
            if (valida && !*valida) {
                resumo.interrompido = true;
                resumo.falha = motivo;
                co_return Seguir::parar;
            }
        }
    } catch (const HostError& e) {
        // Passing false keeps any mark in the journal, even if the refused step was a write: the
        // refusal is still unexplained, so the next run reads the server before repeating the
        // step.
        if (self)
            falhaDeEnvio(id, e.text(), false, resumo);
        co_return Seguir::parar;
    }
    // Needed only for the number in the signal, which is sent empty if the journal does not find
    // the sale.
    const auto v = m_journal.venda(id);
    m_journal.atencao(id, motivo);
    ++resumo.atencao;
    Q_EMIT vendaEmAtencao(v ? v->numero : QString(), motivo);
    co_return Seguir::proximaVenda;
}

// Does the step that proximaAcao picks from the record just read, so what the previous call wrote
// decides this one. The conferir actions read the server to settle an earlier write; the other
// actions send a new one.
QCoro::Task<ContingencySender::Seguir> ContingencySender::executar(qint64 id, Resumo& resumo)
{
    using A = AcaoContingencia;
    QPointer<ContingencySender> self(this);
    std::optional<VendaContingencia> lida;
    try {
        lida = m_journal.venda(id);
    } catch (const TerminalRecordError& e) {
        resumo.interrompido = true;
        resumo.falha = QString::fromUtf8(e.what());
        co_return Seguir::parar;
    }
    if (!lida)
        co_return Seguir::proximaVenda;
    // The record is copied into the coroutine frame, so it stays as it was read across the awaits
    // below.
    const VendaContingencia v = *lida;
    const ProximaAcao proxima = proximaAcao(v);
    if (proxima.acao == A::nada)
        co_return Seguir::proximaVenda;

    // Each journal write below is one transaction; a failure to write stops sending (nothing is sent
    // that the journal could not record first).
    bool escrita = false;
    try {
        switch (proxima.acao) {
        case A::nada:
            break;

        case A::cancelarAnterior: {
            // The mark goes in before the request. If the terminal stops between the two, the next
            // run finds the mark and checks the server instead of writing again. escrita then
            // tells the HostError handler below that a write had been begun. The other writing
            // cases keep this same order.
            m_journal.marcarEnvio(id, PassoContingencia::cancelarAnterior);
            escrita = true;
            const CommandResponse r = co_await m_client.cancelarVenda(*v.cancelarAntes);
            if (!self)
                co_return Seguir::parar;
            if (r.ok()) {
                m_journal.anteriorCancelada(id);
                co_return Seguir::mesmaVenda;
            }
            // Refused: already cancelled there (by someone else) is as good; anything else waits for someone.
            const CommandResponse lida = co_await m_client.obterVenda(*v.cancelarAntes);
            if (!self)
                co_return Seguir::parar;
            // A failed read gives 0, which matches none of the known states, so the sale gets the
            // general text below with the server's reason for refusing the cancellation.
            const qint64 situacao = lida.ok() ? wire::readInt(lida.data, "stavnd") : 0;
            if (situacao == kCancelada) {
                m_journal.anteriorCancelada(id);
                co_return Seguir::mesmaVenda;
            }
            // Built before the await: a conditional's temporary inside a co_await is mishandled by GCC 12.
            QString motivo = anteriorFinalizada(*v.cancelarAntes, v.numero);
            if (situacao != kFinalizada)
                motivo = QStringLiteral("Venda %1 (substituída pela venda em contingência): %2")
                             .arg(*v.cancelarAntes)
                             .arg(r.messageOr(QStringLiteral("o servidor recusou o cancelamento.")));
            co_return co_await recusada(id, motivo, resumo);
        }

        // Settles a cancellation whose answer was lost. Cancelled counts as done; open withdraws
        // the mark, so the next call cancels again. Otherwise the server has given a proper
        // answer, and the sale goes straight to the attention list without the ping that recusada
        // makes.
        case A::conferirCancelamento: {
            const CommandResponse r = co_await m_client.obterVenda(*v.cancelarAntes);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok())
                co_return co_await recusada(id, r.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            const qint64 stavnd = wire::readInt(r.data, "stavnd");
            if (stavnd == kCancelada) {
                m_journal.anteriorCancelada(id);
                co_return Seguir::mesmaVenda;
            }
            if (stavnd == kAberta) {
                m_journal.envioNaoFeito(id); // not cancelled: cancel it now
                co_return Seguir::mesmaVenda;
            }
            const QString motivo = anteriorFinalizada(*v.cancelarAntes, v.numero);
            m_journal.atencao(id, motivo);
            ++resumo.atencao;
            Q_EMIT vendaEmAtencao(v.numero, motivo);
            co_return Seguir::proximaVenda;
        }

        case A::abrir: {
            const CommandResponse lista = co_await m_client.listarVendasAbertas(v.codcx, v.codctrlcx);
            if (!self)
                co_return Seguir::parar;
            if (!lista.ok())
                co_return co_await recusada(id, lista.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            // The server chooses the new sale's number. If that answer is lost, the new sale can
            // only be told from the others by knowing which were open before, so their codes are
            // stored with the mark. With 10 and 11 stored and 10, 11 and 12 listed later, only 12
            // is considered.
            QList<qint64> antes;
            for (const auto& f : listFrom<Ficha>(lista.data, "fichas"))
                antes.append(f.cod);
            m_journal.marcarEnvio(id, PassoContingencia::abrir, antes);
            escrita = true;
            const CommandResponse r = co_await m_client.abrirVenda(v.codcx, v.codctrlcx, v.codcli, v.codfun);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok())
                co_return co_await recusada(id, r.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            const qint64 codvnd = wire::readInt(r.data, "codvnd");
            if (codvnd <= 0) {
                // Perhaps opened, but under which number? The read-back finds it.
                co_return Seguir::mesmaVenda;
            }
            m_journal.aberta(id, codvnd);
            co_return Seguir::mesmaVenda;
        }

        case A::conferirAbertura: {
            const CommandResponse lista = co_await m_client.listarVendasAbertas(v.codcx, v.codctrlcx);
            if (!self)
                co_return Seguir::parar;
            if (!lista.ok())
                co_return co_await recusada(id, lista.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            // A missing list is taken as an empty one; the open sales are then told apart by
            // customer, text and items alone.
            const QList<qint64> antes = v.abertasAntes.value_or(QList<qint64>());
            QList<qint64> candidatas;
            for (const auto& f : listFrom<Ficha>(lista.data, "fichas")) {
                if (antes.contains(f.cod) || f.codcli != v.codcli)
                    continue;
                // abrirVenda sends neither text nor items, so a sale opened by the lost request is
                // empty in both; one that already carries this sale's text is accepted too. If 12
                // and 13 are new for the same customer, and 12 has three items but no text, only
                // 13 remains.
                if (f.obs.trimmed() == v.observacao || (f.obs.trimmed().isEmpty() && f.qtdeitens == 0))
                    candidatas.append(f.cod);
            }
            if (candidatas.isEmpty()) {
                // The opening never happened: open it now.
                m_journal.envioNaoFeito(id);
                co_return Seguir::mesmaVenda;
            }
            // Several matches are not guessed at: a wrong choice would put these items on somebody
            // else's sale. The numbers go into the text so that a person can look them up.
            if (candidatas.size() > 1) {
                QStringList cods;
                for (qint64 c : candidatas)
                    cods << QString::number(c);
                const QString motivo =
                    QStringLiteral("Não foi possível saber qual venda aberta no servidor é a venda em contingência "
                                   "%1 (vendas %2 do caixa %3). Confira as vendas abertas do caixa antes de tentar "
                                   "novamente.")
                        .arg(v.numero, cods.join(QStringLiteral(", ")))
                        .arg(v.codcx);
                m_journal.atencao(id, motivo);
                ++resumo.atencao;
                Q_EMIT vendaEmAtencao(v.numero, motivo);
                co_return Seguir::proximaVenda;
            }
            m_journal.aberta(id, candidatas.first());
            co_return Seguir::mesmaVenda;
        }

        // The text has to be on the server's sale before its items, because conferirVenda
        // recognises the sale by it and treats items without it as a mismatch.
        case A::observacao: {
            m_journal.marcarEnvio(id, PassoContingencia::observacao);
            escrita = true;
            const CommandResponse r = co_await m_client.atualizarObsVenda(*v.codvnd, v.observacao);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok())
                co_return co_await recusada(id, r.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            m_journal.observacaoGravada(id);
            co_return Seguir::mesmaVenda;
        }

        case A::adicionarItem: {
            // Refers into the copy held by this frame, so it is still valid for the refusal text
            // after the await. The journal's units become decimals in the command: 1500
            // thousandths go out as 1.5 and 1999 cents as 19.99.
            const LinhaContingencia& l = v.itens[proxima.item];
            m_journal.marcarEnvio(id, PassoContingencia::itens);
            escrita = true;
            const CommandResponse r = co_await m_client.adicionarItem(
                *v.codvnd, l.codprod, double(l.qtdeMilesimos) / 1000.0, double(l.vlrunitCentavos) / 100.0);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok()) {
                const QString motivo =
                    QStringLiteral("%1: %2").arg(descricaoLinha(l), r.messageOr(QStringLiteral("item recusado.")));
                co_return co_await recusada(id, motivo, resumo);
            }
            // proxima.item counts from zero while the journal is given the number of lines
            // written: after index 2 it records 3.
            m_journal.itensGravados(id, proxima.item + 1);
            co_return Seguir::mesmaVenda;
        }

        // Compares the server's sale with the journal and finds where to resume. The server's
        // items must equal the first lines of the journal, in the same order. Say index 3 of five
        // lines was sent and its answer lost: three matching items mean that it never arrived and
        // must go out, four mean that it did and index 4 is next.
        case A::conferirVenda: {
            const CommandResponse r = co_await m_client.obterVenda(*v.codvnd);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok())
                co_return co_await recusada(id, r.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            const qint64 stavnd = wire::readInt(r.data, "stavnd");
            if (stavnd == kFinalizada) {
                // Finalised is the expected result only when finalising was the step in doubt or
                // the step reached. The lost answer is then made good by recording the sale as
                // sent.
                if (v.incerto == PassoContingencia::finalizar || v.passo == PassoContingencia::finalizar) {
                    m_journal.enviada(id);
                    ++resumo.enviadas;
                    Q_EMIT vendaEnviada(v.numero, *v.codvnd);
                    co_return Seguir::proximaVenda;
                }
                const QString motivo = QStringLiteral("A venda %1 foi finalizada no servidor antes de receber todos os "
                                                      "itens da venda em contingência %2.")
                                           .arg(*v.codvnd)
                                           .arg(v.numero);
                m_journal.atencao(id, motivo);
                ++resumo.atencao;
                Q_EMIT vendaEmAtencao(v.numero, motivo);
                co_return Seguir::proximaVenda;
            }
            if (stavnd == kCancelada) {
                // Cancelled there (by someone, or from the back office): it holds nothing; start again.
                m_journal.recomecar(id);
                co_return Seguir::mesmaVenda;
            }
            // Empty means that no difference has been found. The later checks run only while it is
            // empty, so the first difference is the one reported.
            QString motivo;
            if (stavnd != kAberta)
                motivo = QStringLiteral("A venda %1 está numa situação desconhecida no servidor (%2).")
                             .arg(*v.codvnd)
                             .arg(stavnd);
            const bool obsGravada = wire::readText(r.data, "obs").trimmed() == v.observacao;
            const json itens = r.data.is_object() && r.data.contains("itens") && r.data["itens"].is_array()
                ? r.data["itens"]
                : json::array();
            const int k = int(itens.size());
            for (int i = 0; motivo.isEmpty() && i < k; ++i) {
                const json& s = itens[size_t(i)];
                if (i >= v.itens.size()) {
                    motivo = QStringLiteral("A venda %1 no servidor tem mais itens que a venda em contingência %2.")
                                 .arg(*v.codvnd)
                                 .arg(v.numero);
                    break;
                }
                const LinhaContingencia& l = v.itens[i];
                // Both sides are compared as whole thousandths and cents, so a tiny floating-point
                // error in the server's numbers does not count as a difference.
                if (wire::readInt(s, "codprod") != l.codprod || emMilesimos(wire::readDouble(s, "qtde")) != l.qtdeMilesimos
                    || emCentavos(wire::readDouble(s, "vlrunit")) != l.vlrunitCentavos)
                    motivo = QStringLiteral("O item %1 da venda %2 no servidor difere da venda em contingência %3 (%4).")
                                 .arg(i + 1)
                                 .arg(*v.codvnd)
                                 .arg(v.numero, descricaoLinha(l));
            }
            if (motivo.isEmpty() && !obsGravada && k > 0)
                motivo = QStringLiteral("A venda %1 no servidor tem itens mas não traz o número %2.")
                             .arg(*v.codvnd)
                             .arg(v.numero);
            // The total means something only once all the lines are in. One cent is enough to stop
            // here: with 1998 on the server and 1999 charged, finalising would book a sum other
            // than the one collected.
            if (motivo.isEmpty() && obsGravada && k == v.itens.size()) {
                const qint64 totalServidor = emCentavos(wire::readDouble(r.data, "vlrtotliq"));
                if (totalServidor != v.totalCentavos)
                    motivo = QStringLiteral("Os totais diferem: o servidor calculou %1 para a venda %2 e foram cobrados "
                                            "%3 na venda em contingência %4.")
                                 .arg(textoEmReais(totalServidor))
                                 .arg(*v.codvnd)
                                 .arg(textoEmReais(v.totalCentavos), v.numero);
            }
            if (!motivo.isEmpty()) {
                m_journal.atencao(id, motivo);
                ++resumo.atencao;
                Q_EMIT vendaEmAtencao(v.numero, motivo);
                co_return Seguir::proximaVenda;
            }
            // The checks above leave few combinations: without the text k is 0, and k never
            // exceeds the number of lines. With five lines and the text present, k = 3 resumes at
            // index 3 and k = 5 goes on to finalising.
            if (!obsGravada)
                m_journal.conferida(id, PassoContingencia::observacao, 0);
            else if (k < v.itens.size())
                m_journal.conferida(id, PassoContingencia::itens, k);
            else
                m_journal.conferida(id, PassoContingencia::finalizar, k);
            co_return Seguir::mesmaVenda;
        }

        case A::finalizar: {
            QList<Pagamento> pagamentos;
            for (const auto& p : v.pagamentos) {
                Pagamento w;
                w.idforma = p.idforma;
                w.nomeforma = p.nomeforma;
                w.valor = double(p.valorCentavos) / 100.0;
                w.idprazo = p.idprazo;
                w.dtavnc = p.dtavnc;
                pagamentos.append(w);
            }
            // If this answer is lost, conferirVenda finds the sale finalised with this step in
            // doubt and records it as sent, so the payments are not posted twice.
            m_journal.marcarEnvio(id, PassoContingencia::finalizar);
            escrita = true;
            const CommandResponse r =
                co_await m_client.finalizarVenda(*v.codvnd, pagamentos, v.codlcstq, 0, v.codcx, v.codctrlcx);
            if (!self)
                co_return Seguir::parar;
            if (!r.ok())
                co_return co_await recusada(id, r.messageOr(QStringLiteral("O servidor recusou a venda.")), resumo);
            // If this write fails, the mark made before the request is still in the journal: the
            // run stops, and the next one reads the sale as finalised and records it then. The
            // signal comes afterwards, so a listener finds the journal up to date.
            m_journal.enviada(id);
            ++resumo.enviadas;
            Q_EMIT vendaEnviada(v.numero, *v.codvnd);
            co_return Seguir::proximaVenda;
        }
        }
    } catch (const HostError& e) {
        // The failure may arrive after the sender was destroyed, and falhaDeEnvio uses m_journal.
        if (!self)
            co_return Seguir::parar;
        co_return falhaDeEnvio(id, e.text(), escrita, resumo);
    } catch (const TerminalRecordError& e) {
        // Only resumo is written here; it belongs to the waiting run, so this needs no test of
        // self.
        resumo.interrompido = true;
        resumo.falha = QString::fromUtf8(e.what());
        co_return Seguir::parar;
    }
    co_return Seguir::proximaVenda;
}

QString ContingencySender::textoSaida() const
{
    // An empty text tells the caller that there is nothing to ask.
    if (m_pendentes <= 0)
        return {};
    if (m_pendentes == 1)
        return QStringLiteral("1 venda em contingência ainda não foi enviada ao servidor. Ela fica guardada neste "
                              "terminal e será enviada no próximo login com o servidor no ar. Sair mesmo assim?");
    return QStringLiteral("%1 vendas em contingência ainda não foram enviadas ao servidor. Elas ficam guardadas neste "
                          "terminal e serão enviadas no próximo login com o servidor no ar. Sair mesmo assim?")
        .arg(m_pendentes);
}

} // namespace tarvio::client

#include "moc_ContingencySender.cpp"
