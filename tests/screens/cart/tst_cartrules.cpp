// The item dialog's price tables, quantity and confirm; what the cart panel shows of the sale.
#include "screens/cart/CartPanelViewModel.h"
#include "screens/cart/ItemDialogViewModel.h"
#include "screens/common/SaleCommandQueue.h"

#include "client/SessionStore.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;

namespace {

// Price-table answers on command, one per opening.
struct Prices {
    // The four lists run in step: index i is the i-th request made. The lambda below appends to
    // all of them before it suspends, so answer(i) or failure(i) needs request i to have been
    // asked already.
    QList<qint64> asked;
    QList<std::shared_ptr<Gate>> gates;
    QList<client::CommandResponse> answers;
    QList<bool> fail;

    // The returned callable keeps a plain pointer to this Prices. The tests declare Prices before
    // the view model, so it is destroyed after the view model that may still hold the callable.
    screens::ItemDialogViewModel::ListarPrecos function()
    {
        // The body runs up to the co_await, so a request shows in asked while its reply is still
        // pending. A test can then choose when each reply arrives and in which order.
        return [this](qint64 cod) -> QCoro::Task<client::CommandResponse> {
            const int i = int(asked.size());
            asked << cod;
            gates << std::make_shared<Gate>();
            answers << client::CommandResponse{};
            fail << false;
            // The coroutine keeps its own share of the gate, so the object it waits on stays alive
            // whatever happens to the list while it is suspended.
            auto gate = gates.at(i);
            co_await qCoro(gate.get(), &Gate::opened);
            // The outcome is read only after the gate opens. Until then the slot holds a blank
            // response and a false flag, which answer() and failure() overwrite.
            if (fail.at(i))
                throw client::HostError(QStringLiteral("Resposta vazia do servidor"));
            co_return answers.at(i);
        };
    }
    void answer(int i, json reply)
    {
        // The reply is stored before the signal goes out, because the waiting coroutine may resume
        // during the emit and read this slot at once.
        answers[i] = client::CommandResponse::fromJson(std::move(reply));
        emit gates.at(i)->opened();
    }
    void failure(int i)
    {
        // The same order as in answer(): the flag has to be set before the gate opens, or the
        // coroutine would return the blank response instead of throwing.
        fail[i] = true;
        emit gates.at(i)->opened();
    }
};

// codtbprc is taken as json rather than a number so that a row can pass nullptr. The name is built
// from cod, so entry(5, 13, 7.25) is called "Tabela 5", the text the confirm test expects.
json entry(qint64 cod, json codtbprc, double vlrprc)
{
    return json{{"cod", cod}, {"codtbprc", codtbprc}, {"nometbprc", "Tabela " + std::to_string(cod)}, {"vlrprc", vlrprc}};
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once per row.
// Fixtures and view models are local to the slots, so no row inherits state from the one before.
class TestCartRules : public QObject {
    Q_OBJECT

private slots:
    // Replies travel as JSON text, a type QFETCH handles without registration, and are parsed
    // again in the test.
    void priceTablesOffered_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<qint64>>("kept");
        // One entry per reason to drop: 2 has a null table, 3 costs 0 and 4 costs -1. Only 1 and 5
        // have both a table and a price above zero, hence the kept list {1, 5}.
        const json mixed = json::array({entry(1, 10, 5.0), entry(2, nullptr, 6.0), entry(3, 11, 0.0),
                                        entry(4, 12, -1.0), entry(5, 13, 7.25)});
        QTest::addRow("null table and non-positive prices dropped")
            << QString::fromStdString(okReply({{"items", mixed}}).dump()) << QList<qint64>{1, 5};
        QTest::addRow("all at 0: none")
            << QString::fromStdString(okReply({{"items", json::array({entry(1, 10, 0.0)})}}).dump()) << QList<qint64>{};
        QTest::addRow("status success counts")
            << QString::fromStdString(json({{"status", "success"}, {"data", {{"items", json::array({entry(1, 10, 2.0)})}}}}).dump())
            << QList<qint64>{1};
        // The entry itself would be acceptable, so only the status can explain the empty result.
        QTest::addRow("refused reply: none")
            << QString::fromStdString(json({{"status", "erro"}, {"data", {{"items", json::array({entry(1, 10, 2.0)})}}}}).dump())
            << QList<qint64>{};
        QTest::addRow("no items key") << QString::fromStdString(okReply().dump()) << QList<qint64>{};
    }
    void priceTablesOffered()
    {
        QFETCH(QString, reply);
        QFETCH(QList<qint64>, kept);
        Prices prices;
        screens::ItemDialogViewModel vm;
        vm.setListarPrecos(prices.function());
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        // No event loop has run since the product was set, so the request must start inside
        // setProdutoDoHost. The tables area already shows while loading, and after the reply it
        // stays only if some entry was kept.
        QVERIFY(vm.carregando());
        QVERIFY(vm.mostrarTabelas());
        QCOMPARE(prices.asked, QList<qint64>{9});
        prices.answer(0, json::parse(reply.toStdString()));
        QTRY_VERIFY(!vm.carregando());
        QList<qint64> got;
        for (const auto& p : vm.precos())
            got << p.cod;
        QCOMPARE(got, kept);
        QCOMPARE(vm.mostrarTabelas(), !kept.isEmpty());
    }

    // The HostError thrown in the coroutine has to end the loading state like a reply does. The
    // dialog is left without tables, and the product's own 4.0 remains the price in force.
    void aFailedPriceRequestLeavesTheStandardPrice()
    {
        Prices prices;
        screens::ItemDialogViewModel vm;
        vm.setListarPrecos(prices.function());
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        prices.failure(0);
        QTRY_VERIFY(!vm.carregando());
        QVERIFY(vm.precos().isEmpty());
        QVERIFY(!vm.mostrarTabelas());
        QCOMPARE(vm.precoEmVigor(), 4.0);
    }

    // Replies are delivered in reverse order: request 1 (product 2) is answered first, then
    // request 0 (product 1). The late reply carries two entries, so accepting it would change both
    // the size and the first code checked at the end.
    void pricesOfAnEarlierProductAreDropped()
    {
        Prices prices;
        screens::ItemDialogViewModel vm;
        vm.setListarPrecos(prices.function());
        vm.setProdutoDoHost(QVariant::fromValue(produto(1, "A", 1.0)));
        vm.setProdutoDoHost(QVariant::fromValue(produto(2, "B", 2.0)));
        vm.setProdutoDoHost(QVariant::fromValue(produto(2, "B", 2.0))); // same product: no new request
        QCOMPARE(prices.asked, (QList<qint64>{1, 2}));
        prices.answer(1, okReply({{"items", json::array({entry(7, 1, 3.0)})}}));
        QTRY_VERIFY(!vm.carregando());
        prices.answer(0, okReply({{"items", json::array({entry(8, 1, 9.0), entry(9, 2, 9.5)})}}));
        // The late reply gets its chance to be delivered before the checks; without this they
        // could pass merely because it had not been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(vm.precos().size(), 1);
        QCOMPARE(vm.precos().constFirst().cod, 7);
    }

    // Steps run in order from a quantity of 1. Rows that type 4 first tell a reset from a value
    // left alone: zero and empty text bring 4 back to 1, while -3 leaves the 4.
    void quantityRules_data()
    {
        QTest::addColumn<QStringList>("steps"); // "+", "-" or "type:<text>"
        QTest::addColumn<double>("quantidade");
        QTest::addRow("plus adds one") << QStringList{"+", "+"} << 3.0;
        QTest::addRow("minus never below one") << QStringList{"-"} << 1.0;
        QTest::addRow("minus from three") << QStringList{"+", "+", "-"} << 2.0;
        QTest::addRow("typed comma") << QStringList{"type:2,5"} << 2.5;
        QTest::addRow("typed zero gives one") << QStringList{"type:4", "type:0"} << 1.0;
        QTest::addRow("empty gives one") << QStringList{"type:4", "type:"} << 1.0;
        QTest::addRow("negative keeps") << QStringList{"type:4", "type:-3"} << 4.0;
        // Taking one from 1.5 would give 0.5, so the floor of one applies and the result is 1.
        QTest::addRow("minus from a fraction") << QStringList{"type:1,5", "-"} << 1.0;
    }
    // No price function is set here: the quantity rules have to work without a price request.
    void quantityRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, quantidade);
        screens::ItemDialogViewModel vm;
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        QCOMPARE(vm.quantidade(), 1.0);
        for (const QString& s : steps) {
            if (s == QLatin1String("+"))
                vm.mais();
            else if (s == QLatin1String("-"))
                vm.menos();
            else
                vm.digitarQuantidade(s.mid(5));
        }
        // With no table chosen the total uses the product's 4.0, so typing "2,5" must give 10.0.
        QCOMPARE(vm.quantidade(), quantidade);
        QCOMPARE(vm.total(), 4.0 * quantidade);
    }

    // The field shows the 1 that an empty text or a zero became at once, not only when it loses the focus;
    // a text on its way to a number stays as typed.
    void typedQuantityFieldText_data()
    {
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<double>("quantidade");
        QTest::addRow("zero") << "4" << "0" << "1" << 1.0;
        QTest::addRow("zero with decimals") << "4" << "0,00" << "1" << 1.0;
        QTest::addRow("emptied") << "4" << "" << "1" << 1.0;
        // The quantity is 1 before and after, so a change of value cannot be what corrects the
        // field. The returned text has to do it.
        QTest::addRow("emptied at one") << "1" << "" << "1" << 1.0;
        QTest::addRow("blank") << "4" << " " << "1" << 1.0;
        QTest::addRow("a number") << "4" << "2,5" << "2,5" << 2.5;
        // "1," already counts as 1, but the comma must survive or the operator could never go on
        // to type "1,5".
        QTest::addRow("on its way to a fraction") << "4" << "1," << "1," << 1.0;
    }
    void typedQuantityFieldText()
    {
        QFETCH(QString, antes);
        QFETCH(QString, digitado);
        QFETCH(QString, campo);
        QFETCH(double, quantidade);
        screens::ItemDialogViewModel vm;
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        vm.digitarQuantidade(antes);
        // The return value is the text the field should show, which may differ from what was
        // typed, as with "0,00" giving "1". The quantity is checked separately.
        QCOMPARE(vm.digitarQuantidade(digitado), campo);
        QCOMPARE(vm.quantidade(), quantidade);
    }

    void confirmAlwaysHandsAUnitPrice_data()
    {
        QTest::addColumn<qint64>("tabela"); // 0: none chosen
        QTest::addColumn<double>("preco");
        QTest::addColumn<QString>("nome");
        QTest::addRow("standard price") << 0ll << 4.0 << "";
        QTest::addRow("chosen table") << 5ll << 7.25 << "Tabela 5";
    }
    // Confirming must emit the product, the quantity and the unit price once, and close once. The
    // price is sent even when no table was chosen, so the receiver need not work it out.
    void confirmAlwaysHandsAUnitPrice()
    {
        QFETCH(qint64, tabela);
        QFETCH(double, preco);
        QFETCH(QString, nome);
        Prices prices;
        screens::ItemDialogViewModel vm;
        vm.setListarPrecos(prices.function());
        QSignalSpy confirmed(&vm, &screens::ItemDialogViewModel::confirmado);
        QSignalSpy closed(&vm, &screens::ItemDialogViewModel::fechado);
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        prices.answer(0, okReply({{"items", json::array({entry(1, 10, 5.0), entry(5, 13, 7.25)})}}));
        QTRY_VERIFY(!vm.carregando());
        // A table is selected by the entry's cod, not by its codtbprc: 5 picks the entry whose
        // codtbprc is 13 and whose price is 7.25.
        if (tabela)
            vm.selecionarPreco(tabela);
        QCOMPARE(vm.nomeTabela(), nome);
        vm.mais();
        vm.confirmar();
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(confirmed.at(0).at(0).value<client::Produto>().cod, 9);
        // One plus from the starting 1 gives 2. The price in the next argument is per unit, so it
        // stays 7.25 rather than 14.5 for the chosen table.
        QCOMPARE(confirmed.at(0).at(1).toDouble(), 2.0);
        QCOMPARE(confirmed.at(0).at(2).toDouble(), preco);
        QCOMPARE(closed.count(), 1);
        vm.precoPadrao();
        QCOMPARE(vm.precoEmVigor(), 4.0);
    }

    // An empty QVariant closes the dialog. Setting the same product twice in a row asks for
    // nothing new, so passing through the empty value is what makes the second opening start again
    // at quantity 1.
    void reopeningResets()
    {
        screens::ItemDialogViewModel vm;
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        vm.mais();
        vm.setProdutoDoHost(QVariant());
        QVERIFY(!vm.aberto());
        vm.setProdutoDoHost(QVariant::fromValue(produto(9, "Café", 4.0)));
        QVERIFY(vm.aberto());
        QCOMPARE(vm.quantidade(), 1.0);
    }

    void cartPanelShowsTheSessionsSale_data()
    {
        QTest::addColumn<int>("linhas");
        QTest::addColumn<QString>("contagem");
        QTest::addColumn<bool>("temItens");
        QTest::addRow("empty") << 0 << "" << false;
        QTest::addRow("one line") << 1 << "1 item" << true;
        QTest::addRow("three lines") << 3 << "3 itens" << true;
    }
    // The total is the sale's own figure and not a sum of the lines: the empty row also expects
    // 12.5. After resetVenda the code becomes empty text, not "#0".
    void cartPanelShowsTheSessionsSale()
    {
        QFETCH(int, linhas);
        QFETCH(QString, contagem);
        QFETCH(bool, temItens);
        ClientFixture f;
        client::SessionStore& session = f.session;
        screens::CartPanelViewModel cart;
        cart.setContext(&f.context);
        QSignalSpy changed(&cart, &screens::CartPanelViewModel::vendaChanged);
        QList<qint64> cods;
        for (int i = 0; i < linhas; ++i)
            cods << 500 + i;
        session.setCodVenda(42);
        session.setVenda(client::normalizarVenda(venda(42, 12.5, cods)));
        // Only a minimum is required, since the sale's code and its content are set in two steps
        // and each may notify.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(cart.contagem(), contagem);
        QCOMPARE(cart.temItens(), temItens);
        QCOMPARE(cart.itens().size(), linhas);
        QCOMPARE(cart.codigo(), QStringLiteral("#42"));
        QCOMPARE(cart.total(), 12.5);
        session.resetVenda();
        QCOMPARE(cart.codigo(), QString());
        QCOMPARE(cart.total(), 0.0);
        QVERIFY(!cart.temItens());
    }

    // The customer comes from the session, while the seller's text is a static function of the
    // name, with a fixed wording for an empty one.
    void cartPanelPeople()
    {
        ClientFixture f;
        client::SessionStore& session = f.session;
        screens::CartPanelViewModel cart;
        cart.setContext(&f.context);
        QVERIFY(!cart.temCliente());
        client::Cliente c;
        c.cod = 3;
        c.nome = QStringLiteral("Maria");
        session.setCliente(c);
        QVERIFY(cart.temCliente());
        QCOMPARE(cart.nomeCliente(), QStringLiteral("Maria"));
        QCOMPARE(screens::CartPanelViewModel::textoVendedor(QString()), QStringLiteral("Não definido"));
        QCOMPARE(screens::CartPanelViewModel::textoVendedor(QStringLiteral("João")), QStringLiteral("João"));
    }

    // The lines follow the server's sale in place, matched by their code: a line keeps its row (and its
    // delegate) through every refresh, so nothing the operator started on a line is lost by a refresh.
    void linesFollowTheSaleInPlace_data()
    {
        // The last two columns count signals, one per row: "all new" expects two removals and
        // three insertions. Reordering expects neither, so rows have to be moved rather than taken
        // out and put back.
        QTest::addColumn<QList<qint64>>("antes");
        QTest::addColumn<QList<qint64>>("depois");
        QTest::addColumn<int>("removidas");
        QTest::addColumn<int>("inseridas");
        QTest::addRow("same lines") << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2, 3} << 0 << 0;
        QTest::addRow("one added") << QList<qint64>{1, 2} << QList<qint64>{1, 2, 3} << 0 << 1;
        QTest::addRow("one removed") << QList<qint64>{1, 2, 3} << QList<qint64>{1, 3} << 1 << 0;
        QTest::addRow("reordered") << QList<qint64>{1, 2, 3} << QList<qint64>{3, 1, 2} << 0 << 0;
        QTest::addRow("all new") << QList<qint64>{1, 2} << QList<qint64>{5, 6, 7} << 2 << 3;
        QTest::addRow("emptied") << QList<qint64>{1, 2} << QList<qint64>{} << 2 << 0;
        QTest::addRow("a code twice") << QList<qint64>{1} << QList<qint64>{2, 1, 2} << 0 << 1;
    }
    void linesFollowTheSaleInPlace()
    {
        QFETCH(QList<qint64>, antes);
        QFETCH(QList<qint64>, depois);
        QFETCH(int, removidas);
        QFETCH(int, inseridas);
        ClientFixture f;
        client::SessionStore& session = f.session;
        screens::CartPanelViewModel cart;
        cart.setContext(&f.context);
        screens::CartLinesModel* linhas = cart.linhas();
        // The tester listens to the model and fails the test when a change breaks the item model
        // contract, for example when signals and row counts disagree.
        QAbstractItemModelTester tester(linhas, QAbstractItemModelTester::FailureReportingMode::QtTest);
        session.setCodVenda(42);
        session.setVenda(client::normalizarVenda(venda(42, 1, antes)));
        QCOMPARE(linhas->count(), antes.size());

        // The spies start after the first sale is in place, so filling the model is not counted.
        QSignalSpy removed(linhas, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(linhas, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(linhas, &QAbstractItemModel::modelReset);
        session.setVenda(client::normalizarVenda(venda(42, 2, depois)));
        QList<qint64> shown;
        for (int row = 0; row < linhas->rowCount(); ++row)
            shown << linhas->data(linhas->index(row), screens::CartLinesModel::CodRole).toLongLong();
        // The expected order is that of the new sale with repeated codes reduced to their first
        // appearance.
        QList<qint64> esperado;
        for (qint64 c : depois)
            if (!esperado.contains(c))
                esperado << c;
        QCOMPARE(shown, esperado);
        QCOMPARE(removed.size(), removidas);
        QCOMPARE(inserted.size(), inseridas);
        // A reset would show the right codes too, but it would rebuild the delegates and lose what
        // the operator had begun on a line.
        QCOMPARE(reset.size(), 0);
    }

    // A removal is asked at once; the line stays marked (out of sight) while the host's commands run, also
    // through a refresh that still holds it, goes with the refresh that drops it, and comes back when the
    // commands are over and the server kept it.
    void aLineBeingRemovedStaysMarkedUntilTheServerDecides()
    {
        ClientFixture f;
        client::SessionStore& session = f.session;
        screens::SaleCommandQueue fila;
        screens::CartPanelViewModel cart;
        cart.setContext(&f.context);
        cart.setFila(&fila);
        QSignalSpy pedidas(&cart, &screens::CartPanelViewModel::remocaoPedida);
        session.setCodVenda(42);
        session.setVenda(client::normalizarVenda(venda(42, 6, {1, 2, 3})));
        screens::CartLinesModel* linhas = cart.linhas();

        Gate servidor;
        // This task keeps the queue busy until the gate opens, so the marks can be watched while
        // commands are still running. It refers to the local gate, so it must finish before the
        // test returns.
        fila.enfileirar([&servidor]() -> QCoro::Task<> { co_await qCoro(&servidor, &Gate::opened); });
        cart.remover(2);
        cart.remover(3);
        cart.remover(2); // a second tap on a leaving line asks nothing more
        QCOMPARE(pedidas.size(), 2);
        QCOMPARE(pedidas.at(0).at(0).toLongLong(), 2);
        QVERIFY(linhas->removendo(2) && linhas->removendo(3));

        // The refresh of an earlier command still holds both lines: they stay marked.
        session.setVenda(client::normalizarVenda(venda(42, 6, {1, 2, 3})));
        QVERIFY(linhas->removendo(2) && linhas->removendo(3));
        // The server removed line 2 but kept line 3.
        session.setVenda(client::normalizarVenda(venda(42, 4, {1, 3})));
        QCOMPARE(linhas->linhaDe(2), -1);
        QVERIFY(linhas->removendo(3));
        emit servidor.opened();
        QTRY_VERIFY(!fila.ocupado());
        QVERIFY(!linhas->removendo(3));
        QCOMPARE(linhas->count(), 2);
    }

    // The limit is inclusive: exactly 1 removes, and so does a fraction such as 0.5, while 1.5
    // only decreases.
    void minusRemovesAtOneOrLess_data()
    {
        QTest::addColumn<double>("qtde");
        QTest::addColumn<bool>("remove");
        QTest::addRow("1 removes") << 1.0 << true;
        QTest::addRow("0.5 removes") << 0.5 << true;
        QTest::addRow("1.5 decreases") << 1.5 << false;
        QTest::addRow("2 decreases") << 2.0 << false;
    }
    void minusRemovesAtOneOrLess()
    {
        QFETCH(double, qtde);
        QFETCH(bool, remove);
        QCOMPARE(screens::CartPanelViewModel::menosRemove(qtde), remove);
    }
};

// No window is opened here, so a core application is enough. It still provides the event loop that
// the QTRY checks and the coroutines need.
QTEST_GUILESS_MAIN(TestCartRules)
#include "tst_cartrules.moc"
