// Preparing a QML engine for the Tarvio module: types, icon images, typeface.
//
// Call prepareEngine(engine) once per engine before loading any `qrc:/Tarvio/...` file (app, tests,
// screenshot tool). It registers the module's static plugin, the client core's types, the icon image
// provider ("image://tarvio-icon/NAME?COLOUR", see Icon.qml) and loads the Inter typeface.
#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

#include <memory>
#include <thread>
#include <vector>

class QQmlComponent;
class QQmlEngine;

namespace tarvio::screens {

void prepareEngine(QQmlEngine& engine);

// Before the application object is made. The scene graph keeps small images (icons, thumbnails,
// product photos) in one shared texture that it sizes after the window by default: 2048 × 1024 for a
// full-HD or 1280 × 800 window, 8 MB that software OpenGL clears before the first frame. 1024 × 512
// (2 MB) holds every icon of a screen and the first photos; further photos get a texture each, as
// they do past the fortieth at the larger size. A size set in the environment wins.
void prepareSceneGraph();

// prepareEngine without the typeface: enough to compile the module's files. The typeface is needed
// only once something is drawn, so a program that starts compiling early loads it meanwhile.
void prepareEngineTypes(QQmlEngine& engine);

// Compiles QML files, and the modules they import (Qt Quick Controls' libraries above all), on the
// engine's loader thread while the calling thread goes on with other work; a later load of the same
// file, of any kind, finds that work done or under way instead of starting it. Nothing is created.
// Keep the object until those loads have been made: dropping it may drop what was compiled.
class QmlPreload {
public:
    explicit QmlPreload(QQmlEngine& engine);
    QmlPreload(const QmlPreload&) = delete;
    QmlPreload& operator=(const QmlPreload&) = delete;
    ~QmlPreload();

    // An empty address, or one added before, is ignored.
    void add(const QUrl& url);
    // True once every file added is compiled or has failed.
    [[nodiscard]] bool settled() const;

private:
    QQmlEngine& m_engine;
    std::vector<std::unique_ptr<QQmlComponent>> m_components;
};

// Loads Inter from the system's fonts (fonts-inter) and makes it the application's typeface at 14 px.
// True when Inter is available.
bool loadTypeface();

// Reads the system's fonts (which takes milliseconds) on a thread of its own while the caller goes on;
// loadTypeface then finds the answer, or waits for it. The thread ends with the returned object.
// Only once the application object exists.
std::jthread lookUpTypefaceMeanwhile();

// Opens the OpenGL driver on a thread of its own while the caller goes on: with an X display, Qt Quick
// otherwise loads it on the calling thread when the window is made (tens of milliseconds of libraries,
// software OpenGL's compiler above all), after all of the start's other work. Once the driver is open,
// the window's own contexts find it ready. Nothing is done for the software renderer or without X. The
// thread ends with the returned object. Only once the application object exists.
std::jthread warmGraphicsDriverMeanwhile();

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
