// One send_command exchange through the bridge and its worker thread, against a bare blocking socket
// ping-pong of the same bytes, on loopback. Prints the ratio of the two medians at the end.
#include "host/Host.h"
#include "host/ServerLink.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kReply = "{\"message\":\"\",\"status\":\"ok\",\"valid\":true}\n";
const std::string kParams = "{\"codvnd\":15,\"qtde\":2}";
double pairedRatio = 0;
double pairedMeanRatio = 0;
double pairedP90Ratio = 0;

// Answers every line of every connection with kReply, each connection on a thread of its own.
class ReplyServer {
public:
    ReplyServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                std::thread([client] {
                    serve(client);
                    ::close(client);
                }).detach();
            }
        });
    }
    ~ReplyServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    static void serve(int client)
    {
        char buffer[8192];
        for (;;) {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] == '\n' && ::send(client, kReply.data(), kReply.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        }
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

ReplyServer& server()
{
    static ReplyServer instance;
    return instance;
}

void BM_BareSocketPingPong(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server().port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string request = tarvio::host::buildRequestLine("pdv.adicionarItem", kParams, "abc");
    char buffer[8192];
    for (auto _ : state) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        for (;;) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(count)))
                break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    ::close(fd);
}

void BM_HostSendCommand(benchmark::State& state)
{
    auto host = tarvio::host::makeHost();
    if (!host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", server().port()}}).ok) {
        state.SkipWithError("connect_server failed");
        return;
    }
    const tarvio::host::json args = {{"token", "abc"}, {"command", "pdv.adicionarItem"}, {"params", kParams}};
    for (auto _ : state) {
        tarvio::host::Outcome outcome = host->invoke("send_command", args);
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

// The server link's own work on the calling thread, without the bridge: request built anew, second
// handle, UTF-8 check, reply parsed.
void BM_LinkOnCallerThread(benchmark::State& state)
{
    tarvio::host::TcpState tcp;
    const tarvio::host::LinkSettings settings;
    if (!tarvio::host::connectServer(tcp, settings, "127.0.0.1", server().port()).ok) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        tarvio::host::Outcome outcome = tarvio::host::sendCommand(tcp, settings, "abc", "pdv.adicionarItem", kParams);
        benchmark::DoNotOptimize(outcome);
    }
}

// The worker-thread hop alone (a command that touches no network): the part of the ratio that is
// thread hand-over rather than work.
void BM_BridgeHopOnly(benchmark::State& state)
{
    auto host = tarvio::host::makeHost();
    const tarvio::host::json args = tarvio::host::json::object();
    for (auto _ : state) {
        tarvio::host::Outcome outcome = host->invoke("disconnect_server", args);
        benchmark::DoNotOptimize(outcome);
    }
}

// The machine is shared and its load changes from one millisecond to the next: exchanges of the two kinds
// taken in turn, each timed alone, meet the same load, and the ratio of their medians is steadier than
// that of two benchmarks run one after the other.
void BM_PairedHostAndBare(benchmark::State& state)
{
    auto host = tarvio::host::makeHost();
    if (!host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", server().port()}}).ok) {
        state.SkipWithError("connect_server failed");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server().port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string request = tarvio::host::buildRequestLine("pdv.adicionarItem", kParams, "abc");
    const tarvio::host::json args = {{"token", "abc"}, {"command", "pdv.adicionarItem"}, {"params", kParams}};
    std::vector<double> bare, through;
    char buffer[8192];
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        for (;;) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(count)))
                break;
        }
        const auto t1 = Clock::now();
        tarvio::host::Outcome outcome = host->invoke("send_command", args);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(outcome);
        bare.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        through.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    ::close(fd);
    // Under load the two kinds differ less in their typical exchange than in their slow ones (a thread
    // that waits a whole time slice for a core): the mean and the 90th percentile show that tail.
    auto quantile = [](std::vector<double>& v, double q) {
        const auto rank = std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q));
        const auto at = v.begin() + static_cast<long>(rank);
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };
    const double bMean = mean(bare), hMean = mean(through);
    const double bP90 = quantile(bare, 0.9), hP90 = quantile(through, 0.9);
    const double b = quantile(bare, 0.5), h = quantile(through, 0.5);
    state.counters["bare_us"] = b;
    state.counters["host_us"] = h;
    state.counters["ratio"] = h / b;
    state.counters["mean_ratio"] = hMean / bMean;
    state.counters["p90_ratio"] = hP90 / bP90;
    pairedRatio = h / b;
    pairedMeanRatio = hMean / bMean;
    pairedP90Ratio = hP90 / bP90;
}
BENCHMARK(BM_PairedHostAndBare)->Iterations(4000)->UseManualTime();

BENCHMARK(BM_BareSocketPingPong)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_HostSendCommand)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_LinkOnCallerThread)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_BridgeHopOnly)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();

// Keeps the medians so the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    // The machine is shared: interleave the repetitions of the benchmarks so a change of load hits all
    // of them alike and the ratio of medians stays meaningful. Flags given on the command line win.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.medians.find("BM_BareSocketPingPong");
    const auto host = reporter.medians.find("BM_HostSendCommand");
    if (bare != reporter.medians.end() && host != reporter.medians.end() && bare->second > 0)
        std::cout << "median ratio send_command through the host / bare socket ping-pong: "
                  << host->second / bare->second << "x (goal <= 1.3x)\n";
    const auto direct = reporter.medians.find("BM_LinkOnCallerThread");
    if (bare != reporter.medians.end() && direct != reporter.medians.end() && bare->second > 0)
        std::cout << "median server link on the caller's thread / bare socket ping-pong: "
                  << direct->second / bare->second << "x\n";
    const auto hop = reporter.medians.find("BM_BridgeHopOnly");
    if (bare != reporter.medians.end() && hop != reporter.medians.end() && bare->second > 0)
        std::cout << "median worker-thread hop alone / bare socket ping-pong: " << hop->second / bare->second << "x\n";
    if (pairedRatio > 0)
        std::cout << "median ratio send_command through the host / bare, taken in turn: " << pairedRatio
                  << "x (mean " << pairedMeanRatio << "x, 90th percentile " << pairedP90Ratio << "x)\n";
    benchmark::Shutdown();
    return 0;
}
