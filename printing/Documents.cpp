// Voucher and receipt documents.
#include "printing/Documents.h"

#include "printing/Pix.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tarvio::printing {

using client::ItemVenda;
using client::Pagamento;
using client::Venda;

// Turns a sale record into the HTML of its vouchers and of its non-fiscal receipt. Voucher
// printing starts from the item quantities: contarVales sets the count for an item, listarVales
// expands the sale into one entry per voucher, and gerarHtmlVales writes a ticket for each entry.
// The receipt builder works out subtotal, discount and change itself, then lists items, payments
// and PIX symbols. Both builders share the formatters and pass names and other free text through
// escaparHtml before inserting it. Nothing is kept between calls, so the result depends on the
// arguments alone, apart from the default times declared in the header.
qint64 contarVales(double qtde)
{
    // NaN and infinity have no integer value to convert to, so they are settled before the
    // rounding and the cast below. Infinity therefore gives one voucher, not the upper limit.
    if (!std::isfinite(qtde))
        return 1;
    // Adding 0.5 and flooring sends halves up: 2.5 gives 3 and 2.4 gives 2. A quantity of 0.3
    // gives 0 here and is raised to 1 by the next check, as are zero and negative quantities.
    const double r = std::floor(qtde + 0.5);
    if (r < 1)
        return 1;
    // The cap keeps the cast below within range, since converting a double too large for the
    // integer type is undefined behaviour.
    if (r > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<qint64>(r);
}

// Uses the same per-item count as listarVales, so the result equals the length of that list
// without building it. A sale with no items gives 0.
qint64 totalVales(const Venda& venda)
{
    qint64 n = 0;
    for (const auto& it : venda.itens)
        n += contarVales(it.qtde);
    return n;
}

QString zeros(qint64 n, int width)
{
    return QString::number(n).rightJustified(width, u'0');
}

QString gerarCodigoVale(qint64 cod, qint64 item, qint64 unidade)
{
    // Sale 42, item 2, unit 1 gives VDA0000042002001, 16 characters. The fields have no separator
    // and zeros does not cut long numbers, so unit 1000 makes the code 17 characters long and the
    // fixed positions hold only while every number fits its width.
    return QStringLiteral("VDA") + zeros(cod, 7) + zeros(item, 3) + zeros(unidade, 3);
}

QList<Vale> listarVales(const Venda& venda)
{
    QList<Vale> out;
    qint64 pos = 0;
    for (const auto& it : venda.itens) {
        // The position advances for every item, and contarVales returns at least 1, so each item
        // has vouchers and the position minus one is a valid index into venda.itens.
        // gerarHtmlVales depends on that.
        ++pos;
        // The count is stored in every voucher of the item, so a ticket can print its "1 of 3"
        // without looking at its neighbours. A quantity of 3 on the first item gives units 1, 2
        // and 3, each with total 3.
        const qint64 c = contarVales(it.qtde);
        for (qint64 u = 1; u <= c; ++u)
            out.push_back({pos, u, c, gerarCodigoVale(venda.cod, pos, u)});
    }
    return out;
}

QString formatarDataHora(const QDateTime& agora)
{
    // Case matters in this pattern: MM is the month and mm the minutes, and HH is the 24-hour
    // clock.
    return agora.toString(QStringLiteral("dd/MM/yyyy, HH:mm:ss"));
}

QString textoContingencia(const QString& numero)
{
    return QStringLiteral("CONTINGÊNCIA ") + numero;
}

QString textoSegundaVia(const QDateTime& reimpressao)
{
    return QStringLiteral("2ª VIA - ") + formatarDataHora(reimpressao);
}

QString escaparHtml(const QString& texto)
{
    // One pass over the input, with the replacements written to a separate string, so the
    // ampersand of a replacement is not escaped again: "<" becomes "&lt;" and not "&amp;lt;".
    // Escaping a text twice would do exactly that, so callers must pass raw text.
    QString out;
    out.reserve(texto.size());
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Groups the integer digits of a plain decimal text with points and turns its point into a comma.
QString ptBr(QString plain)
{
    // The sign is set aside so that the grouping counts digits only. Left in place, "-123456"
    // would be grouped as "-.123.456".
    QString sign;
    if (plain.startsWith(u'-')) {
        sign = QStringLiteral("-");
        plain.remove(0, 1);
    }
    const qsizetype dot = plain.indexOf(u'.');
    QString intPart = dot < 0 ? plain : plain.left(dot);
    const QString frac = dot < 0 ? QString() : plain.mid(dot + 1);
    // Works from the right, so an inserted point does not shift the positions still to come:
    // "1234567" becomes "1234.567" and then "1.234.567". Stopping above 0 keeps "123" from getting
    // a leading point.
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, u'.');
    // A value that rounds to zero keeps no minus sign.
    bool allZero = true;
    // The check runs on the rounded text, because the number itself may not be zero: -0.004
    // arrives here as "-0.00" and leaves as "0,00".
    for (const QChar c : intPart + frac)
        if (c.isDigit() && c != u'0')
            allZero = false;
    if (allZero)
        sign.clear();
    return sign + intPart + (frac.isEmpty() ? QString() : QStringLiteral(",") + frac);
}

} // namespace

QString formatarValor(double valor)
{
    if (!std::isfinite(valor))
        valor = 0;
    // QString::number writes a decimal point and no grouping whatever the system locale, which is
    // the form ptBr expects: 1234.5 becomes "1234.50" and then "1.234,50".
    return ptBr(QString::number(valor, 'f', 2));
}

QString formatarQtde(double qtde)
{
    if (!std::isfinite(qtde))
        qtde = 0;
    // One form on every line, the same as on the screen: whole numbers as plain digits, anything else with
    // exactly three decimals. Trimmed zeros made 0,75 and 1,234 sit on one receipt, and a reader could take
    // the second for a thousand.
    QString plain = QString::number(qtde, 'f', 3);
    // Whether a quantity is whole is judged after rounding to three decimals, so 1.9996 becomes
    // "2.000" and prints as 2, while 0.75 prints as 0,750.
    if (plain.endsWith(QLatin1String(".000"))) {
        plain.chop(4);
        // A tiny negative such as -0.0001 is "-0.000" before the chop, which would leave "-0".
        return plain == QLatin1String("-0") ? QStringLiteral("0") : plain;
    }
    plain.replace(u'.', u',');
    return plain;
}

QImage code128Image(const QString& code, int height)
{
    if (code.isEmpty() || height < 1)
        return {};
    // toStdString below yields UTF-8, so a character such as ç would enter the symbol as two bytes
    // and scan as something else than the printed text.
    for (const QChar c : code)
        if (c.unicode() > 127)
            return {};
    // ZXing reports a text it cannot encode by throwing. Turning that into a null image lets
    // gerarHtmlVales leave out the bars and still print the code as text.
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
        writer.setMargin(10);
        // Width 0 asks for the natural size of one pixel per module, and a single row is enough
        // because the loop below repeats it over the whole height.
        const ZXing::BitMatrix m = writer.encode(code.toStdString(), 0, 1);
        QImage img(m.width(), height, QImage::Format_Grayscale8);
        // A new QImage holds uninitialised pixels, and the loop below paints only the dark
        // modules, so the white has to be laid down first.
        img.fill(255);
        // Fixed resolution, so the same code gives the same picture whether or not a screen is known.
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        for (int x = 0; x < m.width(); ++x) {
            if (!m.get(x, 0))
                continue;
            for (int y = 0; y < height; ++y)
                img.setPixel(x, y, qRgb(0, 0, 0));
        }
        return img;
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// Embedding the picture in the document itself means the HTML needs no image file beside it when
// it is rendered.
QString pngDataUrl(const QImage& img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// CSS pixels across the paper at 96 per inch.
double paperPixels(const QString& largura)
{
    // Gives about 219 pixels for 58mm and 302 for 80mm. Any setting other than exactly "58mm" is
    // measured as 80 mm paper.
    return largura == QLatin1String("58mm") ? 58.0 / 25.4 * 96.0 : 80.0 / 25.4 * 96.0;
}

} // namespace

QString larguraCss(const QString& valor)
{
    // The anchors make the whole value match, since it is written straight into the style sheet.
    // "58mm" and "72.5mm" pass; "58 mm", "-5mm" and an empty value fall back to the default.
    static const QRegularExpression length(QStringLiteral("^[0-9]{1,4}(\\.[0-9]{1,3})?(mm|cm|in|px)$"));
    return length.match(valor).hasMatch() ? valor : QStringLiteral("80mm");
}

QString gerarHtmlVales(const Venda& venda, const QString& empresa, const PrintConfig& printCfg,
                       const QDateTime& agora, const QDateTime& segundaVia, const QString& contingencia)
{
    const QString largura = larguraCss(printCfg.largura());
    // Formatted once, so all tickets of a run carry the same time.
    const QString dataHora = escaparHtml(formatarDataHora(agora));
    // The symbol fills most of the paper width so each module prints at least two dots wide.
    const int barWidth = int(paperPixels(printCfg.largura()) * 0.9);

    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vales</title><style>\n");
    h += QStringLiteral("@page { margin: 0; size: %1 auto; }\n").arg(largura);
    h += QStringLiteral("* { box-sizing: border-box; margin: 0; padding: 0; }\n");
    h += QStringLiteral("body { font-family: 'Courier New', monospace; font-size: 11px; width: %1; color: #000; }\n").arg(largura);
    h += QStringLiteral(".ticket { padding: 4px 0; }\n");
    h += QStringLiteral(".center { text-align: center; }\n");
    h += QStringLiteral(".bold { font-weight: bold; }\n");
    h += QStringLiteral("hr { border: none; border-top: 1px dashed #000; margin: 4px 0; }\n");
    h += QStringLiteral("hr.solid { border-top: 1px solid #000; }\n");
    h += QStringLiteral(".barcode { display: block; margin: 0 auto; line-height: 1; }\n");
    h += QStringLiteral(".barcode-text { font-family: 'Courier New', monospace; font-size: 10px; text-align: center; letter-spacing: 2px; margin-top: 2px; }\n");
    h += QStringLiteral(".cut { border-top: 2px solid #000; border-bottom: 2px solid #000; margin: 6px 0; padding: 2px 0; text-align: center; font-size: 10px; letter-spacing: 3px; font-weight: bold; page-break-after: always; }\n");
    h += QStringLiteral("</style></head><body>\n");

    // Built once because it is the same on every ticket. It stays empty when the company and both
    // header lines are empty, and the tickets then leave out the centred block.
    const QString header = [&] {
        QString s;
        if (!empresa.isEmpty())
            s += QStringLiteral("<div class=\"bold\">%1</div>").arg(escaparHtml(empresa));
        if (!printCfg.cab1().isEmpty())
            s += QStringLiteral("<div>%1</div>").arg(escaparHtml(printCfg.cab1()));
        if (!printCfg.cab2().isEmpty())
            s += QStringLiteral("<div>%1</div>").arg(escaparHtml(printCfg.cab2()));
        return s;
    }();

    for (const Vale& v : listarVales(venda)) {
        // The voucher counts items from 1 and the list from 0.
        const ItemVenda& item = venda.itens.at(v.item - 1);
        h += QStringLiteral("<div class=\"ticket\">\n");
        if (!header.isEmpty())
            h += QStringLiteral("<div class=\"center\">%1</div>\n").arg(header);
        h += QStringLiteral("<hr class=\"solid\">\n");
        h += QStringLiteral("<div class=\"center bold\" style=\"font-size: 28px;\">VALE</div>\n");
        if (segundaVia.isValid())
            h += QStringLiteral("<div class=\"center bold\">%1</div>\n").arg(escaparHtml(textoSegundaVia(segundaVia)));
        if (!contingencia.isEmpty())
            h += QStringLiteral("<div class=\"center bold\">%1</div>\n").arg(escaparHtml(textoContingencia(contingencia)));
        h += QStringLiteral("<hr>\n");
        h += QStringLiteral("<div class=\"bold\" style=\"font-size: 22px; line-height: 1.3; margin: 4px 0;\">%1</div>\n")
                 .arg(escaparHtml(item.nome));
        if (!item.codund.isEmpty())
            h += QStringLiteral("<div class=\"bold\" style=\"font-size: 18px;\">Unid.: %1</div>\n")
                     .arg(escaparHtml(item.codund));
        h += QStringLiteral("<div class=\"bold\" style=\"font-size: 16px;\">%1</div>\n").arg(dataHora);
        // Six digits here against seven inside the voucher code: sale 42 reads #000042 on this
        // line and 0000042 in the code.
        h += QStringLiteral("<div class=\"bold\" style=\"font-size: 16px;\">Venda #%1</div>\n").arg(zeros(venda.cod, 6));
        // Despite the word "Item", these are the unit and the voucher count of this one item, not
        // the item's position in the sale: the second of three prints as 002 de 003.
        h += QStringLiteral("<div class=\"bold\" style=\"font-size: 16px;\">Item %1 de %2</div>\n")
                 .arg(zeros(v.unidade, 3), zeros(v.total, 3));
        h += QStringLiteral("<hr>\n");
        h += QStringLiteral("<div class=\"center\">");
        // The default height of 40 pixels matches the height written in the tag below, so the bars
        // are scaled only in width, to about 272 pixels on 80 mm paper.
        const QImage bars = code128Image(v.codigo);
        if (!bars.isNull())
            h += QStringLiteral("<img class=\"barcode\" src=\"%1\" width=\"%2\" height=\"40\" alt=\"%3\">")
                     .arg(pngDataUrl(bars)).arg(barWidth).arg(escaparHtml(v.codigo));
        h += QStringLiteral("<div class=\"barcode-text\">%1</div></div>\n").arg(escaparHtml(v.codigo));
        // The ticket's page break sits on its last line: Qt's rich text would put a break declared on the
    // ticket itself after the ticket's first line.
    h += QStringLiteral("<div class=\"cut\">* CORTAR AQUI *</div>\n");
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

// Both texts go in as they are, so the caller escapes them first. The four values are passed in a
// single arg call, which replaces all markers in one pass; with chained calls, a "%2" inside a
// payment name would be taken for a marker.
QString linhaHtml(const QString& esquerdaHtml, const QString& direitaHtml, bool negrito)
{
    const QString b1 = negrito ? QStringLiteral("<b>") : QString();
    const QString b2 = negrito ? QStringLiteral("</b>") : QString();
    return QStringLiteral("<table class=\"row\" width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td class=\"l\">%1%2%3</td><td class=\"r\" align=\"right\">%1%4%3</td></tr></table>\n")
        .arg(b1, esquerdaHtml, b2, direitaHtml);
}

namespace {

// Cuts a text to `chars` characters with an ellipsis, as the receipt's one-line item titles need.
QString truncar(const QString& s, int chars)
{
    // Counting code points instead of UTF-16 units keeps the cut from splitting a surrogate pair.
    const auto ucs = s.toUcs4();
    if (ucs.size() <= chars)
        return s;
    // The ellipsis takes one of the allowed places: with a limit of 10, "1. Refrigerante" becomes
    // "1. Refrig" plus the ellipsis.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), chars - 1) + QChar(0x2026);
}

} // namespace

QString gerarHtmlCupom(const Venda& venda, const QList<Pagamento>& pagamentos, const QString& empresa,
                       const QString& operador, const QString& caixa, const PrintConfig& printCfg,
                       const QDateTime& agora, const QStringList& pixPayloads, const QString& ficha,
                       const QDateTime& segundaVia, const QString& contingencia)
{
    const double total = venda.vlrtotliq;
    double subtotal = 0;
    // Recomputed from unit price and quantity; the item lines further down print vlrtot instead.
    for (const auto& it : venda.itens)
        subtotal += it.vlrunit * it.qtde;
    // The discount is the gap between the two sums: items worth 25.50 with a net total of 23.00
    // give 2.50. A total above the subtotal counts as no discount.
    const double desconto = std::max(0.0, subtotal - total);
    double pago = 0;
    for (const auto& p : pagamentos)
        pago += p.valor;
    // With a total of 23.00 and payments of 30.00 the change is 7.00. Payments below the total
    // give 0, not a negative amount.
    const double troco = std::max(0.0, pago - total);
    const int chars = printCfg.larguraChars();
    const QString largura = larguraCss(printCfg.largura());

    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Cupom</title><style>\n");
    h += QStringLiteral("@page { margin: 0; size: %1 auto; }\n").arg(largura);
    h += QStringLiteral("* { box-sizing: border-box; margin: 0; padding: 0; }\n");
    h += QStringLiteral("body { font-family: 'Courier New', Courier, monospace; font-size: 11px; line-height: 1.15; width: %1; color: #000; background: #fff; }\n").arg(largura);
    h += QStringLiteral("hr { border: none; border-top: 1px dashed #000; margin: 2px 0; }\n");
    h += QStringLiteral("hr.solid { border-top: 1px solid #000; }\n");
    h += QStringLiteral("table.row { width: 100%; border-collapse: collapse; }\n");
    h += QStringLiteral("table.row td { white-space: nowrap; }\n");
    h += QStringLiteral("td.r { text-align: right; }\n");
    h += QStringLiteral(".trunc { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: %1ch; }\n").arg(chars);
    h += QStringLiteral(".center { text-align: center; }\n");
    h += QStringLiteral(".bold { font-weight: bold; }\n");
    h += QStringLiteral("</style></head><body>\n");

    h += QStringLiteral("<div class=\"center\">");
    if (!empresa.isEmpty())
        h += QStringLiteral("<div class=\"bold\">%1</div>").arg(escaparHtml(empresa));
    if (!printCfg.cab1().isEmpty())
        h += QStringLiteral("<div>%1</div>").arg(escaparHtml(printCfg.cab1()));
    if (!printCfg.cab2().isEmpty())
        h += QStringLiteral("<div>%1</div>").arg(escaparHtml(printCfg.cab2()));
    h += QStringLiteral("<div class=\"bold\">CUPOM NÃO FISCAL</div>");
    if (segundaVia.isValid())
        h += QStringLiteral("<div class=\"bold\">%1</div>").arg(escaparHtml(textoSegundaVia(segundaVia)));
    if (!contingencia.isEmpty())
        h += QStringLiteral("<div class=\"bold\">%1</div>").arg(escaparHtml(textoContingencia(contingencia)));
    h += QStringLiteral("</div>\n");
    h += QStringLiteral("<hr class=\"solid\">\n");
    h += QStringLiteral("<div>%1  Cx: %2</div>\n").arg(escaparHtml(formatarDataHora(agora)), escaparHtml(caixa));
    h += QStringLiteral("<div>Oper.: %1</div>\n").arg(escaparHtml(operador));
    // A contingency sale has no number on the back office yet: it is named by its own.
    if (contingencia.isEmpty())
        h += QStringLiteral("<div>Venda: #%1</div>\n").arg(zeros(venda.cod, 6));
    else
        h += QStringLiteral("<div>Venda: %1</div>\n").arg(escaparHtml(contingencia));
    if (!ficha.trimmed().isEmpty())
        h += QStringLiteral("<div class=\"trunc\">Ficha: %1</div>\n").arg(escaparHtml(ficha.trimmed()));
    h += QStringLiteral("<hr>\n");
    int n = 0;
    for (const auto& it : venda.itens) {
        ++n;
        // Cut before escaping, so that "&" counts as one character and its reference cannot be
        // chopped in half. The item number counts towards the limit too.
        const QString titulo = truncar(QString::number(n) + QStringLiteral(". ") + it.nome, chars);
        h += QStringLiteral("<div class=\"bold trunc\"><b>%1</b></div>\n").arg(escaparHtml(titulo));
        h += linhaHtml(QStringLiteral("&nbsp;&nbsp;%1 x R$%2").arg(formatarQtde(it.qtde), formatarValor(it.vlrunit)),
                       QStringLiteral("R$%1").arg(formatarValor(it.vlrtot)));
    }
    h += QStringLiteral("<hr>\n");
    h += linhaHtml(QStringLiteral("SUBTOTAL:"), QStringLiteral("R$%1").arg(formatarValor(subtotal)));
    // Sums of doubles leave tiny remainders: 3 x 0.10 exceeds 0.30 by about 5.6e-17. Comparing
    // with zero would print a discount of R$0,00 for that; the change line below uses the same
    // threshold.
    if (desconto > 0.001)
        h += linhaHtml(QStringLiteral("DESCONTO:"), QStringLiteral("-R$%1").arg(formatarValor(desconto)));
    h += linhaHtml(QStringLiteral("TOTAL:"), QStringLiteral("R$%1").arg(formatarValor(total)), true);
    h += QStringLiteral("<hr>\n");
    for (const auto& p : pagamentos)
        h += linhaHtml(escaparHtml(p.nomeforma) + QStringLiteral(":"), QStringLiteral("R$%1").arg(formatarValor(p.valor)));
    if (troco > 0.001)
        h += linhaHtml(QStringLiteral("TROCO:"), QStringLiteral("R$%1").arg(formatarValor(troco)), true);
    for (const QString& payload : pixPayloads) {
        const QImage qr = qrCodeImage(payload);
        if (qr.isNull())
            continue;
        // Whole pixels per module, about half the paper wide, so no module is blurred by scaling.
        const int escala = std::max(1, int(paperPixels(printCfg.largura()) * 0.5) / qr.width());
        // On 80 mm paper half the width is 151 pixels, so a 33-pixel symbol is enlarged 4 times to
        // 132. FastTransformation repeats pixels without smoothing, which keeps the module edges
        // sharp.
        const QImage grande = qr.scaled(qr.width() * escala, qr.height() * escala, Qt::IgnoreAspectRatio,
                                        Qt::FastTransformation);
        h += QStringLiteral("<div class=\"center\"><img src=\"%1\" width=\"%2\" height=\"%2\" alt=\"PIX\"></div>\n")
                 .arg(pngDataUrl(grande))
                 .arg(grande.width());
    }
    h += QStringLiteral("<hr class=\"solid\">\n");
    h += QStringLiteral("<div class=\"center\">Obrigado pela preferência!</div>\n");
    h += QStringLiteral("</body></html>\n");
    return h;
}

} // namespace tarvio::printing
