// The whole voucher route: VoucherPrinter through the real host bridge and its print_raw command into a
// private CUPS queue, whose device port receives one job per voucher, in order, byte for byte; a contingency
// sale's vouchers arrive marked with its number.
#include "client/HostBridge.h"
#include "host/Host.h"
#include "printing/VoucherPrinter.h"

#include "FakeHost.h"
#include "PrivateCups.h"
#include "SaleFixtures.h"

#include <QtTest>

using namespace tarvio;

namespace {

using fixtures::kAgora;

// The real bridge, counting the raw jobs the spooler accepted: how many jobs the queue's device is to
// receive is known the moment the run ends, so a wrong count fails at once instead of after a long wait.
class CountingBridge final : public client::IHostBridge {
public:
    explicit CountingBridge(client::IHostBridge& inner) : m_inner(inner) {}
    QCoro::Task<client::json> invoke(QString command, client::json args) override
    {
        const bool raw = command == QLatin1String("print_raw");
        client::json result = co_await m_inner.invoke(std::move(command), std::move(args));
        if (raw)
            ++acceptedJobs;
        co_return result;
    }
    int acceptedJobs = 0;

private:
    client::IHostBridge& m_inner;
};

} // namespace

class TestVoucherRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void threeUnitsThreeJobs_data();
    void threeUnitsThreeJobs();
    void unknownPrinterStopsTheRun();

private:
    PrivateCups m_cups;
    RawSink m_sink;
};

void TestVoucherRun::initTestCase()
{
    QString why;
    if (!m_cups.start(&why))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here, voucher jobs not tested: ") + why));
    QVERIFY2(m_cups.addRawQueue(QStringLiteral("Térmica"), m_sink.port(), &why), qPrintable(why));
    qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
}

void TestVoucherRun::threeUnitsThreeJobs_data()
{
    QTest::addColumn<QString>("contingencia");
    QTest::newRow("sale") << QString();
    QTest::newRow("contingency sale") << QStringLiteral("C01-02-0007");
}

void TestVoucherRun::threeUnitsThreeJobs()
{
    QFETCH(QString, contingencia);
    auto host = host::makeHost();
    client::HostBridge realBridge(*host);
    CountingBridge bridge(realBridge);
    RecordingHtmlPrinter html;
    printing::ThermalConfig cfg;
    cfg.setModel(QStringLiteral("bematech4200"));
    cfg.setPrinterName(QStringLiteral("Térmica"));
    printing::PrintConfig print;
    print.setLargura(QStringLiteral("58mm"));
    const auto venda = fixtures::venda(42, {{"Chopp Pilsen", 3, "CP"}});
    printing::VoucherPrinter printer(bridge, html, cfg, print, [] { return kAgora; });
    printer.setContingencia(contingencia);
    QCOMPARE(QCoro::waitFor(failureOf(printer.imprimirVales(venda, QStringLiteral("Bar do Zé")))), QString());

    const auto expected =
        printing::VoucherPrinter::valesEscPos(venda, QStringLiteral("Bar do Zé"), cfg, print, kAgora, {}, contingencia);
    QCOMPARE(bridge.acceptedJobs, 3); // one job per unit, handed to the spooler when the run ends
    m_sink.waitForJobs(bridge.acceptedJobs, 30000);
    QCOMPARE(m_sink.jobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& e = expected[std::size_t(i)];
        QCOMPARE(m_sink.jobs[i], QByteArray(reinterpret_cast<const char*>(e.data()), qsizetype(e.size())));
        QVERIFY(m_sink.jobs[i].contains(QStringLiteral("Item: 0%1/03").arg(i + 1).toLatin1()));
        QCOMPARE(m_sink.jobs[i].contains("NCIA C01-02-0007"), !contingencia.isEmpty());
    }
    QVERIFY(html.documents.isEmpty());
    m_sink.jobs.clear();
}

void TestVoucherRun::unknownPrinterStopsTheRun()
{
    auto host = host::makeHost();
    client::HostBridge bridge(*host);
    RecordingHtmlPrinter html;
    printing::ThermalConfig cfg;
    cfg.setModel(QStringLiteral("generic"));
    cfg.setPrinterName(QStringLiteral("Cozinha"));
    printing::VoucherPrinter printer(bridge, html, cfg, printing::PrintConfig(), [] { return kAgora; });
    const QString error =
        QCoro::waitFor(failureOf(printer.imprimirVales(fixtures::venda(1, {{"A", 2}}), QStringLiteral("LOJA"))));
    QVERIFY2(error.startsWith(QStringLiteral("Falha ao enviar para impressora 'Cozinha': ")), qPrintable(error));
    QVERIFY(m_sink.jobs.isEmpty());
}

QTEST_GUILESS_MAIN(TestVoucherRun)
#include "tst_voucherrun.moc"
