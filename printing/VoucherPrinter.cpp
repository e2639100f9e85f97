// The voucher printer service.
#include "printing/VoucherPrinter.h"

#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/PrinterTurn.h"

namespace tarvio::printing {

using client::HostError;
using client::Venda;

namespace {

// What prints under a voucher's title: the second copy's mark and the contingency number, a line each.
QString marcaDoVale(const QDateTime& segundaVia, const QString& contingencia)
{
    // Either line may be missing. With neither, the join gives an empty string, which valeEscPos
    // takes as no mark; with both, valeEscPos splits at the same line break again.
    QStringList linhas;
    if (segundaVia.isValid())
        linhas << textoSegundaVia(segundaVia);
    if (!contingencia.isEmpty())
        linhas << textoContingencia(contingencia);
    return linhas.join(u'\n');
}

} // namespace

VoucherPrinter::VoucherPrinter(client::IHostBridge& host, IHtmlPrinter& html, ThermalConfig cfg, PrintConfig printCfg,
                               Clock clock)
    : m_host(host)
    , m_html(html)
    , m_cfg(std::move(cfg))
    , m_printCfg(std::move(printCfg))
    , m_clock(std::move(clock))
{
}

// The store is read once, here; a print setting changed later reaches only a printer built after
// the change.
VoucherPrinter::VoucherPrinter(client::IHostBridge& host, IHtmlPrinter& html, ThermalConfig cfg,
                               const ISettingsText& store, Clock clock)
    : VoucherPrinter(host, html, std::move(cfg), carregarPrintConfig(store), std::move(clock))
{
}

QDateTime VoucherPrinter::agora() const
{
    // An empty std::function tests false; calling it would throw instead of giving a time.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QCoro::Task<ListaImpressoras> VoucherPrinter::listarImpressoras(client::IHostBridge& host)
{
    ListaImpressoras out;
    try {
        const client::json names = co_await host.invoke(QStringLiteral("list_printers"), client::json::object());
        // An answer that is not an array leaves both the list and the error text empty, and
        // entries that are not strings are skipped. A caller tells a failed listing from an empty
        // one by `erro`.
        if (names.is_array())
            for (const auto& n : names)
                if (n.is_string())
                    out.lista << QString::fromStdString(n.get<std::string>());
    } catch (const HostError& e) {
        out.lista.clear();
        out.erro = e.text();
    }
    co_return out;
}

// The sale and the company name come by value because the coroutine outlives the caller's
// statement: references could dangle once the run is suspended.
QCoro::Task<> VoucherPrinter::imprimirVales(Venda venda, QString empresa)
{
    if (m_cfg.isBrowser()) {
        _imprimirBrowser(venda, empresa);
        co_return;
    }
    co_await _imprimirEscPos(std::move(venda), std::move(empresa));
}

void VoucherPrinter::_imprimirBrowser(const Venda& venda, const QString& empresa)
{
    m_html.imprimirHtml(_gerarHtmlValesComPageBreak(venda, empresa));
}

QString VoucherPrinter::_gerarHtmlValesComPageBreak(const Venda& venda, const QString& empresa) const
{
    // A second copy prints the sale's own time, or the clock's when that was not given, plus the
    // time of the reprint. Without a second copy m_dataVenda is ignored.
    if (m_segundaVia.isValid())
        return gerarHtmlVales(venda, empresa, m_printCfg, m_dataVenda.isValid() ? m_dataVenda : agora(), m_segundaVia,
                              m_contingencia);
    return gerarHtmlVales(venda, empresa, m_printCfg, agora(), {}, m_contingencia);
}

QCoro::Task<> VoucherPrinter::_imprimirEscPos(Venda venda, QString empresa)
{
    // Everything the run needs is copied first: the run goes on to its end even if this printer object
    // is gone meanwhile (the dialog may close while jobs are still being sent).
    client::IHostBridge& host = m_host;
    // From the first co_await on, no member may be touched, so anything new the run needs must be
    // copied up here too.
    const ThermalConfig cfg = m_cfg;
    const PrintConfig printCfg = m_printCfg;
    const QString printerName = cfg.printerName();
    if (printerName.isEmpty())
        throw HostError(QStringLiteral("Nome da impressora não configurado."));
    // Formatted once, before the wait for the printer: all vouchers of the run carry the same
    // time, however long the jobs take.
    const QString dataHora =
        formatarDataHora(m_segundaVia.isValid() && m_dataVenda.isValid() ? m_dataVenda : agora());
    const QString marca = marcaDoVale(m_segundaVia, m_contingencia);
    // The sale's vouchers leave together: a receipt or another sale asking for this printer meanwhile
    // waits until the last voucher was handed over.
    const PrinterTurn::Vez vez = co_await PrinterTurn::esperar(printerName);

    // Counts items from 1 and goes up before the vouchers are counted, so an item that yields none
    // still takes its position and the codes of later items don't shift.
    qint64 pos = 0;
    for (const auto& item : venda.itens) {
        ++pos;
        // With c = 3 the inner loop sends three jobs, with u = 1, 2 and 3.
        const qint64 c = contarVales(item.qtde);
        for (qint64 u = 1; u <= c; ++u) {
            const EscPosBuilder::Bytes bytes = valeEscPos(venda, pos, u, c, empresa, cfg, printCfg, dataHora, marca);
            client::json data = client::json::array();
            data.get_ref<client::json::array_t&>().reserve(bytes.size());
            for (const auto b : bytes)
                data.push_back(b);
            // Each job is handed over before the next is built; a failure ends the run with its text.
            client::json args = client::json::object();
            args["printerName"] = printerName.toStdString();
            args["data"] = std::move(data);
            // Waiting here keeps the jobs in order. A failure leaves both loops by exception:
            // vouchers already handed over stay printed, the rest are not sent.
            co_await host.invoke(QStringLiteral("print_raw"), std::move(args));
        }
    }
}

QCoro::Task<> VoucherPrinter::enviarRaw(client::IHostBridge& host, QString printerName, EscPosBuilder::Bytes bytes)
{
    // Checked before the turn is asked for, so a missing name fails at once instead of after a
    // wait.
    if (printerName.isEmpty())
        throw HostError(QStringLiteral("Nome da impressora não configurado."));
    client::json data = client::json::array();
    data.get_ref<client::json::array_t&>().reserve(bytes.size());
    for (const auto b : bytes)
        data.push_back(b);
    // The arguments are complete before the wait below, so the printer's turn is held for the send
    // alone.
    client::json args = client::json::object();
    args["printerName"] = printerName.toStdString();
    args["data"] = std::move(data);
    // After every run that asked for the printer before (a sale's vouchers before its receipt).
    const PrinterTurn::Vez vez = co_await PrinterTurn::esperar(printerName);
    co_await host.invoke(QStringLiteral("print_raw"), std::move(args));
}

QCoro::Task<bool> VoucherPrinter::abrirGaveta(client::IHostBridge& host, ThermalConfig cfg)
{
    // Browser mode comes first: it has no raw job to carry the kick, even with the drawer setting
    // on.
    if (cfg.isBrowser() || !cfg.abrirGaveta())
        co_return false;
    co_await enviarRaw(host, cfg.printerName(), gavetaEscPos());
    co_return true;
}

EscPosBuilder::Bytes VoucherPrinter::valeEscPos(const Venda& venda, qint64 pos, qint64 u, qint64 c,
                                                const QString& empresa, const ThermalConfig& cfg,
                                                const PrintConfig& printCfg, const QString& dataHora,
                                                const QString& marca)
{
    // `pos` counts from 1, so it must lie between 1 and the number of items; 0 would index before
    // the first.
    const auto& item = venda.itens.at(pos - 1);
    const int w = printCfg.larguraChars();
    const auto s = [](const QString& q) { return q.toStdString(); };

    EscPosBuilder b;
    // The reset must come first: it returns the printer to its defaults, so a code page or
    // alignment set before it would be lost.
    b.reset().codepage(cfg.codepage()).center();
    if (!empresa.isEmpty())
        b.boldOn().println(s(empresa)).boldOff();
    if (!printCfg.cab1().isEmpty())
        b.println(s(printCfg.cab1()));
    if (!printCfg.cab2().isEmpty())
        b.println(s(printCfg.cab2()));
    b.separator("-", w);
    // Double width makes these 12 characters take 24 columns. Normal size has to be back before
    // the separator, which counts `w` normal characters.
    b.center().doubleWidth().boldOn().println("*** VALE ***").normalSize().boldOff();
    // The test for empty matters: splitting an empty string gives one empty line, which would
    // print as a blank under the title.
    if (!marca.isEmpty())
        for (const QString& linha : marca.split(u'\n'))
            b.center().boldOn().println(s(linha)).boldOff();
    b.separator("-", w);
    b.left().boldOn();
    // The wrap returns at least one line, so an item without a name still prints a blank line
    // here.
    for (const QString& line : _quebrarTexto(item.nome, w))
        b.println(s(line));
    b.boldOff();
    const QString rotulo = zeros(u, 2) + QStringLiteral("/") + zeros(c, 2);
    if (!item.codund.isEmpty())
        b.println(s(QStringLiteral("Unid.: ") + item.codund + QStringLiteral("  Item: ") + rotulo));
    else
        b.println(s(QStringLiteral("Venda #") + zeros(venda.cod, 5) + QStringLiteral("  Item: ") + rotulo));
    b.println(s(dataHora));
    b.separator("-", w);
    // Sale code, item position and unit together differ for each voucher of a sale.
    b.center().boldOn().println(s(gerarCodigoVale(venda.cod, pos, u))).boldOff().left();
    b.center().println("- - - CORTAR AQUI - - -").left();
    b.feedAndCut(cfg.linhasAvanco(), cfg.corteParcial());
    return b.bytes();
}

std::vector<EscPosBuilder::Bytes> VoucherPrinter::valesEscPos(const Venda& venda, const QString& empresa,
                                                              const ThermalConfig& cfg, const PrintConfig& printCfg,
                                                              const QDateTime& agora, const QDateTime& segundaVia,
                                                              const QString& contingencia)
{
    // `agora` is printed as given, also on second copies: to match what _imprimirEscPos sends for
    // one, pass the sale's time here and the reprint's in `segundaVia`.
    std::vector<EscPosBuilder::Bytes> out;
    const QString dataHora = formatarDataHora(agora);
    const QString marca = marcaDoVale(segundaVia, contingencia);
    for (const Vale& v : listarVales(venda))
        out.push_back(valeEscPos(venda, v.item, v.unidade, v.total, empresa, cfg, printCfg, dataHora, marca));
    return out;
}

namespace {

// Lengths count characters as the printer sees them: one per code point.
qsizetype chars(const QString& s)
{
    // A character outside the basic plane, such as an emoji, is two units in a QString but counts
    // as one here.
    return s.toUcs4().size();
}

QString firstChars(const QString& s, int n)
{
    // Cutting by code point never splits a surrogate pair. A zero or negative `n` gives an empty
    // string for non-empty text.
    const auto ucs = s.toUcs4();
    if (ucs.size() <= n)
        return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), std::max(0, n));
}

} // namespace

QStringList VoucherPrinter::_quebrarTexto(const QString& texto, int largura)
{
    // At width 10, "Pão de queijo grande" becomes "Pão de", "queijo" and "grande": "Pão de queijo"
    // would need 13 characters.
    QStringList linhas;
    QString atual;
    for (const QString& palavra : texto.split(u' ')) {
        // Trimming drops the leading space of a line's first word, and also the empty words that
        // repeated spaces produce, so those collapse into one.
        const QString tentativa = (atual + u' ' + palavra).trimmed();
        if (chars(tentativa) <= largura) {
            atual = tentativa;
        } else {
            if (!atual.isEmpty())
                linhas << atual;
            // The word opens the next line. The cut changes it only when it is longer than a whole
            // line; its tail is dropped, not wrapped.
            atual = firstChars(palavra, largura);
        }
    }
    if (!atual.isEmpty())
        linhas << atual;
    // Reached when the text is empty or only spaces; callers can count on one entry.
    if (linhas.isEmpty())
        linhas << firstChars(texto, largura);
    return linhas;
}

} // namespace tarvio::printing
