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
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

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

} // namespace

bool loadTypeface()
{
    static int state = -1;
    if (state < 0) {
        state = 0;
        const QStringList dirs = {QStringLiteral("/usr/share/fonts/opentype/inter"),
                                  QStringLiteral("/usr/share/fonts/truetype/inter")};
        const QStringList files = {QStringLiteral("Inter-Regular.otf"), QStringLiteral("Inter-Medium.otf"),
                                   QStringLiteral("Inter-SemiBold.otf"), QStringLiteral("Inter-Bold.otf"),
                                   QStringLiteral("Inter-Regular.ttf"), QStringLiteral("Inter-Medium.ttf"),
                                   QStringLiteral("Inter-SemiBold.ttf"), QStringLiteral("Inter-Bold.ttf")};
        for (const QString& dir : dirs)
            for (const QString& file : files)
                if (QFile::exists(dir + QLatin1Char('/') + file) &&
                    QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + file) >= 0)
                    state = 1;
        if (!state && QFontDatabase::families().contains(QStringLiteral("Inter")))
            state = 1;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = QGuiApplication::font();
        if (state)
            font.setFamily(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
    return state == 1;
}

void prepareEngine(QQmlEngine& engine)
{
    registerClientTypes();
    loadTypeface();
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(QStringLiteral("tarvio-icon")))
        engine.addImageProvider(QStringLiteral("tarvio-icon"), new IconProvider);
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
