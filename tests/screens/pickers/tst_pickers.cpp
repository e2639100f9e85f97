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
    ControlledSearch<T> search;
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
        clock.advance(1000);
        QCOMPARE(c.search.count(), 0);
        QVERIFY(!vm.mostrarNenhum());
        QVERIFY(vm.consumidorFinalMarcado());

        vm.setTexto(QStringLiteral("  "));
        clock.advance(350);
        QCOMPARE(c.search.count(), 0); // blank text sends nothing

        vm.setTexto(QStringLiteral("an"));
        clock.advance(349);
        QCOMPARE(c.search.count(), 0);
        clock.advance(1);
        QCOMPARE(c.search.count(), 1);
        QCOMPARE(c.search.termo(0), QStringLiteral("an"));
        QVERIFY(vm.buscando());
        QVERIFY(!vm.mostrarNenhum());
        c.search.answer(0, {});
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
        vm.setClienteAtual(QVariant::fromValue(cliente(8, QStringLiteral("Anabel"))));
        QVERIFY(!vm.consumidorFinalMarcado()); // a default customer is not "Consumidor Final"
        QVERIFY(vm.marcado(8));
        QVERIFY(!vm.marcado(7));
        vm.setTexto(QStringLiteral("an"));
        clock.advance(350);
        c.search.answer(0, {cliente(7, QStringLiteral("Ana")), cliente(8, QStringLiteral("Anabel"))});
        QTRY_COMPARE(vm.resultados().size(), 2);
        vm.escolher(0);
        vm.escolherConsumidorFinal();
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(0).at(0).value<client::Cliente>().cod, 7);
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
        c.search.answer(1, {cliente(2, QStringLiteral("Abel"))});
        QTRY_COMPARE(vm.resultados().size(), 1);
        c.search.answer(0, {cliente(1, QStringLiteral("A1")), cliente(3, QStringLiteral("A3"))});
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
        QCOMPARE(vm.resultados().size(), 1);
        clock.advance(300);
        QCOMPARE(c.search.termo(2), QString());
        c.search.answer(2, {});
        QTRY_VERIFY(vm.mostrarNenhum());
    }

    void employeeSearchReadsTheReplyOrNothing_data()
    {
        QTest::addColumn<QString>("reply"); // empty: the command fails
        QTest::addColumn<int>("count");
        QTest::addRow("list") << R"({"status":"ok","data":{"funcionarios":[{"cod":1,"nome":"A"},{"cod":2,"nome":"B"}]}})" << 2;
        QTest::addRow("status not looked at") << R"({"status":"erro","data":{"funcionarios":[{"cod":1,"nome":"A"}]}})" << 1;
        QTest::addRow("no list") << R"({"status":"ok","data":{}})" << 0;
        QTest::addRow("failure") << "" << 0;
    }
    void employeeSearchReadsTheReplyOrNothing()
    {
        QFETCH(QString, reply);
        QFETCH(int, count);
        ClientFixture f;
        if (reply.isEmpty())
            f.bridge.scriptFailure("pdv.buscarFuncionarios", QStringLiteral("Resposta vazia do servidor"));
        else
            f.bridge.scriptValue("pdv.buscarFuncionarios", json::parse(reply.toStdString()));
        int got = -1;
        [](client::ServerClient& s, int& out) -> QCoro::Task<> {
            out = int((co_await screens::buscarFuncionarios(s, QString())).size());
        }(f.server, got);
        QTRY_COMPARE(got, count);
        QCOMPARE(f.params("pdv.buscarFuncionarios"), json({{"termo", ""}}));
    }
};

QTEST_GUILESS_MAIN(TestPickers)
#include "tst_pickers.moc"
