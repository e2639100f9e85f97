// The UI-side bridge over a host whose commands finish on another thread.
#include "client/HostBridge.h"

#include "host/Bridge.h"
#include "tests/client/TaskHelpers.h"

#include <QTest>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace tarvio;
using namespace tarvio::client;
using namespace tarvio::client::testing;

namespace {

// A host that runs commands one at a time on its own thread: "echo" answers its args, "fail" fails
// with args.text, "gate" waits until opened.
class ThreadedHost final : public host::Bridge {
public:
    ThreadedHost()
        : m_worker([this] { run(); })
    {
    }
    ~ThreadedHost() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_gateOpen = true;
        }
        m_cv.notify_all();
        m_worker.join();
    }

    void submit(std::string command, json args, Done done) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(command), std::move(args), std::move(done)});
        }
        m_cv.notify_all();
    }

    void openGate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_gateOpen = true;
        }
        m_cv.notify_all();
    }

    std::thread::id workerId() const { return m_worker.get_id(); }

    void setLinkLostListener(LinkLost listener) override
    {
        std::lock_guard lock(m_mutex);
        m_linkLost = std::move(listener);
    }

private:
    struct Job {
        std::string command;
        json args;
        Done done;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (job.command == "gate") {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return m_gateOpen; });
            }
            if (job.command == "lose") {
                // As the real host: the news comes from the worker, after the answers it gave before.
                LinkLost listener;
                {
                    std::lock_guard lock(m_mutex);
                    listener = m_linkLost;
                }
                if (listener)
                    listener(job.args.value("reason", std::string()));
                continue;
            }
            if (job.command == "fail")
                job.done(host::Outcome::failure(job.args.value("text", std::string())));
            else
                job.done(host::Outcome::success(job.args));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_queue;
    bool m_stop = false;
    bool m_gateOpen = false;
    LinkLost m_linkLost;
    std::thread m_worker;
};

QCoro::Task<> callAndRecord(HostBridge& bridge, int n, QList<int>& order, QList<bool>& onUiThread)
{
    const QString command = n == 1 ? QStringLiteral("gate") : QStringLiteral("echo");
    json args = json::object();
    args["n"] = n;
    const json v = co_await bridge.invoke(command, std::move(args));
    order.push_back(v.value("n", -1));
    onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
}

QCoro::Task<> echoAndNote(HostBridge& bridge, QStringList& notes)
{
    json args = json::object();
    args["n"] = 1;
    const json v = co_await bridge.invoke(QStringLiteral("echo"), std::move(args));
    notes << QStringLiteral("answer %1").arg(v.value("n", -1));
}

QCoro::Task<> callAndMark(HostBridge& bridge, bool& resumed)
{
    co_await bridge.invoke(QStringLiteral("gate"), json::object());
    resumed = true;
}

} // namespace

class HostBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersOnTheUiThreadInOrder()
    {
        ThreadedHost host;
        HostBridge bridge(host);
        QList<int> order;
        QList<bool> onUiThread;
        auto a = callAndRecord(bridge, 1, order, onUiThread);
        auto b = callAndRecord(bridge, 2, order, onUiThread);
        auto c = callAndRecord(bridge, 3, order, onUiThread);
        // The UI thread is not blocked while the first command waits.
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        host.openGate();
        QVERIFY(waitUntil([&] { return order.size() == 3; }));
        QCOMPARE(order, (QList<int>{1, 2, 3}));
        QCOMPARE(onUiThread, (QList<bool>{true, true, true}));
    }

    void failureTextUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Não conectado ao servidor";
        QTest::newRow("argument error") << "invalid args `port` for command `connect_server`: type must be number";
        QTest::newRow("empty") << "";
    }
    void failureTextUnchanged()
    {
        QFETCH(QString, text);
        ThreadedHost host;
        HostBridge bridge(host);
        auto r = finish(bridge.invoke(QStringLiteral("fail"), json{{"text", text.toStdString()}}));
        QVERIFY(r->done);
        QCOMPARE(r->error, std::optional<QString>(text));
    }

    // Calls still waiting when the bridge goes away end with a failure (their coroutines finish instead
    // of staying suspended for ever): one the worker is running, one queued behind it, one whose answer
    // is already on its way to the UI thread, and a call made from a failed one's handler.
    void waitingCallsFailWhenTheBridgeGoesAway()
    {
        ThreadedHost host;
        ThreadedHost quick;
        auto bridge = std::make_unique<HostBridge>(host);
        auto quickBridge = std::make_unique<HostBridge>(quick);
        auto running = start(bridge->invoke(QStringLiteral("gate"), json::object()));
        auto queued = start(bridge->invoke(QStringLiteral("echo"), json{{"x", 1}}));
        std::optional<QString> retried;
        auto retrying = start([](HostBridge& b, std::optional<QString>& again) -> QCoro::Task<> {
            std::optional<QString> first;
            try {
                co_await b.invoke(QStringLiteral("gate"), json::object());
            } catch (const HostError& e) {
                first = e.text();
            }
            if (first) {
                try {
                    co_await b.invoke(QStringLiteral("echo"), json::object());
                } catch (const HostError& e) {
                    again = e.text();
                }
                throw HostError(*first);
            }
        }(*bridge, retried));
        auto answered = start(quickBridge->invoke(QStringLiteral("echo"), json{{"y", 2}}));
        // The worker has answered by the time a later command returns; its answer is not yet delivered.
        QVERIFY(quick.invoke("echo", json::object()).ok);
        QVERIFY(!answered->done && !running->done && !queued->done);

        bridge.reset();
        quickBridge.reset();
        for (const auto& r : {running, queued, answered}) {
            QVERIFY(r->done);
            QCOMPARE(r->error, std::optional<QString>(HostBridge::kStoppedText));
        }
        QVERIFY(retrying->done);
        QCOMPARE(retrying->error, std::optional<QString>(HostBridge::kStoppedText));
        QCOMPARE(retried, std::optional<QString>(HostBridge::kStoppedText));
        host.openGate();
        QCoreApplication::processEvents();
    }

    // News of a connection lost between commands reaches the UI thread after every answer the host gave
    // before it, with the host's reason unchanged; once the bridge is gone it reaches nobody.
    void linkLostComesOnTheUiThreadInOrder()
    {
        ThreadedHost host;
        auto bridge = std::make_unique<HostBridge>(host);
        QStringList events;
        bool onUiThread = false;
        bridge->onLinkLost([&](const QString& reason) {
            events << QStringLiteral("lost: ") + reason;
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        auto answer = echoAndNote(*bridge, events);
        Q_UNUSED(answer);
        host.submit("lose", json{{"reason", "O servidor encerrou a conexão."}}, nullptr);
        QVERIFY(waitUntil([&] { return events.size() == 2; }));
        QCOMPARE(events, (QStringList{QStringLiteral("answer 1"), QStringLiteral("lost: O servidor encerrou a conexão.")}));
        QVERIFY(onUiThread);

        bridge.reset();
        host.submit("lose", json{{"reason", "x"}}, nullptr);
        QVERIFY(host.invoke("echo", json::object()).ok); // the worker has passed the news on by now
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 2);
    }

    void lateAnswerAfterBridgeIsGoneIsDropped()
    {
        ThreadedHost host;
        bool resumed = false;
        {
            HostBridge bridge(host);
            auto pending = callAndMark(bridge, resumed);
            Q_UNUSED(pending);
        }
        host.openGate();
        // A later command proves the worker has answered the first one by now.
        HostBridge other(host);
        auto r = finish(other.invoke(QStringLiteral("echo"), json{{"x", 1}}));
        QVERIFY(r->value);
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }
};

QTEST_GUILESS_MAIN(HostBridgeTest)
#include "tst_hostbridge.moc"
