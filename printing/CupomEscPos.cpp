// The non-fiscal receipt as ESC/POS text, and the cash drawer's kick job.
#include "printing/CupomEscPos.h"

#include "printing/Documents.h"
#include "printing/PrintText.h"

#include <algorithm>

namespace tarvio::printing {

using client::Pagamento;
using client::Venda;

namespace {

// Lengths count what the printer prints: one character per code point.
qsizetype caracteres(const QString& s)
{
    // toUcs4 joins a surrogate pair into one element, so a character outside the BMP counts as 1
    // where size() would give 2.
    return s.toUcs4().size();
}

} // namespace

// The right text is never cut: when it alone fills `largura` or more, the left text shrinks to
// nothing and the row comes out longer than `largura`.
QString linhaDuasColunas(const QString& esquerda, const QString& direita, int largura)
{
    const qsizetype d = caracteres(direita);
    QString e = esquerda;
    // The 1 is the blank kept between the columns. With largura 32 and "R$10,00" (7 characters) on
    // the right, the left text may keep 32 - 1 - 7 = 24.
    if (caracteres(e) + 1 + d > largura)
        e = primeiros(e, std::max<qsizetype>(0, largura - 1 - d));
    const qsizetype brancos = std::max<qsizetype>(1, largura - caracteres(e) - d);
    return e + QString(brancos, u' ') + direita;
}

// Works out the amounts first, then appends to one builder in print order. Bold and centring stay
// on until switched off, so each section restores them before the next.
EscPosBuilder::Bytes gerarEscPosCupom(const Venda& venda, const QList<Pagamento>& pagamentos, const QString& empresa,
                                      const QString& operador, const QString& caixa, const PrintConfig& printCfg,
                                      const ThermalConfig& thermal, const QStringList& pixPayloads,
                                      const QDateTime& agora, const QString& ficha, const QDateTime& segundaVia,
                                      const QString& contingencia)
{
    const double total = venda.vlrtotliq;
    double subtotal = 0;
    for (const auto& it : venda.itens)
        subtotal += it.vlrunit * it.qtde;
    // The discount is derived, not read from the sale: items worth 20.00 with a net total of 18.00
    // give 2.00. A total above the subtotal gives 0.
    const double desconto = std::max(0.0, subtotal - total);
    double pago = 0;
    for (const auto& p : pagamentos)
        pago += p.valor;
    // Payments of 50.00 on a total of 42.00 give 8.00; paying less than the total gives 0, not a
    // negative change.
    const double troco = std::max(0.0, pago - total);
    const int w = printCfg.larguraChars();
    const auto reais = [](double v) { return QStringLiteral("R$") + formatarValor(v); };
    const auto linha = [&](EscPosBuilder& b, const QString& e, const QString& d) {
        // The row is padded while still a QString, then encoded: in UTF-8 bytes an accented letter
        // would count as two and shift the amount.
        b.println(utf8(linhaDuasColunas(e, d, w)));
    };

    EscPosBuilder b;
    b.reset().codepage(thermal.codepage()).center();
    if (!empresa.isEmpty())
        b.boldOn().println(utf8(primeiros(empresa, w))).boldOff();
    if (!printCfg.cab1().isEmpty())
        b.println(utf8(primeiros(printCfg.cab1(), w)));
    if (!printCfg.cab2().isEmpty())
        b.println(utf8(primeiros(printCfg.cab2(), w)));
    b.boldOn().println("CUPOM NÃO FISCAL").boldOff();
    if (segundaVia.isValid())
        b.boldOn().println(utf8(primeiros(textoSegundaVia(segundaVia), w))).boldOff();
    if (!contingencia.isEmpty())
        b.boldOn().println(utf8(primeiros(textoContingencia(contingencia), w))).boldOff();
    b.left();
    b.separator("=", w);
    b.println(utf8(primeiros(formatarDataHora(agora) + QStringLiteral("  Cx: ") + caixa, w)));
    b.println(utf8(primeiros(QStringLiteral("Oper.: ") + operador, w)));
    if (contingencia.isEmpty())
        b.println(utf8(QStringLiteral("Venda: #") + zeros(venda.cod, 6)));
    else
        b.println(utf8(primeiros(QStringLiteral("Venda: ") + contingencia, w)));
    if (!ficha.trimmed().isEmpty())
        b.println(utf8(primeiros(QStringLiteral("Ficha: ") + ficha.trimmed(), w)));
    b.separator("-", w);
    int n = 0;
    for (const auto& it : venda.itens) {
        ++n;
        b.boldOn().println(utf8(primeiros(QString::number(n) + QStringLiteral(". ") + it.nome, w))).boldOff();
        // Prints the item's own vlrtot, while SUBTOTAL sums vlrunit * qtde.
        linha(b, QStringLiteral("  %1 x R$%2").arg(formatarQtde(it.qtde), formatarValor(it.vlrunit)), reais(it.vlrtot));
    }
    b.separator("-", w);
    linha(b, QStringLiteral("SUBTOTAL:"), reais(subtotal));
    // Sums of doubles leave tiny residues: 3 x 0.10 exceeds 0.30 by about 5e-17, which must not
    // print a discount row.
    if (desconto > 0.001)
        linha(b, QStringLiteral("DESCONTO:"), QStringLiteral("-") + reais(desconto));
    b.boldOn();
    linha(b, QStringLiteral("TOTAL:"), reais(total));
    b.boldOff();
    b.separator("-", w);
    for (const auto& p : pagamentos)
        linha(b, p.nomeforma + QStringLiteral(":"), reais(p.valor));
    if (troco > 0.001) {
        b.boldOn();
        linha(b, QStringLiteral("TROCO:"), reais(troco));
        b.boldOff();
    }
    // Six dots a module fill about a third of 80 mm paper with a PIX code; four keep it inside 58 mm.
    const int modulo = w <= 32 ? 4 : 6;
    for (const QString& payload : pixPayloads) {
        if (payload.isEmpty())
            continue;
        // Returns to left alignment after each symbol, so the setting does not leak into what
        // follows.
        b.center().qrCode(utf8(payload), modulo).lf().left();
    }
    b.separator("=", w);
    b.center().println("Obrigado pela preferência!").left();
    b.feedAndCut(thermal.linhasAvanco(), thermal.corteParcial());
    return b.bytes();
}

// Holds the pulse alone, with no text, feed or cut, so the job adds nothing to the paper.
EscPosBuilder::Bytes gavetaEscPos()
{
    EscPosBuilder b;
    b.pulsoGaveta();
    return b.bytes();
}

} // namespace tarvio::printing
