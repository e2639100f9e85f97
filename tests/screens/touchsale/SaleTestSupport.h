// Test doubles for the sale screens: a manual clock for typing pauses, searches answered on command,
// and the terminal's services (an AppContext) over the scripted host bridge.
#pragma once

#include "client/DataLoaders.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "client/Timing.h"
#include "screens/common/Debounce.h"
#include "screens/shell/AppContext.h"
#include "tests/client/FakeHostBridge.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tarvio::testing {

using client::json;

// Time that moves only when the test says so.
class ManualClock {
public:
    screens::DebounceScheduler scheduler()
    {
        return [this](int delayMs, std::function<void()> fire) {
            auto entry = std::make_shared<Entry>(Entry{m_now + delayMs, std::move(fire), false});
            m_entries.push_back(entry);
            return [entry] { entry->cancelled = true; };
        };
    }
    void advance(int ms)
    {
        m_now += ms;
        // Calls may schedule further calls: run until nothing more is due.
        for (bool ran = true; ran;) {
            ran = false;
            for (qsizetype i = 0; i < m_entries.size(); ++i) {
                auto e = m_entries[i];
                if (!e->cancelled && e->due <= m_now) {
                    m_entries.removeAt(i);
                    e->cancelled = true;
                    e->fire();
                    ran = true;
                    break;
                }
            }
        }
    }
    [[nodiscard]] int pending() const
    {
        int n = 0;
        for (const auto& e : m_entries)
            n += e->cancelled ? 0 : 1;
        return n;
    }

private:
    struct Entry {
        qint64 due;
        std::function<void()> fire;
        bool cancelled;
    };
    qint64 m_now = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

// A signal nobody emits, for waits that never end by themselves.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Time that stands still for the server client: no heartbeat during a test.
class StillTiming : public client::Timing {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_await qCoro(&m_gate, &Gate::opened); }
    std::unique_ptr<client::RepeatingTimer> repeat(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<client::RepeatingTimer>();
    }

private:
    Gate m_gate;
};

// Searches that answer when the test releases them, in any order.
template <class T>
class ControlledSearch {
public:
    struct Pending {
        QString termo;
        QList<T> answer;
        std::unique_ptr<Gate> gate = std::make_unique<Gate>();
        bool done = false;
    };

    std::function<QCoro::Task<QList<T>>(QString)> function()
    {
        return [this](QString termo) -> QCoro::Task<QList<T>> {
            auto p = std::make_shared<Pending>();
            p->termo = termo;
            m_calls.push_back(p);
            co_await qCoro(p->gate.get(), &Gate::opened);
            co_return p->answer;
        };
    }
    void answer(int call, QList<T> result)
    {
        auto p = m_calls.at(call);
        p->answer = std::move(result);
        p->done = true;
        emit p->gate->opened();
    }
    [[nodiscard]] int count() const { return int(m_calls.size()); }
    [[nodiscard]] QString termo(int call) const { return m_calls.at(call)->termo; }

private:
    QList<std::shared_ptr<Pending>> m_calls;
};

inline json okReply(json data = json::object())
{
    return json{{"status", "ok"}, {"data", std::move(data)}};
}

inline json refusal(const char* message = nullptr)
{
    json r{{"status", "error"}};
    if (message)
        r["message"] = message;
    return r;
}

inline client::Produto produto(qint64 cod, const QString& nome, double vlrvnd = 10.0)
{
    client::Produto p;
    p.cod = cod;
    p.nome = nome;
    p.vlrvnd = vlrvnd;
    p.codund = QStringLiteral("UN");
    return p;
}

inline json venda(qint64 cod, double total, const QList<qint64>& linhas)
{
    json itens = json::array();
    for (qint64 l : linhas)
        itens.push_back({{"cod", l}, {"codprod", 1}, {"nome", "Item"}, {"qtde", 1}, {"vlrunit", 2.0}, {"vlrtot", 2.0}});
    return json{{"cod", cod}, {"vlrtotliq", total}, {"itens", itens}};
}

// The terminal's services over a host bridge and a clock the test gives (null: real Qt timers), with a
// settings file of the test's own: what a view-model takes as its context.
struct TestContext {
    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    client::SettingsStore settings{settingsFile};
    screens::AppContext context;

    explicit TestContext(client::IHostBridge& bridge, client::Timing* timing = nullptr)
        : context(bridge, settings, {.timing = timing, .console = [](const QString&) {}})
    {
    }
};

// The terminal's services over the scripted host bridge, connected.
struct ClientFixture {
    client::testing::FakeHostBridge bridge;
    StillTiming timing;
    TestContext services{bridge, &timing};
    screens::AppContext& context = services.context;
    client::SettingsStore& settings = services.settings;
    client::ServerClient& server = context.server();
    client::SessionStore& session = context.session();
    client::Notifications& notifications = context.notifications();
    client::DataLoaders& loaders = context.loaders();

    ClientFixture()
    {
        bool done = false;
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567, QStringLiteral("tok"));
            d = true;
        }(server, done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        bridge.clearCalls();
    }

    // Server commands sent (send_command), in order.
    [[nodiscard]] QStringList comandos() const { return bridge.serverCommands(); }

    // Parameters of the n-th send of a server command.
    [[nodiscard]] json params(const QString& comando, int n = 0) const
    {
        int seen = 0;
        for (const auto& c : bridge.calls())
            if (c.command == QLatin1String("send_command") && c.serverCommand() == comando && seen++ == n)
                return json::parse(c.params().toStdString());
        return nullptr;
    }

    [[nodiscard]] QStringList textos() const
    {
        QStringList out;
        for (const auto& e : notifications.entries())
            out << e.text;
        return out;
    }
};

} // namespace tarvio::testing
