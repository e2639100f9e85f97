// The start-up benchmark's baselines: the smallest Qt Quick program built as the terminal is (a widget
// application, a QML engine, a window from the program's resources); STARTUP_QML names the window
// (a bare one, or a login form of stock Qt Quick Controls).
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#ifndef STARTUP_QML
#define STARTUP_QML "qrc:/startup/Minimal.qml"
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral(STARTUP_QML)));
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
