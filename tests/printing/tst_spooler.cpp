// Printer listing and raw jobs through a real, private CUPS scheduler: the bytes a queue's device
// receives are compared with the bytes sent.
#include "host/spooler/Spooler.h"

#include "PrivateCups.h"

#ifdef TARVIO_TEST_WITH_HOST
#include "host/CommandTable.h"
#endif

#include <QtTest>

#include <cstdlib>

using namespace tarvio::host;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Keeps the length, zero bytes included, and maps negative char values to 128..255, for example -1
// to 255.
Bytes toBytes(const QByteArray& b) { return Bytes(b.begin(), b.end()); }

// Whether a shared library whose file name starts with `name` is mapped into this process.
bool mapped(const QByteArray& name)
{
    // Linux lists the files mapped into the process here. The "/" in front of the name ties the
    // match to the start of a file name: "libcups.so" finds libcups.so.2 but not
    // libcupsimage.so.2.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/" + name))
            return true;
    return false;
}

QByteArray allByteValues()
{
    QByteArray b;
    // The counter is an int because an 8-bit one would wrap to 0 after 255 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

// Sends jobs through a CUPS scheduler started for this run and reads them back from a sink that
// plays the printer. Qt Test runs the slots in the order they are declared, and that order
// matters: the library check must come before the first printer command, and the empty listing
// before addQueues() has run. From then on the slots share the scheduler, two queues and the sink,
// so a slot that prints has to collect its jobs, and one that adds a queue has to remove it.
class TestSpooler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cupsLibraryLoadedOnFirstUse(); // first: no other slot has printed yet
    void noPrinters();
    void listsQueuesInCupsOrder();
    void instancesAreNotListed();
    void rawJobs_data();
    void rawJobs();
    void emptyJobIsRefusedByCups();
    void jobsArriveInOrder();
    void unknownOrHostileNames_data();
    void unknownOrHostileNames();
    void schedulerUnreachable();
    void stoppedPrinterIsNamed();
    void throughTheCommandTable();

private:
    PrivateCups m_cups;
    // Both queues deliver to this one sink, so a job does not tell which queue it came through.
    RawSink m_sink;
    SpoolerOptions m_opts;
    // Set once both queues exist; makes addQueues() harmless to repeat and lets noPrinters() check
    // that it runs early enough.
    bool m_queues = false;
    // Accented on purpose of the checks: the name must pass through listing, printing and error
    // texts unchanged.
    const QString m_queue = QStringLiteral("Térmica_Balcão");
    const QString m_other = QStringLiteral("Caixa2");

    void addQueues();
    QByteArray nextJob();
};

// A skip here skips the whole test class, so a machine without a usable CUPS reports a skip with
// its reason instead of failures.
void TestSpooler::initTestCase()
{
    QString why;
    if (!m_cups.start(&why))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here, raw printing not tested: ") + why));
    // Points the spooler calls at the private scheduler, so the machine's own printers are not
    // touched.
    m_opts.server = m_cups.socketPath().toStdString();
}

// The terminal starts without CUPS's client library (and its TLS stack); the first printer command loads it.
void TestSpooler::cupsLibraryLoadedOnFirstUse()
{
    // Holds just as long as nothing earlier in this process has used CUPS.
    QVERIFY2(!mapped("libcups.so"), "libcups is loaded before any printer command");
    const Outcome listed = listPrinters(m_opts);
    QVERIFY(mapped("libcups.so"));
    QVERIFY(!listed.ok); // no queue yet: CUPS answered through the library just loaded
    // rfind() with position 0 looks at the start alone, which makes it a prefix test.
    QVERIFY2(listed.error.rfind("Nenhuma impressora encontrada no CUPS.", 0) == 0, listed.error.c_str());
}

// Called by the slots that need queues and not by initTestCase(), because two slots need a
// scheduler that has none. The flag is set last, so a failed attempt does not count as done.
void TestSpooler::addQueues()
{
    if (m_queues)
        return;
    QString why;
    QVERIFY2(m_cups.addRawQueue(m_queue, m_sink.port(), &why), qPrintable(why));
    QVERIFY2(m_cups.addRawQueue(m_other, m_sink.port(), &why), qPrintable(why));
    m_queues = true;
}

// Waits until the sink holds more jobs than at the time of the call, then takes the oldest one
// out. Taking it out is what keeps the job counts of the later slots right.
QByteArray TestSpooler::nextJob()
{
    const auto before = m_sink.jobs.size();
    (void)QTest::qWaitFor([&] { return m_sink.jobs.size() > before; }, 60000);
    if (m_sink.jobs.size() <= before) {
        // After a minute without a job, the queue state and the scheduler's log go to the test
        // output, since the missing job alone would not say where it got stuck.
        qWarning("%s", qPrintable(m_cups.run(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-o"), QStringLiteral("-p")}).second + m_cups.log()));
    }
    // The macro leaves by a plain return, which a method returning a QByteArray cannot contain;
    // the lambda gives it a void function to return from. The failure is still recorded for the
    // running slot.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_sink.jobs.size() > before, 1000); }();
    // After a failed wait the list may be empty, and takeFirst() must not be called on an empty
    // list.
    return m_sink.jobs.isEmpty() ? QByteArray() : m_sink.jobs.takeFirst();
}

void TestSpooler::noPrinters()
{
    QVERIFY(!m_queues); // runs before any queue exists
    const Outcome o = listPrinters(m_opts);
    QVERIFY(!o.ok);
    // The whole message is fixed here, with both captured outputs empty: having no printers is
    // reported as a failure, not as an empty list.
    QCOMPARE(QString::fromStdString(o.error), QStringLiteral("Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: "));
}

void TestSpooler::listsQueuesInCupsOrder()
{
    addQueues();
    const Outcome o = listPrinters(m_opts);
    QVERIFY2(o.ok, o.error.c_str());
    QStringList names;
    // The listing arrives as a JSON array of plain name strings.
    for (const auto& n : o.value)
        names << QString::fromStdString(n.get<std::string>());
    // lpstat -e lists the same destinations in CUPS's order.
    const auto [code, out] = m_cups.run(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    QCOMPARE(code, 0);
    QCOMPARE(names, out.split(u'\n', Qt::SkipEmptyParts));
    QVERIFY(names.contains(m_queue));
    // A queue left behind by another slot would show up here.
    QCOMPARE(names.size(), 2);
}

void TestSpooler::instancesAreNotListed()
{
    addQueues();
    // A saved option set ("instance") of a queue, as a user's lpoptions file holds it.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".cups")));
    QFile lpoptions(home.filePath(QStringLiteral(".cups/lpoptions")));
    QVERIFY(lpoptions.open(QIODevice::WriteOnly));
    // Declares an instance "rascunho" of the queue Caixa2. CUPS names it "Caixa2/rascunho", as a
    // destination of its own next to the queue.
    lpoptions.write("Dest Caixa2/rascunho copies=2\n");
    lpoptions.close();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const auto [code, out] = m_cups.run(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    const Outcome o = listPrinters(m_opts);
    // HOME is put back before the first check, because a failing check returns from the slot at
    // once and would leave later slots with a deleted directory as their home.
    qputenv("HOME", oldHome);
    QCOMPARE(code, 0);
    QVERIFY2(out.contains(QStringLiteral("Caixa2/rascunho")), qPrintable(out)); // CUPS sees the instance
    QVERIFY2(o.ok, o.error.c_str());
    // Exactly the two queues, in CUPS's order, with no entry for the instance.
    QCOMPARE(o.value, json::array({"Caixa2", m_queue.toStdString()}));
}

void TestSpooler::rawJobs_data()
{
    QTest::addColumn<QByteArray>("data");
    // The length is given because the data ends in a zero byte, which a length taken from the C
    // string would lose. The literal is split after \x1b because the "a" that follows is a hex
    // digit and would be read as part of the escape.
    QTest::newRow("ESC/POS voucher") << QByteArray("\x1b@\x1bt\x02\x1b" "a\x01LOJA\n\x1d" "V\x00", 16);
    QTest::newRow("every byte value") << allByteValues();
    QTest::newRow("large job") << allByteValues().repeated(1200); // 300 KiB, several writes
}

// Success carries a null value, so the proof of printing is the sink's copy. Sizes are compared
// first: a cut or padded job then fails with two numbers, and the content check does not dump 300
// KiB.
void TestSpooler::rawJobs()
{
    QFETCH(QByteArray, data);
    addQueues();
    const Outcome o = printRaw(m_queue.toStdString(), toBytes(data), m_opts);
    QVERIFY2(o.ok, o.error.c_str());
    QVERIFY(o.value.is_null());
    const QByteArray got = nextJob();
    QCOMPARE(got.size(), data.size());
    QVERIFY(got == data);
}

// The refusal comes from the scheduler and not from a check beforehand, which the "Print-Job
// falhou" part of the message shows. The match stops at the opening bracket, as what follows is
// the scheduler's own text.
void TestSpooler::emptyJobIsRefusedByCups()
{
    addQueues();
    const auto before = m_sink.jobs.size();
    const Outcome o = printRaw(m_queue.toStdString(), {}, m_opts);
    QVERIFY(!o.ok);
    QVERIFY2(QString::fromStdString(o.error).startsWith(
                 QStringLiteral("Falha ao enviar para impressora '%1': o serviço de impressão recusou o trabalho - "
                                "Print-Job falhou para '%1' (")
                     .arg(m_queue)),
             o.error.c_str());
    // Nothing is left queued: the next job goes through at once.
    QVERIFY(printRaw(m_queue.toStdString(), toBytes("next"), m_opts).ok);
    QCOMPARE(nextJob(), QByteArray("next"));
    // One job came in and was taken out again, so the count is back where it was and the empty job
    // has left no trace.
    QCOMPARE(m_sink.jobs.size(), before);
}

// The three jobs are handed over before the first is collected, so they are in the scheduler
// together and their order is really put to the test.
void TestSpooler::jobsArriveInOrder()
{
    addQueues();
    for (int i = 1; i <= 3; ++i) {
        const Outcome o = printRaw(m_other.toStdString(), toBytes(QByteArray("job ") + QByteArray::number(i)), m_opts);
        QVERIFY2(o.ok, o.error.c_str());
    }
    QCOMPARE(nextJob(), QByteArray("job 1"));
    QCOMPARE(nextJob(), QByteArray("job 2"));
    QCOMPARE(nextJob(), QByteArray("job 3"));
}

// None of these is a queue. The names must be handled as plain data: returned letter for letter in
// the error, and not run by a shell or read as a path.
void TestSpooler::unknownOrHostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "Nao_Existe";
    QTest::newRow("apostrophe") << "Caixa d'Agua";
    QTest::newRow("typographic quote") << "Caixa d\u2019Agua";
    QTest::newRow("shell and path characters") << "x'; touch /tmp/tarvio-pwned; echo '../../etc";
    QTest::newRow("empty") << "";
}

void TestSpooler::unknownOrHostileNames()
{
    QFETCH(QString, name);
    addQueues();
    // Clears a leftover from an earlier run, so that the file's absence at the end speaks for this
    // call.
    QFile::remove(QStringLiteral("/tmp/tarvio-pwned"));
    const auto before = m_sink.jobs.size();
    const Outcome o = printRaw(name.toStdString(), toBytes("x"), m_opts);
    QVERIFY(!o.ok);
    const QString text = QString::fromStdString(o.error);
    // The name is expected twice, in this prefix and after "falhou para", both times unaltered.
    // For the empty name that gives a pair of quotes with nothing between them.
    const QString prefix = QStringLiteral("Falha ao enviar para impressora '") + name + QStringLiteral("': ");
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    // The reason comes in Portuguese before the scheduler's own words.
    QVERIFY2(!text.mid(prefix.size()).startsWith(QStringLiteral("Print-Job")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("falhou para '") + name + u'\''), qPrintable(text));
    // Just the plain unknown name has its reason fixed in full; for the others it is enough that
    // some explanation precedes the scheduler's text.
    if (name == QLatin1String("Nao_Existe")) {
        QVERIFY2(text.contains(QStringLiteral("': a impressora não existe no sistema (nenhuma fila com este nome) - "
                                              "Print-Job falhou para '")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("0x0406")), qPrintable(text)); // the scheduler's own status follows
    }
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/tarvio-pwned")));
    QCOMPARE(m_sink.jobs.size(), before);
}

void TestSpooler::stoppedPrinterIsNamed()
{
    addQueues();
    const QString name = QStringLiteral("Recusando");
    QString why;
    QVERIFY2(m_cups.addRawQueue(name, m_sink.port(), &why), qPrintable(why));
    // These administration tools are often outside a normal user's PATH, so their usual
    // directories are searched instead.
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString reject = QStandardPaths::findExecutable(QStringLiteral("cupsreject"), sbin);
    const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), sbin);
    if (reject.isEmpty() || lpadmin.isEmpty())
        QSKIP("cupsreject or lpadmin is not installed");
    // The queue goes again at the end: the other tests count the scheduler's queues.
    const auto removeQueue = qScopeGuard([&] { m_cups.run(lpadmin, {QStringLiteral("-x"), name}); });
    // From here the queue exists but refuses new jobs, which must be told apart from a queue that
    // does not exist.
    const auto [code, out] = m_cups.run(reject, {name});
    QVERIFY2(code == 0, qPrintable(out));
    const auto before = m_sink.jobs.size();
    const Outcome o = printRaw(name.toStdString(), toBytes("x"), m_opts);
    QVERIFY(!o.ok);
    const QString text = QString::fromStdString(o.error);
    QVERIFY2(text.startsWith(QStringLiteral("Falha ao enviar para impressora 'Recusando': a impressora está parada e não "
                                            "aceita trabalhos - Print-Job falhou para 'Recusando' (")),
             qPrintable(text));
    QCOMPARE(m_sink.jobs.size(), before);
}

void TestSpooler::schedulerUnreachable()
{
    // The directory does not exist, so connecting to the socket fails with ENOENT, number 2,
    // whatever runs on this machine. No queue is needed.
    SpoolerOptions nowhere{QDir::temp().filePath(QStringLiteral("tarvio-no-such-dir/cups.sock")).toStdString()};
    // The system's wording is taken from strerror() and not written out, so the comparison holds
    // in other locales. Listing reports this cause bare, printing puts it in brackets behind its
    // own sentence.
    const QString cause = QStringLiteral("Erro ao conectar ao CUPS: ") + QString::fromLocal8Bit(strerror(ENOENT))
        + QStringLiteral(" (os error 2)");
    const Outcome list = listPrinters(nowhere);
    QVERIFY(!list.ok);
    QCOMPARE(QString::fromStdString(list.error), cause);
    // A print keeps the printer's failure form, says why in the cashier's words, then the system's.
    const Outcome print = printRaw("Qualquer", toBytes("x"), nowhere);
    QVERIFY(!print.ok);
    QCOMPARE(QString::fromStdString(print.error),
             QStringLiteral("Falha ao enviar para impressora 'Qualquer': o serviço de impressão (CUPS) não está em "
                            "execução (")
                 + cause + u')');
}

void TestSpooler::throughTheCommandTable()
{
#ifndef TARVIO_TEST_WITH_HOST
    QSKIP("the host library is not part of this build");
#else
    addQueues();
    // The commands use CUPS's own choice of scheduler, as the terminal does: point it at ours.
    qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
    // A table of its own with just the spooler commands, called by name with JSON arguments as a
    // client would.
    CommandTable table;
    registerSpoolerCommands(table);
    const Outcome list = table.dispatch("list_printers", json::object());
    QVERIFY2(list.ok, list.error.c_str());
    QCOMPARE(list.value.size(), std::size_t(2));

    // The data is an array of numbers, one per byte: 27, 64, 10 must arrive as ESC, "@" and a line
    // feed.
    const Outcome printed = table.dispatch("print_raw", {{"printerName", m_queue.toStdString()}, {"data", {27, 64, 10}}});
    QVERIFY2(printed.ok, printed.error.c_str());
    QCOMPARE(nextJob(), QByteArray("\x1b@\n"));

    // 256 is one more than a byte can hold. The command must refuse the arguments and name the
    // member at fault, not cut the value down to 0.
    const Outcome bad = table.dispatch("print_raw", {{"printerName", m_queue.toStdString()}, {"data", {27, 256}}});
    QVERIFY(!bad.ok);
    QVERIFY2(QString::fromStdString(bad.error).startsWith(QStringLiteral("invalid args `data` for command `print_raw`")),
             bad.error.c_str());
    // Leaves the environment as the slots before this one had it.
    qunsetenv("CUPS_SERVER");
#endif
}

// Needs no display, but does create a core application: the waits in nextJob() process its events
// while a job is on its way.
QTEST_GUILESS_MAIN(TestSpooler)
#include "tst_spooler.moc"
