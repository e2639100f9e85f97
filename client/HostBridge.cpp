// The UI side of the host command bridge.
#include "client/HostBridge.h"

#include "host/Bridge.h"

#include <QMetaObject>

#include <coroutine>
#include <mutex>
#include <optional>

namespace tarvio::client {

HostError::HostError(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toStdString())
{
}

HostError::HostError(const std::string& utf8Text)
    : m_text(QString::fromStdString(utf8Text))
    , m_utf8(utf8Text)
{
}

// Held by the worker thread while it posts an outcome, and taken (empty) by the UI thread before it reads
// one. Qt's event queue already orders the two, but with locks of its own that a thread checker cannot see
// into (Qt is not built for one); this lock says the same in terms it sees. Uncontended, it costs nothing.
namespace {
std::mutex g_handOver;
}

// Where the worker thread posts outcomes. The bridge clears `target` when it goes away, so a late
// outcome is dropped instead of reaching a destroyed object.
struct HostBridge::Relay {
    std::mutex mutex;
    QObject* target = nullptr;
};

// Suspends the calling coroutine until the host answers; resumes it on the relay target's thread. While
// suspended it is listed in the bridge's waiting set, so a bridge going away can resume it.
class HostBridge::Call {
public:
    Call(HostBridge& owner, std::string command, json args)
        : m_owner(owner)
        , m_command(std::move(command))
        , m_args(std::move(args))
    {
    }

    bool await_ready() noexcept
    {
        if (!m_owner.m_stopping)
            return false;
        m_outcome = host::Outcome::failure(kStoppedText.toStdString());
        return true;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_owner.m_waiting.insert(this);
        // Only the relay is shared with the worker thread; `this` is touched on the UI thread alone, and
        // only while the call is still listed as waiting.
        m_owner.m_bridge.submit(
            std::move(m_command), std::move(m_args), [this, relay = m_owner.m_relay](host::Outcome outcome) mutable {
                std::lock_guard lock(relay->mutex);
                if (!relay->target)
                    return;
                auto* owner = static_cast<HostBridge*>(relay->target);
                std::lock_guard handOver(g_handOver);
                QMetaObject::invokeMethod(
                    owner,
                    [this, owner, outcome = std::move(outcome)]() mutable {
                        { std::lock_guard ordered(g_handOver); }
                        if (owner->m_waiting.erase(this) == 0)
                            return; // already resumed
                        resume(std::move(outcome));
                    },
                    Qt::QueuedConnection);
            });
    }

    host::Outcome await_resume() { return std::move(*m_outcome); }

    void resume(host::Outcome outcome)
    {
        m_outcome = std::move(outcome);
        m_handle.resume(); // may end the coroutine and with it this object
    }

private:
    HostBridge& m_owner;
    std::string m_command;
    json m_args;
    std::coroutine_handle<> m_handle;
    std::optional<host::Outcome> m_outcome;
};

HostBridge::HostBridge(host::Bridge& bridge, QObject* parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_relay(std::make_shared<Relay>())
{
    m_relay->target = this;
    // The host tells of a connection lost between commands on its worker thread; the news reaches the
    // handler on this object's thread, through the same queue as the answers, so it is never seen
    // before an answer the host gave earlier.
    m_bridge.setLinkLostListener([relay = m_relay](const std::string& reason) {
        std::lock_guard lock(relay->mutex);
        if (!relay->target)
            return;
        auto* owner = static_cast<HostBridge*>(relay->target);
        std::lock_guard handOver(g_handOver);
        QMetaObject::invokeMethod(
            owner,
            [owner, text = QString::fromStdString(reason)] {
                { std::lock_guard ordered(g_handOver); }
                if (owner->m_linkLost && !owner->m_stopping)
                    owner->m_linkLost(text);
            },
            Qt::QueuedConnection);
    });
}

HostBridge::~HostBridge() { shutdown(); }

void HostBridge::onLinkLost(LinkLostHandler handler)
{
    m_linkLost = std::move(handler);
}

void HostBridge::shutdown()
{
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->target = nullptr;
    }
    m_bridge.setLinkLostListener({});
    // Resumed calls may call again: those fail at once instead of waiting for an answer nobody relays.
    m_stopping = true;
    while (!m_waiting.empty()) {
        Call* call = *m_waiting.begin();
        m_waiting.erase(m_waiting.begin());
        call->resume(host::Outcome::failure(kStoppedText.toStdString()));
    }
}

QCoro::Task<json> HostBridge::invoke(QString command, json args)
{
    Call call(*this, command.toStdString(), std::move(args));
    host::Outcome outcome = co_await call;
    if (!outcome.ok)
        throw HostError(outcome.error);
    co_return std::move(outcome.value);
}

} // namespace tarvio::client

#include "moc_HostBridge.cpp"
