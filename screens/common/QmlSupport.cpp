// Engine preparation and the icon image provider.
#include "screens/common/QmlSupport.h"

#include "client/ConfigStore.h"
#include "client/DataLoaders.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace tarvio::screens {

namespace {

void registerClientTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The client core's objects reach QML as properties of AppContext; QML must know their types.
    qmlRegisterAnonymousType<client::SessionStore>("Tarvio", 1);
    qmlRegisterAnonymousType<client::ConfigStore>("Tarvio", 1);
    qmlRegisterAnonymousType<client::ServerClient>("Tarvio", 1);
    qmlRegisterAnonymousType<client::Notifications>("Tarvio", 1);
}

// Whether Inter can be drawn, loading its files when the system does not know it already. Safe on
// any thread: the font database locks itself.
bool findTypeface()
{
    // Installed for the system (fonts-inter), Inter needs no loading of ours: adding the same files
    // again as application fonts only costs the start-up their parsing.
    if (QFontDatabase::hasFamily(QStringLiteral("Inter")))
        return true;
    const QStringList dirs = {QStringLiteral("/usr/share/fonts/opentype/inter"),
                              QStringLiteral("/usr/share/fonts/truetype/inter")};
    const QStringList files = {QStringLiteral("Inter-Regular.otf"), QStringLiteral("Inter-Medium.otf"),
                               QStringLiteral("Inter-SemiBold.otf"), QStringLiteral("Inter-Bold.otf"),
                               QStringLiteral("Inter-Regular.ttf"), QStringLiteral("Inter-Medium.ttf"),
                               QStringLiteral("Inter-SemiBold.ttf"), QStringLiteral("Inter-Bold.ttf")};
    bool found = false;
    for (const QString& dir : dirs)
        for (const QString& file : files)
            if (QFile::exists(dir + QLatin1Char('/') + file) &&
                QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + file) >= 0)
                found = true;
    return found;
}

// Looked up once; a second caller meanwhile waits for the first.
bool typefaceFound()
{
    static const bool found = findTypeface();
    return found;
}

} // namespace

std::jthread lookUpTypefaceMeanwhile()
{
    return std::jthread([] { typefaceFound(); });
}

bool loadTypeface()
{
    const bool found = typefaceFound();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = QGuiApplication::font();
        if (found)
            font.setFamily(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
    return found;
}

void prepareEngineTypes(QQmlEngine& engine)
{
    registerClientTypes();
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(QStringLiteral("tarvio-icon")))
        engine.addImageProvider(QStringLiteral("tarvio-icon"), new IconProvider);
}

void prepareEngine(QQmlEngine& engine)
{
    prepareEngineTypes(engine);
    loadTypeface();
}

std::jthread warmGraphicsDriverMeanwhile()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL
        || qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software"))
        return {};
    return std::jthread([] {
        // A context is made and dropped: what stays is the driver, loaded and set up for the display.
        QOpenGLContext context;
        context.create();
    });
}

void prepareSceneGraph()
{
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "1024");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
}

QmlPreload::QmlPreload(QQmlEngine& engine) : m_engine(engine) {}

QmlPreload::~QmlPreload() = default;

void QmlPreload::add(const QUrl& url)
{
    if (url.isEmpty() || std::any_of(m_components.begin(), m_components.end(),
                                     [&url](const std::unique_ptr<QQmlComponent>& c) { return c->url() == url; }))
        return;
    m_components.push_back(std::make_unique<QQmlComponent>(&m_engine, url, QQmlComponent::Asynchronous));
}

bool QmlPreload::settled() const
{
    return std::none_of(m_components.begin(), m_components.end(),
                        [](const std::unique_ptr<QQmlComponent>& c) { return c->isLoading(); });
}

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QByteArray IconProvider::svgText(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    const QString path = name.contains(QLatin1Char('/'))
                             ? QStringLiteral(":/Tarvio/") + name + QStringLiteral(".svg")
                             : QStringLiteral(":/Tarvio/common/icons/") + name + QStringLiteral(".svg");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype q = id.indexOf(QLatin1Char('?'));
    const QString name = q < 0 ? id : id.left(q);
    QColor colour = q < 0 ? QColor(Qt::white) : QColor(QUrl::fromPercentEncoding(id.mid(q + 1).toUtf8()));
    if (!colour.isValid())
        colour = Qt::white;
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size)
        *size = target;

    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QByteArray svg = svgText(name);
    if (svg.isEmpty())
        return image; // an unknown icon draws nothing rather than a broken-image mark
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter);
    return image;
}

} // namespace tarvio::screens
