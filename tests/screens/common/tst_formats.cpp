// Money and quantity texts.
#include "screens/common/Formats.h"

#include <QTest>
#include <limits>

using namespace tarvio::screens;

// Compares money and quantity texts with exact expected strings. Each table method supplies rows
// of a number and its text, and the test of the same name runs once per row. The rows centre on
// rounding ties, signs and grouping, and a last test holds the QML functions to the C++ ones.
class TestFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void money_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // A no-break space stands between the symbol and the digits. An ordinary space looks the
        // same but fails the comparison.
        const QString nb = QStringLiteral("\u00a0");
        QTest::addRow("zero") << 0.0 << "R$" + nb + "0,00";
        QTest::addRow("cents") << 0.5 << "R$" + nb + "0,50";
        QTest::addRow("hundreds") << 999.99 << "R$" + nb + "999,99";
        QTest::addRow("thousand grouped") << 1234.5 << "R$" + nb + "1.234,50";
        QTest::addRow("millions grouped") << 1234567.891 << "R$" + nb + "1.234.567,89";
        QTest::addRow("negative leading minus") << -12.3 << "-R$" + nb + "12,30";
        QTest::addRow("negative thousands") << -1000.0 << "-R$" + nb + "1.000,00";
        // 0.125 is exactly 1/8 in binary, so this is a true tie.
        QTest::addRow("exact tie rounds away") << 0.125 << "R$" + nb + "0,13";
        // The nearest double to 1.005 lies slightly below it, so it rounds down.
        QTest::addRow("binary below tie") << 1.005 << "R$" + nb + "1,00";
        // Rounding has to come before grouping: the carry creates the fourth digit that needs the
        // dot.
        QTest::addRow("carry into thousands") << 999.995 << "R$" + nb + "1.000,00";
        // The sign follows the rounded value, so an amount that rounds to zero loses its minus.
        QTest::addRow("tiny negative is zero") << -0.001 << "R$" + nb + "0,00";
        QTest::addRow("negative zero") << -0.0 << "R$" + nb + "0,00";
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "R$" + nb + "—";
    }
    void money()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatMoney(value), expected);
    }

    void qtde_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("whole") << 2.0 << "2";
        QTest::addRow("zero") << 0.0 << "0";
        QTest::addRow("large whole no grouping") << 12345.0 << "12345";
        QTest::addRow("negative whole") << -3.0 << "-3";
        QTest::addRow("half") << 1.5 << "1,500";
        QTest::addRow("quarter") << 0.25 << "0,250";
        QTest::addRow("rounded to three") << 0.33333 << "0,333";
        // 0.0625 is exactly 1/16, a true tie at the third decimal.
        QTest::addRow("tie rounds away") << 0.0625 << "0,063";
        // The unrounded value decides whether decimals are shown: 1.9999 keeps three after
        // rounding to 2, while 2.0 prints as "2".
        QTest::addRow("rounds up to whole") << 1.9999 << "2,000";
        QTest::addRow("negative fraction") << -1.25 << "-1,250";
    }
    void qtde()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatQtde(value), expected);
    }

    // The QML singleton gives the same texts as the C++ functions.
    void qmlFaceAgrees()
    {
        QCOMPARE(Format::money(1234.5), formatMoney(1234.5));
        QCOMPARE(Format::qtde(0.25), formatQtde(0.25));
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
