// The worker thread: one command at a time, in submission order, never on the caller's thread.
#include "host/Host.h"
#include "tests/host/ScriptedServer.h"
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

using namespace std::chrono_literals;
using tarvio::host::json;
using tarvio::host::makeHost;
using tarvio::host::Outcome;
using tarvio::test::Gate;
using tarvio::test::Peer;
using tarvio::test::ScriptedServer;

namespace {

// Drives a real host through submit and invoke and checks when, in what order and on which thread
// the answers come. A Recorder hands out numbered callbacks that store outcomes and thread ids
// under one mutex, and the test waits for a count before it reads them. Where timing matters, a
// scripted server holds its reply and a gate tells the test that a command is running while others
// queue behind it. The remaining tests destroy the host in mid-command, call it from its own
// callback, and throw from a callback.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, Outcome>> answers;
    std::vector<std::thread::id> threads;

    // The callback keeps a pointer to this Recorder, which must therefore live until the slots it
    // gave out have been called.
    tarvio::host::Bridge::Done slot(int index)
    {
        return [this, index](Outcome outcome) {
            std::lock_guard lock(mutex);
            answers.emplace_back(index, std::move(outcome));
            threads.push_back(std::this_thread::get_id());
            // Notifying under the lock keeps a waiter from returning, and the Recorder from being
            // destroyed, before notify_all is done.
            changed.notify_all();
        };
    }

    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate also covers answers that came before the wait began; false means that 20
        // seconds passed without enough of them.
        return changed.wait_for(lock, 20s, [&] { return answers.size() >= count; });
    }

    // Takes the mutex itself, so it must not be called by a thread that already holds it.
    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }
};

json ping()
{
    // params is JSON carried as text: send_command refuses an object there.
    return {{"token", ""}, {"command", "pdv.ping"}, {"params", "{}"}};
}

} // namespace

TEST(HostBridge, AnswersComeInSubmissionOrderOnOneWorkerThread)
{
    const std::filesystem::path emptyDir = tarvio::test::makeTempDir("tarvio-bridge");
    ASSERT_FALSE(emptyDir.empty());
    tarvio::host::HostOptions options;
    options.tokenDir = emptyDir; // no token file there: read_token_file answers null
    auto host = makeHost(options);
    Recorder recorder;

    // Kinds with distinct answers, so an answer given to the wrong request would show.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"send_command", "Não conectado ao servidor"},
        {"read_token_file", ""},
        {"nope", "command `nope` not found"},
        {"disconnect_server", ""},
    };
    constexpr int kCount = 400;
    for (int i = 0; i < kCount; ++i) {
        // The kinds repeat every four requests: request 6 gives 6 % 4 = 2, the unknown command
        // `nope`.
        const auto& kind = kinds[i % kinds.size()];
        // Only send_command needs real arguments; with an empty object it would fail the argument
        // check and not reach the connection error expected here.
        host->submit(kind.first, kind.first == "send_command" ? ping() : json::object(), recorder.slot(i));
    }
    ASSERT_TRUE(recorder.waitFor(kCount));

    std::lock_guard lock(recorder.mutex);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.answers[i].first, i);
        const std::string& expectedError = kinds[i % kinds.size()].second;
        EXPECT_EQ(recorder.answers[i].second.ok, expectedError.empty());
        EXPECT_EQ(recorder.answers[i].second.error, expectedError);
        EXPECT_EQ(recorder.threads[i], recorder.threads[0]);
    }
    EXPECT_NE(recorder.threads[0], std::this_thread::get_id());
    std::filesystem::remove(emptyDir);
}

TEST(HostBridge, SubmitNeverWaitsAndALaterCommandWaitsForTheRunningOne)
{
    // The gates are declared before the server because its script refers to them, so they are
    // destroyed after it.
    Gate release;
    Gate requestSeen;
    ScriptedServer server([&](Peer& peer, int) {
        if (!peer.readLine())
            return;
        // Opened before the wait, so the test knows the first command is in progress while its
        // reply is still held back.
        requestSeen.open();
        release.wait();
        peer.send("{\"status\":\"ok\"}\n");
        peer.waitForClientClose();
    });
    auto host = makeHost();
    ASSERT_TRUE(host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", server.port()}}).ok);

    // A heartbeat ping while the server holds its reply, then the UI's disconnect and another ping.
    Recorder recorder;
    host->submit("send_command", ping(), recorder.slot(0));
    host->submit("disconnect_server", json::object(), recorder.slot(1));
    host->submit("send_command", ping(), recorder.slot(2));
    ASSERT_TRUE(requestSeen.wait());
    EXPECT_EQ(recorder.size(), 0u); // every submit returned while the first command is still waiting

    release.open();
    ASSERT_TRUE(recorder.waitFor(3));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.answers[0].first, 0);
    EXPECT_EQ(recorder.answers[0].second.value, json({{"status", "ok"}})); // the disconnect came after it
    EXPECT_EQ(recorder.answers[1].first, 1);
    EXPECT_TRUE(recorder.answers[1].second.ok);
    EXPECT_EQ(recorder.answers[2].first, 2);
    EXPECT_EQ(recorder.answers[2].second.error, "Não conectado ao servidor");
}

TEST(HostBridge, DestroyingTheHostEndsAWaitingCommandAndFailsTheQueuedOnes)
{
    Gate requestSeen;
    ScriptedServer server([&](Peer& peer, int) {
        if (peer.readLine())
            requestSeen.open();
        peer.waitForClientClose(); // never answers
    });
    // Declared before the host so that it outlives it: destroying the host still calls the pending
    // callbacks.
    Recorder recorder;
    auto host = makeHost(); // the real 30 s receive time-out: destruction must not wait for it
    ASSERT_TRUE(host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", server.port()}}).ok);
    host->submit("send_command", ping(), recorder.slot(0));
    host->submit("disconnect_server", json::object(), recorder.slot(1));
    ASSERT_TRUE(requestSeen.wait());

    const auto start = std::chrono::steady_clock::now();
    host.reset();
    // The bound lies below the 30 s time-out, so a destructor that sat it out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    // No wait is needed: both callbacks must have run by the time reset returns, the running
    // command with a cancelled read and the queued one without being executed.
    ASSERT_EQ(recorder.size(), 2u);
    EXPECT_EQ(recorder.answers[0].second.error,
              "Erro ao ler resposta: " + tarvio::test::osText(tarvio::test::OsCondition::Cancelled));
    EXPECT_EQ(recorder.answers[1].second.error, tarvio::host::kHostStopped);
}

// The callback runs on the worker thread, so an invoke that waited there would wait for itself; it
// has to return a failed outcome.
TEST(HostBridge, InvokeFromInsideACallbackFailsInsteadOfHanging)
{
    auto host = makeHost();
    std::promise<Outcome> inner;
    host->submit("disconnect_server", json::object(),
                 [&](Outcome) { inner.set_value(host->invoke("disconnect_server", json::object())); });
    // Taking the future after submit is fine, since the promise keeps a value that was set
    // earlier.
    auto future = inner.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    const Outcome outcome = future.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Comando `disconnect_server` chamado de dentro da thread do host; use submit");
    EXPECT_TRUE(host->invoke("disconnect_server", json::object()).ok); // from outside it still works
}

TEST(HostBridge, ACallbackThatThrowsDoesNotStopTheWorker)
{
    auto host = makeHost();
    host->submit("disconnect_server", json::object(), [](Outcome) { throw std::runtime_error("caller bug"); });
    // Commands run in order, so this answer can only come from a worker that got past the throwing
    // callback.
    EXPECT_TRUE(host->invoke("disconnect_server", json::object()).ok);
}
