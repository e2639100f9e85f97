// The voucher printer service: exact ESC/POS jobs, one per voucher and each awaited, stop at the first
// failure, browser mode, the printer list and word wrapping.
#include "printing/Documents.h"
#include "printing/PrinterTurn.h"
#include "printing/VoucherPrinter.h"

#include "FakeHost.h"
#include "Hex.h"
#include "MemorySettings.h"
#include "SaleFixtures.h"

#include <QtTest>

using namespace tarvio::printing;
using tarvio::client::HostError;
using tarvio::client::Venda;
using hex::bytesOf;
using json = tarvio::client::json;

namespace {

using fixtures::kAgora;

// Passing an empty name gives a configuration that is in raw mode but has no printer, which
// missingPrinterNameSendsNothing relies on. The model must be set here, since a default
// ThermalConfig prints through the browser instead.
ThermalConfig escpos(const QString& printer = QStringLiteral("Termica"))
{
    ThermalConfig t;
    t.setModel(QStringLiteral("epson_tm"));
    t.setPrinterName(printer);
    return t;
}

// The 80 mm voucher of company LOJA, sale 42, first item, as a thermal printer manual would write it.
QString voucher80(const QString& nameLine, const QString& infoLine, const QString& code, const QString& cut = "1D 56 00")
{
    // Hex pairs stand for bytes, quoted runs for text and 48*2D for 48 dashes. %1 sits outside
    // quotes so a name can bring several lines or raw bytes, and must therefore carry its own
    // quotes and 0A; %2 and %3 are already quoted and take plain text.
    return QStringLiteral("1B 40 1B 74 02 1B 61 01 1B 45 01 'LOJA' 0A 1B 45 00 48*2D 0A "
                          "1B 61 01 1D 21 01 1B 45 01 '*** VALE ***' 0A 1D 21 00 1B 45 00 48*2D 0A "
                          "1B 61 00 1B 45 01 %1 1B 45 00 '%2' 0A '05/03/2025, 14:07:09' 0A 48*2D 0A "
                          "1B 61 01 1B 45 01 '%3' 0A 1B 45 00 1B 61 00 "
                          "1B 61 01 '- - - CORTAR AQUI - - -' 0A 1B 61 00 1B 64 02 %4")
        .arg(nameLine, infoLine, code, cut);
}

// Gives the failure's text, or an empty string when the run succeeded, so one comparison covers
// both outcomes. The task is moved in and cannot be used afterwards.
QString runAndGetFailure(QCoro::Task<> run)
{
    return QCoro::waitFor(failureOf(std::move(run)));
}

} // namespace

// Qt Test runs the private slots in declaration order and calls each _data slot only to fill the
// table of the test with the same name. Every test builds its own host and HTML printer, so
// recorded calls never carry over.
class TestVoucherPrinter : public QObject {
    Q_OBJECT
private slots:
    void voucherBytes_data();
    void voucherBytes();
    void oneJobPerVoucherEachAwaited();
    void stopsAtFirstFailure();
    void jobsToOnePrinterLeaveInTheOrderGiven();
    void missingPrinterNameSendsNothing();
    void browserModeHandsOverOneDocument();
    void printSettingsFromTheStore();
    void listaImpressoras();
    void quebrarTexto_data();
    void quebrarTexto();
};

void TestVoucherPrinter::voucherBytes_data()
{
    // The values of each row below must follow these columns in order and type, and voucherBytes
    // fetches them by these exact names.
    QTest::addColumn<Venda>("venda");
    QTest::addColumn<QString>("largura");
    QTest::addColumn<bool>("corteParcial");
    QTest::addColumn<QString>("expected");

    // The code is VDA, the sale in seven digits, the item's position in three and the unit's
    // number in three: sale 42, item 1, unit 1 gives VDA 0000042 001 001.
    QTest::newRow("80mm with unit") << fixtures::venda(42, {{"X-Burguer", 1, "UN"}}) << "80mm" << false
                                    << voucher80("'X-Burguer' 0A", "Unid.: UN  Item: 01/01", "VDA0000042001001");
    // Without a unit the information line falls back to the sale number, padded to five digits.
    // The "Item: 01/01" part stays the same.
    QTest::newRow("80mm without unit") << fixtures::venda(42, {{"X-Burguer", 1}}) << "80mm" << false
                                       << voucher80("'X-Burguer' 0A", "Venda #00042  Item: 01/01", "VDA0000042001001");
    // Only the job's last byte differs from the first row: 01 in place of 00.
    QTest::newRow("partial cut") << fixtures::venda(42, {{"X-Burguer", 1, "UN"}}) << "80mm" << true
                                 << voucher80("'X-Burguer' 0A", "Unid.: UN  Item: 01/01", "VDA0000042001001", "1D 56 01");
    // The line feed is still sent between bold on and bold off, so an item without a name keeps
    // the voucher's layout.
    QTest::newRow("empty name prints one empty bold line") << fixtures::venda(42, {{"", 1}}) << "80mm" << false
                                                           << voucher80("0A", "Venda #00042  Item: 01/01", "VDA0000042001001");
    // Each accented letter must become one byte: ã is C6, ç is 87, ú is A3 and Ç is 80. The
    // template quotes the information line, so the unit's byte 80 cannot be passed through it; the
    // replace splits the quoted text around that byte.
    QTest::newRow("accents in code page 858") << fixtures::venda(42, {{"Pão de Açúcar", 1, "Ç"}}) << "80mm" << false
                                              << voucher80("'P' C6 'o de A' 87 A3 'car' 0A", "Unid.: ", "VDA0000042001001")
                                                     .replace(QStringLiteral("'Unid.: ' 0A"), QStringLiteral("'Unid.: ' 80 '  Item: 01/01' 0A"));
    // The template is written for 48 columns. Replacing this piece narrows all three dashed rules
    // to the 32 columns of 58 mm paper.
    const QString rule32 = QStringLiteral("32*2D 0A");
    // The first line takes 31 of the 32 columns; adding a blank and "Cenouras" would make 40, so
    // the break falls before that word.
    QTest::newRow("58mm wraps at the last fitting blank")
        << fixtures::venda(42, {{"Sanduiche Natural de Frango com Cenouras", 1}}) << "58mm" << false
        << voucher80("'Sanduiche Natural de Frango com' 0A 'Cenouras' 0A", "Venda #00042  Item: 01/01", "VDA0000042001001")
               .replace(QStringLiteral("48*2D 0A"), rule32);
    // A word longer than the line is cut, not continued: 26 letters and the digits 0 to 5 fill the
    // 32 columns, and "6789abcd" is not printed.
    QTest::newRow("58mm cuts a 40-character word")
        << fixtures::venda(42, {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 1}}) << "58mm" << false
        << voucher80("'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345' 0A", "Venda #00042  Item: 01/01", "VDA0000042001001")
               .replace(QStringLiteral("48*2D 0A"), rule32);
    // The same word as above fits in 48 columns, so the cut depends on the paper width and not on
    // the word's length alone.
    QTest::newRow("80mm keeps a 40-character word")
        << fixtures::venda(42, {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 1}}) << "80mm" << false
        << voucher80("'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd' 0A", "Venda #00042  Item: 01/01", "VDA0000042001001");
}

void TestVoucherPrinter::voucherBytes()
{
    QFETCH(Venda, venda);
    QFETCH(QString, largura);
    QFETCH(bool, corteParcial);
    QFETCH(QString, expected);

    FakeHost host;
    RecordingHtmlPrinter html;
    // The accent and the apostrophe check that the printer name reaches the command's arguments
    // unchanged, as UTF-8, and is not converted to the printer's code page like the voucher text.
    ThermalConfig cfg = escpos(QStringLiteral("Térmica d'Água"));
    cfg.setCorteParcial(corteParcial);
    PrintConfig print;
    print.setLargura(largura);
    // The clock is injected so that the date line in the expected bytes is fixed; with the real
    // time no byte-for-byte comparison could hold.
    VoucherPrinter printer(host, html, cfg, print, [] { return kAgora; });
    QCoro::waitFor(printer.imprimirVales(venda, QStringLiteral("LOJA")));

    QCOMPARE(host.calls.size(), 1);
    QCOMPARE(host.calls[0].command, QStringLiteral("print_raw"));
    QCOMPARE(host.calls[0].args.at("printerName").get<std::string>(), std::string("Térmica d'Água"));
    // Both sides are compared as spaced hex, so a mismatch shows readable bytes instead of control
    // characters.
    QCOMPARE(jobBytes(host.calls[0]).toHex(' '), bytesOf(expected).toHex(' '));
    QVERIFY(html.documents.isEmpty());
}

void TestVoucherPrinter::oneJobPerVoucherEachAwaited()
{
    FakeHost host;
    RecordingHtmlPrinter html;
    ThermalConfig cfg = escpos();
    // Both settings differ from the values in voucher80 so the checks below can see them arrive:
    // 16 appears as \x10 after ESC t, and 4 as \x04 after ESC d.
    cfg.setCodepage(16);
    cfg.setLinhasAvanco(4);
    VoucherPrinter printer(host, html, cfg, PrintConfig(), [] { return kAgora; });
    // Three units of Chopp give three vouchers and the fractional 0.4 of Batata still gives one,
    // so four jobs in all.
    const Venda venda = fixtures::venda(7, {{"Chopp", 3, "CP"}, {"Batata", 0.4}});
    QCoro::waitFor(printer.imprimirVales(venda, QString()));

    QCOMPARE(host.calls.size(), 4);
    QCOMPARE(host.maxInFlight, 1); // each job answered before the next was sent
    // The count in the label restarts for each item and runs over its units, which is why Batata,
    // the second item, reads 01/01 while its code carries 002.
    const QStringList labels{"Unid.: CP  Item: 01/03", "Unid.: CP  Item: 02/03", "Unid.: CP  Item: 03/03",
                             "Venda #00007  Item: 01/01"};
    const QStringList codes{"VDA0000007001001", "VDA0000007001002", "VDA0000007001003", "VDA0000007002001"};
    // Built with the same sale, settings and time as the run, so every sent job must equal its
    // entry here. The literal checks in the loop guard against both sides being wrong in the same
    // way.
    const auto expected = VoucherPrinter::valesEscPos(venda, QString(), cfg, PrintConfig(), kAgora);
    QCOMPARE(int(expected.size()), 4);
    for (int i = 0; i < 4; ++i) {
        const QByteArray job = jobBytes(host.calls[i]);
        QVERIFY(job.contains(labels[i].toLatin1() + '\n'));
        QVERIFY(job.contains("\x1b\x45\x01" + codes[i].toLatin1() + '\n'));
        // The literal is split after \x1b because the following "a" is a hex digit and would be
        // read as part of the escape.
        QVERIFY(job.startsWith(QByteArray("\x1b@\x1bt\x10\x1b" "a\x01", 8)));  // no company: straight to the rule
        // The length is given because the last byte is zero; without it QByteArray would stop
        // there and the cut's final byte would go unchecked.
        QVERIFY(job.endsWith(QByteArray("\x1b" "d\x04\x1dV\x00", 6)));
        QCOMPARE(job, hex::toQ(expected[std::size_t(i)]));
    }
}

void TestVoucherPrinter::stopsAtFirstFailure()
{
    FakeHost host;
    host.answer = [](int index, const FakeHost::Call&) -> json {
        // The index counts from 0, so the second job fails: the second unit of item A, with item B
        // still to come.
        if (index == 1)
            throw HostError(QStringLiteral("Falha ao enviar para impressora 'Termica': sem papel"));
        return nullptr;
    };
    RecordingHtmlPrinter html;
    VoucherPrinter printer(host, html, escpos(), PrintConfig(), [] { return kAgora; });
    const QString error = runAndGetFailure(printer.imprimirVales(fixtures::venda(1, {{"A", 2}, {"B", 1}}), QStringLiteral("LOJA")));
    // The host's text must reach the caller unaltered.
    QCOMPARE(error, QStringLiteral("Falha ao enviar para impressora 'Termica': sem papel"));
    QCOMPARE(host.calls.size(), 2); // the third voucher was never sent
}

namespace {

// What a job is: a voucher's code, or the receipt's mark.
QString jobName(const FakeHost::Call& call)
{
    // A voucher is recognised by its code, 3 letters plus 13 digits, hence 16 characters. Any
    // other job is returned whole, so the marks used for receipts must not contain "VDA".
    const QByteArray job = jobBytes(call);
    const qsizetype at = job.indexOf("VDA");
    if (at >= 0)
        return QString::fromLatin1(job.mid(at, 16));
    return QString::fromLatin1(job);
}

// QCoro tasks start when they are called, so the runs are already under way here; awaiting them
// one by one only collects the results, in the order given. The vector is taken by value so that
// the tasks live as long as this coroutine.
QCoro::Task<QStringList> allOf(std::vector<QCoro::Task<QString>> runs)
{
    QStringList failures;
    for (auto& r : runs)
        failures << co_await std::move(r);
    co_return failures;
}

} // namespace

// Two sales finishing close together on one thermal printer: each sale's vouchers leave together and
// before its receipt, and the second sale's jobs after the first's, however the answers interleave; a
// run that fails gives the printer up; another printer never waits for this one.
void TestVoucherPrinter::jobsToOnePrinterLeaveInTheOrderGiven()
{
    FakeHost host;
    host.answer = [](int, const FakeHost::Call& call) -> json {
        // Matches every voucher of sale 3, so a second one sent after the failure would show up in
        // the recorded calls.
        if (jobBytes(call).contains("VDA0000003"))
            throw HostError(QStringLiteral("Falha ao enviar para impressora 'Termica': sem papel"));
        return nullptr;
    };
    RecordingHtmlPrinter html;
    VoucherPrinter printer(host, html, escpos(), PrintConfig(), [] { return kAgora; });
    const auto raw = [](const char* text) { return EscPosBuilder::Bytes(text, text + qstrlen(text)); };

    // As the completion dialog starts them: the drawer, the vouchers, then the receipt; sale 2 right
    // after; sale 3's run fails at its first voucher; the kitchen printer meanwhile.
    std::vector<QCoro::Task<QString>> runs;
    // The order of these calls is the order in which the runs ask for the printer, so moving one
    // changes the expected list below.
    runs.push_back(failureOf(VoucherPrinter::enviarRaw(host, QStringLiteral("Termica"), raw("GAVETA 1"))));
    runs.push_back(failureOf(printer.imprimirVales(fixtures::venda(1, {{"Chopp", 4}, {"Batata", 2}}), QString())));
    runs.push_back(failureOf(VoucherPrinter::enviarRaw(host, QStringLiteral("Termica"), raw("RECIBO 1"))));
    runs.push_back(failureOf(printer.imprimirVales(fixtures::venda(2, {{"Suco", 2}}), QString())));
    runs.push_back(failureOf(VoucherPrinter::enviarRaw(host, QStringLiteral("Cozinha"), raw("COZINHA"))));
    runs.push_back(failureOf(VoucherPrinter::enviarRaw(host, QStringLiteral("Termica"), raw("RECIBO 2"))));
    runs.push_back(failureOf(printer.imprimirVales(fixtures::venda(3, {{"Agua", 2}}), QString())));
    runs.push_back(failureOf(VoucherPrinter::enviarRaw(host, QStringLiteral("Termica"), raw("RECIBO 3"))));
    const QStringList failures = QCoro::waitFor(allOf(std::move(runs)));

    // Only the seventh run, sale 3's vouchers, fails. Its receipt, queued behind it, still
    // succeeds.
    QCOMPARE(failures, (QStringList{"", "", "", "", "", "", "Falha ao enviar para impressora 'Termica': sem papel", ""}));
    QStringList termica;
    for (const auto& c : host.calls)
        if (c.args.at("printerName") == "Termica")
            termica << jobName(c);
    QCOMPARE(termica, (QStringList{"GAVETA 1",
                                   "VDA0000001001001", "VDA0000001001002", "VDA0000001001003", "VDA0000001001004",
                                   "VDA0000001002001", "VDA0000001002002", "RECIBO 1",
                                   "VDA0000002001001", "VDA0000002001002", "RECIBO 2",
                                   "VDA0000003001001", "RECIBO 3"}));
    // The kitchen's job went at once, not after the thermal printer's queue.
    QCOMPARE(jobName(host.calls.at(1)), QStringLiteral("COZINHA"));
    // Once all runs have ended, the failed one included, nothing may still hold or await the
    // printer's turn.
    QCOMPARE(PrinterTurn::ocupacao(QStringLiteral("Termica")), 0);
}

void TestVoucherPrinter::missingPrinterNameSendsNothing()
{
    // The sale without items must fail as well: the missing name is reported before it matters
    // whether there is anything to print.
    for (const Venda& venda : {fixtures::venda(1, {{"A", 2}}), fixtures::venda(1, {})}) {
        FakeHost host;
        RecordingHtmlPrinter html;
        VoucherPrinter printer(host, html, escpos(QString()), PrintConfig());
        const QString error = runAndGetFailure(printer.imprimirVales(venda, QStringLiteral("LOJA")));
        QCOMPARE(error, QStringLiteral("Nome da impressora não configurado."));
        QVERIFY(host.calls.isEmpty());
    }
    // With a printer, a sale without items sends nothing and succeeds.
    FakeHost host;
    RecordingHtmlPrinter html;
    VoucherPrinter printer(host, html, escpos(), PrintConfig());
    QCOMPARE(runAndGetFailure(printer.imprimirVales(fixtures::venda(1, {}), QStringLiteral("LOJA"))), QString());
    QVERIFY(host.calls.isEmpty());
}

void TestVoucherPrinter::browserModeHandsOverOneDocument()
{
    FakeHost host;
    RecordingHtmlPrinter html;
    ThermalConfig cfg; // "browser", whatever the printer name
    cfg.setPrinterName(QStringLiteral("Termica"));
    PrintConfig print;
    print.setLargura(QStringLiteral("58mm"));
    VoucherPrinter printer(host, html, cfg, print, [] { return kAgora; });
    const Venda venda = fixtures::venda(3, {{"Pastel", 2}});
    QCoro::waitFor(printer.imprimirVales(venda, QStringLiteral("LOJA")));
    QVERIFY(host.calls.isEmpty());
    QCOMPARE(html.documents.size(), 1);
    // Both units of Pastel go into a single document, unlike raw mode, where each voucher is its
    // own job.
    QCOMPARE(html.documents[0], gerarHtmlVales(venda, QStringLiteral("LOJA"), print, kAgora));

    // In this mode a sale without items still hands over a document, only with no ticket in it;
    // raw mode sends nothing for the same sale.
    QCoro::waitFor(printer.imprimirVales(fixtures::venda(4, {}), QStringLiteral("LOJA")));
    QCOMPARE(html.documents.size(), 2);
    QVERIFY(!html.documents[1].contains(QStringLiteral("class=\"ticket\"")));
}

void TestVoucherPrinter::printSettingsFromTheStore()
{
    MemorySettings store;
    store.values.insert(PrintConfig::kKey, QStringLiteral(R"({"largura":"58mm","cab1":"Rua A"})"));
    FakeHost host;
    RecordingHtmlPrinter html;
    VoucherPrinter printer(host, html, escpos(), store, [] { return kAgora; });
    // The stored "58mm" must have been read, giving 32 columns.
    QCOMPARE(printer.printCfg().larguraChars(), 32);
    QCoro::waitFor(printer.imprimirVales(fixtures::venda(1, {{"A", 1}}), QString()));
    QCOMPARE(host.calls.size(), 1);
    // With no company name the header line "Rua A" comes directly before the rule, whose 32 dashes
    // show that the stored width also reaches the job.
    QVERIFY(jobBytes(host.calls[0]).contains("Rua A\n" + QByteArray(32, '-') + '\n'));
}

void TestVoucherPrinter::listaImpressoras()
{
    FakeHost host;
    // The number 3 is there to be skipped: entries that are not strings are left out without
    // failing the whole list.
    host.answer = [](int, const FakeHost::Call&) -> json { return json::array({"Térmica", "PDF", 3}); };
    ListaImpressoras ok = QCoro::waitFor(VoucherPrinter::listarImpressoras(host));
    QCOMPARE(ok.lista, (QStringList{"Térmica", "PDF"}));
    QVERIFY(ok.erro.isEmpty());
    QCOMPARE(host.calls.size(), 1);
    QCOMPARE(host.calls[0].command, QStringLiteral("list_printers"));
    QVERIFY(host.calls[0].args.empty());

    host.answer = [](int, const FakeHost::Call&) -> json {
        throw HostError(QStringLiteral("Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: "));
    };
    // A host error is returned in erro and not thrown, so the task can be awaited without
    // failureOf. The list is then empty and the text keeps its line breaks.
    ListaImpressoras failed = QCoro::waitFor(VoucherPrinter::listarImpressoras(host));
    QVERIFY(failed.lista.isEmpty());
    QCOMPARE(failed.erro, QStringLiteral("Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: "));
}

void TestVoucherPrinter::quebrarTexto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("largura");
    QTest::addColumn<QStringList>("linhas");
    QTest::newRow("fits") << "X-Burguer" << 48 << QStringList{"X-Burguer"};
    QTest::newRow("wraps at last blank") << "Sanduiche Natural de Frango com Cenouras" << 32
                                         << QStringList{"Sanduiche Natural de Frango com", "Cenouras"};
    // The limit is inclusive: nine characters fit in a width of nine.
    QTest::newRow("exactly the width") << "abcd efgh" << 9 << QStringList{"abcd efgh"};
    // "abcde" fills the width and "fghij" is dropped; wrapping then goes on with the next word, so
    // "cd" is kept on its own line.
    QTest::newRow("long word cut, rest lost") << "ab abcdefghij cd" << 5 << QStringList{"ab", "abcde", "cd"};
    QTest::newRow("double blanks at a line end") << "ab  cd" << 3 << QStringList{"ab", "cd"};
    // The text would fit as it is, yet the run of blanks still shrinks to one, since lines are put
    // together from words.
    QTest::newRow("double blanks become one") << "ab  cd" << 10 << QStringList{"ab cd"};
    // The result is one empty line, not an empty list; the voucher row with an empty name depends
    // on this.
    QTest::newRow("empty") << "" << 32 << QStringList{""};
    // With no word to place, the text comes back unchanged, so blanks are not collapsed here.
    QTest::newRow("only blanks") << "   " << 32 << QStringList{"   "};
    // Eight characters but eleven bytes in UTF-8, so counting bytes would wrap this text.
    QTest::newRow("accents count once") << "Açaí Pão" << 8 << QStringList{"Açaí Pão"};
}

void TestVoucherPrinter::quebrarTexto()
{
    QFETCH(QString, texto);
    QFETCH(int, largura);
    QFETCH(QStringList, linhas);
    QCOMPARE(VoucherPrinter::_quebrarTexto(texto, largura), linhas);
}

// Supplies main with an application object, which the event loop behind QCoro::waitFor needs. The
// moc include has to follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVoucherPrinter)
#include "tst_voucherprinter.moc"
