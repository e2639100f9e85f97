// Every dialog and panel of the sale layouts, opened as an operator opens it against the reference
// server with its demo data, shown offscreen: in its accessibility tree no control lacks a name and no
// control hides what it is.
#include "AccessibleWalk.h"

#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/common/QmlSupport.h"
#include "screens/shell/AppContext.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// The real host for everything but the token file, which points at the test's server.
class TokenBridge : public client::IHostBridge {
public:
    // The inner bridge is kept by reference and must outlive this object. Terminal declares
    // hostBridge before bridge for that reason, as members are destroyed in reverse order.
    TokenBridge(client::IHostBridge& inner, json token) : m_inner(inner), m_token(std::move(token)) {}
    // Arguments come by value because a coroutine may suspend: the frame then owns the command and
    // its args, whatever the caller does with its own.
    QCoro::Task<json> invoke(QString command, json args) override
    {
        if (command == QLatin1String("read_token_file"))
            co_return m_token;
        co_return co_await m_inner.invoke(std::move(command), std::move(args));
    }
    void shutdown() override { m_inner.shutdown(); }

private:
    client::IHostBridge& m_inner;
    json m_token;
};

// A terminal over the reference server: the shell in a window, logged in as "caixa" on an open register.
struct Terminal {
    // Member order is part of the design. The later ones hold references to the earlier ones
    // (hostBridge to host, bridge to hostBridge, ctx to bridge and settings), and reverse
    // destruction takes the users down first. The directory comes first so that it is removed
    // last, after the settings kept in it are gone.
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> host = host::makeHost();
    std::unique_ptr<client::HostBridge> hostBridge = std::make_unique<client::HostBridge>(*host);
    std::unique_ptr<TokenBridge> bridge;
    std::unique_ptr<client::SettingsStore> settings;
    std::unique_ptr<screens::AppContext> ctx;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    // The view goes first, while window, engine and ctx still exist, and the bridge is shut down
    // before the members behind it are destroyed. A Terminal on which open() was not called has no
    // bridge yet, hence the check.
    ~Terminal()
    {
        root.reset();
        if (bridge)
            bridge->shutdown();
    }

    // Brings the terminal up to the sale screen of the layout and returns false at the first step
    // that fails or outlasts its wait. The other helpers rely on it having returned true.
    bool open(quint16 port, const QString& layout)
    {
        // This is the answer to read_token_file: it sends the client to the port of the test's own
        // server on this machine. The dbuser and dbname strings are the ones passed to login
        // below.
        bridge = std::make_unique<TokenBridge>(
            *hostBridge, json{{"host", "127.0.0.1"}, {"port", port}, {"codemp", 1}, {"empresa", "Mercadinho Boa Vista"},
                              {"dbuser", "movira"}, {"dbname", "demo"}});
        settings = std::make_unique<client::SettingsStore>(dir.filePath(QStringLiteral("settings.ini")));
        // Stored before AppContext is built, so the context finds the layout from its start. The
        // double braces matter: {{"layoutPDV", x}} makes an object with one key, while
        // {"layoutPDV", x} would make an array of two strings. For PDVTouch the value ends up at
        // state.config.layoutPDV.
        settings->setValue(QStringLiteral("tarvio-config"),
                           QString::fromStdString(json{{"version", 0},
                                                       {"state", {{"hasConfig", false}, {"config", {{"layoutPDV", layout.toStdString()}}}}}}
                                                      .dump()));
        ctx = std::make_unique<screens::AppContext>(*bridge, *settings,
                                                    screens::AppContext::Options{.timing = nullptr, .console = [](const QString&) {}});
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/shell/ShellView.qml")));
        // create() leaves ownership with the caller, here root, and returns null when the QML does
        // not load. The component's errors then tell why.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            qWarning() << component.errors();
            return false;
        }
        // This sets the visual parent alone; root still owns the item.
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        // An item under the content item does not follow the window's size, so both are set to the
        // same numbers. The role check depends on it: against 1280x800 a touch area of at least
        // 1279x799 counts as a modal's backdrop.
        root->setSize(QSizeF(1280, 800));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return ctx->shell().screen() == "login"; }, 30000))
            return false;

        auto& srv = ctx->server();
        bool connected = false;
        // The lambda takes parameters instead of capturing: captures live in the temporary lambda,
        // which is gone at the end of this statement, while the coroutine may still be suspended
        // and keeps its parameters in its frame. The flag says that connect returned, not that it
        // succeeded; the login below shows that.
        [](client::ServerClient& s, quint16 p, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), p);
            done = true;
        }(srv, port, connected);
        if (!QTest::qWaitFor([&] { return connected; }, 30000))
            return false;
        const client::CommandResponse login =
            run(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        if (!login.ok())
            return false;
        // Set on the server client first, because setAuth reads it back through srv.token().
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        ctx->session().setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                               QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                               login.data["usuario"]["cod"].get<qint64>());
        // Takes the first open register in the server's order. With none open, the session is left
        // without one.
        for (const auto& c : client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items"))
            if (c.aberto()) {
                ctx->session().setCaixa(client::CaixaSelecionado::fromCaixa(c));
                break;
            }
        // FichaConsumo leads to "ficha" and any other layout to "touch". This local hides the
        // method screen(), so the lambda below needs this-> to reach it. It waits for both the
        // shell's screen name and the loaded item, since the name alone does not give the helpers
        // a view to work on.
        const QString screen = layout == QLatin1String("FichaConsumo") ? QStringLiteral("ficha") : QStringLiteral("touch");
        return QTest::qWaitFor([&] { return ctx->shell().screen() == screen && this->screen(); }, 30000);
    }

    // Null as long as the loader is not there or has no item yet.
    [[nodiscard]] QQuickItem* screen() const
    {
        QQuickItem* loader = findItem(root.get(), QStringLiteral("screenLoader"));
        return loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
    }
    // Uses screen() without a check, so it may be called only after open() has succeeded.
    [[nodiscard]] QObject* vm() const { return qvariant_cast<QObject*>(screen()->property("viewModel")); }
    // The first item of that name an operator can see: shown, and its centre inside every clipping
    // item around it (a grid keeps delegates ready outside its viewport).
    [[nodiscard]] QQuickItem* find(const QString& name) const
    {
        // Delegates of a grid share one object name, so all matches are gathered in tree order and
        // the first one in view is taken.
        QList<QQuickItem*> all;
        collect(root.get(), name, all);
        for (QQuickItem* item : all)
            if (inView(item))
                return item;
        return nullptr;
    }
    [[nodiscard]] bool shown(const QString& name) const { return find(name) != nullptr; }
    // Clicks the item's centre once it has stopped moving (layouts and transitions settle first).
    bool click(const QString& name)
    {
        // A start value that a visible item's centre is not expected to have, so the first look
        // just records the position. With centres (400,300), (400,280), (400,280) the click comes
        // on the third look, about 100 ms after the first. After 100 looks 50 ms apart, some five
        // seconds, it gives up.
        QPointF last(-1, -1);
        for (int i = 0; i < 100; ++i) {
            QQuickItem* item = find(name);
            if (item) {
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                if (centre == last) {
                    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
                    // True means that the click was sent, not that anything reacted, so callers
                    // wait for the result on the screen.
                    return true;
                }
                last = centre;
            }
            // qWait keeps the event loop running; with a plain sleep the animations and server
            // replies waited for would stand still.
            QTest::qWait(50);
        }
        return false;
    }
    // Walks parents before children and includes hidden items; filtering is left to inView.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
    {
        if (!item)
            return;
        if (item->objectName() == name)
            out << item;
        for (QQuickItem* child : item->childItems())
            collect(child, name, out);
    }
    [[nodiscard]] static bool inView(QQuickItem* item)
    {
        if (!shownOnScreen(item))
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // Centre and clip rectangles are compared in scene coordinates. With a grid clipped to
        // 0..600 in height, a card centred at 590 is in view though its lower part is cut off, and
        // one centred at 650 is not.
        for (QQuickItem* a = item->parentItem(); a; a = a->parentItem())
            if (a->clip() && !a->mapRectToScene(QRectF(0, 0, a->width(), a->height())).contains(centre))
                return false;
        return true;
    }
    // An invalid QVariant stands for "no argument" and selects the call without one. The result
    // tells whether the method was found and invoked, not what it achieved.
    bool call(const char* method, QVariant arg = {})
    {
        return arg.isValid() ? QMetaObject::invokeMethod(vm(), method, Q_ARG(QVariant, arg))
                             : QMetaObject::invokeMethod(vm(), method);
    }
    // A property that does not exist reads as an invalid QVariant, which converts to false, so a
    // view model without ocupado counts as idle.
    [[nodiscard]] bool idle() const { return !vm()->property("ocupado").toBool(); }
    [[nodiscard]] bool waitFor(const std::function<bool()>& condition) const { return QTest::qWaitFor(condition, 30000); }

    // Products on the grid, then one of them in the cart as the server has it.
    bool saleWithALine()
    {
        // The wait for a non-empty list protects first() below, which must not be called on an
        // empty one.
        if (!waitFor([&] { return !ctx->session().loadingProdutos() && !ctx->session().produtos().isEmpty(); }))
            return false;
        QMetaObject::invokeMethod(vm(), "adicionarDireto", Q_ARG(QVariant, QVariant::fromValue(ctx->session().produtos().first())),
                                  Q_ARG(double, 1.0));
        // The null check has to come before itens is read. Waiting for idle() as well keeps the
        // next step from starting while ocupado is still set.
        return waitFor([&] { return idle() && ctx->session().vendaAtual() && !ctx->session().vendaAtual()->itens.isEmpty(); });
    }
};

using Step = std::function<bool(Terminal&)>;

} // namespace

// One server runs for all rows while each row builds its own Terminal, so a row must not count on
// a server untouched by the rows before it.
class TestAccessibleDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes QTest skip the test functions, so no row runs against a missing
        // server.
        QVERIFY2(m_server.start(), m_server.lastError().c_str());
    }
    void cleanupTestCase() { m_server.stop(); }
    void dialogs_data();
    void dialogs();

private:
    RefServer m_server{MOVIRASRV_REF_EXE};
};

// Each row gives a layout, a step that drives an open terminal to one dialog and returns whether
// it appeared, and a name to look for. The steps run later, in dialogs(), so they capture by
// value: the locals here are gone by then.
void TestAccessibleDialogs::dialogs_data()
{
    QTest::addColumn<QString>("layout");
    // QTest compares the type of each value with its column, so the lambdas below are wrapped in
    // Step(...); a bare lambda has a type of its own and would not match.
    QTest::addColumn<Step>("step");
    // A name the walk must meet: the dialog is in the tree, not only on the screen.
    QTest::addColumn<QString>("expected");

    const QString touch = QStringLiteral("PDVTouch");
    const QString ficha = QStringLiteral("FichaConsumo");
    const auto products = [](Terminal& t) {
        return t.waitFor([&] { return !t.ctx->session().loadingProdutos() && t.shown(QStringLiteral("cartaoProduto")); });
    };
    QTest::addRow("catálogo") << touch << Step(products) << QStringLiteral("Buscar");
    QTest::addRow("busca") << touch << Step([](Terminal& t) {
        return t.click(QStringLiteral("buscar")) && t.waitFor([&] { return t.shown(QStringLiteral("busca")); });
    }) << QStringLiteral("Catálogo");
    QTest::addRow("diálogo do item") << touch << Step([products](Terminal& t) {
        return products(t) && t.click(QStringLiteral("cartaoProduto"))
               && t.waitFor([&] { return t.shown(QStringLiteral("adicionarAoCarrinho")); });
    }) << QStringLiteral("Adicionar ao Carrinho");
    // As a screen reader opens it: the card's press action, through its accessible interface.
    QTest::addRow("diálogo do item, pela ação do leitor") << touch << Step([products](Terminal& t) {
        if (!products(t))
            return false;
        // inspectWindow turns accessibility on only after the step, too late for a step that
        // itself works through an accessible interface.
        QAccessible::setActive(true);
        QCoreApplication::processEvents();
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(t.find(QStringLiteral("cartaoProduto")));
        if (!card || !card->actionInterface()
            || !card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            return false;
        card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return t.waitFor([&] { return t.shown(QStringLiteral("adicionarAoCarrinho")); });
    }) << QStringLiteral("Adicionar ao Carrinho");
    QTest::addRow("carrinho com item") << touch << Step([](Terminal& t) {
        return t.saleWithALine() && t.waitFor([&] { return t.shown(QStringLiteral("botaoPagamento")); });
    }) << QStringLiteral("Pagamento");
    QTest::addRow("pagamento") << touch << Step([](Terminal& t) {
        return t.saleWithALine() && t.click(QStringLiteral("botaoPagamento"))
               && t.waitFor([&] { return t.shown(QStringLiteral("forma0")); });
    }) << QStringLiteral("Voltar aos produtos");
    QTest::addRow("pagamento com forma escolhida") << touch << Step([](Terminal& t) {
        return t.saleWithALine() && t.click(QStringLiteral("botaoPagamento"))
               && t.waitFor([&] { return t.shown(QStringLiteral("forma0")); }) && t.click(QStringLiteral("forma0"))
               && t.waitFor([&] { return t.shown(QStringLiteral("valor")); });
    }) << QStringLiteral("Restante");
    // Pays the whole sale: the payment form, the remaining amount, adding it, and then finishing,
    // once finalizar has appeared. Clicks without a wait before them rely on click() looking for
    // the item for about five seconds.
    QTest::addRow("venda concluída") << touch << Step([](Terminal& t) {
        return t.saleWithALine() && t.click(QStringLiteral("botaoPagamento"))
               && t.waitFor([&] { return t.shown(QStringLiteral("forma0")); }) && t.click(QStringLiteral("forma0"))
               && t.waitFor([&] { return t.shown(QStringLiteral("restante")); }) && t.click(QStringLiteral("restante"))
               && t.click(QStringLiteral("adicionar")) && t.waitFor([&] { return t.shown(QStringLiteral("finalizar")); })
               && t.click(QStringLiteral("finalizar")) && t.waitFor([&] { return t.shown(QStringLiteral("cartao")); });
    }) << QStringLiteral("Nova Venda");
    QTest::addRow("cliente") << touch << Step([](Terminal& t) {
        return t.call("abrirClientePicker") && t.waitFor([&] { return t.shown(QStringLiteral("pickerCliente")); });
    }) << QStringLiteral("Buscar cliente");
    QTest::addRow("vendedor") << touch << Step([](Terminal& t) {
        return t.call("abrirVendedorPicker") && t.waitFor([&] { return t.shown(QStringLiteral("pickerVendedor")); });
    }) << QStringLiteral("Buscar vendedor");
    QTest::addRow("código lido") << touch << Step([products](Terminal& t) {
        if (!products(t))
            return false;
        // The barcode is optional. A first product without one fails the row here, before anything
        // is sent to scan.
        const QString codigo = t.ctx->session().produtos().first().codbrras.value_or(QString());
        auto* scan = qvariant_cast<QObject*>(t.vm()->property("scan"));
        return !codigo.isEmpty() && QMetaObject::invokeMethod(scan, "codigoLido", Q_ARG(QString, codigo))
               && t.waitFor([&] { return t.shown(QStringLiteral("adicionarScan")); });
    }) << QStringLiteral("Aumentar quantidade");
    // The empty expected name means that dialogs() skips the name lookup; the checks for missing
    // names and wrong roles still run.
    QTest::addRow("código desconhecido") << touch << Step([](Terminal& t) {
        auto* scan = qvariant_cast<QObject*>(t.vm()->property("scan"));
        return QMetaObject::invokeMethod(scan, "codigoLido", Q_ARG(QString, QStringLiteral("SEM-PRODUTO-ZZZ")))
               && t.waitFor([&] { return t.shown(QStringLiteral("cartaoNaoEncontrado")); });
    }) << QString();
    QTest::addRow("painel do caixa") << touch << Step([](Terminal& t) {
        return t.click(QStringLiteral("caixaLateral")) && t.waitFor([&] { return t.shown(QStringLiteral("botaoSangria")); });
    }) << QStringLiteral("Atualizar saldo");
    QTest::addRow("sangria") << touch << Step([](Terminal& t) {
        return t.click(QStringLiteral("caixaLateral")) && t.waitFor([&] { return t.shown(QStringLiteral("botaoSangria")); })
               && t.click(QStringLiteral("botaoSangria")) && t.waitFor([&] { return t.shown(QStringLiteral("dialogoMovimento")); });
    }) << QStringLiteral("Valor (R$)");
    QTest::addRow("cancelar venda") << touch << Step([](Terminal& t) {
        return t.saleWithALine() && t.call("pedirCancelamento")
               && t.waitFor([&] { return t.shown(QStringLiteral("cancelamentoSim")); });
    }) << QStringLiteral("Sim");

    // Either button will do, so the row does not depend on whether fichas already exist on the
    // shared server.
    QTest::addRow("fichas") << ficha << Step([](Terminal& t) {
        return t.waitFor([&] { return t.shown(QStringLiteral("novaFicha")) || t.shown(QStringLiteral("novaFichaVazia")); });
    }) << QStringLiteral("Atualizar");
    QTest::addRow("nova ficha") << ficha << Step([](Terminal& t) {
        return t.call("abrirNovaFicha") && t.waitFor([&] { return t.shown(QStringLiteral("campoRotulo")); });
    }) << QString();
    // Invoked directly instead of through call(), which passes a QVariant: invokeMethod finds a
    // method by its argument types, and this one is asked for with a QString. The "nova ficha"
    // dialog is not opened on the way.
    QTest::addRow("ficha aberta") << ficha << Step([](Terminal& t) {
        return QMetaObject::invokeMethod(t.vm(), "confirmarNovaFicha", Q_ARG(QString, QStringLiteral("Mesa 7")))
               && t.waitFor([&] { return t.shown(QStringLiteral("renomear")) && t.shown(QStringLiteral("cartaoProduto")); });
    }) << QStringLiteral("Renomear ficha");
    QTest::addRow("renomear ficha") << ficha << Step([](Terminal& t) {
        return QMetaObject::invokeMethod(t.vm(), "confirmarNovaFicha", Q_ARG(QString, QStringLiteral("Mesa 8")))
               && t.waitFor([&] { return t.shown(QStringLiteral("renomear")); }) && t.click(QStringLiteral("renomear"))
               && t.waitFor([&] { return t.shown(QStringLiteral("campoRotulo")); });
    }) << QString();
}

void TestAccessibleDialogs::dialogs()
{
    QFETCH(QString, layout);
    QFETCH(Step, step);
    QFETCH(QString, expected);
    // Fresh for each row and local, so a failing QVERIFY, which returns from the function, still
    // runs its destructor.
    Terminal t;
    QVERIFY(t.open(m_server.port(), layout));
    QVERIFY2(step(t), "o diálogo não abriu");
    QTest::qWait(100); // delegates and loaders settle
    // Taken after the step, with the dialog still open, and covers the whole window, so a nameless
    // control behind the dialog fails the row too if the tree shows it.
    const AccessibleReport report = inspectWindow(t.window);
    QVERIFY2(report.unnamed.isEmpty(), qPrintable(QStringLiteral("sem nome acessível:\n  ") + report.unnamed.join(QStringLiteral("\n  "))));
    QVERIFY2(report.wrongRole.isEmpty(), qPrintable(QStringLiteral("papel errado:\n  ") + report.wrongRole.join(QStringLiteral("\n  "))));
    // The match is exact and on the whole name: "Sim" is not met by a control called "Sim,
    // cancelar". On failure the message lists the names that were found.
    if (!expected.isEmpty())
        QVERIFY2(report.named.contains(expected), qPrintable(QStringLiteral("\"%1\" não está entre: %2").arg(expected, report.named.join(QStringLiteral(" | ")))));
}

// The generated main creates the application and calls QTest::qExec, the call that
// QmlWarningGuard.cpp takes over when the test is linked with its --wrap option.
QTEST_MAIN(TestAccessibleDialogs)
#include "tst_accessibledialogs.moc"
