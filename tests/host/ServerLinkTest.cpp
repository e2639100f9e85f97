// The server link against real loopback servers that misbehave on purpose.
#include "host/Host.h"
#include "tests/host/ScriptedServer.h"
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using tarvio::host::Bridge;
using tarvio::host::HostOptions;
using tarvio::host::json;
using tarvio::host::makeHost;
using tarvio::host::Outcome;
using tarvio::test::Gate;
using tarvio::test::OsCondition;
using tarvio::test::osText;
using tarvio::test::Peer;
using tarvio::test::ScriptedServer;

namespace {

// Tests that meet a time-out on purpose pass a short one; every other test gets a receive time-out long
// enough for a loaded machine, which it never waits for.
HostOptions quickOptions(std::chrono::milliseconds receive = 10000ms)
{
    HostOptions options;
    options.receiveTimeout = receive;
    options.sendTimeout = 5000ms;
    return options;
}

json connectArgs(std::uint16_t port, const std::string& host = "127.0.0.1")
{
    return {{"host", host}, {"port", port}};
}

json sendArgs(const std::string& params = "{}", const std::string& command = "pdv.ping", const std::string& token = "")
{
    return {{"token", token}, {"command", command}, {"params", params}};
}

// Answers every further request line of the connection with {"next":1}.
void answerTheRest(Peer& peer)
{
    while (peer.readLine())
        peer.send("{\"next\":1}\n");
}

std::string describe(const Outcome& outcome)
{
    return outcome.ok ? "ok " + outcome.value.dump() : "error " + outcome.error;
}

// After the link shut a connection down, writing fails at once; which of the two texts the system gives
// depends on whether the server's late bytes reached the closed socket first. Both name a lost connection.
bool isLostOnWrite(const Outcome& outcome)
{
    const auto texts = tarvio::test::lostOnWriteTexts();
    return !outcome.ok && std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return outcome.error == "Erro ao enviar comando: " + text;
    });
}

} // namespace

// --- One exchange against a server that answers in a given way, then the exchange after it. ---

struct ExchangeCase {
    const char* name;
    std::function<void(Peer&)> answer; // what the server does after reading the request line
    std::optional<json> firstValue;     // expected success value of the first exchange
    std::string firstError;             // else: expected failure text (exact, or prefix when firstErrorIsPrefix)
    bool firstErrorIsPrefix = false;
    std::string firstErrorSuffix;
    enum class Next { Answered, Fails, LostOnWrite } next; // what the following exchange gives
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTest, FirstReplyAndTheNext)
{
    const ExchangeCase& c = GetParam();
    if (c.name == std::string("reset") && tarvio::test::runningUnderWine())
        GTEST_SKIP() << "Wine closes a socket with SO_LINGER 0 without sending a reset: the client reads an end "
                        "of stream, never WSAECONNRESET";
    ScriptedServer server([&c](Peer& peer, int) {
        if (!peer.readLine())
            return;
        c.answer(peer);
        answerTheRest(peer);
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);

    const Outcome first = host->invoke("send_command", sendArgs());
    if (c.firstValue) {
        ASSERT_TRUE(first.ok) << describe(first);
        EXPECT_EQ(first.value, *c.firstValue);
    } else {
        ASSERT_FALSE(first.ok) << describe(first);
        if (c.firstErrorIsPrefix) {
            EXPECT_EQ(first.error.rfind(c.firstError, 0), 0u) << first.error;
            EXPECT_TRUE(first.error.size() >= c.firstErrorSuffix.size()
                        && first.error.compare(first.error.size() - c.firstErrorSuffix.size(),
                                               c.firstErrorSuffix.size(), c.firstErrorSuffix) == 0)
                << first.error;
        } else {
            EXPECT_EQ(first.error, c.firstError);
        }
    }

    const Outcome second = host->invoke("send_command", sendArgs());
    switch (c.next) {
    case ExchangeCase::Next::Answered:
        ASSERT_TRUE(second.ok) << describe(second);
        EXPECT_EQ(second.value, json({{"next", 1}}));
        break;
    case ExchangeCase::Next::Fails:
        EXPECT_FALSE(second.ok) << describe(second);
        break;
    case ExchangeCase::Next::LostOnWrite:
        EXPECT_TRUE(isLostOnWrite(second)) << describe(second);
        break;
    }
}

const std::string kHugeText(3 * 1024 * 1024 + 17, 'x');

INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeTest,
    ::testing::Values(
        ExchangeCase{"plain", [](Peer& p) { p.send("{\"status\":\"ok\"}\n"); }, json{{"status", "ok"}}, "", false, "",
                     ExchangeCase::Next::Answered},
        ExchangeCase{"crlf", [](Peer& p) { p.send("{\"status\":\"ok\"}\r\n"); }, json{{"status", "ok"}}, "", false, "",
                     ExchangeCase::Next::Answered},
        ExchangeCase{"blanks_around", [](Peer& p) { p.send(" \t[1,\"á\"] \r\r\n"); }, json::array({1, "á"}), "", false,
                     "", ExchangeCase::Next::Answered},
        ExchangeCase{"two_lines_one_segment", [](Peer& p) { p.send("{\"a\":1}\n{\"b\":2}\n"); }, json{{"a", 1}}, "",
                     false, "", ExchangeCase::Next::Answered},
        ExchangeCase{"in_pieces",
                     [](Peer& p) {
                         p.send("{\"sta");
                         p.send("tus\":");
                         p.send("\"ok\"}\n");
                     },
                     json{{"status", "ok"}}, "", false, "", ExchangeCase::Next::Answered},
        ExchangeCase{"huge_line", [](Peer& p) { p.send("\"" + kHugeText + "\"\n"); }, json(kHugeText), "", false, "",
                     ExchangeCase::Next::Answered},
        ExchangeCase{"not_utf8", [](Peer& p) { p.send("{\"empresa\":\"Caf\xE9\"}\n"); }, std::nullopt,
                     "Erro ao ler resposta: stream did not contain valid UTF-8", false, "",
                     ExchangeCase::Next::Answered},
        ExchangeCase{"not_json", [](Peer& p) { p.send("ERRO\r\n"); }, std::nullopt,
                     "Erro ao parsear resposta JSON: parse error at line 1, column 1", true, " — conteúdo: ERRO",
                     ExchangeCase::Next::Answered},
        ExchangeCase{"trailing_garbage", [](Peer& p) { p.send("{\"a\":1} x\n"); }, std::nullopt,
                     "Erro ao parsear resposta JSON: parse error at line 1, column 9", true,
                     " — conteúdo: {\"a\":1} x", ExchangeCase::Next::Answered},
        ExchangeCase{"too_deep", [](Peer& p) { p.send(std::string(5000, '[') + std::string(5000, ']') + "\n"); },
                     std::nullopt, "Erro ao parsear resposta JSON: parse error at line 1, column 129: recursion limit",
                     true, std::string(5000, ']'), ExchangeCase::Next::Answered},
        ExchangeCase{"only_line_end", [](Peer& p) { p.send("\r\n"); }, std::nullopt, "Resposta vazia do servidor",
                     false, "", ExchangeCase::Next::Answered},
        // A server that closed has gone away: the next exchange fails at once as a lost connection.
        ExchangeCase{"close_without_answer", [](Peer& p) { p.close(); }, std::nullopt, "Resposta vazia do servidor",
                     false, "", ExchangeCase::Next::LostOnWrite},
        ExchangeCase{"answer_then_close_without_line_feed",
                     [](Peer& p) {
                         p.send("{\"fim\":true}");
                         p.close();
                     },
                     json{{"fim", true}}, "", false, "", ExchangeCase::Next::LostOnWrite},
        ExchangeCase{"huge_line_then_close",
                     [](Peer& p) {
                         p.send("\"" + kHugeText + "\"");
                         p.close();
                     },
                     json(kHugeText), "", false, "", ExchangeCase::Next::LostOnWrite},
        ExchangeCase{"close_in_the_middle_of_the_reply",
                     [](Peer& p) {
                         p.send("{\"status\":\"o");
                         p.close();
                     },
                     std::nullopt, "Erro ao parsear resposta JSON: parse error at line 1, column 13", true,
                     " (connection closed by the server) — conteúdo: {\"status\":\"o", ExchangeCase::Next::LostOnWrite},
        ExchangeCase{"garbage_then_close",
                     [](Peer& p) {
                         p.send("ERRO");
                         p.close();
                     },
                     std::nullopt, "Erro ao parsear resposta JSON: parse error at line 1, column 1", true,
                     " (connection closed by the server) — conteúdo: ERRO", ExchangeCase::Next::LostOnWrite},
        ExchangeCase{"reset", [](Peer& p) { p.reset(); }, std::nullopt,
                     "Erro ao ler resposta: " + osText(OsCondition::ConnectionReset), false, "",
                     ExchangeCase::Next::LostOnWrite}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// The reply is read through the connection's own handle: an exchange needs no descriptor of its own, so a
// process that has run out of them still gets its replies, each to its own request.
TEST(ServerLinkHandle, AnExchangeNeedsNoNewDescriptor)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own runtime needs descriptors (to read the memory map, to report); with none left
    // it reports faults of its own instead of the link's.
    GTEST_SKIP() << "descriptor exhaustion is not tested under a sanitizer";
#endif
    ScriptedServer server([](Peer& peer, int) {
        for (int n = 1; peer.readLine(); ++n)
            peer.send("{\"reply\":" + std::to_string(n) + "}\n");
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    // The connect is done once the system has queued the connection; the server's own accept needs a
    // descriptor too, so it must have happened before they run out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.accepted() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.accepted(), 1);

    // Allow no handle beyond those open now.
    Outcome first;
    Outcome second;
    if (auto whyNot = tarvio::test::runOutOfHandlesWhile([&] {
            first = host->invoke("send_command", sendArgs());
            second = host->invoke("send_command", sendArgs());
        }))
        GTEST_SKIP() << *whyNot;

    EXPECT_EQ(describe(first), "ok {\"reply\":1}");
    EXPECT_EQ(describe(second), "ok {\"reply\":2}");
}

// --- Time-outs: a late reply must never become the reply of the next request. ---

TEST(ServerLinkTimeout, LateReplyIsNeverTakenAsTheNextReply)
{
    Gate clientTimedOut;
    ScriptedServer server([&](Peer& peer, int index) {
        if (index == 0) {
            if (!peer.readLine())
                return;
            clientTimedOut.wait();
            peer.send("{\"reply\":\"late\"}\n");
            answerTheRest(peer);
        } else {
            answerTheRest(peer);
        }
    });
    auto host = makeHost(quickOptions(200ms));
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);

    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())),
              "error Erro ao ler resposta: " + osText(OsCondition::TimedOut));
    clientTimedOut.open();

    // The connection stays stored (not "Não conectado") but is shut down: the next exchange fails with
    // a lost-connection text instead of handing over {"reply":"late"}.
    const Outcome next = host->invoke("send_command", sendArgs());
    EXPECT_TRUE(isLostOnWrite(next)) << describe(next);

    // A new connection serves normally again.
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
}

TEST(ServerLinkTimeout, AWriteThatTimesOutNeverLeavesHalfARequestForTheNextOne)
{
    Gate writeFailed;
    ScriptedServer server([&](Peer& peer, int) {
        // Reads nothing until the client gave up writing; reading the 8 MB request takes the client long
        // under a sanitizer on a busy machine, so the usual bound is too short here.
        writeFailed.wait(std::chrono::minutes(3));
        answerTheRest(peer);
    });
    HostOptions options = quickOptions();
    options.sendTimeout = 200ms;
    auto host = makeHost(options);
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);

    // Far more than the socket buffers hold while the server is not reading.
    const std::string params = "\"" + std::string(8 * 1024 * 1024, 'x') + "\"";
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs(params))),
              "error Erro ao enviar comando: " + osText(OsCondition::TimedOut));
    writeFailed.open();

    // The rest of the big line must not be followed by this request as if it were one line.
    const Outcome next = host->invoke("send_command", sendArgs());
    EXPECT_TRUE(isLostOnWrite(next)) << describe(next);
}

// The whole wait for a reply is bounded by the receive time-out from the moment the request went out,
// whatever keeps the wait going: a server that trickles bytes, or signals that interrupt the read. Each
// server would complete its reply 2 s after the request, long after the 700 ms time-out, while no single
// wait for data is as long as the time-out.
struct TrickleCase {
    const char* name;
    bool bytes;   // the server sends a blank every 150 ms
    bool signals; // the host's worker is interrupted by a signal every 150 ms
};

void PrintTo(const TrickleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyDeadlineTest : public ::testing::TestWithParam<TrickleCase> {};

#if defined(__linux__)
extern "C" void ignoreSignal(int) {}

// The thread id of this process's host worker (named "tarvio-host"), or 0.
pid_t hostWorkerThread()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "tarvio-host")
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}
#endif

TEST_P(ReplyDeadlineTest, TheWholeReplyIsBoundedFromTheSend)
{
    const TrickleCase& c = GetParam();
#if !defined(__linux__)
    if (c.signals)
        GTEST_SKIP() << "interrupting a thread's wait with a signal is a POSIX matter";
#endif
    Gate clientDone;
    ScriptedServer server([&](Peer& peer, int index) {
        if (index > 0 || !peer.readLine())
            return;
        for (int tick = 0; tick < 13 && !clientDone.isOpen(); ++tick) {
            std::this_thread::sleep_for(150ms); // the server's pace, not a wait of the test
            if (c.bytes)
                peer.send(" ");
        }
        peer.send("{\"late\":true}\n");
        answerTheRest(peer);
    });
    auto host = makeHost(quickOptions(700ms));
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);

    std::atomic<bool> replied{false};
    std::thread interrupter;
#if defined(__linux__)
    struct sigaction action {};
    action.sa_handler = ignoreSignal; // no SA_RESTART: a read with a time-out returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, nullptr), 0);
    const pid_t worker = hostWorkerThread();
    ASSERT_NE(worker, 0);
    if (c.signals)
        interrupter = std::thread([&] {
            while (!replied.load()) {
                std::this_thread::sleep_for(150ms);
                syscall(SYS_tgkill, getpid(), worker, SIGUSR2);
            }
        });
#endif
    const Outcome outcome = host->invoke("send_command", sendArgs());
    replied = true;
    clientDone.open();
    if (interrupter.joinable())
        interrupter.join();
    // The no-op handler stays for the rest of the process: the interrupter's last signal may still be
    // pending on the worker, and delivered under the default action it would end the test program.
    EXPECT_EQ(describe(outcome), "error Erro ao ler resposta: " + osText(OsCondition::TimedOut));
    // What the server sends later is never the reply of the next request.
    const Outcome next = host->invoke("send_command", sendArgs());
    EXPECT_TRUE(isLostOnWrite(next)) << describe(next);
}

INSTANTIATE_TEST_SUITE_P(Trickles, ReplyDeadlineTest,
                         ::testing::Values(TrickleCase{"a_byte_now_and_then", true, false},
                                           TrickleCase{"signals_interrupt_the_wait", false, true}),
                         [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

// --- The request line on the wire. ---

TEST(ServerLinkWire, PingWithEmptyTokenIsExactly43BytesAndALineFeed)
{
    ScriptedServer server([](Peer& peer, int) {
        if (peer.readLine())
            peer.send("{\"status\":\"ok\",\"valid\":true}\n");
        answerTheRest(peer);
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    ASSERT_TRUE(host->invoke("send_command", sendArgs("{}", "pdv.ping", "")).ok);
    ASSERT_EQ(server.received().size(), 1u);
    const std::string expected = "{\"command\":\"pdv.ping\",\"data\":{},\"token\":\"\"}";
    ASSERT_EQ(expected.size(), 43u);
    EXPECT_EQ(server.received()[0], expected + "\n");
}

TEST(ServerLinkWire, ParamsAreRewrittenSortedAndCommandAndTokenGoAsGiven)
{
    ScriptedServer server([](Peer& peer, int) { answerTheRest(peer); });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    ASSERT_TRUE(host->invoke("send_command", sendArgs("{\"qtde\":2,\"codvnd\":15}", "pdv.adicionarItem", "tök/\"1\"")).ok);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0],
              "{\"command\":\"pdv.adicionarItem\",\"data\":{\"codvnd\":15,\"qtde\":2},\"token\":\"tök/\\\"1\\\"\"}\n");
}

// --- Opening and closing. ---

TEST(ServerLinkConnect, SendBeforeConnectAndAfterDisconnectIsNotConnected)
{
    ScriptedServer server([](Peer& peer, int) {
        answerTheRest(peer);
    });
    auto host = makeHost(quickOptions());
    EXPECT_EQ(describe(host->invoke("disconnect_server", json::object())), "ok null");
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "error Não conectado ao servidor");
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    EXPECT_EQ(describe(host->invoke("disconnect_server", json::object())), "ok null");
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "error Não conectado ao servidor");
    EXPECT_EQ(server.received().size(), 1u); // nothing written while not connected
}

TEST(ServerLinkConnect, ReconnectClosesTheOldConnectionWithoutAMessage)
{
    Gate oldClosed;
    std::atomic<bool> oldGotExtraBytes{false};
    ScriptedServer server([&](Peer& peer, int index) {
        if (index == 0) {
            if (peer.readLine())
                peer.send("{\"conn\":0}\n");
            if (peer.readLine())
                oldGotExtraBytes = true; // anything sent at close would show up here
            oldClosed.open();
        } else {
            while (peer.readLine())
                peer.send("{\"conn\":1}\n");
        }
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"conn\":0}");
    // The server serves one connection at a time: the new one is answered only once the old one ended.
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_TRUE(oldClosed.wait());
    EXPECT_FALSE(oldGotExtraBytes.load());
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"conn\":1}");
}

TEST(ServerLinkConnect, FailedConnectKeepsTheConnectionInUse)
{
    ScriptedServer server([](Peer& peer, int) { answerTheRest(peer); });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);

    const std::uint16_t refused = tarvio::test::closedPort();
    EXPECT_EQ(describe(host->invoke("connect_server", connectArgs(refused))),
              "error Erro ao conectar em 127.0.0.1:" + std::to_string(refused) + ": " + osText(OsCondition::ConnectionRefused));

    const Outcome unresolved = host->invoke("connect_server", connectArgs(4567, "nao-existe.invalid"));
    ASSERT_FALSE(unresolved.ok);
    EXPECT_EQ(unresolved.error.rfind("Erro ao conectar em nao-existe.invalid:4567: ", 0), 0u) << unresolved.error;
    EXPECT_NE(unresolved.error.find("(os error "), std::string::npos) << unresolved.error;

    // A name with a NUL inside must not be cut short to "127.0.0.1" and connect there.
    const std::string withNul("127.0.0.1\0.example", 17);
    EXPECT_EQ(describe(host->invoke("connect_server", connectArgs(server.port(), withNul))),
              "error Erro ao conectar em " + withNul + ":" + std::to_string(server.port())
                  + ": data provided contains a nul byte");

    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    EXPECT_EQ(server.accepted(), 1);
}

TEST(ServerLinkConnect, HostNamesAndLiteralAddressesConnect)
{
    ScriptedServer server([](Peer& peer, int) { answerTheRest(peer); });
    auto host = makeHost(quickOptions());
    for (const char* name : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(name);
        const Outcome connected = host->invoke("connect_server", connectArgs(server.port(), name));
        ASSERT_TRUE(connected.ok) << connected.error;
        EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    }
    // A bracketed IPv6 literal goes straight to a connect attempt (nobody listens there on IPv6): the
    // failure is the system's connect error, never a resolver error (whose codes are negative).
    const Outcome v6 = host->invoke("connect_server", connectArgs(server.port(), "[::1]"));
    ASSERT_FALSE(v6.ok);
    EXPECT_EQ(v6.error.rfind("Erro ao conectar em [::1]:" + std::to_string(server.port()) + ": ", 0), 0u) << v6.error;
    EXPECT_EQ(v6.error.find("(os error -"), std::string::npos) << v6.error;
}

TEST(ServerLinkConnect, TheConnectionIsNotInheritedByChildProcesses)
{
    ScriptedServer server([](Peer& peer, int) { answerTheRest(peer); });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    ASSERT_TRUE(host->invoke("send_command", sendArgs()).ok);
    // Every socket of this process (the test server's included) must stay out of child processes.
    const auto sockets = tarvio::test::socketsOfThisProcess();
    if (!sockets)
        GTEST_SKIP() << "this system cannot list the process's sockets";
    for (const auto& [name, inherited] : sockets->handles)
        EXPECT_FALSE(inherited) << name;
    const int count = static_cast<int>(sockets->handles.size());
    EXPECT_GE(count, 3); // listener, server side, client side
}

TEST(ServerLinkConnect, ATimeOutThatCannotBeSetFailsWithTheBareTextAndKeepsTheOldConnection)
{
    ScriptedServer server([](Peer& peer, int) { answerTheRest(peer); });
    auto good = makeHost(quickOptions());
    ASSERT_TRUE(good->invoke("connect_server", connectArgs(server.port())).ok);

    auto bad = makeHost(quickOptions(0ms));
    EXPECT_EQ(describe(bad->invoke("connect_server", connectArgs(server.port()))),
              "error cannot set a 0 duration timeout");
    EXPECT_EQ(describe(bad->invoke("send_command", sendArgs())), "error Não conectado ao servidor");
}

// --- The idle connection: a server that goes away between commands is noticed at once. ---

// What the host tells of a connection lost while no command used it.
class LinkLostRecorder {
public:
    void attach(Bridge& host)
    {
        host.setLinkLostListener([this](const std::string& reason) {
            {
                std::lock_guard lock(m_mutex);
                m_reasons.push_back(reason);
            }
            told.open();
        });
    }
    std::vector<std::string> reasons()
    {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }
    Gate told;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_reasons;
};

struct IdleCase {
    const char* name;
    std::function<void(Peer&)> act; // what the server does after answering the first request
    const char* reasonStart;
};

void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class IdleLinkTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleLinkTest, NewsOfTheConnectionComesAtOnceAndTheNextRequestNeverGoesOut)
{
    const IdleCase& c = GetParam();
    if (c.name == std::string("reset") && tarvio::test::runningUnderWine())
        GTEST_SKIP() << "Wine closes a socket with SO_LINGER 0 without sending a reset";
    Gate firstAnswered;
    ScriptedServer server([&](Peer& peer, int index) {
        if (index == 0) {
            if (!peer.readLine())
                return;
            peer.send("{\"first\":1}\n");
            // After the client has its reply: bytes sent with it would go with the reply's read.
            firstAnswered.wait();
            c.act(peer);
            while (peer.readLine()) {
            } // anything the client still sends is recorded, never answered
        } else {
            answerTheRest(peer);
        }
    });
    LinkLostRecorder recorder;
    auto host = makeHost(quickOptions());
    recorder.attach(*host);
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"first\":1}");
    firstAnswered.open();

    // Told without any command or heartbeat asking: a bound of seconds, where the heartbeat takes 30.
    ASSERT_TRUE(recorder.told.wait(5s)) << "no news of the connection the server gave up";
    ASSERT_EQ(recorder.reasons().size(), 1u);
    EXPECT_EQ(recorder.reasons().front().rfind(c.reasonStart, 0), 0u) << recorder.reasons().front();

    // The connection stays stored, shut down: the next request fails as a lost connection, unsent, and
    // nothing the server sent unasked is taken as its reply.
    const Outcome next = host->invoke("send_command", sendArgs());
    EXPECT_TRUE(isLostOnWrite(next)) << describe(next);
    EXPECT_EQ(server.received().size(), 1u);

    // A new connection serves normally, and dropping it on request is no news.
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    ASSERT_TRUE(host->invoke("disconnect_server", json::object()).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "error Não conectado ao servidor");
    EXPECT_EQ(recorder.reasons().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ServerGoesAway, IdleLinkTest,
    ::testing::Values(IdleCase{"closed", [](Peer& p) { p.close(); }, "O servidor encerrou a conexão."},
                      IdleCase{"reset", [](Peer& p) { p.reset(); }, "O servidor encerrou a conexão."},
                      IdleCase{"half_closed", [](Peer& p) { p.closeWrite(); }, "O servidor encerrou a conexão."},
                      IdleCase{"bytes_nobody_asked_for", [](Peer& p) { p.send("{\"late\":1}\n"); },
                               "O servidor enviou dados que nenhum comando pediu"}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

// A connection in step is no news, however many exchanges it serves; a listener removed hears nothing.
TEST(IdleLink, AConnectionInStepIsNoNews)
{
    Gate secondConnection;
    ScriptedServer server([&](Peer& peer, int index) {
        if (index == 1)
            secondConnection.open();
        answerTheRest(peer);
    });
    LinkLostRecorder recorder;
    auto host = makeHost(quickOptions());
    recorder.attach(*host);
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    // Replacing the connection closes the old one from this side: no news either.
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    ASSERT_TRUE(secondConnection.wait());
    ASSERT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"next\":1}");
    EXPECT_TRUE(recorder.reasons().empty()) << recorder.reasons().front();
}

// --- A server that closed: writing fails with a text, the process never dies of SIGPIPE. ---

// A server that closed its end between two exchanges (it died, or was restarted) never receives the next
// request: the link sees the end of stream before writing and fails as a lost connection at once.
TEST(ServerLinkBrokenPipe, ARequestIsNotSentToAServerThatHasClosed)
{
    Gate closed;
    Gate clientDone;
    std::atomic<bool> gotRequest{false};
    ScriptedServer server([&](Peer& peer, int) {
        if (peer.readLine())
            peer.send("{\"first\":1}\n");
        peer.closeWrite(); // still reading, so anything written would show up here
        closed.open();
        if (peer.readLine())
            gotRequest = true;
        clientDone.open();
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())), "ok {\"first\":1}");
    ASSERT_TRUE(closed.wait());
    // The end of stream travels to the client's socket asynchronously; wait until it is there.
    for (int i = 0; i < 2000 && !tarvio::test::clientSawEndOfStream(server.port()); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(tarvio::test::clientSawEndOfStream(server.port()));
    EXPECT_EQ(describe(host->invoke("send_command", sendArgs())),
              "error Erro ao enviar comando: " + osText(OsCondition::WriteAfterShutdown));
    ASSERT_TRUE(host->invoke("disconnect_server", json::object()).ok);
    ASSERT_TRUE(clientDone.wait());
    EXPECT_FALSE(gotRequest.load());
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(ServerLinkBrokenPipe, WritingToAClosedConnectionFailsWithAText)
{
    Gate closed;
    ScriptedServer server([&](Peer& peer, int) {
        peer.close();
        closed.open();
    });
    auto host = makeHost(quickOptions());
    ASSERT_TRUE(host->invoke("connect_server", connectArgs(server.port())).ok);
    ASSERT_TRUE(closed.wait());
    bool sawWriteFailure = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Outcome outcome = host->invoke("send_command", sendArgs());
        ASSERT_FALSE(outcome.ok);
        if (outcome.error.rfind("Erro ao enviar comando: ", 0) == 0)
            sawWriteFailure = true;
    }
    EXPECT_TRUE(sawWriteFailure);
    // Still serving.
    EXPECT_EQ(describe(host->invoke("disconnect_server", json::object())), "ok null");
}
