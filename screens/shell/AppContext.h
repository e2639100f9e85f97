// The terminal's one set of services, built once by main() and seen by QML as the `AppContext` singleton.
//
// QML API (import Tarvio):
//   AppContext.session        the SessionStore        AppContext.config   the ConfigStore
//   AppContext.server         the ServerClient        AppContext.notifications  toasts (error/success/warning)
//   AppContext.shell          the AppShell (routing, leave(), openConfig(), backFromConfig())
// C++ view-models take what they need by reference (server(), session(), settings(), loaders(), ...);
// tests build an AppContext over a fake host bridge and a settings file of their own.
#pragma once

#include "client/ConfigStore.h"
#include "client/DataLoaders.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "client/Timing.h"
#include "screens/common/Theme.h"
#include "screens/shell/AppShell.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tarvio::client {
class ContingencySender;
class FinishedSales;
}
Q_MOC_INCLUDE("client/ContingencySender.h")

namespace tarvio::screens {

// Where the shell's diagnostic warnings go.
using ConsoleSink = std::function<void(const QString&)>;

struct AppContextOptions {
    client::Timing* timing = nullptr; // null: real Qt timers
    ConsoleSink console;              // empty: standard error
    // The sales this terminal finished, in its own record (second copies, the register report); must
    // outlive the context. Null: nothing is recorded, and what needs the record says it is missing.
    client::FinishedSales* vendasFinalizadas = nullptr;
};

class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tarvio::client::SessionStore* session READ sessionPtr CONSTANT)
    Q_PROPERTY(tarvio::client::ConfigStore* config READ configPtr CONSTANT)
    Q_PROPERTY(tarvio::client::ServerClient* server READ serverPtr CONSTANT)
    Q_PROPERTY(tarvio::client::Notifications* notifications READ notificationsPtr CONSTANT)
    Q_PROPERTY(tarvio::screens::AppShell* shell READ shellPtr CONSTANT)
    // The contingency sales still owed to the back office (`pendentes`); null where none are kept.
    Q_PROPERTY(tarvio::client::ContingencySender* contingencia READ contingencia NOTIFY contingenciaChanged)

public:
    using Console = ConsoleSink;
    using Options = AppContextOptions;

    // `bridge` and `settings` must outlive the context. Loads the stored configuration and applies
    // its theme; the context becomes the one QML sees.
    AppContext(client::IHostBridge& bridge, client::SettingsStore& settings, Options options = {},
               QObject* parent = nullptr);
    ~AppContext() override;

    static AppContext* create(QQmlEngine* qml, QJSEngine* js);
    static AppContext* current();

    [[nodiscard]] client::IHostBridge& bridge() { return m_bridge; }
    [[nodiscard]] client::SettingsStore& settings() { return m_settings; }
    [[nodiscard]] client::ServerClient& server() { return *m_server; }
    [[nodiscard]] client::SessionStore& session() { return *m_session; }
    [[nodiscard]] client::ConfigStore& config() { return *m_config; }
    [[nodiscard]] client::Notifications& notifications() { return *m_notifications; }
    [[nodiscard]] client::DataLoaders& loaders() { return *m_loaders; }
    [[nodiscard]] Theme& theme() { return *m_theme; }
    [[nodiscard]] AppShell& shell() { return *m_shell; }
    [[nodiscard]] client::FinishedSales* vendasFinalizadas() { return m_vendasFinalizadas; }
    // Set by main() once the terminal's record is open; must outlive the context or be cleared first.
    [[nodiscard]] client::ContingencySender* contingencia() const { return m_contingencia; }
    void setContingencia(client::ContingencySender* sender);

Q_SIGNALS:
    void contingenciaChanged();

private:
    client::SessionStore* sessionPtr() { return m_session.get(); }
    client::ConfigStore* configPtr() { return m_config.get(); }
    client::ServerClient* serverPtr() { return m_server.get(); }
    client::Notifications* notificationsPtr() { return m_notifications.get(); }
    AppShell* shellPtr() { return m_shell.get(); }
    void applyTheme();

    client::IHostBridge& m_bridge;
    client::SettingsStore& m_settings;
    std::unique_ptr<client::ServerClient> m_server;
    std::unique_ptr<client::SessionStore> m_session;
    std::unique_ptr<client::ConfigStore> m_config;
    std::unique_ptr<client::Notifications> m_notifications;
    std::unique_ptr<client::DataLoaders> m_loaders;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<AppShell> m_shell;
    client::FinishedSales* m_vendasFinalizadas = nullptr;
    client::ContingencySender* m_contingencia = nullptr;
};

} // namespace tarvio::screens
