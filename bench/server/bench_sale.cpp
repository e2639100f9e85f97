// N simulated terminals, each selling over its own connection: open, five adds each followed by
// obterVenda, finish. Reports commands per second and p50/p99 latency; a bare ping is the baseline.
#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/Server.h"

#include "BenchTerminal.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace movira;
using namespace movira::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Asks and insists on an "ok": a refused or lost command ends the run, its figures would mean nothing.
json must(BenchTerminal &t, const std::string &command, const json &data)
{
    // A null reply is tested first, so a dropped connection gets its own message instead of being
    // read as a reply without a status.
    json r = t.call(command, data);
    if (r.is_null())
        throw std::runtime_error(command + ": connection lost");
    if (r["status"] != "ok")
        throw std::runtime_error(command + ": " + r.value("message", std::string()));
    return r;
}

// Sells one basket in 12 commands: open, five pairs of add and read, finish. `seed` picks five
// consecutive products among codes 1 to 300: seed 23 gives 116 to 120, and seed 60 starts again at
// 1.
void touchSale(BenchTerminal &t, int seed)
{
    json v = must(t, "pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", 1}, {"codcli", 0}, {"codfun", 0}});
    int codvnd = v["data"]["codvnd"];
    json sale;
    for (int k = 0; k < 5; ++k) {
        must(t, "pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 1 + (seed * 5 + k) % 300}, {"qtde", 1 + k % 2}});
        sale = must(t, "pdv.obterVenda", {{"codvnd", codvnd}});
    }
    // `sale` holds the reply read after the fifth add, so this total covers the whole basket; the
    // payment exceeds it by 10.
    double total = sale["data"]["vlrtotliq"].get<double>();
    must(t, "pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", total + 10}}})},
                                   {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 1}, {"codctrlcx", 1}});
}

// Owns a complete back office for one benchmark run: a temporary directory with a fresh demo
// database, the backend on it, and a server running on its own thread.
struct Backoffice {
    Backoffice()
    {
        // mkdtemp replaces the XXXXXX in place, hence the mutable string, copied to `dir` only
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "movira-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir = pattern;
        createDemoDatabaseFile(dir / "demo.sqlite", DemoSettings{});
        BackendConfig config;
        config.dataDir = dir;
        backend = std::make_unique<Backend>(config);
        ServerOptions options;
        // Port 0 lets the system choose a free port; terminals must ask `server->port()` for it.
        options.port = 0;
        server = std::make_unique<Server>(*backend, options);
        // Listening starts before the thread does, so the port is already known when the
        // constructor returns.
        server->listen();
        thread = std::thread([this] { server->run(); });
    }
    ~Backoffice()
    {
        // The order matters: `run()` has to return before the join can finish, the server refers
        // to the backend and so goes first, and the directory is removed once nothing uses it.
        server->stop();
        thread.join();
        server.reset();
        backend.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Server> server;
    std::thread thread;
};

// `seconds` is wall time shared by all terminals, so the rate is their combined throughput: 10
// terminals finishing one sale each in 0.5 s give 120 / 0.5 = 240 commands per second.
void reportLatencies(benchmark::State &state, std::vector<std::unique_ptr<BenchTerminal>> &terminals, double seconds)
{
    std::vector<double> all; // microseconds, every command
    for (auto &t : terminals)
        for (const auto &[command, v] : t->latencies)
            for (double ms : v)
                all.push_back(ms * 1000.0);
    state.counters["commands_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_us"] = percentile(all, 0.50);
    state.counters["p99_us"] = percentile(all, 0.99);
    state.counters["terminals"] = static_cast<double>(terminals.size());
}

// Baseline: one terminal, a bare ping round trip (no database).
void BM_PingBaseline(benchmark::State &state)
{
    Backoffice office;
    std::vector<std::unique_ptr<BenchTerminal>> terminals;
    terminals.push_back(std::make_unique<BenchTerminal>(office.server->port()));
    terminals[0]->reset();
    auto start = Clock::now();
    for (auto _ : state)
        must(*terminals[0], "pdv.ping", json::object());
    reportLatencies(state, terminals, std::chrono::duration<double>(Clock::now() - start).count());
}
BENCHMARK(BM_PingBaseline)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One iteration: every terminal completes one touch sale (12 commands each), all at once.
void BM_TouchSale(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    // The library may call this function several times while it settles the iteration count; each
    // call starts with a new database and round 0.
    Backoffice office;
    std::vector<std::unique_ptr<BenchTerminal>> terminals;
    for (int i = 0; i < n; ++i)
        terminals.push_back(std::make_unique<BenchTerminal>(office.server->port()));
    for (auto &t : terminals)
        t->reset();
    int round = 0;
    double busy = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<std::thread> threads;
        // `i` is captured by value because the loop changes it; `round` can be a reference since
        // it only advances after the joins. Seeds `round * n + i` never repeat within a call.
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] { touchSale(*terminals[static_cast<size_t>(i)], round * n + i); });
        // An iteration lasts until the slowest terminal is done.
        for (auto &th : threads)
            th.join();
        busy += std::chrono::duration<double>(Clock::now() - t0).count();
        ++round;
    }
    reportLatencies(state, terminals, busy);
}
// Real time is used because the work happens on other threads while this one waits in join.
BENCHMARK(BM_TouchSale)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
