// N simulated terminals, each selling over its own connection: open, five adds each followed by
// obterVenda, finish. Reports commands per second and p50/p99 latency; a bare ping is the baseline.
#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/Server.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace movira;
using Clock = std::chrono::steady_clock;

namespace {

class Terminal {
public:
    explicit Terminal(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
        json r = call("auth.login", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", ""}});
        m_token = r["data"]["token"];
    }
    ~Terminal() { close(m_fd); }

    json call(const std::string &command, const json &data)
    {
        std::string line = json{{"command", command}, {"data", data}, {"token", m_token}}.dump() + "\n";
        auto t0 = Clock::now();
        send(m_fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string reply;
        for (;;) {
            size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                reply = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                break;
            }
            char chunk[65536];
            ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("connection lost");
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        json r = json::parse(reply);
        if (r["status"] != "ok")
            throw std::runtime_error(command + ": " + r["message"].get<std::string>());
        return r;
    }

    void touchSale(int seed)
    {
        json v = call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", 1}, {"codcli", 0}, {"codfun", 0}});
        int codvnd = v["data"]["codvnd"];
        json sale;
        for (int k = 0; k < 5; ++k) {
            call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 1 + (seed * 5 + k) % 300}, {"qtde", 1 + k % 2}});
            sale = call("pdv.obterVenda", {{"codvnd", codvnd}});
        }
        double total = sale["data"]["vlrtotliq"].get<double>();
        call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", total + 10}}})},
                                    {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 1}, {"codctrlcx", 1}});
    }

    std::vector<double> latencies;

private:
    int m_fd = -1;
    std::string m_token;
    std::string m_buffer;
};

struct Backoffice {
    Backoffice()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "movira-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir = pattern;
        createDemoDatabaseFile(dir / "demo.sqlite", DemoSettings{});
        BackendConfig config;
        config.dataDir = dir;
        backend = std::make_unique<Backend>(config);
        ServerOptions options;
        options.port = 0;
        server = std::make_unique<Server>(*backend, options);
        server->listen();
        thread = std::thread([this] { server->run(); });
    }
    ~Backoffice()
    {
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

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

void reportLatencies(benchmark::State &state, std::vector<std::unique_ptr<Terminal>> &terminals, double seconds)
{
    std::vector<double> all;
    for (auto &t : terminals)
        all.insert(all.end(), t->latencies.begin(), t->latencies.end());
    state.counters["commands_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_us"] = percentile(all, 0.50);
    state.counters["p99_us"] = percentile(all, 0.99);
    state.counters["terminals"] = static_cast<double>(terminals.size());
}

// Baseline: one terminal, a bare ping round trip (no database).
void BM_PingBaseline(benchmark::State &state)
{
    Backoffice office;
    std::vector<std::unique_ptr<Terminal>> terminals;
    terminals.push_back(std::make_unique<Terminal>(office.server->port()));
    terminals[0]->latencies.clear();
    auto start = Clock::now();
    for (auto _ : state)
        terminals[0]->call("pdv.ping", json::object());
    reportLatencies(state, terminals, std::chrono::duration<double>(Clock::now() - start).count());
}
BENCHMARK(BM_PingBaseline)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One iteration: every terminal completes one touch sale (12 commands each), all at once.
void BM_TouchSale(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Backoffice office;
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < n; ++i)
        terminals.push_back(std::make_unique<Terminal>(office.server->port()));
    for (auto &t : terminals)
        t->latencies.clear();
    int round = 0;
    double busy = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] { terminals[static_cast<size_t>(i)]->touchSale(round * n + i); });
        for (auto &th : threads)
            th.join();
        busy += std::chrono::duration<double>(Clock::now() - t0).count();
        ++round;
    }
    reportLatencies(state, terminals, busy);
}
BENCHMARK(BM_TouchSale)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
