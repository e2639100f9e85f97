// A scripted stand-in for the host bridge: records every call, answers from a script, in order.
#pragma once

#include "client/HostBridge.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace tarvio::client::testing {

class FakeHostBridge : public IHostBridge {
public:
    // One host answer: a JSON value, or a failure text.
    struct Reply {
        bool ok = true;
        json value;
        QString error;
        static Reply success(json v = nullptr) { return {true, std::move(v), {}}; }
        static Reply failure(QString text) { return {false, nullptr, std::move(text)}; }
    };

    struct Call {
        QString command; // host command ("send_command", "connect_server", ...)
        json args;
        qint64 at = 0;   // the clock's value when the call was made (see setClock)

        // For send_command: the server command ("pdv.ping") and its parameters text ("{}").
        [[nodiscard]] QString serverCommand() const { return text("command"); }
        [[nodiscard]] QString params() const { return text("params"); }
        [[nodiscard]] QString token() const { return text("token"); }
        [[nodiscard]] QString text(const char* key) const
        {
            auto it = args.find(key);
            return it != args.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        }
    };

    FakeHostBridge() = default;
    FakeHostBridge(const FakeHostBridge&) = delete;
    FakeHostBridge& operator=(const FakeHostBridge&) = delete;

    // Queues answers for a key: a host command ("connect_server"), or for send_command the server
    // command name ("pdv.listarGrupos"). Each call takes the first queued answer of its key; the last
    // one queued for a key stays as its standing answer.
    void script(const QString& key, Reply reply) { m_script[key].push_back(std::move(reply)); }
    void scriptValue(const QString& key, json value) { script(key, Reply::success(std::move(value))); }
    void scriptFailure(const QString& key, const QString& text) { script(key, Reply::failure(text)); }
    void clearScript(const QString& key) { m_script.erase(key); }

    // Answers that no script gives: connect_server and disconnect_server succeed with null; anything
    // else fails with a text naming the missing script, so a forgotten script shows in the test.
    void setFallback(std::function<std::optional<Reply>(const Call&)> fallback) { m_fallback = std::move(fallback); }

    // While held, answers wait until release(); they are still given in call order.
    void hold(bool held) { m_held = held; }
    // Gives the oldest held answer; false when none is waiting.
    bool releaseOne()
    {
        if (m_waiting.empty())
            return false;
        auto w = m_waiting.front();
        m_waiting.pop_front();
        deliver(w);
        return true;
    }
    void releaseAll()
    {
        while (releaseOne()) {
        }
    }
    [[nodiscard]] int waitingCount() const { return int(m_waiting.size()); }

    // Ends every call still waiting for its answer (held, or answered but not yet resumed by the event
    // loop) with the failure the real bridge gives when it stops; true when there was one. Tests call it
    // (through finishWaiting) before taking the client apart, so no caller stays suspended with its
    // coroutine frame left behind.
    bool failWaiting()
    {
        std::deque<Waiting> left;
        left.swap(m_waiting);
        for (auto& [id, w] : m_posted)
            left.push_back(std::move(w));
        m_posted.clear();
        for (auto& w : left) {
            *w.slot = Reply::failure(HostBridge::kStoppedText);
            w.handle.resume();
        }
        return !left.empty();
    }

    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    void onLinkLost(LinkLostHandler handler) override { m_linkLost = std::move(handler); }
    [[nodiscard]] bool hasLinkLostHandler() const { return bool(m_linkLost); }
    // The host found the idle connection closed by the server: the handler hears of it from the event
    // loop, after every answer already given, as from the real bridge.
    void loseLink(const QString& reason = QStringLiteral("O servidor encerrou a conexão."))
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this, reason] {
                if (m_linkLost)
                    m_linkLost(reason);
            },
            Qt::QueuedConnection);
    }

    [[nodiscard]] const QList<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    [[nodiscard]] QList<Call> callsOf(const QString& command) const
    {
        QList<Call> out;
        for (const auto& c : m_calls)
            if (c.command == command)
                out.push_back(c);
        return out;
    }
    [[nodiscard]] int count(const QString& command) const { return int(callsOf(command).size()); }
    // The server commands sent, in order ("pdv.ping", "pdv.listarGrupos", ...).
    [[nodiscard]] QStringList serverCommands() const
    {
        QStringList out;
        for (const auto& c : m_calls)
            if (c.command == QLatin1String("send_command"))
                out.push_back(c.serverCommand());
        return out;
    }

    QCoro::Task<json> invoke(QString command, json args) override
    {
        Call call{command, std::move(args), m_clock ? m_clock() : 0};
        m_calls.push_back(call);
        Reply reply = answerFor(call);
        Answer answer{this, std::move(reply), {}};
        Reply got = co_await answer;
        if (!got.ok)
            throw HostError(got.error);
        co_return std::move(got.value);
    }

private:
    struct Waiting {
        std::coroutine_handle<> handle;
        Reply* slot;
        Reply reply;
    };

    // Resumes the caller from the event loop, never inside invoke(), as the real bridge does.
    struct Answer {
        FakeHostBridge* fake;
        Reply reply;
        Reply result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            Waiting w{h, &result, std::move(reply)};
            if (fake->m_held)
                fake->m_waiting.push_back(std::move(w));
            else
                fake->deliver(w);
        }
        Reply await_resume() { return std::move(result); }
    };

    void deliver(Waiting w)
    {
        const quint64 id = ++m_lastPosted;
        m_posted.emplace(id, std::move(w));
        QMetaObject::invokeMethod(
            &m_context,
            [this, id]() {
                auto it = m_posted.find(id);
                if (it == m_posted.end())
                    return; // failed by failWaiting meanwhile
                Waiting posted = std::move(it->second);
                m_posted.erase(it);
                *posted.slot = std::move(posted.reply);
                posted.handle.resume();
            },
            Qt::QueuedConnection);
    }

    Reply answerFor(const Call& call)
    {
        const QString key = call.command == QLatin1String("send_command") ? call.serverCommand() : call.command;
        auto it = m_script.find(key);
        if (it != m_script.end() && !it->second.empty()) {
            Reply r = it->second.front();
            if (it->second.size() > 1)
                it->second.pop_front();
            return r;
        }
        if (m_fallback)
            if (auto r = m_fallback(call))
                return *r;
        if (call.command == QLatin1String("connect_server") || call.command == QLatin1String("disconnect_server"))
            return Reply::success();
        return Reply::failure(QStringLiteral("no scripted answer for ") + key);
    }

    QObject m_context;
    LinkLostHandler m_linkLost;
    std::map<QString, std::deque<Reply>> m_script;
    std::function<std::optional<Reply>(const Call&)> m_fallback;
    std::function<qint64()> m_clock;
    bool m_held = false;
    std::deque<Waiting> m_waiting;
    std::map<quint64, Waiting> m_posted; // answered; the event loop has yet to resume the caller
    quint64 m_lastPosted = 0;
    QList<Call> m_calls;
};

} // namespace tarvio::client::testing

// A scripted reply is a column of data-driven tests.
Q_DECLARE_METATYPE(tarvio::client::testing::FakeHostBridge::Reply)
