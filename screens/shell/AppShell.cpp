// Start-up decisions and routing of the application shell.
#include "screens/shell/AppShell.h"

#include "client/Records.h"

#include <QFile>
#include <QPointer>

namespace tarvio::screens {

namespace {

using client::json;

// A token value that counts as set: a non-empty text, or a number other than zero.
bool isSet(const json& v)
{
    if (v.is_string())
        return !v.get<std::string>().empty();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_boolean())
        return v.get<bool>();
    return !v.is_null();
}

QString text(const json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return {};
}

// A whole number from a number or a text of digits; 0 when there is none.
qint64 whole(const json& v)
{
    // Out of range or not a number: 0, as for a missing value.
    return client::wire::toInt(v, 0);
}

} // namespace

AppShell::AppShell(client::IHostBridge& bridge, client::ServerClient& server, client::SessionStore& session,
                   client::ConfigStore& config, client::Notifications& notifications, Console console,
                   QObject* parent)
    : QObject(parent), m_bridge(bridge), m_server(server), m_session(session), m_config(config),
      m_notifications(notifications), m_console(std::move(console))
{
    // Routing follows every change of what it watches.
    connect(&m_session, &client::SessionStore::changed, this, &AppShell::route);
    connect(&m_config, &client::ConfigStore::configChanged, this, &AppShell::route);
    connect(&m_config, &client::ConfigStore::changed, this, [this] {
        if (m_configOpen)
            m_savedInConfig = true;
    });
    connect(&m_session, &client::SessionStore::connectionLostChanged, this, &AppShell::bannerChanged);
    connect(&m_session, &client::SessionStore::isReconnectingChanged, this, &AppShell::bannerChanged);
}

void AppShell::begin() { start(); }

QCoro::Task<> AppShell::start()
{
    if (m_started)
        co_return;
    m_started = true;

    m_server.onStatusChange([this](bool lost, bool reconnecting) { m_session.setConnectionLost(lost, reconnecting); });
    m_server.onSessionExpired([this] {
        m_notifications.warning(kSessionExpiredText, kSessionExpiredMs);
        m_session.logout(); // the connection stays; only the operator's session ends
    });

    QPointer<AppShell> self(this);
    bool failed = false;
    QString failure;
    json token;
    try {
        auto readTask = m_bridge.invoke(QStringLiteral("read_token_file"), json::object());
        token = co_await std::move(readTask);
    } catch (const client::HostError& e) {
        failed = true;
        failure = e.text();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;

    if (failed) {
        m_console(kTokenErrorWarning + QLatin1Char(' ') + failure);
        if (configUsable())
            applyStoredConfig();
    } else {
        const bool complete = token.is_object() && isSet(token.value("host", json())) &&
                              isSet(token.value("port", json())) && isSet(token.value("codemp", json())) &&
                              isSet(token.value("empresa", json()));
        if (complete) {
            m_tokenParams = ConnectionParams{text(token["host"]), int(whole(token["port"])), whole(token["codemp"]),
                                             text(token["empresa"]), text(token.value("dbuser", json())),
                                             text(token.value("dbname", json()))};
            applyParams(*m_tokenParams);
        } else if (configUsable()) {
            applyStoredConfig();
        } else {
            m_console(kNoTokenNoConfigWarning);
            openConfig();
        }
    }
    setStarting(false);
}

bool AppShell::configUsable() const { return m_config.hasConfig() && !m_config.servidor().isEmpty(); }

void AppShell::applyStoredConfig()
{
    applyParams({m_config.servidor(), m_config.porta(), m_config.codemp(), m_config.empresa(), m_config.dbuser(),
                 m_config.dbname()});
}

void AppShell::applyParams(const ConnectionParams& p)
{
    m_session.setConnectionParams(p.host, p.port, p.codemp, p.empresa, p.dbuser, p.dbname);
}

ConnectionParams AppShell::paramsInEffect() const
{
    return {m_session.connHost(),  m_session.connPort(),    m_session.connCodemp(),
            m_session.connEmpresa(), m_session.connDBUser(), m_session.connDBName()};
}

void AppShell::setStarting(bool starting)
{
    if (starting == m_starting)
        return;
    m_starting = starting;
    Q_EMIT startingChanged();
    route();
}

void AppShell::setConfigOpen(bool open)
{
    if (open == m_configOpen)
        return;
    m_configOpen = open;
    Q_EMIT configOpenChanged();
    route();
}

void AppShell::route()
{
    QString next;
    if (m_starting)
        next = QStringLiteral("splash");
    else if (m_configOpen)
        next = QStringLiteral("config");
    else if (!m_session.isAuthenticated())
        next = QStringLiteral("login");
    else if (!m_session.caixa())
        next = QStringLiteral("caixa");
    else
        next = saleScreen();
    if (next == m_screen)
        return;
    m_screen = next;
    Q_EMIT screenChanged();
    Q_EMIT bannerChanged();
}

void AppShell::leave()
{
    m_session.logout();
    m_server.disconnect();
}

void AppShell::openConfig()
{
    if (!m_configOpen) {
        m_paramsAtConfig = paramsInEffect();
        m_savedInConfig = false;
    }
    setConfigOpen(true);
}

void AppShell::backFromConfig()
{
    // Clear first, then read the configuration afresh: one saved on that screen applies at once, unless a
    // token file is in effect. Left
    // without saving, the terminal goes on exactly as before: re-reading the stored configuration then
    // would swap a token file's server for an old stored one, and the next login would go elsewhere.
    const bool saved = m_savedInConfig;
    m_savedInConfig = false;
    setConfigOpen(false);
    if (!saved)
        applyParams(m_paramsAtConfig);
    else if (m_tokenParams)
        // The token file wins for as long as this run lasts: saving printers or a theme must not swap its
        // connection (with its database user) for stored fields that may lack one.
        applyParams(*m_tokenParams);
    else if (configUsable())
        applyStoredConfig();
}

QUrl AppShell::urlFor(const QString& screen)
{
    static const QHash<QString, QString> files = {
        {QStringLiteral("splash"), QStringLiteral("shell/SplashScreen.qml")},
        {QStringLiteral("config"), QStringLiteral("config/ConfigurationScreen.qml")},
        {QStringLiteral("login"), QStringLiteral("login/LoginScreen.qml")},
        {QStringLiteral("caixa"), QStringLiteral("registers/CashRegisterScreen.qml")},
        {QStringLiteral("ficha"), QStringLiteral("slips/ConsumptionSlipScreen.qml")},
        {QStringLiteral("touch"), QStringLiteral("touchsale/TouchSaleScreen.qml")},
    };
    const QString file = files.value(screen);
    if (!file.isEmpty() && QFile::exists(QStringLiteral(":/Tarvio/") + file))
        return QUrl(QStringLiteral("qrc:/Tarvio/") + file);
    return QUrl(QStringLiteral("qrc:/Tarvio/shell/UnavailableScreen.qml"));
}

QUrl AppShell::screenUrl() const { return urlFor(m_screen); }

QString AppShell::saleScreen() const
{
    return m_config.layoutPDV() == QLatin1String("FichaConsumo") ? QStringLiteral("ficha") : QStringLiteral("touch");
}

QUrl AppShell::nextScreenUrl() const
{
    if (m_screen == QLatin1String("login"))
        return urlFor(QStringLiteral("caixa"));
    if (m_screen == QLatin1String("caixa"))
        return urlFor(saleScreen());
    return {};
}

QString AppShell::screenTitle() const
{
    if (m_screen == QLatin1String("config"))
        return QStringLiteral("Configurações");
    if (m_screen == QLatin1String("ficha"))
        return QStringLiteral("Ficha de Consumo");
    if (m_screen == QLatin1String("touch"))
        return QStringLiteral("PDV Touch");
    if (m_screen == QLatin1String("caixa"))
        return QStringLiteral("Selecionar Caixa");
    return QStringLiteral("Tarvio");
}

bool AppShell::bannerVisible() const
{
    return m_session.connectionLost() && (m_screen == QLatin1String("touch") || m_screen == QLatin1String("ficha"));
}

QString AppShell::bannerText() const { return m_session.isReconnecting() ? kReconnectingText : kLostText; }

QColor AppShell::bannerColor() const
{
    return m_session.isReconnecting() ? QColor(0xb4, 0x53, 0x09) : QColor(0x99, 0x1b, 0x1b);
}

} // namespace tarvio::screens

#include "moc_AppShell.cpp"
