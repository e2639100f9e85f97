// Loading and saving of the print and thermal settings: defaults, overlay, order, unknown members.
#include "printing/PrintConfig.h"

#include "MemorySettings.h"

#include <QtTest>

using namespace tarvio::printing;

// Puts a JSON text in an in-memory settings store, loads it, checks the getters, then saves the
// result and compares the written text character by character. The two _data() slots supply rows,
// and the slot of the same name without the suffix runs once per row with a fresh store. The saved
// text ties the rules together: known members come first in a fixed order, missing ones are filled
// with defaults, and unknown or wrongly typed ones keep their stored value. The last two slots
// cover repeated loads and changes made through setters.
class TestPrintConfig : public QObject {
    Q_OBJECT
private slots:
    void printConfig_data();
    void printConfig();
    void thermalConfig_data();
    void thermalConfig();
    void readsTheStoreOnEveryCall();
    void settersKeepTableOrderAndExtras();
};

// The text saved when nothing usable was stored. It is compared as text, so member order and the
// lack of spaces count: a new member or a changed default must be entered here and in the rows
// that spell out their saved text.
static const QString kPrintDefaults =
    QStringLiteral(R"({"largura":"80mm","cab1":"","cab2":"","autoVale":false,"autoCupom":false})");
// The two integers, both 2, are also what the getters return when a stored one is missing or
// cannot be used.
static const QString kThermalDefaults =
    QStringLiteral(R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":2,"codepage":2})");

// No row stores a cab2, so it has no column here and printConfig() expects it empty throughout.
void TestPrintConfig::printConfig_data()
{
    QTest::addColumn<QString>("stored"); // a null text: nothing stored
    QTest::addColumn<QString>("largura");
    QTest::addColumn<QString>("cab1");
    QTest::addColumn<bool>("autoVale");
    QTest::addColumn<bool>("autoCupom");
    QTest::addColumn<int>("chars");
    QTest::addColumn<QString>("saved"); // after load then save

    QTest::newRow("empty store") << QString() << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("only 58mm")
        << R"({"largura":"58mm"})" << "58mm" << "" << false << false << 32
        << R"({"largura":"58mm","cab1":"","cab2":"","autoVale":false,"autoCupom":false})";
    QTest::newRow("not JSON") << "{largura:58mm" << "80mm" << "" << false << false << 48 << kPrintDefaults;
    // An empty text is not a null one: this row does store something, unlike the first.
    QTest::newRow("empty text") << "" << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("array adds nothing") << "[1,2]" << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("null adds nothing") << "null" << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("string adds nothing") << R"("58mm")" << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("stored out of order comes back in table order")
        << R"({"autoCupom":true,"cab1":"Rua A, 1","largura":"58mm","autoVale":true})"
        << "58mm" << "Rua A, 1" << true << true << 32
        << R"({"largura":"58mm","cab1":"Rua A, 1","cab2":"","autoVale":true,"autoCupom":true})";
    // The extra member is stored first but saved last, after the five known ones, with its nested
    // object and array intact.
    QTest::newRow("unknown member survives")
        << R"({"logo":{"w":10,"h":[1,2]},"cab1":"Tel: (65) 9999-9999"})"
        << "80mm" << "Tel: (65) 9999-9999" << false << false << 48
        << R"({"largura":"80mm","cab1":"Tel: (65) 9999-9999","cab2":"","autoVale":false,"autoCupom":false,"logo":{"w":10,"h":[1,2]}})";
    // The width text is returned as stored; just the character count falls back. 58mm gives 32,
    // the other widths tried here give 48.
    QTest::newRow("other paper width counts as 80mm")
        << R"({"largura":"A4"})" << "A4" << "" << false << false << 48
        << R"({"largura":"A4","cab1":"","cab2":"","autoVale":false,"autoCupom":false})";
    // The number 58 is not the text "58mm", so the getter answers 80mm and the count is 48, yet
    // saving writes 58 back: a value that cannot be used is not lost.
    QTest::newRow("wrong type read as default but kept")
        << R"({"largura":58,"autoVale":"sim"})" << "80mm" << "" << false << false << 48
        << R"({"largura":58,"cab1":"","cab2":"","autoVale":"sim","autoCupom":false})";
    // 100000 nested arrays make the whole text unreadable, not just cab1. The good largura in
    // front of them is dropped too, hence 80mm and plain defaults on saving.
    QTest::newRow("over-deep member is unreadable")
        << QString(R"({"largura":"58mm","cab1":)") + QString(100000, u'[') + QString(100000, u']') + "}"
        << "80mm" << "" << false << false << 48 << kPrintDefaults;
    QTest::newRow("accents and quotes round-trip")
        << R"({"cab1":"Café \"Dona Zé\" – Çá"})" << "80mm" << "Café \"Dona Zé\" – Çá" << false << false << 48
        << R"({"largura":"80mm","cab1":"Café \"Dona Zé\" – Çá","cab2":"","autoVale":false,"autoCupom":false})";
}

// Runs load, check, save and load again for one row. The checks on the write count and the stored
// text must come before the save, which replaces that text.
void TestPrintConfig::printConfig()
{
    QFETCH(QString, stored);
    QFETCH(QString, largura);
    QFETCH(QString, cab1);
    QFETCH(bool, autoVale);
    QFETCH(bool, autoCupom);
    QFETCH(int, chars);
    QFETCH(QString, saved);

    MemorySettings store;
    // isNull() and not isEmpty(): the "empty text" row has to reach the store, and a null leaves
    // the key out.
    if (!stored.isNull())
        store.values.insert(PrintConfig::kKey, stored);
    const PrintConfig cfg = carregarPrintConfig(store);
    QCOMPARE(cfg.largura(), largura);
    QCOMPARE(cfg.cab1(), cab1);
    QCOMPARE(cfg.cab2(), QString());
    QCOMPARE(cfg.autoVale(), autoVale);
    QCOMPARE(cfg.autoCupom(), autoCupom);
    QCOMPARE(cfg.larguraChars(), chars);
    QCOMPARE(store.writes, 0); // loading never rewrites, not even a text it ignored
    if (!stored.isNull())
        QCOMPARE(store.values.value(PrintConfig::kKey), stored);

    salvarPrintConfig(store, cfg);
    QCOMPARE(store.values.value(PrintConfig::kKey), saved);
    // Saving one group of settings must not create the other group's key.
    QVERIFY(!store.values.contains(ThermalConfig::kKey));
    // A partial text and its completed form must load as equal objects, for example
    // {"largura":"58mm"} and the same with the four defaults added.
    QCOMPARE(carregarPrintConfig(store), cfg);
}

void TestPrintConfig::thermalConfig_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("browser");
    QTest::addColumn<QString>("printerName");
    QTest::addColumn<bool>("corteParcial");
    QTest::addColumn<int>("linhasAvanco");
    QTest::addColumn<int>("codepage");
    QTest::addColumn<QString>("saved");

    QTest::newRow("empty store") << QString() << "browser" << true << "" << false << 2 << 2 << kThermalDefaults;
    QTest::newRow("not JSON") << "x" << "browser" << true << "" << false << 2 << 2 << kThermalDefaults;
    QTest::newRow("epson with printer")
        << R"({"printerName":"Caixa d'Água","model":"epson_tm","corteParcial":true})"
        << "epson_tm" << false << "Caixa d'Água" << true << 2 << 2
        << R"({"model":"epson_tm","printerName":"Caixa d'Água","corteParcial":true,"linhasAvanco":2,"codepage":2})";
    // isBrowser() is an exact, case-sensitive match, so a capital B is enough to leave the browser
    // model.
    QTest::newRow("any other model is raw")
        << R"({"model":"Browser"})" << "Browser" << false << "" << false << 2 << 2
        << R"({"model":"Browser","printerName":"","corteParcial":false,"linhasAvanco":2,"codepage":2})";
    // A stored empty text counts as a value; the default "browser" is for a missing member.
    QTest::newRow("empty model is raw")
        << R"({"model":""})" << "" << false << "" << false << 2 << 2
        << R"({"model":"","printerName":"","corteParcial":false,"linhasAvanco":2,"codepage":2})";
    QTest::newRow("hand-edited feed and code page")
        << R"({"linhasAvanco":5,"codepage":16,"densidade":3})" << "browser" << true << "" << false << 5 << 16
        << R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":5,"codepage":16,"densidade":3})";
    // Read as 4 but saved as 4.0, since saving writes the stored value and not what the getter
    // made of it.
    QTest::newRow("whole float counts as integer")
        << R"({"linhasAvanco":4.0})" << "browser" << true << "" << false << 4 << 2
        << R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":4.0,"codepage":2})";
    // 2^64-1 and -2^63 do not fit an int. Cutting them to 32 bits would give -1 and 0; the getters
    // must answer 2 and 2, while the saved text keeps the digits, which a trip through double
    // would round for the first.
    QTest::newRow("integers beyond int take the default")
        << R"({"linhasAvanco":18446744073709551615,"codepage":-9223372036854775808})" << "browser" << true << "" << false
        << 2 << 2
        << R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":18446744073709551615,"codepage":-9223372036854775808})";
    QTest::newRow("over-deep text is unreadable")
        << QString(R"({"model":"epson_tm","printerName":)") + QString(100000, u'[') + QString(100000, u']') + "}"
        << "browser" << true << "" << false << 2 << 2 << kThermalDefaults;
    QTest::newRow("numeric text is not a number but is kept")
        << R"({"linhasAvanco":"5"})" << "browser" << true << "" << false << 2 << 2
        << R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":"5","codepage":2})";
}

void TestPrintConfig::thermalConfig()
{
    QFETCH(QString, stored);
    QFETCH(QString, model);
    QFETCH(bool, browser);
    QFETCH(QString, printerName);
    QFETCH(bool, corteParcial);
    QFETCH(int, linhasAvanco);
    QFETCH(int, codepage);
    QFETCH(QString, saved);

    MemorySettings store;
    if (!stored.isNull())
        store.values.insert(ThermalConfig::kKey, stored);
    const ThermalConfig cfg = carregarThermalConfig(store);
    QCOMPARE(cfg.model(), model);
    QCOMPARE(cfg.isBrowser(), browser);
    QCOMPARE(cfg.printerName(), printerName);
    QCOMPARE(cfg.corteParcial(), corteParcial);
    QCOMPARE(cfg.linhasAvanco(), linhasAvanco);
    QCOMPARE(cfg.codepage(), codepage);

    salvarThermalConfig(store, cfg);
    QCOMPARE(store.values.value(ThermalConfig::kKey), saved);
    QVERIFY(!store.values.contains(PrintConfig::kKey));
}

// A cached first result would still say 80mm after the insert. The count of 2 shows that a load
// reads the store once.
void TestPrintConfig::readsTheStoreOnEveryCall()
{
    MemorySettings store;
    QCOMPARE(carregarPrintConfig(store).largura(), QStringLiteral("80mm"));
    store.values.insert(PrintConfig::kKey, R"({"largura":"58mm"})");
    QCOMPARE(carregarPrintConfig(store).largura(), QStringLiteral("58mm"));
    QCOMPARE(store.reads, 2);
}

// The stored text has zz before codepage, and the setters run in yet another order. The saved text
// must follow neither: known members in table order, then zz.
void TestPrintConfig::settersKeepTableOrderAndExtras()
{
    MemorySettings store;
    store.values.insert(ThermalConfig::kKey, R"({"zz":1,"codepage":3})");
    ThermalConfig t = carregarThermalConfig(store);
    t.setPrinterName(QStringLiteral("Térmica 1"));
    t.setModel(QStringLiteral("generic"));
    t.setCodepage(16);
    salvarThermalConfig(store, t);
    QCOMPARE(store.values.value(ThermalConfig::kKey),
             QStringLiteral(R"({"model":"generic","printerName":"Térmica 1","corteParcial":false,"linhasAvanco":2,"codepage":16,"zz":1})"));

    // An object that was never loaded starts from the same defaults. The markup in cab2 must come
    // out as typed, since this text is JSON and not HTML.
    PrintConfig p;
    p.setAutoCupom(true);
    p.setCab2(QStringLiteral("<b>&"));
    p.setLargura(QStringLiteral("58mm"));
    QCOMPARE(p.toJsonText(),
             QStringLiteral(R"({"largura":"58mm","cab1":"","cab2":"<b>&","autoVale":false,"autoCupom":true})"));
}

// No application object is created, so nothing in these tests may depend on an event loop.
QTEST_APPLESS_MAIN(TestPrintConfig)
#include "tst_printconfig.moc"
