// The sale screen drawn in each theme, empty and with a cart, at the terminal's size and at the narrowest
// window (1024 px): each grab carries the theme's own colours, names take their two lines and the cart's
// unit prices are never cut. With TARVIO_SHOTS_DIR set, the grabs are also written there as PNG files for
// the screenshot script (touchsale-<theme>-<state>.png).
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/ContingencySettings.h"
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using tarvio::screens::Theme;
using client::json;

namespace {

// Items by objectName in the visual tree (delegates of views are not QObject children of the view).
inline void itemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    // A null start leaves the list as it was, so callers look at the list and not at the pointer.
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    // The search goes on below a match, so items of the same name nested in one another are all
    // found, parents before children.
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, out);
}

// Draws a small JPEG in memory, a darker ellipse on the given colour, and returns it as base64
// text, so the test needs no picture files on disk.
std::string foto(QColor cor)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(cor);
    QPainter p(&image);
    p.setBrush(cor.darker(140));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(45, 25, 70, 70));
    // The painter has to let go of the image before it is encoded below.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toBase64().toStdString();
}

// Twelve products for the grid. The soft drink's long name is what the two-line check at the end
// of the test looks for; renaming it makes that check fail.
json catalogo()
{
    static const char* nomes[] = {"Café Torrado 500g", "Leite Integral 1L", "Pão Francês", "Refrigerante Cola Zero Açúcar 2L",
                                  "Arroz Branco 5kg", "Feijão Carioca 1kg", "Açúcar Cristal 1kg", "Biscoito Recheado",
                                  "Suco de Laranja 1L", "Queijo Mussarela kg", "Manteiga 200g", "Água Mineral 500ml"};
    json list = json::array();
    for (int i = 0; i < 12; ++i) {
        // Prices rise by 2.10 from 3.49, so the cheese at index 9 costs 3.49 + 18.90 = 22.39 and
        // is the one product sold by KG.
        json p{{"cod", i + 1}, {"nome", nomes[i]}, {"vlrvnd", 3.49 + i * 2.1}, {"codund", i == 9 ? "KG" : "UN"}};
        // Indices 3, 7 and 11 go without a picture, so the grabs show both kinds of card. The hue
        // steps by 29 degrees and reaches 319 at index 11, giving each picture its own colour.
        if (i % 4 != 3)
            p["img"] = foto(QColor::fromHsv((i * 29) % 360, 110, 230));
        list.push_back(std::move(p));
    }
    return list;
}

// Answers the bridge from fixed data. A command other than send_command gets a null answer; the
// name inside the arguments picks the rest, and the flag decides whether a sale has lines.
json server(const QString& command, const json& args, bool comCarrinho)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarGrupos")
        return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Bebidas"}, {"img", foto(QColor(90, 140, 230))}},
                                           {{"id", 2}, {"nome", "Mercearia"}},
                                           {{"id", 3}, {"nome", "Padaria"}}})}});
    if (name == "pdv.produtosPorGrupo")
        return ok({{"produtos", catalogo()}});
    if (name == "pdv.carregarParametros")
        return ok({{"parametros", {{"idclientepadrao", 1}, {"nomeclipadrao", "Consumidor Final"}}}});
    // Without a cart this falls through to the empty object at the end. The line totals add up to
    // the sale's: 26.98 + 17.49 + 10.00 + 6.78 = 61.25.
    if (name == "pdv.obterVenda" && comCarrinho)
        // A weighed line and prices of two-digit reais: the longest unit-price texts a line shows.
        return ok({{"cod", 1042}, {"vlrtotliq", 61.25},
                   {"itens", json::array({{{"cod", 1}, {"nome", "Café Torrado 500g"}, {"qtde", 2}, {"vlrunit", 13.49}, {"vlrtot", 26.98}},
                                          {{"cod", 2}, {"nome", "Queijo Mussarela kg"}, {"qtde", 1.25}, {"vlrunit", 13.99}, {"vlrtot", 17.49}},
                                          {{"cod", 3}, {"nome", "Leite Integral 1L"}, {"qtde", 1}, {"vlrunit", 10.0}, {"vlrtot", 10.0}},
                                          {{"cod", 4}, {"nome", "Pão Francês"}, {"qtde", 3}, {"vlrunit", 2.26}, {"vlrtot", 6.78}}})}});
    // Commands not listed succeed with empty data, so the screen can send others without the
    // script failing.
    return ok(json::object());
}

} // namespace

// One data-driven test: the rows choose theme, cart, width and contingency state, and the body
// builds the screen, grabs it once and checks both pixels and items.
class TestTouchSaleShots : public QObject {
    Q_OBJECT

private slots:
    void drawnInEachTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("comCarrinho");
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("contingencia"); // contingency sales still to send
        QTest::addColumn<bool>("vendaContingencia"); // the back office is down and a contingency sale is on
        // Five rows for each theme, fifteen in all. The part of the row name after the theme is
        // the state that also ends the PNG's name.
        for (const char* t : {"dark", "midnight", "light"}) {
            QTest::addRow("%s-vazio", t) << QString::fromLatin1(t) << false << 1280 << 0 << false;
            QTest::addRow("%s-carrinho", t) << QString::fromLatin1(t) << true << 1280 << 0 << false;
            QTest::addRow("%s-carrinho-1024", t) << QString::fromLatin1(t) << true << 1024 << 0 << false;
            QTest::addRow("%s-contingencia", t) << QString::fromLatin1(t) << true << 1280 << 3 << false;
            // Two sales are already waiting here, so the one in progress takes the third number,
            // which the banner check below expects as 0003.
            QTest::addRow("%s-venda-contingencia", t) << QString::fromLatin1(t) << true << 1280 << 2 << true;
        }
    }
    void drawnInEachTheme()
    {
        QFETCH(QString, theme);
        QFETCH(bool, comCarrinho);
        QFETCH(int, largura);
        QFETCH(int, contingencia);
        QFETCH(bool, vendaContingencia);
        // Declared before the record so that it is destroyed after it: the directory must still
        // exist while the database file is in use.
        QTemporaryDir pasta;
        client::TerminalRecord registro(pasta.filePath(QStringLiteral("terminal.sqlite")));
        client::ContingencyJournal journal(registro);
        // Fills the journal before the sender is created. Each sale has one line and one payment
        // of the same 1349.
        for (int i = 0; i < contingencia; ++i) {
            client::NovaVendaContingencia nova;
            nova.codcx = 1;
            nova.codctrlcx = 4;
            nova.itens = {{1, QStringLiteral("Café Torrado 500g"), 1000, 1349}};
            nova.pagamentos = {{1, QStringLiteral("Dinheiro"), 1349, std::nullopt, std::nullopt}};
            journal.registrar(nova);
        }
        // Declared ahead of the fixture so that it is destroyed later, because the context keeps
        // working with the raw pointer handed to it below.
        std::unique_ptr<client::ContingencySender> sender;
        ScreenFixture fixture;
        fixture.bridge.script = [comCarrinho](const QString& c, const json& a) { return server(c, a, comCarrinho); };
        auto& ctx = fixture.build();
        ctx.theme().setName(theme);
        sender = std::make_unique<client::ContingencySender>(ctx.server(), journal);
        ctx.setContingencia(sender.get());
        bool up = false;
        // The coroutine takes the client and the flag as parameters instead of captures: the
        // closure is a temporary that is gone after this statement, while the coroutine may still
        // be suspended in connect.
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
            d = true;
        }(ctx.server(), up);
        QTRY_VERIFY(up);
        ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("Ana Caixa"), 4);
        // Asks the script directly, with the cart flag forced on, so the sale goes through the
        // same normalising whichever row is running. Rows with an empty cart leave it unused.
        const auto vendaDoServidor = client::normalizarVenda(
            server(QStringLiteral("send_command"), json{{"command", "pdv.obterVenda"}}, true)["data"]);
        // The session needs the setting, an open till and a lost connection in place before the
        // contingency sale starts.
        if (vendaContingencia) {
            client::ContingenciaConfig config;
            config.setAtiva(true);
            ctx.settings().setValue(client::ContingenciaConfig::kKey, config.toJsonText());
            client::CaixaSelecionado caixa;
            caixa.cod = 1;
            caixa.codctrlcx = 4;
            caixa.aberto = true;
            ctx.session().setCaixa(caixa);
            ctx.session().setConnectionLost(true);
            client::Venda venda = *vendaDoServidor;
            // The copy drops the server's code 1042, since this sale is kept under the journal's
            // number instead.
            venda.cod = 0;
            ctx.session().iniciarContingencia({journal.proximoNumero(1), std::nullopt}, venda);
        } else if (comCarrinho) {
            ctx.session().setCodVenda(1042);
            ctx.session().setVenda(vendaDoServidor);
        }

        QQmlEngine engine;
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        // This sets the visual parent only; the unique_ptr still owns the item.
        root->setParentItem(window.contentItem());
        window.resize(largura, 800);
        // A root item does not follow the window's size by itself, so it is given the same one.
        root->setSize(QSizeF(largura, 800));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts afresh on each call, because the cards appear while the event loop runs.
        const auto cartoes = [&] {
            QList<QQuickItem*> found;
            itemsNamed(root.get(), QStringLiteral("cartaoProduto"), found);
            return found.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(cartoes() > 0, 15000);
        QTest::qWait(400); // pictures arrive from the decoding threads
        const QImage shot = window.grabWindow();
        // The grab is measured in device pixels, so this also makes sure that the coordinates
        // sampled below are the same as the items' own.
        QCOMPARE(shot.size(), QSize(largura, 800));
        QCOMPARE(Theme::current()->name(), theme);

        const QByteArray dir = qgetenv("TARVIO_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            // The order matters: a contingency sale's row also has sales waiting, so it is tested
            // before the count. The plain cart at 1024 falls to the last case and gives
            // carrinho-1024.
            const QString estado = !comCarrinho     ? QStringLiteral("vazio")
                                   : vendaContingencia ? QStringLiteral("venda-contingencia")
                                   : contingencia > 0 ? QStringLiteral("contingencia")
                                   : largura == 1280  ? QStringLiteral("carrinho")
                                                     : QStringLiteral("carrinho-%1").arg(largura);
            const QString file = QStringLiteral("%1/touchsale-%2-%3.png").arg(QString::fromLocal8Bit(dir), theme, estado);
            QVERIFY(shot.save(file));
        }
        // The three regions take their theme's colours: base behind the grid, surface in the columns.
        // A contingency sale's banner lies over the bottom of the catalogue instead.
        auto* banner = root->findChild<QQuickItem*>(QStringLiteral("bannerContingencia"));
        QVERIFY(banner);
        QCOMPARE(banner->isVisible(), vendaContingencia);
        if (vendaContingencia) {
            QVERIFY(shot.pixelColor(700, 790).rgb() != ctx.theme().bgBase().rgb());
            // Two sales were registered for till 1, so the number taken for this one ends in 0003.
            QVERIFY(banner->findChild<QQuickItem*>(QStringLiteral("textoContingencia"))
                        ->property("text").toString().contains(QStringLiteral("C01-01-0003")));
        } else {
            QCOMPARE(shot.pixelColor(700, 790).rgb(), ctx.theme().bgBase().rgb());
        }
        QCOMPARE(shot.pixelColor(3, 400).rgb(), ctx.theme().bgSurface().rgb());
        QCOMPARE(root->findChild<QQuickItem*>(QStringLiteral("carrinhoVazio"))->isVisible(), !comCarrinho);

        // Names get their two lines before they are cut.
        QList<QQuickItem*> nomes;
        itemsNamed(root.get(), QStringLiteral("nomeProduto"), nomes);
        QVERIFY(!nomes.isEmpty());
        // Shows that the long name was really met; without it the loop would pass with the card
        // absent.
        bool duasLinhas = false;
        for (QQuickItem* nome : std::as_const(nomes)) {
            if (nome->property("text").toString().startsWith(QLatin1String("Refrigerante"))) {
                QCOMPARE(nome->property("lineCount").toInt(), 2);
                QVERIFY(!nome->property("truncated").toBool());
                duasLinhas = true;
            }
        }
        QVERIFY(duasLinhas);
        // "R$ 13,99 × 1,250" and the other unit prices stay whole, with the pointer away from the lines.
        QList<QQuickItem*> precos;
        itemsNamed(root.get(), QStringLiteral("precoUnitario"), precos);
        // The sale has four lines in all cart rows, the contingency one included, and an empty
        // cart must show no price at all.
        QCOMPARE(precos.size(), comCarrinho ? 4 : 0);
        for (QQuickItem* preco : std::as_const(precos))
            QVERIFY2(!preco->property("truncated").toBool(), qPrintable(preco->property("text").toString()));

    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestTouchSaleShots)
#include "tst_touchsale_shots.moc"
