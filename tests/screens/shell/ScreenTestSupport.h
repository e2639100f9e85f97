// Test doubles for the screens: a scripted host bridge, time that never runs by itself, a settings
// file of the test's own, and an AppContext built from them.
#pragma once

#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "client/Timing.h"
#include "screens/shell/AppContext.h"

#include <QObject>
#include <QQuickItem>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

#include <functional>
#include <memory>

namespace tarvio::testing {

using client::json;

// Finds an item by objectName among the visual children (delegates of views have no QObject parent).
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// One recorded host call.
struct HostCall {
    QString command;
    json args;
    // For send_command: the server command ("caixa.listar") and its parameters, parsed.
    [[nodiscard]] QString serverCommand() const
    {
        return args.contains("command") ? QString::fromStdString(args["command"].get<std::string>()) : QString();
    }
    [[nodiscard]] json params() const
    {
        return args.contains("params") ? json::parse(args["params"].get<std::string>()) : json();
    }
};

// Answers every host call from a script. The script gets the command and its arguments and returns the
// value, or throws client::HostError with the failure text. While `hold` is set, answers wait for
// release() (to see loading and busy states).
class ScriptedBridge : public QObject, public client::IHostBridge {
    Q_OBJECT
public:
    using Script = std::function<json(const QString& command, const json& args)>;

    ScriptedBridge()
    {
        // A plain server by default: connects, disconnects, no token file, every command "ok".
        script = [](const QString& command, const json&) -> json {
            if (command == QLatin1String("send_command"))
                return json{{"status", "ok"}, {"data", json::object()}};
            return nullptr;
        };
    }

    QCoro::Task<json> invoke(QString command, json args) override
    {
        calls.push_back({command, args});
        if (hold)
            co_await qCoro(this, &ScriptedBridge::released);
        co_return script(command, args);
    }

    void release() { Q_EMIT released(); }

    // Calls of one host command, or of one server command through send_command.
    [[nodiscard]] QList<HostCall> callsOf(const QString& name) const
    {
        QList<HostCall> out;
        for (const HostCall& c : calls)
            if (c.command == name || c.serverCommand() == name)
                out.push_back(c);
        return out;
    }
    [[nodiscard]] QStringList sequence() const
    {
        QStringList out;
        for (const HostCall& c : calls)
            out << (c.command == QLatin1String("send_command") ? c.serverCommand() : c.command);
        return out;
    }

    Script script;
    QList<HostCall> calls;
    bool hold = false;

Q_SIGNALS:
    void released();
};

// A signal nobody emits: what a wait that never ends awaits.
class Never : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void never();
};

// Time that stands still: no heartbeat or reconnection wait ever fires during a screen test.
class StillScreenTiming : public client::Timing {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override
    {
        co_await qCoro(&m_never, &Never::never);
    }
    std::unique_ptr<client::RepeatingTimer> repeat(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<client::RepeatingTimer>();
    }

private:
    Never m_never;
};

// Everything a screen test needs, over the scripted bridge and a settings file in a temporary folder.
struct ScreenFixture {
    QTemporaryDir dir;
    ScriptedBridge bridge;
    StillScreenTiming timing;
    std::unique_ptr<client::SettingsStore> settings;
    QStringList console;
    std::unique_ptr<screens::AppContext> context;

    ScreenFixture() { settings = std::make_unique<client::SettingsStore>(dir.filePath(QStringLiteral("settings.ini"))); }

    // Builds the context (after the test has put what it wants into the settings).
    screens::AppContext& build()
    {
        screens::AppContext::Options options;
        options.timing = &timing;
        options.console = [this](const QString& line) { console << line; };
        context = std::make_unique<screens::AppContext>(bridge, *settings, options);
        return *context;
    }
};

} // namespace tarvio::testing
