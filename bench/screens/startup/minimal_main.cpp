// The start-up benchmark's baseline: the smallest Qt Quick program built as the terminal is (a widget
// application, a QML engine, a window from the program's resources).
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/startup/Minimal.qml")));
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
