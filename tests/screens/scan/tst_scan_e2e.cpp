// Scanning end to end against the reference server: bar codes of the demo catalogue typed into the
// sale screen's window as a reader types them; a single product added with two units (the cart is the
// server's sale), an unknown code, a code two products share, and shop-scale labels of weighed products.
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/common/QmlSupport.h"
#include "printing/PrintConfig.h"
#include "screens/scan/EtiquetaBalanca.h"
#include "screens/scan/ScanState.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tarvio;
using client::json;
using screens::ScanState;

namespace {

using tarvio::testing::run;

// The reference server, a terminal logged in on its open register, and the touch sale screen in a
// window, as the cashier sees it.
struct Terminal {
    // Declaration order matters here: bridge refers to *hostBridge, and ctx is built on bridge and
    // settings, so each is declared after what it uses and destroyed before it.
    RefServer server{MOVIRASRV_REF_EXE};
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> hostBridge = host::makeHost();
    client::HostBridge bridge{*hostBridge};
    client::SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<screens::AppContext> ctx;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow window;
    screens::TouchSaleViewModel* vm = nullptr;
    // Moves only in tecla() and ler(), so the gaps between keys are exact however slowly the
    // machine runs.
    qint64 agora = 1000; // the keyboard's clock, in milliseconds

    ~Terminal()
    {
        // Members are destroyed in reverse order, which would take the window before root.
        // Resetting root first removes the screen while its window, engine and context still
        // exist.
        root.reset();
        server.stop();
    }

    // Starts the server, logs in, picks an open register and shows the screen, in that order,
    // because the screen reads the session through ctx. A failed QVERIFY only returns from this
    // method, so callers must check QTest::currentTestFailed() before going on.
    void abrir()
    {
        QVERIFY2(server.start(), server.lastError().c_str());
        ctx = std::make_unique<screens::AppContext>(bridge, settings,
                                                    screens::AppContext::Options{.timing = nullptr, .console = [](const QString&) {}});
        auto& srv = ctx->server();
        auto& session = ctx->session();
        bool connected = false;
        // The lambda captures nothing and takes what it needs as parameters. The closure is a
        // temporary that dies at the end of this statement, while the coroutine may still be
        // suspended, so captures would dangle.
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, server.port(), connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const client::CommandResponse login = run(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1,
                                                            QStringLiteral("movira"), QStringLiteral("demo")));
        QVERIFY2(login.ok(), qPrintable(login.messageOr(QStringLiteral("login"))));
        // Set before setAuth(), which reads the token back from srv.
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        session.setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());
        std::optional<client::Caixa> aberto;
        // The loop does not stop at the first match, so with several open registers the last one
        // is used. With none, the check below ends the setup.
        for (const auto& c : client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items"))
            if (c.aberto())
                aberto = c;
        QVERIFY(aberto);
        session.setCaixa(client::CaixaSelecionado::fromCaixa(*aberto));

        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
        // A component that fails to load gives null here, and the next check then prints the QML
        // errors.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        // This sets only the visual parent. Ownership stays with the unique_ptr, which is why the
        // destructor can reset it.
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        root->setSize(QSizeF(1280, 800));
        window.show();
        root->forceActiveFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vm = qvariant_cast<screens::TouchSaleViewModel*>(root->property("viewModel"));
        QVERIFY(vm);
        // The tests choose their bar codes from the session's products, so the catalogue must have
        // finished loading and not merely begun.
        QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() > 100, 30000);
    }

    // Sends one key press and its release straight to the window, stamped with the simulated clock
    // rather than real time. `intervalo` is the gap since the previous key, and it is what sets a
    // reader's burst apart from a person typing.
    void tecla(int key, const QString& texto, qint64 intervalo)
    {
        agora += intervalo;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
        press.setTimestamp(quint64(agora));
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
        release.setTimestamp(quint64(agora + 1));
        QCoreApplication::sendEvent(&window, &release);
        QCoreApplication::processEvents();
    }
    // As a wedge reader types, `pausa` ms after the last key: 5 ms a key, then Enter.
    void ler(const QString& codigo, qint64 pausa = 1000)
    {
        // With a pause of 300, a 13-digit code has its first key 300 ms after the previous one,
        // twelve more at 5 ms each, and Enter 5 ms later: 365 ms in total.
        agora += pausa;
        bool primeiro = true;
        for (const QChar c : codigo) {
            // The key is found by offset from Key_0, so '7' gives Key_7. This holds for digits
            // only, and codes passed in must contain nothing else.
            tecla(Qt::Key_0 + (c.unicode() - u'0'), QString(c), primeiro ? 0 : 5);
            primeiro = false;
        }
        tecla(Qt::Key_Return, QStringLiteral("\r"), 5);
    }
};

} // namespace

// Each test opens its own Terminal, with its own server object and settings file, so sales and
// scale settings do not carry over between them.
class TestScanE2E : public QObject {
    Q_OBJECT

private slots:
    // Ten different codes scanned one after another, 300 ms apart, each while the card of the one before
    // is open (or its search still runs): ten lines in the back office's sale, in the order scanned,
    // one unit each; the last waits on its card for the cashier's Enter.
    void tenCodesInARow()
    {
        Terminal t;
        t.abrir();
        // A failure inside abrir() does not leave this function by itself, and the code below
        // needs the screen and the session to be ready.
        if (QTest::currentTestFailed())
            return;
        auto& session = t.ctx->session();
        QList<client::Produto> dez;
        QHash<QString, int> quantos;
        // Counting takes a full pass of its own, because a code is known to be unique only after
        // the whole catalogue has been seen. A shared code would open the choice card instead of
        // the single-product card.
        for (const auto& p : session.produtos())
            if (p.codbrras)
                ++quantos[*p.codbrras];
        for (const auto& p : session.produtos())
            if (p.codbrras && quantos.value(*p.codbrras) == 1 && p.cod < 100000 && dez.size() < 10)
                dez << p;
        QCOMPARE(dez.size(), 10);

        for (const auto& p : dez)
            t.ler(*p.codbrras, 300);
        QTRY_COMPARE_WITH_TIMEOUT(t.vm->scan()->phase(), ScanState::kSingle, 30000);
        QCOMPARE(t.vm->scan()->barcode(), *dez.last().codbrras);
        // The Enter below has to land in the quantity field, so the test waits for its focus
        // first.
        QTRY_VERIFY(testing::findItem(t.root.get(), QStringLiteral("campoQuantidadeScan"))->hasActiveFocus());
        // A lone Enter, 400 ms after the last key, is the cashier confirming the tenth product.
        // The nine before it are confirmed by the scan that follows each of them.
        t.tecla(Qt::Key_Return, QStringLiteral("\r"), 400);
        QTRY_VERIFY_WITH_TIMEOUT(!t.vm->ocupado() && session.vendaAtual() && session.vendaAtual()->itens.size() == 10,
                                 30000);
        QVERIFY(session.vendaAtual());
        QCOMPARE(session.vendaAtual()->itens.size(), 10);
        // Reads the sale back from the server, so the lines are proved to be stored there and not
        // only held in the session.
        const auto lida = client::normalizarVenda(run(t.ctx->server().obterVenda(*session.codVendaAtual())).data);
        QVERIFY(lida);
        QCOMPARE(lida->itens.size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(lida->itens.at(i).codprod, dez.at(i).cod);
            QCOMPARE(lida->itens.at(i).qtde, 1.0);
        }
        QCOMPARE(t.ctx->notifications().count(), 0);
    }

    void scansOnTheSaleScreen()
    {
        Terminal t;
        t.abrir();
        if (QTest::currentTestFailed())
            return;
        auto& settings = t.settings;
        auto& ctx = *t.ctx;
        auto& srv = ctx.server();
        auto& session = ctx.session();
        auto& window = t.window;
        auto& root = t.root;
        auto* vm = t.vm;
        ScanState* scan = vm->scan();

        // The whole demo catalogue: one code held by one product, and one held by two.
        QHash<QString, QList<client::Produto>> porCodigo;
        for (const auto& p : session.produtos())
            if (p.codbrras)
                porCodigo[*p.codbrras] << p;
        QString unico, compartilhado;
        client::Produto produtoUnico;
        // QHash has no defined order, so the products picked may differ between runs. The checks
        // below therefore compare with the chosen product and not with fixed values.
        for (auto it = porCodigo.cbegin(); it != porCodigo.cend(); ++it) {
            if (it.value().size() == 1 && unico.isEmpty()) {
                unico = it.key();
                produtoUnico = it.value().constFirst();
            }
            if (it.value().size() == 2 && compartilhado.isEmpty())
                compartilhado = it.key();
        }
        QVERIFY(!unico.isEmpty() && !compartilhado.isEmpty());

        auto tecla = [&](int key, const QString& texto, qint64 intervalo) { t.tecla(key, texto, intervalo); };
        auto ler = [&](const QString& codigo) { t.ler(codigo); };
        auto find = [&](const char* name) { return testing::findItem(root.get(), QLatin1String(name)); };

        // One product: two units through the quantity field, at the server's price.
        ler(unico);
        // Checked without waiting: the code must be known as soon as the keys are delivered,
        // whatever the search is still doing.
        QCOMPARE(scan->barcode(), unico);
        QTRY_COMPARE_WITH_TIMEOUT(scan->phase(), ScanState::kSingle, 30000);
        QCOMPARE(scan->produto()->cod, produtoUnico.cod);
        auto* quantidade = find("campoQuantidadeScan");
        QTRY_VERIFY(quantidade->hasActiveFocus());
        // The digit comes 200 ms after the last key, far slower than the reader's 5 ms, and must
        // count as a quantity. It replaces what the field held, so the line ends up with 2 units.
        tecla(Qt::Key_2, QStringLiteral("2"), 200);
        tecla(Qt::Key_Return, QStringLiteral("\r"), 200);
        // Enter closes the card at once; the sale itself is updated later, which is why the next
        // check waits.
        QVERIFY(scan->idle());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->ocupado() && session.vendaAtual() && !session.vendaAtual()->itens.isEmpty(), 30000);
        const client::Venda naTela = *session.vendaAtual();
        QCOMPARE(naTela.itens.size(), 1);
        QCOMPARE(naTela.itens.at(0).codprod, produtoUnico.cod);
        QCOMPARE(naTela.itens.at(0).qtde, 2.0);
        const auto lida = client::normalizarVenda(run(srv.obterVenda(*session.codVendaAtual())).data);
        QVERIFY(lida);
        // Compares the whole sale, not just the line, so totals and prices on the terminal must
        // match the server's too.
        QCOMPARE(naTela, *lida);
        QVERIFY(lida->vlrtotliq > 0);

        // A code nobody has: the not-found card (Escape closes it before it closes by itself).
        ler(QStringLiteral("2000000000008"));
        QTRY_COMPARE_WITH_TIMEOUT(scan->phase(), ScanState::kNotFound, 30000);
        QVERIFY(scan->erro().isEmpty());
        QVERIFY(find("cartaoNaoEncontrado")->isVisible());
        QCOMPARE(find("tituloNaoEncontrado")->property("text").toString(), QStringLiteral("Produto não encontrado"));
        tecla(Qt::Key_Escape, QString(QChar(0x1b)), 300);
        QVERIFY(scan->idle());

        // A code two products share: the choice; the second row adds one unit of that product.
        ler(compartilhado);
        QTRY_COMPARE_WITH_TIMEOUT(scan->phase(), ScanState::kMultiple, 30000);
        QCOMPARE(scan->produtos().size(), 2);
        QVERIFY(find("cartaoVarios")->isVisible());
        // Copied before the click, because choosing a row closes the card and returns the scan to
        // idle.
        const client::Produto escolhido = scan->produtos().at(1);
        QVERIFY(escolhido.codbrras == std::optional<QString>(compartilhado));
        QList<QQuickItem*> linhas;
        // The rows may not exist yet when the phase changes, so the item tree is walked again on
        // each try. The list is cleared first; otherwise rows found earlier would be counted twice
        // and the size could pass 2.
        QTRY_VERIFY([&] {
            linhas.clear();
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                if (i->objectName() == QLatin1String("linhaVarios") && i->isVisible())
                    linhas << i;
                for (auto* c : i->childItems())
                    walk(c);
            };
            walk(root.get());
            return linhas.size() == 2;
        }());
        // The click needs window coordinates, so the centre of the row is mapped from the item to
        // the scene.
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          linhas.at(1)->mapToScene(QPointF(linhas.at(1)->width() / 2, linhas.at(1)->height() / 2)).toPoint());
        QVERIFY(scan->idle());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->ocupado() && session.vendaAtual()->itens.size() == 2, 30000);
        const auto depois = client::normalizarVenda(run(srv.obterVenda(*session.codVendaAtual())).data);
        QCOMPARE(*session.vendaAtual(), *depois);
        QCOMPARE(depois->itens.at(1).codprod, escolhido.cod);
        QCOMPARE(depois->itens.at(1).qtde, 1.0);
        QCOMPARE(ctx.notifications().count(), 0);

        // Scale labels, as the configuration screen stores them, read when the screen comes back.
        QList<client::Produto> pesados;
        // A label has five digits for the product, hence codes below 100000. The price must be
        // above zero because a price label is turned into a quantity by dividing by it.
        for (const auto& p : session.produtos())
            if (p.codundText() == QLatin1String("KG") && p.vlrvnd > 0 && p.cod < 100000)
                pesados << p;
        QVERIFY(pesados.size() >= 2);
        // Builds a label from "2", the code in five digits, the value in six and a check digit.
        // For code 123 and value 1497 the first twelve are 200123001497. Digits at even positions
        // add up to 14, those at odd positions to 15, weighted by 3 to 45. The total is 59, so the
        // check digit is 1 and the label is 2001230014971.
        const auto etiqueta = [](qint64 cod, qint64 valor) {
            const QString doze = QStringLiteral("2%1%2").arg(cod, 5, 10, QChar(u'0')).arg(valor, 6, 10, QChar(u'0'));
            int soma = 0;
            for (int i = 0; i < 12; ++i)
                soma += (doze.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
            // The outer remainder turns 10 into 0 when the sum is already a multiple of ten,
            // keeping the check to a single digit.
            return doze + QString::number((10 - soma % 10) % 10);
        };
        // Writing the setting is not enough: the view model takes up the new label format when
        // lerAjustes() runs.
        const auto balanca = [&](const char* valor) {
            printing::BalancaConfig cfg;
            cfg.setAtivo(true);
            cfg.setDigitosCodigo(5);
            cfg.setValor(QString::fromLatin1(valor));
            settings.setValue(QString::fromLatin1(printing::BalancaConfig::kKey), cfg.toJsonText());
            vm->lerAjustes();
        };
        // A price label: the total for 1.5 kg of the product, added at once as 1.5 kg.
        balanca("preco");
        const client::Produto porPreco = pesados.at(0);
        // Price per kilo times 1.5 kg times 100 cents: 9.98 gives 1497.
        const qint64 centavos = qRound64(porPreco.vlrvnd * 150.0);
        ler(etiqueta(porPreco.cod, centavos));
        // The labels go into the same sale as the earlier scans, so this is the third line, and
        // the positions below depend on the order of the steps.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->ocupado() && session.vendaAtual()->itens.size() == 3, 30000);
        QVERIFY(scan->idle());
        QCOMPARE(session.vendaAtual()->itens.at(2).codprod, porPreco.cod);
        // Worked out from the rounded cents, not taken as 1.5: a price with an odd number of cents
        // puts the total on a half cent, which can shift the third decimal. The next check bounds
        // that shift.
        QCOMPARE(session.vendaAtual()->itens.at(2).qtde, std::round(centavos / 100.0 / porPreco.vlrvnd * 1000.0) / 1000.0);
        QVERIFY(std::abs(session.vendaAtual()->itens.at(2).qtde - 1.5) < 0.01);
        // A wrong check digit says so and adds nothing.
        QString errada = etiqueta(porPreco.cod, centavos);
        // Adds one to the last digit and wraps 9 to 0, so it remains a digit and is never the
        // right one.
        errada.back() = QChar(u'0' + (errada.back().unicode() - u'0' + 1) % 10);
        ler(errada);
        QTRY_COMPARE_WITH_TIMEOUT(scan->phase(), ScanState::kNotFound, 30000);
        QCOMPARE(scan->erro(), screens::kDigitoErrado);
        QCOMPARE(find("tituloNaoEncontrado")->property("text").toString(), screens::kTituloEtiquetaInvalida);
        tecla(Qt::Key_Escape, QString(QChar(0x1b)), 300);
        QVERIFY(scan->idle());
        // A weight label: 1,250 kg of another weighed product.
        balanca("peso");
        const client::Produto porPeso = pesados.at(1);
        // The value is in grams here, so 1250 becomes 1.25 kg without using the price.
        ler(etiqueta(porPeso.cod, 1250));
        // Four lines in total also confirms that the label with the wrong check digit left nothing
        // in the sale.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->ocupado() && session.vendaAtual()->itens.size() == 4, 30000);
        QCOMPARE(session.vendaAtual()->itens.at(3).codprod, porPeso.cod);
        QCOMPARE(session.vendaAtual()->itens.at(3).qtde, 1.25);
        const auto comEtiquetas = client::normalizarVenda(run(srv.obterVenda(*session.codVendaAtual())).data);
        QCOMPARE(*session.vendaAtual(), *comEtiquetas);
        QCOMPARE(ctx.notifications().count(), 0);
    }
};

QTEST_MAIN(TestScanE2E)
#include "tst_scan_e2e.moc"
