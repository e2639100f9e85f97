/*
 * Turns the pending lines of a sale into production tickets, one printer per product group.
 * ProducaoConfig is read from JSON, checked by validar and then used to find each group's printer.
 * enviarPedido takes the pending lines from the journal, sorts them into an order and a
 * cancellation ticket per printer, sends them and records what was announced together with each
 * ticket's JSON. reimprimirUltimoPedido reads that JSON back and prints it again with a mark.
 * Lines of a ticket that fails are not recorded, so they stay pending for the next call.
 */
#include "printing/OrderTickets.h"

#include "client/Records.h"
#include "printing/Documents.h"
#include "printing/PrintFailure.h"
#include "printing/PrintText.h"
#include "printing/VoucherPrinter.h"

#include <QSet>

#include <cmath>

namespace tarvio::printing {

using client::json;

namespace {

// Any text other than "58mm", an empty one included, gets the 48 characters of wide paper.
int caracteresPorLinha(const QString& largura)
{
    return largura == QLatin1String("58mm") ? 32 : 48;
}

bool larguraValida(const QString& largura)
{
    return largura == QLatin1String("80mm") || largura == QLatin1String("58mm");
}

// Wrong shapes say exactly what was wrong, so support can mend the stored text by hand.
std::optional<ImpressoraProducao> lerImpressora(const json& j, int n, QString* erro)
{
    // Fills in the message and returns the empty optional, so each check below can report and
    // leave in one statement. It writes through erro without a test; fromJsonText makes sure the
    // pointer is set.
    const auto falha = [&](const QString& motivo) {
        *erro = QStringLiteral("A configuração das impressoras de produção está danificada (impressora %1: %2).")
                    .arg(n)
                    .arg(motivo);
        return std::nullopt;
    };
    if (!j.is_object())
        return falha(QStringLiteral("não é um objeto"));
    ImpressoraProducao p;
    const auto nome = j.find("nome");
    const auto fila = j.find("fila");
    // Both keys must be present as strings, but they may be empty here: validar is what rejects
    // blank names and queues.
    if (nome == j.end() || !nome->is_string() || fila == j.end() || !fila->is_string())
        return falha(QStringLiteral("sem nome ou fila"));
    p.nome = QString::fromStdString(nome->get<std::string>());
    p.fila = QString::fromStdString(fila->get<std::string>());
    // Width and groups may be absent and then keep the struct's defaults; present with the wrong
    // type, they are an error.
    if (const auto l = j.find("largura"); l != j.end()) {
        if (!l->is_string())
            return falha(QStringLiteral("largura inválida"));
        p.largura = QString::fromStdString(l->get<std::string>());
    }
    if (const auto g = j.find("grupos"); g != j.end()) {
        if (!g->is_array())
            return falha(QStringLiteral("grupos inválidos"));
        for (const json& e : *g) {
            // A number with a decimal point, such as 3.0, is not an integer to the JSON library
            // and is refused, as is "3" in quotes.
            if (!e.is_number_integer())
                return falha(QStringLiteral("grupos inválidos"));
            p.grupos.append(e.get<qint64>());
        }
    }
    return p;
}

} // namespace

// Blank text means nothing has been configured and gives the default configuration, not an error.
// Otherwise one wrong value rejects the whole text, so a caller never gets a partly read list of
// printers.
std::optional<ProducaoConfig> ProducaoConfig::fromJsonText(const QString& texto, QString* erro)
{
    QString descarte;
    // A caller that passes no erro gets a local one, so the code below can write messages without
    // testing for null.
    if (!erro)
        erro = &descarte;
    erro->clear();
    ProducaoConfig c;
    if (texto.trimmed().isEmpty())
        return c;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    const json j = json::parse(texto.toStdString(), nullptr, false);
    if (!j.is_object()) {
        *erro = QStringLiteral("A configuração das impressoras de produção está danificada e não foi lida.");
        return std::nullopt;
    }
    if (const auto s = j.find("enviarAoSair"); s != j.end()) {
        if (!s->is_boolean()) {
            *erro = QStringLiteral("A configuração das impressoras de produção está danificada (enviarAoSair).");
            return std::nullopt;
        }
        c.enviarAoSair = s->get<bool>();
    }
    if (const auto lista = j.find("impressoras"); lista != j.end()) {
        if (!lista->is_array()) {
            *erro = QStringLiteral("A configuração das impressoras de produção está danificada (impressoras).");
            return std::nullopt;
        }
        int n = 0;
        for (const json& e : *lista) {
            // Printers are numbered from 1 in the message, in the order of the stored list.
            auto p = lerImpressora(e, ++n, erro);
            if (!p)
                return std::nullopt;
            c.impressoras.append(std::move(*p));
        }
    }
    return c;
}

QString ProducaoConfig::toJsonText() const
{
    // The ordered type writes keys in the order they are added, so the stored text keeps a steady
    // layout.
    client::ordered_json j = client::ordered_json::object();
    client::ordered_json lista = client::ordered_json::array();
    for (const ImpressoraProducao& p : impressoras) {
        client::ordered_json o = client::ordered_json::object();
        o["nome"] = utf8(p.nome);
        o["fila"] = utf8(p.fila);
        o["largura"] = utf8(p.largura);
        client::ordered_json g = client::ordered_json::array();
        for (qint64 grupo : p.grupos)
            g.push_back(grupo);
        o["grupos"] = std::move(g);
        lista.push_back(std::move(o));
    }
    j["impressoras"] = std::move(lista);
    j["enviarAoSair"] = enviarAoSair;
    return QString::fromStdString(j.dump());
}

// Returns the message for the first problem found, or an empty string when the configuration can
// be used.
QString ProducaoConfig::validar() const
{
    QSet<QString> nomes;
    QHash<qint64, QString> donoDoGrupo;
    for (const ImpressoraProducao& p : impressoras) {
        const QString nome = p.nome.trimmed();
        if (nome.isEmpty())
            return QStringLiteral("Informe o nome de cada impressora de produção.");
        // Names are compared trimmed and case-folded, so "Bar" and " BAR " count as the same
        // printer.
        if (nomes.contains(nome.toCaseFolded()))
            return QStringLiteral("Há duas impressoras de produção chamadas \"%1\".").arg(nome);
        nomes.insert(nome.toCaseFolded());
        if (p.fila.trimmed().isEmpty())
            return QStringLiteral("Informe a fila de impressão de \"%1\".").arg(nome);
        if (!larguraValida(p.largura))
            return QStringLiteral("Largura do papel inválida em \"%1\" (80 mm ou 58 mm).").arg(nome);
        for (qint64 g : p.grupos) {
            // Names are already known to be distinct here, so the name identifies the owner. A
            // group listed twice under the same printer passes.
            if (donoDoGrupo.contains(g) && donoDoGrupo.value(g) != nome)
                return QStringLiteral("O grupo %1 está em \"%2\" e em \"%3\"; cada grupo vai a uma impressora só.")
                    .arg(g)
                    .arg(donoDoGrupo.value(g), nome);
            donoDoGrupo.insert(g, nome);
        }
    }
    return {};
}

// True as soon as one printer has both a queue and at least one group; without either it could
// receive nothing.
bool ProducaoConfig::ativa() const
{
    for (const ImpressoraProducao& p : impressoras)
        if (!p.fila.trimmed().isEmpty() && !p.grupos.isEmpty())
            return true;
    return false;
}

// Returns an index into impressoras, or -1 when no printer takes the group. Printers without a
// queue are passed over, and if two list the same group the first wins.
int ProducaoConfig::impressoraDoGrupo(qint64 grupo) const
{
    for (int i = 0; i < impressoras.size(); ++i)
        if (!impressoras.at(i).fila.trimmed().isEmpty() && impressoras.at(i).grupos.contains(grupo))
            return i;
    return -1;
}

// The journal keeps this text for reprints, and fromJsonText reads the same keys, so rename them
// in both places. The ISO format used here drops milliseconds.
QString Pedido::toJsonText() const
{
    client::ordered_json j = client::ordered_json::object();
    j["impressora"] = utf8(impressora);
    j["rotulo"] = utf8(rotulo);
    j["codvnd"] = codvnd;
    j["quando"] = utf8(quando.toString(Qt::ISODate));
    j["operador"] = utf8(operador);
    j["cancelado"] = cancelado;
    client::ordered_json lista = client::ordered_json::array();
    for (const ItemPedido& i : itens)
        lista.push_back({{"qtde", i.qtde}, {"nome", utf8(i.nome)}});
    j["itens"] = std::move(lista);
    return QString::fromStdString(j.dump());
}

// Fails only when the text is not a JSON object. A missing cancelado reads as false, and a missing
// item list leaves the ticket without items.
std::optional<Pedido> Pedido::fromJsonText(const QString& texto)
{
    const json j = json::parse(texto.toStdString(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    Pedido p;
    p.impressora = client::wire::readText(j, "impressora");
    p.rotulo = client::wire::readText(j, "rotulo");
    p.codvnd = client::wire::readInt(j, "codvnd");
    p.quando = QDateTime::fromString(client::wire::readText(j, "quando"), Qt::ISODate);
    p.operador = client::wire::readText(j, "operador");
    p.cancelado = client::wire::readOptBool(j, "cancelado").value_or(false);
    if (const auto l = j.find("itens"); l != j.end() && l->is_array())
        for (const json& i : *l)
            p.itens.append({client::wire::readDouble(i, "qtde"), client::wire::readText(i, "nome")});
    return p;
}

QString textoReimpressao(const QDateTime& quando)
{
    return QStringLiteral("REIMPRESSÃO ") + quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The header lines made of free text are cut to the paper's width, but item names are wrapped, so
// no part of an order is lost. marca is empty on a first print and carries the reprint notice
// otherwise.
EscPosBuilder::Bytes pedidoEscPos(const Pedido& pedido, const QString& largura, const ThermalConfig& thermal,
                                  const QString& marca)
{
    const int w = caracteresPorLinha(largura);
    EscPosBuilder b;
    b.reset().codepage(thermal.codepage()).center();
    b.doubleAll().boldOn().println(pedido.cancelado ? "CANCELADO" : "PEDIDO").normalSize().boldOff();
    if (!marca.isEmpty())
        b.boldOn().println(utf8(primeiros(marca, w))).boldOff();
    b.boldOn().println(utf8(primeiros(pedido.impressora, w))).boldOff();
    b.left();
    b.separator("=", w);
    b.println(utf8(primeiros(QStringLiteral("Ficha: ") + pedido.rotulo, w)));
    b.println(utf8(QStringLiteral("Venda: #") + zeros(pedido.codvnd, 6)));
    b.println(utf8(formatarDataHora(pedido.quando)));
    b.println(utf8(primeiros(QStringLiteral("Oper.: ") + pedido.operador, w)));
    b.separator("-", w);
    // Double width halves the characters a line holds.
    b.doubleAll();
    // Wraps at 24 characters on 80 mm paper and 16 on 58 mm.
    for (const ItemPedido& i : pedido.itens)
        for (const QString& linha : VoucherPrinter::_quebrarTexto(formatarQtde(i.qtde) + QStringLiteral(" x ") + i.nome, w / 2))
            b.println(utf8(linha));
    // Back to normal size before the separator, whose w characters would need two lines at double
    // width.
    b.normalSize();
    b.separator("=", w);
    b.feedAndCut(thermal.linhasAvanco(), thermal.corteParcial());
    return b.bytes();
}

// A coroutine: host and diario are references and must outlive it, while the other arguments are
// taken by value and so stay valid across each co_await.
QCoro::Task<ResultadoPedido> enviarPedido(client::IHostBridge& host, client::OrderJournal& diario, ProducaoConfig cfg,
                                          ThermalConfig thermal, qint64 codvnd, QString rotulo, QString operador,
                                          QDateTime agora, QHash<qint64, qint64> grupoDoProduto)
{
    ResultadoPedido res;
    const QList<client::OrderJournal::Pendente> pendentes = diario.pendentes(codvnd);
    // Per printer its two possible tickets (order, cancellation) and the lines each one announces.
    struct Envio {
        Pedido pedido;
        QList<client::OrderJournal::Pendente> linhas;
    };
    QList<client::OrderJournal::Pendente> semImpressora;
    QList<Envio> envios;
    // Every printer gets two slots, used or not: 2 * i for the order and 2 * i + 1 for the
    // cancellation. The index arithmetic below depends on this layout.
    for (const ImpressoraProducao& p : cfg.impressoras) {
        for (const bool cancelado : {false, true}) {
            Envio e;
            e.pedido.impressora = p.nome;
            e.pedido.rotulo = rotulo;
            e.pedido.codvnd = codvnd;
            e.pedido.quando = agora;
            e.pedido.operador = operador;
            e.pedido.cancelado = cancelado;
            envios.append(e);
        }
    }
    for (const auto& l : pendentes) {
        // A product missing from the map and a group without a printer end the same way, with -1.
        const int i = grupoDoProduto.contains(l.codprod) ? cfg.impressoraDoGrupo(grupoDoProduto.value(l.codprod)) : -1;
        if (i < 0) {
            semImpressora.append(l);
            continue;
        }
        // For printer 1 a delta of -2 goes to slot 3 and prints as quantity 2 on the ticket headed
        // CANCELADO; the sign shows only in the choice of slot.
        Envio& e = envios[2 * i + (l.delta < 0 ? 1 : 0)];
        e.pedido.itens.append({std::abs(l.delta), l.nome});
        e.linhas.append(l);
    }
    // Lines that no printer takes count as announced from the start, or they would stay pending
    // for ever.
    QList<client::OrderJournal::Pendente> anunciadas = semImpressora;
    QList<client::OrderJournal::Ticket> impressos;
    // Index of the printer whose order ticket failed last. Slots of one printer are neighbours, so
    // one value is enough.
    int falhaDe = -1;
    for (int k = 0; k < envios.size(); ++k) {
        const Envio& e = envios.at(k);
        if (e.pedido.itens.isEmpty())
            continue;
        const ImpressoraProducao& p = cfg.impressoras.at(k / 2);
        if (falhaDe == k / 2)
            continue; // the order of this printer failed: its cancellation waits with it
        try {
            // Only when this returns without a HostError are the ticket's lines added to the
            // announced ones and its JSON kept for a reprint.
            co_await VoucherPrinter::enviarRaw(host, p.fila.trimmed(), pedidoEscPos(e.pedido, p.largura, thermal));
            ++res.impressos;
            anunciadas.append(e.linhas);
            impressos.append({p.fila.trimmed(), p.largura, e.pedido.toJsonText()});
        } catch (const client::HostError& err) {
            // Other printers still get their tickets. If only the cancellation fails, the order
            // sent before it stays announced and just the cancelled lines remain pending.
            falhaDe = k / 2;
            res.falhas << QStringLiteral("O pedido não foi impresso em \"%1\"; os itens continuam pendentes. %2")
                              .arg(p.nome, textoFalhaImpressao(err.text()));
        }
    }
    // Also true when lines were pending but none of them belongs to a printer: nothing was printed
    // and nothing failed.
    res.nadaPendente = pendentes.isEmpty() || (res.impressos == 0 && res.falhas.isEmpty());
    // The journal is updated once, after the last ticket, so the tickets of this call are recorded
    // as one sending.
    if (!anunciadas.isEmpty() || !impressos.isEmpty())
        diario.marcarEnviados(codvnd, anunciadas, impressos);
    co_return res;
}

// Works from the stored tickets, with the queue and width they were first sent with, even if the
// configuration has changed since; only the thermal settings are current. It does not write to the
// journal, so it can be repeated.
QCoro::Task<ResultadoPedido> reimprimirUltimoPedido(client::IHostBridge& host, client::OrderJournal& diario,
                                                    ThermalConfig thermal, qint64 codvnd, QDateTime agora)
{
    ResultadoPedido res;
    const QList<client::OrderJournal::Ticket> tickets = diario.ultimoEnvio(codvnd);
    res.nadaPendente = tickets.isEmpty();
    for (const auto& t : tickets) {
        // A stored ticket that cannot be read is skipped and adds to neither impressos nor falhas.
        const std::optional<Pedido> p = Pedido::fromJsonText(t.dados);
        if (!p)
            continue;
        try {
            co_await VoucherPrinter::enviarRaw(host, t.fila, pedidoEscPos(*p, t.largura, thermal, textoReimpressao(agora)));
            ++res.impressos;
        } catch (const client::HostError& err) {
            // A failure here leaves nothing pending; it is only reported, and the remaining
            // tickets are still tried.
            res.falhas << QStringLiteral("O pedido não foi impresso de novo em \"%1\". %2")
                              .arg(p->impressora, textoFalhaImpressao(err.text()));
        }
    }
    co_return res;
}

} // namespace tarvio::printing
