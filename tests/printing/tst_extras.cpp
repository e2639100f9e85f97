// What the counter extras add to printing: the static PIX code (payload, CRC, QR read back), the
// receipt as ESC/POS text on 80 and 58 mm paper, the drawer kick, and the new settings loading from
// texts stored before they existed.
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/Pix.h"
#include "printing/PrintConfig.h"

#include "Hex.h"
#include "MemorySettings.h"
#include "SaleFixtures.h"

#include <ZXing/ReadBarcode.h>

#include <QtTest>

using namespace tarvio::printing;

// Lets a PixConfig be a column in the payload table.
Q_DECLARE_METATYPE(tarvio::printing::PixConfig)

namespace {

using fixtures::kAgora;

// The static example of the central bank's BR Code manual: key, receiver, city, no amount, txid ***.
const QString kExemploBcb = QStringLiteral(
    "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR"
    "5913Fulano de Tal6008BRASILIA62070503***63041D3D");

// Leaving out the txid gives an empty one, for which the payload carries three asterisks.
PixConfig pix(const QString& chave, const QString& nome, const QString& cidade, const QString& txid = {})
{
    PixConfig c;
    c.setChave(chave);
    c.setNome(nome);
    c.setCidade(cidade);
    c.setTxid(txid);
    return c;
}

// The symbol is enlarged without smoothing, which keeps the edges between modules hard. As with
// the voucher barcodes, a failed read gives an empty string.
QString decodeQr(const QImage& symbol)
{
    // Four pixels a module, as a phone camera would see it on the screen.
    const QImage img = symbol.scaled(symbol.width() * 4, symbol.height() * 4, Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation)
                           .convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto res = ZXing::ReadBarcode(
        {img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine())}, hints);
    return res.isValid() ? QString::fromStdWString(res.text()) : QString();
}

// A sale with a discount and change: 2 × 10,00 and 1 × 5,00 for a net total of 22,50, paid 30,00 cash.
tarvio::client::Venda vendaComDesconto()
{
    // With its number in front, the second name is 43 characters long: it fits the 48 columns of
    // 80 mm paper but has to be cut at 32 on 58 mm.
    return fixtures::venda(42, {{"X-Burguer", 2, "UN", 10}, {"Refrigerante de Guaraná Antarctica 350ml", 1, "UN", 5}},
                           22.5);
}

} // namespace

// The PIX and ESC/POS tests compare with exact texts or bytes, or read the QR symbol back, while
// the settings test goes through an in-memory store. The tests share no state, so their order does
// not matter.
class TestExtras : public QObject {
    Q_OBJECT
private slots:
    void crc();
    void exemploDoBancoCentral();
    void payload_data();
    void payload();
    void qrLidoDeVolta();
    void cupomEscPos_data();
    void cupomEscPos();
    void cupomComPix();
    void duasColunas_data();
    void duasColunas();
    void gaveta();
    void textosAntigosCarregamSemOsExtras();
    void cupomHtmlComPix();
};

void TestExtras::crc()
{
    // The CRC-16/CCITT-FALSE check value, and the manual's CRC over its example.
    QCOMPARE(crc16CcittFalse("123456789"), quint16(0x29B1));
    // The checksum covers the payload up to and including 6304, the tag and length of the checksum
    // field itself. Only its four digits are left out.
    QCOMPARE(crc16CcittFalse(kExemploBcb.chopped(4).toLatin1()), quint16(0x1D3D));
}

void TestExtras::exemploDoBancoCentral()
{
    const auto cfg = pix(QStringLiteral("123e4567-e12b-12d1-a456-426655440000"), QStringLiteral("Fulano de Tal"),
                         QStringLiteral("BRASILIA"));
    // An amount of zero means that the amount field is omitted, so the payer types the value. The
    // key, with its 36 characters, goes in unchanged.
    QCOMPARE(pixPayload(cfg, 0), kExemploBcb);
}

void TestExtras::payload_data()
{
    QTest::addColumn<PixConfig>("cfg");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QStringList>("campos"); // parts the payload must hold, in order
    QTest::addColumn<bool>("vazio");

    // A field is a two-digit tag, a two-digit length and the value. 0119 announces the 19
    // characters of the key, 5405 the five of 37.50, and 5922 the name. Lengths are counted after
    // accents are folded.
    QTest::newRow("accents folded to ASCII")
        << pix("loja@exemplo.com.br", "José da Conceição Açaí", "Cuiabá") << 37.5
        << QStringList{"0119loja@exemplo.com.br", "540537.50", "5922Jose da Conceicao Acai", "6006Cuiaba",
                       "62070503***"}
        << false;
    // The cut also comes after folding: the name ends at its 25th character and the city at its
    // 15th, in the middle of a word. The amount has a decimal point and no thousands separator.
    QTest::newRow("over-long name and city cut to 25 and 15")
        << pix("+5565999999999", "Padaria e Confeitaria São João Batista Ltda", "São José dos Campos") << 1234.56
        << QStringList{"0114+5565999999999", "54071234.56", "5925Padaria e Confeitaria Sao", "6015Sao Jose dos Ca"}
        << false;
    // Dropping the star leaves two blanks side by side, which become one. With the outer blanks
    // gone, the name has 14 characters.
    QTest::newRow("signs outside ASCII left out, blanks collapsed")
        << pix("12345678909", "  Bar do Zé ★ Ltda  ", "Várzea Grande") << 0.1
        << QStringList{"54040.10", "5914Bar do Ze Ltda", "6013Varzea Grande"} << false;
    // Without the dash and the slash nine characters remain, giving 0509. That inner field is 13
    // characters long in total, hence 6213 in front of it.
    QTest::newRow("configured txid, letters and digits only")
        << pix("12345678909", "LOJA", "CUIABA", "PEDIDO-42/A") << 10.0
        << QStringList{"540510.00", "62130509PEDIDO42A6304"} << false;
    // Key and city are required. When one is missing, or consists of blanks as in the next row,
    // the result is an empty payload, not a partial code.
    QTest::newRow("no key, no code") << pix("", "LOJA", "CUIABA") << 10.0 << QStringList{} << true;
    QTest::newRow("no city, no code") << pix("12345678909", "LOJA", " ") << 10.0 << QStringList{} << true;
    QTest::newRow("key with blanks inside is no key") << pix("12 34", "LOJA", "CUIABA") << 10.0 << QStringList{} << true;
}

void TestExtras::payload()
{
    QFETCH(PixConfig, cfg);
    QFETCH(double, valor);
    QFETCH(QStringList, campos);
    QFETCH(bool, vazio);

    const QString p = pixPayload(cfg, valor);
    if (vazio) {
        QVERIFY2(p.isEmpty(), qPrintable(p));
        // For these rows an empty result is the whole expectation, and the checks below would fail
        // on it.
        return;
    }
    QVERIFY(p.startsWith(QStringLiteral("00020126")));
    QVERIFY(p.contains(QStringLiteral("0014br.gov.bcb.pix")));
    QVERIFY(p.contains(QStringLiteral("520400005303986")));
    QVERIFY(p.contains(QStringLiteral("5802BR")));
    // Each search starts where the last match ended, so the parts have to appear in order and
    // without overlapping.
    qsizetype desde = 0;
    for (const QString& c : campos) {
        const qsizetype at = p.indexOf(c, desde);
        QVERIFY2(at >= 0, qPrintable(c + QStringLiteral(" not in order in ") + p));
        desde = at + c.size();
    }
    // Printable ASCII means one byte per character. The lengths written in the fields then hold
    // for the encoded text too, and the Latin-1 conversion below loses nothing.
    for (const QChar ch : p)
        QVERIFY2(ch.unicode() >= 0x20 && ch.unicode() < 0x7F, qPrintable(p));
    QCOMPARE(p.mid(p.size() - 8, 4), QStringLiteral("6304"));
    // The checksum is recomputed over the text without its last four characters and written as
    // four upper-case hex digits, with leading zeros kept.
    QCOMPARE(p.right(4), QStringLiteral("%1").arg(crc16CcittFalse(p.chopped(4).toLatin1()), 4, 16, QChar(u'0')).toUpper());
}

void TestExtras::qrLidoDeVolta()
{
    const QString p = pixPayload(pix(QStringLiteral("loja@exemplo.com.br"), QStringLiteral("Açougue Bom Preço"),
                                     QStringLiteral("Cuiabá")),
                                 37.5);
    // The name and city have accents, so this also shows that the folded payload survives the
    // symbol unchanged.
    const QImage qr = qrCodeImage(p);
    QVERIFY(!qr.isNull());
    QCOMPARE(qr.width(), qr.height());
    QCOMPARE(decodeQr(qr), p);
    QCOMPARE(decodeQr(qrCodeImage(kExemploBcb)), kExemploBcb);
    // An empty payload gives a null image, so the result of pixPayload can be passed on without a
    // check in between.
    QVERIFY(qrCodeImage(QString()).isNull());
}

void TestExtras::cupomEscPos_data()
{
    QTest::addColumn<QString>("largura");
    QTest::addColumn<QString>("esperado");

    // The blanks in a row fill the line to 48 columns: 13 characters of quantity and price, 28
    // blanks and 7 of amount. Bold is switched off after the line feed, and the two blanks before
    // Cx stay, unlike in the HTML receipt.
    QTest::newRow("80mm") << "80mm"
        << "1B 40 1B 74 02 1B 61 01 1B 45 01 'LOJA' 0A 1B 45 00 1B 45 01 'CUPOM N' C7 'O FISCAL' 0A 1B 45 00 1B 61 00 "
           "48*3D 0A '05/03/2025, 14:07:09  Cx: 03' 0A 'Oper.: Ana' 0A 'Venda: #000042' 0A 48*2D 0A "
           "1B 45 01 '1. X-Burguer' 0A 1B 45 00 '  2 x R$10,00' 28*20 'R$20,00' 0A "
           "1B 45 01 '2. Refrigerante de Guaran' A0 ' Antarctica 350ml' 0A 1B 45 00 '  1 x R$5,00' 30*20 'R$5,00' 0A "
           "48*2D 0A 'SUBTOTAL:' 32*20 'R$25,00' 0A 'DESCONTO:' 32*20 '-R$2,50' 0A "
           "1B 45 01 'TOTAL:' 35*20 'R$22,50' 0A 1B 45 00 48*2D 0A 'Dinheiro:' 32*20 'R$30,00' 0A "
           "1B 45 01 'TROCO:' 36*20 'R$7,50' 0A 1B 45 00 48*3D 0A "
           "1B 61 01 'Obrigado pela prefer' 88 'ncia!' 0A 1B 61 00 1B 64 02 1D 56 00";
    // The same receipt at 32 columns: 13 + 12 + 7 for the first item. Item names are cut without
    // an ellipsis, and the amounts stay whole.
    QTest::newRow("58mm") << "58mm"
        << "1B 40 1B 74 02 1B 61 01 1B 45 01 'LOJA' 0A 1B 45 00 1B 45 01 'CUPOM N' C7 'O FISCAL' 0A 1B 45 00 1B 61 00 "
           "32*3D 0A '05/03/2025, 14:07:09  Cx: 03' 0A 'Oper.: Ana' 0A 'Venda: #000042' 0A 32*2D 0A "
           "1B 45 01 '1. X-Burguer' 0A 1B 45 00 '  2 x R$10,00' 12*20 'R$20,00' 0A "
           "1B 45 01 '2. Refrigerante de Guaran' A0 ' Antar' 0A 1B 45 00 '  1 x R$5,00' 14*20 'R$5,00' 0A "
           "32*2D 0A 'SUBTOTAL:' 16*20 'R$25,00' 0A 'DESCONTO:' 16*20 '-R$2,50' 0A "
           "1B 45 01 'TOTAL:' 19*20 'R$22,50' 0A 1B 45 00 32*2D 0A 'Dinheiro:' 16*20 'R$30,00' 0A "
           "1B 45 01 'TROCO:' 20*20 'R$7,50' 0A 1B 45 00 32*3D 0A "
           "1B 61 01 'Obrigado pela prefer' 88 'ncia!' 0A 1B 61 00 1B 64 02 1D 56 00";
}

void TestExtras::cupomEscPos()
{
    QFETCH(QString, largura);
    QFETCH(QString, esperado);
    PrintConfig print;
    print.setLargura(largura);
    ThermalConfig thermal;
    thermal.setModel(QStringLiteral("generic"));
    // The empty braces mean no PIX payloads, so the bytes go straight from the payments to the
    // closing rule.
    const auto bytes = gerarEscPosCupom(vendaComDesconto(), {fixtures::pagamento("Dinheiro", 30)},
                                        QStringLiteral("LOJA"), QStringLiteral("Ana"), QStringLiteral("03"), print,
                                        thermal, {}, kAgora);
    QCOMPARE(hex::toQ(bytes).toHex(' '), hex::bytesOf(esperado).toHex(' '));
}

void TestExtras::cupomComPix()
{
    PrintConfig print;
    print.setLargura(QStringLiteral("58mm"));
    // The long dash is not in the printer's table and prints as a question mark. It still counts
    // as one character towards the 32.
    print.setCab1(QStringLiteral("Rua das Flores, 123 — Centro, Várzea Grande - MT"));
    ThermalConfig thermal;
    thermal.setCorteParcial(true);
    const QString payload = QStringLiteral("000201PIX");
    // 0,350 kg at 40,00 makes 14,00, which also checks the three decimals of a weighed quantity.
    const auto venda = fixtures::venda(7, {{"Pão de Queijo", 0.35, "KG", 40}});
    const auto bytes = hex::toQ(gerarEscPosCupom(venda, {fixtures::pagamento("PIX", 14)}, QString(),
                                                 QStringLiteral("Ana"), QStringLiteral("01"), print, thermal,
                                                 {payload}, kAgora));
    // The header line is cut to the 32 characters of 58 mm paper; no company line when it is empty.
    QVERIFY(bytes.contains(hex::bytesOf("1B 61 01 'Rua das Flores, 123 ? Centro, V' A0 0A")));
    // An empty company name printed anyway would show as bold switched on with a line feed right
    // behind it.
    QVERIFY(!bytes.contains("\x1b\x45\x01\x0a"));
    QVERIFY(bytes.contains(hex::bytesOf("'  0,350 x R$40,00' 8*20 'R$14,00' 0A")));
    // The QR symbol sits after the payments, centred, four dots a module on 58 mm paper.
    const QByteArray qr = hex::bytesOf("1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 "
                                       "1D 28 6B 03 00 31 45 31 1D 28 6B 0C 00 31 50 30 '000201PIX' "
                                       "1D 28 6B 03 00 31 51 30 0A 1B 61 00 32*3D 0A");
    const qsizetype at = bytes.indexOf(qr);
    // A symbol that was not found has position -1 and fails this check as well. The payload has no
    // colon, so PIX: can match only the payment row.
    QVERIFY2(at > bytes.indexOf("PIX:"), bytes.toHex(' ').constData());
    // The last byte is 01 because the partial cut was switched on above.
    QVERIFY(bytes.endsWith(hex::bytesOf("1B 64 02 1D 56 01")));
}

void TestExtras::duasColunas_data()
{
    QTest::addColumn<QString>("esquerda");
    QTest::addColumn<QString>("direita");
    QTest::addColumn<int>("largura");
    QTest::addColumn<QString>("linha");

    QTest::newRow("right-aligned") << "TOTAL:" << "R$9,90" << 20 << "TOTAL:        R$9,90";
    // The amount takes 10 columns and the gap one, which leaves 21 for the label. The label is cut
    // because a shortened amount would be wrong.
    QTest::newRow("long name cut, amount whole")
        << "Cartão de Crédito Parcelado Loja:" << "R$1.234,56" << 32 << "Cartão de Crédito Par R$1.234,56";
    QTest::newRow("exactly full") << "ABCDE" << "R$1,00" << 12 << "ABCDE R$1,00";
    // The amount alone has 14 characters for 8 columns. The label disappears completely and the
    // line runs over, but no digit is lost. This differs from twoCol in the builder, which cuts
    // neither side.
    QTest::newRow("amount wider than the line keeps one blank") << "X" << "R$1.000.000,00" << 8 << " R$1.000.000,00";
}

void TestExtras::duasColunas()
{
    QFETCH(QString, esquerda);
    QFETCH(QString, direita);
    QFETCH(int, largura);
    QFETCH(QString, linha);
    QCOMPARE(linhaDuasColunas(esquerda, direita, largura), linha);
}

void TestExtras::gaveta()
{
    // ESC p, pin 2 (m = 0), 50 ms on and 500 ms off.
    QCOMPARE(hex::toQ(gavetaEscPos()), hex::bytesOf("1B 70 00 19 FA"));
}

void TestExtras::textosAntigosCarregamSemOsExtras()
{
    MemorySettings store;
    const QString thermalAntigo =
        QStringLiteral(R"({"model":"epson_tm","printerName":"Balcão","corteParcial":true,"linhasAvanco":2,"codepage":2})");
    store.values.insert(ThermalConfig::kKey, thermalAntigo);
    ThermalConfig t = carregarThermalConfig(store);
    // Keys missing from the stored text read as switched off, so an older installation keeps its
    // behaviour.
    QVERIFY(!t.cupomTermico());
    QVERIFY(!t.abrirGaveta());
    salvarThermalConfig(store, t);
    // Switched-off extras are not written at all, and the other keys keep their order. That is
    // what makes the text identical.
    QCOMPARE(store.values.value(ThermalConfig::kKey), thermalAntigo); // saved back unchanged
    t.setCupomTermico(true);
    t.setAbrirGaveta(true);
    salvarThermalConfig(store, t);
    const ThermalConfig lida = carregarThermalConfig(store);
    QVERIFY(lida.cupomTermico());
    QVERIFY(lida.abrirGaveta());
    // Switching the extras on must not disturb the settings that were already there.
    QCOMPARE(lida.printerName(), QStringLiteral("Balcão"));

    // Nothing stored: no PIX code, no scale labels.
    QVERIFY(!carregarPixConfig(store).ativo());
    QVERIFY(!carregarBalancaConfig(store).ativo());
    // Nothing stored means the defaults: five digits for the code, and a label value that is not a
    // weight.
    QCOMPARE(carregarBalancaConfig(store).digitosCodigo(), 5);
    QVERIFY(!carregarBalancaConfig(store).valorEhPeso());

    BalancaConfig b;
    b.setAtivo(true);
    b.setDigitosCodigo(4);
    b.setValor(QStringLiteral("peso"));
    salvarBalancaConfig(store, b);
    // Comparing the whole text fixes the names and the order of the keys, which stored settings
    // depend on.
    QCOMPARE(store.values.value(BalancaConfig::kKey), QStringLiteral(R"({"ativo":true,"digitosCodigo":4,"valor":"peso"})"));
    store.values.insert(BalancaConfig::kKey, QStringLiteral(R"({"ativo":true,"digitosCodigo":9,"valor":"x"})"));
    // Nine digits is out of range and falls back to five, and an unknown kind of value does not
    // count as a weight. The rest of the stored text is still accepted.
    QCOMPARE(carregarBalancaConfig(store).digitosCodigo(), 5);
    QVERIFY(!carregarBalancaConfig(store).valorEhPeso());

    salvarPixConfig(store, pix(QStringLiteral("a@b.c"), QStringLiteral("LOJA"), QStringLiteral("CUIABA")));
    // The stored text has no on/off key; a filled-in key, name and city are enough to make PIX
    // active.
    QVERIFY(carregarPixConfig(store).ativo());
    // Unlike the thermal extras, an empty txid is still written out.
    QCOMPARE(store.values.value(PixConfig::kKey),
             QStringLiteral(R"({"chave":"a@b.c","nome":"LOJA","cidade":"CUIABA","txid":""})"));
}

void TestExtras::cupomHtmlComPix()
{
    const auto venda = vendaComDesconto();
    PrintConfig print;
    // Without a payload in the last argument the receipt has no PIX picture.
    const QString semPix = gerarHtmlCupom(venda, {fixtures::pagamento("Dinheiro", 30)}, QStringLiteral("LOJA"),
                                          QStringLiteral("Ana"), QStringLiteral("03"), print, kAgora);
    QVERIFY(!semPix.contains(QStringLiteral("alt=\"PIX\"")));
    const QString comPix = gerarHtmlCupom(venda, {fixtures::pagamento("PIX", 30)}, QStringLiteral("LOJA"),
                                          QStringLiteral("Ana"), QStringLiteral("03"), print, kAgora, {kExemploBcb});
    // One payload gives exactly one picture.
    QCOMPARE(comPix.count(QStringLiteral("alt=\"PIX\"")), 1);
    QVERIFY(comPix.indexOf(QStringLiteral("alt=\"PIX\"")) > comPix.indexOf(QStringLiteral("TOTAL:")));
}

// The HTML is compared only as text and the QR code is a plain image, so no GUI application is
// needed.
QTEST_GUILESS_MAIN(TestExtras)
#include "tst_extras.moc"
