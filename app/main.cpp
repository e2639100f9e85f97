// The terminal: the host on its worker thread, the client core and the screens in one window.
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/FinishedSales.h"
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "client/OrderJournal.h"
#include "client/TerminalRecord.h"
#include "host/Host.h"
#include "printing/QtTexts.h"
#include "screens/common/QmlSupport.h"
#include "screens/customerdisplay/CustomerDisplayWindow.h"
#include "screens/shell/AppContext.h"
#include "screens/shell/AppShell.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

namespace {

constexpr const char* kStartFailure = "Erro ao iniciar Tarvio: ";

[[noreturn]] void failStart(const QString& cause)
{
    std::fprintf(stderr, "%s%s\n", kStartFailure, cause.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// Until the window is up, a fatal Qt message (no display, no platform plugin) is a start-up failure:
// reported in our words, with Qt's cause, and a failure status instead of an abort.
QtMessageHandler g_previousHandler = nullptr;
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        failStart(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    g_previousHandler = qInstallMessageHandler(startupMessageHandler);

    QApplication::setApplicationName(QStringLiteral("Tarvio"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIO_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Tarvio"));
    QApplication::setDesktopFileName(QStringLiteral("tarvio"));
    tarvio::screens::prepareSceneGraph();
    // A widget application: the system print dialog (receipt, vouchers in browser mode) is a widget.
    QApplication app(argc, argv);
    // Qt's own dialogs (the system print dialog above all) speak the counter's language.
    tarvio::printing::installQtTranslations(app);

    try {
        // The system's fonts are read and the graphics driver is opened on threads of their own, and the
        // window's files and the libraries they import are compiled on the engine's loader thread, while
        // this one opens the terminal's record and reads its configuration.
        const std::jthread driverWarmUp = tarvio::screens::warmGraphicsDriverMeanwhile();
        const std::jthread typefaceLookup = tarvio::screens::lookUpTypefaceMeanwhile();
        QQmlApplicationEngine engine;
        tarvio::screens::prepareEngineTypes(engine);
        tarvio::screens::QmlPreload preload(engine);
        const QUrl mainQml(QStringLiteral("qrc:/Tarvio/shell/Main.qml"));
        preload.add(mainQml);

        const auto host = tarvio::host::makeHost();
        tarvio::client::HostBridge bridge(*host);
        tarvio::client::SettingsStore settings;
        // The terminal's own record is opened before anything can be sold: a sale is written to it before
        // its receipt prints. A record that cannot be opened stops the start with its reason.
        tarvio::client::TerminalRecord registro(tarvio::client::TerminalRecord::arquivoPadrao());
        tarvio::client::FinishedSales vendasFinalizadas(registro);
        // Which slip lines this terminal already announced to the production printers.
        tarvio::client::OrderJournal pedidos(registro);
        tarvio::client::OrderJournal::setAtual(&pedidos);
        tarvio::screens::AppContextOptions options;
        options.vendasFinalizadas = &vendasFinalizadas;
        tarvio::screens::AppContext context(bridge, settings, options);
        // Sales made while the back office was away wait in the same record and go to the back office by
        // themselves once a session is valid again.
        tarvio::client::ContingencyJournal contingencias(registro);
        tarvio::client::ContingencySender contingencySender(context.server(), contingencias);
        contingencySender.avisarEm(context.notifications());
        contingencySender.acompanharSessao(context.session());
        context.setContingencia(&contingencySender);
        // The first screen is decided before the window exists: the token file (or the stored
        // configuration) is read now, so the window's first frame is the screen the operator needs.
        QCoro::waitFor(context.shell().start());
        preload.add(context.shell().screenUrl());
        tarvio::screens::loadTypeface();

        QStringList problems;
        QObject::connect(&engine, &QQmlEngine::warnings, [&problems](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings)
                problems << w.toString();
        });
        engine.load(mainQml);
        const auto roots = engine.rootObjects();
        auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
        if (!window)
            failStart(problems.isEmpty() ? QStringLiteral("a janela não pôde ser criada") : problems.join(QLatin1String("; ")));
        // Left until the first screen is on screen: drawing the icon from its SVG, and compiling the screen
        // that usually follows the one on show while the operator uses it (the register list, and Qt Quick
        // Controls' style with it, while the password is typed).
        auto& shell = context.shell();
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&app, &preload, &shell] {
                QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/tarvio.svg")));
                preload.add(shell.nextScreenUrl());
                QObject::connect(&shell, &tarvio::screens::AppShell::screenChanged, &app,
                                 [&preload, &shell] { preload.add(shell.nextScreenUrl()); });
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        // The screen facing the customer, when the station chose one.
        tarvio::screens::CustomerDisplayWindow telaCliente(context, engine);
        qInstallMessageHandler(g_previousHandler);
        return app.exec();
    } catch (const std::exception& e) {
        failStart(QString::fromUtf8(e.what()));
    }
}
