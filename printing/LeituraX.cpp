// The register report.
#include "printing/LeituraX.h"

#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/PrintText.h"

namespace tarvio::printing {

namespace {

// Headings shared by the ESC/POS and HTML versions; they go into the HTML unescaped, so keep
// markup characters out of them.
const QString kTitulo = QStringLiteral("LEITURA X");
const QString kSemValorFiscal = QStringLiteral("Sem valor fiscal");
const QString kRetaguarda = QStringLiteral("SEGUNDO A RETAGUARDA");
const QString kTerminal = QStringLiteral("REGISTRADO NESTE TERMINAL");

QString reais(double v)
{
    return QStringLiteral("R$") + formatarValor(v);
}

// Money with a sign in front: "+R$10,00", "-R$5,00"; a negative amount turns the sign over.
QString comSinal(bool positivo, double v)
{
    if (v < 0) {
        // A negative withdrawal, comSinal(false, -5), therefore prints as "+R$5,00". Zero keeps
        // the sign the caller asked for.
        positivo = !positivo;
        v = -v;
    }
    return (positivo ? QStringLiteral("+") : QStringLiteral("-")) + reais(v);
}

// The match is exact and case-sensitive; every other type, an unknown one included, prints with a
// minus.
bool somaAoCaixa(const QString& tipo)
{
    return tipo == QLatin1String("venda") || tipo == QLatin1String("entrada");
}

QString descricaoMovimento(const client::MovimentoCaixa& m)
{
    // A movement with a blank description shows its type instead, and the time goes in front only
    // when there is one.
    const QString hist = m.hist.trimmed().isEmpty() ? m.tipo : m.hist.trimmed();
    return m.hora.isEmpty() ? hist : m.hora + QStringLiteral(" ") + hist;
}

QString cabecalhoData(const LeituraX& l)
{
    return formatarDataHora(l.agora) + QStringLiteral("  Cx: ") + l.caixa;
}

QString periodo(const LeituraX& l)
{
    // The opening date is optional and is printed just as it was received; without it the line
    // ends after the period number.
    QString s = QStringLiteral("Período: ") + QString::number(l.codctrlcx);
    if (l.saldo.dtabrt && !l.saldo.dtabrt->isEmpty())
        s += QStringLiteral(" de ") + *l.saldo.dtabrt;
    return s;
}

} // namespace

// Builds the same sections in the same order as gerarHtmlLeituraX, so a change to the content of
// one belongs in the other too. Free text in the header is cut to the paper's width with
// primeiros, while the amount rows go through linhaDuasColunas.
EscPosBuilder::Bytes gerarEscPosLeituraX(const LeituraX& l, const PrintConfig& printCfg, const ThermalConfig& thermal)
{
    const int w = printCfg.larguraChars();
    const auto u = [](const QString& s) { return s.toStdString(); };
    const auto linha = [&](EscPosBuilder& b, const QString& e, const QString& d) {
        b.println(u(linhaDuasColunas(e, d, w)));
    };

    EscPosBuilder b;
    // The reset comes first because it returns the printer to its defaults, which would undo a
    // code page or alignment set earlier.
    b.reset().codepage(thermal.codepage()).center();
    if (!l.empresa.isEmpty())
        b.boldOn().println(u(primeiros(l.empresa, w))).boldOff();
    // Double width takes two columns a character: the 9 characters of the title use 18 of the 32
    // on narrow paper.
    b.doubleWidth().boldOn().println(u(kTitulo)).normalSize().boldOff();
    b.println(u(kSemValorFiscal));
    b.left();
    b.separator("=", w);
    b.println(u(primeiros(cabecalhoData(l), w)));
    b.println(u(primeiros(QStringLiteral("Oper.: ") + l.operador, w)));
    b.println(u(primeiros(periodo(l), w)));

    b.separator("-", w);
    // These figures are printed as the back office gave them; the balance is not added up again
    // from the rows above it.
    b.boldOn().println(u(kRetaguarda)).boldOff();
    linha(b, QStringLiteral("Abertura:"), reais(l.saldo.vlrabrt));
    linha(b, QStringLiteral("Vendas:"), comSinal(true, l.saldo.vlrvendas));
    linha(b, QStringLiteral("Entradas:"), comSinal(true, l.saldo.vlrentradas));
    // Withdrawals are held as positive amounts that leave the register, hence false: 5 prints as
    // "-R$5,00".
    linha(b, QStringLiteral("Sangrias:"), comSinal(false, l.saldo.vlrsangrias));
    b.boldOn();
    linha(b, QStringLiteral("SALDO:"), reais(l.saldo.saldo));
    b.boldOff();
    // With no movements the heading is left out as well.
    if (!l.saldo.movimentos.isEmpty()) {
        b.println("Movimentos recentes:");
        for (const client::MovimentoCaixa& m : l.saldo.movimentos)
            linha(b, descricaoMovimento(m), comSinal(somaAoCaixa(m.tipo), m.valor));
    }

    b.separator("-", w);
    // From here on the figures come from this terminal's own record. They are set beside the back
    // office's without being compared, so the two sections can differ.
    b.boldOn().println(u(kTerminal)).boldOff();
    linha(b, QStringLiteral("Vendas finalizadas:"), QString::number(l.terminal.vendas));
    linha(b, QStringLiteral("Total das vendas:"), reais(l.terminal.total));
    for (const client::TotalForma& f : l.terminal.formas)
        linha(b, f.nome + QStringLiteral(":"), reais(f.valor));
    // The threshold lies below one cent, so a rounding residue in the double does not print as a
    // change line of zero.
    if (l.terminal.troco > 0.001)
        linha(b, QStringLiteral("Troco:"), comSinal(false, l.terminal.troco));
    b.separator("=", w);
    b.feedAndCut(thermal.linhasAvanco(), thermal.corteParcial());
    return b.bytes();
}

namespace {

// A line of two plain texts.
QString linhaTexto(const QString& esquerda, const QString& direita, bool negrito = false)
{
    // Both sides are escaped here, so callers pass plain text and must not escape it first.
    return linhaHtml(escaparHtml(esquerda), escaparHtml(direita), negrito);
}

} // namespace

// The HTML counterpart of gerarEscPosLeituraX. Names and descriptions can hold any character, so
// they are escaped before they enter the markup.
QString gerarHtmlLeituraX(const LeituraX& l, const PrintConfig& printCfg)
{
    const QString papel = larguraCss(printCfg.largura());
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Leitura X</title><style>\n");
    // paperWidthMm reads the paper width back from this rule when the document is laid out, so the
    // size must stay a plain number followed by "mm"; otherwise 80 is assumed.
    h += QStringLiteral("@page { margin: 0; size: %1 auto; }\n").arg(papel);
    h += QStringLiteral("* { box-sizing: border-box; margin: 0; padding: 0; }\n");
    // The body takes the same width as the page, so both change together with the configured
    // paper.
    h += QStringLiteral("body { font-family: 'Courier New', Courier, monospace; font-size: 11px; line-height: 1.15; width: %1; color: #000; background: #fff; }\n").arg(papel);
    h += QStringLiteral("hr { border: none; border-top: 1px dashed #000; margin: 2px 0; }\n");
    h += QStringLiteral("hr.solid { border-top: 1px solid #000; }\n");
    h += QStringLiteral("table.row { width: 100%; border-collapse: collapse; }\n");
    h += QStringLiteral("table.row td { white-space: nowrap; }\n");
    h += QStringLiteral("td.r { text-align: right; }\n");
    h += QStringLiteral(".center { text-align: center; }\n");
    h += QStringLiteral(".bold { font-weight: bold; }\n");
    h += QStringLiteral("</style></head><body>\n");

    h += QStringLiteral("<div class=\"center\">");
    // Each insertion has a single arg() call, so a "%1" inside a company name is not replaced by a
    // later one.
    if (!l.empresa.isEmpty())
        h += QStringLiteral("<div class=\"bold\">%1</div>").arg(escaparHtml(l.empresa));
    h += QStringLiteral("<div class=\"bold\" style=\"font-size: 16px;\">%1</div>").arg(kTitulo);
    h += QStringLiteral("<div>%1</div></div>\n").arg(kSemValorFiscal);
    h += QStringLiteral("<hr class=\"solid\">\n");
    h += QStringLiteral("<div>%1</div>\n").arg(escaparHtml(cabecalhoData(l)));
    h += QStringLiteral("<div>Oper.: %1</div>\n").arg(escaparHtml(l.operador));
    h += QStringLiteral("<div>%1</div>\n").arg(escaparHtml(periodo(l)));

    h += QStringLiteral("<hr>\n<div class=\"bold\">%1</div>\n").arg(kRetaguarda);
    h += linhaTexto(QStringLiteral("Abertura:"), reais(l.saldo.vlrabrt));
    h += linhaTexto(QStringLiteral("Vendas:"), comSinal(true, l.saldo.vlrvendas));
    h += linhaTexto(QStringLiteral("Entradas:"), comSinal(true, l.saldo.vlrentradas));
    h += linhaTexto(QStringLiteral("Sangrias:"), comSinal(false, l.saldo.vlrsangrias));
    // The last argument makes the balance row bold, as boldOn does in the ESC/POS version.
    h += linhaTexto(QStringLiteral("SALDO:"), reais(l.saldo.saldo), true);
    if (!l.saldo.movimentos.isEmpty()) {
        h += QStringLiteral("<div>Movimentos recentes:</div>\n");
        for (const client::MovimentoCaixa& m : l.saldo.movimentos)
            h += linhaTexto(descricaoMovimento(m), comSinal(somaAoCaixa(m.tipo), m.valor));
    }

    h += QStringLiteral("<hr>\n<div class=\"bold\">%1</div>\n").arg(kTerminal);
    h += linhaTexto(QStringLiteral("Vendas finalizadas:"), QString::number(l.terminal.vendas));
    h += linhaTexto(QStringLiteral("Total das vendas:"), reais(l.terminal.total));
    for (const client::TotalForma& f : l.terminal.formas)
        h += linhaTexto(f.nome + QStringLiteral(":"), reais(f.valor));
    // The same threshold as in the ESC/POS version, so both show or omit the change row together.
    if (l.terminal.troco > 0.001)
        h += linhaTexto(QStringLiteral("Troco:"), comSinal(false, l.terminal.troco));
    h += QStringLiteral("<hr class=\"solid\">\n");
    h += QStringLiteral("</body></html>\n");
    return h;
}

} // namespace tarvio::printing
