// The printed documents: voucher count and codes, formats, escaping, the voucher pages with their
// barcodes decoded back, and the receipt's amounts with its two-column rows kept on one line.
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/HtmlRender.h"

#include "Hex.h"
#include "SaleFixtures.h"

#include <ZXing/ReadBarcode.h>

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

using namespace tarvio::printing;
using tarvio::client::Pagamento;
using tarvio::client::Venda;

namespace {

using fixtures::kAgora;

// A block's text as read on paper: Qt keeps blanks of no-wrap text as non-breaking spaces.
QString shown(const QTextBlock& b)
{
    // Callers compare whole strings with labels, so blanks at the edges, such as the indent of an
    // item line, have to go. Blanks inside the text stay as they are. The text is a copy, so the
    // document itself is not changed.
    return b.text().replace(QChar(0xA0), u' ').trimmed();
}

// Walks the blocks in document order. A table cell has a block of its own, so a two-column row
// gives two entries, the label and then the amount. That is why tests can look for a bare label
// here but need besideOf to tie it to its value.
QStringList nonEmptyLines(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString t = shown(b);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The text laid out on the same line as the block reading `label`, to its right; null when none.
QString besideOf(QTextDocument& doc, const QString& label)
{
    auto* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A label that occurs twice is not a dead end: if nothing sits beside the first
        // occurrence, the search goes on to the next one.
        if (shown(b) != label)
            continue;
        const QRectF l = layout->blockBoundingRect(b);
        for (QTextBlock o = doc.begin(); o.isValid(); o = o.next()) {
            if (o == b || o.text().isEmpty())
                continue;
            const QRectF r = layout->blockBoundingRect(o);
            // Layout positions are fractional, so tops less than one unit apart count as the same
            // line. Requiring a larger left edge leaves out text on the left. The first match in
            // document order wins, not the nearest one, which suits rows of two columns.
            if (std::abs(r.top() - l.top()) < 1.0 && r.left() > l.left())
                return shown(o);
        }
    }
    // A missing label and a label with nothing beside it both end here, so comparing the result
    // with a non-empty amount fails in either case.
    return {};
}

QString decode(const QImage& page)
{
    // One byte per pixel is what the Lum format below expects. The converted image needs a name of
    // its own because the reader gets a bare pointer to its pixels, which must stay alive during
    // the call.
    const QImage img = page.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    // Restricting the reader to Code 128 means that a symbol of another kind, or a chance match,
    // cannot pass for the voucher's barcode.
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    // The row stride is passed explicitly because QImage pads each scan line to a multiple of four
    // bytes, so it can be larger than the width.
    const auto res = ZXing::ReadBarcode(
        {img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine())}, hints);
    // An unreadable page gives an empty string, which then shows up in the failed comparison next
    // to the expected code.
    return res.isValid() ? QString::fromStdWString(res.text()) : QString();
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// _data slot of the same name. The document tests build HTML from a fixture sale and the fixed
// time kAgora, lay it out with RenderedHtml, and then read back lines, positions or page images
// instead of comparing markup as a whole.
class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void voucherCount_data();
    void voucherCount();
    void voucherCode_data();
    void voucherCode();
    void formats();
    void escaping_data();
    void escaping();
    void amounts_data();
    void amounts();
    void voucherOrderAndLabels();
    void voucherHeaderAndUnitLines();
    void voucherPagesCarryScannableBarcodes_data();
    void voucherPagesCarryScannableBarcodes();
    void voucherPdf();
    void receiptRows_data();
    void receiptRows();
    void receiptSlipLabel_data();
    void receiptSlipLabel();
    void receiptHeaderEscapingAndTruncation();
};

// The rule these rows pin down is to round to the nearest whole number, halves upwards, and then
// raise anything below one to one. So 2.49 gives 2, 2.5 gives 3, and 0.35 rounds to 0 but still
// prints one voucher.
void TestDocuments::voucherCount_data()
{
    QTest::addColumn<double>("qtde");
    QTest::addColumn<qint64>("count");
    // The values are wrapped in qint64 because Qt Test requires the streamed type to match the
    // column type exactly; a plain int would abort the run.
    QTest::newRow("3") << 3.0 << qint64(3);
    QTest::newRow("2.5 rounds up") << 2.5 << qint64(3);
    QTest::newRow("2.49") << 2.49 << qint64(2);
    QTest::newRow("0.35 at least one") << 0.35 << qint64(1);
    QTest::newRow("0") << 0.0 << qint64(1);
    QTest::newRow("negative") << -4.0 << qint64(1);
    // NaN compares false with any number, so a check such as "less than one" alone would let it
    // through to the integer conversion, whose result is undefined.
    QTest::newRow("not a number") << std::nan("") << qint64(1);
    QTest::newRow("1.5") << 1.5 << qint64(2);
}

void TestDocuments::voucherCount()
{
    QFETCH(double, qtde);
    QFETCH(qint64, count);
    QCOMPARE(contarVales(qtde), count);
}

void TestDocuments::voucherCode_data()
{
    QTest::addColumn<qint64>("cod");
    QTest::addColumn<qint64>("item");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<QString>("code");
    // The code is the prefix, then the sale padded to seven digits, the item to three and the unit
    // to three: VDA, 0000123, 002, 001.
    QTest::newRow("sale 123 item 2 unit 1") << qint64(123) << qint64(2) << qint64(1) << "VDA0000123002001";
    QTest::newRow("sale 42 first") << qint64(42) << qint64(1) << qint64(1) << "VDA0000042001001";
    // The widths are minimums. Here the parts are 123456789, 1000 and 012, so the code grows
    // longer and cannot be split again by fixed positions.
    QTest::newRow("wider numbers written whole") << qint64(123456789) << qint64(1000) << qint64(12) << "VDA1234567891000012";
    QTest::newRow("zero sale") << qint64(0) << qint64(1) << qint64(1) << "VDA0000000001001";
}

void TestDocuments::voucherCode()
{
    QFETCH(qint64, cod);
    QFETCH(qint64, item);
    QFETCH(qint64, unit);
    QFETCH(QString, code);
    QCOMPARE(gerarCodigoVale(cod, item, unit), code);
}

void TestDocuments::formats()
{
    // Day comes before month, and the fifth of March makes a swap visible. The clock runs to 24
    // hours, with a comma and one blank after the date.
    QCOMPARE(formatarDataHora(kAgora), QStringLiteral("05/03/2025, 14:07:09"));
    QCOMPARE(formatarDataHora(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0))), QStringLiteral("31/12/2026, 23:59:00"));
    QCOMPARE(zeros(42, 5), QStringLiteral("00042"));
    // The width only pads: a seven-digit number asked for in six digits keeps its digits, since
    // cutting would turn it into another number.
    QCOMPARE(zeros(1234567, 6), QStringLiteral("1234567"));
}

void TestDocuments::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << "Café" << "Café";
    QTest::newRow("all five") << R"(<a href="x">&'</a>)" << "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;";
    // Escaping does not look for entities already in the text. The ampersand is replaced like any
    // other, so the reader sees exactly what was typed.
    QTest::newRow("already escaped stays literal") << "&amp;" << "&amp;amp;";
}

void TestDocuments::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(escaparHtml(text), html);
}

void TestDocuments::amounts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("quantity");
    // Money has dots between thousands and two decimals. Quantities have no thousands separator,
    // and show either no decimals or exactly three.
    QTest::newRow("1000") << 1000.0 << "1.000,00" << "1000";
    QTest::newRow("1234.5") << 1234.5 << "1.234,50" << "1234,500";
    QTest::newRow("1.5") << 1.5 << "1,50" << "1,500";
    // Two weighed lines of one receipt: the same number of decimals, so neither reads as a thousand.
    QTest::newRow("0.75") << 0.75 << "0,75" << "0,750";
    QTest::newRow("1.234") << 1.234 << "1,23" << "1,234";
    // 0.125 is exact in binary, so this is a true tie at the third decimal. It must go up to 0,13,
    // where rounding halves to even would give 0,12.
    QTest::newRow("0.125") << 0.125 << "0,13" << "0,125";
    QTest::newRow("zero") << 0.0 << "0,00" << "0";
    QTest::newRow("millions") << 1234567.891 << "1.234.567,89" << "1234567,891";
    // Whether a quantity is whole is decided after rounding to three decimals: 2.0004 becomes
    // 2.000 and so prints without decimals.
    QTest::newRow("three decimals at most") << 2.0004 << "2,00" << "2";
    QTest::newRow("negative") << -5.25 << "-5,25" << "-5,250";
    // The value rounds to zero in both formats, and the minus sign has to go with it, or the paper
    // would show a negative zero.
    QTest::newRow("tiny negative has no sign") << -0.0001 << "0,00" << "0";
}

void TestDocuments::amounts()
{
    QFETCH(double, value);
    QFETCH(QString, money);
    QFETCH(QString, quantity);
    QCOMPARE(formatarValor(value), money);
    QCOMPARE(formatarQtde(value), quantity);
}

void TestDocuments::voucherOrderAndLabels()
{
    // The quantities give 2, 1 and 1 vouchers, the half portion counting as a whole one, hence the
    // total of 4.
    const Venda v = fixtures::venda(123, {{"Pastel", 2}, {"Suco", 1}, {"Queijo", 0.5}});
    QCOMPARE(totalVales(v), qint64(4));
    const auto vales = listarVales(v);
    QStringList codes;
    for (const auto& vale : vales)
        codes << vale.codigo;
    // The vouchers follow the order of the items. The middle group is the item's position in the
    // sale, counted from one, and the last group starts again at 001 with each item.
    QCOMPARE(codes, (QStringList{"VDA0000123001001", "VDA0000123001002", "VDA0000123002001", "VDA0000123003001"}));

    RenderedHtml doc(gerarHtmlVales(v, QStringLiteral("LOJA"), PrintConfig(), kAgora));
    const QStringList lines = nonEmptyLines(doc.document());
    QCOMPARE(lines.count(QStringLiteral("VALE")), 4);
    QCOMPARE(lines.count(QStringLiteral("05/03/2025, 14:07:09")), 4);
    QCOMPARE(lines.count(QStringLiteral("Venda #000123")), 4);
    QStringList items;
    for (const auto& l : lines)
        if (l.startsWith(QStringLiteral("Item ")))
            items << l;
    // Both numbers count within one item, not within the sale, so the single Suco and the half
    // Queijo each read 001 de 001.
    QCOMPARE(items, (QStringList{"Item 001 de 002", "Item 002 de 002", "Item 001 de 001", "Item 001 de 001"}));
    QCOMPARE(lines.count(QStringLiteral("* CORTAR AQUI *")), 4);
    for (const auto& c : codes)
        QCOMPARE(lines.count(c), 1); // the code as text under its barcode
}

void TestDocuments::voucherHeaderAndUnitLines()
{
    PrintConfig cfg;
    // The first item has markup characters in its name and a unit; the second has no unit, so one
    // document covers both cases.
    const Venda v = fixtures::venda(7, {{"X <Especial> & \"Cia\"", 1, "KG"}, {"Sem unidade", 1}});
    QString html = gerarHtmlVales(v, QString(), cfg, kAgora);
    // No company and no header lines: each ticket starts with its solid rule.
    QCOMPARE(html.count(QStringLiteral("<div class=\"ticket\">\n<hr class=\"solid\">")), 2);
    // The raw tag must be missing as well as the escaped form present, since the name could
    // otherwise appear twice, once in each form.
    QVERIFY(!html.contains(QStringLiteral("<Especial>")));
    QVERIFY(html.contains(QStringLiteral("X &lt;Especial&gt; &amp; &quot;Cia&quot;")));

    RenderedHtml doc(html);
    QStringList lines = nonEmptyLines(doc.document());
    QCOMPARE(lines.count(QStringLiteral("X <Especial> & \"Cia\"")), 1);
    QCOMPARE(lines.count(QStringLiteral("Unid.: KG")), 1);
    // One such line among two tickets proves that the item without a unit leaves the line out
    // instead of printing an empty one.
    QCOMPARE(lines.filter(QStringLiteral("Unid.:")).size(), 1);

    cfg.setCab1(QStringLiteral("Rua das Flores, 123"));
    cfg.setCab2(QStringLiteral("Tel: <65>"));
    RenderedHtml withHeader(gerarHtmlVales(v, QStringLiteral("LOJA & CIA"), cfg, kAgora));
    lines = nonEmptyLines(withHeader.document());
    // The company and both header lines come before the title, in this order. Their markup
    // characters read back literally, which works only if the header is escaped too.
    QCOMPARE(lines.mid(0, 4), (QStringList{"LOJA & CIA", "Rua das Flores, 123", "Tel: <65>", "VALE"}));
}

void TestDocuments::voucherPagesCarryScannableBarcodes_data()
{
    QTest::addColumn<QString>("largura");
    QTest::addColumn<int>("dpi");
    // At 203 dots per inch there are about 8 dots to the millimetre, so a 58 mm page is some 463
    // dots wide. That is the tightest case for bars that must stay distinct.
    QTest::newRow("80mm thermal") << "80mm" << 203;
    QTest::newRow("58mm thermal") << "58mm" << 203;
    QTest::newRow("80mm office printer") << "80mm" << 300;
}

void TestDocuments::voucherPagesCarryScannableBarcodes()
{
    QFETCH(QString, largura);
    QFETCH(int, dpi);
    PrintConfig cfg;
    cfg.setLargura(largura);
    // The long name takes up room on the narrow ticket and the sale number fills its seven digits.
    // Two units of one item and one of the other make three pages.
    const Venda v = fixtures::venda(1234567, {{"Chopp artesanal de trigo com nome bem comprido", 2, "CP"}, {"Água", 1}});
    RenderedHtml doc(gerarHtmlVales(v, QStringLiteral("LOJA"), cfg, kAgora));
    QCOMPARE(doc.pageCount(), 3);
    // The first two characters of the setting are the width in millimetres. Rounding absorbs small
    // differences from converting page units.
    QCOMPARE(qRound(doc.pageSizeMm().width()), largura.left(2).toInt());
    const QStringList expected{"VDA1234567001001", "VDA1234567001002", "VDA1234567002001"};
    // Decoding page by page shows that a voucher starts on its own page and carries its own
    // barcode, in the order of the codes.
    for (int page = 0; page < doc.pageCount(); ++page)
        QCOMPARE(decode(doc.pageImage(page, dpi)), expected.at(page));
}

void TestDocuments::voucherPdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Venda v = fixtures::venda(5, {{"Pastel", 3}});
    RenderedHtml doc(gerarHtmlVales(v, QStringLiteral("LOJA"), PrintConfig(), kAgora));
    const QString path = dir.filePath(QStringLiteral("vales.pdf"));
    QString error;
    QVERIFY2(doc.writePdf(path, &error), qPrintable(error));
    // Declared after the temporary folder, so the file closes before the folder and its contents
    // are deleted at the end of the test.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    QVERIFY(pdf.startsWith("%PDF"));
    // A PDF also has page tree nodes of type Pages. Asking for a character other than s after Page
    // counts the pages themselves and skips those nodes.
    static const QRegularExpression pageObj(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 maps each byte to one character, so the binary parts of the file cannot upset the
    // search.
    QCOMPARE(QString::fromLatin1(pdf).count(pageObj), 3);

    // The parent folders do not exist. The failure has to come back as false with a message, not
    // as silence.
    QVERIFY(!doc.writePdf(dir.filePath(QStringLiteral("missing/folder/vales.pdf")), &error));
    QVERIFY(!error.isEmpty());
}

void TestDocuments::receiptRows_data()
{
    QTest::addColumn<Venda>("venda");
    QTest::addColumn<QList<Pagamento>>("pagamentos");
    QTest::addColumn<QStringList>("rows"); // label=value, in order; "label=" means the row is absent

    // Five at 10,00 make 50,00. The net total of 45,00 leaves a discount of 5,00, and 50,00 in
    // cash leaves 5,00 change.
    QTest::newRow("discount and change")
        << fixtures::venda(1, {{"Prato", 5, "", 10.0}}, 45.0) << QList<Pagamento>{fixtures::pagamento("Dinheiro", 50)}
        << QStringList{"SUBTOTAL:=R$50,00", "DESCONTO:=-R$5,00", "TOTAL:=R$45,00", "Dinheiro:=R$50,00", "TROCO:=R$5,00"};
    // Without a net total the sale is worth the sum of its items. The discount and change are then
    // zero, and their rows must be left out, not printed as 0,00.
    QTest::newRow("exact payment, no discount")
        << fixtures::venda(1, {{"Prato", 5, "", 10.0}}) << QList<Pagamento>{fixtures::pagamento("Pix", 50)}
        << QStringList{"SUBTOTAL:=R$50,00", "DESCONTO:=", "TOTAL:=R$50,00", "Pix:=R$50,00", "TROCO:="};
    // 1000 × 1,00 plus 1234,5 × 2,00 is 3.469,00. The two payments add up to 3.500,00, which
    // leaves 31,00 change. The item rows also show the quantity without a thousands dot beside
    // amounts that have one.
    QTest::newRow("two forms, thousands")
        << fixtures::venda(2, {{"Caixa", 1000, "", 1.0}, {"Granel", 1234.5, "KG", 2.0}})
        << QList<Pagamento>{fixtures::pagamento("Cartão Débito", 3000), fixtures::pagamento("Dinheiro", 500)}
        << QStringList{"SUBTOTAL:=R$3.469,00", "TOTAL:=R$3.469,00", "Cartão Débito:=R$3.000,00", "Dinheiro:=R$500,00",
                       "TROCO:=R$31,00", "1000 x R$1,00=R$1.000,00", "1234,500 x R$2,00=R$2.469,00"};
    // The payment exceeds the total by 0.0005, a difference of the kind that sums of
    // floating-point amounts leave behind.
    QTest::newRow("change below a tenth of a cent is not shown")
        << fixtures::venda(3, {{"Bala", 1, "", 0.1}}) << QList<Pagamento>{fixtures::pagamento("Dinheiro", 0.1005)}
        << QStringList{"TOTAL:=R$0,10", "TROCO:="};
}

void TestDocuments::receiptRows()
{
    QFETCH(Venda, venda);
    QFETCH(QList<Pagamento>, pagamentos);
    QFETCH(QStringList, rows);
    const QString html = gerarHtmlCupom(venda, pagamentos, QStringLiteral("LOJA"), QStringLiteral("Ana"),
                                        QStringLiteral("01"), PrintConfig(), kAgora);
    // Item lines are indented by two non-breaking blanks.
    QCOMPARE(html.count(QStringLiteral("<td class=\"l\">&nbsp;&nbsp;")), venda.itens.size());
    RenderedHtml doc(html);
    // Unlike the vouchers, the receipt is one strip of paper without page breaks.
    QCOMPARE(doc.pageCount(), 1);
    const QStringList lines = nonEmptyLines(doc.document());
    // Each row is looked up by its label on its own, so item rows may stand after the payments in
    // the list.
    for (const QString& r : rows) {
        const QString label = r.section(u'=', 0, 0);
        // Everything after the first equals sign is the value, so an empty one marks a row that
        // must be absent.
        const QString value = r.section(u'=', 1);
        if (value.isEmpty()) {
            QVERIFY2(!lines.contains(label), qPrintable(label));
        } else {
            QCOMPARE(besideOf(doc.document(), label), value);
        }
    }
    QCOMPARE(lines.first(), QStringLiteral("LOJA"));
    QCOMPARE(lines.at(1), QStringLiteral("CUPOM NÃO FISCAL"));
    QCOMPARE(lines.at(2), QStringLiteral("05/03/2025, 14:07:09 Cx: 01")); // two blanks shown as one
    QCOMPARE(lines.at(3), QStringLiteral("Oper.: Ana"));
    // The five fixed zeros fit only sale codes of one digit, as in the rows above. A row with a
    // longer code needs fewer.
    QCOMPARE(lines.at(4), QStringLiteral("Venda: #00000") + QString::number(venda.cod));
    QCOMPARE(lines.last(), QStringLiteral("Obrigado pela preferência!"));
}

void TestDocuments::receiptSlipLabel_data()
{
    QTest::addColumn<QString>("ficha");
    QTest::addColumn<QString>("linha"); // the line under the sale code; empty: no slip line at all
    // The blanks around the label are trimmed before printing.
    QTest::newRow("labelled slip") << "  Mesa 3 " << "Ficha: Mesa 3";
    // The HTML has to escape this label and the ESC/POS text must not; both end up showing the
    // same characters.
    QTest::newRow("label with markup") << "Bar & <Cia>" << "Ficha: Bar & <Cia>";
    QTest::newRow("not a slip") << "" << "";
    QTest::newRow("blanks only") << "   " << "";
}

// A slip's receipt names the slip, on paper and through the print dialog alike.
void TestDocuments::receiptSlipLabel()
{
    QFETCH(QString, ficha);
    QFETCH(QString, linha);
    const Venda venda = fixtures::venda(42, {{"Chopp", 2, "", 9.0}});
    const QList<Pagamento> pagamentos{fixtures::pagamento("Dinheiro", 18)};
    // The empty braces are the list of PIX payloads, so no QR code is printed; the slip's label is
    // the last argument of both generators.
    RenderedHtml doc(gerarHtmlCupom(venda, pagamentos, QStringLiteral("LOJA"), QStringLiteral("Ana"),
                                    QStringLiteral("01"), PrintConfig(), kAgora, {}, ficha));
    const QStringList lines = nonEmptyLines(doc.document());
    const QByteArray text = hex::toQ(gerarEscPosCupom(venda, pagamentos, QStringLiteral("LOJA"), QStringLiteral("Ana"),
                                                      QStringLiteral("01"), PrintConfig(), ThermalConfig(), {}, kAgora,
                                                      ficha));
    QCOMPARE(lines.at(4), QStringLiteral("Venda: #000042"));
    if (linha.isEmpty()) {
        // Without a slip, the line after the sale code is whatever comes next on the receipt, so
        // the test only rules out the prefix.
        QVERIFY2(!lines.at(5).startsWith(QStringLiteral("Ficha")), qPrintable(lines.at(5)));
        QVERIFY(!text.contains("Ficha"));
    } else {
        QCOMPARE(lines.at(5), linha);
        // Latin-1 is enough because these labels are plain ASCII. An accented label would be
        // encoded by the printer's character table and would not match.
        QVERIFY2(text.contains("Venda: #000042\n" + linha.toLatin1() + "\n"), text.constData());
    }
}

void TestDocuments::receiptHeaderEscapingAndTruncation()
{
    PrintConfig cfg;
    cfg.setLargura(QStringLiteral("58mm"));
    const Venda v = fixtures::venda(9, {{"<b>A&B</b>", 1}, {"Pizza grande de calabresa com borda recheada", 1}});
    // Company and operator are empty here, so the receipt is expected to start directly with its
    // title.
    const QString html = gerarHtmlCupom(v, {fixtures::pagamento("Vale <Refeição>", 20)}, QString(), QString(),
                                        QStringLiteral("01"), cfg, kAgora);
    QVERIFY(!html.contains(QStringLiteral("<b>A&B")));
    QVERIFY(html.contains(QStringLiteral("width: 58mm")));

    // A hand-edited paper width that is not a length cannot reach the style sheet.
    PrintConfig odd;
    odd.setLargura(QStringLiteral("58mm; } body { display: none"));
    // Both generators put the width into their style sheet, so both have to reject the value and
    // fall back to 80 mm.
    for (const QString& doc : {gerarHtmlCupom(v, {}, QString(), QString(), QString(), odd, kAgora),
                               gerarHtmlVales(v, QString(), odd, kAgora)}) {
        QVERIFY(!doc.contains(QStringLiteral("display: none")));
        QVERIFY(doc.contains(QStringLiteral("size: 80mm auto;")));
    }
    RenderedHtml doc(html);
    QCOMPARE(qRound(doc.pageSizeMm().width()), 58);
    const QStringList lines = nonEmptyLines(doc.document());
    QCOMPARE(lines.first(), QStringLiteral("CUPOM NÃO FISCAL"));
    QVERIFY(lines.contains(QStringLiteral("1. <b>A&B</b>")));
    QCOMPARE(besideOf(doc.document(), QStringLiteral("Vale <Refeição>:")), QStringLiteral("R$20,00"));
    // When no line matches, value(0) gives an empty string, so the size check fails cleanly
    // instead of reading past the end of the list.
    const QString longTitle = lines.filter(QStringLiteral("2. Pizza")).value(0);
    // A 58 mm line holds 32 characters, and the ellipsis counts as one of them: 31 characters of
    // the title remain in front of it.
    QCOMPARE(longTitle.size(), 32);
    QVERIFY(longTitle.endsWith(QChar(0x2026)));
    QVERIFY(longTitle.startsWith(QStringLiteral("2. Pizza grande de calabresa")));
}

// Laying out text and drawing pages needs fonts, so this test runs with a GUI application object.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
