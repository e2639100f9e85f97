// tarvio-ctl's printing sub-commands, run as a program: rendered files compared with the library's own
// output for the same sale, usage errors, and the printer list and test voucher through a private CUPS.
#include "printing/Documents.h"
#include "printing/HtmlRender.h"
#include "printing/VoucherPrinter.h"

#include "PrivateCups.h"
#include "SaleFixtures.h"

#include <QtTest>

using namespace tarvio::printing;

namespace {

using fixtures::kAgora;

// One sale is described twice, as this JSON for the tool and as expectedSale() with the settings
// built in renders(), and the two must be changed together. renders() lets the tool write a file
// and compares it with what the library produces in this process, or counts pages where the file
// is a PDF. badInput() checks exit status and message for wrong arguments and files. The last test
// sends real jobs through a private scheduler to a sink and compares the bytes that arrive.
const char* kSaleJson = R"({"venda": {"cod": 42, "vlrtotliq": 45, "itens": [
  {"nome": "X-Burguer", "qtde": 1, "codund": "UN", "vlrunit": 20, "vlrtot": 20},
  {"prodnome": "Suco <Laranja> & Cia", "qtde": 2.5, "vlrunit": 10, "vlrtot": 25}]},
 "pagamentos": [{"nomeforma": "Dinheiro", "valor": 50}], "empresa": "LOJA", "operador": "Ana", "caixa": "03",
 "printConfig": {"largura": "58mm", "cab1": "Rua A"}, "thermalConfig": {"model": "epson_tm", "corteParcial": true}})";

// The same sale as in the JSON: 1 x 20 + 2.5 x 10 = 45. There the second item has its name under
// "prodnome" and no unit, so equal output also shows that the tool accepts that form.
tarvio::client::Venda expectedSale()
{
    auto v = fixtures::venda(42, {{"X-Burguer", 1, "UN", 20}, {"Suco <Laranja> & Cia", 2.5, "", 10}}, 45);
    return v;
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Waits up to two minutes for the tool; code -1 means that it did not finish or that it crashed.
Run ctl(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVIO_CTL_PATH), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Gives empty bytes for a file that cannot be opened, so a file the tool did not write fails in
// the comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCtlPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renders_data();
    void renders();
    void badInput_data();
    void badInput();
    void printersAndTestVoucher(); // and the drawer kick

private:
    QTemporaryDir m_dir;
    QString m_sale;
};

void TestCtlPrinting::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sale = m_dir.filePath(QStringLiteral("venda.json"));
    QFile f(m_sale);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is closed, and so written out, when f leaves this function, before a test starts
    // the tool.
    f.write(kSaleJson);
}

void TestCtlPrinting::renders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("vouchers ESC/POS") << "vales-escpos";
    QTest::newRow("vouchers HTML") << "vales-html";
    QTest::newRow("vouchers PDF") << "vales-pdf";
    QTest::newRow("receipt HTML") << "cupom-html";
    QTest::newRow("receipt PDF") << "cupom-pdf";
}

void TestCtlPrinting::renders()
{
    QFETCH(QString, kind);
    // The kind also serves as the file name, so the rows do not overwrite each other's output.
    const QString out = m_dir.filePath(kind);
    // The time equals kAgora. Without --agora the documents would carry another time than the
    // expected ones and the comparisons would fail.
    const Run r = ctl({QStringLiteral("renderizar"), kind, m_sale, out, QStringLiteral("--agora"), QStringLiteral("2025-03-05T14:07:09")});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // Repeats printConfig and thermalConfig of the JSON.
    PrintConfig print;
    print.setLargura(QStringLiteral("58mm"));
    print.setCab1(QStringLiteral("Rua A"));
    ThermalConfig thermal;
    thermal.setModel(QStringLiteral("epson_tm"));
    thermal.setCorteParcial(true);
    const auto venda = expectedSale();
    const QByteArray got = readAll(out);
    if (kind == QLatin1String("vales-escpos")) {
        QByteArray expected;
        // The library returns one job per voucher; the tool's file is expected to hold them one
        // after another with nothing between.
        for (const auto& job : VoucherPrinter::valesEscPos(venda, QStringLiteral("LOJA"), thermal, print, kAgora))
            expected.append(reinterpret_cast<const char*>(job.data()), qsizetype(job.size()));
        QCOMPARE(got.toHex(' '), expected.toHex(' '));
        QCOMPARE(got.count(QByteArray("\x1d" "V\x01", 3)), 4); // 1 + 3 vouchers, each with its partial cut
    } else if (kind == QLatin1String("vales-html")) {
        QCOMPARE(QString::fromUtf8(got), gerarHtmlVales(venda, QStringLiteral("LOJA"), print, kAgora));
    } else if (kind == QLatin1String("cupom-html")) {
        QCOMPARE(QString::fromUtf8(got), gerarHtmlCupom(venda, {fixtures::pagamento("Dinheiro", 50)}, QStringLiteral("LOJA"),
                                                        QStringLiteral("Ana"), QStringLiteral("03"), print, kAgora));
    } else {
        QVERIFY(got.startsWith("%PDF"));
        // [^s] keeps the /Pages tree node out of the count, leaving one match per page: four for
        // the vouchers, as in the ESC/POS case, and one for the receipt.
        static const QRegularExpression pageObj(QStringLiteral("/Type\\s*/Page[^s]"));
        QCOMPARE(QString::fromLatin1(got).count(pageObj), kind.startsWith(QLatin1String("vales")) ? 4 : 1);
    }
}

void TestCtlPrinting::badInput_data()
{
    // The words in capitals stand for paths that badInput() fills in. Status 2 is for a wrong
    // command line, 1 for a file that cannot be read, parsed or written.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown kind") << QStringList{"renderizar", "vales-png", "SALE", "OUT"} << 2 << "Tipo desconhecido: vales-png";
    QTest::newRow("missing output") << QStringList{"renderizar", "vales-pdf", "SALE"} << 2 << "Uso: tarvio-ctl renderizar";
    QTest::newRow("bad date") << QStringList{"renderizar", "vales-html", "SALE", "OUT", "--agora", "ontem"} << 2
                              << "Data e hora inválidas";
    QTest::newRow("missing sale file") << QStringList{"renderizar", "vales-html", "NOFILE", "OUT"} << 1 << "Erro ao ler ";
    QTest::newRow("not JSON") << QStringList{"renderizar", "vales-html", "NOTJSON", "OUT"} << 1 << "Venda inválida em ";
    QTest::newRow("unwritable output") << QStringList{"renderizar", "vales-escpos", "SALE", "NODIR"} << 1 << "Erro ao gravar ";
    QTest::newRow("test voucher without printer") << QStringList{"vale-teste"} << 2 << "Uso: tarvio-ctl vale-teste";
    QTest::newRow("drawer without printer") << QStringList{"abrir-gaveta"} << 2 << "Uso: tarvio-ctl abrir-gaveta";
}

void TestCtlPrinting::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFile notJson(m_dir.filePath(QStringLiteral("not.json")));
    QVERIFY(notJson.open(QIODevice::WriteOnly));
    notJson.write("{venda: 1");
    // Closed now so that the tool finds the text on disk.
    notJson.close();
    for (QString& a : args) {
        a.replace(QStringLiteral("NOTJSON"), notJson.fileName())
            .replace(QStringLiteral("SALE"), m_sale)
            .replace(QStringLiteral("NOFILE"), m_dir.filePath(QStringLiteral("none.json")))
            .replace(QStringLiteral("NODIR"), m_dir.filePath(QStringLiteral("no/such/out.bin")))
            .replace(QStringLiteral("OUT"), m_dir.filePath(QStringLiteral("out")));
    }
    const Run r = ctl(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Errors go to the error stream alone.
    QVERIFY(r.out.isEmpty());
}

void TestCtlPrinting::printersAndTestVoucher()
{
    PrivateCups cups;
    QString why;
    if (!cups.start(&why))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here, printer sub-commands not tested: ") + why));
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), cups.socketPath());

    // Has to run before the queue is added: an empty list is an error with status 1.
    const Run none = ctl({QStringLiteral("impressoras")}, env);
    QCOMPARE(none.code, 1);
    QVERIFY2(none.err.startsWith(QStringLiteral("Nenhuma impressora encontrada no CUPS.")), qPrintable(none.err));

    RawSink sink;
    // The accented name also checks that queue names pass through arguments, CUPS and output
    // unchanged.
    QVERIFY2(cups.addRawQueue(QStringLiteral("Balcão"), sink.port(), &why), qPrintable(why));
    const Run list = ctl({QStringLiteral("impressoras")}, env);
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out, QStringLiteral("Balcão\n"));

    const Run sent = ctl({QStringLiteral("vale-teste"), QStringLiteral("Balcão"), QStringLiteral("--empresa"), QStringLiteral("LOJA")}, env);
    QVERIFY2(sent.code == 0, qPrintable(sent.err));
    // The tool may exit once the job is queued, before it is delivered. This macro keeps the event
    // loop running, which the sink needs to receive it.
    QTRY_COMPARE_WITH_TIMEOUT(sink.jobs.size(), 1, 60000);
    const QByteArray job = sink.jobs.first();
    QVERIFY(job.startsWith("\x1b@"));
    QVERIFY(job.contains("\x1b\x45\x01LOJA\n"));
    // 0xC6 is "ã" in code page 850, so the text reads "Teste de impressão".
    QVERIFY(job.contains("Teste de impress\xC6o\n"));
    // The job ends with a feed of two lines (ESC d 2) and a full cut (GS V 0). The literal is
    // split because "d" would be read as part of the hex escape, and the length of 6 is given
    // because the last byte is zero.
    QVERIFY(job.endsWith(QByteArray("\x1b" "d\x02\x1dV\x00", 6)));

    // The drawer kick reaches the queue as a job of its own, exactly ESC p 0 25 250.
    const Run gaveta = ctl({QStringLiteral("abrir-gaveta"), QStringLiteral("Balcão")}, env);
    QVERIFY2(gaveta.code == 0, qPrintable(gaveta.err));
    QCOMPARE(gaveta.out, QStringLiteral("Gaveta aberta pela impressora Balcão.\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.jobs.size(), 2, 60000);
    QCOMPARE(sink.jobs.at(1).toHex(' '), QByteArray("1b 70 00 19 fa"));
    // No queue has this name. Only the start of the message is compared, as the reason after it is
    // not fixed here.
    const Run semFila = ctl({QStringLiteral("abrir-gaveta"), QStringLiteral("Cozinha")}, env);
    QCOMPARE(semFila.code, 1);
    QVERIFY2(semFila.err.startsWith(QStringLiteral("Falha ao enviar para impressora 'Cozinha': ")), qPrintable(semFila.err));

    const Run unknown = ctl({QStringLiteral("vale-teste"), QStringLiteral("Cozinha")}, env);
    QCOMPARE(unknown.code, 1);
    QVERIFY2(unknown.err.startsWith(QStringLiteral("Falha ao enviar para impressora 'Cozinha': ")), qPrintable(unknown.err));
}

QTEST_GUILESS_MAIN(TestCtlPrinting)
#include "tst_ctlprinting.moc"
