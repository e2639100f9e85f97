// Amount reading, form classes, locks and function-key lookup of the payment screen.
#include "screens/payment/PaymentRules.h"

#include <QtTest>

using namespace tarvio::screens;

// Checks the payment screen's rules as plain functions, with no window, server or session. Most
// tests come in pairs: the _data slot fills a table and the slot of the same name runs once per
// row, so a new case is one more row. The tables follow an amount from text to number and a form
// from its abbreviation to its class, its lock and its function key. The remaining tests cover the
// process locale and the text forms of amounts and dates.
class TestPaymentRules : public QObject {
    Q_OBJECT
private slots:
    void lerValor_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("lido");
        // valor counts only where lido is true; refused rows carry 0.0 as a filler.
        QTest::addColumn<double>("valor");
        QTest::addRow("decimal comma") << "10,5" << true << 10.5;
        QTest::addRow("two decimals") << "37,50" << true << 37.5;
        QTest::addRow("point works too") << "12.25" << true << 12.25;
        // Thousands points before the decimal comma are read as written; a grouped number without a
        // comma is refused as ambiguous; an amount no counter takes is no amount.
        QTest::addRow("thousands point and decimal comma") << "1.234,56" << true << 1234.56;
        QTest::addRow("a thousand") << "1.000,00" << true << 1000.0;
        QTest::addRow("grouped without comma is ambiguous") << "1.000" << false << 0.0;
        QTest::addRow("a bar code is no amount") << "7891154095478" << false << 0.0;
        // The limit is inclusive: 999999.99 is still read, while 1000000 is refused.
        QTest::addRow("largest amount") << "999.999,99" << true << 999999.99;
        QTest::addRow("beyond the largest") << "1000000" << false << 0.0;
        // The first comma becomes the decimal mark and reading stops at the second, so "1,5,7"
        // gives 1.5. Letters end the number in the same way.
        QTest::addRow("only first comma converted") << "1,5,7" << true << 1.5;
        QTest::addRow("trailing letters stop the number") << "50abc" << true << 50.0;
        QTest::addRow("leading blanks skipped") << "  7" << true << 7.0;
        // Digits may be missing on one side of the decimal mark, but not on both: a lone comma is
        // refused further down.
        QTest::addRow("leading fraction") << ",5" << true << 0.5;
        QTest::addRow("trailing point") << "5," << true << 5.0;
        // Negative amounts and zero come back as read, so a caller that needs a positive amount
        // must test for it.
        QTest::addRow("negative is read") << "-3" << true << -3.0;
        QTest::addRow("zero is read") << "0" << true << 0.0;
        QTest::addRow("more decimals: to the centavo") << "10,555" << true << 10.56;
        // As a double, 1.005 lies just below its decimal value, and times 100 it gives
        // 100.49999999999999. Plain rounding would yield 1.00, so this row guards the step that
        // still reaches 1.01.
        QTest::addRow("half a centavo exactly rounds up") << "1,005" << true << 1.01;
        // Reading stops at the "e", so the result is 1 and not 1000.
        QTest::addRow("no exponent") << "1e3" << true << 1.0;
        QTest::addRow("empty") << "" << false << 0.0;
        QTest::addRow("letters") << "abc" << false << 0.0;
        QTest::addRow("lone comma") << "," << false << 0.0;
        QTest::addRow("lone sign") << "-" << false << 0.0;
        QTest::addRow("infinity word") << "Infinity" << false << 0.0;
        // 400 nines exceed the range of a double; the result must be empty, not infinity.
        QTest::addRow("too large for a double") << QString(400, u'9') << false << 0.0;
    }
    void lerValor()
    {
        QFETCH(QString, texto);
        QFETCH(bool, lido);
        QFETCH(double, valor);
        // Qualified because the slot of the same name hides the function inside this class;
        // coberto below needs the same.
        const auto v = tarvio::screens::lerValor(texto);
        QCOMPARE(v.has_value(), lido);
        // An empty optional must not be dereferenced, so refused rows end here.
        if (lido)
            QCOMPARE(*v, valor);
    }

    void lerValorIgnoresProcessLocale()
    {
        // A pt_BR C locale must not change how the point-converted text is read.
        const char* antes = setlocale(LC_NUMERIC, nullptr);
        // Copied because a later setlocale call may overwrite the string the pointer refers to.
        const std::string salvo = antes ? antes : "C";
        // The first locale that exists stays set. A failed setlocale changes nothing, so skipping
        // leaves nothing to restore.
        if (!setlocale(LC_NUMERIC, "pt_BR.UTF-8") && !setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("no comma-decimal locale installed");
        const auto v = tarvio::screens::lerValor(QStringLiteral("10,5"));
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // the comma locale to the tests that follow.
        setlocale(LC_NUMERIC, salvo.c_str());
        QVERIFY(v.has_value());
        QCOMPARE(*v, 10.5);
    }

    void classe_data()
    {
        QTest::addColumn<QString>("abv");
        // Held as an int, so that the enum needs no metatype registration to be used as a column.
        QTest::addColumn<int>("classe");
        // Case is ignored, but the whole abbreviation must match. "DINH" is not cash, and the
        // accented "CRÉDITO" falls into Outra while "CREDITO" is credit.
        const QList<std::pair<QStringList, ClasseForma>> grupos = {
            {{"DIN", "din", "Dinheiro", "DINHEIRO"}, ClasseForma::Dinheiro},
            {{"BOL", "boleto"}, ClasseForma::Boleto},
            {{"CART", "Carteira", "car"}, ClasseForma::Carteira},
            {{"CC", "crd", "CREDITO"}, ClasseForma::Credito},
            {{"CD", "DEB", "debito"}, ClasseForma::Debito},
            {{"pix"}, ClasseForma::Pix},
            {{"", "CHQ", "DINH", "CRÉDITO"}, ClasseForma::Outra},
        };
        for (const auto& [abvs, classe] : grupos)
            for (const QString& a : abvs)
                QTest::addRow("%s", qPrintable(a.isEmpty() ? QStringLiteral("(empty)") : a)) << a << int(classe);
    }
    void classe()
    {
        QFETCH(QString, abv);
        QFETCH(int, classe);
        QCOMPARE(int(classeDaForma(abv)), classe);
    }

    void bloqueio_data()
    {
        QTest::addColumn<QString>("abv");
        QTest::addColumn<bool>("trvcarteira");
        QTest::addColumn<bool>("trvboleto");
        QTest::addColumn<bool>("bloqueada");
        // The boleto lock is on in this row, which shows that each flag acts on its own class
        // only; "boleto free" is the mirror case.
        QTest::addRow("carteira free") << "CART" << false << true << false;
        QTest::addRow("carteira locked") << "cart" << true << false << true;
        QTest::addRow("CAR locked") << "CAR" << true << false << true;
        QTest::addRow("CARTEIRA locked") << "Carteira" << true << false << true;
        QTest::addRow("boleto free") << "BOL" << true << false << false;
        QTest::addRow("boleto locked") << "BOLETO" << false << true << true;
        // With both locks on, cash and PIX stay free.
        QTest::addRow("cash never locked") << "DIN" << true << true << false;
        QTest::addRow("pix never locked") << "PIX" << true << true << false;
    }
    void bloqueio()
    {
        QFETCH(QString, abv);
        QFETCH(bool, trvcarteira);
        QFETCH(bool, trvboleto);
        QFETCH(bool, bloqueada);
        QCOMPARE(formaBloqueada(abv, trvcarteira, trvboleto), bloqueada);
    }

    void tecla_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<QStringList>("abvs");
        QTest::addColumn<int>("posicao");
        // Cash appears twice, at positions 2 and 6, so F1 must return the earlier one. Results are
        // zero-based: the "position 3" in the row name is index 2.
        const QStringList lista = {"CC", "CD", "din", "PIX", "BOL", "car", "DINHEIRO"};
        QTest::addRow("F1 finds cash at position 3") << 1 << lista << 2;
        QTest::addRow("F2 credit") << 2 << lista << 0;
        QTest::addRow("F3 debit") << 3 << lista << 1;
        QTest::addRow("F4 carteira by CAR") << 4 << lista << 5;
        QTest::addRow("F5 boleto") << 5 << lista << 4;
        QTest::addRow("F6 pix") << 6 << lista << 3;
        QTest::addRow("first match wins") << 1 << QStringList{"X", "DINHEIRO", "DIN"} << 1;
        QTest::addRow("none found") << 6 << QStringList{"DIN", "CC"} << -1;
        QTest::addRow("F7 is no payment key") << 7 << lista << -1;
        // The empty entry is passed over but still counts as a position, so DIN is found at 1.
        QTest::addRow("missing abbreviation never matches") << 1 << QStringList{"", "DIN"} << 1;
    }
    void tecla()
    {
        QFETCH(int, tecla);
        QFETCH(QStringList, abvs);
        QFETCH(int, posicao);
        QCOMPARE(formaDaTecla(tecla, abvs), posicao);
    }

    void coberto_data()
    {
        QTest::addColumn<double>("restante");
        QTest::addColumn<bool>("cobre");
        QTest::addRow("nothing owed") << 0.0 << true;
        QTest::addRow("half a centavo") << 0.005 << true;
        // The tolerance itself still counts as covered, so a rounding residue below one centavo
        // does not hold up a sale, while a whole centavo does.
        QTest::addRow("at the tolerance") << 0.009 << true;
        QTest::addRow("one centavo") << 0.01 << false;
        QTest::addRow("much owed") << 37.5 << false;
    }
    void coberto()
    {
        QFETCH(double, restante);
        QFETCH(bool, cobre);
        QCOMPARE(tarvio::screens::coberto(restante), cobre);
    }

    void formatos()
    {
        QCOMPARE(valorParaDigitar(37.5), QStringLiteral("37,50"));
        QCOMPARE(valorParaDigitar(0), QStringLiteral("0,00"));
        // Rounded to two decimals and written without a thousands point, unlike the grouped
        // amounts lerValor also accepts.
        QCOMPARE(valorParaDigitar(1234.567), QStringLiteral("1234,57"));
        QCOMPARE(dataIso(QDate(2027, 1, 15)), QStringLiteral("2027-01-15"));
        QCOMPARE(lerDataIso(QStringLiteral("2027-01-15")), QDate(2027, 1, 15));
        QVERIFY(!lerDataIso(QString()).isValid());
        // A date in day-first order gives an invalid QDate, as empty text does, so callers must
        // check isValid().
        QVERIFY(!lerDataIso(QStringLiteral("15/01/2027")).isValid());
    }
};

QTEST_GUILESS_MAIN(TestPaymentRules)
#include "tst_paymentrules.moc"
