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

// Where the worker thread posts outcomes. The bridge clears `target` when it goes away, so a late
// outcome is dropped instead of reaching a destroyed object.
struct HostBridge::Relay {
    std::mutex mutex;
    QObject* target = nullptr;
};

namespace {

// Suspends the calling coroutine until the host answers; resumes it on the relay target's thread.
class HostCall {
public:
    HostCall(host::Bridge& bridge, std::shared_ptr<HostBridge::Relay> relay, std::string command, json args)
        : m_bridge(bridge)
        , m_relay(std::move(relay))
        , m_command(std::move(command))
        , m_args(std::move(args))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_bridge.submit(std::move(m_command), std::move(m_args),
                        [this, handle, relay = m_relay](host::Outcome outcome) mutable {
                            std::lock_guard lock(relay->mutex);
                            if (!relay->target)
                                return;
                            QMetaObject::invokeMethod(
                                relay->target,
                                [this, handle, outcome = std::move(outcome)]() mutable {
                                    m_outcome = std::move(outcome);
                                    handle.resume();
                                },
                                Qt::QueuedConnection);
                        });
    }

    host::Outcome await_resume() { return std::move(*m_outcome); }

private:
    host::Bridge& m_bridge;
    std::shared_ptr<HostBridge::Relay> m_relay;
    std::string m_command;
    json m_args;
    std::optional<host::Outcome> m_outcome;
};

} // namespace

HostBridge::HostBridge(host::Bridge& bridge, QObject* parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_relay(std::make_shared<Relay>())
{
    m_relay->target = this;
}

HostBridge::~HostBridge()
{
    std::lock_guard lock(m_relay->mutex);
    m_relay->target = nullptr;
}

QCoro::Task<json> HostBridge::invoke(QString command, json args)
{
    HostCall call(m_bridge, m_relay, command.toStdString(), std::move(args));
    host::Outcome outcome = co_await call;
    if (!outcome.ok)
        throw HostError(outcome.error);
    co_return std::move(outcome.value);
}

} // namespace tarvio::client
