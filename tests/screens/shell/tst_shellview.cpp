// The shell and its screens offscreen: each loads in each theme, its controls exist and reach the
// view-models, the banner shows over the sale layouts only.
#include "ScreenTestSupport.h"
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/TerminalRecord.h"
#include "screens/common/QmlSupport.h"
#include "screens/shell/AppShell.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Loads the shell's QML in an offscreen window over a scripted bridge, so no server process is
// needed. A test hands the fixture's bridge a script, usually `server`, builds the context, then
// opens a ShellWindow and acts on it by object name. That order is needed because the QML reads
// the context as it loads. Some tests go through the login form, while others set the session
// directly to reach a later screen. Checks look both at the QML items and at the session or shell
// behind them.
const json kToken = {{"host", "srv"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Mercadinho"}, {"dbuser", "u"}, {"dbname", "d"}};
// One register has a codctrlcx_aberto and the other has null, so the list is tried with both
// cases.
const json kCaixas = json::array({{{"cod", 1}, {"nome", "Caixa Frente"}, {"codctrlcx_aberto", 101}},
                                  {{"cod", 2}, {"nome", "Caixa Fundos"}, {"codctrlcx_aberto", nullptr}}});

// Answers the bridge in two layers: first the bridge command, then, for send_command, the server
// command named in args. With withToken false the token file reads as null, which sends the shell
// to the configuration page.
json server(bool withToken, const QString& command, const json& args)
{
    if (command == QLatin1String("read_token_file"))
        return withToken ? kToken : json(nullptr);
    if (command != QLatin1String("send_command"))
        return nullptr;
    // args is const, so "command" must be present: operator[] on a const json does not create a
    // missing key.
    const std::string name = args["command"].get<std::string>();
    if (name == "auth.login") {
        // The params travel as JSON text inside the JSON arguments, so they need a parse of their
        // own.
        const json p = json::parse(args["params"].get<std::string>());
        // Only the password decides; any user name gets in with 1234.
        if (p["senha"] != "1234")
            return json{{"status", "error"}, {"message", "Senha incorreta"}};
        return json{{"status", "ok"}, {"data", {{"token", "T"}, {"usuario", {{"cod", 4}, {"nome", "Ana"}}}}}};
    }
    if (name == "caixa.listar")
        return json{{"status", "ok"}, {"data", {{"items", kCaixas}}}};
    // Any other server command succeeds with empty data, so requests a test does not care about do
    // not fail it.
    return json{{"status", "ok"}, {"data", json::object()}};
}

// The shell in a window of its own.
struct ShellWindow {
    // The order of these members matters: they are destroyed from the last to the first, so root
    // goes before the window that shows it and the engine that made it.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    // Needs a context already built by the fixture. Returns false when the QML does not load or
    // the window is never exposed; callers must check it, since find() works on root.
    bool open()
    {
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/shell/ShellView.qml")));
        // The component is local and dies with this call, but the created item lives on, owned by
        // root.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            qWarning() << component.errors();
            return false;
        }
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        root->setSize(QSizeF(1280, 800));
        window.show();
        // Key clicks go to the focused item, so the window asks to be active before a test types.
        window.requestActivate();
        return QTest::qWaitForWindowExposed(&window);
    }
    QQuickItem* find(const QString& name) const { return findItem(root.get(), name); }
    QQuickItem* screen() const { return qvariant_cast<QQuickItem*>(find(QStringLiteral("screenLoader"))->property("item")); }
    void click(QQuickItem* item)
    {
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, p);
    }
    // Appends to what the field already holds; a test that wants to retype must clear the text
    // first.
    void type(const QString& inputName, const QString& text)
    {
        auto* input = find(inputName);
        auto* field = qvariant_cast<QQuickItem*>(input->property("field"));
        field->forceActiveFocus();
        for (const QChar c : text) // ASCII texts: one key click each
            QTest::keyClick(&window, c.toLatin1());
    }
};

} // namespace

class TestShellView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here makes Qt Test skip the other tests, so a missing resource shows up once and
    // not as a load error in each of them.
    void initTestCase() { QVERIFY(QFile::exists(QStringLiteral(":/Tarvio/shell/ShellView.qml"))); }

    // Splash, then login (preset: user and password only) → registers → chosen, in each theme.
    void loginThenRegister_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addRow("dark") << "dark";
        QTest::addRow("midnight") << "midnight";
        QTest::addRow("light") << "light";
    }
    // Runs once for each theme row, with a fixture and window of its own, so no login carries over
    // from one theme to the next.
    void loginThenRegister()
    {
        QFETCH(QString, theme);
        ScreenFixture f;
        f.bridge.script = [](const QString& c, const json& a) { return server(true, c, a); };
        f.build();
        // Set before the QML is loaded, so the colour check below sees the theme as a starting
        // state; themeSwitchesAtOnce covers the change on an open screen.
        f.context->theme().setName(theme);
        ShellWindow w;
        QVERIFY(w.open());
        auto& shell = f.context->shell();
        // The QML sees the context's theme.
        QCOMPARE(w.root->property("color").value<QColor>(), f.context->theme().bgBase());
        QTRY_COMPARE(shell.screen(), QStringLiteral("login"));
        QTRY_VERIFY(w.find(QStringLiteral("entrarButton")));
        const QQuickItem* servidor = w.find(QStringLiteral("servidorInput"));
        // Passes both when the field was not created and when it exists but is hidden.
        QVERIFY(!servidor || !servidor->isVisible()); // preset: no connection fields on screen
        QVERIFY(w.find(QStringLiteral("hostLine"))->isVisible());

        w.type(QStringLiteral("usuarioInput"), QStringLiteral("ana"));
        w.type(QStringLiteral("senhaInput"), QStringLiteral("errada"));
        w.click(w.find(QStringLiteral("entrarButton")));
        // The text is the message from the scripted refusal, so this shows that the server's own
        // words reach the form.
        QTRY_COMPARE(w.find(QStringLiteral("loginError"))->property("text").toString(), QStringLiteral("Senha incorreta"));
        QVERIFY(w.find(QStringLiteral("loginError"))->isVisible());

        // Enter in the password field submits, like "Entrar".
        auto* senha = qvariant_cast<QQuickItem*>(w.find(QStringLiteral("senhaInput"))->property("field"));
        // The refused password is still in the field; without clearing it the next typing would
        // give "errada1234" and a second refusal.
        senha->setProperty("text", QString());
        w.type(QStringLiteral("senhaInput"), QStringLiteral("1234"));
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTRY_COMPARE(shell.screen(), QStringLiteral("caixa"));
        // One refused call from the click and one accepted from Enter; a double submit by either
        // would make it three.
        QCOMPARE(f.bridge.callsOf(QStringLiteral("auth.login")).size(), 2);

        QTRY_VERIFY(w.find(QStringLiteral("caixa_2")));
        QTRY_VERIFY(w.find(QStringLiteral("caixa_2"))->isVisible());
        QCOMPARE(w.find(QStringLiteral("usuarioText"))->property("text").toString(), QStringLiteral("Ana"));
        // Register 2 is the one with a null codctrlcx_aberto, so this also shows that such a
        // register can be chosen.
        w.click(w.find(QStringLiteral("caixa_2")));
        QTRY_VERIFY(f.context->session().caixa());
        QCOMPARE(f.context->session().caixa()->cod, qint64(2));
        QTRY_COMPARE(shell.screen(), QStringLiteral("touch"));
    }

    // Without token and configuration: configuration page first; back gives the manual login fields.
    void manualFieldsAfterConfiguration()
    {
        // No token here, so the script answers null to read_token_file.
        ScreenFixture f;
        f.bridge.script = [](const QString& c, const json& a) { return server(false, c, a); };
        f.build();
        ShellWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("config"));
        // Either branch has to end in the same place, the login page; the click is preferred
        // because it also tests the button.
        if (auto* back = w.find(QStringLiteral("backButton"))) // the plain page while no configuration screen exists
            w.click(back);
        else
            f.context->shell().backFromConfig();
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("login"));
        QTRY_VERIFY(w.find(QStringLiteral("servidorInput")));
        QVERIFY(w.find(QStringLiteral("servidorInput"))->isVisible());
        QVERIFY(w.find(QStringLiteral("codempInput"))->isVisible());
        // The settings link opens the configuration again.
        w.click(w.find(QStringLiteral("configButton")));
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("config"));
    }

    // At the terminal's 1280 × 800, six registers fit whole without scrolling; more than fit scroll.
    void registerListFitsSix_data()
    {
        QTest::addColumn<int>("caixas");
        QTest::addColumn<bool>("cabem");
        QTest::addRow("three") << 3 << true;
        // Six is the limit that must still fit; three lies well inside it and twelve clearly
        // beyond.
        QTest::addRow("six") << 6 << true;
        QTest::addRow("twelve") << 12 << false;
    }
    void registerListFitsSix()
    {
        QFETCH(int, caixas);
        QFETCH(bool, cabem);
        json lista = json::array();
        // Odd registers get a codctrlcx_aberto of 100 + i, even ones null: 1 gives 101, 2 null, 3
        // gives 103. Both kinds of card therefore take part in the height.
        for (int i = 1; i <= caixas; ++i)
            lista.push_back({{"cod", i}, {"nome", "Caixa " + std::to_string(i)}, {"codctrlcx_aberto", i % 2 ? json(100 + i) : json(nullptr)}});
        ScreenFixture f;
        // Replaces only the register list; the token, the login and the rest still come from the
        // shared script.
        f.bridge.script = [lista](const QString& c, const json& a) {
            if (c == QLatin1String("send_command") && a["command"] == "caixa.listar")
                return json{{"status", "ok"}, {"data", {{"items", lista}}}};
            return server(true, c, a);
        };
        f.build();
        ShellWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("login"));
        QTRY_VERIFY(w.find(QStringLiteral("entrarButton")));
        w.type(QStringLiteral("usuarioInput"), QStringLiteral("ana"));
        w.type(QStringLiteral("senhaInput"), QStringLiteral("1234"));
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("caixa"));
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = w.find(QStringLiteral("caixaList"))) && list->isVisible());
        // Waits for the full count, because measuring with part of the list would give too small a
        // height.
        QTRY_COMPARE(list->property("count").toInt(), caixas);
        QTRY_VERIFY(w.find(QStringLiteral("caixa_1")));
        QTest::qWait(50); // one more layout pass after the last delegate
        // A Flickable's contentHeight leaves out its margins, so they are added to get the space
        // the list really needs.
        const qreal conteudo = list->property("contentHeight").toReal() + list->property("topMargin").toReal()
                               + list->property("bottomMargin").toReal();
        // The half pixel absorbs fractional layout sizes, which could otherwise turn an exact fit
        // into an overflow.
        QCOMPARE(conteudo <= list->height() + 0.5, cabem);
        // Being interactive alone proves nothing, as a list may be so with nothing to scroll. For
        // twelve registers both halves must hold: the content overflows and the user can move it.
        QCOMPARE(list->property("interactive").toBool() && conteudo > list->height() + 0.5, !cabem);
        if (cabem) {
            for (int i = 1; i <= caixas; ++i) {
                QQuickItem* card = w.find(QStringLiteral("caixa_%1").arg(i));
                QVERIFY2(card && card->isVisible(), qPrintable(QString::number(i)));
                // Mapped into the list's own coordinates, where 0 to its height is the visible
                // part. A card cut at either edge fails, even though isVisible() is still true for
                // it.
                const QRectF r = card->mapRectToItem(list, QRectF(0, 0, card->width(), card->height()));
                QVERIFY2(r.top() >= 0 && r.bottom() <= list->height() + 0.5, qPrintable(QString::number(i)));
            }
        }
        // The list never spills over the window.
        const QRectF l = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // 800 is the window height set in open().
        QVERIFY(l.bottom() <= 800);
    }

    // The banner: hidden over login and registers even when the connection is lost; shown over a sale layout.
    void bannerOnlyOverSaleLayouts()
    {
        ScreenFixture f;
        f.bridge.script = [](const QString& c, const json& a) { return server(true, c, a); };
        f.build();
        ShellWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("login"));
        auto* banner = w.find(QStringLiteral("connectionBanner"));
        QVERIFY(banner);
        // Sets the state directly, with no real loss of connection, so the visibility checks
        // depend on the session alone.
        f.context->session().setConnectionLost(true, true);
        QVERIFY(!banner->isVisible());
        // Signed in but without a register, which is the state of the register list; the banner
        // must stay hidden here too.
        f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("Ana"), 1);
        QVERIFY(!banner->isVisible());
        // The last condition is now met: the connection is still marked lost and a register is
        // chosen, which brings up a sale layout.
        f.context->session().setCaixa(client::CaixaSelecionado{1, true, 101, QStringLiteral("Caixa Frente")});
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->y(), 0.0);
        QCOMPARE(banner->width(), w.root->width());
        // Drawn above the notifications, which share its top edge.
        QVERIFY(banner->z() > w.find(QStringLiteral("toasts"))->z());
        QCOMPARE(findItem(banner, QStringLiteral("bannerText"))->property("text").toString(),
                 screens::AppShell::kReconnectingText);
        f.context->session().setConnectionLost(false, false);
        QTRY_VERIFY(!banner->isVisible());
    }

    // "Sair" with contingency sales still to send asks once, saying how many; "Voltar" stays, "Sair" leaves.
    // Without sales waiting it leaves at once.
    void leavingWithContingencySalesWaitingAsksOnce()
    {
        QTemporaryDir dir;
        client::TerminalRecord registro(dir.filePath(QStringLiteral("terminal.sqlite")));
        client::ContingencyJournal journal(registro);
        // Filled only after build(), since it needs the context's server. Declared ahead of the
        // fixture so that it outlives the context, which receives a plain pointer to it.
        std::unique_ptr<client::ContingencySender> sender;
        ScreenFixture f;
        f.bridge.script = [](const QString& c, const json& a) { return server(true, c, a); };
        f.build();
        sender = std::make_unique<client::ContingencySender>(f.context->server(), journal);
        f.context->setContingencia(sender.get());
        ShellWindow w;
        QVERIFY(w.open());
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("login"));
        // Skips the login form and the register list; the question only matters once a sale layout
        // is open.
        f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("Ana"), 1);
        f.context->session().setCaixa(client::CaixaSelecionado{1, true, 101, QStringLiteral("Caixa Frente")});
        QTRY_COMPARE(f.context->shell().screen(), QStringLiteral("touch"));
        auto* pergunta = w.find(QStringLiteral("perguntaSaida"));
        QVERIFY(pergunta);

        client::NovaVendaContingencia nova;
        nova.codcx = 1;
        nova.codctrlcx = 101;
        nova.itens = {{1, QStringLiteral("Café"), 1000, 450}};
        nova.pagamentos = {{1, QStringLiteral("Dinheiro"), 450, std::nullopt, std::nullopt}};
        // The same sale is recorded twice on purpose: the journal keeps two entries, which gives
        // the "2 vendas" in the question and the 2 counted at the end.
        journal.registrar(nova);
        journal.registrar(nova);
        // The sales went straight into the journal, so the sender is told to count again before
        // "Sair" is clicked.
        sender->atualizarPendentes();
        QTRY_VERIFY(w.find(QStringLiteral("sair")));
        w.click(w.find(QStringLiteral("sair")));
        QTRY_VERIFY(pergunta->isVisible());
        // Compares the start only, leaving the rest of the wording free to change.
        QVERIFY(pergunta->property("texto").toString().startsWith(
            QStringLiteral("2 vendas em contingência ainda não foram enviadas ao servidor.")));
        // Asking must not end the session by itself.
        QVERIFY(f.context->session().isAuthenticated());
        w.click(w.find(QStringLiteral("saidaVoltar")));
        QTRY_VERIFY(!pergunta->isVisible());
        QVERIFY(f.context->session().isAuthenticated());
        // After "Voltar" the question has to come again; having been answered once does not let
        // the next "Sair" through.
        w.click(w.find(QStringLiteral("sair")));
        QTRY_VERIFY(pergunta->isVisible());
        w.click(w.find(QStringLiteral("saidaConfirmar")));
        QTRY_VERIFY(!f.context->session().isAuthenticated());
        QVERIFY(!pergunta->isVisible());
        QCOMPARE(journal.quantidadeAEnviar(), 2); // leaving loses nothing
        // Takes the plain pointer out of the context while the sender still exists.
        f.context->setContingencia(nullptr);
    }

    // A configuration saved with another theme recolours the open screen at once.
    void themeSwitchesAtOnce()
    {
        ScreenFixture f;
        f.build();
        ShellWindow w;
        QVERIFY(w.open());
        // No theme was chosen, so this is the background the shell starts with.
        QCOMPARE(w.root->property("color").value<QColor>().name(), QStringLiteral("#0d0d14"));
        // Changes one key in a copy of the current configuration and hands back the whole map, so
        // the other settings keep their values.
        QVariantMap config = f.context->config().configMap();
        config.insert(QStringLiteral("theme"), QStringLiteral("light"));
        f.context->config().setConfig(config);
        QTRY_COMPARE(w.root->property("color").value<QColor>().name(), QStringLiteral("#eef0f6"));
    }

    // Toasts show the notification service's entries at the top right.
    void toastsAtTopRight()
    {
        // No script is set: a notification is raised locally and needs no answer from a server.
        ScreenFixture f;
        f.build();
        ShellWindow w;
        QVERIFY(w.open());
        f.context->notifications().error(QStringLiteral("Falhou"), 60000);
        QQuickItem* toast = nullptr;
        QTRY_VERIFY((toast = w.find(QStringLiteral("toast"))));
        // The top right corner of the toast in scene coordinates. In a window 1280 wide, x above
        // 1200 means less than 80 pixels from the right edge, and y below 40 keeps it near the
        // top.
        const QPointF topRight = toast->mapToScene(QPointF(toast->width(), 0));
        QVERIFY(topRight.x() > 1200);
        QVERIFY(topRight.y() < 40);
    }
};

QTEST_MAIN(TestShellView)
#include "tst_shellview.moc"
