// A large product list from the socket into the store, against a bare JSON parse of the same bytes.
//
// The reply is a produtosPorGrupo answer of 5,000 products, each with an ~8 KB Base64 picture. Peak
// memory is counted by wrapping the C allocator of this program (every C++ and Qt allocation goes
// through it) and reported as a ratio to the reply's size.
#include "client/DataLoaders.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "host/Host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

// ---- Allocation accounting ----

extern "C" {
// glibc's own entry points, declared by hand because its headers do not offer them. The wrappers
// below must call these: calling malloc or free from inside themselves would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// Bytes live now, and the highest value since the last resetPeak(). Both are atomic because the
// reply server's thread and the host's worker allocate while the benchmark's thread reads them.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Counts the block's usable size, not the size asked for, since free() is given only the pointer
// and has to subtract the same number.
void noteAlloc(void* p)
{
    if (!p)
        return;
    const long long now = g_current.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
    // has stored one at least as high. With now 700 and peak 500, a rival's 900 makes the exchange
    // fail, peak becomes 900 and the loop stops.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
// Must run before the block is released, because the size is read from the block itself.
void noteFree(void* p)
{
    if (p)
        g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
// The peak restarts from the bytes already live, not from zero, so peak minus a base read just
// before is the growth of one round: base 50 MB and peak 90 MB give 40 MB.
void resetPeak()
{
    g_peak.store(g_current.load());
}
} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    noteAlloc(p);
    return p;
}
void* calloc(size_t a, size_t b)
{
    void* p = __libc_calloc(a, b);
    noteAlloc(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    // The old size is taken off first, since the block may be moved or freed by the call. A null
    // result with n == 0 means glibc freed the block, so nothing is added back.
    noteFree(old);
    void* p = __libc_realloc(old, n);
    if (p)
        noteAlloc(p);
    else if (old && n)
        noteAlloc(old); // failed: the old block stays
    return p;
}
void free(void* p)
{
    noteFree(p);
    __libc_free(p);
}
void* memalign(size_t align, size_t n)
{
    void* p = __libc_memalign(align, n);
    noteAlloc(p);
    return p;
}
void* aligned_alloc(size_t align, size_t n)
{
    // Goes through the wrapper above, which does the counting; noting the block here too would
    // count it twice.
    return memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n)
{
    // The failure is reported as the return value, and *out is left untouched.
    void* p = memalign(align, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

using namespace tarvio;
using namespace tarvio::client;

namespace {

constexpr int kProdutos = 5000;
// 5,000 pictures of 8,192 characters make 40,960,000 bytes, so pictures are nearly the whole
// reply.
constexpr int kPictureBytes = 8 * 1024;

const std::string& replyLine()
{
    // Built once, on the first call, and kept until exit. Callers ask for it before their first
    // base reading, so it weighs on base and peak alike.
    static const std::string line = [] {
        // A fixed seed gives the same bytes on every run, which keeps results comparable.
        std::mt19937 rng(42);
        static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        nlohmann::json produtos = nlohmann::json::array();
        for (int i = 1; i <= kProdutos; ++i) {
            std::string img(kPictureBytes, 'A');
            for (auto& c : img)
                c = b64[rng() % 64];
            // Product 250 costs 1.5 + 50 = 51.5. The bar code has 13 digits for every i: product 1
            // gets 7891000000001.
            produtos.push_back({{"cod", i},
                                {"nome", "Produto " + std::to_string(i)},
                                {"vlrvnd", 1.5 + i % 100},
                                {"codund", "UN"},
                                {"img", std::move(img)},
                                {"codbrras", "789" + std::to_string(1000000000 + i)}});
        }
        nlohmann::json reply = {{"status", "ok"}, {"message", nullptr}, {"data", {{"produtos", std::move(produtos)}}}};
        // dump() without indentation writes no line break, so this one alone marks the end of the
        // reply.
        return reply.dump() + "\n";
    }();
    return line;
}

// A loopback server that answers every request line with the same reply line.
class ReplyServer {
public:
    ReplyServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname() below reads which one it was.
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ReplyServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        // Only shut down here, to wake a blocked recv(); serve() closes the descriptor itself. The
        // thread has to be joined before its std::thread member is destroyed.
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        const std::string& reply = replyLine();
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            m_client = fd;
            char buf[4096];
            std::string pending;
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                // TCP keeps no line boundaries, so partial requests wait here. Receiving "a\nb\nc"
                // sends two replies and leaves "c" for the next read.
                pending.append(buf, size_t(n));
                while (pending.find('\n') != std::string::npos) {
                    pending.erase(0, pending.find('\n') + 1);
                    size_t sent = 0;
                    while (sent < reply.size()) {
                        // send() may take only part of a reply this large, so the loop goes on
                        // from the offset. MSG_NOSIGNAL turns a closed peer into an error instead
                        // of a signal that ends the program.
                        const ssize_t w = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                        if (w <= 0)
                            break;
                        sent += size_t(w);
                    }
                }
            }
            ::close(fd);
            m_client = -1;
        }
    }

    int m_listen = -1;
    std::atomic<int> m_client{-1};
    int m_port = 0;
    std::thread m_thread;
};

template <class F>
bool spinUntil(F done)
{
    // done() is tested before the deadline, so an answer that arrives just as the time runs out
    // still counts.
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Sleeps until the host's answer is posted; no busy polling to skew the CPU figures.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// loaders and done are held by reference and must outlive the coroutine, which resumes from the
// event loop run by spinUntil().
QCoro::Task<> load(DataLoaders& loaders, bool& done)
{
    co_await loaders.carregarProdutos(std::nullopt);
    done = true;
}

QCoro::Task<> open(ServerClient& client, int port, bool& done)
{
    co_await client.connect(QStringLiteral("127.0.0.1"), port);
    done = true;
}

// peak is the growth above the round's base, so 82 MB over a 41 MB reply is reported as 2.
void reportMemory(benchmark::State& state, long long peak)
{
    const double reply = double(replyLine().size());
    state.counters["reply_MB"] = reply / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_reply"] = double(peak) / reply;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(replyLine().size()));
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& bytes = replyLine();
    long long peak = 0;
    for (auto _ : state) {
        const long long base = g_current.load();
        resetPeak();
        auto doc = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(doc);
        // Read while doc is still alive; it is freed at the end of the round, before the next base
        // is taken. The largest round is reported.
        peak = std::max(peak, g_peak.load() - base);
    }
    reportMemory(state, peak);
}

void BM_SocketToStore(benchmark::State& state)
{
    // Builds the reply now, so that its cost falls outside the measured rounds.
    replyLine();
    // Declared before the host and the client, hence destroyed after them.
    ReplyServer server;
    auto hostBridge = host::makeHost();
    HostBridge bridge(*hostBridge);
    ServerClient client(bridge);
    SessionStore session;
    Notifications notifications;
    DataLoaders loaders(client, session, notifications);
    bool connected = false;
    auto c = open(client, server.port(), connected);
    if (!spinUntil([&] { return connected; })) {
        state.SkipWithError("could not connect");
        return;
    }
    long long peak = 0;
    for (auto _ : state) {
        session.setProdutos({}, false); // the previous list is not part of this round
        const long long base = g_current.load();
        resetPeak();
        bool done = false;
        auto task = load(loaders, done);
        if (!spinUntil([&] { return done; })) {
            state.SkipWithError("no answer");
            return;
        }
        peak = std::max(peak, g_peak.load() - base);
        // done only says that the coroutine ended. The count and the absence of notifications show
        // that the list came through, so a failed load is not reported as a fast one.
        if (session.produtos().size() != kProdutos || notifications.count() != 0) {
            state.SkipWithError("the list did not arrive whole");
            return;
        }
    }
    reportMemory(state, peak);
    client.disconnect();
}

// Our own share: reply already parsed, into records and the store.
void BM_ParsedToStore(benchmark::State& state)
{
    const std::string& bytes = replyLine();
    SessionStore session;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.setProdutos({}, false);
        nlohmann::json reply = nlohmann::json::parse(bytes);
        state.ResumeTiming();
        // Taken after the parse, so the parsed document is part of the base and the peak shows
        // only what the conversion and the store add to it.
        const long long base = g_current.load();
        resetPeak();
        CommandResponse r = CommandResponse::fromJson(std::move(reply));
        session.setProdutos(takeListFrom<Produto>(r.data, "produtos"), false);
        peak = std::max(peak, g_peak.load() - base);
    }
    reportMemory(state, peak);
}

} // namespace

// Process CPU time counts the host's worker thread too; wall time also counts the loopback transfer.
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_ParsedToStore)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_SocketToStore)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    // The application object must exist before the benchmarks run, since spinUntil() depends on
    // its event processing.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
