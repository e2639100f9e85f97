// The printer choice and the test voucher of the configuration screen through the real host and a
// private CUPS scheduler with two raw queues; and what the screen shows when no scheduler answers.
#include "client/HostBridge.h"
#include "host/Host.h"
#include "printing/ValeTeste.h"
#include "screens/config/ConfigurationViewModel.h"
#include "screens/shell/AppContext.h"

#include "tests/printing/PrivateCups.h"

#include <QtTest>

using namespace tarvio;
using screens::ConfigurationViewModel;

namespace {

// The voucher carries its time, so the clock is fixed; the expected bytes are built from this same
// value and can be compared exactly.
const QDateTime kHoraDoTeste(QDate(2026, 3, 5), QTime(9, 30, 0));

// The screen over the real host, shown on a station whose stored thermal settings are `thermal`.
struct Station {
    // The order of these members matters: each is built from those above it, and destruction runs
    // backwards, so the view-model goes before the context it points to, and the directory goes
    // last.
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> host = host::makeHost();
    client::HostBridge bridge{*host};
    client::SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    screens::AppContext ctx{bridge, settings, {.timing = nullptr, .console = [](const QString&) {}}};
    std::unique_ptr<ConfigurationViewModel> vm;

    explicit Station(const QString& thermal)
    {
        // The thermal settings must be stored before setContext(), which makes the view-model
        // start from them; with a raw model stored, listing the queues then begins by itself.
        settings.setValue(QString::fromLatin1(printing::ThermalConfig::kKey), thermal);
        vm = std::make_unique<ConfigurationViewModel>();
        vm->setContext(&ctx);
        vm->setClock([] { return kHoraDoTeste; });
    }
    // Positions in this list are the indexes that escolherImpressora() takes and
    // indiceImpressora() returns, which include the extra entry ahead of the queues.
    [[nodiscard]] QStringList values() const
    {
        QStringList out;
        for (const QVariant& v : vm->opcoesImpressora())
            out << v.toMap().value(QStringLiteral("value")).toString();
        return out;
    }
};

} // namespace

// The tests share one private scheduler and two sinks that stand in for printers and keep the jobs
// they receive. Each test makes its own Station, so settings do not carry over, but jobs left in a
// sink would.
class TestConfigPrinters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // A skip in initTestCase skips all the tests of the class, so a machine without CUPS
        // reports no failure.
        if (!m_cups.start(&why))
            QSKIP(qPrintable(QStringLiteral("CUPS cannot run here, printer choice not tested: ") + why));
        QVERIFY2(m_cups.addRawQueue(QStringLiteral("Balcao"), m_balcao.port(), &why), qPrintable(why));
        QVERIFY2(m_cups.addRawQueue(QStringLiteral("Cozinha"), m_cozinha.port(), &why), qPrintable(why));
        qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
    }
    void init()
    {
        // Set again before each test because unreachableScheduler() points the variable elsewhere
        // and does not put it back.
        qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
    }

    void listsTheQueuesAndPrintsATestVoucher()
    {
        // Browser mode stored: switching to raw printing lists the scheduler's queues.
        Station s(QStringLiteral(R"({"model":"browser","printerName":""})"));
        // Browser mode needs no queue, so none has been listed at this point.
        QVERIFY(s.vm->impressoras().isEmpty());
        s.vm->escolherEscPos();
        QTRY_VERIFY_WITH_TIMEOUT(!s.vm->listando(), 30000);
        QCOMPARE(s.vm->erroImpressoras(), QString());
        QStringList names = s.vm->impressoras();
        // Sorted because the scheduler's order is not part of what is tested.
        names.sort();
        QCOMPARE(names, (QStringList{"Balcao", "Cozinha"}));

        // The index is looked up in the options and not in names, which was sorted and lacks the
        // leading entry.
        const int cozinha = int(s.values().indexOf(QStringLiteral("Cozinha")));
        s.vm->escolherImpressora(cozinha);
        QCOMPARE(s.vm->indiceImpressora(), cozinha);
        // Read back from the settings: the choice is stored at once, without saving the screen,
        // together with the model that replaced "browser".
        const auto stored = printing::ThermalConfig::fromJsonText(
            s.settings.value(QString::fromLatin1(printing::ThermalConfig::kKey)).value_or(QString()));
        QCOMPARE(stored.printerName(), QStringLiteral("Cozinha"));
        QCOMPARE(stored.model(), QStringLiteral("bematech4200"));

        s.vm->setEmpresa(QStringLiteral("Bar do Zé"));
        s.vm->imprimirValeTeste();
        QTRY_VERIFY_WITH_TIMEOUT(s.vm->temResultadoImpressao(), 30000);
        QVERIFY2(s.vm->impressaoOk(), qPrintable(s.vm->mensagemImpressao()));
        const auto bytes = printing::valeTesteEscPos(QStringLiteral("80mm"), QStringLiteral("Bar do Zé"), kHoraDoTeste);
        // A good result means that the spooler took the job; delivery to the sink comes later and
        // gets its own, longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_cozinha.jobs.size(), 1, 60000);
        QCOMPARE(m_cozinha.jobs[0], QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        QVERIFY(m_balcao.jobs.isEmpty());
        m_cozinha.jobs.clear();
    }

    void unknownQueueShowsTheSpoolersError()
    {
        Station s(QStringLiteral(R"({"model":"generic","printerName":"Sumiu"})"));
        QTRY_VERIFY_WITH_TIMEOUT(!s.vm->listando(), 30000);
        // The stored queue is no longer listed: kept as an extra entry, still the one chosen.
        QCOMPARE(s.values().last(), QStringLiteral("Sumiu"));
        // With both queues listed, the options are the leading entry, Balcao, Cozinha and Sumiu,
        // so the chosen index is 3.
        QCOMPARE(s.vm->indiceImpressora(), int(s.values().size()) - 1);
        // Waiting on the coroutine itself means that the result is set when it returns, with no
        // polling.
        QCoro::waitFor(s.vm->imprimirTeste());
        QVERIFY(!s.vm->impressaoOk());
        QVERIFY2(s.vm->mensagemImpressao().startsWith(QStringLiteral("Falha ao enviar para impressora 'Sumiu': ")),
                 qPrintable(s.vm->mensagemImpressao()));
    }

    void unreachableScheduler()
    {
        const QString socket = m_cups.socketPath() + QStringLiteral(".nada");
        // Must come before the Station, whose constructor already starts the listing.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        Station s(QStringLiteral(R"({"model":"generic","printerName":"Balcao"})"));
        QTRY_VERIFY_WITH_TIMEOUT(!s.vm->listando(), 30000);
        QCOMPARE(s.vm->erroImpressoras(),
                 QStringLiteral("Erro ao conectar ao CUPS: No such file or directory (os error 2)"));
        QVERIFY(s.vm->impressoras().isEmpty());
        // The stored queue stays on offer when listing fails, so an unreachable scheduler does not
        // lose the choice.
        QCOMPARE(s.values(), (QStringList{"", "Balcao"}));
        QCOMPARE(s.vm->indiceImpressora(), 1);
    }

private:
    PrivateCups m_cups;
    RawSink m_balcao;
    RawSink m_cozinha;
};

// No window is opened here, so a core application is enough for the view-model.
QTEST_GUILESS_MAIN(TestConfigPrinters)
#include "tst_configprinters.moc"
