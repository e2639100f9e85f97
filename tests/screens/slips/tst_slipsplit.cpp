// "Dividir por N pessoas": equal parts add up to the total to the centavo with the remainder on the
// first parts, and the parts of a slip's lines add up to each line exactly.
#include "screens/slips/SlipSplit.h"

#include <QHash>
#include <QTest>

#include <cmath>

using namespace tarvio;
using screens::partesIguais;

Q_DECLARE_METATYPE(QList<qint64>)

class TestSlipSplit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equalParts_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<qint64>>("centavos");
        QTest::addRow("0,01 by 2") << 0.01 << 2 << QList<qint64>{1, 0};
        QTest::addRow("0,01 by 3") << 0.01 << 3 << QList<qint64>{1, 0, 0};
        QTest::addRow("0,02 by 3") << 0.02 << 3 << QList<qint64>{1, 1, 0};
        QTest::addRow("0,01 by 7") << 0.01 << 7 << QList<qint64>{1, 0, 0, 0, 0, 0, 0};
        QTest::addRow("10,00 by 2") << 10.0 << 2 << QList<qint64>{500, 500};
        QTest::addRow("10,00 by 3") << 10.0 << 3 << QList<qint64>{334, 333, 333};
        QTest::addRow("10,01 by 3") << 10.01 << 3 << QList<qint64>{334, 334, 333};
        QTest::addRow("100,00 by 7") << 100.0 << 7 << QList<qint64>{1429, 1429, 1429, 1429, 1428, 1428, 1428};
        QTest::addRow("47,80 by 7") << 47.8 << 7 << QList<qint64>{683, 683, 683, 683, 683, 683, 682};
        QTest::addRow("0,00 by 2") << 0.0 << 2 << QList<qint64>{0, 0};
        QTest::addRow("one part") << 12.34 << 1 << QList<qint64>{1234};
        QTest::addRow("no parts") << 12.34 << 0 << QList<qint64>{};
    }
    void equalParts()
    {
        QFETCH(double, total);
        QFETCH(int, n);
        QFETCH(QList<qint64>, centavos);
        const QList<qint64> partes = screens::partesIguaisCentavos(total, n);
        QCOMPARE(partes, centavos);
        qint64 soma = 0;
        for (qint64 p : partes)
            soma += p;
        if (n > 0)
            QCOMPARE(soma, qint64(std::llround(total * 100)));
    }

    // Every line's parts, over k = 1..n, give the line back to the thousandth; the first parts carry
    // the remainder; a line too small for every part is left out of the later ones.
    void linesSplitExactly_data()
    {
        QTest::addColumn<int>("n");
        QTest::addRow("2") << 2;
        QTest::addRow("3") << 3;
        QTest::addRow("7") << 7;
    }
    void linesSplitExactly()
    {
        QFETCH(int, n);
        client::Venda v;
        v.cod = 77;
        for (const auto& [cod, qtde] : {std::pair<qint64, double>{501, 4}, {502, 1}, {503, 0.25}, {504, 0.005}}) {
            client::ItemVenda i;
            i.cod = cod;
            i.qtde = qtde;
            v.itens.append(i);
        }
        QHash<qint64, qint64> soma;
        QHash<qint64, qint64> primeira;
        for (int k = 1; k <= n; ++k) {
            for (const screens::ParteMovida& p : screens::parteDaFicha(v, n, k)) {
                const qint64 m = std::llround(p.qtde * 1000);
                QVERIFY(m > 0);
                soma[p.coditm] += m;
                if (k == 1)
                    primeira[p.coditm] = m;
                QVERIFY2(m <= primeira.value(p.coditm), "a later part never gets more than the first");
            }
        }
        for (const client::ItemVenda& i : v.itens)
            QCOMPARE(soma.value(i.cod), qint64(std::llround(i.qtde * 1000)));
        QCOMPARE(primeira.value(502), qint64(std::llround(1000.0 / n + 0.4999)));
        QVERIFY(screens::parteDaFicha(v, n, 0).isEmpty());
        QVERIFY(screens::parteDaFicha(v, n, n + 1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSlipSplit)
#include "tst_slipsplit.moc"
