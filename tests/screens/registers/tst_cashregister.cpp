// The cash register selection: load states and messages, order, the choice and what it stores.
#include "../shell/ScreenTestSupport.h"
#include "screens/registers/CashRegisterViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using screens::CashRegisterViewModel;

namespace {

// Drives the register selection view model against a scripted host bridge and real session and
// settings objects. Each test builds a ScreenFixture, hands its context to a fresh
// CashRegisterViewModel and then reads the model, the session and the stored settings. The tests
// that load registers connect first, since load() sends its command through that connection. The
// three registers here cover the control code cases: 101 means open, while null and 0 both mean
// closed but must stay distinguishable after a choice. What choose() finds written under
// kLastCodKey is the value that order() seeds to move a register to the front.
const json kThree = json::array({
    {{"cod", 1}, {"nome", "Caixa Frente"}, {"codctrlcx_aberto", 101}},
    {{"cod", 2}, {"nome", "Caixa Fundos"}, {"codctrlcx_aberto", nullptr}},
    {{"cod", 3}, {"nome", "Caixa Bar"}, {"codctrlcx_aberto", 0}},
});

// Reduces the list to its codes, so that one QCOMPARE checks both the order and the length.
QList<qint64> codes(const QList<client::Caixa>& list)
{
    QList<qint64> out;
    for (const auto& c : list)
        out << c.cod;
    return out;
}

} // namespace

// Qt Test runs each slot once per row of its matching _data slot, and each run builds its own
// fixture, so no stored register leaks from one row into the next.
class TestCashRegister : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The stored register moves to the front and the others keep their server order, so "3" turns
    // 1, 2, 3 into 3, 1, 2. Only a register that is really in the list gets the ultimo flag, so
    // "9" and "abc" leave the order alone and mark nothing.
    void order_data()
    {
        QTest::addColumn<QString>("stored"); // pdv_last_caixa_cod, or "-" for none
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<QList<bool>>("ultimo");
        QTest::addRow("no stored register keeps server order") << "-" << QList<qint64>{1, 2, 3} << QList<bool>{false, false, false};
        QTest::addRow("last used comes first") << "3" << QList<qint64>{3, 1, 2} << QList<bool>{true, false, false};
        QTest::addRow("last used already first") << "1" << QList<qint64>{1, 2, 3} << QList<bool>{true, false, false};
        QTest::addRow("stored register no longer listed") << "9" << QList<qint64>{1, 2, 3} << QList<bool>{false, false, false};
        QTest::addRow("unreadable stored value counts as none") << "abc" << QList<qint64>{1, 2, 3} << QList<bool>{false, false, false};
    }
    void order()
    {
        QFETCH(QString, stored);
        QFETCH(QList<qint64>, order);
        QFETCH(QList<bool>, ultimo);
        ScreenFixture f;
        // With "-" the key is never written, which keeps the case of no stored value apart from
        // the case of an unreadable one.
        if (stored != QLatin1String("-"))
            f.settings->setValue(CashRegisterViewModel::kLastCodKey, stored);
        // The reply ignores the command name, so any call that reaches the bridge gets the
        // register list.
        f.bridge.script = [](const QString&, const json&) -> json {
            return json{{"status", "ok"}, {"data", {{"items", kThree}}}};
        };
        f.build();
        CashRegisterViewModel vm;
        vm.setContext(f.context.get());
        QCoro::waitFor(f.context->server().connect(QStringLiteral("h"), 4567)); // commands go out
        QCoro::waitFor(vm.load());
        QCOMPARE(codes(vm.caixas()), order);
        const QVariantList shown = vm.caixasVariant();
        // Sizes are compared first because QCOMPARE leaves the function on failure, which keeps
        // ultimo[i] in range in the loop below.
        QCOMPARE(shown.size(), order.size());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i].toMap().value("ultimo").toBool(), ultimo[i]);
        // The open/closed pill is independent of the badge.
        for (const QVariant& v : shown) {
            const auto m = v.toMap();
            // Only register 1 has a non-zero control code. In the row that stores "3", the badge
            // therefore sits on a closed register.
            QCOMPARE(m.value("aberto").toBool(), m.value("cod").toLongLong() == 1);
        }
    }

    // An empty or missing list is reported as having no registers, while a refusal or a failure
    // shows its own text, or the generic message when it brings none.
    void loadStates_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::addRow("list") << "list" << "" << 3;
        QTest::addRow("empty list") << "empty" << "Nenhum caixa cadastrado para esta empresa." << 0;
        QTest::addRow("items missing") << "no-items" << "Nenhum caixa cadastrado para esta empresa." << 0;
        QTest::addRow("refused with message") << "refused" << "Sem permissão" << 0;
        QTest::addRow("refused without message") << "refused-bare" << "Erro ao carregar caixas" << 0;
        QTest::addRow("command fails") << "fails" << "Erro ao parsear resposta JSON: syntax error" << 0;
        QTest::addRow("fails without text") << "fails-bare" << "Erro ao carregar caixas" << 0;
    }
    void loadStates()
    {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(int, count);
        ScreenFixture f;
        f.bridge.script = [mode](const QString& command, const json&) -> json {
            if (command != QLatin1String("send_command"))
                return nullptr;
            if (mode == QLatin1String("list"))
                return json{{"status", "ok"}, {"data", {{"items", kThree}}}};
            // This row answers "success" where the list row answers "ok". Both must count as
            // accepted, otherwise the generic load error would replace the empty-list message.
            if (mode == QLatin1String("empty"))
                return json{{"status", "success"}, {"data", {{"items", json::array()}}}};
            // There is no data object at all here, and the model must treat that like an empty
            // list.
            if (mode == QLatin1String("no-items"))
                return json{{"status", "ok"}};
            if (mode == QLatin1String("refused"))
                return json{{"status", "error"}, {"message", "Sem permissão"}};
            if (mode == QLatin1String("refused-bare"))
                return json{{"status", "erro"}};
            if (mode == QLatin1String("fails"))
                throw client::HostError(QStringLiteral("Erro ao parsear resposta JSON: syntax error"));
            // Reached only by "fails-bare": an exception with empty text must still leave a
            // visible message.
            throw client::HostError(QString());
        };
        f.build();
        QCoro::waitFor(f.context->server().connect(QStringLiteral("h"), 4567));
        CashRegisterViewModel vm;
        vm.setContext(f.context.get());
        // The model reports loading before load() has been called, so the screen does not start
        // out looking like an empty list.
        QVERIFY(vm.loading());
        // Holding the reply keeps the load in flight so its intermediate state can be checked. It
        // is set after connect has finished, and the reply must be released before waiting on the
        // task.
        f.bridge.hold = true;
        auto task = vm.load();
        QVERIFY(vm.loading());
        QVERIFY(vm.error().isEmpty());
        f.bridge.hold = false;
        f.bridge.release();
        QCoro::waitFor(task);
        QVERIFY(!vm.loading());
        QCOMPARE(vm.error(), error);
        QCOMPARE(vm.caixas().size(), count);
        QCOMPARE(f.bridge.callsOf(QStringLiteral("caixa.listar")).size(), 1);
        // The parameters travel as JSON text: json("{}") is a string of two characters, not an
        // empty object.
        QVERIFY(f.bridge.callsOf(QStringLiteral("caixa.listar")).first().args["params"] == json("{}"));
    }

    // Choosing builds the session's register and remembers it; no server command is sent.
    void choose_data()
    {
        QTest::addColumn<qint64>("cod");
        QTest::addColumn<bool>("aberto");
        // An invalid QVariant stands for an absent control code. Registers 2 and 3 are both
        // closed, yet one must yield no value and the other 0.
        QTest::addColumn<QVariant>("codctrlcx");
        QTest::addColumn<QString>("nome");
        QTest::addRow("open register") << qint64(1) << true << QVariant(qint64(101)) << "Caixa Frente";
        QTest::addRow("null control code: closed, absent") << qint64(2) << false << QVariant() << "Caixa Fundos";
        QTest::addRow("zero control code: closed, kept") << qint64(3) << false << QVariant(qint64(0)) << "Caixa Bar";
    }
    void choose()
    {
        QFETCH(qint64, cod);
        QFETCH(bool, aberto);
        QFETCH(QVariant, codctrlcx);
        QFETCH(QString, nome);
        ScreenFixture f;
        f.bridge.script = [](const QString& command, const json&) -> json {
            return command == QLatin1String("send_command") ? json{{"status", "ok"}, {"data", {{"items", kThree}}}} : json(nullptr);
        };
        f.build();
        QCoro::waitFor(f.context->server().connect(QStringLiteral("h"), 4567));
        f.context->session().setAuth(QStringLiteral("t"), QStringLiteral("E"), QStringLiteral("Ana"), 1);
        CashRegisterViewModel vm;
        vm.setContext(f.context.get());
        QCoro::waitFor(vm.load());
        // Counted after loading, so the later comparison covers only calls made by escolher().
        const qsizetype callsBefore = f.bridge.calls.size();
        // Created after load() so that only changes made by the choice are counted. No event loop
        // runs before the count is read, so both signals must come from within escolher() itself.
        QSignalSpy choosing(&vm, &CashRegisterViewModel::choosingChanged);

        QVERIFY(vm.escolher(cod));

        const auto& caixa = f.context->session().caixa();
        // Stops the test when no register was set, before the pointer-style reads below.
        QVERIFY(caixa);
        QCOMPARE(caixa->cod, cod);
        QCOMPARE(caixa->aberto, aberto);
        QCOMPARE(caixa->codctrlcxVariant(), codctrlcx);
        QCOMPARE(caixa->nomecx, nome);
        // The code is stored as decimal text, so register 1 becomes "1", the same form that
        // order() seeds.
        QCOMPARE(f.settings->value(CashRegisterViewModel::kLastCodKey), std::optional<QString>(QString::number(cod)));
        QCOMPARE(f.settings->value(CashRegisterViewModel::kLastNomeKey), std::optional<QString>(nome));
        QCOMPARE(f.bridge.calls.size(), callsBefore);
        QCOMPARE(choosing.count(), 2); // marked, then cleared
        QCOMPARE(vm.choosing(), qint64(-1));
        QCOMPARE(f.context->shell().screen(), QStringLiteral("splash")); // start-up not run in this test
        // A code that is not listed changes nothing.
        QVERIFY(!vm.escolher(99));
    }

    void headerLine_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("connEmpresa");
        QTest::addColumn<QString>("shown");
        QTest::addRow("session company") << "Loja A" << "Loja B" << "Loja A";
        QTest::addRow("connection company when none") << "" << "Loja B" << "Loja B";
    }
    void headerLine()
    {
        QFETCH(QString, empresa);
        QFETCH(QString, connEmpresa);
        QFETCH(QString, shown);
        ScreenFixture f;
        f.build();
        // The test neither connects nor loads, so the header has to come from the session alone.
        // The connection's company is only the fallback for an empty one in setAuth.
        f.context->session().setConnectionParams(QStringLiteral("h"), 1, 1, connEmpresa);
        f.context->session().setAuth(QStringLiteral("t"), empresa, QStringLiteral("Ana"), 1);
        CashRegisterViewModel vm;
        vm.setContext(f.context.get());
        QCOMPARE(vm.empresa(), shown);
        QCOMPARE(vm.usuario(), QStringLiteral("Ana"));
    }
};

QTEST_MAIN(TestCashRegister)
#include "tst_cashregister.moc"
