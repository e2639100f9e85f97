// The back office on SQLite and on PostgreSQL under N simulated terminals (N = 1, 10, 50, 200, 500),
// and on PostgreSQL shared by two movirasrv-ref processes. Each terminal has its own connection and
// session and sells: open, five adds, one read of the sale, finish, and one product search per sale.
// Reports commands/s and p50/p99 per command, what was refused or lost, and at the end the PostgreSQL /
// SQLite ratios of the same run. PostgreSQL runs in a private cluster with fsync on (as durable as
// SQLite's synchronous=FULL). BENCH_DB_CONNECTIONS sets the pool per server (default 16).
// Where the time goes: processor seconds of the terminals, of the back office (its threads in this
// process, or its two processes) and of PostgreSQL's processes over the measured rounds, with the
// machine's idle and I/O-wait time, all from /proc.
#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/PgStore.h"
#include "server/Server.h"
#include "server/testing/PgCluster.h"
#include "server/testing/RefServer.h"

#include "BenchTerminal.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace movira;
using namespace movira::bench;
using Clock = std::chrono::steady_clock;

namespace {

const char *const kCommands[] = {"pdv.abrirVenda", "pdv.adicionarItem", "pdv.obterVenda", "pdv.finalizarVenda",
                                 "pdv.buscarProdutos"};
const char *const kTerms[] = {"pão", "leite", "cerveja", "sab", "açúcar", "7891", "fra", "queijo"};

// A terminal selling in turn: open, five adds, one read, finish, one product search.
void sell(BenchTerminal &t, int seed, int codcx)
{
    json v = t.call("pdv.abrirVenda", {{"codcx", codcx}, {"codctrlcx", codcx}, {"codcli", 0}, {"codfun", 0}});
    if (!v.is_object() || v["status"] != "ok")
        return;
    int codvnd = v["data"]["codvnd"];
    for (int k = 0; k < 5; ++k)
        t.call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 1 + (seed * 5 + k) % 300}, {"qtde", 1 + k % 2}});
    json sale = t.call("pdv.obterVenda", {{"codvnd", codvnd}});
    double total = sale.is_object() && sale["status"] == "ok" ? sale["data"]["vlrtotliq"].get<double>() : 1000.0;
    t.call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", total + 10}}})},
                                  {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", codcx}, {"codctrlcx", codcx}});
    t.call("pdv.buscarProdutos", {{"termo", kTerms[seed % std::size(kTerms)]}, {"limite", 20}});
}

testing::PgCluster &cluster()
{
    static testing::PgCluster c = [] {
        auto made = testing::PgCluster::start(true);
        if (!made.usable())
            std::fprintf(stderr, "PostgreSQL unavailable: %s\n", made.skipReason().c_str());
        return made;
    }();
    return c;
}

enum class Engine { Sqlite, Postgres, PostgresTwoProcesses };
const char *engineName(Engine e)
{
    return e == Engine::Sqlite ? "sqlite" : e == Engine::Postgres ? "postgres" : "postgres_2proc";
}

// One back office for one run: in this process (SQLite or PostgreSQL) or two movirasrv-ref processes.
struct Backoffice {
    explicit Backoffice(Engine engine)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "movira-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir = pattern;
        BackendConfig config;
        config.dataDir = dir;
        if (const char *pool = std::getenv("BENCH_DB_CONNECTIONS"))
            config.postgresConnections = static_cast<size_t>(std::atoi(pool));
        if (engine == Engine::Sqlite) {
            createDemoDatabaseFile(dir / "demo.sqlite", DemoSettings{});
        } else {
            pgName = cluster().createEmptyDatabase();
            config.database = cluster().conninfo(pgName);
            createDemoDatabasePostgres(config.database, DemoSettings{});
        }
        if (engine == Engine::PostgresTwoProcesses) {
            for (int i = 0; i < 2; ++i) {
                processes.push_back(std::make_unique<RefServer>(MOVIRASRV_REF_EXE));
                processes.back()->setExtraArgs(
                    {"--database", config.database, "--db-connections", std::to_string(config.postgresConnections)});
                if (!processes.back()->start())
                    throw std::runtime_error(processes.back()->lastError());
                ports.push_back(processes.back()->port());
            }
            return;
        }
        backend = std::make_unique<Backend>(config);
        ServerOptions options;
        options.port = 0;
        server = std::make_unique<Server>(*backend, options);
        server->listen();
        ports.push_back(server->port());
        thread = std::thread([this] { server->run(); });
    }
    ~Backoffice()
    {
        if (server) {
            server->stop();
            thread.join();
        }
        server.reset();
        backend.reset();
        for (auto &p : processes)
            p->stop();
        if (!pgName.empty())
            cluster().dropDatabase(pgName);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string pgName;
    std::vector<uint16_t> ports;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Server> server;
    std::thread thread;
    std::vector<std::unique_ptr<RefServer>> processes;
};

// Processor seconds (user + system) and parent of one process or thread, from its stat file.
struct ProcStat {
    int ppid = 0;
    double cpu = 0;
};
bool readStat(const std::string &path, ProcStat &out)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name in parentheses may hold spaces; the fields follow the last ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 2));
    std::string f[13];
    for (auto &x : f)
        fields >> x; // state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt, utime, stime
    if (!fields)
        return false;
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    out.ppid = std::atoi(f[1].c_str());
    out.cpu = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick;
    return true;
}

std::vector<int> numericEntries(const std::string &dir)
{
    std::vector<int> ids;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (int id = std::atoi(e->d_name); id > 0)
                ids.push_back(id);
        closedir(d);
    }
    return ids;
}

struct CpuSnapshot {
    double self = 0;                  // this process, ended threads included
    std::map<int, double> threads;    // this process's live threads
    std::map<int, double> postgres;   // the cluster's postmaster and its children
    std::map<int, double> servers;    // movirasrv-ref processes of the run
    double idle = 0, iowait = 0, all = 0; // the machine, summed over its cores
};

CpuSnapshot snapshot(int postmaster, const std::set<int> &serverPids)
{
    CpuSnapshot s;
    ProcStat st;
    if (readStat("/proc/self/stat", st))
        s.self = st.cpu;
    for (int tid : numericEntries("/proc/self/task"))
        if (readStat("/proc/self/task/" + std::to_string(tid) + "/stat", st))
            s.threads[tid] = st.cpu;
    for (int pid : serverPids)
        if (readStat("/proc/" + std::to_string(pid) + "/stat", st))
            s.servers[pid] = st.cpu;
    if (postmaster > 0)
        for (int pid : numericEntries("/proc"))
            if (readStat("/proc/" + std::to_string(pid) + "/stat", st) && (pid == postmaster || st.ppid == postmaster))
                s.postgres[pid] = st.cpu;
    std::ifstream in("/proc/stat");
    std::string cpu;
    double v[8] = {};
    in >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    s.idle = v[3] / tick;
    s.iowait = v[4] / tick;
    for (double x : v)
        s.all += x / tick;
    return s;
}

// What a map of processes spent between two snapshots. One that ended meanwhile is missed; the pools
// keep their connections, and so their database processes, for the whole run.
double spent(const std::map<int, double> &before, const std::map<int, double> &after)
{
    double sum = 0;
    for (const auto &[id, cpu] : after) {
        auto b = before.find(id);
        sum += cpu - (b == before.end() ? 0 : b->second);
    }
    return sum;
}

int postmasterPid()
{
    std::ifstream in(cluster().dir() + "/data/postmaster.pid");
    int pid = 0;
    in >> pid;
    return pid;
}

struct Result {
    double commandsPerSecond = 0;
    std::map<std::string, std::pair<double, double>> p50p99; // ms
    int refused = 0, lost = 0;
    // Processor seconds over the measured rounds and the run's wall seconds.
    double wall = 0, terminals = 0, backoffice = 0, postgres = 0, idle = 0, iowait = 0;
};
std::map<std::pair<std::string, int>, Result> g_results;

void BM_Sell(benchmark::State &state, Engine engine)
{
    const int n = static_cast<int>(state.range(0));
    if (engine != Engine::Sqlite && !cluster().usable()) {
        state.SkipWithError("PostgreSQL unavailable");
        return;
    }
    Backoffice office(engine);
    std::vector<std::unique_ptr<BenchTerminal>> terminals;
    for (int i = 0; i < n; ++i)
        terminals.push_back(std::make_unique<BenchTerminal>(office.ports[static_cast<size_t>(i) % office.ports.size()]));
    // A first sale per terminal warms the server up (its connections to the database, their prepared
    // statements); it is not measured.
    auto sellRound = [&](int round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] { sell(*terminals[static_cast<size_t>(i)], round * n + i, 1 + i % 2); });
        for (auto &th : threads)
            th.join();
    };
    sellRound(0);
    for (auto &t : terminals)
        t->reset();
    const int rounds = static_cast<int>(state.range(1));
    const int postmaster = engine == Engine::Sqlite ? 0 : postmasterPid();
    std::set<int> serverPids;
    for (auto &p : office.processes)
        serverPids.insert(p->pid());
    double busy = 0;
    CpuSnapshot before, after;
    for (auto _ : state) {
        before = snapshot(postmaster, serverPids);
        auto t0 = Clock::now();
        for (int round = 1; round <= rounds; ++round)
            sellRound(round);
        busy += std::chrono::duration<double>(Clock::now() - t0).count();
        after = snapshot(postmaster, serverPids);
    }
    Result r;
    // The terminals' threads live for one round each, so this process's live threads at the end are the
    // in-process back office's (and the idle main thread); the rest of its time is the terminals'.
    const double inProcess = spent(before.threads, after.threads);
    r.wall = busy;
    r.backoffice = office.processes.empty() ? inProcess : spent(before.servers, after.servers);
    r.terminals = (after.self - before.self) - inProcess;
    r.postgres = spent(before.postgres, after.postgres);
    r.idle = after.idle - before.idle;
    r.iowait = after.iowait - before.iowait;
    std::map<std::string, std::vector<double>> all;
    size_t count = 0;
    for (auto &t : terminals) {
        for (auto &[command, v] : t->latencies) {
            all[command].insert(all[command].end(), v.begin(), v.end());
            count += v.size();
        }
        r.refused += t->refused;
        r.lost += t->lost;
    }
    r.commandsPerSecond = static_cast<double>(count) / busy;
    state.counters["commands_per_s"] = r.commandsPerSecond;
    state.counters["refused"] = r.refused;
    state.counters["lost"] = r.lost;
    for (const char *command : kCommands) {
        const std::string shortName = std::string(command).substr(4);
        r.p50p99[shortName] = {percentile(all[command], 0.50), percentile(all[command], 0.99)};
        state.counters["p99_" + shortName + "_ms"] = r.p50p99[shortName].second;
    }
    g_results[{engineName(engine), n}] = r;
}

// Few rounds for many terminals: each round is n sales of 9 commands.
void configure(benchmark::internal::Benchmark *b)
{
    for (auto [n, rounds] : {std::pair{1, 60}, {10, 12}, {50, 4}, {200, 2}, {500, 1}})
        b->Args({n, rounds});
    b->ArgNames({"terminals", "rounds"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Sell, sqlite, Engine::Sqlite)->Apply(configure);
BENCHMARK_CAPTURE(BM_Sell, postgres, Engine::Postgres)->Apply(configure);
BENCHMARK_CAPTURE(BM_Sell, postgres_2proc, Engine::PostgresTwoProcesses)->Apply(configure);

void printSummary()
{
    std::printf("\n| engine | N | commands/s | refused | lost |");
    std::vector<std::string> names;
    for (const char *c : kCommands)
        names.emplace_back(c + 4);
    std::sort(names.begin(), names.end()); // the order the results are kept in
    for (const auto &c : names)
        std::printf(" %s p50 / p99 ms |", c.c_str());
    std::printf("\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto &[key, r] : g_results) {
        std::printf("| %s | %d | %.0f | %d | %d |", key.first.c_str(), key.second, r.commandsPerSecond, r.refused, r.lost);
        for (const auto &[cmd, p] : r.p50p99)
            std::printf(" %.2f / %.2f |", p.first, p.second);
        std::printf("\n");
    }
    std::printf("\nWhere the time went (processor seconds over the measured rounds; the machine's cores "
                "give %ld s per wall second):\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("| engine | N | wall s | terminals | back office | PostgreSQL | idle | I/O wait |\n|---|---|---|---|---|---|---|---|\n");
    for (const auto &[key, r] : g_results)
        std::printf("| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", key.first.c_str(), key.second, r.wall,
                    r.terminals, r.backoffice, r.postgres, r.idle, r.iowait);
    std::printf("\nRatios PostgreSQL / SQLite (same run): commands/s; p99 of adicionarItem\n");
    for (const auto &[key, r] : g_results) {
        if (key.first == "sqlite")
            continue;
        auto base = g_results.find({"sqlite", key.second});
        if (base == g_results.end() || base->second.commandsPerSecond == 0)
            continue;
        std::printf("  %s N=%d: %.2fx throughput, %.2fx p99 adicionarItem (%.1f ms)\n", key.first.c_str(), key.second,
                    r.commandsPerSecond / base->second.commandsPerSecond,
                    r.p50p99.at("adicionarItem").second / std::max(0.001, base->second.p50p99.at("adicionarItem").second),
                    r.p50p99.at("adicionarItem").second);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    cluster().stop();
    return 0;
}
