// The touch sale screen offscreen: it loads with the catalogue in every theme, a card opens the item
// dialog, the dialog adds, a typed letter opens the search view, the cart follows the server's sale.
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Items by objectName in the visual tree (delegates of views are not QObject children of the view).
inline void itemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, out);
}

json produtos()
{
    json list = json::array();
    for (int i = 1; i <= 12; ++i)
        list.push_back({{"cod", i}, {"nome", "Produto " + std::to_string(i)}, {"vlrvnd", 2.5 * i}, {"codund", "UN"}});
    return list;
}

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
    if (name == "produto.listarprecos")
        return ok({{"items", json::array({{{"cod", 1}, {"codtbprc", 2}, {"nometbprc", "Atacado"}, {"vlrprc", 2.0}}})}});
    if (name == "pdv.abrirVenda")
        return ok({{"codvnd", 31}});
    if (name == "pdv.obterVenda") {
        if (vendaLida++ == 0)
            return ok({{"cod", 31}, {"itens", json::array()}});
        return ok({{"cod", 31}, {"vlrtotliq", 2.5}, {"itens", json::array({{{"cod", 900}, {"nome", "Produto 1"}, {"qtde", 1}, {"vlrunit", 2.5}, {"vlrtot", 2.5}}})}});
    }
    return ok(json::object());
}

struct SaleWindow {
    ScreenFixture fixture;
    int vendaLida = 0;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    bool open(const QString& theme = QStringLiteral("dark"))
    {
        fixture.bridge.script = [this](const QString& c, const json& a) { return demo(c, a, vendaLida); };
        auto& ctx = fixture.build();
        ctx.theme().setName(theme);
        bool connected = false;
        [](client::ServerClient& s, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567, QStringLiteral("T"));
            done = true;
        }(ctx.server(), connected);
        if (!QTest::qWaitFor([&] { return connected; }, 10000))
            return false;
        ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("caixa"), 4);
        client::CaixaSelecionado caixa;
        caixa.cod = 1;
        caixa.codctrlcx = 101;
        caixa.aberto = true;
        ctx.session().setCaixa(caixa);

        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            qWarning() << component.errors();
            return false;
        }
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        root->setSize(QSizeF(1280, 800));
        window.show();
        root->forceActiveFocus();
        return QTest::qWaitForWindowExposed(&window);
    }
    QQuickItem* find(const QString& name) const
    {
        QList<QQuickItem*> found;
        itemsNamed(root.get(), name, found);
        return found.isEmpty() ? root->findChild<QQuickItem*>(name) : found.constFirst();
    }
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
        const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, p);
    }
    QStringList sent() const
    {
        QStringList out;
        for (const auto& c : fixture.bridge.calls)
            if (c.command == QLatin1String("send_command"))
                out << c.serverCommand();
        return out;
    }
};

} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT(w.all(QStringLiteral("cartaoProduto")).size() >= 8, 15000);
        QTRY_COMPARE(w.find(QStringLiteral("listaGrupos"))->property("count").toInt(), 2);
        QVERIFY(w.find(QStringLiteral("carrinhoVazio"))->isVisible());
        QVERIFY(!w.find(QStringLiteral("botaoPagamento"))->isEnabled());
        QVERIFY(!w.find(QStringLiteral("botaoCancelarVenda"))->isVisible());
        QCOMPARE(w.find(QStringLiteral("nomeEmpresa"))->property("text").toString(), QStringLiteral("Mercadinho Boa Vista"));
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
        QTRY_VERIFY(w.sent().contains(QStringLiteral("produto.listarprecos")));
        QVERIFY(!w.sent().contains(QStringLiteral("pdv.abrirVenda"))); // touching a card adds nothing by itself
        QTRY_VERIFY(w.find(QStringLiteral("precoPadrao"))->isVisible());

        w.click(w.find(QStringLiteral("adicionarAoCarrinho")));
        QTRY_VERIFY(!dialog->isVisible()); // closes at once, without waiting for the add
        QTRY_VERIFY_WITH_TIMEOUT(w.find(QStringLiteral("contagemItens"))->isVisible(), 15000);
        QCOMPARE(w.find(QStringLiteral("codigoVenda"))->property("text").toString(), QStringLiteral("#31"));
        const auto adds = w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem"));
        QCOMPARE(adds.size(), 1);
        const json esperado{{"codvnd", 31}, {"codprod", 1}, {"qtde", 1.0}, {"vlrunit", 2.5}};
        QVERIFY2(adds.constFirst().params() == esperado, adds.constFirst().params().dump().c_str());
        QVERIFY(w.find(QStringLiteral("botaoPagamento"))->isEnabled());
        QVERIFY(w.find(QStringLiteral("botaoCancelarVenda"))->isVisible());
    }

    void aTypedLetterOpensAnEmptySearch()
    {
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.all(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        QTest::keyClick(&w.window, Qt::Key_A, Qt::NoModifier);
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")));
        auto* field = w.find(QStringLiteral("campoBusca"));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(w.fixture.context->session().view(), QStringLiteral("busca"));
    }
};

QTEST_MAIN(TestTouchSaleScreen)
#include "tst_touchsalescreen.moc"
