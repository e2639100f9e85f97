// The search box's rules: the typing pause, Enter, quantity-first entry, touched results, and
// answers that arrive for a text no longer in the field.
#include "screens/catalog/ProductSearchViewModel.h"

#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;

namespace {

// Wires the view model to a clock that moves only when told and a search that answers only when
// told, so each test chooses the order of events. Those two are declared before the view model
// that calls into them, and the spies after it because they attach to it as they are built.
struct Box {
    ManualClock clock;
    ControlledSearch<client::Produto> search;
    screens::ProductSearchViewModel vm;
    QSignalSpy adds{&vm, &screens::ProductSearchViewModel::adicionar};
    QSignalSpy touched{&vm, &screens::ProductSearchViewModel::produtoTocado};
    QSignalSpy focusSearch{&vm, &screens::ProductSearchViewModel::focarBusca};
    QSignalSpy focusQtd{&vm, &screens::ProductSearchViewModel::focarQuantidade};

    Box()
    {
        vm.setScheduler(clock.scheduler());
        vm.setBuscador(search.function());
    }

    // Replaces the whole text in one change, so the typing pause restarts once per call, not once
    // per letter.
    void type(const QString& text)
    {
        vm.setTextoBusca(text);
    }
    // Reads the i-th add signal: the product is its first argument and the quantity its second.
    // The index must be below the number of adds recorded.
    qint64 addedCod(int i) const { return adds.at(i).at(0).value<client::Produto>().cod; }
    double addedQtd(int i) const { return adds.at(i).at(1).toDouble(); }
};

// Builds one product per code, in the order given, so a result's row can be matched to its code.
QList<client::Produto> some(std::initializer_list<qint64> cods)
{
    QList<client::Produto> out;
    for (qint64 c : cods)
        out << produto(c, QStringLiteral("P%1").arg(c));
    return out;
}

} // namespace

class TestProductSearch : public QObject {
    Q_OBJECT

private slots:
    // "ca" at 0 and "caf" at 200 ms: nothing is asked up to 549, and one search goes out at 550,
    // 350 ms after the last change. Without the restart a search would already have gone out at
    // 350.
    void searchWaitsForTheTypingPause()
    {
        Box b;
        b.type(QStringLiteral("ca"));
        b.clock.advance(200);
        b.type(QStringLiteral("caf"));
        b.clock.advance(349);
        QCOMPARE(b.search.count(), 0); // each change restarts the wait
        b.clock.advance(1);
        QCOMPARE(b.search.count(), 1);
        QCOMPARE(b.search.termo(0), QStringLiteral("caf"));
        QVERIFY(b.vm.buscando());
        QCOMPARE(b.vm.estado(), QStringLiteral("lista"));
        // The answer may reach the view model only when the event loop turns, hence the polling
        // check that follows instead of an immediate one.
        b.search.answer(0, some({1, 2}));
        QTRY_VERIFY(!b.vm.buscando());
        QCOMPARE(b.vm.resultados()->count(), 2);
        // The hint promises that Enter will add the product, so two results must not show it.
        QVERIFY(!b.vm.dicaVisivel());
    }

    // A text of blanks counts as empty: after the pause the old results go, and the search count
    // stays at one.
    void blankTextClearsWithoutAsking()
    {
        Box b;
        b.type(QStringLiteral("café"));
        b.clock.advance(350);
        b.search.answer(0, some({1}));
        QTRY_COMPARE(b.vm.resultados()->count(), 1);
        b.type(QStringLiteral("   "));
        b.clock.advance(350);
        QCOMPARE(b.search.count(), 1);
        QCOMPARE(b.vm.resultados()->count(), 0);
        QVERIFY(!b.vm.buscando());
    }

    void nothingFoundNamesTheText()
    {
        Box b;
        b.type(QStringLiteral("xyz"));
        b.clock.advance(350);
        b.search.answer(0, {});
        QTRY_COMPARE(b.vm.estado(), QStringLiteral("nenhum"));
        QCOMPARE(b.vm.mensagemNenhum(), QStringLiteral("Nenhum produto encontrado para \"xyz\""));
    }

    // During an outage a scanned or typed code must not read as an unregistered product.
    void aFailedSearchShowsItsFailureNotNothingFound()
    {
        Box b;
        bool falhar = true;
        // Replaces the controlled search with one that answers by itself. Since the body is a
        // coroutine, the exception is kept in the task and surfaces where the view model awaits
        // it. The flag is captured by reference so that it can be switched later in the test.
        b.vm.setBuscador([&falhar](QString) -> QCoro::Task<QList<client::Produto>> {
            if (falhar)
                throw client::HostError(QStringLiteral("Não conectado ao servidor"));
            co_return QList<client::Produto>{};
        });
        b.type(QStringLiteral("7891000100103"));
        b.clock.advance(350);
        QTRY_VERIFY(!b.vm.buscando());
        QCOMPARE(b.vm.estado(), QStringLiteral("falha"));
        QCOMPARE(b.vm.mensagemFalha(), QStringLiteral("Não conectado ao servidor"));
        // A failed search leaves no result on hand, so Enter has to ask again rather than add.
        b.vm.enter(); // Enter asks again; nothing is added meanwhile
        QTRY_VERIFY(!b.vm.buscando());
        QCOMPARE(b.vm.estado(), QStringLiteral("falha"));
        QCOMPARE(b.adds.size(), 0);

        falhar = false; // the server answers again: now it really found nothing
        b.vm.enter();
        QTRY_COMPARE(b.vm.estado(), QStringLiteral("nenhum"));
        // A search that succeeds clears the old failure, even when it finds nothing.
        QVERIFY(b.vm.mensagemFalha().isEmpty());
        QCOMPARE(b.vm.mensagemNenhum(), QStringLiteral("Nenhum produto encontrado para \"7891000100103\""));
    }

    void enterOnBlankDoesNothing()
    {
        Box b;
        b.type(QStringLiteral("  "));
        b.vm.enter();
        // Well past the 350 ms pause, so a search still waiting from the typing would show up
        // here.
        b.clock.advance(1000);
        QCOMPARE(b.search.count(), 0);
        QCOMPARE(b.adds.count(), 0);
    }

    // With exactly one result for the text in the field, Enter adds it from the list, and the
    // search count stays at one. The field and list are then emptied and the focus returns to the
    // search box, ready for the next product.
    void enterWithOneResultOnHandAddsWithoutAsking()
    {
        Box b;
        b.type(QStringLiteral("7891"));
        b.clock.advance(350);
        b.search.answer(0, some({5}));
        QTRY_VERIFY(b.vm.dicaVisivel());
        QCOMPARE(b.vm.dica(), QStringLiteral("✓ 1 produto encontrado — pressione Enter para adicionar"));
        b.vm.enter();
        QCOMPARE(b.search.count(), 1);
        QCOMPARE(b.adds.count(), 1);
        QCOMPARE(b.addedCod(0), 5);
        QCOMPARE(b.addedQtd(0), 1.0);
        QCOMPARE(b.vm.textoBusca(), QString());
        QCOMPARE(b.vm.resultados()->count(), 0);
        QCOMPARE(b.focusSearch.count(), 1);
    }

    // A single match is added and the list emptied, so it shows 0; three matches are left on
    // screen for the cashier to choose from.
    void enterSearchesTheTrimmedTextAndAddsASingleMatch_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("shown");
        QTest::addRow("one match is added") << 1 << 1 << 0;
        QTest::addRow("several are shown") << 3 << 0 << 3;
        QTest::addRow("none") << 0 << 0 << 0;
    }
    void enterSearchesTheTrimmedTextAndAddsASingleMatch()
    {
        QFETCH(int, found);
        QFETCH(int, added);
        QFETCH(int, shown);
        Box b;
        b.type(QStringLiteral(" 7891 "));
        // Pressed before any time has passed, so the search is sent by Enter itself and not by the
        // pause. What happens next is decided when the answer arrives.
        b.vm.enter();
        QCOMPARE(b.search.count(), 1);
        QCOMPARE(b.search.termo(0), QStringLiteral("7891"));
        QList<client::Produto> result;
        for (int i = 0; i < found; ++i)
            result << produto(10 + i, QStringLiteral("P"));
        b.search.answer(0, result);
        QTRY_VERIFY(!b.vm.buscando());
        QCOMPARE(b.adds.count(), added);
        QCOMPARE(b.vm.resultados()->count(), shown);
        b.clock.advance(1000);
        QCOMPARE(b.search.count(), 1); // Enter skipped the pending pause instead of searching twice
    }

    // Product 1 was found for "caf" but the field now reads "cafe". It stays listed until the new
    // search answers, yet Enter must not add it: it asks for the new text instead.
    void resultsForAnOlderTextAreNotAddedByEnter()
    {
        Box b;
        b.type(QStringLiteral("caf"));
        b.clock.advance(350);
        b.search.answer(0, some({1}));
        QTRY_COMPARE(b.vm.resultados()->count(), 1);
        b.type(QStringLiteral("cafe"));
        QVERIFY(!b.vm.dicaVisivel());
        b.vm.enter();
        QCOMPARE(b.adds.count(), 0);
        QCOMPARE(b.search.count(), 2);
        QCOMPARE(b.search.termo(1), QStringLiteral("cafe"));
    }

    // Two searches are open at once and are answered in reverse order. Only the answer to the
    // newer text may fill the list, whichever comes last.
    void staleAnswersAreDropped()
    {
        Box b;
        b.type(QStringLiteral("ab"));
        b.clock.advance(350);
        b.type(QStringLiteral("abc"));
        b.clock.advance(350);
        QCOMPARE(b.search.count(), 2);
        b.search.answer(1, some({3}));
        QTRY_COMPARE(b.vm.resultados()->count(), 1);
        b.search.answer(0, some({1, 2})); // the older text's answer arrives last
        // Gives the late answer its chance to arrive. A polling check would pass at once, since
        // the list already holds the right product.
        QCoreApplication::processEvents();
        QCOMPARE(b.vm.resultados()->count(), 1);
        QCOMPARE(b.vm.resultados()->produtos().constFirst().cod, 3);
        QVERIFY(!b.vm.buscando());
    }

    // Clearing must also disown the search still under way; otherwise its answer would fill a list
    // the cashier has just emptied.
    void anAnswerAfterClearingDoesNotRefill()
    {
        Box b;
        b.type(QStringLiteral("ab"));
        b.clock.advance(350);
        b.vm.limpar();
        QCOMPARE(b.focusSearch.count(), 1);
        b.search.answer(0, some({1}));
        QCoreApplication::processEvents();
        QCOMPARE(b.vm.resultados()->count(), 0);
        QCOMPARE(b.vm.estado(), QStringLiteral("vazio"));
    }

    void touchingAResult_data()
    {
        QTest::addColumn<bool>("abreDialogo");
        QTest::addRow("added at once") << false;
        QTest::addRow("host opens the item dialog") << true;
    }
    void touchingAResult()
    {
        QFETCH(bool, abreDialogo);
        Box b;
        b.vm.setAbreDialogo(abreDialogo);
        b.vm.setQtdPrimeiro(true);
        b.vm.setTextoQuantidade(QStringLiteral("3"));
        b.type(QStringLiteral("78"));
        b.vm.enter();
        b.search.answer(0, some({1, 2}));
        QTRY_COMPARE(b.vm.resultados()->count(), 2);
        // Switching to quantity-first has already moved the focus, so only the difference from
        // here on counts.
        const int focusBefore = b.focusQtd.count();
        // Rows count from zero: this is the second result, code 2.
        b.vm.tocarResultado(1);
        QCOMPARE(b.vm.textoBusca(), QString());
        QCOMPARE(b.vm.resultados()->count(), 0);
        if (abreDialogo) {
            QCOMPARE(b.touched.count(), 1);
            QCOMPARE(b.touched.at(0).at(0).value<client::Produto>().cod, 2);
            QCOMPARE(b.adds.count(), 0);
            QCOMPARE(b.vm.textoQuantidade(), QStringLiteral("3")); // kept, and the focus stays
            QCOMPARE(b.focusQtd.count(), focusBefore);
        } else {
            // With no dialog the touch completes the entry: the typed 3 is used, the quantity goes
            // back to 1, and the focus returns to the quantity for the next product.
            QCOMPARE(b.adds.count(), 1);
            QCOMPARE(b.addedCod(0), 2);
            QCOMPARE(b.addedQtd(0), 3.0);
            QCOMPARE(b.vm.textoQuantidade(), QStringLiteral("1"));
            QCOMPARE(b.focusQtd.count(), focusBefore + 1);
        }
    }

    // Follows the focus through a whole entry: to the search when shown, to the quantity when the
    // mode is switched on, and back to the search after Enter in the quantity.
    void quantityFirstMode()
    {
        Box b;
        b.vm.mostrar();
        QCOMPARE(b.focusSearch.count(), 1);
        b.vm.setQtdPrimeiro(true);
        QCOMPARE(b.focusQtd.count(), 1);
        QCOMPARE(b.vm.placeholder(), QStringLiteral("Código de barras (Enter = adicionar)"));
        b.vm.setTextoQuantidade(QStringLiteral("2,5"));
        b.vm.enterQuantidade();
        QCOMPARE(b.focusSearch.count(), 2);
        b.type(QStringLiteral("789"));
        b.clock.advance(350);
        b.search.answer(0, some({4}));
        QTRY_VERIFY(b.vm.dicaVisivel());
        // The hint shows the quantity with a decimal comma, while the add signal carries the
        // number 2.5.
        QCOMPARE(b.vm.dica(), QStringLiteral("✓ 1 produto encontrado — pressione Enter para adicionar (qtd: 2,5)"));
        b.vm.enter();
        QCOMPARE(b.addedQtd(0), 2.5);
        QCOMPARE(b.vm.textoQuantidade(), QStringLiteral("1"));
        b.vm.setTextoQuantidade(QStringLiteral("9"));
        // Leaving the mode drops the 9 just typed. Otherwise a quantity entered in that mode would
        // apply to the next product.
        b.vm.setQtdPrimeiro(false);
        QCOMPARE(b.vm.quantidade(), 1.0);
        QCOMPARE(b.vm.placeholder(), QStringLiteral("Nome do produto ou código de barras (Enter = adicionar)..."));
    }
};

QTEST_GUILESS_MAIN(TestProductSearch)
#include "tst_productsearch.moc"
