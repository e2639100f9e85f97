// The production printers on the configuration screen: edits stored by "Salvar", a set-up that cannot be
// saved refused with its reason (nothing stored), and a damaged stored text shown and never overwritten
// until the operator starts over.
#include "screens/config/ProductionPrintersViewModel.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using screens::ProductionPrintersViewModel;

namespace {

// The key the view-model stores under, so a test can plant or read the raw text in the settings
// without going through the screen.
const QString kKey = QString::fromLatin1(printing::ProducaoConfig::kKey);

} // namespace

// Each test builds its own ScreenFixture, so nothing stored by one reaches another. The outcome is
// judged by the text held in the fixture's settings as well as by what the view-model reports.
class TestProductionPrinters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editedAndSaved()
    {
        ScreenFixture f;
        ProductionPrintersViewModel vm;
        vm.setContext(&f.build());
        QVERIFY(vm.impressoras().isEmpty());
        vm.adicionar();
        vm.adicionar();
        // The outer spaces are there to be dropped: the stored queue must be "fila-cozinha".
        vm.setFila(0, QStringLiteral(" fila-cozinha "));
        // Comma and semicolon both separate codes, with or without a space: "2, 4;5" is stored as
        // 2, 4, 5 and later shown as "2, 4, 5".
        vm.setGrupos(0, QStringLiteral("2, 4;5"));
        vm.setFila(1, QStringLiteral("fila-bar"));
        vm.setLargura(1, QStringLiteral("58mm"));
        vm.setGrupos(1, QStringLiteral("1"));
        vm.setEnviarAoSair(true);
        QVERIFY(vm.salvar());
        QString erro;
        const auto lida = printing::ProducaoConfig::fromJsonText(f.settings->value(kKey).value_or(QString()), &erro);
        QVERIFY2(lida, qPrintable(erro));
        QCOMPARE(lida->impressoras.size(), 2);
        // No name was typed. The first two printers added are called "Cozinha" and "Bar" by
        // position, not after their queue; the refusal messages below rely on the same names.
        QCOMPARE(lida->impressoras.at(0).nome, QStringLiteral("Cozinha"));
        QCOMPARE(lida->impressoras.at(0).fila, QStringLiteral("fila-cozinha"));
        QCOMPARE(lida->impressoras.at(0).grupos, (QList<qint64>{2, 4, 5}));
        QCOMPARE(lida->impressoras.at(1).nome, QStringLiteral("Bar"));
        QCOMPARE(lida->impressoras.at(1).largura, QStringLiteral("58mm"));
        QVERIFY(lida->enviarAoSair);
        QVERIFY(lida->ativa());

        // Shown again from what was stored.
        ProductionPrintersViewModel outra;
        // Reuses the context made by build() above, so the second view-model reads the settings
        // the first one saved to.
        outra.setContext(f.context.get());
        QCOMPARE(outra.impressoras().value(0).toMap().value("grupos").toString(), QStringLiteral("2, 4, 5"));
    }

    // Only the second printer varies; the first always has queue "c" and group 2. Each row breaks
    // a single rule, so the expected message can have one cause.
    void refusedSetUpsStoreNothing_data()
    {
        QTest::addColumn<QString>("grupos2");
        QTest::addColumn<QString>("fila2");
        QTest::addColumn<QString>("erro");
        // One unreadable code refuses the whole list, even though the 1 before it is valid.
        QTest::addRow("group codes unreadable") << "1, bebidas" << "q"
            << "Grupos de \"Bar\": use os códigos dos grupos separados por vírgula (ex: 1, 4).";
        QTest::addRow("group on both printers") << "2" << "q"
            << "O grupo 2 está em \"Cozinha\" e em \"Bar\"; cada grupo vai a uma impressora só.";
        QTest::addRow("no queue") << "1" << ""
            << "Informe a fila de impressão de \"Bar\".";
    }
    void refusedSetUpsStoreNothing()
    {
        QFETCH(QString, grupos2);
        QFETCH(QString, fila2);
        QFETCH(QString, erro);
        ScreenFixture f;
        // A valid text is stored first, so the final comparison proves it was left exactly as it
        // was, not merely that nothing new appeared.
        f.settings->setValue(kKey, QStringLiteral(R"({"impressoras":[],"enviarAoSair":false})"));
        ProductionPrintersViewModel vm;
        vm.setContext(&f.build());
        vm.adicionar();
        vm.setFila(0, QStringLiteral("c"));
        vm.setGrupos(0, QStringLiteral("2"));
        vm.adicionar();
        vm.setFila(1, fila2);
        vm.setGrupos(1, grupos2);
        QVERIFY(!vm.salvar());
        QCOMPARE(vm.erro(), erro);
        QCOMPARE(f.context->notifications().entries().last().text, erro);
        QCOMPARE(f.settings->value(kKey), std::optional<QString>(QStringLiteral(R"({"impressoras":[],"enviarAoSair":false})")));
    }

    void damagedTextIsKeptUntilStartedOver()
    {
        ScreenFixture f;
        // This is well-formed JSON whose printer has only a name, so the damage lies in the
        // content, not the syntax.
        const QString danificado = QStringLiteral(R"({"impressoras":[{"nome":"Bar"}]})");
        f.settings->setValue(kKey, danificado);
        ProductionPrintersViewModel vm;
        vm.setContext(&f.build());
        QVERIFY(vm.danificada());
        QVERIFY(vm.erro().startsWith(QStringLiteral("A configuração das impressoras de produção está danificada")));
        vm.adicionar(); // refused while damaged
        QVERIFY(vm.impressoras().isEmpty());
        QVERIFY(vm.salvar()); // the rest of the screen saves; this text stays
        QCOMPARE(f.settings->value(kKey), std::optional<QString>(danificado));

        // Starting over lifts the refusal to write: the next salvar replaces the damaged text with
        // a readable set-up that has no printers.
        vm.recomecar();
        QVERIFY(!vm.danificada());
        QVERIFY(vm.salvar());
        QString erro;
        const auto lida = printing::ProducaoConfig::fromJsonText(f.settings->value(kKey).value_or(QString()), &erro);
        QVERIFY(lida);
        QVERIFY(lida->impressoras.isEmpty());
    }
};

QTEST_MAIN(TestProductionPrinters)
#include "tst_productionprinters.moc"
