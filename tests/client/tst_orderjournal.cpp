// The order journal: what each terminal still owes the production printers for a slip, after adds,
// adds again, reductions, removals, printed tickets and moves, with two terminals serving one slip, each
// keeping its own record; and that it survives a reopen.
#include "client/OrderJournal.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvio::client;

namespace {

// "10:2 11:-1": line 10 owes an order of 2, line 11 a cancellation of 1; "" owes nothing.
QString descrever(const QList<OrderJournal::Pendente>& lista)
{
    QStringList partes;
    for (const auto& p : lista)
        partes << QStringLiteral("%1:%2").arg(p.coditm).arg(p.delta);
    return partes.join(u' ');
}

} // namespace

class TestOrderJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps, one terminal letter each (A or B, the same slip 500):
    //   A+10:2   A added 2 to line 10        A-10:1   A took 1 off line 10 (a removal takes all it held)
    //   A!       A's tickets printed everything A owed
    // The expected texts are what A and B still owe afterwards.
    void owed_data()
    {
        QTest::addColumn<QString>("passos");
        QTest::addColumn<QString>("deveA");
        QTest::addColumn<QString>("deveB");
        QTest::addRow("add") << "A+10:2" << "10:2" << "";
        QTest::addRow("add, sent") << "A+10:2 A!" << "" << "";
        QTest::addRow("add again to the same line, only the new part") << "A+10:2 A! A+10:1" << "10:1" << "";
        QTest::addRow("add again before sending: one order of both") << "A+10:2 A+10:1" << "10:3" << "";
        QTest::addRow("reduce after sending: cancel the difference") << "A+10:3 A! A-10:1" << "10:-1" << "";
        QTest::addRow("remove after sending: cancel all") << "A+10:2 A! A-10:2" << "10:-2" << "";
        QTest::addRow("reduce before sending: order what is left") << "A+10:3 A-10:1" << "10:2" << "";
        QTest::addRow("remove before sending: nothing") << "A+10:2 A-10:2" << "" << "";
        QTest::addRow("cancel printed, then added again") << "A+10:3 A! A-10:2 A! A+10:1" << "10:1" << "";
        QTest::addRow("fractional quantity") << "A+10:0.5 A! A+10:0.25" << "10:0.25" << "";
        QTest::addRow("two terminals print only their own adds")
            << "A+10:2 B+11:1 B+10:1" << "10:2" << "10:1 11:1";
        QTest::addRow("two terminals, one sends")
            << "A+10:2 B+11:1 A!" << "" << "11:1";
        QTest::addRow("B reduces a line A sent: B prints the cancellation, A nothing")
            << "A+10:3 A! B-10:1" << "" << "10:-1";
        QTest::addRow("B's cancellation printed") << "A+10:3 A! B-10:1 B!" << "" << "";
        QTest::addRow("several lines in line order") << "A+12:1 A+10:2 A! A+11:4 A-12:1" << "11:4 12:-1" << "";
    }
    void owed()
    {
        QFETCH(QString, passos);
        QFETCH(QString, deveA);
        QFETCH(QString, deveB);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TerminalRecord regA(dir.filePath(QStringLiteral("a.sqlite")));
        TerminalRecord regB(dir.filePath(QStringLiteral("b.sqlite")));
        OrderJournal a(regA), b(regB);
        constexpr qint64 kFicha = 500;
        for (const QString& passo : passos.split(u' ', Qt::SkipEmptyParts)) {
            OrderJournal& j = passo.at(0) == u'A' ? a : b;
            if (passo.at(1) == u'!') {
                j.marcarEnviados(kFicha, j.pendentes(kFicha), {});
                continue;
            }
            const QStringList campos = passo.mid(2).split(u':');
            const qint64 coditm = campos.at(0).toLongLong();
            const double qtde = campos.at(1).toDouble();
            j.registrar(kFicha, coditm, 1000 + coditm, QStringLiteral("Produto %1").arg(coditm),
                        passo.at(1) == u'+' ? qtde : -qtde);
        }
        QCOMPARE(descrever(a.pendentes(kFicha)), deveA);
        QCOMPARE(descrever(b.pendentes(kFicha)), deveB);
        // Another slip is untouched.
        QVERIFY(a.pendentes(kFicha + 1).isEmpty());
    }

    // A move carries what was announced along with the line: neither slip owes a ticket for it, and an
    // unannounced line still owes its order on the slip it went to.
    void moveCarriesAnnouncedQuantity_data()
    {
        QTest::addColumn<bool>("enviado");
        QTest::addColumn<double>("movida");
        QTest::addColumn<QString>("deveOrigem");
        QTest::addColumn<QString>("deveDestino");
        QTest::addRow("sent, whole line") << true << 3.0 << "" << "";
        QTest::addRow("sent, part of the line") << true << 1.0 << "" << "";
        QTest::addRow("not sent, whole line") << false << 3.0 << "" << "90:3";
        QTest::addRow("not sent, part") << false << 1.0 << "10:2" << "90:1";
    }
    void moveCarriesAnnouncedQuantity()
    {
        QFETCH(bool, enviado);
        QFETCH(double, movida);
        QFETCH(QString, deveOrigem);
        QFETCH(QString, deveDestino);
        QTemporaryDir dir;
        TerminalRecord reg(dir.filePath(QStringLiteral("t.sqlite")));
        OrderJournal j(reg);
        j.registrar(1, 10, 7, QStringLiteral("Suco"), 3);
        if (enviado)
            j.marcarEnviados(1, j.pendentes(1), {});
        j.mover(1, 10, 2, 90, movida);
        QCOMPARE(descrever(j.pendentes(1)), deveOrigem);
        QCOMPARE(descrever(j.pendentes(2)), deveDestino);
        // Taking the moved line off the target later cancels what was announced of it.
        if (enviado) {
            j.registrar(2, 90, 7, QStringLiteral("Suco"), -movida);
            QCOMPARE(descrever(j.pendentes(2)), QStringLiteral("90:%1").arg(-movida));
        }
    }

    // The last sending's tickets, per slip, and everything kept across a reopen of the file.
    void lastSendingSurvivesReopen()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("t.sqlite"));
        {
            TerminalRecord reg(arquivo);
            OrderJournal j(reg);
            j.registrar(1, 10, 7, QStringLiteral("Suco"), 2);
            j.marcarEnviados(1, j.pendentes(1), {{QStringLiteral("bar"), QStringLiteral("80mm"), QStringLiteral("primeiro")}});
            j.registrar(1, 11, 8, QStringLiteral("Prato"), 1);
            j.registrar(2, 20, 8, QStringLiteral("Prato"), 1);
            j.marcarEnviados(2, j.pendentes(2), {{QStringLiteral("cozinha"), QStringLiteral("58mm"), QStringLiteral("outra")}});
            j.marcarEnviados(1, j.pendentes(1),
                             {{QStringLiteral("cozinha"), QStringLiteral("80mm"), QStringLiteral("a")},
                              {QStringLiteral("bar"), QStringLiteral("58mm"), QStringLiteral("b")}});
            j.registrar(1, 10, 7, QStringLiteral("Suco"), -1);
        }
        TerminalRecord reg(arquivo);
        OrderJournal j(reg);
        QCOMPARE(descrever(j.pendentes(1)), QStringLiteral("10:-1"));
        const auto ult = j.ultimoEnvio(1);
        QCOMPARE(ult.size(), 2);
        QCOMPARE(ult.at(0).fila, QStringLiteral("cozinha"));
        QCOMPARE(ult.at(0).dados, QStringLiteral("a"));
        QCOMPARE(ult.at(1).largura, QStringLiteral("58mm"));
        QCOMPARE(j.ultimoEnvio(2).size(), 1);
        QVERIFY(j.ultimoEnvio(3).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrderJournal)
#include "tst_orderjournal.moc"
