// The customer display's window on two virtual screens (the offscreen platform's own screen set-up):
// the station setting lists them, the window lands full screen on the chosen one without taking the
// focus, it mirrors the sale, its PIX code reads back to the payload, and pulling the screen out closes
// it (the setting stays; the window comes back with the screen). With TARVIO_SHOTS_DIR set, every state is
// also saved there as a PNG in the three themes.
#include "client/FakeTiming.h"
#include "printing/Pix.h"
#include "printing/PrintConfig.h"
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"
#include "screens/common/SettingsText.h"
#include "screens/customerdisplay/CustomerDisplaySetting.h"
#include "screens/customerdisplay/CustomerDisplayViewModel.h"
#include "screens/customerdisplay/CustomerDisplayWindow.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/payment/PaymentViewModel.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <ZXing/ReadBarcode.h>

// The offscreen platform changes its screens through its native interface ("setConfiguration"). Qt
// installs no header for that interface: this declares its first virtual function, which is all the
// test calls.
class QPlatformNativeInterface : public QObject {
public:
    virtual void* nativeResourceForIntegration(const QByteArray& resource);
};

using namespace tarvio;
using namespace tarvio::testing;
using screens::CustomerDisplayViewModel;

namespace {

QJsonObject tela(const char* nome, int x, int largura, int altura)
{
    return QJsonObject{{"name", nome}, {"x", x}, {"y", 0}, {"width", largura}, {"height", altura},
                       {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1.0}};
}

// Gives the offscreen platform these screens (by name: the missing go, the new come).
bool definirTelas(const QJsonArray& telas)
{
    auto* nativo = QGuiApplication::platformNativeInterface();
    if (!nativo)
        return false;
    using Definir = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    auto definir = reinterpret_cast<Definir>(nativo->nativeResourceForIntegration("setConfiguration"));
    if (!definir)
        return false;
    definir(QJsonObject{{"screens", telas}}, nativo);
    return true;
}

const QJsonArray kDuasTelas{tela("Balcao", 0, 1280, 800), tela("Cliente", 1280, 1024, 600)};
const QJsonArray kSoBalcao{tela("Balcao", 0, 1280, 800)};

// An item by objectName among the visual children (a view's delegates have no QObject parent).
QQuickItem* findItem(QQuickItem* raiz, const QString& nome)
{
    if (!raiz)
        return nullptr;
    if (raiz->objectName() == nome)
        return raiz;
    for (QQuickItem* filho : raiz->childItems())
        if (QQuickItem* achado = findItem(filho, nome))
            return achado;
    return nullptr;
}

QScreen* telaChamada(const QString& nome)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == nome)
            return s;
    return nullptr;
}

printing::PixConfig recebedor()
{
    printing::PixConfig cfg;
    cfg.setChave(QStringLiteral("+5561999990000"));
    cfg.setNome(QStringLiteral("Mercadinho Boa Vista"));
    cfg.setCidade(QStringLiteral("Brasília"));
    return cfg;
}

json vendaDeTres(qint64 cod)
{
    return json{{"cod", cod},
                {"vlrtotliq", 32.7},
                {"itens",
                 {{{"cod", 501}, {"codprod", 1}, {"nome", "Pão francês"}, {"qtde", 10}, {"vlrunit", 0.9}, {"vlrtot", 9.0}},
                  {{"cod", 502}, {"codprod", 2}, {"nome", "Café torrado e moído 500 g"}, {"qtde", 1}, {"vlrunit", 18.5}, {"vlrtot", 18.5}},
                  {{"cod", 503}, {"codprod", 3}, {"nome", "Queijo minas frescal"}, {"qtde", 0.35}, {"vlrunit", 15.14}, {"vlrtot", 5.2}}}}};
}

// The cashier's window on the counter screen, the display, and the terminal's services.
struct Terminal {
    client::testing::FakeHostBridge bridge;
    client::testing::FakeTiming relogio;
    TestContext services{bridge, &relogio};
    screens::AppContext& context = services.context;
    client::SessionStore& session = context.session();
    QQmlEngine engine;
    QQuickWindow caixa;
    std::unique_ptr<screens::CustomerDisplayWindow> display;

    Terminal()
    {
        screens::prepareEngine(engine);
        session.setAuth(QStringLiteral("tok"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("caixa"), 5);
        caixa.setScreen(telaChamada(QStringLiteral("Balcao")));
        caixa.setGeometry(100, 100, 800, 600);
        caixa.show();
        caixa.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(&caixa));
    }
    ~Terminal()
    {
        display.reset();
        // The closed windows go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void abrirDisplay() { display = std::make_unique<screens::CustomerDisplayWindow>(context, engine, &relogio); }
    [[nodiscard]] QQuickItem* item(const QString& nome) const
    {
        return display && display->janela() ? findItem(display->janela()->contentItem(), nome) : nullptr;
    }
};

QString decodificar(const QImage& imagem)
{
    const QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto lido = ZXing::ReadBarcode(
        {cinza.constBits(), cinza.width(), cinza.height(), ZXing::ImageFormat::Lum, int(cinza.bytesPerLine())}, hints);
    return lido.isValid() ? QString::fromStdWString(lido.text()) : QString();
}

} // namespace

class TestCustomerDisplayWindow : public QObject {
    Q_OBJECT

private slots:
    // Every test but the last runs on the offscreen platform, whose screens a test can change; the last
    // one runs on an X server with two screens of one name (xvfb-run, a CTest test of its own).
    void init()
    {
        const bool x11 = QByteArray(QTest::currentTestFunction()) == "xScreensOfOneName";
        if (x11 != (QGuiApplication::platformName() != QLatin1String("offscreen")))
            QSKIP(x11 ? "needs an X server with two screens" : "needs the offscreen platform");
        if (x11)
            return;
        QVERIFY(definirTelas(kDuasTelas));
        QTRY_VERIFY(telaChamada(QStringLiteral("Cliente")));
    }

    // The setting lists every screen by name and size, keeps the choice at once and lists again when a
    // screen goes (the chosen one stays, marked) or comes.
    void settingListsTheScreens()
    {
        Terminal t;
        screens::CustomerDisplaySetting setting;
        setting.setContext(&t.context);
        const auto rotulos = [&setting] {
            QStringList out;
            for (const QVariant& v : setting.opcoes())
                out << v.toMap().value("label").toString();
            return out;
        };
        QCOMPARE(rotulos(), QStringList({"Nenhuma", "Balcao — 1280 × 800", "Cliente — 1024 × 600"}));
        QCOMPARE(setting.indice(), 0);

        QSignalSpy escolhida(&screens::CustomerFeed::of(t.context), &screens::CustomerFeed::telaEscolhidaChanged);
        setting.escolher(2);
        QCOMPARE(setting.indice(), 2);
        QCOMPARE(t.services.settings.value(screens::kChaveTelaCliente).value_or(QString()), QStringLiteral("Cliente"));
        QCOMPARE(escolhida.size(), 1);
        setting.escolher(9);
        QCOMPARE(setting.indice(), 2);

        QVERIFY(definirTelas(kSoBalcao));
        QTRY_COMPARE(rotulos(), QStringList({"Nenhuma", "Balcao — 1280 × 800", "Cliente (desconectada)"}));
        QCOMPARE(setting.indice(), 2);
        QVERIFY(definirTelas(kDuasTelas));
        QTRY_COMPARE(rotulos(), QStringList({"Nenhuma", "Balcao — 1280 × 800", "Cliente — 1024 × 600"}));

        setting.escolher(0);
        QVERIFY(!t.services.settings.value(screens::kChaveTelaCliente).has_value());
        QCOMPARE(escolhida.size(), 2);
    }

    // No choice, no window; a choice opens it full screen on that screen, frameless, never focused, and
    // letting input through; "Nenhuma" closes it.
    void windowLandsOnTheChosenScreen()
    {
        Terminal t;
        t.abrirDisplay();
        QVERIFY(!t.display->janela());

        screens::CustomerDisplaySetting setting;
        setting.setContext(&t.context);
        setting.escolher(2);
        QQuickWindow* janela = t.display->janela();
        QVERIFY2(janela, qPrintable(t.display->falha()));
        QTRY_VERIFY(janela->isExposed());
        QCOMPARE(janela->screen(), telaChamada(QStringLiteral("Cliente")));
        QCOMPARE(janela->geometry(), QRect(1280, 0, 1024, 600));
        QVERIFY(janela->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(janela->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(janela->flags().testFlag(Qt::WindowTransparentForInput));
        QTest::qWait(50);
        QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(&t.caixa));
        QVERIFY(!janela->isActive());

        setting.escolher(0);
        QVERIFY(!t.display->janela());

        // Never over the cashier's window: the choice is kept, the window stays closed, and says why.
        setting.escolher(1);
        QCOMPARE(t.services.settings.value(screens::kChaveTelaCliente).value_or(QString()), QStringLiteral("Balcao"));
        QVERIFY(!t.display->janela());
        QCOMPARE(t.display->falha(), screens::kTelaDoCaixa);
        QCOMPARE(setting.erro(), screens::kTelaDoCaixa);
        QCOMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(&t.caixa));
    }

    // The window follows the sale; its PIX code is read back off the screen to the same payload.
    void mirrorsTheSaleAndShowsAReadablePix()
    {
        Terminal t;
        screens::SettingsText texto(t.services.settings);
        printing::salvarPixConfig(texto, recebedor());
        screens::gravarTelaCliente(t.services.settings, QStringLiteral("Cliente"));
        t.abrirDisplay();
        QVERIFY(t.display->janela());
        QTRY_VERIFY(t.display->janela()->isExposed());
        QTRY_VERIFY(t.item("textoLivre") && t.item("textoLivre")->isVisible());

        t.session.setCodVenda(80);
        t.session.setVenda(client::normalizarVenda(vendaDeTres(80)));
        QTRY_VERIFY(t.item("linha2"));
        QCOMPARE(t.item("linha2")->property("color").value<QColor>(), t.context.theme().accentSubtle());
        QCOMPARE(t.item("total")->property("text").toString(), QStringLiteral("R$\u00a032,70"));
        QVERIFY(!t.item("textoLivre")->isVisible());

        client::FormaPgto pix;
        pix.id = 6;
        pix.nome = QStringLiteral("PIX");
        pix.abv = QStringLiteral("PIX");
        t.session.setFormasPgto({pix});
        t.session.setView(QStringLiteral("checkout"));
        screens::PaymentViewModel pagamento;
        pagamento.setContext(&t.context);
        pagamento.selecionarForma(0);
        pagamento.setTextoValor(QStringLiteral("32,70"));
        QCOMPARE(t.display->viewModel().estado(), CustomerDisplayViewModel::kPix);
        QQuickItem* qr = t.item("pixQr");
        QVERIFY(qr);
        QTRY_VERIFY(qr->isVisible() && qr->height() > 300);
        QTest::qWait(100);
        const QImage imagem = t.display->janela()->grabWindow();
        QCOMPARE(imagem.size(), QSize(1024, 600));
        const QRect area = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height())).toAlignedRect();
        const QString esperado = printing::pixPayload(recebedor(), 32.7);
        QVERIFY(!esperado.isEmpty());
        QCOMPARE(decodificar(imagem.copy(area)), esperado);
    }

    // The chosen screen pulled out: the window closes, the terminal goes on, the choice stays; the screen
    // plugged in again brings the window back on it.
    void screenRemovedClosesAndReturnReopens()
    {
        Terminal t;
        screens::gravarTelaCliente(t.services.settings, QStringLiteral("Cliente"));
        t.abrirDisplay();
        QPointer<QQuickWindow> antiga = t.display->janela();
        QVERIFY(antiga);
        QTRY_VERIFY(antiga->isExposed());
        QSignalSpy mudou(t.display.get(), &screens::CustomerDisplayWindow::janelaChanged);

        QVERIFY(definirTelas(kSoBalcao));
        QTRY_VERIFY(!t.display->janela());
        QTRY_VERIFY(antiga.isNull());
        QVERIFY(t.caixa.isVisible());
        QCOMPARE(t.services.settings.value(screens::kChaveTelaCliente).value_or(QString()), QStringLiteral("Cliente"));
        // Still mirroring, and nothing breaks while there is no window.
        t.session.setCodVenda(80);
        t.session.setVenda(client::normalizarVenda(vendaDeTres(80)));
        QCOMPARE(t.display->viewModel().estado(), CustomerDisplayViewModel::kVenda);

        QVERIFY(definirTelas(kDuasTelas));
        QTRY_VERIFY(t.display->janela());
        QCOMPARE(t.display->janela()->screen(), telaChamada(QStringLiteral("Cliente")));
        QTRY_COMPARE(t.display->janela()->geometry(), QRect(1280, 0, 1024, 600));
        QTRY_VERIFY(t.item("linha0"));
        QCOMPARE(mudou.size(), 2);
    }

    // The configuration screen's section: the choice is a named control and reaches the setting.
    void configSectionIsWired()
    {
        Terminal t;
        QQuickWindow janela;
        janela.setColor(QColor(QStringLiteral("#0f0f1a")));
        janela.resize(900, 240);
        QQmlComponent componente(&t.engine, QUrl(QStringLiteral("qrc:/Tarvio/customerdisplay/CustomerDisplaySection.qml")));
        std::unique_ptr<QObject> secao(componente.create());
        QVERIFY2(secao, qPrintable(componente.errorString()));
        auto* item = qobject_cast<QQuickItem*>(secao.get());
        QVERIFY(item);
        item->setParentItem(janela.contentItem());
        item->setX(20);
        item->setY(20);
        item->setWidth(860);
        janela.show();
        QTRY_VERIFY(janela.isExposed());
        QQuickItem* caixa = findItem(item, QStringLiteral("telaClienteSelect"));
        QVERIFY(caixa);
        QQuickItem* box = findItem(caixa, QStringLiteral("box"));
        QVERIFY(box);
        QAccessibleInterface* acessivel = QAccessible::queryAccessibleInterface(box);
        QVERIFY(acessivel);
        QCOMPARE(acessivel->text(QAccessible::Name), QStringLiteral("Tela do cliente"));
        QCOMPARE(box->property("count").toInt(), 3);
        QMetaObject::invokeMethod(caixa, "activated", Q_ARG(int, 2));
        QCOMPARE(t.services.settings.value(screens::kChaveTelaCliente).value_or(QString()), QStringLiteral("Cliente"));
        QCOMPARE(box->property("currentIndex").toInt(), 2);
        const QString pasta = QString::fromLocal8Bit(qgetenv("TARVIO_SHOTS_DIR"));
        if (!pasta.isEmpty()) {
            QTest::qWait(100);
            QDir().mkpath(pasta);
            QVERIFY(janela.grabWindow().save(pasta + QStringLiteral("/customerdisplay-config.png")));
        }
        secao.reset();
    }

    // X screens of one server share one name: the setting tells them apart by their rank, and the window
    // goes to the one chosen.
    void xScreensOfOneName()
    {
        const QList<QScreen*> telas = QGuiApplication::screens();
        if (telas.size() < 2 || telas.at(0)->name() != telas.at(1)->name())
            QSKIP("needs two screens of one name (xvfb-run -s '-screen 0 1280x800x24 -screen 1 1024x600x24')");
        const QString nome = telas.at(1)->name();
        client::testing::FakeHostBridge bridge;
        client::testing::FakeTiming relogio;
        TestContext services{bridge, &relogio};
        QQmlEngine engine;
        screens::prepareEngine(engine);
        screens::CustomerDisplaySetting setting;
        setting.setContext(&services.context);
        QStringList rotulos;
        for (const QVariant& v : setting.opcoes())
            rotulos << v.toMap().value("label").toString();
        const QSize segunda = telas.at(1)->size();
        QCOMPARE(rotulos.size(), telas.size() + 1);
        QCOMPARE(rotulos.at(2), QStringLiteral("%1 #2 — %2 × %3").arg(nome).arg(segunda.width()).arg(segunda.height()));

        screens::CustomerDisplayWindow display(services.context, engine, &relogio);
        setting.escolher(2);
        QCOMPARE(services.settings.value(screens::kChaveTelaCliente).value_or(QString()), nome + QStringLiteral(" #2"));
        QVERIFY(display.janela());
        QCOMPARE(display.janela()->screen(), telas.at(1));
        QTRY_VERIFY(display.janela()->isExposed());
        QTRY_COMPARE(display.janela()->size(), segunda);
    }

    // Every state in each theme: the window's background is the theme's, and the grabs are kept when asked.
    void shots_data()
    {
        QTest::addColumn<QString>("tema");
        for (const char* tema : {"dark", "midnight", "light"})
            QTest::addRow("%s", tema) << QString::fromLatin1(tema);
    }
    void shots()
    {
        QFETCH(QString, tema);
        Terminal t;
        t.context.theme().setName(tema);
        screens::SettingsText texto(t.services.settings);
        printing::salvarPixConfig(texto, recebedor());
        screens::gravarTelaCliente(t.services.settings, QStringLiteral("Cliente"));
        t.abrirDisplay();
        QQuickWindow* janela = t.display->janela();
        QVERIFY(janela);
        QTRY_VERIFY(janela->isExposed());
        QCOMPARE(janela->color(), t.context.theme().bgBase());

        const QString pasta = QString::fromLocal8Bit(qgetenv("TARVIO_SHOTS_DIR"));
        const auto capturar = [&](const QString& estado) {
            QTRY_COMPARE(t.display->viewModel().estado(), estado);
            QTest::qWait(100);
            const QImage imagem = janela->grabWindow();
            QCOMPARE(imagem.pixelColor(2, imagem.height() - 2), t.context.theme().bgBase());
            if (!pasta.isEmpty()) {
                QDir().mkpath(pasta);
                QVERIFY(imagem.save(pasta + QStringLiteral("/customerdisplay-%1-%2.png").arg(tema, estado)));
            }
        };
        capturar(CustomerDisplayViewModel::kLivre);
        t.session.setCodVenda(80);
        t.session.setVenda(client::normalizarVenda(vendaDeTres(80)));
        capturar(CustomerDisplayViewModel::kVenda);

        client::FormaPgto dinheiro;
        dinheiro.id = 1;
        dinheiro.nome = QStringLiteral("Dinheiro");
        dinheiro.abv = QStringLiteral("DIN");
        client::FormaPgto pix;
        pix.id = 6;
        pix.nome = QStringLiteral("PIX");
        pix.abv = QStringLiteral("PIX");
        t.session.setFormasPgto({dinheiro, pix});
        t.session.setView(QStringLiteral("checkout"));
        screens::PaymentViewModel pagamento;
        pagamento.setContext(&t.context);
        pagamento.selecionarForma(1);
        pagamento.setTextoValor(QStringLiteral("32,70"));
        capturar(CustomerDisplayViewModel::kPix);
        pagamento.selecionarForma(0);
        pagamento.setTextoValor(QStringLiteral("50,00"));
        QVERIFY(pagamento.adicionar());
        capturar(CustomerDisplayViewModel::kPagamento);

        screens::CustomerFeed::of(t.context).vendaConcluida(32.7, 50.0, 17.3);
        t.session.resetVenda();
        capturar(CustomerDisplayViewModel::kObrigado);
    }
};

QTEST_MAIN(TestCustomerDisplayWindow)
#include "tst_customerdisplay_shots.moc"
