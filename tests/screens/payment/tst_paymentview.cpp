// The payment view offscreen: it loads, touches and keys reach its view-model, entries reach the store,
// the footer asks for the finalisation, and a refused due date is shown.
#include "client/SessionStore.h"
#include "screens/common/QmlSupport.h"
#include "screens/payment/PaymentViewModel.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::client;

namespace {

// Drives the real QML payment screen through a window, as an operator would with touches and keys.
// Each test builds its own Tela, whose carregar() fills the session store, creates the screen and
// fetches its view-model; tocar() then clicks controls found by object name. Results are read back
// from the view-model, the store, the controls' properties and the root's signals. The screen
// reacts through the event loop, so checks that follow an input mostly wait with the QTRY macros.
FormaPgto formaNaTela(qint64 id, const QString& nome, const QString& abv, qint64 tipolnc = 0)
{
    FormaPgto f;
    f.id = id;
    f.nome = nome;
    f.abv = abv;
    f.tipolnc = tipolnc;
    f.cor = QStringLiteral("#10b981");
    return f;
}

// Member order matters. The store reference comes from the fixture, so the fixture is declared
// first. Destruction runs backwards, so the root item goes while the window that shows it and the
// engine behind it still exist. The view-model pointer is only borrowed from the screen.
struct Tela {
    tarvio::testing::ScreenFixture fixture;
    SessionStore& store = fixture.build().session();
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    screens::PaymentViewModel* vm = nullptr;

    // Returns a bool because QVERIFY cannot be used in a function with a return value; callers
    // wrap the call in QVERIFY. The store is filled before the component is created, so the screen
    // starts with its sale and forms in place.
    bool carregar(double total)
    {
        Venda v;
        v.cod = 1;
        v.vlrtotliq = total;
        store.setCodVenda(1);
        store.setVenda(v);
        // Cash is third: its button says F3, while F1 selects it.
        store.setFormasPgto({formaNaTela(2, "Crédito", "CC"), formaNaTela(3, "Débito", "DEB"), formaNaTela(1, "Dinheiro", "DIN"),
                             formaNaTela(5, "Boleto", "BOL")});
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/payment/PaymentScreen.qml")));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return false;
        }
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            qWarning() << component.errorString();
            return false;
        }
        // Sets only the visual parent, which puts the item in the window's scene so that it is
        // drawn and gets input. Ownership stays with the unique_ptr.
        root->setParentItem(window.contentItem());
        window.resize(320, 760);
        root->setSize(QSizeF(320, 760));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.requestActivate();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The view-model belongs to the loaded screen and is reached through a property of the
        // root. A missing property or another type gives null, and loading counts as failed.
        vm = root->property("viewModel").value<screens::PaymentViewModel*>();
        return vm != nullptr;
    }

    // Searches the visual tree: delegates of a repeater are visual children only.
    static QQuickItem* procurar(QQuickItem* em, const QString& nome)
    {
        // Depth first, and the first match wins, so a name must be unique below the starting item.
        // The starting item itself is not compared, and no match gives null.
        for (QQuickItem* filho : em->childItems()) {
            if (filho->objectName() == nome)
                return filho;
            if (QQuickItem* achado = procurar(filho, nome))
                return achado;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& nome) const { return procurar(root.get(), nome); }

    void tocar(const QString& nome)
    {
        QQuickItem* alvo = item(nome);
        QVERIFY2(alvo, qPrintable(nome));
        QTRY_VERIFY(alvo->isVisible());
        // A control that has just appeared is placed by its layout when the next frame is prepared: touch
        // it where that frame shows it.
        QSignalSpy quadro(&window, &QQuickWindow::frameSwapped);
        // The spy exists before the update is asked for, so the frame's signal cannot slip past
        // between the two.
        window.update();
        QVERIFY(quadro.wait());
        // The centre is mapped to scene coordinates because the click is sent to the window, not
        // to the item.
        const QPointF centro = alvo->mapToScene(QPointF(alvo->width() / 2, alvo->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centro.toPoint());
    }
};

} // namespace

class TestPaymentView : public QObject {
    Q_OBJECT
private slots:
    void tocarFormaEDigitarValor()
    {
        Tela t;
        QVERIFY(t.carregar(37.5));
        QVERIFY(t.item("gradeFormas")->isVisible());
        QVERIFY(t.item("dicaCobrir")->isVisible());
        QVERIFY(!t.item("finalizar")->isVisible());

        // The number in the object name is the position in the list, not the id: forma2 is cash,
        // whose id is 1. The selection reported by the view-model is that same position.
        t.tocar(QStringLiteral("forma2"));
        QTRY_COMPARE(t.vm->formaSelecionada(), 2);
        QTRY_VERIFY(t.item("painel")->isVisible());
        // The amount field takes the focus with the remaining in it, selected: typing replaces it.
        QTRY_VERIFY(t.window.activeFocusItem() && t.item("valor")->isAncestorOf(t.window.activeFocusItem()));
        QCOMPARE(t.vm->textoValor(), QStringLiteral("37,50"));
        QTest::keyClick(&t.window, Qt::Key_5);
        QTest::keyClick(&t.window, Qt::Key_0);
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("50"));
        QTRY_VERIFY(t.item("trocoPrevia")->isVisible());
        QVERIFY(t.item("confirmar")->isVisible());
        // The price uses a no-break space. The escape takes exactly four hex digits, so the 50
        // after it stays part of the amount. The change is 50 - 37.5 = 12.5.
        QCOMPARE(t.item("confirmar")->property("text").toString(),
                 QStringLiteral("Confirmar — R$\u00a050,00 (troco R$\u00a012,50)"));
        QTest::keyClick(&t.window, Qt::Key_Return);
        QTRY_COMPARE(t.store.pagamentos().size(), 1);
        QCOMPARE(t.store.pagamentos().first().valor, 50.0);

        // Covered: the grid goes, the footer offers to finalise with the change.
        QTRY_VERIFY(t.item("finalizar")->isVisible());
        QVERIFY(!t.item("gradeFormas")->isVisible());
        QCOMPARE(t.item("finalizar")->property("text").toString(),
                 QStringLiteral("Finalizar Venda — Troco R$\u00a012,50"));
        // The signal is looked up by its text signature, since the root is known here only as a
        // QQuickItem, which has no such member to point to.
        QSignalSpy confirmar(t.root.get(), SIGNAL(confirmar()));
        t.tocar(QStringLiteral("finalizar"));
        QTRY_COMPARE(confirmar.size(), 1);

        // The entry's × removes it.
        t.tocar(QStringLiteral("remover0"));
        QTRY_VERIFY(t.store.pagamentos().isEmpty());
        QTRY_VERIFY(t.item("gradeFormas")->isVisible());
    }

    // Choosing another form puts the remaining in again, selected: the next digits replace it.
    void outraFormaSelecionaOValor()
    {
        Tela t;
        QVERIFY(t.carregar(60.09));
        t.tocar(QStringLiteral("forma0"));
        QTRY_VERIFY(t.window.activeFocusItem() && t.item("valor")->isAncestorOf(t.window.activeFocusItem()));
        QTest::keyClick(&t.window, Qt::Key_1);
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("1"));
        t.tocar(QStringLiteral("forma2"));
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("60,09"));
        QTRY_VERIFY(t.window.activeFocusItem() && t.item("valor")->isAncestorOf(t.window.activeFocusItem()));
        QTest::keyClick(&t.window, Qt::Key_3);
        QTest::keyClick(&t.window, Qt::Key_0);
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("30"));
        // Filling in the remaining must also select it and leave the focus in the field: the
        // digits typed next give 70, not 60,09 with 70 attached. The change is then 70 - 60.09 =
        // 9.91.
        t.tocar(QStringLiteral("restante"));
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("60,09"));
        QTest::keyClick(&t.window, Qt::Key_7);
        QTest::keyClick(&t.window, Qt::Key_0);
        QTRY_COMPARE(t.vm->textoValor(), QStringLiteral("70"));
        QCOMPARE(t.item("confirmar")->property("text").toString(),
                 QStringLiteral("Confirmar — R$\u00a070,00 (troco R$\u00a09,91)"));
    }

    // The due date comes from a touch calendar that starts at the current month and offers no day
    // before today.
    void vencimentoPeloCalendario()
    {
        Tela t;
        QVERIFY(t.carregar(20));
        t.tocar(QStringLiteral("forma3"));
        QTRY_VERIFY(t.item("vencimento")->isVisible());
        const QDate hoje = QDate::currentDate();
        // Done before the calendar opens, because the checks below need the current month on show.
        // Choosing a boleto presets a date 30 days ahead, which usually falls in a later month.
        t.vm->setVencimento(hoje.toString(Qt::ISODate));
        t.tocar(QStringLiteral("vencimento"));
        // The calendar is a popup object rather than an item below the root, so item() and tocar()
        // do not reach into it. The test finds it as a QObject, searches its content item and
        // clicks by hand.
        auto* calendario = t.root->findChild<QObject*>(QStringLiteral("calendario"));
        QVERIFY(calendario);
        QTRY_VERIFY(calendario->property("opened").toBool());
        auto* popup = calendario->property("contentItem").value<QQuickItem*>();
        QVERIFY(popup);
        QQuickItem* anterior = Tela::procurar(popup, QStringLiteral("mesAnterior"));
        QVERIFY(anterior);
        QVERIFY(!anterior->isEnabled());
        QQuickItem* diaHoje = Tela::procurar(popup, QStringLiteral("dia%1").arg(hoje.day()));
        QVERIFY(diaHoje);
        QVERIFY(diaHoje->isEnabled());
        // On the first of a month, yesterday belongs to the month before and has no enabled-or-not
        // cell to compare, so the check is left out on that day.
        if (hoje.day() > 1) {
            QQuickItem* ontem = Tela::procurar(popup, QStringLiteral("dia%1").arg(hoje.day() - 1));
            QVERIFY(ontem);
            QVERIFY(!ontem->isEnabled());
        }
        // Next month, its first day.
        QQuickItem* proximo = Tela::procurar(popup, QStringLiteral("proximoMes"));
        QVERIFY(proximo);
        QTest::mouseClick(&t.window, Qt::LeftButton, Qt::NoModifier,
                          proximo->mapToScene(QPointF(proximo->width() / 2, proximo->height() / 2)).toPoint());
        // Going back becomes possible only once a later month is shown, so this wait proves the
        // page has turned. Without it, dia1 could still be the current month's cell.
        QTRY_VERIFY(anterior->isEnabled());
        // Counting from the first of the month avoids clipping a day such as the 31st, and
        // December rolls over into January of the next year.
        const QDate primeiro = QDate(hoje.year(), hoje.month(), 1).addMonths(1);
        QQuickItem* dia1 = nullptr;
        // Looks the cell up again on each try, since turning the page may replace the cells.
        QTRY_VERIFY((dia1 = Tela::procurar(popup, QStringLiteral("dia1"))) && dia1->isEnabled());
        QTest::mouseClick(&t.window, Qt::LeftButton, Qt::NoModifier,
                          dia1->mapToScene(QPointF(dia1->width() / 2, dia1->height() / 2)).toPoint());
        QTRY_COMPARE(t.vm->vencimento(), primeiro.toString(Qt::ISODate));
        QTRY_VERIFY(!calendario->property("visible").toBool());
        QCOMPARE(t.vm->vencimentoTexto(), primeiro.toString(QStringLiteral("dd/MM/yyyy")));
    }

    void teclaDeFuncaoNaJanela()
    {
        Tela t;
        QVERIFY(t.carregar(20));
        // The key follows the form's abbreviation, not its place: F1 picks DIN at position 2, F3
        // picks DEB at 1 and F2 picks CC at 0.
        QTest::keyClick(&t.window, Qt::Key_F1);
        QTRY_COMPARE(t.vm->formaSelecionada(), 2);
        // Also with the focus inside the amount field.
        QTRY_VERIFY(t.window.activeFocusItem());
        QTest::keyClick(&t.window, Qt::Key_F3);
        QTRY_COMPARE(t.vm->formaSelecionada(), 1);
        QTest::keyClick(&t.window, Qt::Key_F2);
        QTRY_COMPARE(t.vm->formaSelecionada(), 0);
    }

    void vencimentoRecusadoMostraAviso()
    {
        Tela t;
        QVERIFY(t.carregar(20));
        t.tocar(QStringLiteral("forma3"));
        QTRY_VERIFY(t.item("vencimento")->isVisible());
        // Set straight on the view-model, as the calendar does not let a past day be picked. The
        // refusal then has to come from adding the entry.
        t.vm->setVencimento(QDate::currentDate().addDays(-1).toString(Qt::ISODate));
        t.tocar(QStringLiteral("adicionar"));
        auto* aviso = t.root->findChild<QObject*>(QStringLiteral("aviso"));
        QVERIFY(aviso);
        QTRY_VERIFY(aviso->property("visible").toBool());
        QCOMPARE(aviso->property("texto").toString(), QStringLiteral("Data de vencimento não pode ser anterior a hoje."));
        QVERIFY(t.store.pagamentos().isEmpty());
    }

    void voltar()
    {
        Tela t;
        QVERIFY(t.carregar(20));
        QSignalSpy voltar(t.root.get(), SIGNAL(voltar()));
        t.tocar(QStringLiteral("voltar"));
        QTRY_COMPARE(voltar.size(), 1);
    }
};

// The window needs a GUI application, which this macro creates before running the tests.
QTEST_MAIN(TestPaymentView)
#include "tst_paymentview.moc"
