// Wiring of the client core for the screens.
#include "screens/shell/AppContext.h"

#include "screens/shell/AppShell.h"

#include <QQmlEngine>

#include <cstdio>

namespace tarvio::screens {

namespace {
AppContext* g_context = nullptr;
}

AppContext::AppContext(client::IHostBridge& bridge, client::SettingsStore& settings, Options options,
                       QObject* parent)
    : QObject(parent), m_bridge(bridge), m_settings(settings)
{
    m_server = std::make_unique<client::ServerClient>(bridge, options.timing);
    m_vendasFinalizadas = options.vendasFinalizadas;
    m_session = std::make_unique<client::SessionStore>();
    m_config = std::make_unique<client::ConfigStore>(settings);
    m_notifications = std::make_unique<client::Notifications>();
    m_loaders = std::make_unique<client::DataLoaders>(*m_server, *m_session, *m_notifications);
    m_theme = std::make_unique<Theme>(nullptr);
    m_theme->makeCurrent();

    m_config->load();
    applyTheme();
    connect(m_config.get(), &client::ConfigStore::configChanged, this, &AppContext::applyTheme);

    Console console = options.console ? std::move(options.console) : Console([](const QString& text) {
        std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
        std::fflush(stderr);
    });
    m_shell = std::make_unique<AppShell>(bridge, *m_server, *m_session, *m_config, *m_notifications,
                                         std::move(console));
    g_context = this;
}

void AppContext::setContingencia(client::ContingencySender* sender)
{
    if (m_contingencia == sender)
        return;
    m_contingencia = sender;
    Q_EMIT contingenciaChanged();
}

AppContext::~AppContext()
{
    // Calls still waiting for the host end here, while the client, the stores and the notifications
    // that await them are alive; the bridge itself outlives this object.
    m_bridge.shutdown();
    if (g_context == this)
        g_context = nullptr;
}

AppContext* AppContext::create(QQmlEngine*, QJSEngine*)
{
    Q_ASSERT_X(g_context, "AppContext::create", "build the AppContext before loading QML");
    if (g_context)
        QJSEngine::setObjectOwnership(g_context, QJSEngine::CppOwnership);
    return g_context;
}

AppContext* AppContext::current() { return g_context; }

void AppContext::applyTheme()
{
    // An empty or missing theme is the dark one; any value is kept as the theme's name.
    const QString name = m_config->theme();
    m_theme->setName(name.isEmpty() ? QStringLiteral("dark") : name);
}

} // namespace tarvio::screens

#include "moc_AppContext.cpp"
