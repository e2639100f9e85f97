// Scanning on the touch sale screen offscreen: key presses with their times sent to the real window,
// as a reader and as a person type them; the dialog's cards; adding from the dialog.
#include "screens/common/QmlSupport.h"
#include "screens/scan/ScanState.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "tests/screens/shell/ScreenTestSupport.h"
#include "tests/screens/touchsale/TouchSaleWindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using screens::ScanState;

namespace {

const QString kUnico = QStringLiteral("7891234567895");
const QString kNenhum = QStringLiteral("2000000000008");
const QString kDois = QStringLiteral("7890000000002");
const QString kFalha = QStringLiteral("7890000000019");

void itemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, out);
}

json produtoJson(qint64 cod, const char* nome, double vlrvnd, const QString& codbrras)
{
    return {{"cod", cod}, {"nome", nome}, {"vlrvnd", vlrvnd}, {"codund", "UN"}, {"codbrras", codbrras.toStdString()}};
}

json servidor(const QString& command, const json& args)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.listarGrupos")
        return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Mercearia"}}})}});
    if (name == "pdv.produtosPorGrupo")
        return ok({{"produtos", json::array({produtoJson(1, "Café", 12.9, kUnico)})}});
    if (name == "pdv.buscarProdutos") {
        const QString termo = QString::fromStdString(json::parse(args["params"].get<std::string>())["termo"]);
        if (termo == kUnico)
            return ok({{"produtos", json::array({produtoJson(1, "Café", 12.9, kUnico)})}});
        if (termo == kDois)
            return ok({{"produtos", json::array({produtoJson(5, "Água 500ml", 2.5, kDois),
                                                 produtoJson(6, "Água 500ml gelada", 3.0, kDois)})}});
        if (termo == kFalha)
            return json{{"status", "error"}, {"message", "Catálogo indisponível"}};
        return ok({{"produtos", json::array()}});
    }
    if (name == "pdv.abrirVenda")
        return ok({{"codvnd", 31}});
    if (name == "pdv.obterVenda")
        return ok({{"cod", 31}, {"vlrtotliq", 25.8},
                   {"itens", json::array({{{"cod", 900}, {"codprod", 1}, {"nome", "Café"}, {"qtde", 2}, {"vlrunit", 12.9}, {"vlrtot", 25.8}}})}});
    return ok(json::object());
}

struct SaleWindow {
    ScreenFixture fixture;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    qint64 agora = 1000; // the keyboard's clock, in milliseconds

    bool open()
    {
        fixture.bridge.script = servidor;
        auto& ctx = fixture.build();
        return showTouchSaleScreen(ctx, engine, window, root);
    }
    [[nodiscard]] QQuickItem* find(const QString& name) const
    {
        QList<QQuickItem*> found;
        itemsNamed(root.get(), name, found);
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    [[nodiscard]] QList<QQuickItem*> visible(const QString& name) const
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
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    [[nodiscard]] screens::TouchSaleViewModel* vm() const
    {
        return qvariant_cast<screens::TouchSaleViewModel*>(root->property("viewModel"));
    }
    [[nodiscard]] ScanState* scan() const { return vm()->scan(); }
    [[nodiscard]] QStringList buscas() const
    {
        QStringList out;
        for (const auto& c : fixture.bridge.callsOf(QStringLiteral("pdv.buscarProdutos")))
            out << QString::fromStdString(c.params()["termo"].get<std::string>());
        return out;
    }

    // One key press and its release, `intervalo` ms after the previous key.
    void tecla(int key, const QString& texto, qint64 intervalo)
    {
        agora += intervalo;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
        press.setTimestamp(quint64(agora));
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
        release.setTimestamp(quint64(agora + 1));
        QCoreApplication::sendEvent(&window, &release);
        // What the event loop does between two real key events (calls deferred by the screens).
        QCoreApplication::processEvents();
    }
    // Digits `intervalo` ms apart, then Enter; a long pause before the first.
    void digitar(const QString& digitos, qint64 intervalo, bool enter = true)
    {
        bool primeiro = true;
        for (const QChar c : digitos) {
            tecla(Qt::Key_0 + (c.unicode() - u'0'), QString(c), primeiro ? 1000 : intervalo);
            primeiro = false;
        }
        if (enter)
            tecla(Qt::Key_Return, QStringLiteral("\r"), intervalo);
    }
};

} // namespace

class TestScanScreen : public QObject {
    Q_OBJECT

private slots:
    // In the catalogue with nothing focused: the code's first character opens the search view (and is
    // not typed there), the rest is the reader's; the dialog opens with the whole code.
    void aBurstInTheCatalogue()
    {
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.visible(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        QCOMPARE(w.fixture.context->session().view(), QStringLiteral("produtos"));
        auto* dialog = w.find(QStringLiteral("dialogoScan"));
        QVERIFY(dialog && !dialog->isVisible());

        w.digitar(kUnico, 5);
        QCOMPARE(w.fixture.context->session().view(), QStringLiteral("busca"));
        QCOMPARE(w.scan()->barcode(), kUnico);
        QTRY_COMPARE(w.scan()->phase(), ScanState::kSingle);
        QVERIFY(dialog->isVisible());
        QCOMPARE(w.buscas(), QStringList{kUnico});
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")));
        QCOMPARE(w.find(QStringLiteral("campoBusca"))->property("text").toString(), QString());
        QCOMPARE(w.find(QStringLiteral("nomeUnico"))->property("text").toString(), QStringLiteral("Café"));
        QCOMPARE(w.find(QStringLiteral("precoUnico"))->property("text").toString(), QStringLiteral("R$\u00A012,90"));
    }

    // With the search field focused: the first character stays in the field, the dialog gets the whole
    // code; the quantity field then takes the keyboard, and Enter there adds two units at the
    // server's price.
    void aBurstInTheSearchFieldAndAnAddFromTheDialog()
    {
        SaleWindow w;
        QVERIFY(w.open());
        w.click(w.find(QStringLiteral("buscar")));
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")) && w.find(QStringLiteral("campoBusca"))->hasActiveFocus());
        auto* busca = w.find(QStringLiteral("campoBusca"));

        w.digitar(kUnico, 5);
        QCOMPARE(busca->property("text").toString(), QStringLiteral("7"));
        QCOMPARE(w.scan()->barcode(), kUnico);
        QTRY_COMPARE(w.scan()->phase(), ScanState::kSingle);
        QCOMPARE(w.buscas().value(0), kUnico);

        auto* quantidade = w.find(QStringLiteral("campoQuantidadeScan"));
        QTRY_VERIFY(quantidade->hasActiveFocus());
        QCOMPARE(quantidade->property("text").toString(), QStringLiteral("1"));
        // A person's key in the guarded field: it waits out the burst gap, then is the field's.
        w.digitar(QStringLiteral("2"), 5, false);
        QTRY_COMPARE(quantidade->property("text").toString(), QStringLiteral("2"));
        QVERIFY(w.find(QStringLiteral("linhaTotalScan"))->property("text").toString().startsWith(
            QStringLiteral("Total: R$\u00A025,80")));
        w.tecla(Qt::Key_Return, QStringLiteral("\r"), 5);
        QVERIFY(w.scan()->idle());
        QTRY_VERIFY(!w.find(QStringLiteral("dialogoScan"))->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm()->ocupado() && w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).size() == 1, 10000);
        const json enviado = w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).constFirst().params();
        QVERIFY2(enviado == (json{{"codvnd", 31}, {"codprod", 1}, {"qtde", 2.0}}), enviado.dump().c_str());
        // The keyboard goes back where it was.
        QTRY_VERIFY(busca->hasActiveFocus());
    }

    // With the card open and 3 typed in its quantity, the reader scans again: no key of that code
    // lands in the quantity, the open product goes in with 3, and the new code's card shows 1.
    void aScanWithTheCardOpenAddsTheOpenProduct()
    {
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.visible(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        w.digitar(kUnico, 5);
        QTRY_COMPARE(w.scan()->phase(), ScanState::kSingle);
        auto* quantidade = w.find(QStringLiteral("campoQuantidadeScan"));
        QTRY_VERIFY(quantidade->hasActiveFocus());
        w.tecla(Qt::Key_3, QStringLiteral("3"), 300);
        QTRY_COMPARE(quantidade->property("text").toString(), QStringLiteral("3"));

        QSignalSpy mudancas(w.scan(), &ScanState::changed);
        w.digitar(kUnico, 5);
        QTRY_VERIFY_WITH_TIMEOUT(w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).size() == 1, 10000);
        const json enviado = w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).constFirst().params();
        QVERIFY2(enviado == (json{{"codvnd", 31}, {"codprod", 1}, {"qtde", 3.0}}), enviado.dump().c_str());
        QTRY_COMPARE(w.scan()->phase(), ScanState::kSingle);
        QVERIFY(mudancas.count() >= 2); // a new showing, not the same card
        QCOMPARE(quantidade->property("text").toString(), QStringLiteral("1"));
        QCOMPARE(w.buscas(), (QStringList{kUnico, kUnico}));

        // Enter from the cashier adds the second one, one unit.
        w.tecla(Qt::Key_Return, QStringLiteral("\r"), 400);
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm()->ocupado() && w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).size() == 2, 10000);
        QVERIFY(w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).at(1).params()["qtde"] == json(1.0));
    }

    // A person typing a code at 150 ms a key: every key reaches the search field, Enter included
    // (which adds the one match there); the scan dialog never opens.
    void humanTypingIsNoScan()
    {
        SaleWindow w;
        QVERIFY(w.open());
        w.click(w.find(QStringLiteral("buscar")));
        QTRY_VERIFY(w.find(QStringLiteral("campoBusca")) && w.find(QStringLiteral("campoBusca"))->hasActiveFocus());
        QSignalSpy mudancas(w.scan(), &ScanState::changed);
        w.digitar(kUnico, 150, false);
        QCOMPARE(w.find(QStringLiteral("campoBusca"))->property("text").toString(), kUnico);
        w.tecla(Qt::Key_Return, QStringLiteral("\r"), 150);
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm()->ocupado() && w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).size() == 1, 10000);
        QCOMPARE(mudancas.count(), 0);
        QVERIFY(!w.find(QStringLiteral("dialogoScan"))->isVisible());
    }

    void theCards_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("cartao");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("tituloTexto");
        QTest::addRow("not found") << kNenhum << "cartaoNaoEncontrado" << "tituloNaoEncontrado" << "Produto não encontrado";
        QTest::addRow("failed") << kFalha << "cartaoNaoEncontrado" << "textoFalha" << "Catálogo indisponível";
        QTest::addRow("several") << kDois << "cartaoVarios" << "tituloVarios" << "2 produtos encontrados";
    }
    void theCards()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, cartao);
        QFETCH(QString, titulo);
        QFETCH(QString, tituloTexto);
        SaleWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY_WITH_TIMEOUT(!w.visible(QStringLiteral("cartaoProduto")).isEmpty(), 15000);
        w.digitar(codigo, 8);
        QTRY_VERIFY(!w.scan()->idle() && w.scan()->phase() != ScanState::kSearching);
        QTRY_VERIFY(w.find(cartao)->isVisible());
        QCOMPARE(w.find(titulo)->property("text").toString(), tituloTexto);
        QVERIFY(w.find(titulo)->isVisible());
        if (codigo == kFalha)
            QCOMPARE(w.find(QStringLiteral("tituloNaoEncontrado"))->property("text").toString(),
                     QStringLiteral("Não foi possível buscar o produto"));
        if (codigo != kDois) {
            // Escape closes both cards.
            w.tecla(Qt::Key_Escape, QString(QChar(0x1b)), 10);
            QVERIFY(w.scan()->idle());
            return;
        }
        // Touching a row adds that product, one unit.
        // The rows are laid out after the card shows: wait for both rather than catch the first alone.
        QTRY_COMPARE(w.visible(QStringLiteral("linhaVarios")).size(), 2);
        const auto linhas = w.visible(QStringLiteral("linhaVarios"));
        w.click(linhas.at(1));
        QVERIFY(w.scan()->idle());
        QTRY_VERIFY_WITH_TIMEOUT(!w.vm()->ocupado() && w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).size() == 1, 10000);
        const json enviado = w.fixture.bridge.callsOf(QStringLiteral("pdv.adicionarItem")).constFirst().params();
        QVERIFY2(enviado == (json{{"codvnd", 31}, {"codprod", 6}, {"qtde", 1.0}}), enviado.dump().c_str());
    }
};

QTEST_MAIN(TestScanScreen)
#include "tst_scanscreen.moc"
