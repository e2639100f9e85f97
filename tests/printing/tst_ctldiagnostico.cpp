// tarvio-ctl diagnostico run as a program against a reference server, a private CUPS with one queue, a
// settings file and a token file of each case: which lines say ok, which give the reason, the exit status,
// and that no password or token from the token file is ever printed.
#include "client/ConfigStore.h"
#include "client/SettingsStore.h"
#include "printing/PrintConfig.h"
#include "server/testing/RefServer.h"

#include "PrivateCups.h"

#include <QtTest>

using namespace tarvio;

namespace {

// Each data row gets a numbered folder of its own with a settings file and perhaps a token file,
// runs the tool on it and looks for the expected starts of lines in the output. The server, the
// scheduler with its queue and the closed port are set up once in initTestCase() and shared by the
// rows. Rows hold placeholders for ports and folder, filled in when the row runs, because the
// values are not fixed in advance. Without CUPS the rows with a thermal model are skipped and the
// browser rows still run. Two more tests cover the default token folder and the usage error.
const QString kPrinter = QStringLiteral("Termica");

// Lets salvarThermalConfig() write into the same settings file that holds the terminal's
// configuration. It keeps only a reference, so the store must outlive it.
class FileSettingsText final : public printing::ISettingsText {
public:
    explicit FileSettingsText(client::SettingsStore& store) : m_store(store) {}
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override { return m_store.value(key); }
    void writeText(const QString& key, const QString& text) override { m_store.setValue(key, text); }

private:
    client::SettingsStore& m_store;
};

// The result of one run. The defaults, code -1 and empty texts, are what a run that did not finish
// returns.
struct Diagnostico {
    int code = -1;
    QString out;
    QString err;
};

// Runs the tool to its end and keeps the two output streams apart, since the tests check them
// separately. A crash gives code -1 but keeps the text printed so far. The output is read as
// UTF-8, which the accented expected lines rely on.
Diagnostico diagnosticar(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVIO_CTL_PATH), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestCtlDiagnostico : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void diagnostico_data();
    void diagnostico();
    void defaultTokenFolder();
    void usage();

private:
    RefServer m_server{MOVIRASRV_REF_EXE};
    PrivateCups m_cups;
    RawSink m_sink; // the queue's device; the diagnosis never prints
    bool m_cupsUp = false;
    QString m_cupsWhy;
    // Used by the row that needs a refused connection.
    quint16 m_downPort = 0;
    QTemporaryDir m_dir;
    int m_case = 0;
};

void TestCtlDiagnostico::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_server.start(), m_server.lastError().c_str());
    // A scheduler that cannot start is only noted here, with its reason, so that rows can skip.
    // Once it does run, a queue that cannot be added is a failure.
    m_cupsUp = m_cups.start(&m_cupsWhy);
    if (m_cupsUp) {
        QVERIFY2(m_cups.addRawQueue(kPrinter, m_sink.port(), &m_cupsWhy), qPrintable(m_cupsWhy));
    }
    // A loopback port nobody listens on: bound once, then closed.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Read before close(), after which serverPort() would return 0.
    m_downPort = probe.serverPort();
    probe.close();
}

void TestCtlDiagnostico::diagnostico_data()
{
    QTest::addColumn<QString>("token");   // file text, %PORT% / %DOWN% replaced; empty: no file
    QTest::addColumn<QString>("servidor"); // stored configuration's server, port %PORT%; empty: none stored
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines"); // each the start of one output line

    // The senha and token values here are the texts that diagnostico() later searches for in both
    // output streams.
    const QString token = QStringLiteral(R"({"host":"127.0.0.1","port":%PORT%,"codemp":1,"empresa":"Loja Teste",)"
                                         R"("dbuser":"movira","dbname":"demo","senha":"segredo-123","token":"tok-abcdef"})");
    // Nothing is stored, so the token file alone supplies the address. The line with the CUPS
    // printers is not listed, although the count of seven lines still includes it.
    QTest::newRow("token, browser printing") << token << "" << "browser" << "" << 0
        << QStringList{"Arquivo de token (%DIR%/Tarvio.token; pasta lida: a de --pasta-token): ok, servidor 127.0.0.1:%PORT%, empresa 1 (Loja Teste), banco demo",
                       "Configuração salva (%DIR%/tarvio.ini): sem configuração do terminal",
                       "Servidor 127.0.0.1:%PORT% (arquivo de token): ok, responde a pdv.ping",
                       "Configuração de impressão: ok, modelo browser, papel 80mm",
                       "Impressora configurada: ok, não usada",
                       "Resultado: ok, pronto para vender"};
    // The reverse case: no token file, so the stored configuration supplies the address. This row
    // names all seven lines.
    QTest::newRow("stored configuration, printer present") << "" << "127.0.0.1" << "epson_tm" << kPrinter << 0
        << QStringList{"Arquivo de token (%DIR%/Tarvio.token; pasta lida: a de --pasta-token): não encontrado; o terminal usa a configuração salva",
                       "Configuração salva (%DIR%/tarvio.ini): ok, servidor 127.0.0.1:%PORT%, empresa 1 (Loja Teste), layout PDVTouch",
                       "Servidor 127.0.0.1:%PORT% (configuração salva): ok, responde a pdv.ping",
                       "Configuração de impressão: ok, modelo epson_tm, papel 80mm, vale automático não, cupom automático não, impressora \"Termica\"",
                       "Impressoras do CUPS: ok: Termica",
                       "Impressora configurada: ok, \"Termica\" existe no CUPS",
                       "Resultado: ok, pronto para vender"};
    // The name begins like the existing queue Termica, so a match on part of the name would not
    // pass this row.
    QTest::newRow("printer missing") << token << "" << "epson_tm" << "Termica-Balcao" << 1
        << QStringList{"Servidor 127.0.0.1:%PORT% (arquivo de token): ok",
                       "Impressora configurada: a impressora \"Termica-Balcao\" não existe no CUPS",
                       "Resultado: o terminal não está pronto para vender"};
    QTest::newRow("no printer chosen") << token << "" << "epson_tm" << "" << 1
        << QStringList{"Configuração de impressão: ok, modelo epson_tm, papel 80mm, vale automático não, cupom automático não, impressora (nenhuma)",
                       "Impressora configurada: nenhuma impressora escolhida para o modelo epson_tm",
                       "Resultado: o terminal não está pronto para vender"};
    // A well-formed token whose port is swapped for the closed one, so the token is read properly
    // and only the connection fails.
    QTest::newRow("server down") << QString(token).replace(QStringLiteral("%PORT%"), QStringLiteral("%DOWN%")) << ""
        << "browser" << "" << 1
        << QStringList{"Servidor 127.0.0.1:%DOWN% (arquivo de token): sem conexão: Erro ao conectar em 127.0.0.1:%DOWN%: Connection refused",
                       "Resultado: o terminal não está pronto para vender"};
    // codemp is absent and empresa is empty, and both are reported as missing. The token's host
    // and port equal the stored ones, so only the label "configuração salva" tells which source
    // was used.
    QTest::newRow("token incomplete, stored configuration used")
        << QStringLiteral(R"({"host":"127.0.0.1","port":%PORT%,"empresa":"","senha":"segredo-123"})") << "127.0.0.1"
        << "browser" << "" << 0
        << QStringList{"Arquivo de token (%DIR%/Tarvio.token; pasta lida: a de --pasta-token): incompleto, faltam codemp, empresa; o terminal usa a configuração salva",
                       "Servidor 127.0.0.1:%PORT% (configuração salva): ok, responde a pdv.ping",
                       "Resultado: ok, pronto para vender"};
    // The JSON breaks off after the password, which must stay out of the error message too. With
    // no stored configuration there is no address to try, so the exit status is 1.
    QTest::newRow("token unreadable, nothing stored") << QStringLiteral("{\"senha\":\"segredo-123\",") << "" << "browser"
        << "" << 1
        << QStringList{"Arquivo de token (%DIR%/Tarvio.token; pasta lida: a de --pasta-token): ilegível: Erro ao parsear token JSON",
                       "Configuração salva (%DIR%/tarvio.ini): sem configuração do terminal",
                       "Servidor: sem endereço",
                       "Resultado: o terminal não está pronto para vender"};
}

void TestCtlDiagnostico::diagnostico()
{
    QFETCH(QString, token);
    QFETCH(QString, servidor);
    QFETCH(QString, model);
    QFETCH(QString, printer);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    // Browser rows need no queue and go on without CUPS.
    if (model != QLatin1String("browser") && !m_cupsUp)
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here: ") + m_cupsWhy));

    // A new folder for each row keeps a token or settings file of an earlier row from being read.
    const QString dir = m_dir.filePath(QString::number(++m_case));
    QVERIFY(QDir().mkpath(dir));
    auto fill = [&](QString s) {
        return s.replace(QStringLiteral("%PORT%"), QString::number(m_server.port()))
            .replace(QStringLiteral("%DOWN%"), QString::number(m_downPort))
            .replace(QStringLiteral("%DIR%"), dir);
    };
    if (!token.isEmpty()) {
        QFile f(dir + QStringLiteral("/Tarvio.token"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fill(token).toUtf8());
    }
    const QString ini = dir + QStringLiteral("/tarvio.ini");
    {
        // The inner block ends the store's life before the tool is started on the same file. The
        // print settings are written in every row, the terminal's configuration only when the row
        // names a server.
        client::SettingsStore settings(ini);
        if (!servidor.isEmpty()) {
            client::ConfigStore config(settings);
            client::TerminalConfig c;
            c.servidor = servidor;
            c.porta = m_server.port();
            c.codemp = 1;
            c.empresa = QStringLiteral("Loja Teste");
            c.dbname = QStringLiteral("demo");
            QVERIFY(config.setConfig(c));
        }
        FileSettingsText text(settings);
        printing::ThermalConfig thermal;
        thermal.setModel(model);
        thermal.setPrinterName(printer);
        printing::salvarThermalConfig(text, thermal);
    }

    auto env = QProcessEnvironment::systemEnvironment();
    // CUPS_SERVER directs the tool to the private scheduler, so printers installed on the machine
    // do not affect the result.
    if (m_cupsUp)
        env.insert(QStringLiteral("CUPS_SERVER"), m_cups.socketPath());
    const Diagnostico r = diagnosticar({QStringLiteral("diagnostico"), QStringLiteral("--configuracao"), ini,
                       QStringLiteral("--pasta-token"), dir},
                      env);
    // Dropping empty parts matters for the count below: the line break at the end of the output
    // would otherwise add an eighth entry.
    const QStringList got = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString shown = r.out + QStringLiteral("\nstderr: ") + r.err;
    for (const QString& expected : lines) {
        const QString want = fill(expected);
        // An expected text need only begin some line, in any order: "Servidor ...: ok" also
        // matches "Servidor ...: ok, responde a pdv.ping".
        QVERIFY2(std::any_of(got.begin(), got.end(), [&](const QString& l) { return l.startsWith(want); }),
                 qPrintable(QStringLiteral("missing line: ") + want + QStringLiteral("\n") + shown));
    }
    QCOMPARE(got.size(), 7); // one line per item and the result
    QVERIFY2(!r.out.contains(QStringLiteral("segredo-123")) && !r.out.contains(QStringLiteral("tok-abcdef")) &&
                 !r.err.contains(QStringLiteral("segredo-123")) && !r.err.contains(QStringLiteral("tok-abcdef")),
             qPrintable(shown));
    // Compared last, so that a wrong result is first reported as a missing line together with the
    // whole output.
    QCOMPARE(r.code, code);
}

// Without --pasta-token the token file is looked for where the package installs the terminal, not
// beside this tool (in a build tree the two folders differ), and the line says which folder was read.
void TestCtlDiagnostico::defaultTokenFolder()
{
    // No test creates this file. The exit status is not checked, because it depends on what the
    // machine has installed.
    const QString ini = m_dir.filePath(QStringLiteral("default-folder.ini"));
    const Diagnostico r = diagnosticar({QStringLiteral("diagnostico"), QStringLiteral("--configuracao"), ini},
                      QProcessEnvironment::systemEnvironment());
    const QString want = QStringLiteral("Arquivo de token (" TARVIO_TERMINAL_DIR "/Tarvio.token; pasta lida: a do "
                                        "terminal instalado): ");
    QVERIFY2(r.out.startsWith(want), qPrintable(r.out + QStringLiteral("\nstderr: ") + r.err));
    QVERIFY2(QFileInfo(QStringLiteral(TARVIO_CTL_PATH)).absolutePath() != QStringLiteral(TARVIO_TERMINAL_DIR),
             "the tool under test must not sit in the terminal's folder, or this test proves nothing");
}

void TestCtlDiagnostico::usage()
{
    // --configuracao lacks its value. Status 2 marks a wrong command line, as against 1 for a
    // terminal that is not ready.
    const Diagnostico r = diagnosticar({QStringLiteral("diagnostico"), QStringLiteral("--configuracao")},
                      QProcessEnvironment::systemEnvironment());
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("Uso: tarvio-ctl diagnostico")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCtlDiagnostico)
#include "tst_ctldiagnostico.moc"
