// The terminal's own record: created, reopened, refused when it is not ours or is newer, and a write
// that fails half way leaves nothing behind.
#include "client/TerminalRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace tarvio::client;

// Drives TerminalRecord against real SQLite files. The slots that open a record use a fresh
// QTemporaryDir, so they share no rows and don't depend on running order. Rows are written and
// read through consulta, while the refusal slot builds and inspects its file with the plain
// sqlite3 API, so the result does not rest on the class under test.
class TerminalRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsReopensAndKeepsRows()
    {
        QTemporaryDir dir;
        // Neither sub nor pasta exists in the new directory, so opening the record has to create
        // the folders as well as the file.
        const QString arquivo = dir.filePath(QStringLiteral("sub/pasta/terminal.sqlite"));
        {
            TerminalRecord r(arquivo);
            QCOMPARE(r.versaoEsquema(), TerminalRecord::versaoAtual());
            auto c = r.consulta("INSERT INTO registro_info (chave, valor) VALUES (?, ?)");
            // The quote and semicolon would break the statement if the value were pasted into the
            // SQL text; bound, they must come back unchanged.
            c.bind(1, QStringLiteral("terminal")).bind(2, QStringLiteral("Balcão 2 ' ; DROP TABLE x")).executar();
        }
        // The first record and its statement ended with the inner block, so this is a real
        // reopening and the row is read from the file.
        TerminalRecord r(arquivo);
        auto c = r.consulta("SELECT valor FROM registro_info WHERE chave = ?");
        c.bind(1, QStringLiteral("terminal"));
        QVERIFY(c.proxima());
        QCOMPARE(c.texto(0), QStringLiteral("Balcão 2 ' ; DROP TABLE x"));
        auto modo = r.consulta("PRAGMA journal_mode");
        QVERIFY(modo.proxima());
        QCOMPARE(modo.texto(0), QStringLiteral("wal"));
    }

    void refusesFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QByteArray>("preparo");
        QTest::addColumn<QString>("trecho");
        QTest::addRow("another program's database")
            << QByteArray("CREATE TABLE venda (cod INTEGER);") << QStringLiteral("não é um registro deste terminal");
        // The application_id is set here so that the refusal must come from the version, 999, and
        // not from ownership as in the row above.
        QTest::addRow("written by a newer version")
            << QByteArray("PRAGMA application_id=1413567062; PRAGMA user_version=999;")
            << QStringLiteral("versão mais nova");
    }
    void refusesFilesThatAreNotOurs()
    {
        QFETCH(QByteArray, preparo);
        QFETCH(QString, trecho);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("outro.sqlite"));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(arquivo).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, preparo.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        try {
            TerminalRecord r(arquivo);
            QFAIL("opened a file that is not this terminal's record");
        } catch (const TerminalRecordError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(trecho), e.what());
        }
        // Left untouched: still the other program's schema.
        QCOMPARE(sqlite3_open(QFile::encodeName(arquivo).constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // A count gives one row even when nothing matches, so SQLITE_ROW is expected and the 0 is
        // what proves no table was added.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name='registro_info'", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    void unconfirmedTransactionLeavesNothing()
    {
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        try {
            // Declared inside the try, so the exception destroys it unconfirmed before the catch
            // body runs.
            TerminalRecord::Transacao t(r);
            r.consulta("INSERT INTO registro_info (chave, valor) VALUES ('a', '1')").executar();
            r.consulta("INSERT INTO registro_info (chave, valor) VALUES ('a', '2')").executar(); // duplicate key
            t.confirmar();
            QFAIL("a duplicate key was accepted");
        } catch (const TerminalRecordError& e) {
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Registro do terminal")));
        }
        auto c = r.consulta("SELECT count(*) FROM registro_info");
        QVERIFY(c.proxima());
        // 0 and not 1: the first insert succeeded by itself and must be undone with the second.
        QCOMPARE(c.inteiro(0), 0);
    }

    void defaultFileFollowsTheOverride()
    {
        qputenv("TARVIO_RECORD_FILE", "/tmp/x/terminal-teste.sqlite");
        QCOMPARE(TerminalRecord::arquivoPadrao(), QStringLiteral("/tmp/x/terminal-teste.sqlite"));
        qunsetenv("TARVIO_RECORD_FILE");
        // The same process gets a different answer once the variable is gone, so arquivoPadrao
        // must read it at each call and not keep the first result.
        QVERIFY(TerminalRecord::arquivoPadrao().endsWith(QStringLiteral("/terminal.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TerminalRecordTest)
#include "tst_terminalrecord.moc"
