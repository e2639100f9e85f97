// Preparing a QML engine for the Tarvio module: types, icon images, typeface.
//
// Call prepareEngine(engine) once per engine before loading any `qrc:/Tarvio/...` file (app, tests,
// screenshot tool). It registers the module's static plugin, the client core's types, the icon image
// provider ("image://tarvio-icon/NAME?COLOUR", see Icon.qml) and loads the Inter typeface.
#pragma once

#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace tarvio::screens {

void prepareEngine(QQmlEngine& engine);

// Loads Inter from the system's fonts (fonts-inter) and makes it the application's typeface at 14 px.
// True when Inter is available.
bool loadTypeface();

// Draws the line icons: "NAME?COLOUR" where NAME is an icon of common/icons/ ("user") or a path inside
// the module without ".svg" ("touchsale/icons/tag"); the SVG's currentColor becomes COLOUR.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The SVG text of an icon, or empty when there is no such icon.
    [[nodiscard]] static QByteArray svgText(const QString& name);
};

} // namespace tarvio::screens
