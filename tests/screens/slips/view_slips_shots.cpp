// The slip screen drawn in each theme: no slips, several slips, and one slip being sold on with items.
// With TARVIO_SHOTS_DIR set, the grabs are also written there as PNG files for the screenshot script
// (slips-<theme>-<state>.png).
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "screens/slips/ConsumptionSlipViewModel.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using tarvio::screens::Theme;
using client::json;

namespace {

// Eight open slips with consecutive codes 501 to 508. The test counts on that number: eight labels
// in the list, and seven transfer targets once slip 501 is open, so adding or removing a slip
// means changing those two expectations as well.
json fichas()
{
    // Parallel arrays read by the same index, with the loop bound of 8 written out, so they must
    // stay the same length. They mix the cases the list has to draw: both names, only one of them,
    // neither (index 2), and slips with no items and a zero total.
    const char* obs[] = {"Mesa 1", "Mesa 2", "", "Balcão 1", "João", "Mesa 7 — varanda", "Mesa 8", "Mesa 12"};
    const char* clientes[] = {"", "Carlos Souza", "", "", "João Pereira", "", "", "Maria Lima"};
    const int itens[] = {3, 1, 0, 5, 2, 0, 7, 4};
    const double totais[] = {47.8, 12.5, 0, 96.3, 31.0, 0, 152.9, 58.4};
    json list = json::array();
    // The time stays valid over the whole range: i = 0 gives 18:05 and i = 7 gives 20:54, with the
    // minutes padded to two digits. A ninth slip would still fit at 20:61 only in form, so the
    // formula would need changing first.
    for (int i = 0; i < 8; ++i)
        list.push_back({{"cod", 501 + i}, {"obs", obs[i]}, {"nomecli", clientes[i]}, {"qtdeitens", itens[i]},
                        {"vlrtotliq", totais[i]}, {"hrslnc", QStringLiteral("%1:%2").arg(18 + i / 3).arg(5 + i * 7, 2, 10, QChar('0')).toStdString()}});
    return list;
}

// Stands in for the server behind the bridge, answering each request from fixed data so that the
// pictures come out the same on every run. Only the list of open slips depends on comFichas.
json server(const QString& command, const json& args, bool comFichas)
{
    // Calls other than send_command get a JSON null; the lookup of args["command"] below relies on
    // this check, since a const json must already hold the key.
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarVendasAbertas")
        return ok({{"fichas", comFichas ? fichas() : json::array()}});
    if (name == "pdv.listarGrupos")
        return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Cervejas"}}, {{"id", 2}, {"nome", "Drinks"}},
                                           {{"id", 3}, {"nome", "Petiscos"}}, {{"id", 4}, {"nome", "Refrigerantes"}}})}});
    // The group asked for is ignored: the same nine products come back for any of them, priced
    // from 6.50 in steps of 3.25 up to 32.50.
    if (name == "pdv.produtosPorGrupo") {
        const char* nomes[] = {"Chopp Pilsen 300ml", "Caipirinha", "Porção de Fritas", "Refrigerante Lata", "Água Mineral",
                               "Isca de Peixe", "Chopp Escuro 500ml", "Pastel de Queijo", "Suco Natural"};
        json list = json::array();
        for (int i = 0; i < 9; ++i)
            list.push_back({{"cod", i + 1}, {"nome", nomes[i]}, {"vlrvnd", 6.5 + i * 3.25}, {"codund", "UN"}});
        return ok({{"produtos", list}});
    }
    if (name == "pdv.carregarParametros")
        return ok({{"parametros", {{"idclientepadrao", 1}, {"nomeclipadrao", "Consumidor Final"}}}});
    // The sale is always 501, whatever code was asked for, so the test opens that slip and no
    // other. The line totals 26.00 + 13.00 + 8.80 give the 47.80 shown for it in the list.
    if (name == "pdv.obterVenda")
        return ok({{"cod", 501}, {"vlrtotliq", 47.8},
                   {"itens", json::array({{{"cod", 1}, {"nome", "Chopp Pilsen 300ml"}, {"qtde", 4}, {"vlrunit", 6.5}, {"vlrtot", 26.0}},
                                          {{"cod", 2}, {"nome", "Porção de Fritas"}, {"qtde", 1}, {"vlrunit", 13.0}, {"vlrtot", 13.0}},
                                          {{"cod", 3}, {"nome", "Refrigerante Lata"}, {"qtde", 1}, {"vlrunit", 8.8}, {"vlrtot", 8.8}}})}});
    // Any other command succeeds with empty data, so it does not turn into an error on screen.
    return ok(json::object());
}

// Counts the items with this object name in the tree, the starting item included. isVisible() is
// also false when an ancestor is hidden, so delegates inside a closed dialog do not count. The
// item must not be null.
int visiveis(QQuickItem* item, const QString& name)
{
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (auto* c : item->childItems())
        n += visiveis(c, name);
    return n;
}

} // namespace

class TestSlipsShots : public QObject {
    Q_OBJECT

private slots:
    // Three themes by six states make 18 rows, tagged like "dark-vazio".
    void drawnInEachTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("estado");
        for (const char* t : {"dark", "midnight", "light"})
            for (const char* e : {"vazio", "fichas", "ficha", "transferir", "pedido", "dividir"})
                QTest::addRow("%s-%s", t, e) << QString::fromLatin1(t) << QString::fromLatin1(e);
    }
    void drawnInEachTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, estado);
        const bool comFichas = estado != QLatin1String("vazio");
        ScreenFixture fixture;
        fixture.bridge.script = [comFichas](const QString& c, const json& a) { return server(c, a, comFichas); };
        auto& ctx = fixture.build();
        ctx.theme().setName(theme);
        bool up = false;
        // The lambda takes the client and the flag as parameters, not captures: the temporary
        // lambda is gone after this statement, while the coroutine may still be suspended in
        // connect.
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
            d = true;
        }(ctx.server(), up);
        QTRY_VERIFY(up);
        // The session is filled before the component is created, so the screen finds a user and an
        // open caixa from its first binding.
        ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Bar e Petiscaria do Zé"), QStringLiteral("Ana Caixa"), 4);
        client::CaixaSelecionado cx;
        cx.cod = 1;
        cx.codctrlcx = 10;
        cx.aberto = true;
        ctx.session().setCaixa(cx);

        QQmlEngine engine;
        screens::prepareEngine(engine);
        QStringList avisos;
        // QML warnings are gathered here and checked at the end, so a broken binding fails the row
        // even when the picture looks right.
        QObject::connect(&engine, &QQmlEngine::warnings, [&avisos](const QList<QQmlError>& ws) {
            for (const auto& w : ws)
                avisos << w.toString();
        });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/slips/ConsumptionSlipScreen.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        // This sets only the visual parent. The unique_ptr still owns the item, and the window,
        // declared later, is destroyed first and merely lets go of it.
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        root->setSize(QSizeF(1280, 800));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* vm = root->property("viewModel").value<screens::ConsumptionSlipViewModel*>();
        QVERIFY(vm);
        QTRY_VERIFY(!vm->carregandoLista());
        if (estado == QLatin1String("vazio")) {
            QTRY_VERIFY(findItem(root.get(), QStringLiteral("semFichas"))->isVisible());
        } else {
            QTRY_COMPARE(visiveis(root.get(), QStringLiteral("rotuloFicha")), 8);
        }
        // Written before the slip is opened, and only in this state; the check on enviarPedido
        // further down expects the button here and nowhere else.
        if (estado == QLatin1String("pedido"))
            fixture.settings->setValue(QStringLiteral("tarvio-producao"),
                                       QStringLiteral(R"({"impressoras":[{"nome":"Cozinha","fila":"c","largura":"80mm","grupos":[2]}]})"));
        if (estado == QLatin1String("ficha") || estado == QLatin1String("transferir") || estado == QLatin1String("pedido")
            || estado == QLatin1String("dividir")) {
            vm->entrarFicha(501);
            // Both conditions are needed: not being busy says nothing about whether a sale has
            // been loaded. The product cards arrive separately, hence the second wait.
            QTRY_VERIFY(ctx.session().vendaAtual() && !vm->ocupado());
            QTRY_VERIFY(visiveis(root.get(), QStringLiteral("cartaoProduto")) > 0);
        }
        if (estado == QLatin1String("transferir")) {
            vm->abrirTransferir();
            QTRY_VERIFY(vm->transferirAberto() && !vm->ocupado());
            QQuickItem* dialogo = findItem(root.get(), QStringLiteral("dialogoTransferir"));
            QVERIFY(dialogo && dialogo->isVisible());
            // Four of the first line's draught beers chosen, a target picked.
            QTRY_VERIFY(!vm->destinosTransferir().isEmpty());
            dialogo->setProperty("escolha", QVariantMap{{QStringLiteral("1"), 2.0}});
            // The target comes from the view model's own list, so it is one the dialog really
            // offers.
            dialogo->setProperty("destino", vm->destinosTransferir().value(0).toMap().value("cod"));
            QTRY_VERIFY(findItem(root.get(), QStringLiteral("confirmarTransferir"))->isEnabled());
            // The slip on screen is no target of its own lines.
            QCOMPARE(visiveis(root.get(), QStringLiteral("destinoTransferir")), 7);
        }
        if (estado == QLatin1String("dividir")) {
            // Set before the dialog opens: the same dialog serves both states, and here it must
            // show no targets but the split by people.
            root->setProperty("dividindo", true);
            vm->abrirTransferir();
            QTRY_VERIFY(vm->transferirAberto() && !vm->ocupado());
            QQuickItem* dialogo = findItem(root.get(), QStringLiteral("dialogoTransferir"));
            QVERIFY(dialogo && dialogo->isVisible());
            dialogo->setProperty("escolha", QVariantMap{{QStringLiteral("2"), 1.0}});
            // No target to pick when paying a part.
            QCOMPARE(visiveis(root.get(), QStringLiteral("destinoTransferir")), 0);
            QCOMPARE(visiveis(root.get(), QStringLiteral("dividirPorPessoas")), 1);
            QTRY_VERIFY(findItem(root.get(), QStringLiteral("confirmarTransferir"))->isEnabled());
        }
        // The order buttons only on a station with production printers.
        QCOMPARE(visiveis(root.get(), QStringLiteral("enviarPedido")), estado == QLatin1String("pedido") ? 1 : 0);
        QTest::qWait(300); // animations of the cards settle
        const QImage shot = window.grabWindow();
        // grabWindow() returns device pixels, so this size, and the sampled points below, hold at
        // a scale factor of 1; at 2 the image would be 2560 by 1600.
        QCOMPARE(shot.size(), QSize(1280, 800));

        const QByteArray dir = qgetenv("TARVIO_SHOTS_DIR");
        // Saved before the colour checks, so a picture with wrong colours is still there to look
        // at.
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QVERIFY(shot.save(QStringLiteral("%1/slips-%2-%3.png").arg(QString::fromLocal8Bit(dir), theme, estado)));
        }
        // The theme's own colours: the left column's surface and the base of the main area (darkened
        // behind a dialog).
        if (estado == QLatin1String("transferir") || estado == QLatin1String("dividir")) {
            // The warnings are checked here too, because this branch returns before the final
            // check.
            QVERIFY2(avisos.isEmpty(), qPrintable(avisos.join('\n')));
            return;
        }
        // Sampled near the left edge and five pixels above the bottom, so layout changes that put
        // content at these points break the comparison.
        QCOMPARE(shot.pixelColor(3, 400).rgb(), ctx.theme().bgSurface().rgb());
        QCOMPARE(shot.pixelColor(700, 795).rgb(), ctx.theme().bgBase().rgb());
        QVERIFY2(avisos.isEmpty(), qPrintable(avisos.join('\n')));
    }
};

// Windows and grabs need a GUI application object, which the guiless main does not create.
QTEST_MAIN(TestSlipsShots)
#include "view_slips_shots.moc"
