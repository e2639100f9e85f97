// The cash panel's rules as tables: reading typed amounts into centavos, the movement dialog's texts and
// validation, and how balances and movements are drawn.
#include "client/Notifications.h"
#include "screens/cashpanel/CashAmount.h"
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "screens/cashpanel/CashMovementDialogViewModel.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using screens::CashBalancePanelViewModel;
using screens::CashMovementDialogViewModel;
using tarvio::testing::TestContext;

namespace {

// Money as formatMoney writes it: "R$", a no-break space, the amount.
QString rs(const char* amount)
{
    // The escape makes the no-break space visible in the source, where it would look just like an
    // ordinary one. Expected texts have to use this helper or they will not match.
    return QStringLiteral("R$\u00a0") + QString::fromUtf8(amount);
}

} // namespace

// Covers the rules from the inside out: lerCentavos on typed text, then the dialog that builds on
// it, then the static drawing helpers of the panel. None of these tests sends a command.
class TestCashRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the text typed, whether it can be read as an amount, and the centavos
    // expected. Where readable is false the centavos are not compared and the 0 is only a filler.
    void amountsRead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("centavos");
        QTest::addRow("decimal comma") << "12,5" << true << qint64(1250);
        QTest::addRow("letters after the number") << "12,50abc" << true << qint64(1250);
        // Cash is read as whole centavos; thousands points before a decimal comma count as written
        // ("1.234,56" is not R$ 1,23), a grouped number without a comma is ambiguous, and an amount
        // beyond R$ 999.999,99 is a bar code or a slip, never cash at a counter.
        QTest::addRow("thousands point and decimal comma") << "1.234,56" << true << qint64(123456);
        // Well formed, but 1.234.567,80 lies beyond the largest amount, so it is refused and not
        // cut down to the limit.
        QTest::addRow("grouped beyond the largest") << "1.234.567,8" << false << qint64(0);
        QTest::addRow("grouped, largest") << "999.999,99" << true << qint64(99999999);
        // 1000.005 is 100000.5 centavos, and the half rounds up to 100001.
        QTest::addRow("grouped, half a centavo") << "1.000,005" << true << qint64(100001);
        // It could mean one thousand or one with three decimals, so it is refused instead of
        // guessed. Typing "1.000,00" settles it.
        QTest::addRow("grouped without comma is ambiguous") << "1.000" << false << qint64(0);
        QTest::addRow("grouped, letters after") << "1.000abc" << false << qint64(0);
        QTest::addRow("a point with other than three digits is decimal") << "12.5" << true << qint64(1250);
        // Four digits cannot be a thousands group, so the point is decimal: 123.45 centavos round
        // to 123.
        QTest::addRow("four digits after a point are decimals") << "1.2345" << true << qint64(123);
        QTest::addRow("grouped negative") << "-1.234,56" << true << qint64(-123456);
        QTest::addRow("grouped with a lone comma") << "1.234," << true << qint64(123400);
        QTest::addRow("a bar code is no amount") << "7891154095478" << false << qint64(0);
        // Reading stops at the second comma, which leaves "1,2", or 120 centavos.
        QTest::addRow("only the first comma") << "1,2,3" << true << qint64(120);
        QTest::addRow("whole number") << "50" << true << qint64(5000);
        QTest::addRow("leading blanks") << "   7" << true << qint64(700);
        QTest::addRow("plus sign") << "+3,1" << true << qint64(310);
        QTest::addRow("minus sign") << "-5" << true << qint64(-500);
        QTest::addRow("leading zeros") << "00012" << true << qint64(1200);
        QTest::addRow("fraction only") << ",5" << true << qint64(50);
        QTest::addRow("comma at the end") << "5," << true << qint64(500);
        // The "e" ends the number like any other letter: 12 reais, not 12000.
        QTest::addRow("no exponent") << "12e3" << true << qint64(1200);
        // Binary fractions would turn these into one centavo less.
        QTest::addRow("0,29 exactly") << "0,29" << true << qint64(29);
        QTest::addRow("19,99 exactly") << "19,99" << true << qint64(1999);
        QTest::addRow("1,005 rounds up") << "1,005" << true << qint64(101);
        QTest::addRow("4,999 rounds up") << "4,999" << true << qint64(500);
        // Readable, yet worth 0 centavos. Refusing such an amount is left to the dialog, which
        // accepts only positive ones.
        QTest::addRow("below half a centavo") << "0,004" << true << qint64(0);
        QTest::addRow("half a centavo") << "0,005" << true << qint64(1);
        // 12.5 centavos round to 13 before the sign is applied, so a negative amount mirrors the
        // positive one.
        QTest::addRow("negative rounds away from zero") << "-0,125" << true << qint64(-13);
        QTest::addRow("largest amount") << "999999,99" << true << qint64(99999999);
        // The limit is tested after rounding: 99999999.5 becomes 100000000, one more than allowed.
        QTest::addRow("one centavo beyond") << "999999,995" << false << qint64(0);
        // The limit applies to the size of the amount, whatever its sign.
        QTest::addRow("beyond, negative") << "-1000000" << false << qint64(0);
        QTest::addRow("too large") << "99999999999999" << false << qint64(0);
        QTest::addRow("empty") << "" << false << qint64(0);
        QTest::addRow("blanks") << "   " << false << qint64(0);
        QTest::addRow("letters") << "abc" << false << qint64(0);
        QTest::addRow("comma alone") << "," << false << qint64(0);
        QTest::addRow("sign alone") << "-" << false << qint64(0);
        // Letters are tolerated after the number but not before it, so even a currency sign in
        // front makes the text unreadable.
        QTest::addRow("letters first") << "R$ 10" << false << qint64(0);
        // Unicode counts this character as a digit; the reader takes only 0 to 9.
        QTest::addRow("other digits") << QStringLiteral("٣") << false << qint64(0);
    }
    void amountsRead()
    {
        QFETCH(QString, typed);
        QFETCH(bool, readable);
        QFETCH(qint64, centavos);
        const std::optional<qint64> lido = screens::lerCentavos(typed);
        QCOMPARE(lido.has_value(), readable);
        // An unreadable amount comes back as an empty optional, which must not be dereferenced.
        if (readable)
            QCOMPARE(*lido, centavos);
    }

    // The value handed to the server link is the double nearest the amount, for every centavo count.
    void centavosToReais()
    {
        // The last count has 15 digits, which a double can still carry exactly enough to give each
        // centavo back.
        for (qint64 c : {qint64(1), qint64(29), qint64(1999), qint64(12345), qint64(999999999999999)}) {
            const double v = screens::reaisDeCentavos(c);
            QCOMPARE(qint64(std::llround(v * 100.0)), c);
            // Checks the printed form as well: 29 prints as "0.29", and without the point "029"
            // reads as 29 again.
            QCOMPARE(QString::number(v, 'f', 2).remove(u'.').toLongLong(), c);
        }
    }

    void dialogTexts_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("subtitulo");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("cor");
        QTest::addRow("sangria") << "sangria" << "Sangria de Caixa" << "Retirada de dinheiro do caixa"
                                 << "Motivo da retirada..." << "red";
        QTest::addRow("entrada") << "entrada" << "Entrada de Caixa" << "Inserção de dinheiro no caixa"
                                 << "Motivo da entrada..." << "emerald";
    }
    // QTEST compares each text with the column of that name in the current row, so only tipo has
    // to be fetched.
    void dialogTexts()
    {
        QFETCH(QString, tipo);
        CashMovementDialogViewModel dialog;
        // The spy is in place before setTipo, so that the one change it must announce is counted.
        QSignalSpy changed(&dialog, &CashMovementDialogViewModel::tipoChanged);
        dialog.setTipo(tipo);
        QCOMPARE(changed.count(), 1);
        QTEST(dialog.titulo(), "titulo");
        QTEST(dialog.subtitulo(), "subtitulo");
        QTEST(dialog.placeholderHistorico(), "placeholder");
        QTEST(dialog.corConfirmar(), "cor");
    }

    // Confirming: a movement handed over (amount in centavos, history to send), or the refusal.
    void dialogConfirms_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("historico");
        QTest::addColumn<bool>("aceito");
        QTest::addColumn<qint64>("centavos");
        QTest::addColumn<QString>("enviado");
        QTest::addRow("withdrawal without history") << "sangria" << "50" << "" << true << qint64(5000) << "Sangria de Caixa";
        QTest::addRow("entry without history") << "entrada" << "50" << "" << true << qint64(5000) << "Entrada de Caixa";
        // Blanks are trimmed first and the default is chosen afterwards, so three spaces give the
        // same history as an empty field.
        QTest::addRow("blank history is no history") << "entrada" << "1,5" << "   " << true << qint64(150) << "Entrada de Caixa";
        QTest::addRow("history trimmed") << "sangria" << "10,5" << "  Troco do dia  " << true << qint64(1050) << "Troco do dia";
        QTest::addRow("thousands point") << "sangria" << "1.234,56" << "Banco" << true << qint64(123456) << "Banco";
        // Thirteen digits exceed the largest amount, so a product scanned into the field by
        // mistake is not taken as money.
        QTest::addRow("a scanned code") << "entrada" << "7891154095478" << "" << false << qint64(0) << "";
        QTest::addRow("empty amount") << "sangria" << "" << "Banco" << false << qint64(0) << "";
        QTest::addRow("letters") << "entrada" << "dez" << "" << false << qint64(0) << "";
        QTest::addRow("zero") << "entrada" << "0" << "" << false << qint64(0) << "";
        QTest::addRow("zero with decimals") << "sangria" << "0,00" << "" << false << qint64(0) << "";
        QTest::addRow("negative") << "sangria" << "-10" << "" << false << qint64(0) << "";
        // 0.4 of a centavo is read as 0, and the dialog refuses it just like a typed zero.
        QTest::addRow("rounds to nothing") << "entrada" << "0,004" << "" << false << qint64(0) << "";
    }
    void dialogConfirms()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, valor);
        QFETCH(QString, historico);
        QFETCH(bool, aceito);
        client::testing::FakeHostBridge bridge;
        // The context is built on the bridge, and the dialog below uses the context. Declared in
        // this order, they are destroyed in reverse, so none outlives what it refers to.
        TestContext services{bridge};
        client::Notifications& notifications = services.context.notifications();
        CashMovementDialogViewModel dialog;
        dialog.setTipo(tipo);
        dialog.setContext(&services.context);
        QSignalSpy confirmado(&dialog, &CashMovementDialogViewModel::confirmado);
        QSignalSpy fechado(&dialog, &CashMovementDialogViewModel::fechado);

        QCOMPARE(dialog.confirmar(valor, historico), aceito);
        // Confirming does not ask to close, not even when the amount is accepted: the dialog stays
        // until the panel's view-model knows that the movement was recorded.
        QCOMPARE(fechado.count(), 0);
        if (aceito) {
            QCOMPARE(confirmado.count(), 1);
            // The signal carries whole centavos, so no rounding can happen between the dialog and
            // the panel.
            QTEST(confirmado.at(0).at(0).value<qint64>(), "centavos");
            QTEST(confirmado.at(0).at(1).toString(), "enviado");
            QCOMPARE(notifications.count(), 0);
        } else {
            QCOMPARE(confirmado.count(), 0);
            // A refusal gives one error and no signal, so the panel's view-model never hears of
            // it.
            QCOMPARE(notifications.count(), 1);
            QCOMPARE(notifications.entries().at(0).kind, client::Notifications::Kind::Error);
            QCOMPARE(notifications.entries().at(0).text, QStringLiteral("Informe um valor válido"));
        }
    }

    // icone and cor draw the kind, sinal and corValor its amount. The two colours are separate: an
    // entry is blue, but its amount is emerald.
    void movementKinds_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("icone");
        QTest::addColumn<QString>("cor");
        QTest::addColumn<QString>("sinal");
        QTest::addColumn<QString>("corValor");
        QTest::addRow("venda") << "venda" << "catalog/icons/receipt" << "emerald" << "+" << "emerald";
        QTest::addRow("entrada") << "entrada" << "cashpanel/icons/arrow-up-right" << "blue" << "+" << "emerald";
        QTest::addRow("sangria") << "sangria" << "cashpanel/icons/arrow-down-left" << "red" << "-" << "red";
        // Only sales and entries count as money in. "outro" and kinds the panel does not know get
        // a minus and red; what sets them apart is the icon, which an unknown kind lacks.
        QTest::addRow("outro") << "outro" << "wallet" << "muted" << "-" << "red";
        QTest::addRow("unknown kind") << "ajuste" << "" << "muted" << "-" << "red";
        QTest::addRow("no kind") << "" << "" << "muted" << "-" << "red";
    }
    void movementKinds()
    {
        QFETCH(QString, tipo);
        const CashBalancePanelViewModel::Desenho d = CashBalancePanelViewModel::desenhoDoTipo(tipo);
        QTEST(d.icone, "icone");
        QTEST(d.cor, "cor");
        QTEST(d.sinal, "sinal");
        QTEST(d.corValor, "corValor");
    }

    // The sign given is the one for a positive value, and the amount itself is printed without its
    // own.
    void signedMoney_data()
    {
        QTest::addColumn<QString>("sinal");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::addRow("plus") << "+" << 10.0 << "+" + rs("10,00");
        QTest::addRow("minus") << "-" << 1234.5 << "-" + rs("1.234,50");
        // Zero keeps the sign it was given.
        QTest::addRow("zero") << "+" << 0.0 << "+" + rs("0,00");
        // A negative value turns the sign round: -5 under "+" gives "-", and under "-" it gives
        // "+", so two signs never stand together.
        QTest::addRow("negative under plus") << "+" << -5.0 << "-" + rs("5,00");
        QTest::addRow("negative under minus") << "-" << -5.0 << "+" + rs("5,00");
    }
    void signedMoney()
    {
        QFETCH(QString, sinal);
        QFETCH(double, valor);
        QTEST(CashBalancePanelViewModel::comSinal(sinal, valor), "texto");
    }
};

// Makes this file a test program of its own, with no display needed.
QTEST_GUILESS_MAIN(TestCashRules)
#include "tst_cashrules.moc"
