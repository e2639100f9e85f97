// The list of contingency sales kept on this terminal.
#include "screens/contingency/ContingencyListViewModel.h"

#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "screens/common/Formats.h"
#include "screens/shell/AppContext.h"

#include <QDateTime>

namespace tarvio::screens {

ContingencyListViewModel::ContingencyListViewModel(QObject* parent) : QObject(parent) {}

AppContext* ContingencyListViewModel::context() const
{
    return m_context;
}

void ContingencyListViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    // The previous context must stop driving this list before the pointer to it is replaced.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (m_context)
        connect(m_context, &AppContext::contingenciaChanged, this, &ContingencyListViewModel::seguirEnvio);
    // Runs after m_context is set, because envio() reads it, and also for a null context, so that
    // the former sender is let go.
    seguirEnvio();
    emit contextChanged();
}

// Asks the context each time, whereas m_envio is the sender whose signals are connected;
// seguirEnvio brings the two together.
client::ContingencySender* ContingencyListViewModel::envio() const
{
    return m_context ? m_context->contingencia() : nullptr;
}

void ContingencyListViewModel::seguirEnvio()
{
    // Disconnecting first matters even when the context gives the same sender again: without it
    // each signal would be connected twice and the journal read twice.
    if (m_envio)
        disconnect(m_envio, nullptr, this, nullptr);
    m_envio = envio();
    if (m_envio) {
        // What the sender does shows in the list while it is open.
        const auto reler = [this] {
            // A closed list skips the journal read; abrir reads it anew.
            if (m_aberto)
                atualizar();
        };
        connect(m_envio, &client::ContingencySender::pendentesChanged, this, reler);
        connect(m_envio, &client::ContingencySender::vendaEnviada, this, reler);
        connect(m_envio, &client::ContingencySender::vendaEmAtencao, this, reler);
        connect(m_envio, &client::ContingencySender::enviandoChanged, this, reler);
        // Connected after reler, so an open list has fresh rows before its own enviandoChanged
        // goes out.
        connect(m_envio, &client::ContingencySender::enviandoChanged, this, &ContingencyListViewModel::enviandoChanged);
    }
    emit enviandoChanged();
    // disponivel notifies through contextChanged, so the signal is needed here even when only the
    // sender changed.
    emit contextChanged();
    if (m_aberto)
        atualizar();
}

bool ContingencyListViewModel::enviando() const
{
    return m_envio && m_envio->enviando();
}

bool ContingencyListViewModel::disponivel() const
{
    return envio() != nullptr;
}

void ContingencyListViewModel::abrir()
{
    // Reads before raising the flag, so the rows are ready when abertoChanged is emitted. Calling
    // abrir on an open list just refreshes it.
    atualizar();
    if (m_aberto)
        return;
    m_aberto = true;
    emit abertoChanged();
}

void ContingencyListViewModel::fechar()
{
    if (!m_aberto)
        return;
    m_aberto = false;
    emit abertoChanged();
}

// Rebuilds rows, summary and error from nothing. The three share vendasChanged, so each way out
// emits it; without a sender or after a failed read the list is empty and m_erro says why.
void ContingencyListViewModel::atualizar()
{
    m_vendas.clear();
    m_resumo.clear();
    m_erro.clear();
    client::ContingencySender* sender = envio();
    if (!sender) {
        m_erro = QStringLiteral("Este terminal não guarda vendas em contingência: o registro do terminal não está "
                                "disponível.");
        emit vendasChanged();
        return;
    }
    QList<client::VendaContingencia> vendas;
    try {
        // The whole journal is read before a row is built, so a failed read leaves no partial
        // list. Only TerminalRecordError is turned into a message; another exception passes on to
        // the caller.
        vendas = sender->journal().vendas();
    } catch (const client::TerminalRecordError& e) {
        m_erro = QStringLiteral("Não foi possível ler as vendas em contingência: ") + QString::fromUtf8(e.what());
        emit vendasChanged();
        return;
    }
    int aEnviar = 0;
    int enviadas = 0;
    int atencao = 0;
    // Newest first: what the operator just sold is on top.
    for (auto it = vendas.crbegin(); it != vendas.crend(); ++it) {
        const client::VendaContingencia& v = *it;
        // A sale being sent still counts as "a enviar": one waiting and one on its way make "2 a
        // enviar".
        switch (v.estado) {
        case client::EstadoContingencia::aguardando:
        case client::EstadoContingencia::enviando:
            ++aEnviar;
            break;
        case client::EstadoContingencia::enviada:
            ++enviadas;
            break;
        case client::EstadoContingencia::atencao:
            ++atencao;
            break;
        }
        // A creation time that is not valid ISO text is shown as it was stored rather than left
        // blank.
        const QDateTime criada = QDateTime::fromString(v.criada, Qt::ISODate);
        const QString quando = criada.isValid() ? criada.toString(QStringLiteral("dd/MM HH:mm")) : v.criada;
        // codvnd is optional and is read only when set: 123 gives "#123". While it is empty,
        // rotuloEstado shows the state alone.
        const QString venda = v.codvnd ? QStringLiteral("#%1").arg(*v.codvnd) : QString();
        // Dividing by 100.0 rather than 100 keeps the cents: 4112 becomes 41.12.
        const QString total = formatMoney(double(v.totalCentavos) / 100.0);
        m_vendas.append(QVariantMap{
            {QStringLiteral("id"), v.id},
            {QStringLiteral("numero"), v.numero},
            {QStringLiteral("quando"), quando},
            {QStringLiteral("estado"), client::nomeEstado(v.estado)},
            {QStringLiteral("textoEstado"), client::textoEstado(v.estado)},
            {QStringLiteral("total"), double(v.totalCentavos) / 100.0},
            {QStringLiteral("itens"), int(v.itens.size())},
            {QStringLiteral("venda"), venda},
            // What the row shows: the state with the back office's number once it has one, and the details.
            {QStringLiteral("rotuloEstado"),
             venda.isEmpty() ? client::textoEstado(v.estado)
                             : client::textoEstado(v.estado) + QStringLiteral(" — venda ") + venda},
            {QStringLiteral("detalhe"), QStringLiteral("%1 · %2 · %3")
                                            .arg(quando, v.itens.size() == 1 ? QStringLiteral("1 item")
                                                                             : QStringLiteral("%1 itens").arg(v.itens.size()),
                                                 total)},
            {QStringLiteral("nomeAcessivel"),
             QStringLiteral("%1, %2, %3").arg(v.numero, client::textoEstado(v.estado), total)},
            {QStringLiteral("motivo"), v.motivo},
            {QStringLiteral("podeTentar"), v.estado == client::EstadoContingencia::atencao},
        });
    }
    QStringList partes;
    // The first two counts appear even at zero, the attention count only above zero: 2, 5 and 0
    // give "2 a enviar · 5 enviadas".
    partes << QStringLiteral("%1 a enviar").arg(aEnviar);
    partes << (enviadas == 1 ? QStringLiteral("1 enviada") : QStringLiteral("%1 enviadas").arg(enviadas));
    if (atencao > 0)
        partes << QStringLiteral("%1 com atenção").arg(atencao);
    m_resumo = partes.join(QStringLiteral(" · "));
    emit vendasChanged();
}

void ContingencyListViewModel::tentarNovamente(qint64 id)
{
    client::ContingencySender* sender = envio();
    if (!sender)
        return;
    sender->tentarNovamente(id);
    // Reads again at once, whether or not the list is open, without relying on a signal from the
    // sender.
    atualizar();
}

void ContingencyListViewModel::enviarAgora()
{
    if (client::ContingencySender* sender = envio())
        sender->solicitarEnvio();
    // Runs without a sender too, and then puts the reason in m_erro, whereas tentarNovamente
    // returns and leaves the list alone.
    atualizar();
}

} // namespace tarvio::screens

#include "moc_ContingencyListViewModel.cpp"
