// The cash panel offscreen, on the touch sale screen: "Caixa" opens it with the server's balance, the
// backdrop and × close it, a movement goes through the dialog's fields and Enter, a refused one keeps
// what was typed, Escape closes the dialog; every control has an accessible name; no QML warnings.
#include "screens/common/QmlSupport.h"
#include "screens/scan/ScanDetector.h"
#include "tests/screens/shell/ScreenTestSupport.h"
#include "tests/screens/touchsale/TouchSaleWindow.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

json servidor(const QString& command, const json& args)
{
    if (command != QLatin1String("send_command"))
        return nullptr;
    const std::string name = args["command"].get<std::string>();
    auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
    if (name == "pdv.saldoCaixa")
        return ok({{"dtabrt", "16/12/2026 08:00"}, {"saldo", 350.0}, {"vlrabrt", 200.0}, {"vlrvendas", 180.0},
                   {"vlrentradas", 20.0}, {"vlrsangrias", 50.0},
                   {"movimentos", json::array({{{"cod", 2}, {"tipo", "sangria"}, {"hist", "Cofre"}, {"hora", "11:20"}, {"valor", 50}},
                                               {{"cod", 1}, {"tipo", "entrada"}, {"hist", "Troco"}, {"hora", "08:05"}, {"valor", 20}}})}});
    if (name == "pdv.sangria") {
        const json p = json::parse(args["params"].get<std::string>());
        if (p["valor"].get<double>() > 350.0)
            return json{{"status", "error"}, {"message", "Saldo insuficiente no caixa: disponível R$ 350,00"}};
        return ok(json::object());
    }
    return ok(json::object());
}

struct Tela {
    ScreenFixture fixture;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    bool open()
    {
        fixture.bridge.script = servidor;
        auto& ctx = fixture.build();
        return showTouchSaleScreen(ctx, engine, window, root);
    }
    [[nodiscard]] QQuickItem* find(const QString& name) const { return findItem(root.get(), name); }
    [[nodiscard]] QQuickItem* painel() const { return find(QStringLiteral("painelCaixaVenda")); }
    [[nodiscard]] QQuickItem* dialogo() const { return qvariant_cast<QQuickItem*>(painel()->property("dialogo")); }
    [[nodiscard]] QObject* vm() const { return qvariant_cast<QObject*>(painel()->property("viewModel")); }
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void clickAt(QPoint p) { QTest::mouseClick(&window, Qt::LeftButton, {}, p); }
    // Typed at a person's pace (a key every 150 ms by the keys' own clock, no real wait), as the bar-code
    // detector watching the window must see it; done once the detector holds none of the keys back.
    void type(const QString& text) { teclas(text, 150); }
    // As a keyboard-wedge reader types: a key every 5 ms, then Enter.
    void ler(const QString& codigo)
    {
        agora += 1000;
        teclas(codigo + QLatin1Char('\r'), 5);
    }
    void teclas(const QString& text, qint64 intervalo)
    {
        for (const QChar c : text) {
            agora += intervalo;
            const int key = c == u'\r' ? int(Qt::Key_Return) : c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : int(c.unicode());
            for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent e(type, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
                e.setTimestamp(quint64(agora));
                QCoreApplication::sendEvent(&window, &e);
            }
            QCoreApplication::processEvents();
        }
        auto* detector = root->findChild<screens::ScanDetector*>();
        QVERIFY(detector);
        QTRY_VERIFY(detector->rajada().retidas().isEmpty());
    }
    qint64 agora = 100000; // the keyboard's clock, in milliseconds
    [[nodiscard]] QList<HostCall> sent(const char* command) const { return fixture.bridge.callsOf(QString::fromLatin1(command)); }
    [[nodiscard]] QString lastToast() const
    {
        const auto& e = fixture.context->notifications().entries();
        return e.isEmpty() ? QString() : e.last().text;
    }
    // Opens the panel from the left column and waits for the balance.
    void abrirPainel()
    {
        click(find(QStringLiteral("caixaLateral")));
        QTRY_VERIFY(painel()->property("open").toBool());
        QTRY_COMPARE(find(QStringLiteral("saldoAtual"))->property("text").toString(), QStringLiteral("R$\u00a0350,00"));
        QTRY_COMPARE(find(QStringLiteral("painelCaixa"))->x(), 1280.0 - 320.0);
    }
};

void interactiveItems(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput"))
        out << item;
    for (QQuickItem* child : item->childItems())
        interactiveItems(child, out);
}

} // namespace

class TestCashPanelView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void caixaOpensAndClosesThePanel()
    {
        Tela t;
        QVERIFY(t.open());
        QVERIFY(!t.painel()->isVisible());
        auto* botao = t.find(QStringLiteral("caixaLateral"));
        QVERIFY(botao && botao->isVisible());
        QCOMPARE(botao->property("text").toString(), QStringLiteral("Caixa"));

        t.abrirPainel();
        QVERIFY(t.painel()->isVisible());
        QCOMPARE(t.sent("pdv.saldoCaixa").size(), 1);
        QVERIFY2(t.sent("pdv.saldoCaixa").at(0).params() == json({{"codctrlcx", 101}}),
                 t.sent("pdv.saldoCaixa").at(0).params().dump().c_str());
        QCOMPARE(t.find(QStringLiteral("abertoEm"))->property("text").toString(), QStringLiteral("Aberto em 16/12/2026 08:00"));
        QCOMPARE(t.find(QStringLiteral("composicaoSangrias"))->property("text").toString(), QStringLiteral("-R$\u00a050,00"));
        QVERIFY(t.find(QStringLiteral("movimentosRecentes"))->isVisible());

        // × closes; the backdrop (left of the panel) closes; each opening reads the balance again.
        t.click(t.find(QStringLiteral("fecharCaixa")));
        QTRY_VERIFY(!t.painel()->property("open").toBool());
        QTRY_VERIFY(!t.painel()->isVisible());
        t.abrirPainel();
        QCOMPARE(t.sent("pdv.saldoCaixa").size(), 2);
        t.clickAt(QPoint(400, 400));
        QTRY_VERIFY(!t.painel()->property("open").toBool());

        // The refresh button reads again.
        t.abrirPainel();
        t.click(t.find(QStringLiteral("atualizarCaixa")));
        QTRY_COMPARE(t.sent("pdv.saldoCaixa").size(), 4);
    }

    // Fields, Enter and the dialog closing after a recorded movement.
    void movementThroughTheDialog()
    {
        Tela t;
        QVERIFY(t.open());
        t.abrirPainel();
        t.click(t.find(QStringLiteral("botaoSangria")));
        QTRY_VERIFY(t.dialogo());
        QCOMPARE(t.find(QStringLiteral("tituloMovimento"))->property("text").toString(), QStringLiteral("Sangria de Caixa"));
        auto* valor = t.find(QStringLiteral("campoValor"));
        QTRY_VERIFY(valor->hasActiveFocus());
        t.type(QStringLiteral("12,5"));
        t.click(t.find(QStringLiteral("campoHistorico")));
        QTRY_VERIFY(t.find(QStringLiteral("campoHistorico"))->hasActiveFocus());
        t.type(QStringLiteral("Cofre"));
        QTest::keyClick(&t.window, Qt::Key_Return);

        QTRY_COMPARE(t.sent("pdv.sangria").size(), 1);
        const json enviado = t.sent("pdv.sangria").at(0).params();
        QVERIFY2(enviado == json({{"valor", 12.5}, {"hist", "Cofre"}, {"codctrlcx", 101}, {"senha", ""}}),
                 enviado.dump().c_str());
        QTRY_VERIFY(!t.dialogo());
        QCOMPARE(t.lastToast(), QStringLiteral("Sangria registrada"));
        QTRY_COMPARE(t.sent("pdv.saldoCaixa").size(), 2);

        // Made afresh: the next opening starts empty, here as an entry with its own texts.
        t.click(t.find(QStringLiteral("botaoEntrada")));
        QTRY_VERIFY(t.dialogo());
        QCOMPARE(t.find(QStringLiteral("tituloMovimento"))->property("text").toString(), QStringLiteral("Entrada de Caixa"));
        QCOMPARE(t.find(QStringLiteral("campoValor"))->property("text").toString(), QString());
        QCOMPARE(t.find(QStringLiteral("campoHistorico"))->property("placeholderText").toString(), QStringLiteral("Motivo da entrada..."));
        QTRY_VERIFY(t.find(QStringLiteral("campoValor"))->hasActiveFocus());
        QTest::keyClick(&t.window, Qt::Key_Escape);
        QTRY_VERIFY(!t.dialogo());
        QVERIFY(t.painel()->property("open").toBool());
        QCOMPARE(t.sent("pdv.entradaCaixa").size(), 0);
    }

    // A reader's code with the entry dialog open is taken away from "Valor (R$)", first digit and Enter
    // included: nothing is sent. A person's "1.234,56" then records R$ 1.234,56.
    void aScanNeverBecomesACashEntry()
    {
        Tela t;
        QVERIFY(t.open());
        t.abrirPainel();
        t.click(t.find(QStringLiteral("botaoEntrada")));
        QTRY_VERIFY(t.dialogo());
        auto* valor = t.find(QStringLiteral("campoValor"));
        QTRY_VERIFY(valor->hasActiveFocus());
        t.ler(QStringLiteral("7891154095478"));
        QCOMPARE(valor->property("text").toString(), QString());
        QVERIFY(t.dialogo());
        QCOMPARE(t.sent("pdv.entradaCaixa").size(), 0);

        t.type(QStringLiteral("1.234,56"));
        QCOMPARE(valor->property("text").toString(), QStringLiteral("1.234,56"));
        QTest::keyClick(&t.window, Qt::Key_Return);
        QTRY_COMPARE(t.sent("pdv.entradaCaixa").size(), 1);
        const json enviado = t.sent("pdv.entradaCaixa").at(0).params();
        QVERIFY2(enviado == json({{"valor", 1234.56}, {"hist", "Entrada de Caixa"}, {"codctrlcx", 101}}), enviado.dump().c_str());
    }

    // The server's refusal shows and the dialog keeps what was typed; "Confirmar" reaches the panel.
    void refusedMovementKeepsTheFields()
    {
        Tela t;
        QVERIFY(t.open());
        t.abrirPainel();
        t.click(t.find(QStringLiteral("botaoSangria")));
        QTRY_VERIFY(t.dialogo());
        QTRY_VERIFY(t.find(QStringLiteral("campoValor"))->hasActiveFocus());
        t.type(QStringLiteral("5000"));
        t.click(t.find(QStringLiteral("confirmarMovimento")));
        QTRY_COMPARE(t.lastToast(), QStringLiteral("Saldo insuficiente no caixa: disponível R$ 350,00"));
        QTRY_VERIFY(!t.vm()->property("registrando").toBool());
        QVERIFY(t.dialogo());
        QCOMPARE(t.find(QStringLiteral("campoValor"))->property("text").toString(), QStringLiteral("5000"));
        QCOMPARE(t.sent("pdv.saldoCaixa").size(), 1);

        // An amount that is no amount is refused before anything is sent.
        t.click(t.find(QStringLiteral("campoValor")));
        QTest::keyClick(&t.window, Qt::Key_A, Qt::ControlModifier);
        t.type(QStringLiteral("0"));
        t.click(t.find(QStringLiteral("confirmarMovimento")));
        QTRY_COMPARE(t.lastToast(), QStringLiteral("Informe um valor válido"));
        QCOMPARE(t.sent("pdv.sangria").size(), 1);
        t.click(t.find(QStringLiteral("cancelarMovimento")));
        QTRY_VERIFY(!t.dialogo());
    }

    void everyControlHasAName()
    {
        Tela t;
        QVERIFY(t.open());
        t.abrirPainel();
        t.click(t.find(QStringLiteral("botaoEntrada")));
        QTRY_VERIFY(t.dialogo());
        QList<QQuickItem*> items;
        interactiveItems(t.painel(), items);
        QVERIFY(items.size() >= 8); // refresh, ×, Entrada, Sangria, two fields, Cancelar, Confirmar
        QAccessible::setActive(true);
        for (QQuickItem* item : items) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(iface, item->metaObject()->className());
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(item->objectName() + " " + item->metaObject()->className()));
        }
        QAccessible::setActive(false);
    }
};

QTEST_MAIN(TestCashPanelView)
#include "tst_cashpanelview.moc"
