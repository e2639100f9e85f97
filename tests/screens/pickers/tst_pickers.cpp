// The customer and seller pickers: when they ask, what they show, what they report.
#include "screens/pickers/PickerViewModels.h"

#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;

namespace {

// The pickers see results as QVariantLists of records.
template <class T>
struct Consultas {
    // Records the searches asked for and lets a test answer them by index, in whatever order it
    // likes.
    ControlledSearch<T> search;
    // Adapts the typed search to the QVariantList signature that setConsulta() takes. The captured
    // f lives in the lambda object, not in the coroutine frame, so the returned function must
    // outlive the searches it starts.
    std::function<QCoro::Task<QVariantList>(QString)> function()
    {
        auto f = search.function();
        return [f](QString termo) -> QCoro::Task<QVariantList> {
            co_return client::toVariantList(co_await f(std::move(termo)));
        };
    }
};

client::Cliente cliente(qint64 cod, const QString& nome)
{
    client::Cliente c;
    c.cod = cod;
    c.nome = nome;
    c.doc = QStringLiteral("123.456.789-00");
    return c;
}

client::Funcionario funcionario(qint64 cod, const QString& nome)
{
    client::Funcionario f;
    f.cod = cod;
    f.nome = nome;
    return f;
}

} // namespace

// Delays run on a ManualClock, so the tests step to the exact edge of a delay and never wait for
// it in real time.
class TestPickers : public QObject {
    Q_OBJECT

private slots:
    void customerPickerAsksOnlyForText()
    {
        ManualClock clock;
        Consultas<client::Cliente> c;
        screens::CustomerPickerViewModel vm;
        vm.setScheduler(clock.scheduler());
        vm.setConsulta(c.function());
        vm.abrir();
        // 1000 is well past the 350 that a typed text waits, so the zero below means that opening
        // alone asks for nothing, unlike the seller picker.
        clock.advance(1000);
        QCOMPARE(c.search.count(), 0);
        QVERIFY(!vm.mostrarNenhum());
        QVERIFY(vm.consumidorFinalMarcado());

        vm.setTexto(QStringLiteral("  "));
        clock.advance(350);
        QCOMPARE(c.search.count(), 0); // blank text sends nothing

        vm.setTexto(QStringLiteral("an"));
        // Checks the edge of the delay: at 349 nothing has been asked, and one more step, 350 in
        // all, sends the search.
        clock.advance(349);
        QCOMPARE(c.search.count(), 0);
        clock.advance(1);
        QCOMPARE(c.search.count(), 1);
        QCOMPARE(c.search.termo(0), QStringLiteral("an"));
        QVERIFY(vm.buscando());
        // "None found" must stay hidden while a search runs, since an empty list does not yet mean
        // an empty answer.
        QVERIFY(!vm.mostrarNenhum());
        c.search.answer(0, {});
        // The answer may reach the picker only on a later turn of the event loop, so the check is
        // retried and not made once.
        QTRY_VERIFY(vm.mostrarNenhum());

        vm.setTexto(QStringLiteral("ana"));
        clock.advance(350);
        c.search.answer(1, {cliente(7, QStringLiteral("ana souza")), cliente(8, QStringLiteral("Anabel"))});
        QTRY_COMPARE(vm.resultados().size(), 2);
        QCOMPARE(screens::CustomerPickerViewModel::inicial(QStringLiteral("ana souza")), QStringLiteral("A"));

        // Every opening starts empty.
        vm.abrir();
        QCOMPARE(vm.texto(), QString());
        QVERIFY(vm.resultados().isEmpty());
    }

    void customerPickerChecksAndReports()
    {
        screens::CustomerPickerViewModel vm;
        QSignalSpy chosen(&vm, &screens::CustomerPickerViewModel::escolhido);
        Consultas<client::Cliente> c;
        ManualClock clock;
        vm.setScheduler(clock.scheduler());
        vm.setConsulta(c.function());
        // The current customer is passed in a QVariant. Setting one moves the mark from
        // "Consumidor Final" to the entry whose cod matches, here 8.
        vm.setClienteAtual(QVariant::fromValue(cliente(8, QStringLiteral("Anabel"))));
        QVERIFY(!vm.consumidorFinalMarcado()); // a default customer is not "Consumidor Final"
        QVERIFY(vm.marcado(8));
        QVERIFY(!vm.marcado(7));
        vm.setTexto(QStringLiteral("an"));
        clock.advance(350);
        c.search.answer(0, {cliente(7, QStringLiteral("Ana")), cliente(8, QStringLiteral("Anabel"))});
        QTRY_COMPARE(vm.resultados().size(), 2);
        // escolher() takes a position in the results, not a customer code: position 0 is Ana,
        // whose cod is 7.
        vm.escolher(0);
        vm.escolherConsumidorFinal();
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(0).at(0).value<client::Cliente>().cod, 7);
        // "Consumidor Final" is reported as an invalid QVariant, so a receiver has to test
        // isValid() before reading a Cliente from it.
        QVERIFY(!chosen.at(1).at(0).isValid());
    }

    void customerPickerDropsALateAnswer()
    {
        ManualClock clock;
        Consultas<client::Cliente> c;
        screens::CustomerPickerViewModel vm;
        vm.setScheduler(clock.scheduler());
        vm.setConsulta(c.function());
        vm.setTexto(QStringLiteral("a"));
        clock.advance(350);
        vm.setTexto(QStringLiteral("ab"));
        clock.advance(350);
        // Answers the second search, "ab", before the first, "a". The picker must go by which
        // search is the latest, not by which answer came last.
        c.search.answer(1, {cliente(2, QStringLiteral("Abel"))});
        QTRY_COMPARE(vm.resultados().size(), 1);
        // The late answer has two records on purpose: if it were taken, the size would change from
        // 1 to 2.
        c.search.answer(0, {cliente(1, QStringLiteral("A1")), cliente(3, QStringLiteral("A3"))});
        // Gives the late answer its chance to arrive. A QTRY check would prove nothing, because
        // the size is already 1 and it would pass at once.
        QCoreApplication::processEvents();
        QCOMPARE(vm.resultados().size(), 1);
    }

    void sellerPickerListsOnOpening()
    {
        ManualClock clock;
        Consultas<client::Funcionario> c;
        screens::SellerPickerViewModel vm;
        vm.setScheduler(clock.scheduler());
        vm.setConsulta(c.function());
        QVERIFY(vm.mostrarNenhum()); // first opening: "Nenhum funcionário encontrado" until an answer
        vm.abrir();
        // The seller picker waits 300, not 350, and searches on opening with an empty term:
        // nothing at 299, one search at 300.
        clock.advance(299);
        QCOMPARE(c.search.count(), 0);
        clock.advance(1);
        QCOMPARE(c.search.count(), 1);
        QCOMPARE(c.search.termo(0), QString());
        c.search.answer(0, {funcionario(1, QStringLiteral("João")), funcionario(2, QStringLiteral("Maria"))});
        QTRY_COMPARE(vm.resultados().size(), 2);

        vm.setTexto(QStringLiteral("ma"));
        clock.advance(300);
        QCOMPARE(c.search.termo(1), QStringLiteral("ma"));
        c.search.answer(1, {funcionario(2, QStringLiteral("Maria"))});
        QTRY_COMPARE(vm.resultados().size(), 1);

        // The next opening keeps the last results until the new answer arrives.
        vm.abrir();
        QCOMPARE(vm.texto(), QString());
        // Only the text is cleared on opening; Maria from the last search stays listed. The
        // customer picker empties both.
        QCOMPARE(vm.resultados().size(), 1);
        clock.advance(300);
        QCOMPARE(c.search.termo(2), QString());
        c.search.answer(2, {});
        QTRY_VERIFY(vm.mostrarNenhum());
    }

    // A failed search says so; "Nenhum ... encontrado" is only for a successful empty answer.
    void aFailedSearchShowsItsFailure_data()
    {
        QTest::addColumn<bool>("clientes"); // false: the seller picker
        QTest::addRow("customers") << true;
        QTest::addRow("sellers") << false;
    }
    void aFailedSearchShowsItsFailure()
    {
        QFETCH(bool, clientes);
        ManualClock clock;
        // The search captures this flag by reference, so setting it to false later makes the same
        // function succeed without a new setConsulta().
        bool falhar = true;
        // The co_return makes this lambda a coroutine, so the exception is kept in the task and
        // rethrown where the picker awaits it, not thrown out of the call itself.
        auto consulta = [&falhar](QString) -> QCoro::Task<QVariantList> {
            if (falhar)
                throw client::HostError(QStringLiteral("Não conectado ao servidor"));
            co_return QVariantList{};
        };
        screens::CustomerPickerViewModel pickerCliente;
        screens::SellerPickerViewModel pickerVendedor;
        // Casting one branch is enough: the other converts to the same base, and the result is a
        // reference to the chosen picker, not a copy. abrir() is still called on the concrete
        // types below.
        screens::PickerSearchBase& vm = clientes ? static_cast<screens::PickerSearchBase&>(pickerCliente) : pickerVendedor;
        vm.setScheduler(clock.scheduler());
        vm.setConsulta(consulta);
        if (clientes)
            pickerCliente.abrir();
        else
            pickerVendedor.abrir();
        vm.setTexto(QStringLiteral("ana"));
        // 350 is enough for both pickers, as the seller's delay is 300.
        clock.advance(350);
        QTRY_VERIFY(!vm.buscando());
        QVERIFY(!vm.mostrarNenhum());
        QCOMPARE(vm.falha(), QStringLiteral("Não conectado ao servidor"));

        falhar = false;
        // The text has to change to start a new search. Its success must also clear the earlier
        // failure, or the message would stay beside a valid empty answer.
        vm.setTexto(QStringLiteral("anab"));
        clock.advance(350);
        QTRY_VERIFY(!vm.buscando());
        QVERIFY(vm.falha().isEmpty());
        QVERIFY(vm.mostrarNenhum());
    }

    // Once the sale is open on the server the pickers show its customer or seller and take no choice.
    void lockedPickersOfferNoChoice()
    {
        ManualClock clock;
        Consultas<client::Cliente> c;
        screens::CustomerPickerViewModel pickerCliente;
        pickerCliente.setScheduler(clock.scheduler());
        pickerCliente.setConsulta(c.function());
        pickerCliente.setClienteAtual(QVariant::fromValue(cliente(7, QStringLiteral("Ana"))));
        // The lock is set after the customer, so the picker still has someone to show: marcado(7)
        // must hold below although typing and choosing have no effect.
        pickerCliente.setBloqueio(QStringLiteral("fixo"));
        QSignalSpy escolhido(&pickerCliente, &screens::CustomerPickerViewModel::escolhido);
        pickerCliente.abrir();
        pickerCliente.setTexto(QStringLiteral("bia"));
        clock.advance(1000);
        QCOMPARE(c.search.count(), 0);
        pickerCliente.escolherConsumidorFinal();
        QCOMPARE(escolhido.size(), 0);
        QVERIFY(pickerCliente.marcado(7));

        Consultas<client::Funcionario> f;
        screens::SellerPickerViewModel pickerVendedor;
        pickerVendedor.setScheduler(clock.scheduler());
        pickerVendedor.setConsulta(f.function());
        pickerVendedor.setBloqueio(QStringLiteral("fixo"));
        pickerVendedor.abrir();
        clock.advance(1000);
        // Without the lock, opening this picker would have searched after 300, so a zero at 1000
        // shows that the lock stops the opening search too.
        QCOMPARE(f.search.count(), 0);

        pickerCliente.setBloqueio(QString()); // the next sale: free again
        pickerCliente.escolherConsumidorFinal();
        QCOMPARE(escolhido.size(), 1);
    }

    void employeeSearchReadsTheReplyOrFails_data()
    {
        QTest::addColumn<QString>("reply"); // empty: the command fails
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        QTest::addRow("list") << R"({"status":"ok","data":{"funcionarios":[{"cod":1,"nome":"A"},{"cod":2,"nome":"B"}]}})" << 2 << "";
        QTest::addRow("refused") << R"({"status":"erro","message":"Sessão inválida ou expirada"})" << 0
                                 << "Sessão inválida ou expirada";
        // The reply carries one employee but its status is a refusal, so the list must be ignored:
        // the count is 0 and the default error text is used.
        QTest::addRow("refused without message") << R"({"status":"erro","data":{"funcionarios":[{"cod":1,"nome":"A"}]}})" << 0
                                                 << "Erro ao buscar funcionários";
        // An accepted reply without the list is an empty result, not an error.
        QTest::addRow("no list") << R"({"status":"ok","data":{}})" << 0 << "";
        QTest::addRow("failure") << "" << 0 << "Resposta vazia do servidor";
    }
    void employeeSearchReadsTheReplyOrFails()
    {
        QFETCH(QString, reply);
        QFETCH(int, count);
        QFETCH(QString, failure);
        ClientFixture f;
        if (reply.isEmpty())
            f.bridge.scriptFailure("pdv.buscarFuncionarios", QStringLiteral("Resposta vazia do servidor"));
        else
            f.bridge.scriptValue("pdv.buscarFuncionarios", json::parse(reply.toStdString()));
        // Starts at -1, a size no list can have, so the wait below cannot pass before the search
        // has ended, even in rows that expect 0.
        int got = -1;
        QString erro;
        // The coroutine gets its references as parameters and not as captures: the lambda object
        // is gone at the end of this statement, while the search may still be suspended. The
        // variables referred to live until the end of the test.
        [](client::ServerClient& s, int& out, QString& e) -> QCoro::Task<> {
            try {
                out = int((co_await screens::buscarFuncionarios(s, QString())).size());
            } catch (const client::HostError& h) {
                // No suspension lies between setting out and e, so once the wait sees the count,
                // the error text is there too.
                out = 0;
                e = h.text();
            }
        }(f.server, got, erro);
        QTRY_COMPARE(got, count);
        QCOMPARE(erro, failure);
        // Even an empty term is sent as a key, and it is the only parameter.
        QCOMPARE(f.params("pdv.buscarFuncionarios"), json({{"termo", ""}}));
    }
};

QTEST_GUILESS_MAIN(TestPickers)
#include "tst_pickers.moc"
