// Second copies: the receipt and the vouchers printed again carry "2ª VIA" with the time of the reprint
// under their title, keep the sale's own time in their body, and nothing else changes. A contingency sale's
// receipt and vouchers carry "CONTINGÊNCIA" and its number the same way.
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/VoucherPrinter.h"

#include "Hex.h"
#include "SaleFixtures.h"

#include <QtTest>

using namespace tarvio::printing;

namespace {

// Sale and reprint fall on the same day and differ in the time alone, so it is the time, 14:07:09
// against 18:30:01, that shows which of the two was printed where.
const QDateTime kVenda(QDate(2025, 3, 5), QTime(14, 7, 9));
const QDateTime kReimpressao(QDate(2025, 3, 5), QTime(18, 30, 1));
// "2ª VIA - 05/03/2025, 18:30:01" in code page 858, bold.
const char* kMarca = "1B 45 01 '2' A6 ' VIA - 05/03/2025, 18:30:01' 0A 1B 45 00";

// Sale number 42 is what receipts show as "#000042". The lines of 2 and 1 agree with the three
// vouchers that vales() expects.
tarvio::client::Venda venda()
{
    return fixtures::venda(42, {{"X-Burguer", 2, "UN", 10}, {"Suco", 1, "", 5}});
}

} // namespace

// Prints the same sale with and without a reprint time or contingency number and checks that the
// marked paper is the plain one plus the mark. For ESC/POS the expected bytes are built from the
// plain output, by inserting the mark right behind the title, so a change elsewhere in the layout
// does not break these tests but a stray difference between the two outputs does. HTML output is
// checked by searching for fragments and counting them. The slots share no state beyond the
// constants and the sale above.
class TestSegundaVia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the wording by itself, day before month and zero-padded, so a failure here tells a
    // wrong text from a wrong position or encoding in the slots below.
    void textoDaMarca() { QCOMPARE(textoSegundaVia(kReimpressao), QStringLiteral("2ª VIA - 05/03/2025, 18:30:01")); }

    // The mark sits right under the title; the rest is the original receipt, byte for byte.
    void cupomEscPos_data()
    {
        // Both paper widths run because the line length changes with them, while the mark and its
        // place must not.
        QTest::addColumn<QString>("largura");
        QTest::newRow("80mm") << "80mm";
        QTest::newRow("58mm") << "58mm";
    }
    // The two calls differ in their last arguments alone, an empty one and the reprint time.
    // Anything else that differs between the outputs is therefore caused by the reprint.
    void cupomEscPos()
    {
        QFETCH(QString, largura);
        PrintConfig print;
        print.setLargura(largura);
        ThermalConfig thermal;
        const auto pagamentos = QList<tarvio::client::Pagamento>{fixtures::pagamento("Dinheiro", 30)};
        const QByteArray original = hex::toQ(gerarEscPosCupom(venda(), pagamentos, QStringLiteral("LOJA"),
                                                              QStringLiteral("Ana"), QStringLiteral("03"), print,
                                                              thermal, {}, kVenda));
        const QByteArray via = hex::toQ(gerarEscPosCupom(venda(), pagamentos, QStringLiteral("LOJA"),
                                                         QStringLiteral("Ana"), QStringLiteral("03"), print, thermal,
                                                         {}, kVenda, {}, kReimpressao));
        // Without a reprint time there must be no mark. This also keeps the expected bytes below
        // from holding it twice.
        QVERIFY(!original.contains("VIA"));
        const QByteArray titulo = hex::bytesOf("1B 45 01 'CUPOM N' C7 'O FISCAL' 0A 1B 45 00");
        // The offset just behind the title, where the mark belongs.
        const qsizetype depois = original.indexOf(titulo) + titulo.size();
        // indexOf() gives -1 for a missing title. The title is 23 bytes long, so that would make
        // depois 22, and a title at the very start would make it 23; both fail here, before the
        // insert could use a wrong offset.
        QVERIFY(depois > titulo.size());
        QByteArray esperado = original;
        esperado.insert(depois, hex::bytesOf(kMarca));
        // Compared as spaced hex so that a failure shows readable bytes instead of control
        // characters.
        QCOMPARE(via.toHex(' '), esperado.toHex(' '));
        QVERIFY(via.contains("05/03/2025, 14:07:09  Cx: 03")); // the sale's own time stays
    }

    void cupomHtml()
    {
        PrintConfig print;
        const QString html = gerarHtmlCupom(venda(), {fixtures::pagamento("Dinheiro", 30)}, QStringLiteral("LOJA"),
                                            QStringLiteral("Ana"), QStringLiteral("03"), print, kVenda, {}, {},
                                            kReimpressao);
        // The two literals join into one, so the mark's div must follow the title's directly, with
        // nothing between them.
        QVERIFY(html.contains(QStringLiteral("<div class=\"bold\">CUPOM NÃO FISCAL</div>"
                                             "<div class=\"bold\">2ª VIA - 05/03/2025, 18:30:01</div>")));
        QVERIFY(html.contains(QStringLiteral("05/03/2025, 14:07:09  Cx: 03")));
        // The reprint time is left out here, and then the word must not appear anywhere in the
        // page.
        QVERIFY(!gerarHtmlCupom(venda(), {}, {}, {}, {}, print, kVenda).contains(QStringLiteral("VIA")));
    }

    // Every voucher carries the mark under "*** VALE ***"; its date is the sale's.
    void vales()
    {
        PrintConfig print;
        ThermalConfig thermal;
        // Each element is the complete byte stream of one voucher, so the marks are checked
        // voucher by voucher.
        const auto originais = VoucherPrinter::valesEscPos(venda(), QStringLiteral("LOJA"), thermal, print, kVenda);
        const auto vias =
            VoucherPrinter::valesEscPos(venda(), QStringLiteral("LOJA"), thermal, print, kVenda, kReimpressao);
        // 2 of one item and 1 of the other make three vouchers. A reprint must give the same
        // number as the first print, which the loop needs to pair them by index.
        QCOMPARE(vias.size(), size_t(3));
        QCOMPARE(originais.size(), vias.size());
        // The voucher title is wrapped in size commands as well as bold. The mark goes behind the
        // last of them, so it is printed in normal size.
        const QByteArray titulo = hex::bytesOf("1D 21 01 1B 45 01 '*** VALE ***' 0A 1D 21 00 1B 45 00");
        for (size_t i = 0; i < vias.size(); ++i) {
            const QByteArray original = hex::toQ(originais[i]);
            QVERIFY(!original.contains("VIA"));
            const qsizetype depois = original.indexOf(titulo) + titulo.size();
            QVERIFY(depois > titulo.size());
            QByteArray esperado = original;
            // Unlike on the receipt, the mark here brings its own ESC a 1, the ESC/POS command for
            // centring.
            esperado.insert(depois, hex::bytesOf("1B 61 01") + hex::bytesOf(kMarca));
            QCOMPARE(hex::toQ(vias[i]).toHex(' '), esperado.toHex(' '));
        }
        const QString html = gerarHtmlVales(venda(), QStringLiteral("LOJA"), print, kVenda, kReimpressao);
        // Three of each: one mark and one sale time per voucher. A reprint time leaking into the
        // body would lower the second count.
        QCOMPARE(html.count(QStringLiteral("2ª VIA - 05/03/2025, 18:30:01")), 3);
        QCOMPARE(html.count(QStringLiteral("05/03/2025, 14:07:09")), 3);
    }

    // A contingency sale's papers: the mark under the title on every receipt and voucher, in both forms, and
    // the receipt names the sale by its contingency number (the back office has none for it yet).
    void contingencia_data()
    {
        QTest::addColumn<QString>("largura");
        QTest::newRow("80mm") << "80mm";
        QTest::newRow("58mm") << "58mm";
    }
    // Starts from the plain receipt again, but two things change now: the mark is added, and the
    // number in the "Venda:" line is replaced. The vouchers are then tried with both marks in
    // ESC/POS and with the contingency mark alone in HTML.
    void contingencia()
    {
        QFETCH(QString, largura);
        PrintConfig print;
        print.setLargura(largura);
        ThermalConfig thermal;
        const QString numero = QStringLiteral("C01-02-0007");
        // Built like kMarca: bold on, the text with its accented letter as a single code page
        // byte, line feed, bold off.
        const char* marca = "1B 45 01 'CONTING' D2 'NCIA C01-02-0007' 0A 1B 45 00";
        const auto pagamentos = QList<tarvio::client::Pagamento>{fixtures::pagamento("Dinheiro", 30)};
        const QByteArray original = hex::toQ(gerarEscPosCupom(venda(), pagamentos, QStringLiteral("LOJA"),
                                                              QStringLiteral("Ana"), QStringLiteral("03"), print,
                                                              thermal, {}, kVenda));
        // The reprint time stays empty, so the contingency mark has to appear without "2ª VIA".
        const QByteArray cupom = hex::toQ(gerarEscPosCupom(venda(), pagamentos, QStringLiteral("LOJA"),
                                                           QStringLiteral("Ana"), QStringLiteral("03"), print,
                                                           thermal, {}, kVenda, {}, {}, numero));
        const QByteArray titulo = hex::bytesOf("1B 45 01 'CUPOM N' C7 'O FISCAL' 0A 1B 45 00");
        QByteArray esperado = original;
        // The offset is taken in the original text, so the insert comes before the replacement
        // below, which makes the text four bytes longer.
        esperado.insert(original.indexOf(titulo) + titulo.size(), hex::bytesOf(marca));
        esperado.replace("Venda: #000042", "Venda: C01-02-0007");
        QCOMPARE(cupom.toHex(' '), esperado.toHex(' '));

        const QString html = gerarHtmlCupom(venda(), pagamentos, QStringLiteral("LOJA"), QStringLiteral("Ana"),
                                            QStringLiteral("03"), print, kVenda, {}, {}, {}, numero);
        QVERIFY(html.contains(QStringLiteral("<div class=\"bold\">CUPOM NÃO FISCAL</div>"
                                             "<div class=\"bold\">CONTINGÊNCIA C01-02-0007</div>")));
        // The back office number must be gone from the page altogether, not merely joined by the
        // contingency one.
        QVERIFY(html.contains(QStringLiteral("<div>Venda: C01-02-0007</div>")));
        QVERIFY(!html.contains(QStringLiteral("#000042")));

        // Vouchers: both marks when a contingency sale's vouchers are printed again, a line each.
        const auto originais = VoucherPrinter::valesEscPos(venda(), QStringLiteral("LOJA"), thermal, print, kVenda);
        const auto vales = VoucherPrinter::valesEscPos(venda(), QStringLiteral("LOJA"), thermal, print, kVenda,
                                                       kReimpressao, numero);
        QCOMPARE(vales.size(), originais.size());
        const QByteArray tituloVale = hex::bytesOf("1D 21 01 1B 45 01 '*** VALE ***' 0A 1D 21 00 1B 45 00");
        for (size_t i = 0; i < vales.size(); ++i) {
            QByteArray esperadoVale = hex::toQ(originais[i]);
            // The order is fixed: reprint mark first, contingency mark second, with the centring
            // command repeated before each.
            esperadoVale.insert(esperadoVale.indexOf(tituloVale) + tituloVale.size(),
                                hex::bytesOf("1B 61 01") + hex::bytesOf(kMarca) + hex::bytesOf("1B 61 01")
                                    + hex::bytesOf(marca));
            QCOMPARE(hex::toQ(vales[i]).toHex(' '), esperadoVale.toHex(' '));
        }
        // No reprint time this time: the contingency mark must not depend on the other one, and
        // appears once per voucher.
        const QString htmlVales = gerarHtmlVales(venda(), QStringLiteral("LOJA"), print, kVenda, {}, numero);
        QCOMPARE(htmlVales.count(QStringLiteral("CONTINGÊNCIA C01-02-0007")), 3);
    }
};

// Creates an application object before the slots run, unlike the settings tests, which do without
// one.
QTEST_MAIN(TestSegundaVia)
#include "tst_segundavia.moc"
