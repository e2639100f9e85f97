// A sale of 100 units in ESC/POS mode: from "Vales" to the last job accepted by a (private) CUPS, one job
// per voucher through the real host bridge, against building the bytes alone and against the same bytes
// sent as a single job.
#include "client/HostBridge.h"
#include "host/Host.h"
#include "host/spooler/Spooler.h"
#include "printing/VoucherPrinter.h"
#include "tests/printing/PrivateCups.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace tarvio;

namespace {

const QString kQueue = QStringLiteral("Termica");

class NoHtml : public printing::IHtmlPrinter {
public:
    void imprimirHtml(const QString&) override {}
};

client::Venda saleOf100()
{
    client::Venda v;
    v.cod = 1234;
    for (int i = 0; i < 5; ++i) {
        client::ItemVenda it;
        it.nome = QStringLiteral("Chopp Pilsen 300 ml promoção %1").arg(i + 1);
        it.codund = QStringLiteral("CP");
        it.qtde = 20;
        v.itens.push_back(it);
    }
    return v;
}

printing::ThermalConfig thermal()
{
    printing::ThermalConfig t;
    t.setModel(QStringLiteral("epson_tm"));
    t.setPrinterName(kQueue);
    return t;
}

// Lets the sink take the jobs CUPS hands to the "printer", so the queue never backs up between runs.
void drain()
{
    QCoreApplication::processEvents();
}

void BM_BuildBytes(benchmark::State& state)
{
    const auto venda = saleOf100();
    for (auto _ : state) {
        auto jobs = printing::VoucherPrinter::valesEscPos(venda, QStringLiteral("LOJA"), thermal(),
                                                          printing::PrintConfig(), QDateTime::currentDateTime());
        benchmark::DoNotOptimize(jobs);
    }
}

void BM_OneJobPerVoucher(benchmark::State& state)
{
    auto host = host::makeHost();
    client::HostBridge bridge(*host);
    NoHtml html;
    const auto venda = saleOf100();
    for (auto _ : state) {
        printing::VoucherPrinter printer(bridge, html, thermal(), printing::PrintConfig());
        QCoro::waitFor(printer.imprimirVales(venda, QStringLiteral("LOJA")));
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    state.counters["jobs"] = 100;
}

void BM_AllInOneJob(benchmark::State& state)
{
    const auto jobs = printing::VoucherPrinter::valesEscPos(saleOf100(), QStringLiteral("LOJA"), thermal(),
                                                            printing::PrintConfig(), QDateTime::currentDateTime());
    std::vector<std::uint8_t> all;
    for (const auto& j : jobs)
        all.insert(all.end(), j.begin(), j.end());
    for (auto _ : state) {
        const auto o = host::printRaw(kQueue.toStdString(), all);
        if (!o.ok)
            state.SkipWithError(o.error.c_str());
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BuildBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneJobPerVoucher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AllInOneJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    PrivateCups cups;
    QString why;
    if (!cups.start(&why)) {
        std::fprintf(stderr, "CUPS cannot run here: %s\n", qPrintable(why));
        return 1;
    }
    RawSink sink;
    if (!cups.addRawQueue(kQueue, sink.port(), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // The code under test finds the scheduler as the terminal does.
    qputenv("CUPS_SERVER", cups.socketPath().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Every accepted job must also reach the printer: wait (bounded) for the queue to empty.
    QDeadlineTimer deadline(180000);
    qsizetype last = -1;
    while (!deadline.hasExpired() && sink.jobs.size() != last) {
        last = sink.jobs.size();
        QDeadlineTimer quiet(5000);
        while (!quiet.hasExpired() && sink.jobs.size() == last)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    std::fprintf(stderr, "jobs received by the printer port: %lld\n", static_cast<long long>(sink.jobs.size()));
    return 0;
}
