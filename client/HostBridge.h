// The UI side of the host command bridge: host commands as awaitable tasks on the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tarvio::host {
class Bridge;
}

namespace tarvio::client {

using json = nlohmann::json;

// A failure text, passed along unchanged: the host's own text, or the client's ("Não conectado ao
// servidor"). Callers show text() to the operator as it is.
class HostError : public std::exception {
public:
    explicit HostError(QString text);
    explicit HostError(const std::string& utf8Text);

    [[nodiscard]] const QString& text() const noexcept { return m_text; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// What the client core needs of the host: one awaitable command call. Completes with the host's JSON
// value or throws HostError with the host's text. Answers arrive in request order.
class IHostBridge {
public:
    virtual ~IHostBridge() = default;
    virtual QCoro::Task<json> invoke(QString command, json args) = 0;
    // Ends every call still waiting for the host (they fail) and makes later calls fail at once. The
    // owner of the services that await those calls runs it while they still exist: a call resumed
    // after its awaiting service is gone would touch freed memory.
    virtual void shutdown() {}

    // Called on the UI thread when the host has given up the server connection while no command was
    // using it (the server closed or reset it: its process died or restarted). `reason` says why, in
    // Portuguese. One handler; a later call replaces it, an empty function removes it.
    using LinkLostHandler = std::function<void(const QString& reason)>;
    virtual void onLinkLost(LinkLostHandler handler) { Q_UNUSED(handler); }
};

// The real bridge: submits to the host's worker thread and resumes the awaiting coroutine on the
// thread this object lives on (the UI thread), so no client code ever runs on the worker thread.
class HostBridge : public QObject, public IHostBridge {
    Q_OBJECT
public:
    // The failure text of calls still waiting for the host when the bridge goes away, and of calls made
    // while it is going away.
    static inline const QString kStoppedText = QStringLiteral("Ponte do host encerrada antes da resposta do comando");

    // `bridge` must outlive this object. Destroying it resumes every call still waiting, with
    // kStoppedText as their failure; answers that arrive later are dropped.
    explicit HostBridge(host::Bridge& bridge, QObject* parent = nullptr);
    ~HostBridge() override;

    QCoro::Task<json> invoke(QString command, json args) override;
    void shutdown() override;
    void onLinkLost(LinkLostHandler handler) override;

    struct Relay;
    class Call;

private:
    host::Bridge& m_bridge;
    std::shared_ptr<Relay> m_relay; // where the worker thread posts outcomes
    std::set<Call*> m_waiting;      // suspended calls not yet resumed (UI thread only)
    LinkLostHandler m_linkLost;     // UI thread only
    bool m_stopping = false;
};

} // namespace tarvio::client
