// The touch sale screen offscreen: it loads with the catalogue in every theme, a card opens the item
// dialog, the dialog adds, a typed letter opens the search view, the cart follows the server's sale.
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "tests/screens/shell/ScreenTestSupport.h"
#include "tests/screens/touchsale/TouchSaleWindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Items by objectName in the visual tree (delegates of views are not QObject children of the view).
inline void itemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    // Lets a search start from a root that was not created; the result is then an empty list.
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    // Depth first in child order, which is what lets the tests below speak of the first and second
    // line of the cart.
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, out);
}

// Products 1 to 12 priced at 2.5 times their code: product 1 costs 2.50 and product 12 costs
// 30.00.
json produtos()
{
    json list = json::array();
    for (int i = 1; i <= 12; ++i)
        list.push_back({{"cod", i}, {"nome", "Produto " + std::to_string(i)}, {"vlrvnd", 2.5 * i}, {"codund", "UN"}});
    return list;
}

// A script with fixed answers for tests that need no real sale. Its one piece of state is the
// caller's count of sale reads, which must live as long as the script does.
json demo(const QString& command, const json& args, int& vendaLida)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarGrupos")
        return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Bebidas"}}, {{"id", 2}, {"nome", "Padaria"}}})}});
    if (name == "pdv.produtosPorGrupo")
        return ok({{"produtos", produtos()}});
    // A second price of 2.00 beside the catalogue's 2.50, so the add test can tell which of the
    // two was sent.
    if (name == "produto.listarprecos")
        return ok({{"items", json::array({{{"cod", 1}, {"codtbprc", 2}, {"nometbprc", "Atacado"}, {"vlrprc", 2.0}}})}});
    if (name == "pdv.abrirVenda")
        return ok({{"codvnd", 31}});
    if (name == "pdv.obterVenda") {
        // The first read gives sale 31 without lines and the later ones give it with one line. The
        // answer depends on the number of reads, not on whether an item was added.
        if (vendaLida++ == 0)
            return ok({{"cod", 31}, {"itens", json::array()}});
        return ok({{"cod", 31}, {"vlrtotliq", 2.5}, {"itens", json::array({{{"cod", 900}, {"nome", "Produto 1"}, {"qtde", 1}, {"vlrunit", 2.5}, {"vlrtot", 2.5}}})}});
    }
    return ok(json::object());
}

// A back office that keeps its sales: lines are added, changed and removed, a finalised sale takes no
// more lines, and a new sale gets the next code.
struct Loja {
    struct Linha {
        // The line's own code, taken from proximaLinha; changes and removals name this one and not
        // the product.
        qint64 cod;
        qint64 codprod;
        double qtde;
    };
    struct Venda {
        // Cleared by finalising or cancelling; from then on the sale can be read but not changed.
        bool aberta = true;
        QList<Linha> linhas;
    };
    std::map<qint64, Venda> vendas;
    // The code the next opened sale gets. A test that puts sale 31 in the map by hand must move
    // this to 32, or opening a sale would replace it with an empty one.
    qint64 proximaVenda = 31;
    qint64 proximaLinha = 900;

    // The checks run in a fixed order: opening, commands without a sale code, an unknown sale,
    // reading, a closed sale, then the changes. Moving one alters which refusal a command gets.
    json resposta(const QString& command, const json& args)
    {
        if (command != QLatin1String("send_command"))
            return nullptr;
        const std::string name = args["command"].get<std::string>();
        // The parameters travel as JSON text inside the arguments, so they are parsed a second
        // time, and a caller has to send them even when there are none to give.
        const json p = json::parse(args["params"].get<std::string>());
        auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
        auto recusa = [](const char* m) { return json{{"status", "error"}, {"message", m}}; };
        if (name == "pdv.abrirVenda") {
            vendas[proximaVenda] = Venda{};
            // The answer carries the code before it is raised: the first sale opened is 31 and the
            // next is 32.
            return ok({{"codvnd", proximaVenda++}});
        }
        // Commands not tied to a sale end here; of these the catalogue alone has data to return.
        if (!p.contains("codvnd"))
            return name == "pdv.produtosPorGrupo" ? ok({{"produtos", produtos()}}) : ok(json::object());
        const qint64 codvnd = p["codvnd"].get<qint64>();
        auto it = vendas.find(codvnd);
        if (it == vendas.end())
            return recusa("Venda não encontrada");
        Venda& v = it->second;
        // Answered before the closed check, so a finalised sale can still be read.
        if (name == "pdv.obterVenda") {
            json itens = json::array();
            double total = 0;
            for (const Linha& l : v.linhas) {
                // A line costs 2.5 a unit whatever its product, so a quantity of 3 gives 7.5.
                itens.push_back({{"cod", l.cod}, {"codprod", l.codprod}, {"nome", "Produto " + std::to_string(l.codprod)},
                                 {"qtde", l.qtde}, {"vlrunit", 2.5}, {"vlrtot", 2.5 * l.qtde}});
                total += 2.5 * l.qtde;
            }
            return ok({{"cod", codvnd}, {"vlrtotliq", total}, {"itens", itens}});
        }
        // Guards everything below, so a late add, change or removal is refused with this text, and
        // so is a second finalising.
        if (!v.aberta)
            return recusa("Venda já finalizada");
        if (name == "pdv.adicionarItem") {
            v.linhas.push_back({proximaLinha++, p["codprod"].get<qint64>(), p["qtde"].get<double>()});
            return ok(json::object());
        }
        if (name == "pdv.alterarItemQtde" || name == "pdv.removerItem") {
            const qint64 coditm = p["coditm"].get<qint64>();
            // The method returns right after the matching line is changed, so the index is not
            // used again once a removal has shifted the list.
            for (qsizetype i = 0; i < v.linhas.size(); ++i) {
                if (v.linhas[i].cod != coditm)
                    continue;
                if (name == "pdv.removerItem")
                    v.linhas.removeAt(i);
                else
                    v.linhas[i].qtde = p["qtde"].get<double>();
                return ok(json::object());
            }
            return recusa("Item não encontrado");
        }
        if (name == "pdv.finalizarVenda" || name == "pdv.cancelarVenda") {
            v.aberta = false;
            return ok(json::object());
        }
        return ok(json::object());
    }

    // The products of a sale in line order. It throws for a sale that does not exist, so a test
    // waits for the sale to be opened before asking.
    [[nodiscard]] QList<qint64> linhas(qint64 codvnd) const
    {
        QList<qint64> out;
        for (const Linha& l : vendas.at(codvnd).linhas)
            out << l.codprod;
        return out;
    }
};

// The screen in its window, with the bridge behind it. A test may set loja, calls open() and then
// works through the helpers. Members are destroyed in reverse order, so the root item goes before
// the window, the engine and the context it uses.
struct SaleWindow {
    ScreenFixture fixture;
    // Sale reads answered by demo(), which counts them through a reference; it stays at 0 when
    // loja is set.
    int vendaLida = 0;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    // Has to be set before open(), which picks the script by it; set later, the fixed answers
    // would stay in use.
    std::unique_ptr<Loja> loja;

    // Installs the script, builds the context and shows the screen in the given theme. The result
    // tells whether it was shown, and the tests stop there if not.
    bool open(const QString& theme = QStringLiteral("dark"))
    {
        if (loja)
            fixture.bridge.script = [this](const QString& c, const json& a) { return loja->resposta(c, a); };
        else
            fixture.bridge.script = [this](const QString& c, const json& a) { return demo(c, a, vendaLida); };
        auto& ctx = fixture.build();
        ctx.theme().setName(theme);
        return showTouchSaleScreen(ctx, engine, window, root);
    }
    // Looks through the visual tree first and then through the QObject children, which reaches
    // items not placed in the scene. The match may be hidden, and null means there is none, so
    // waits test the pointer before using it.
    QQuickItem* find(const QString& name) const
    {
        QList<QQuickItem*> found;
        itemsNamed(root.get(), name, found);
        return found.isEmpty() ? root->findChild<QQuickItem*>(name) : found.constFirst();
    }
    // Visible matches only, in tree order. Hidden ones are left out, so an index here counts what
    // the user sees.
    QList<QQuickItem*> all(const QString& name) const
    {
        QList<QQuickItem*> found, out;
        itemsNamed(root.get(), name, found);
        for (auto* i : found)
            if (i->isVisible())
                out << i;
        return out;
    }
    void click(QQuickItem* item)
    {
        // The centre of the item in scene coordinates, which are also the window's, so a real
        // mouse press goes through the usual hit testing.
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, p);
    }
    QObject* vm() const { return root->property("viewModel").value<QObject*>(); }
    // Lets every held answer through until no sale command is left.
    void releaseUntilIdle()
    {
        // An answer let through may make the view model send its next command, so releasing and
        // handling events take turns. The limit of 200 rounds turns a sale that stays busy into a
        // failed check instead of a hang.
        for (int i = 0; i < 200 && vm()->property("ocupado").toBool(); ++i) {
            fixture.bridge.release();
            QCoreApplication::processEvents();
        }
    }
    // Puts a sale the server already holds on screen, as the sale screen keeps it.
    void mostrarVenda(qint64 codvnd)
    {
        auto& session = fixture.context->session();
        session.setCodVenda(codvnd);
        // The sale is read through the shop's own answer, so its lines carry the codes that later
        // changes will name.
        session.setVenda(client::normalizarVenda(
            loja->resposta(QStringLiteral("send_command"),
                           json{{"command", "pdv.obterVenda"}, {"params", json{{"codvnd", codvnd}}.dump()}})["data"]));
    }
    QStringList textos() const
    {
        QStringList out;
        for (const auto& e : fixture.context->notifications().entries())
            out << e.text;
        return out;
    }
    QStringList sent() const
    {
        QStringList out;
        // Other bridge commands are skipped, as they carry no server command name; the names stay
        // in the order sent.
        for (const auto& c : fixture.bridge.calls)
            if (c.command == QLatin1String("send_command"))
                out << c.serverCommand();
        return out;
    }
};

} // namespace

// Each test builds its own SaleWindow, so no sale, script or held answer passes from one to the
// next.
class TestTouchSaleScreen : public QObject {
    Q_OBJECT

private slots:
    void loadsWithTheCatalogue_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addRow("dark") << "dark";
        QTest::addRow("midnight") << "midnight";
        QTest::addRow("light") << "light";
    }
    void loadsWithTheCatalogue()
    {
        QFETCH(QString, theme);
        SaleWindow w;
        QVERIFY(w.open(theme));
        // Eight of the twelve are enough, since the view need not create cards for products
        // outside its visible area.
        QTRY_VERIFY_WITH_TIMEOUT(w.all(QStringLiteral("cartaoProduto")).size() >= 8, 15000);
        QTRY_COMPARE(w.find(QStringLiteral("listaGrupos"))->property("count").toInt(), 2);
        // "Todos" stands whole below the connection status, inside the group column, once the groups are in.
        QQuickItem* lista = w.find(QStringLiteral("listaGrupos"));
        QQuickItem* todos = w.find(QStringLiteral("grupoTodos"));
        QQuickItem* estado = w.find(QStringLiteral("estadoConexao"));
        QVERIFY(todos && todos->isVisible() && estado);
        // The three items have different parents, so their edges can be compared only once they
        // are mapped to the scene.
        const QRectF rTodos = todos->mapRectToScene(QRectF(0, 0, todos->width(), todos->height()));
        const QRectF rLista = lista->mapRectToScene(QRectF(0, 0, lista->width(), lista->height()));
        const QRectF rEstado = estado->mapRectToScene(QRectF(0, 0, estado->width(), estado->height()));
        QVERIFY2(rTodos.top() >= rEstado.bottom() && rTodos.top() >= rLista.top() && rTodos.bottom() <= rLista.bottom(),
                 qPrintable(QStringLiteral("Todos %1..%2, status ends at %3, list %4..%5")
                                .arg(rTodos.top()).arg(rTodos.bottom()).arg(rEstado.bottom()).arg(rLista.top())
                                .arg(rLista.bottom())));
        QVERIFY(w.find(QStringLiteral("carrinhoVazio"))->isVisible());
        // With no lines there is nothing to pay or cancel: the payment button is disabled, the
        // cancel button is not shown.
        QVERIFY(!w.find(QStringLiteral("botaoPagamento"))->isEnabled());
        QVERIFY(!w.find(QStringLiteral("botaoCancelarVenda"))->isVisible());
        QCOMPARE(w.find(QStringLiteral("nomeEmpresa"))->property("text").toString(), QStringLiteral("Mercadinho Boa Vista"));
    }

    // The header tells how many contingency sales are still owed to the back office; the room for it is
    // kept, so the groups below do not move when the count appears.
    void showsTheContingencySalesStillToSend()
    {
        QTemporaryDir dir;
        client::TerminalRecord registro(dir.filePath(QStringLiteral("terminal.sqlite")));
        client::ContingencyJournal journal(registro);
        std::unique_ptr<client::ContingencySender> sender; // outlives the window below
        SaleWindow w;
        QVERIFY(w.open());
        QQuickItem* texto = w.find(QStringLiteral("contingenciaPendentes"));
        QVERIFY(texto);
        // Hidden as long as the context has no contingency sender.
        QVERIFY(!texto->isVisible());
        sender = std::make_unique<client::ContingencySender>(w.fixture.context->server(), journal);
        w.fixture.context->setContingencia(sender.get());
        QTRY_VERIFY(texto->isVisible());
        // With a sender and nothing waiting the text is visible but empty, and that is what keeps
        // its room in the layout.
        QCOMPARE(texto->property("text").toString(), QString());
        QQuickItem* lista = w.find(QStringLiteral("listaGrupos"));
        // Measured after the text became visible and before it has words, so the comparison at the
        // end covers just the change of count.
        const qreal antes = lista->mapToScene(QPointF(0, 0)).y();
        client::NovaVendaContingencia nova;
        nova.codcx = 1;
        nova.codctrlcx = 4;
        nova.itens = {{1, QStringLiteral("Produto 1"), 1000, 250}};
        nova.pagamentos = {{1, QStringLiteral("Dinheiro"), 250, std::nullopt, std::nullopt}};
        journal.registrar(nova);
        // The sale was written to the journal directly, so the sender is asked to count again.
        sender->atualizarPendentes();
        QTRY_COMPARE(texto->property("text").toString(), QStringLiteral("1 venda em contingência a enviar"));
        journal.registrar(nova);
        sender->atualizarPendentes();
        QTRY_COMPARE(texto->property("text").toString(), QStringLiteral("2 vendas em contingência a enviar"));
        QCOMPARE(lista->mapToScene(QPointF(0, 0)).y(), antes);
        // Takes the pointer back from the context while both it and the sender still exist.
        w.fixture.context->setContingencia(nullptr);
    }

    void aCardOpensTheDialogAndTheDialogAdds()
    {
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.all(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        auto* dialog = w.find(QStringLiteral("dialogoItem"));
        QVERIFY(!dialog->isVisible());
        w.click(w.all(QStringLiteral("cartaoProduto")).constFirst());
        QTRY_VERIFY(dialog->isVisible());
        // Opening the dialog asks for the product's prices, and waiting for that command gives the
        // check below its moment in time.
        QTRY_VERIFY(w.sent().contains(QStringLiteral("produto.listarprecos")));
        QVERIFY(!w.sent().contains(QStringLiteral("pdv.abrirVenda"))); // touching a card adds nothing by itself
        QTRY_VERIFY(w.find(QStringLiteral("precoPadrao"))->isVisible());

        w.click(w.find(QStringLiteral("adicionarAoCarrinho")));
        QTRY_VERIFY(!dialog->isVisible()); // closes at once, without waiting for the add
        // The line appears after the sale is read again, so this wait covers opening the sale,
        // adding the item and the read that returns it.
        QTRY_VERIFY_WITH_TIMEOUT(w.find(QStringLiteral("contagemItens"))->isVisible(), 15000);
        QCOMPARE(w.find(QStringLiteral("codigoVenda"))->property("text").toString(), QStringLiteral("#31"));
        const auto adds = w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem"));
        QCOMPARE(adds.size(), 1);
        // Sale 31 comes from the answer to pdv.abrirVenda, and 2.5 is the catalogue price: the
        // other table's 2.0 must not be taken unless it is chosen.
        const json esperado{{"codvnd", 31}, {"codprod", 1}, {"qtde", 1.0}, {"vlrunit", 2.5}};
        QVERIFY2(adds.constFirst().params() == esperado, adds.constFirst().params().dump().c_str());
        QVERIFY(w.find(QStringLiteral("botaoPagamento"))->isEnabled());
        QVERIFY(w.find(QStringLiteral("botaoCancelarVenda"))->isVisible());
    }

    // A dialog over the screen keeps the keyboard to itself, but Ctrl+Q still switches quantity-first mode.
    void ctrlQWhileADialogIsOpen_data()
    {
        QTest::addColumn<QString>("abre");   // what is touched to open the dialog
        QTest::addColumn<QString>("dialogo");
        QTest::addRow("item dialog") << "cartaoProduto" << "dialogoItem";
        QTest::addRow("customer picker") << "linhaCliente" << "pickerCliente";
    }
    void ctrlQWhileADialogIsOpen()
    {
        QFETCH(QString, abre);
        QFETCH(QString, dialogo);
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.all(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        w.click(w.all(abre).constFirst());
        QTRY_VERIFY(w.find(dialogo) && w.find(dialogo)->isVisible());
        // The starting value is read instead of assumed, so the test holds whichever way the mode
        // begins.
        const bool antes = w.vm()->property("qtdPrimeiro").toBool();
        QTest::keyClick(&w.window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(w.vm()->property("qtdPrimeiro").toBool(), !antes);
        QTest::keyClick(&w.window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(w.vm()->property("qtdPrimeiro").toBool(), antes);
        // Typing still belongs to the dialog: no search opens behind it.
        QTest::keyClick(&w.window, Qt::Key_A, Qt::NoModifier);
        // Nothing can be waited for when nothing should happen, so pending events are handled once
        // to give an unwanted search the chance to open.
        QCoreApplication::processEvents();
        QCOMPARE(w.fixture.context->session().view(), QStringLiteral("produtos"));
        QVERIFY(w.find(dialogo)->isVisible());
    }

    // The letter opens the search but is not typed into it: the field has to be focused and still
    // empty.
    void aTypedLetterOpensAnEmptySearch()
    {
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.all(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        QTest::keyClick(&w.window, Qt::Key_A, Qt::NoModifier);
        // The field comes with the search view, so it is looked up again after the wait and not
        // before it.
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")));
        auto* field = w.find(QStringLiteral("campoBusca"));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(w.fixture.context->session().view(), QStringLiteral("busca"));
    }

    void aLineRemovedWhileTheSaleIsRefreshedGoesAway()
    {
        SaleWindow w;
        w.loja = std::make_unique<Loja>();
        w.loja->vendas[31] = Loja::Venda{true, {{900, 1, 2}, {901, 2, 1}}};
        w.loja->proximaVenda = 32;
        QVERIFY(w.open());
        w.mostrarVenda(31);
        QTRY_COMPARE(w.all(QStringLiteral("mais")).size(), 2);

        // "+" on the first line, and "−" at quantity 1 on the second while the first change is still out:
        // the refresh of the first change arrives while the second line is leaving.
        w.fixture.bridge.hold = true;
        w.click(w.all(QStringLiteral("mais")).at(0));
        w.click(w.all(QStringLiteral("menos")).at(1));
        w.releaseUntilIdle();
        w.fixture.bridge.hold = false;
        // Lets out what was still held when the loop ended.
        w.fixture.bridge.release();

        // The shop is checked before the screen: first that the removal reached it, then that the
        // cart shows one line.
        QTRY_COMPARE_WITH_TIMEOUT(w.loja->linhas(31), QList<qint64>{1}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.all(QStringLiteral("mais")).size(), 1, 5000);
        // The first click took the quantity from 2 to 3, and the removal beside it must not have
        // undone that.
        QCOMPARE(w.loja->vendas[31].linhas.constFirst().qtde, 3.0);
    }

    void aProductTouchedWhileAnotherIsAddedWaitsVisibly()
    {
        SaleWindow w;
        w.loja = std::make_unique<Loja>();
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(w.all(QStringLiteral("cartaoProduto")).size() >= 3, 15000);
        // Searches again on each call instead of keeping pointers, as the view may replace its
        // cards in the meantime.
        auto card = [&w](const QString& nome) -> QQuickItem* {
            for (QQuickItem* c : w.all(QStringLiteral("cartaoProduto")))
                if (c->property("nome").toString() == nome)
                    return c;
            return nullptr;
        };
        w.fixture.bridge.hold = true;
        for (qint64 cod : {1, 2}) {
            client::Produto p;
            p.cod = cod;
            p.nome = QStringLiteral("Produto %1").arg(cod);
            // The view model is known here just as a QObject, so the method is called by name. The
            // argument types must match its signature or the call does not take place.
            QMetaObject::invokeMethod(w.vm(), "adicionarDireto", Q_ARG(QVariant, QVariant::fromValue(p)),
                                      Q_ARG(double, 1.0));
        }
        // Both wait: the first for the server, the second for its turn.
        QVERIFY(card(QStringLiteral("Produto 1"))->property("loading").toBool());
        QVERIFY(card(QStringLiteral("Produto 2"))->property("loading").toBool());
        // The third product was not touched and shows that the loading mark belongs to single
        // cards.
        QVERIFY(!card(QStringLiteral("Produto 3"))->property("loading").toBool());
        w.fixture.bridge.hold = false;
        w.releaseUntilIdle();
        QTRY_VERIFY(!card(QStringLiteral("Produto 2"))->property("loading").toBool());
        // Both products are in sale 31 in the order touched, so the second used the sale opened
        // for the first and did not open sale 32.
        QCOMPARE(w.loja->linhas(31), (QList<qint64>{1, 2}));
    }

    void aProductAddedWhileTheSaleIsFinalisedOpensTheNextSale()
    {
        SaleWindow w;
        w.loja = std::make_unique<Loja>();
        // Two units at 2.5 make 5.0, the amount the Pix payment below covers in full.
        w.loja->vendas[31] = Loja::Venda{true, {{900, 1, 2}}};
        w.loja->proximaVenda = 32;
        QVERIFY(w.open());
        w.mostrarVenda(31);
        auto& session = w.fixture.context->session();
        client::Pagamento pix;
        pix.idforma = 1;
        pix.nomeforma = QStringLiteral("Pix");
        pix.valor = 5.0;
        session.addPagamento(pix);
        session.setView(QStringLiteral("checkout"));
        QTRY_VERIFY(w.find(QStringLiteral("finalizar")) && w.find(QStringLiteral("finalizar"))->isEnabled());

        w.fixture.bridge.hold = true;
        w.click(w.find(QStringLiteral("finalizar")));
        // The add must come after the finalising command has left and before its answer is in, so
        // the test waits for the command itself.
        QTRY_VERIFY(!w.fixture.bridge.callsOf(QStringLiteral("pdv.finalizarVenda")).isEmpty());
        client::Produto p;
        p.cod = 3;
        p.nome = QStringLiteral("Produto 3");
        QMetaObject::invokeMethod(w.vm(), "adicionarDireto", Q_ARG(QVariant, QVariant::fromValue(p)), Q_ARG(double, 1.0));
        w.fixture.bridge.hold = false;
        // A fixed number of rounds carries the finalising answer, the opening of the next sale and
        // the add, each of which can bring on another command.
        for (int i = 0; i < 50; ++i) {
            w.fixture.bridge.release();
            QCoreApplication::processEvents();
        }

        // Waited for first, because asking the shop for the lines of sale 32 throws until that
        // sale is opened.
        QTRY_COMPARE_WITH_TIMEOUT(session.codVendaAtual(), std::optional<qint64>(32), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.loja->linhas(32), QList<qint64>{3}, 5000);
        QCOMPARE(w.loja->linhas(31), QList<qint64>{1});
        QVERIFY(!w.loja->vendas[31].aberta);
        // The shop answers with this text when an add reaches the closed sale 31, so its absence
        // shows that no such add was tried and reported.
        QVERIFY2(!w.textos().contains(QStringLiteral("Venda já finalizada")), qPrintable(w.textos().join('|')));
    }

    // With the sale open on the server the pickers show its customer and seller and the reason no other
    // can be chosen.
    void thePickersShowTheOpenSalesPeople()
    {
        SaleWindow w;
        w.loja = std::make_unique<Loja>();
        w.loja->vendas[31] = Loja::Venda{true, {{900, 1, 2}}};
        QVERIFY(w.open());
        auto& session = w.fixture.context->session();
        client::Cliente ana;
        ana.cod = 7;
        ana.nome = QStringLiteral("Ana Souza");
        // The customer is set before the sale goes on screen, as the picker is expected to show
        // whom the sale already has.
        session.setCliente(ana);
        w.mostrarVenda(31);

        w.click(w.find(QStringLiteral("linhaCliente")));
        QTRY_VERIFY(w.find(QStringLiteral("pickerCliente"))->isVisible());
        QVERIFY(w.find(QStringLiteral("avisoBloqueio"))->isVisible());
        QVERIFY(w.find(QStringLiteral("clienteDaVenda"))->isVisible());
        QCOMPARE(w.find(QStringLiteral("clienteDaVenda"))->property("nome").toString(), QStringLiteral("Ana Souza"));
        // The ways to choose someone else, the default consumer and the search field, must both be
        // hidden.
        QVERIFY(!w.find(QStringLiteral("consumidorFinal"))->isVisible());
        QVERIFY(!w.find(QStringLiteral("campoCliente"))->isVisible());
    }

    void aFailedSearchIsShownAsAFailure()
    {
        SaleWindow w;
        QVERIFY(w.open());
        // A copy of the working script is kept inside the new one, so the search alone fails and
        // the rest of the screen goes on getting its answers.
        auto demoScript = w.fixture.bridge.script;
        w.fixture.bridge.script = [demoScript](const QString& c, const json& a) -> json {
            if (c == QLatin1String("send_command") && a["command"] == "pdv.buscarProdutos")
                throw client::HostError(QStringLiteral("Não conectado ao servidor"));
            return demoScript(c, a);
        };
        w.fixture.context->session().setView(QStringLiteral("busca"));
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")));
        w.find(QStringLiteral("campoBusca"))->forceActiveFocus();
        // The digits are typed as key presses into the focused field and Return sends the search,
        // as a user would do it.
        for (char c : {'7', '8', '9'})
            QTest::keyClick(&w.window, c);
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTRY_VERIFY(w.find(QStringLiteral("falhaBusca")) && w.find(QStringLiteral("falhaBusca"))->isVisible());
        // A search that could not be made must not look like one that found nothing.
        QVERIFY(!w.find(QStringLiteral("nenhumResultado"))->isVisible());
    }
};

// As the test class is declared in this source file, its moc output is included right after the
// main function.
QTEST_MAIN(TestTouchSaleScreen)
#include "tst_touchsalescreen.moc"
