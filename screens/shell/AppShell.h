// The application shell's rules: start-up from the token file or the stored configuration, which one
// screen fills the window, the connection banner, leaving and the configuration screen's way back.
//
// QML API (AppContext.shell):
//   starting, configOpen, screen ("splash" | "config" | "login" | "caixa" | "ficha" | "touch"),
//   screenUrl (the QML file shown; a plain "not available" page for a screen not built into the module),
//   bannerVisible, bannerText, bannerColor
//   leave()            logout, then disconnect (cash register screen and sale layouts)
//   openConfig()       show the configuration screen
//   backFromConfig()   leave it: after a save there, a stored configuration with a server replaces the
//                      connection parameters; without a save, those in effect when it opened come back
#pragma once

#include "client/ConfigStore.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarvio::screens {

// The six connection parameters of a session, as the token file or the stored configuration gave them.
struct ConnectionParams {
    QString host;
    int port = 0;
    qint64 codemp = 0;
    QString empresa;
    QString dbuser;
    QString dbname;
};

class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use AppContext.shell")
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(bool configOpen READ configOpen NOTIFY configOpenChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QUrl screenUrl READ screenUrl NOTIFY screenChanged)
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY screenChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(QColor bannerColor READ bannerColor NOTIFY bannerChanged)

public:
    static inline const QString kSessionExpiredText = QStringLiteral("Sessão PDV expirada. Reconecte o terminal.");
    static constexpr int kSessionExpiredMs = 10000;
    static inline const QString kNoTokenNoConfigWarning =
        QStringLiteral("[Tarvio] Sem token file e sem config local — exibindo tela de config");
    static inline const QString kTokenErrorWarning = QStringLiteral("[Tarvio] Erro ao ler token file:");
    static inline const QString kReconnectingText = QStringLiteral("⟳  Reconectando ao servidor Movira...");
    static inline const QString kLostText =
        QStringLiteral("⚠  Conexão com o servidor perdida. Aguardando reconexão...");

    using Console = std::function<void(const QString&)>;

    // All references must outlive the shell.
    AppShell(client::IHostBridge& bridge, client::ServerClient& server, client::SessionStore& session,
             client::ConfigStore& config, client::Notifications& notifications, Console console,
             QObject* parent = nullptr);

    // The start-up sequence, once: listeners on the server client, then the token file or the stored
    // configuration; ends the splash. A second call does nothing.
    QCoro::Task<> start();
    Q_INVOKABLE void begin(); // start() from QML, not awaited

    [[nodiscard]] bool starting() const { return m_starting; }
    [[nodiscard]] bool configOpen() const { return m_configOpen; }
    [[nodiscard]] QString screen() const { return m_screen; }
    [[nodiscard]] QUrl screenUrl() const;
    [[nodiscard]] QString screenTitle() const;
    [[nodiscard]] bool bannerVisible() const;
    [[nodiscard]] QString bannerText() const;
    [[nodiscard]] QColor bannerColor() const;
    // The token file's parameters when a complete token file was read at start: they are in effect at
    // every start, whatever the stored configuration says.
    [[nodiscard]] const std::optional<ConnectionParams>& tokenParams() const { return m_tokenParams; }

    // The QML file of a screen; a screen whose file is not in the module gets the "not available" page.
    [[nodiscard]] static QUrl urlFor(const QString& screen);
    // The screen that usually follows the one on show (the register list after the login, the sale
    // layout after the register list), to be compiled while this one is in use; empty when none does.
    [[nodiscard]] QUrl nextScreenUrl() const;

    Q_INVOKABLE void leave();
    Q_INVOKABLE void openConfig();
    Q_INVOKABLE void backFromConfig();

Q_SIGNALS:
    void startingChanged();
    void configOpenChanged();
    void screenChanged();
    void bannerChanged();

private:
    void route();
    // The sale layout the configuration chooses: "ficha" or "touch".
    [[nodiscard]] QString saleScreen() const;
    [[nodiscard]] bool configUsable() const;
    void applyStoredConfig();
    void applyParams(const ConnectionParams& params);
    [[nodiscard]] ConnectionParams paramsInEffect() const;
    void setStarting(bool starting);
    void setConfigOpen(bool open);

    client::IHostBridge& m_bridge;
    client::ServerClient& m_server;
    client::SessionStore& m_session;
    client::ConfigStore& m_config;
    client::Notifications& m_notifications;
    Console m_console;
    bool m_started = false;
    bool m_starting = true;
    bool m_configOpen = false;
    QString m_screen = QStringLiteral("splash");
    std::optional<ConnectionParams> m_tokenParams;
    // What was in effect when the configuration screen opened, and whether it saved since.
    ConnectionParams m_paramsAtConfig;
    bool m_savedInConfig = false;
};

} // namespace tarvio::screens
