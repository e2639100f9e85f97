// Fails a screen test on any warning of QML or Qt Quick: a broken binding, a TypeError in a handler or an
// unknown property is a fault of the view even when every check of the test still passes.
// A warning the test announced with QTest::ignoreMessage is expected, as QTest itself treats it: the
// announcements are seen on their way to QTest (also through --wrap) and each excuses one warning.
//
// QTest installs its own message handler when a run starts and does not pass messages on, so a handler
// installed any earlier never sees one. The screen tests are therefore linked with
// --wrap=<QTest::qExec>: the run is started here from its three documented steps, and the guard is
// installed between QTest's set-up and the first test function, in front of QTest's own handler.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTest>

#include <cstdio>

namespace {

QtMessageHandler g_qtestHandler = nullptr;
QMutex g_lateMutex;
QStringList g_late; // warnings that came outside a test function or from another thread

struct Expected {
    QtMsgType type;
    QString text;              // exact text, when no pattern
    QRegularExpression pattern;
};
QList<Expected> g_expected;      // announced in the current test function, not yet seen
QByteArray g_expectedIn;         // that test function

void expect(QtMsgType type, QString text, QRegularExpression pattern)
{
    const QByteArray function = QTest::currentTestFunction() ? QByteArray(QTest::currentTestFunction()) : QByteArray();
    if (function != g_expectedIn) {
        g_expected.clear();
        g_expectedIn = function;
    }
    g_expected.append({type, std::move(text), std::move(pattern)});
}

bool wasExpected(QtMsgType type, const QString& message)
{
    const QByteArray function = QTest::currentTestFunction() ? QByteArray(QTest::currentTestFunction()) : QByteArray();
    if (function != g_expectedIn)
        return false;
    for (qsizetype i = 0; i < g_expected.size(); ++i) {
        const Expected& e = g_expected.at(i);
        const bool matches = e.pattern.pattern().isEmpty() ? e.text == message : e.pattern.match(message).hasMatch();
        if (e.type == type && matches) {
            g_expected.removeAt(i);
            return true;
        }
    }
    return false;
}

bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (category == "qml" || category == "js" || category.startsWith("qt.qml") || category.startsWith("qt.quick"))
        return true;
    // Errors of a QML file name the file and line ("qrc:/Tarvio/…/X.qml:100: TypeError: …").
    return message.contains(QLatin1String(".qml:")) || message.startsWith(QLatin1String("QML "));
}

void guard(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_qtestHandler)
        g_qtestHandler(type, context, message);
    if (!isQmlWarning(type, context, message))
        return;
    const bool inTest = QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread() && QTest::currentTestFunction();
    if (inTest && wasExpected(type, message))
        return;
    if (inTest) {
        const QByteArray text = "QML warning: " + message.toUtf8();
        QTest::qFail(text.constData(), context.file ? context.file : __FILE__, context.file ? context.line : __LINE__);
        return;
    }
    QMutexLocker lock(&g_lateMutex);
    g_late << message;
}

} // namespace

extern "C" void __real__ZN5QTest13ignoreMessageE9QtMsgTypePKc(QtMsgType type, const char* message);
extern "C" void __real__ZN5QTest13ignoreMessageE9QtMsgTypeRK18QRegularExpression(QtMsgType type,
                                                                                const QRegularExpression& pattern);

// The linker sends the test's calls of QTest::ignoreMessage here first.
extern "C" void __wrap__ZN5QTest13ignoreMessageE9QtMsgTypePKc(QtMsgType type, const char* message)
{
    expect(type, QString::fromUtf8(message), QRegularExpression());
    __real__ZN5QTest13ignoreMessageE9QtMsgTypePKc(type, message);
}

extern "C" void __wrap__ZN5QTest13ignoreMessageE9QtMsgTypeRK18QRegularExpression(QtMsgType type,
                                                                                const QRegularExpression& pattern)
{
    expect(type, QString(), pattern);
    __real__ZN5QTest13ignoreMessageE9QtMsgTypeRK18QRegularExpression(type, pattern);
}

// The linker sends the test's call of QTest::qExec(QObject*, int, char**) here.
extern "C" int __wrap__ZN5QTest5qExecEP7QObjectiPPc(QObject* testObject, int argc, char** argv)
{
    QTest::qInit(testObject, argc, argv);
    g_qtestHandler = qInstallMessageHandler(guard);
    int result = QTest::qRun();
    qInstallMessageHandler(g_qtestHandler);
    g_qtestHandler = nullptr;
    QTest::qCleanup();
    QMutexLocker lock(&g_lateMutex);
    for (const QString& message : std::as_const(g_late))
        std::fprintf(stderr, "FAIL: QML warning outside a test function: %s\n", qPrintable(message));
    if (!g_late.isEmpty() && result == 0)
        result = 1;
    g_late.clear();
    return result;
}
