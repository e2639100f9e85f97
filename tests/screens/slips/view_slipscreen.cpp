// The slip screen's view offscreen: the list states, a card entering a slip, the new-slip dialog's
// keys, the way back, and a character typed on the catalogue landing in the search field.
#include "screens/common/QmlSupport.h"
#include "screens/cart/CartPanelViewModel.h"
#include "screens/slips/ConsumptionSlipViewModel.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using screens::ConsumptionSlipViewModel;

namespace {

// Plays the server for the tests: it picks a canned reply by command name and looks at nothing
// else in args. Only pdv.listarVendasAbertas varies, giving back the slips the test chose.
json respostas(const QString& command, const json& args, const json& fichas)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarVendasAbertas")
        return ok({{"fichas", fichas}});
    if (name == "pdv.abrirVenda")
        return ok({{"codvnd", 300}});
    // The same sale whatever number is asked for, so entering slip 42 also yields one line of 2 x
    // 6.00 = 12.00. The reply has no obs, so a label shown for the slip has to come from somewhere
    // else, such as the list.
    if (name == "pdv.obterVenda")
        return ok({{"cod", 41}, {"vlrtotliq", 12.0},
                   {"itens", json::array({{{"cod", 1}, {"nome", "Chopp"}, {"qtde", 2}, {"vlrunit", 6.0}, {"vlrtot", 12.0}}})}});
    if (name == "pdv.produtosPorGrupo")
        return ok({{"produtos", json::array({{{"cod", 5}, {"nome", "Chopp"}, {"vlrvnd", 6.0}}})}});
    // Commands not named above, such as pdv.atualizarObsVenda and pdv.removerItem, succeed with an
    // empty object; a test that wants one to fail wraps this script.
    return ok(json::object());
}

// Members are destroyed from last to first, so the root item goes before the window, the engine
// and the services in fixture. vm is borrowed from the root item's property, not owned, and must
// not be used once root is gone.
struct Tela {
    ScreenFixture fixture;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    ConsumptionSlipViewModel* vm = nullptr;
    QStringList avisosQml;

    // Connects, logs in on an open register, then loads and shows the screen. The QVERIFY macros
    // return from the constructor alone, so after a failed step vm is still null, which a test can
    // check.
    explicit Tela(json fichas)
    {
        // Set before the services are built, so their first command already finds an answer. The
        // list is captured by value because the script is called long after this constructor has
        // returned.
        fixture.bridge.script = [fichas](const QString& c, const json& a) { return respostas(c, a, fichas); };
        auto& ctx = fixture.build();
        bool up = false;
        // The coroutine takes the client and the flag as parameters instead of captures: the
        // lambda is a temporary that is gone after this statement, while the coroutine may still
        // be suspended in connect.
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
            d = true;
        }(ctx.server(), up);
        QTRY_VERIFY(up);
        ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Bar do Zé"), QStringLiteral("Ana"), 4);
        client::CaixaSelecionado cx;
        cx.cod = 1;
        cx.codctrlcx = 10;
        cx.aberto = true;
        ctx.session().setCaixa(cx);

        screens::prepareEngine(engine);
        // Connected before the component is loaded, so warnings raised while the screen is being
        // created are collected too, not just those from later bindings and clicks.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& ws) {
            for (const auto& w : ws)
                avisosQml << w.toString();
        });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/slips/ConsumptionSlipScreen.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            qWarning() << component.errorString();
        // This sets the visual parent only, which puts the item into the window's scene; root
        // keeps the ownership.
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        // The item does not follow the window's size by itself, so both get the same one.
        root->setSize(QSizeF(1280, 800));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vm = root->property("viewModel").value<ConsumptionSlipViewModel*>();
    }

    // Types each character as a key press of the window (as a keyboard or a scanner would).
    void digitar(const QString& texto)
    {
        // Keys go to the window, and the item with the active focus receives them, which is what
        // the focus tests rely on. Texts must stay within Latin-1, since toLatin1 turns other
        // characters into 0.
        for (QChar c : texto)
            QTest::keyClick(&window, c.toLatin1());
    }

    QQuickItem* item(const QString& name) const { return findItem(root.get(), name); }

    void clicar(const QString& name)
    {
        QQuickItem* i = item(name);
        QVERIFY2(i && i->isVisible(), qPrintable(name));
        // Clicks the item's centre in window coordinates: an item of 100 x 40 at (200, 300) is hit
        // at (250, 320). The event passes through the window, so anything lying on top of the item
        // would take it, as with a real touch.
        QTest::mouseClick(&window, Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }

    // Counts the cards by their visible labels. isVisible is also false under a hidden parent, so
    // the count drops to 0 when the whole list is hidden.
    int cartoes() const
    {
        int n = 0;
        // Walks childItems, the visual tree, because items made by a view's delegate need not be
        // QObject children of the item that shows them. A std::function lets the lambda call
        // itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
            if (it->objectName() == QLatin1String("rotuloFicha") && it->isVisible())
                ++n;
            for (auto* c : it->childItems())
                walk(c);
        };
        walk(root.get());
        return n;
    }
};

// Slip 41 is the first card and carries a label; slip 42 has neither label nor items, so a rename
// dialog opened on it starts empty and holds just what the test types.
json tresFichas()
{
    return json::array({{{"cod", 41}, {"obs", "Mesa 1"}, {"qtdeitens", 1}, {"vlrtotliq", 12.0}, {"hrslnc", "19:02"}},
                        {{"cod", 42}, {"obs", ""}, {"qtdeitens", 0}, {"vlrtotliq", 0}, {"hrslnc", "19:10"}},
                        {{"cod", 43}, {"obs", "Balcão 2"}, {"qtdeitens", 3}, {"vlrtotliq", 40.5}, {"hrslnc", "19:30"}}});
}

} // namespace

// Each test builds its own Tela, so scripts, recorded calls and session state do not carry over
// from one to the next.
class TestSlipScreen : public QObject {
    Q_OBJECT

private slots:
    void emptyListInvitesANewSlip()
    {
        Tela t(json::array());
        QVERIFY(t.vm);
        // Waiting for the empty state comes first; the grid and the counter can then be checked at
        // once.
        QTRY_VERIFY(t.item("semFichas")->isVisible());
        QVERIFY(!t.item("gradeFichas")->isVisible());
        QVERIFY(!t.item("contagemFichas")->isVisible());
        QCOMPARE(t.fixture.bridge.callsOf("pdv.listarVendasAbertas").size(), 1);
        t.clicar("novaFichaVazia");
        QTRY_VERIFY(t.item("dialogoNovaFicha")->isVisible());
        QVERIFY(t.avisosQml.isEmpty());
    }

    // "Caixa" opens the register's cash panel over the list.
    void caixaOpensTheCashPanel()
    {
        Tela t(json::array());
        QQuickItem* painel = t.item("painelCaixa");
        QVERIFY(painel);
        QVERIFY(!painel->property("open").toBool());
        t.clicar("caixa");
        QVERIFY(t.vm->caixaAberto());
        QVERIFY(painel->property("open").toBool());
        QTRY_VERIFY(painel->isVisible());
        // The panel asks for the balance when it opens; the script answers with the empty object
        // of its fallback, which must not raise a QML warning either.
        QTRY_VERIFY(!t.fixture.bridge.callsOf("pdv.saldoCaixa").isEmpty());
        // close is called by name through the meta-object. On the same thread the call runs
        // directly, so caixaAberto can be checked without waiting.
        QMetaObject::invokeMethod(painel, "close");
        QVERIFY(!t.vm->caixaAberto());
        QVERIFY(t.avisosQml.isEmpty());
    }

    void aCardEntersItsSlipAndFichasLeaves()
    {
        Tela t(tresFichas());
        QTRY_COMPARE(t.cartoes(), 3);
        QVERIFY(t.item("contagemFichas")->isVisible());
        QVERIFY(t.item("modoFichas")->isVisible());
        // The first card: Mesa 1.
        QQuickItem* rotulo = t.item("rotuloFicha");
        QTest::mouseClick(&t.window, Qt::LeftButton, {},
                          rotulo->mapToScene(QPointF(rotulo->width() / 2, rotulo->height() / 2)).toPoint());
        QTRY_COMPARE(t.vm->modo(), QStringLiteral("pdv"));
        QTRY_VERIFY(t.item("modoPdv")->isVisible());
        QVERIFY(!t.item("modoFichas")->isVisible());
        QCOMPARE(t.item("rotuloFichaAtual")->property("text").toString(), QStringLiteral("Mesa 1"));
        // The expression is evaluated again at each poll, and the sale is absent until the reply
        // arrives; the conditional counts that as 0 lines instead of dereferencing nothing.
        QTRY_COMPARE(t.fixture.context->session().vendaAtual() ? t.fixture.context->session().vendaAtual()->itens.size() : 0, 1);
        t.clicar("voltarFichas");
        QTRY_COMPARE(t.vm->modo(), QStringLiteral("fichas"));
        // One request from opening the screen and a second from coming back, so the list is read
        // afresh after the slip was left.
        QTRY_COMPARE(t.fixture.bridge.callsOf("pdv.listarVendasAbertas").size(), 2);
        QVERIFY(t.avisosQml.isEmpty());
    }

    // The slip's cart follows the slip's command queue: a removal that fails without reaching the server
    // brings the line back instead of leaving it faded and out of reach while the total still bills it.
    void aFailedRemovalBringsTheLineBack()
    {
        Tela t(tresFichas());
        QTRY_COMPARE(t.cartoes(), 3);
        t.vm->entrarFicha(41);
        QTRY_COMPARE(t.fixture.context->session().vendaAtual() ? t.fixture.context->session().vendaAtual()->itens.size() : 0, 1);
        // The commands sent on entering the slip must be finished before the script is replaced
        // below.
        QTRY_VERIFY(!t.vm->ocupado());
        QQuickItem* carrinho = t.item("carrinho");
        QVERIFY(carrinho);
        auto* cart = carrinho->property("viewModel").value<screens::CartPanelViewModel*>();
        QVERIFY(cart);
        // Both view-models share one queue, which is why the slip's ocupado can be used further
        // down to wait for the cart's removal.
        QCOMPARE(cart->fila(), t.vm->fila());
        auto anterior = t.fixture.bridge.script;
        t.fixture.bridge.script = [anterior](const QString& c, const json& a) -> json {
            // Throwing makes the host call itself fail, unlike a reply whose status is error.
            // Other commands still go to the earlier script.
            if (c == QLatin1String("send_command") && a["command"] == "pdv.removerItem")
                throw client::HostError(QStringLiteral("Servidor ocupado"));
            return anterior(c, a);
        };
        cart->remover(1);
        QTRY_VERIFY(!t.vm->ocupado());
        QTRY_VERIFY(!cart->linhas()->removendo(1));
        QCOMPARE(cart->linhas()->count(), 1);
        // The failed command was issued once and not repeated.
        QCOMPARE(t.fixture.bridge.callsOf("pdv.removerItem").size(), 1);
        QVERIFY(t.avisosQml.isEmpty());
    }

    void newSlipDialogKeys()
    {
        Tela t(json::array());
        t.clicar("novaFicha");
        QTRY_VERIFY(t.item("dialogoNovaFicha")->isVisible());
        // Both label dialogs have a field named campoRotulo, so the search starts at the dialog
        // rather than at the root. The pointer is used again after Escape, because closing only
        // hides the dialog.
        QQuickItem* campo = findItem(t.item("dialogoNovaFicha"), QStringLiteral("campoRotulo"));
        QTRY_VERIFY(campo->hasActiveFocus());
        QTest::keyClick(&t.window, Qt::Key_Escape);
        QTRY_VERIFY(!t.item("dialogoNovaFicha")->isVisible());

        t.clicar("novaFicha");
        QTRY_VERIFY(campo->hasActiveFocus());
        QCOMPARE(campo->property("text").toString(), QString());
        t.digitar(QStringLiteral("Mesa 9"));
        QTest::keyClick(&t.window, Qt::Key_Return);
        QTRY_COMPARE(t.vm->modo(), QStringLiteral("pdv"));
        // A new slip takes two commands: pdv.abrirVenda returns sale 300, then the typed label is
        // sent for that number.
        const auto obs = t.fixture.bridge.callsOf("pdv.atualizarObsVenda");
        QCOMPARE(obs.size(), 1);
        QCOMPARE(QString::fromStdString(obs.at(0).params().dump()), QString::fromStdString(json({{"codvnd", 300}, {"obs", "Mesa 9"}}).dump()));
        QCOMPARE(t.item("rotuloFichaAtual")->property("text").toString(), QStringLiteral("Mesa 9"));
        QVERIFY(!t.item("dialogoNovaFicha")->isVisible());

        // The rename dialog starts with the slip's label.
        t.clicar("renomear");
        QQuickItem* campoRenomear = findItem(t.item("dialogoRenomear"), QStringLiteral("campoRotulo"));
        QTRY_VERIFY(campoRenomear->hasActiveFocus());
        QCOMPARE(campoRenomear->property("text").toString(), QStringLiteral("Mesa 9"));
        QVERIFY(t.avisosQml.isEmpty());
    }

    // While "Abrindo..." / "Salvando..." runs, a touch on the backdrop does nothing; when the request then
    // fails the dialog is still there with the label as typed. Not busy, the backdrop closes it.
    void busyDialogKeepsItsLabel_data()
    {
        // The column names must match the variable names in the QFETCH lines, which look the
        // values up by them.
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<QString>("abre");
        QTest::addColumn<QString>("comando"); // the request that fails
        QTest::addRow("Nova Ficha") << "dialogoNovaFicha" << "novaFicha" << "pdv.abrirVenda";
        QTest::addRow("Renomear") << "dialogoRenomear" << "renomear" << "pdv.atualizarObsVenda";
    }
    void busyDialogKeepsItsLabel()
    {
        QFETCH(QString, dialogo);
        QFETCH(QString, abre);
        QFETCH(QString, comando);
        Tela t(tresFichas());
        QTRY_COMPARE(t.vm->quantidadeFichas(), 3);
        // Renaming is done from inside a slip, so that row enters one first, while the script
        // still answers normally.
        if (abre == QLatin1String("renomear")) {
            t.vm->entrarFicha(42);
            QTRY_COMPARE(t.vm->modo(), QStringLiteral("pdv"));
        }
        const std::string falha = comando.toStdString();
        auto antes = t.fixture.bridge.script;
        t.fixture.bridge.script = [antes, falha](const QString& c, const json& a) -> json {
            // This time the server does answer, with a refusal, and only to the command of the
            // current row.
            if (c == QLatin1String("send_command") && a["command"] == falha)
                return json{{"status", "error"}, {"message", "Servidor ocupado"}};
            return antes(c, a);
        };

        t.clicar(abre);
        QQuickItem* dialog = t.item(dialogo);
        QTRY_VERIFY(dialog->isVisible());
        QQuickItem* campo = findItem(dialog, QStringLiteral("campoRotulo"));
        QTRY_VERIFY(campo->hasActiveFocus());
        t.digitar(QStringLiteral("Mesa 9"));
        QCOMPARE(campo->property("text").toString(), QStringLiteral("Mesa 9"));

        // Keeps the reply back, so the dialog stays busy for as long as the test needs to click on
        // the backdrop.
        t.fixture.bridge.hold = true;
        QTest::keyClick(&t.window, Qt::Key_Return);
        // Either flag will do, as opening and renaming share this code: abrindo belongs to the
        // first row, renomeando to the second.
        QTRY_VERIFY(t.vm->abrindo() || t.vm->renomeando());
        QTest::mouseClick(&t.window, Qt::LeftButton, {}, QPoint(8, 8)); // the backdrop, far from the dialog
        QVERIFY(dialog->isVisible());

        t.fixture.bridge.hold = false;
        t.fixture.bridge.release();
        QTRY_VERIFY(!t.vm->abrindo() && !t.vm->renomeando());
        QVERIFY(dialog->isVisible());
        QCOMPARE(campo->property("text").toString(), QStringLiteral("Mesa 9"));

        QTest::mouseClick(&t.window, Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(t.avisosQml.isEmpty());
    }

    // A scanner types its code on the catalogue: the first character opens the search view and the
    // whole code reaches its field.
    void typedCodeReachesTheSearchField()
    {
        Tela t(tresFichas());
        QTRY_COMPARE(t.cartoes(), 3);
        t.vm->entrarFicha(42);
        QTRY_VERIFY(t.item("modoPdv")->isVisible());
        t.digitar(QStringLiteral("7891"));
        QCOMPARE(t.fixture.context->session().view(), QStringLiteral("busca"));
        QQuickItem* campo = nullptr;
        // The field may not exist until the search view is loaded, so the lookup is repeated
        // inside the wait.
        QTRY_VERIFY((campo = t.item("campoBusca")) != nullptr);
        // All four digits must be there in order, including the first, which was pressed before
        // the field had the focus.
        QTRY_COMPARE(campo->property("text").toString(), QStringLiteral("7891"));
        QVERIFY(campo->hasActiveFocus());
        QVERIFY(t.avisosQml.isEmpty());
    }

    // The item dialog's quantity field had the focus; once the dialog is closed, that hidden field must not
    // swallow what the operator types or scans next.
    void typingAfterTheItemDialogClosesReachesTheSearchField()
    {
        Tela t(tresFichas());
        QTRY_COMPARE(t.cartoes(), 3);
        t.vm->entrarFicha(42);
        QTRY_VERIFY(t.item("modoPdv")->isVisible());
        client::Produto produto;
        produto.cod = 7;
        produto.nome = QStringLiteral("Água Tônica 350ml");
        produto.vlrvnd = 7.23;
        t.vm->abrirItemDialog(QVariant::fromValue(produto));
        QQuickItem* quantidade = nullptr;
        QTRY_VERIFY((quantidade = t.item("campoQuantidadeItem")) && quantidade->isVisible());
        // Makes sure the focus really moved to a visible item other than the root. Without this
        // the test could pass without ever having put the focus where it might get stuck.
        QTRY_VERIFY(t.window.activeFocusItem() && t.window.activeFocusItem()->isVisible()
                    && t.window.activeFocusItem() != t.root.get());
        t.vm->fecharItemDialog();
        QTRY_VERIFY(!t.item("dialogoItem")->isVisible());
        t.digitar(QStringLiteral("7891"));
        QCOMPARE(t.fixture.context->session().view(), QStringLiteral("busca"));
        QQuickItem* campo = nullptr;
        QTRY_VERIFY((campo = t.item("campoBusca")) != nullptr);
        QTRY_COMPARE(campo->property("text").toString(), QStringLiteral("7891"));
    }
};

// This main creates an application able to show windows. The moc file is included below because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSlipScreen)
#include "view_slipscreen.moc"
