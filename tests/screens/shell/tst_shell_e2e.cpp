// The whole way in, headless, against the reference server: token file → login → register list → choice.
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/common/QmlSupport.h"
#include "screens/shell/AppContext.h"
#include "screens/shell/AppShell.h"
#include "server/testing/RefServer.h"
#include "ScreenTestSupport.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio;

// Drives the shell's QML with real mouse and key events over a host and a started reference
// server, then checks the result in the session, the settings and the screen name. One test makes
// the whole pass, so each step relies on the one before. The server's port goes into the token
// file, the host is built on that directory, and the context is built over bridge and settings
// before the QML is created. Replies arrive through the event loop, which is why the steps that
// depend on one wait instead of checking at once.
class TestShellE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginAndChooseRegister()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());

        QTemporaryDir dir;
        QFile token(dir.filePath(QStringLiteral("Tarvio.token")));
        QVERIFY(token.open(QIODevice::WriteOnly));
        // Written after start(), because the port is known only then and fills the %1 in the text.
        token.write(QStringLiteral(R"({"host":"127.0.0.1","port":%1,"codemp":1,"empresa":"Mercadinho Boa Vista","dbuser":"movira","dbname":"demo"})")
                        .arg(server.port())
                        .toUtf8());
        // Closing flushes QFile's buffer; without it the host could find an empty or partial token
        // file.
        token.close();

        host::HostOptions options;
        options.tokenDir = dir.path().toStdString();
        auto hostBridge = host::makeHost(options);
        client::HostBridge bridge(*hostBridge);
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        // Declared after bridge and settings, so it is destroyed before the objects it was given.
        screens::AppContext context(bridge, settings, {.timing = nullptr, .console = [](const QString&) {}});

        QQmlEngine engine;
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/shell/ShellView.qml")));
        // The cast gives null when creation fails or the root is no QQuickItem, and the check
        // below then prints the component's errors. setParentItem() sets only the visual parent,
        // so this pointer remains the owner.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        // Resizing the window does not resize an item placed in its contentItem, so the root gets
        // the same size by hand.
        root->setSize(QSizeF(1280, 800));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto find = [&](const char* name) { return testing::findItem(root.get(), QLatin1String(name)); };
        // Aims at the item's centre in scene coordinates. The item needs its final size first: at
        // width 0 the click would land on its left edge.
        auto click = [&](QQuickItem* item) {
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        // The named item is a wrapper; its "field" property holds the inner item that takes the
        // focus and the keys.
        auto type = [&](const char* name, const QString& text) {
            auto* field = qvariant_cast<QQuickItem*>(find(name)->property("field"));
            field->forceActiveFocus();
            for (const QChar c : text) // ASCII texts: one key click each
            QTest::keyClick(&window, c.toLatin1());
        };

        // The token file gives the connection: user and password only.
        QTRY_COMPARE_WITH_TIMEOUT(context.shell().screen(), QStringLiteral("login"), 30000);
        QTRY_VERIFY(find("entrarButton"));
        const QQuickItem* servidor = find("servidorInput");
        QVERIFY(!servidor || !servidor->isVisible()); // no connection fields on screen
        type("usuarioInput", QStringLiteral("caixa"));
        type("senhaInput", QStringLiteral("1234"));
        click(find("entrarButton"));

        QTRY_COMPARE_WITH_TIMEOUT(context.shell().screen(), QStringLiteral("caixa"), 30000);
        QVERIFY(context.session().isAuthenticated());
        QCOMPARE(context.session().empresa(), QStringLiteral("Mercadinho Boa Vista"));
        QCOMPARE(settings.value(QStringLiteral("pdv_last_login")), std::optional<QString>(QStringLiteral("caixa")));

        // The registers arrive; the open ones are marked "Aberto".
        QQuickItem* list = nullptr;
        // The assignment sits inside the retried condition, so every try looks the item up again
        // and `list` ends on the one that passed.
        QTRY_VERIFY_WITH_TIMEOUT((list = find("caixaList")) && list->isVisible(), 30000);
        // Reads the list through the loaded screen's own viewModel property, the path QML uses,
        // and not through a C++ accessor.
        const QVariantList caixas = qvariant_cast<QObject*>(find("screenLoader")->property("item"))
                                        ->property("viewModel").value<QObject*>()->property("caixas").toList();
        QVERIFY(!caixas.isEmpty());
        int open = 0;
        for (const QVariant& c : caixas)
            open += c.toMap().value("aberto").toBool() ? 1 : 0;
        QVERIFY2(open > 0, "the demo company has an open register");

        // Takes the first register whether it is open or not; the check above only needs one open
        // register somewhere in the list.
        const qint64 first = caixas.first().toMap().value("cod").toLongLong();
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = testing::findItem(root.get(), QStringLiteral("caixa_%1").arg(first))) && button->isVisible());
        // The click below uses the width, so it waits until layout has given the button one.
        QTRY_VERIFY(button->width() > 0);
        click(button);
        // Has to pass before the next line, which dereferences the optional.
        QTRY_VERIFY(context.session().caixa());
        QCOMPARE(context.session().caixa()->cod, first);
        QCOMPARE(settings.value(QStringLiteral("pdv_last_caixa_cod")), std::optional<QString>(QString::number(first)));
        QTRY_VERIFY(context.shell().screen() == QLatin1String("touch"));

        // Leaving ends the session and drops the connection.
        context.shell().leave();
        QTRY_COMPARE(context.shell().screen(), QStringLiteral("login"));
        QVERIFY(!context.server().isConnected());
        // Deletes the item tree while its window, engine and context still exist.
        root.reset();
    }
};

QTEST_MAIN(TestShellE2E)
#include "tst_shell_e2e.moc"
