// The payment column of the touch sale screen and the completion dialog drawn in each theme. With
// TARVIO_SHOTS_DIR set, the grabs are also written there as PNG files for the screenshot script
// (payment-<theme>-<state>.png); built as shots_payment it takes that folder as its argument.
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "screens/completion/SaleCompletionViewModel.h"
#include "printing/PrintConfig.h"
#include "screens/payment/PaymentViewModel.h"
#include "screens/payment/PixQr.h"
#include "screens/payment/SaleFinalizer.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <ZXing/ReadBarcode.h>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Drives the sale screen's QML against a scripted server and checks it through its view models,
// its focus and its pixels. The JSON helpers feed server(), which answers the bridge's commands,
// while mostrarTelaDeVenda connects, fills the session, loads the screen and waits for an active
// window. One test then walks a sale from choosing cash to closing the completion dialog; the
// other decodes the PIX code out of the grabbed image. Both lean on the total in venda() and the
// order in formas(), so a change there must be carried into their literals.
json venda()
{
    // The item totals, 25 and 12.5, add up to the net total of 37.5, from which the tests work out
    // the remaining amount and the change.
    return {{"cod", 1042},
            {"vlrtotliq", 37.5},
            {"itens", json::array({{{"cod", 1}, {"nome", "X-Burguer"}, {"qtde", 2}, {"vlrunit", 12.5}, {"vlrtot", 25}},
                                   {{"cod", 2}, {"nome", "Refrigerante Lata"}, {"qtde", 2}, {"vlrunit", 6.25},
                                    {"vlrtot", 12.5}}})}};
}

// The order counts: selecionarForma takes a zero-based position, not an id, so 0 is Dinheiro and 5
// is PIX, whose id is 6. The tests also wait for exactly seven entries.
json formas()
{
    // Boleto has no "cor", so the screen is also drawn with a form that lacks a colour.
    return json::array({{{"id", 1}, {"nome", "Dinheiro"}, {"abv", "DIN"}, {"tipolnc", 0}, {"cor", "#10b981"}},
                        {{"id", 2}, {"nome", "Cartão de Crédito"}, {"abv", "CC"}, {"tipolnc", 1}, {"cor", "#3b82f6"}},
                        {{"id", 3}, {"nome", "Cartão de Débito"}, {"abv", "CD"}, {"tipolnc", 0}, {"cor", "#8b5cf6"}},
                        {{"id", 4}, {"nome", "Carteira"}, {"abv", "CART"}, {"tipolnc", 0}, {"cor", "#f59e0b"}},
                        {{"id", 5}, {"nome", "Boleto Bancário"}, {"abv", "BOL"}, {"tipolnc", 1}},
                        {{"id", 6}, {"nome", "PIX"}, {"abv", "PIX"}, {"tipolnc", 0}, {"cor", "#14b8a6"}},
                        {{"id", 7}, {"nome", "Vale Refeição"}, {"abv", "VR"}, {"tipolnc", 0}, {"cor", "#ec4899"}}});
}

json server(const QString& command, const json& args)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    // args must hold "command": operator[] on a const json does not add a missing key, and get
    // throws if the value is not a string.
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarGrupos")
        return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Lanches"}}, {{"id", 2}, {"nome", "Bebidas"}}})}});
    if (name == "pdv.produtosPorGrupo")
        return ok({{"produtos", json::array({{{"cod", 1}, {"nome", "X-Burguer"}, {"vlrvnd", 12.5}},
                                             {{"cod", 2}, {"nome", "Refrigerante Lata"}, {"vlrvnd", 6.25}}})}});
    if (name == "pdv.listarFormasPgto")
        return ok({{"formas", formas()}});
    if (name == "pdv.listarPrazosPgto")
        return ok({{"prazos", json::array({{{"cod", 30}, {"nome", "30 dias"}}, {{"cod", 60}, {"nome", "30/60 dias"}}})}});
    if (name == "pdv.carregarParametros")
        return ok({{"parametros", {{"idclientepadrao", 1}, {"nomeclipadrao", "Consumidor Final"}, {"trvcarteira", true}}}});
    if (name == "pdv.obterVenda")
        return ok(venda());
    // A command without a branch above succeeds with an empty object, so a flow that sends one is
    // not stopped by the script.
    return ok(json::object());
}

// The sale screen at 1280 × 800 in `theme`, logged in with the sale of venda(), shown and active. False
// (with the reason in the log) on any failure.
bool mostrarTelaDeVenda(screens::AppContext& ctx, const QString& theme, QQmlEngine& engine, QQuickWindow& window,
                        std::unique_ptr<QObject>& aplicarTema, std::unique_ptr<QQuickItem>& root)
{
    ctx.theme().setName(theme);
    bool up = false;
    // The lambda captures nothing and takes the server and the flag as parameters. The closure is
    // a temporary that is gone once this statement ends, so captures would dangle when the
    // coroutine resumes after co_await.
    [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
        co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
        d = true;
    }(ctx.server(), up);
    // qWaitFor keeps the event loop turning, which the suspended connect needs in order to finish.
    if (!QTest::qWaitFor([&] { return up; }))
        return false;
    ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("Ana Caixa"), 4);
    ctx.session().setCodVenda(1042);
    // The same JSON that pdv.obterVenda returns, under the same code 1042, so a reload from the
    // server brings back an equal sale.
    ctx.session().setVenda(client::normalizarVenda(venda()));

    screens::prepareEngine(engine);
    // The theme as this engine's singleton sees it (one per engine).
    QQmlComponent tema(&engine);
    tema.setData(QStringLiteral("import QtQuick\nimport Tarvio\nQtObject { Component.onCompleted: Theme.name = \"%1\" }")
                     .arg(theme).toUtf8(), QUrl());
    // create() runs Component.onCompleted, so the theme is in place before the screen is created
    // below.
    aplicarTema.reset(tema.create());
    if (!aplicarTema) {
        qWarning() << tema.errorString();
        return false;
    }
    // A qrc URL is loaded synchronously, so create() can follow at once without waiting for the
    // component's status.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        qWarning() << component.errorString();
        return false;
    }
    // This sets the visual parent only; the item still belongs to the caller's root pointer.
    root->setParentItem(window.contentItem());
    window.resize(1280, 800);
    // An item parented by hand does not follow the window's size, so it gets the same 1280 × 800.
    root->setSize(QSizeF(1280, 800));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.requestActivate();
    // Items gain active focus only while the window is active, and the tests check activeFocusItem
    // before they type.
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// Each test slot runs once per theme row and builds its own fixture, engine and window, so no
// session or theme carries over from one row to the next.
class TestPaymentShots : public QObject {
    Q_OBJECT

private slots:
    void drawnInEachTheme_data()
    {
        QTest::addColumn<QString>("theme");
        for (const char* t : {"dark", "midnight", "light"})
            QTest::addRow("%s", t) << QString::fromLatin1(t);
    }
    void drawnInEachTheme()
    {
        QFETCH(QString, theme);
        ScreenFixture fixture;
        // The script goes in before build(), so that a command sent from then on finds its
        // answers.
        fixture.bridge.script = server;
        auto& ctx = fixture.build();
        // Locals are destroyed in reverse order: the screen first, then the theme object, the
        // window and the engine, with the fixture last. Keep this order, or QML objects could
        // outlive the engine or context they use.
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QObject> aplicarTema;
        std::unique_ptr<QQuickItem> root;
        QVERIFY(mostrarTelaDeVenda(ctx, theme, engine, window, aplicarTema, root));
        // The forms arrive through the event loop; choosing a position before they are all there
        // could miss or hit the wrong form.
        QTRY_VERIFY_WITH_TIMEOUT(ctx.session().formasPgto().size() == 7, 15000);
        ctx.session().setView(QStringLiteral("checkout"));
        ctx.session().setCliente(std::nullopt, true, false); // carteira locked for this customer

        screens::PaymentViewModel* vm = nullptr;
        QTRY_VERIFY((vm = root->findChild<screens::PaymentViewModel*>()) != nullptr);
        client::Pagamento pix;
        // With 10 already paid by PIX out of 37.50, 27.50 is left for the cash payment.
        pix.idforma = 6;
        pix.nomeforma = QStringLiteral("PIX");
        pix.valor = 10;
        pix.cor = QStringLiteral("#14b8a6");
        ctx.session().addPagamento(pix);
        // The cashier chooses a form and types an amount over the remaining put in for them.
        vm->selecionarForma(0);
        // Key events go to the focused item, so typing must wait for the amount field. The class
        // is matched by name because QQuickTextInput is private to Qt.
        QTRY_VERIFY(window.activeFocusItem() && window.activeFocusItem()->inherits("QQuickTextInput"));
        // At a person's pace: keys closer than a reader's gap would be taken for a scan.
        QTest::keyClick(&window, Qt::Key_5);
        QTest::qWait(150);
        QTest::keyClick(&window, Qt::Key_0);
        // Exactly "50" shows that the first key replaced the suggested amount instead of being
        // added to it.
        QTRY_COMPARE(vm->textoValor(), QStringLiteral("50"));
        // 50 against the remaining 27.50 gives a change of 22,50. The space after R$ is a no-break
        // one, so an ordinary space would fail the comparison.
        QCOMPARE(vm->textoConfirmar(), QStringLiteral("Confirmar — R$\u00a050,00 (troco R$\u00a0%1)")
                                           .arg(QString::number(50 - vm->restante(), 'f', 2).replace(u'.', u',')));
        // grabWindow takes the frame as it stands, so the pause gives running transitions time to
        // end.
        QTest::qWait(300);
        const QImage formas = window.grabWindow();

        QVERIFY(vm->adicionar());
        QTRY_VERIFY(vm->coberto());
        QTest::qWait(300);
        const QImage coberto = window.grabWindow();

        auto* finalizer = root->findChild<screens::SaleFinalizer*>();
        QVERIFY(finalizer);
        vm->finalizar();
        // Polled with a longer limit, as the event loop must keep running while the sale is
        // completed.
        QTRY_VERIFY_WITH_TIMEOUT(finalizer->concluida(), 15000);
        auto* dialogo = root->findChild<screens::SaleCompletionViewModel*>();
        QVERIFY(dialogo);
        QTRY_VERIFY(dialogo->open());
        dialogo->setPainelConfig(true);
        QTest::qWait(400);
        const QImage completion = window.grabWindow();
        // The grab is measured in device pixels, so this holds at a pixel ratio of 1. The point
        // compared below lies at the same place in both images only then.
        QCOMPARE(completion.size(), QSize(1280, 800));
        // The backdrop darkens the screen behind the dialog.
        QVERIFY(qGray(completion.pixel(20, 790)) < qGray(formas.pixel(20, 790)) || theme == QLatin1String("midnight"));

        // "Nova Venda" is the way out: the dialog closes over the reset screen.
        QQuickItem* novaVenda = nullptr;
        // Depth-first search over childItems(), the visual tree, because an item's QObject parent
        // need not be its visual one. The type is std::function because a lambda held in auto
        // cannot name itself; the result is null when nothing matches.
        std::function<QQuickItem*(QQuickItem*)> procurar = [&](QQuickItem* em) -> QQuickItem* {
            for (QQuickItem* filho : em->childItems()) {
                if (filho->objectName() == QLatin1String("novaVenda"))
                    return filho;
                if (QQuickItem* achado = procurar(filho))
                    return achado;
            }
            return nullptr;
        };
        novaVenda = procurar(root.get());
        QVERIFY(novaVenda);
        // Scene coordinates are the window's coordinates, which mouseClick expects. A real click
        // also shows that the button can be reached and is not covered.
        const QPointF centro = novaVenda->mapToScene(QPointF(novaVenda->width() / 2, novaVenda->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centro.toPoint());
        QTRY_VERIFY(!finalizer->concluida());
        QTRY_VERIFY(!dialogo->open());

        // Read only after the checks above, so a theme that fails writes no images; unset or empty
        // means nothing is saved.
        const QByteArray dir = qgetenv("TARVIO_SHOTS_DIR");
        if (!dir.isEmpty()) {
            // The result of mkpath is not needed: without the folder, the saves below fail and say
            // so.
            QDir().mkpath(QString::fromLocal8Bit(dir));
            const QString base = QString::fromLocal8Bit(dir) + QStringLiteral("/payment-") + theme;
            QVERIFY(formas.save(base + QStringLiteral("-formas.png")));
            QVERIFY(coberto.save(base + QStringLiteral("-coberto.png")));
            QVERIFY(completion.save(base + QStringLiteral("-concluida.png")));
        }
    }

    // The PIX form with a receiver set up: the static code for the amount typed, read back from the
    // screen as a phone would, with the key and the amount under it.
    void pixQrInEachTheme_data() { drawnInEachTheme_data(); }
    void pixQrInEachTheme()
    {
        QFETCH(QString, theme);
        ScreenFixture fixture;
        fixture.bridge.script = server;
        printing::PixConfig pixCfg;
        pixCfg.setChave(QStringLiteral("loja@mercadinhoboavista.com.br"));
        pixCfg.setNome(QStringLiteral("Mercadinho Boa Vista"));
        pixCfg.setCidade(QStringLiteral("Cuiabá"));
        // Stored before build(), as the JSON text PixConfig itself produces, so the receiver is
        // already in the settings when the context is made.
        fixture.settings->setValue(QString::fromLatin1(printing::PixConfig::kKey), pixCfg.toJsonText());
        auto& ctx = fixture.build();
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QObject> aplicarTema;
        std::unique_ptr<QQuickItem> root;
        QVERIFY(mostrarTelaDeVenda(ctx, theme, engine, window, aplicarTema, root));
        QTRY_VERIFY_WITH_TIMEOUT(ctx.session().formasPgto().size() == 7, 15000);
        ctx.session().setView(QStringLiteral("checkout"));

        screens::PaymentViewModel* vm = nullptr;
        QTRY_VERIFY((vm = root->findChild<screens::PaymentViewModel*>()) != nullptr);
        auto* pix = root->findChild<screens::PixViewModel*>();
        QVERIFY(pix);
        QQuickItem* painel = nullptr;
        QTRY_VERIFY((painel = testing::findItem(root.get(), QStringLiteral("pixPanel"))) != nullptr);
        // Another form: no code.
        vm->selecionarForma(0);
        QVERIFY(!vm->formaPix());
        QVERIFY(!painel->isVisible());
        // F6 takes the PIX form with the remaining amount; the code follows the amount typed.
        vm->selecionarForma(5);
        QVERIFY(vm->formaPix());
        QTRY_VERIFY(painel->isVisible());
        // In the PIX payload, field 54 is the amount: tag 54, length 05, value 37.50. Nothing has
        // been paid here, so the whole total is suggested; "20,00" typed below becomes 540520.00,
        // with a point.
        QVERIFY(pix->payload().contains(QStringLiteral("540537.50")));
        vm->setTextoValor(QStringLiteral("20,00"));
        QVERIFY(pix->payload().contains(QStringLiteral("540520.00")));
        QCOMPARE(testing::findItem(root.get(), QStringLiteral("pixValor"))->property("text").toString(),
                 QStringLiteral("PIX R$\u00a020,00"));
        QCOMPARE(testing::findItem(root.get(), QStringLiteral("pixChave"))->property("text").toString(),
                 QStringLiteral("Chave: loja@mercadinhoboavista.com.br"));
        // Zero hides the panel although PIX stays chosen; the amount is put back because the code
        // must be visible for the rest of the test.
        vm->setTextoValor(QStringLiteral("0"));
        QTRY_VERIFY(!painel->isVisible());
        vm->setTextoValor(QStringLiteral("20,00"));
        QTRY_VERIFY(painel->isVisible());
        // Scroll the code into view as the operator would, then read it off the screen.
        QQuickItem* qr = testing::findItem(root.get(), QStringLiteral("pixQr"));
        QVERIFY(qr);
        // Polled because the width is only known once the layout has run.
        QTRY_VERIFY(qr->width() >= 260);
        auto* flick = qr->parentItem();
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        QVERIFY(flick);
        QTest::qWait(200);
        // Measured in the content item, so the result does not depend on the current scroll
        // position. A code at y 500 scrolls to 440, leaving 60 above it; one at y 40 would give
        // -20 and is held at 0.
        const qreal alvo = qr->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        flick->setProperty("contentY", std::max(0.0, alvo - 60));
        QTest::qWait(300);
        const QImage tela = window.grabWindow();
        const QRectF area = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height()));
        // Checked before cropping, since copy() fills whatever lies outside the image with blank
        // pixels and the decoder would then fail without a clear reason.
        QVERIFY2(QRectF(0, 0, 1280, 800).contains(area), "the code is on the screen");
        // toAlignedRect rounds outwards, so no edge of the code is cut off. Grayscale8 is one byte
        // per pixel, as ImageFormat::Lum expects.
        const QImage recorte = tela.copy(area.toAlignedRect()).convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        // The view points into recorte without copying it. The row stride is passed because QImage
        // pads rows to four bytes: a width of 261 takes 264.
        const auto lido = ZXing::ReadBarcode({recorte.constBits(), recorte.width(), recorte.height(), ZXing::ImageFormat::Lum,
                                              int(recorte.bytesPerLine())},
                                             hints);
        QVERIFY(lido.isValid());
        QCOMPARE(QString::fromStdWString(lido.text()), pix->payload());

        const QByteArray dir = qgetenv("TARVIO_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QVERIFY(tela.save(QString::fromLocal8Bit(dir) + QStringLiteral("/payment-") + theme + QStringLiteral("-pix.png")));
        }
        root.reset();
    }
};

#ifdef TARVIO_SHOTS_PROGRAM
// shots_payment FOLDER: the screenshot script's form of this test.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1)
        qputenv("TARVIO_SHOTS_DIR", argv[1]);
    TestPaymentShots test;
    // Only the program name is passed on; QTest would take the folder for the name of a test
    // function.
    char* args[] = {argv[0]};
    return QTest::qExec(&test, 1, args);
}
#else
QTEST_MAIN(TestPaymentShots)
#endif
#include "tst_payment_shots.moc"
