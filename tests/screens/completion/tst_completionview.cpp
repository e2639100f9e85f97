// The completion dialog offscreen, wired to the terminal's services: it opens on a finished sale, its
// vouchers button sends one raw job per unit through the host, automatic printing runs on opening, the
// settings panel stores at once, and "Nova Venda" closes it.
#include "printing/PrintConfig.h"
#include "screens/common/QmlSupport.h"
#include "screens/completion/SaleCompletionViewModel.h"
#include "screens/payment/SaleFinalizer.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Drives the completion dialog with real mouse clicks and reads the outcome from its items, its
// view model and the host calls recorded by the fixture. Dialogo holds the whole setup, and its
// steps have an order: abrir stores the settings, connects and loads the QML, vender finalises a
// sale, which makes the dialog visible, and only then can tocar click in it. Items are looked up
// by objectName, depth first through the visual children; a name not found gives null.
QQuickItem* procurar(QQuickItem* em, const QString& nome)
{
    for (QQuickItem* filho : em->childItems()) {
        if (filho->objectName() == nome)
            return filho;
        if (QQuickItem* achado = procurar(filho, nome))
            return achado;
    }
    return nullptr;
}

// Members are destroyed in reverse order, so the dialog goes before the window, the engine, the
// finalizer it refers to and the fixture beneath them. Keep that order when adding members. vm is
// borrowed from the dialog, and both it and the finalizer are null until abrir has run.
struct Dialogo {
    ScreenFixture fixture;
    std::unique_ptr<screens::SaleFinalizer> finalizer;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    screens::SaleCompletionViewModel* vm = nullptr;

    // Returns false when the connection times out, the QML does not load, the view model is absent
    // or the window is not exposed. An empty printCfg leaves the print settings unstored, so the
    // defaults apply.
    bool abrir(const QString& printCfg)
    {
        // Settings are stored before the context is built, so anything that reads them from then
        // on finds them. The printer name has an accent and an apostrophe, which must come through
        // unchanged to the host call and the texts on screen.
        fixture.settings->setValue(QString::fromLatin1(printing::ThermalConfig::kKey),
                                   QStringLiteral("{\"model\":\"epson\",\"printerName\":\"Térmica d'Ana\"}"));
        if (!printCfg.isEmpty())
            fixture.settings->setValue(QString::fromLatin1(printing::PrintConfig::kKey), printCfg);
        auto& ctx = fixture.build();
        bool up = false;
        // The coroutine takes its objects as parameters rather than captures. Captures live in the
        // lambda object, which is gone after this statement, while the coroutine may still be
        // suspended; parameters are kept in its own frame.
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
            d = true;
        }(ctx.server(), up);
        // Waiting this way keeps the event loop turning, which the connection needs in order to
        // finish.
        if (!QTest::qWaitFor([&] { return up; }, 10000))
            return false;
        finalizer = std::make_unique<screens::SaleFinalizer>(&ctx);
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/completion/SaleCompletionDialog.qml")));
        // The finalizer is handed over as an initial property, so it is set before the dialog's
        // creation completes. Ownership stays with the unique_ptr.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("finalizer"), QVariant::fromValue<QObject*>(finalizer.get())}})));
        if (!root) {
            qWarning() << component.errorString();
            return false;
        }
        // This sets only the visual parent; root still owns the dialog.
        root->setParentItem(window.contentItem());
        window.resize(1024, 680);
        root->setSize(QSizeF(1024, 680));
        window.show();
        vm = root->property("viewModel").value<screens::SaleCompletionViewModel*>();
        return vm && QTest::qWaitForWindowExposed(&window);
    }

    // A sale of 3 + 1 units finalised on the server.
    bool vender()
    {
        auto& s = fixture.context->session();
        s.setCodVenda(42);
        // 3 + 1 units make the four vouchers the tests count. The net total of 40 against the 50
        // paid below leaves the change of 10.
        s.setVenda(client::normalizarVenda(json{{"cod", 42}, {"vlrtotliq", 40},
                                                {"itens", json::array({{{"cod", 1}, {"nome", "X-Burguer"}, {"qtde", 3}},
                                                                       {{"cod", 2}, {"nome", "Suco"}, {"qtde", 1}}})}}));
        client::Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        p.valor = 50;
        s.addPagamento(p);
        finalizer->finalizar();
        // Finalising continues after the call returns, so success is read from the finalizer's
        // state, within ten seconds.
        return QTest::qWaitFor([&] { return finalizer->concluida(); }, 10000);
    }

    // A failed check here marks the test as failed but returns only from this method, not from the
    // test that called it.
    void tocar(const QString& nome)
    {
        QQuickItem* alvo = procurar(root.get(), nome);
        QVERIFY2(alvo, qPrintable(nome));
        // The target may appear only after a binding or an earlier click takes effect, so the
        // click waits until it is visible.
        QTRY_VERIFY(alvo->isVisible());
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          alvo->mapToScene(QPointF(alvo->width() / 2, alvo->height() / 2)).toPoint());
    }

    [[nodiscard]] QList<HostCall> jobs() const { return fixture.bridge.callsOf(QStringLiteral("print_raw")); }
};

} // namespace

class TestCompletionView : public QObject {
    Q_OBJECT
private slots:
    void valesPeloBotao()
    {
        Dialogo d;
        QVERIFY(d.abrir({}));
        // Loading the dialog does not show it; only a finished sale does.
        QVERIFY(!d.root->isVisible());
        QVERIFY(d.vender());
        QTRY_VERIFY(d.root->isVisible());
        QCOMPARE(procurar(d.root.get(), "vales")->property("text").toString(), QStringLiteral("Vales (4)"));
        QVERIFY(procurar(d.root.get(), "linhaTroco")->isVisible()); // a change of 10.00
        QCOMPARE(procurar(d.root.get(), "modo")->property("text").toString(),
                 QStringLiteral("Modo: ESC/POS direto — Térmica d'Ana"));
        QVERIFY(d.jobs().isEmpty()); // nothing automatic by default

        d.tocar(QStringLiteral("vales"));
        QTRY_COMPARE(d.jobs().size(), 4);
        // All four jobs can be recorded before the run has ended, so the flag is awaited as well.
        QTRY_VERIFY(!d.vm->imprimindoVales());
        for (const HostCall& job : d.jobs()) {
            QCOMPARE(QString::fromStdString(job.args["printerName"].get<std::string>()), QStringLiteral("Térmica d'Ana"));
            // The payload travels as a JSON array of bytes; the size check rules out an empty or
            // token job.
            QVERIFY(job.args["data"].is_array() && job.args["data"].size() > 100);
        }
        QVERIFY(d.vm->erro().isEmpty());

        d.tocar(QStringLiteral("novaVenda"));
        QTRY_VERIFY(!d.root->isVisible());
        // Closing also resets the finalizer, so the finished sale does not linger in it.
        QVERIFY(!d.finalizer->concluida());
    }

    void falhaDoSpoolerNaLinhaDeErro()
    {
        Dialogo d;
        // The script is installed before abrir so that it already answers calls made while
        // connecting. Only print_raw fails: the sale itself can finish, and the error shown comes
        // from printing.
        d.fixture.bridge.script = [](const QString& command, const json&) -> json {
            if (command == QLatin1String("print_raw"))
                throw client::HostError(QStringLiteral("Falha ao enviar para impressora 'Térmica d'Ana': a impressora não "
                                                       "existe no sistema (nenhuma fila com este nome)"));
            if (command == QLatin1String("send_command"))
                return json{{"status", "ok"}, {"data", json::object()}};
            return nullptr;
        };
        QVERIFY(d.abrir({}));
        QVERIFY(d.vender());
        d.tocar(QStringLiteral("vales"));
        // The host's message must reach the view model word for word.
        QTRY_COMPARE(d.vm->erro(), QStringLiteral("Falha ao enviar para impressora 'Térmica d'Ana': a impressora não "
                                                  "existe no sistema (nenhuma fila com este nome)"));
        QTRY_VERIFY(procurar(d.root.get(), "erro")->isVisible());
        // The failing call is recorded too, hence one job rather than none, although the sale has
        // four units.
        QCOMPARE(d.jobs().size(), 1); // the run stops at the first failure
    }

    void automaticoEConfiguracao()
    {
        Dialogo d;
        QVERIFY(d.abrir(QStringLiteral("{\"largura\":\"80mm\",\"autoVale\":true}")));
        QVERIFY(d.vender());
        QTRY_COMPARE(d.jobs().size(), 4); // printed on opening, without a touch

        d.tocar(QStringLiteral("configurar"));
        QTRY_VERIFY(procurar(d.root.get(), "painelConfig")->isVisible());
        d.tocar(QStringLiteral("largura58mm"));
        QTRY_COMPARE(d.vm->largura(), QStringLiteral("58mm"));
        // Read straight after the choice, with no save step between.
        const auto stored = d.fixture.settings->value(QString::fromLatin1(printing::PrintConfig::kKey));
        QVERIFY(stored.has_value());
        QVERIFY(stored->contains(QStringLiteral("\"largura\":\"58mm\"")));
        // Choosing a width rewrites the stored text, and the automatic printing choice made
        // earlier must survive that.
        QVERIFY(stored->contains(QStringLiteral("\"autoVale\":true")));
    }
};

QTEST_MAIN(TestCompletionView)
#include "tst_completionview.moc"
