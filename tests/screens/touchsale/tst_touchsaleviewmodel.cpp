// The sale screen's rules against the real client core over a scripted host bridge: exact command
// sequences and parameters, messages, serialised sale commands, keys and quantity-first mode.
#include "screens/touchsale/TouchSaleViewModel.h"

#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/ContingencySettings.h"
#include "client/SettingsStore.h"
#include "client/TerminalRecord.h"
#include "screens/contingency/ContingencyListViewModel.h"
#include "screens/payment/PaymentViewModel.h"
#include "screens/payment/SaleFinalizer.h"
#include "screens/common/Formats.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::testing::FakeHostBridge;

namespace {

// Builds a register whose open flag follows from ctrl. With a control number, as in caixa(1, 10),
// it is open; with nullopt it is chosen but closed, which is the state addFailures needs for its
// "register not open" row.
client::CaixaSelecionado caixa(qint64 cod, std::optional<qint64> ctrl)
{
    client::CaixaSelecionado c;
    c.cod = cod;
    c.codctrlcx = ctrl;
    c.aberto = ctrl.has_value();
    return c;
}

// A sale screen ready to sell, with no sale started. The fixture's numbers come back in the
// expected parameters: user 5 becomes codfun when no seller is chosen, register 1 becomes codcx
// and its control number 10 becomes codctrlcx. Changing one here means changing the expected JSON
// in the tests.
struct Sale : ClientFixture {
    screens::TouchSaleViewModel vm;

    Sale()
    {
        vm.setContext(&context);
        session.setAuth(QStringLiteral("tok"), QStringLiteral("Mercadinho"), QStringLiteral("caixa"), 5);
        session.setCaixa(caixa(1, 10));
    }

    // Runs the event loop until the screen has no command left to finish. Call it after an action
    // and before looking at commands, messages or the session, because the replies arrive through
    // the event loop and not inside the call that asked for them.
    void esperar()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 10000);
    }

    void abrirVendaExistente(qint64 cod = 77)
    {
        session.setCodVenda(cod);
        // The code and the contents are set separately because the session holds them apart: after
        // a refused read, a sale may have a code and still no contents, as in addFailures cases 5
        // and 6.
        session.setVenda(client::normalizarVenda(venda(cod, 4.0, {501, 502})));
    }
};

// A sale screen whose station sells in contingency, over a journal in a file of its own.
struct Contingencia {
    // The order of these members matters. The directory must exist before the record opens its
    // file in it, the journal is built on the record, and the sender takes the sale's server and
    // the journal. Destruction runs backwards, so the sender goes before the sale and the
    // directory goes last.
    QTemporaryDir dir;
    client::TerminalRecord registro{dir.filePath(QStringLiteral("terminal.sqlite"))};
    client::ContingencyJournal journal{registro};
    Sale sale;
    client::ContingencySender sender{sale.server, journal};

    // Selling without the back office needs the parameters beforehand, since nothing can be asked
    // later. The values 12 and 4 set here are the ones the journal test expects as codcli and
    // codlcstq. The sender is attached to the context before the station setting is switched on.
    Contingencia()
    {
        client::Parametros p;
        p.raw = client::json{{"idclientepadrao", 12}, {"nomeclipadrao", "Consumidor Final"}, {"idlcstq", 4}};
        sale.session.setParametros(p);
        sale.session.resetVenda();
        sale.context.setContingencia(&sender);
        ativar(true);
    }
    // The sender is destroyed before the sale, because it is declared after it. Clearing the
    // pointer first keeps the context from holding the address of an object that is gone while the
    // sale is being torn down.
    ~Contingencia() { sale.context.setContingencia(nullptr); }
    // Writes the station's setting through the same settings object the screen reads. No reload
    // call follows, so tests that switch it and ask for botaoContingencia() at once also check
    // that the screen uses the current value.
    void ativar(bool ativa)
    {
        client::ContingenciaConfig config;
        config.setAtiva(ativa);
        sale.settings.setValue(client::ContingenciaConfig::kKey, config.toJsonText());
    }
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs each function once per row of
// the _data slot with its name. Each test builds its own Sale or Contingencia, so no session,
// script or message carries over from one row to the next.
class TestTouchSaleViewModel : public QObject {
    Q_OBJECT

private slots:
    void firstAddOnAReusedSaleEmptiesItFirst()
    {
        Sale s;
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        // Replies scripted for one command are handed out in the order they were scripted. The
        // first read shows the two old lines, which drives the two removals; the second is the
        // read after the add and gives the final total of 20.0.
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 20.0, {503})));
        s.bridge.scriptValue("pdv.removerItem", okReply());
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 2);
        // Checked before the event loop runs: the product being added is marked inside the call
        // itself, so the screen can show it at once. It is null again when the work is over, here
        // and after the failures in addFailures.
        QCOMPARE(s.vm.produtoAdicionando(), QVariant(qint64(9)));
        s.esperar();

        QCOMPARE(s.comandos(), (QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.removerItem", "pdv.removerItem",
                                            "pdv.adicionarItem", "pdv.obterVenda"}));
        QCOMPARE(s.params("pdv.obterVenda"), json({{"codvnd", 77}}));
        // The second argument picks which sending of the command to look at, counting from 0, so
        // the removals are checked in the order of the lines in the sale that was read.
        QCOMPARE(s.params("pdv.removerItem", 0), json({{"codvnd", 77}, {"coditm", 501}}));
        QCOMPARE(s.params("pdv.removerItem", 1), json({{"codvnd", 77}, {"coditm", 502}}));
        QCOMPARE(s.params("pdv.adicionarItem"), json({{"codvnd", 77}, {"codprod", 9}, {"qtde", 2.0}}));
        QCOMPARE(s.session.codVendaAtual(), std::optional<qint64>(77));
        QVERIFY(s.session.vendaAtual());
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 20.0);
        QCOMPARE(s.session.vendaAtual()->itens.size(), 1);
        QVERIFY(s.vm.produtoAdicionando().isNull());
        QVERIFY(s.textos().isEmpty());
    }

    // With a sale already in the session, the add goes out alone: no opening, and above all no
    // emptying, since the lines there now belong to this customer. The read afterwards replaces
    // the contents, from two lines to three.
    void secondAddReusesTheOpenSale()
    {
        Sale s;
        s.abrirVendaExistente();
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 6.0, {501, 502, 503})));
        s.vm.adicionarComPreco(QVariant::fromValue(produto(9, "Café")), 1, 4.5);
        s.esperar();
        QCOMPARE(s.comandos(), (QStringList{"pdv.adicionarItem", "pdv.obterVenda"}));
        QCOMPARE(s.session.vendaAtual()->itens.size(), 3);
    }

    // Who goes into the opening command. For codcli a chosen customer comes first, then the
    // default from the parameters, then 0. For codfun a chosen seller comes first, then the
    // signed-in user. With customer 7 and default 12, codcli is 7; without the choice it is 12.
    void openingParameters_data()
    {
        QTest::addColumn<qint64>("cliente");      // 0: none chosen
        QTest::addColumn<qint64>("clientePadrao"); // -1: no parameters at all
        QTest::addColumn<qint64>("vendedor");
        QTest::addColumn<qint64>("usuario");
        QTest::addColumn<qint64>("codcli");
        QTest::addColumn<qint64>("codfun");
        QTest::addRow("default customer, user as seller") << 0ll << 12ll << 0ll << 5ll << 12ll << 5ll;
        QTest::addRow("chosen customer wins") << 7ll << 12ll << 0ll << 5ll << 7ll << 5ll;
        QTest::addRow("chosen seller wins") << 0ll << 12ll << 9ll << 5ll << 12ll << 9ll;
        QTest::addRow("nothing known") << 0ll << -1ll << 0ll << 0ll << 0ll << 0ll;
        QTest::addRow("parameters without default") << 0ll << 0ll << 0ll << 3ll << 0ll << 3ll;
    }
    void openingParameters()
    {
        QFETCH(qint64, cliente);
        QFETCH(qint64, clientePadrao);
        QFETCH(qint64, vendedor);
        QFETCH(qint64, usuario);
        QFETCH(qint64, codcli);
        QFETCH(qint64, codfun);
        Sale s;
        // Replaces the user the fixture signed in, so that the row's own number, including 0 for
        // "nothing known", is the one that stands in for a missing seller.
        s.session.setAuth(QStringLiteral("tok"), QStringLiteral("M"), QStringLiteral("u"), usuario);
        // A default of 0 still sets parameters, holding the value 0, while -1 leaves the session
        // without parameters. Both must lead to codcli 0, but by different paths, so the test is
        // on >= 0 and not on > 0.
        if (clientePadrao >= 0) {
            client::Parametros p;
            p.raw = json{{"idclientepadrao", clientePadrao}};
            s.session.setParametros(p);
        }
        if (cliente > 0) {
            client::Cliente c;
            c.cod = cliente;
            c.nome = QStringLiteral("Ana");
            s.session.setCliente(c);
        }
        // Called for every row, also with seller 0. A code of 0 counts as no seller even though a
        // name comes with it, and the user's number is sent in its place.
        s.session.setVendedor(vendedor, QStringLiteral("V"));
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 80}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(80, 0, {})));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(1, "Pão")), 1);
        s.esperar();
        QCOMPARE(s.params("pdv.abrirVenda"),
                 json({{"codcx", 1}, {"codctrlcx", 10}, {"codcli", codcli}, {"codfun", codfun}}));
    }

    // The expected parameters are whole JSON texts so that a missing vlrunit can be stated as well
    // as a present one. A price of 0 from the dialog must leave the key out: sending "vlrunit": 0
    // would be a different request from sending no price.
    void unitPriceOnlyFromTheDialog_data()
    {
        QTest::addColumn<bool>("doDialogo");
        QTest::addColumn<double>("preco");
        QTest::addColumn<QString>("params");
        QTest::addRow("dialog, table price") << true << 4.5 << R"({"codvnd":77,"codprod":9,"qtde":3.0,"vlrunit":4.5})";
        QTest::addRow("dialog, price 0 sends none") << true << 0.0 << R"({"codvnd":77,"codprod":9,"qtde":3.0})";
        QTest::addRow("Enter or scan: never") << false << 0.0 << R"({"codvnd":77,"codprod":9,"qtde":3.0})";
    }
    void unitPriceOnlyFromTheDialog()
    {
        QFETCH(bool, doDialogo);
        QFETCH(double, preco);
        QFETCH(QString, params);
        Sale s;
        s.abrirVendaExistente();
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 1, {501})));
        // The two entry points differ in the price alone. The dialog passes the one it showed,
        // while the direct add has no price argument, so a price slipping into its command could
        // only come from the product itself.
        if (doDialogo)
            s.vm.adicionarComPreco(QVariant::fromValue(produto(9, "Café")), 3, preco);
        else
            s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 3);
        s.esperar();
        // Object equality needs the same set of keys on both sides, so an unexpected vlrunit fails
        // here as surely as a wrong quantity.
        QCOMPARE(s.params("pdv.adicionarItem"), json::parse(params.toStdString()));
    }

    // Each row gives the situation, the one message it must show, the commands that went out
    // before the failure and whether the sale's code stays in the session. The code is kept once
    // the opening has succeeded, so that the next add can go on with that sale instead of opening
    // another.
    void addFailures_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<bool>("codigoGuardado");
        QTest::addRow("no register") << 0 << "Nenhum caixa selecionado. Faça login novamente." << QStringList{} << false;
        QTest::addRow("register not open")
            << 1 << "O caixa não está aberto. Realize a abertura de caixa antes de iniciar vendas." << QStringList{}
            << false;
        QTest::addRow("opening refused with message") << 2 << "Caixa bloqueado" << QStringList{"pdv.abrirVenda"} << false;
        QTest::addRow("opening refused without message") << 3 << "Erro ao abrir venda" << QStringList{"pdv.abrirVenda"}
                                                         << false;
        // A positive answer without a sale code is as useless as a refusal, because every later
        // command needs codvnd. It therefore ends with the same message and nothing more is sent.
        QTest::addRow("opening ok but no code") << 4 << "Erro ao abrir venda" << QStringList{"pdv.abrirVenda"} << false;
        QTest::addRow("add refused with message")
            << 5 << "Produto inativo" << QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.adicionarItem"} << true;
        QTest::addRow("add refused without message")
            << 6 << "Erro ao adicionar item" << QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.adicionarItem"}
            << true;
        QTest::addRow("command failed with a text")
            << 7 << "Resposta vazia do servidor" << QStringList{"pdv.abrirVenda"} << false;
        // A refusal and an outright failure have different fallback texts. When the command fails
        // with an empty text the message is "Erro ao adicionar produto", whereas a refusal without
        // a message names the step, as in "Erro ao abrir venda".
        QTest::addRow("command failed without a text")
            << 8 << "Erro ao adicionar produto" << QStringList{"pdv.abrirVenda"} << false;
    }
    void addFailures()
    {
        QFETCH(int, caso);
        QFETCH(QString, mensagem);
        QFETCH(QStringList, comandos);
        QFETCH(bool, codigoGuardado);
        Sale s;
        if (caso == 0)
            s.session.setCaixa(std::nullopt);
        if (caso == 1)
            s.session.setCaixa(caixa(1, std::nullopt));
        if (caso == 2)
            s.bridge.scriptValue("pdv.abrirVenda", refusal("Caixa bloqueado"));
        if (caso == 3)
            s.bridge.scriptValue("pdv.abrirVenda", refusal());
        if (caso == 4)
            s.bridge.scriptValue("pdv.abrirVenda", okReply());
        // The read after the opening is refused as well, and the add must still go out: a new sale
        // that could not be read does not stop the selling. The refused add is then the last
        // command, with no read after it.
        if (caso >= 5 && caso <= 6) {
            s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
            s.bridge.scriptValue("pdv.obterVenda", refusal());
            s.bridge.scriptValue("pdv.adicionarItem", caso == 5 ? refusal("Produto inativo") : refusal());
        }
        if (caso == 7)
            s.bridge.scriptFailure("pdv.abrirVenda", QStringLiteral("Resposta vazia do servidor"));
        if (caso == 8)
            s.bridge.scriptFailure("pdv.abrirVenda", QString());

        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 1);
        s.esperar();
        QCOMPARE(s.comandos(), comandos);
        // The comparison is with a list of exactly one text. In cases 5 and 6 this also proves
        // that the refused read stays silent and that the refused add alone is reported.
        QCOMPARE(s.textos(), QStringList{mensagem});
        QCOMPARE(s.notifications.entries().constFirst().kind, client::Notifications::Kind::Error);
        QCOMPARE(s.session.codVendaAtual().has_value(), codigoGuardado);
        QVERIFY(s.vm.produtoAdicionando().isNull());
    }

    // Two quick taps before the first answer arrives. Without the queue, both adds would find no
    // sale code and each would open a sale; in the queue, the second starts when the first is done
    // and finds code 77 in the session.
    void twoAddsFiredTogetherOpenOneSale()
    {
        Sale s;
        // While held, commands are recorded when sent but their replies wait. That freezes the
        // screen in the middle of its work, so the test can look at what has gone out and what has
        // not.
        s.bridge.hold(true);
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 0, {})));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(1, "Pão")), 1);
        s.vm.adicionarDireto(QVariant::fromValue(produto(2, "Leite")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        QCOMPARE(s.comandos(), QStringList{"pdv.abrirVenda"}); // the second add waits its turn
        // One release is not enough, since each answer lets the next command go out and that one
        // is held too. The loop releases and runs the events in turn until the queue is empty.
        while (s.vm.ocupado()) {
            s.bridge.releaseAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.comandos().count("pdv.abrirVenda"), 1);
        QCOMPARE(s.comandos().count("pdv.adicionarItem"), 2);
        // Index 1 is the second add: product 2, in the same sale 77 that the first one opened.
        QCOMPARE(s.params("pdv.adicionarItem", 1), json({{"codvnd", 77}, {"codprod", 2}, {"qtde", 1.0}}));
    }

    // Each change is followed by a read of the sale, and the two form one unit in the queue. If
    // the removal could start while the first read was out, the reads might be answered in the
    // wrong order and the screen would go back to 10.0 with a line already removed.
    void anOlderSaleReadNeverReplacesANewerOne()
    {
        Sale s;
        s.abrirVendaExistente();
        s.bridge.hold(true);
        s.bridge.scriptValue("pdv.alterarItemQtde", okReply());
        s.bridge.scriptValue("pdv.removerItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 10.0, {501, 502})));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 5.0, {501})));

        s.vm.alterarQuantidade(501, 3);
        s.vm.removerItem(502);
        QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        // Answers the quantity change alone. Its read goes out next and is held in turn, which is
        // the moment when the waiting removal could wrongly overtake it.
        s.bridge.releaseOne();
        QTRY_VERIFY_WITH_TIMEOUT(s.comandos().size() == 2, 10000);
        QCOMPARE(s.comandos(), (QStringList{"pdv.alterarItemQtde", "pdv.obterVenda"}));
        // The removal is not sent while the first read is still out.
        QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        QCOMPARE(s.comandos().size(), 2);
        while (s.vm.ocupado()) {
            s.bridge.releaseAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.comandos(),
                 (QStringList{"pdv.alterarItemQtde", "pdv.obterVenda", "pdv.removerItem", "pdv.obterVenda"}));
        QCOMPARE(s.params("pdv.alterarItemQtde"), json({{"codvnd", 77}, {"coditm", 501}, {"qtde", 3.0}}));
        QCOMPARE(s.params("pdv.removerItem"), json({{"codvnd", 77}, {"coditm", 502}}));
        // The first read said 10.0 and the second 5.0. Ending on 5.0 shows that the read made
        // after the last change is the one that stays in the session.
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 5.0);
    }

    // The total tells which cart the screen ends with: 4.0 is the one set up before the removal,
    // 2.0 the one read back from the server, and -1.0 stands for no sale at all.
    void lineChanges_data()
    {
        QTest::addColumn<bool>("comVenda");
        QTest::addColumn<QString>("falha"); // "": answered; "recusa": refused; else the host's failure text
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("textos");
        QTest::addRow("refreshed") << true << "" << QStringList{"pdv.removerItem", "pdv.obterVenda"} << 2.0 << QStringList{};
        QTest::addRow("no sale: nothing sent") << false << "" << QStringList{} << -1.0 << QStringList{};
        // The answer was lost after the request went out: the server may have removed the line.
        QTest::addRow("answer lost: failure shown, sale read back")
            << true << "Resposta vazia do servidor" << QStringList{"pdv.removerItem", "pdv.obterVenda"} << 2.0
            << QStringList{"Resposta vazia do servidor",
                           "Conferido no servidor: a venda 77 tem 1 item, total " + screens::formatMoney(2.0) + "."};
        QTest::addRow("refused: the refusal shown, sale read back")
            << true << "recusa" << QStringList{"pdv.removerItem", "pdv.obterVenda"} << 2.0 << QStringList{"Item não encontrado"};
        // What the screen does next depends on whether the request may have reached the server.
        // This failure means it did not, so the cart is still right and no read is made. After a
        // lost answer or a refusal, the cart may differ from the server's and must be read again.
        QTest::addRow("failed before reaching the server: failure shown, cart kept")
            << true << "Servidor ocupado" << QStringList{"pdv.removerItem"} << 4.0 << QStringList{"Servidor ocupado"};
    }
    void lineChanges()
    {
        QFETCH(bool, comVenda);
        QFETCH(QString, falha);
        QFETCH(QStringList, comandos);
        QFETCH(double, total);
        Sale s;
        if (comVenda)
            s.abrirVendaExistente();
        // Three outcomes are scripted here: a refusal is an answer from the server that says no, a
        // failure is a command that brought no answer, and an empty text means the removal was
        // accepted.
        if (falha == QLatin1String("recusa"))
            s.bridge.scriptValue("pdv.removerItem", refusal("Item não encontrado"));
        else if (!falha.isEmpty())
            s.bridge.scriptFailure("pdv.removerItem", falha);
        else
            s.bridge.scriptValue("pdv.removerItem", okReply());
        // Scripted for every row, also for those that should not read. A read that should not
        // happen would then succeed quietly, and it is the command list and the total that give it
        // away.
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 2.0, {501})));
        s.vm.removerItem(502);
        s.esperar();
        QCOMPARE(s.comandos(), comandos);
        QCOMPARE(s.session.vendaAtual() ? s.session.vendaAtual()->vlrtotliq : -1.0, total);
        QTEST(s.textos(), "textos");
    }

    // The sale may be cleared from the screen when the cancellation is known to have happened,
    // either from the answer or from the sale read back. In every other row it must stay, with its
    // code and view, because the server may still hold it open.
    void cancelling_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QString>("resposta"); // "ok", "erro" (a refusal) or "falha" (failed outright)
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<bool>("reiniciada");
        QTest::addColumn<QStringList>("textos");
        QTest::addRow("no") << false << "ok" << QStringList{} << false << QStringList{};
        QTest::addRow("yes") << true << "ok" << QStringList{"pdv.cancelarVenda"} << true << QStringList{"Venda cancelada"};
        // A refusal leaves the sale open on the server: saying it was cancelled would be untrue.
        QTest::addRow("yes, refused: the sale stays, the refusal shown")
            << true << "erro" << QStringList{"pdv.cancelarVenda"} << false << QStringList{"Venda já finalizada"};
        QTest::addRow("yes, failed before reaching the server") << true << "falha" << QStringList{"pdv.cancelarVenda"}
                                                                << false << QStringList{"Servidor ocupado"};
        // The answer was lost: only the sale read back tells whether it was cancelled.
        QTest::addRow("yes, answer lost, read back cancelled")
            << true << "perdida:3" << QStringList{"pdv.cancelarVenda", "pdv.obterVenda"} << true
            << QStringList{"Connection reset by peer (os error 104)", "Venda cancelada"};
        QTest::addRow("yes, answer lost, read back still open")
            << true << "perdida:1" << QStringList{"pdv.cancelarVenda", "pdv.obterVenda"} << false
            << QStringList{"Connection reset by peer (os error 104)",
                           "Conferido no servidor: a venda 77 tem 2 itens, total " + screens::formatMoney(4.0) + "."};
    }
    void cancelling()
    {
        QFETCH(bool, sim);
        QFETCH(QString, resposta);
        QFETCH(QStringList, comandos);
        QFETCH(bool, reiniciada);
        QFETCH(QStringList, textos);
        Sale s;
        s.abrirVendaExistente();
        // Starting from the payment view makes the reset visible: a cancelled sale goes back to
        // "produtos", and one that stays must leave the cashier in "checkout".
        s.session.setView(QStringLiteral("checkout"));
        if (resposta == QLatin1String("ok"))
            s.bridge.scriptValue("pdv.cancelarVenda", okReply());
        else if (resposta == QLatin1String("erro"))
            s.bridge.scriptValue("pdv.cancelarVenda", refusal("Venda já finalizada"));
        else if (resposta == QLatin1String("falha"))
            s.bridge.scriptFailure("pdv.cancelarVenda", QStringLiteral("Servidor ocupado"));
        else {
            // The remaining rows have the form "perdida:N": the command fails with a text that
            // leaves open whether the server acted on it, so the screen has to ask for the sale to
            // find out.
            s.bridge.scriptFailure("pdv.cancelarVenda", QStringLiteral("Connection reset by peer (os error 104)"));
            json lida = venda(77, 4.0, {501, 502});
            // Takes the number after the colon as the state of the sale read back. "perdida:3"
            // gives stavnd 3, which the screen must take as cancelled, and "perdida:1" gives
            // stavnd 1, which leaves the sale open with its 2 items and 4.0.
            lida["stavnd"] = resposta.section(QLatin1Char(':'), 1).toInt();
            s.bridge.scriptValue("pdv.obterVenda", okReply(lida));
        }

        s.vm.pedirCancelamento();
        QVERIFY(s.vm.confirmandoCancelamento());
        QVERIFY(s.comandos().isEmpty()); // nothing goes out before the answer
        s.vm.responderCancelamento(sim);
        QVERIFY(!s.vm.confirmandoCancelamento());
        s.esperar();
        QCOMPARE(s.comandos(), comandos);
        // Answering "no" sends nothing, so there are no parameters to look at in that row.
        if (!comandos.isEmpty())
            QCOMPARE(s.params("pdv.cancelarVenda"), json({{"codvnd", 77}}));
        QCOMPARE(!s.session.codVendaAtual().has_value(), reiniciada);
        QCOMPARE(s.session.view(), reiniciada ? QStringLiteral("produtos") : QStringLiteral("checkout"));
        QCOMPARE(s.textos(), textos);
    }

    // With no sale code in the session there is nothing to cancel, and the question must not even
    // appear.
    void cancelWithoutASaleAsksNothing()
    {
        Sale s;
        s.vm.pedirCancelamento();
        QVERIFY(!s.vm.confirmandoCancelamento());
    }

    // Before a sale exists, the choices live in the session alone. A customer brings payment locks
    // along: Ana has trvboleto set and trvcarteira unset, and the session must show both as they
    // are.
    void customerAndSellerChoices()
    {
        Sale s;
        client::Cliente ana;
        ana.cod = 7;
        ana.nome = QStringLiteral("Ana");
        ana.trvboleto = true;
        s.vm.abrirClientePicker();
        QVERIFY(s.vm.clientePickerAberto());
        s.vm.escolherCliente(QVariant::fromValue(ana));
        QVERIFY(!s.vm.clientePickerAberto());
        QCOMPARE(s.session.clienteSelecionado()->cod, 7);
        QVERIFY(s.session.trvboleto());
        QVERIFY(!s.session.trvcarteira());
        QCOMPARE(s.textos(), QStringList{"Cliente: Ana"});

        s.vm.abrirClientePicker();
        // A null value means going back to no chosen customer. The locks must go with it, or Ana's
        // would apply to the next buyer. This choice shows no message, so the count stays at 1.
        s.vm.escolherCliente(QVariant()); // "Consumidor Final"
        QVERIFY(!s.session.clienteSelecionado());
        QVERIFY(!s.session.trvboleto());
        QCOMPARE(s.textos().size(), 1);

        client::Funcionario joao;
        joao.cod = 3;
        joao.nome = QStringLiteral("João");
        s.vm.abrirVendedorPicker();
        s.vm.escolherVendedor(QVariant::fromValue(joao));
        QVERIFY(!s.vm.vendedorPickerAberto());
        QCOMPARE(s.session.codVendedor(), 3);
        QCOMPARE(s.session.nomeVendedor(), QStringLiteral("João"));
        QCOMPARE(s.textos().last(), QStringLiteral("Vendedor: João"));
        QVERIFY(s.comandos().isEmpty()); // choices reach the server only when a sale opens
    }

    // The customer and the seller reach the server only when the sale is opened: from then on (also while
    // the opening is on its way) a choice would change the cart and the payment locks but not the sale.
    void customerAndSellerStayWithTheOpenSale_data()
    {
        QTest::addColumn<bool>("abrindo"); // the sale is being opened, not yet open
        QTest::addRow("sale open") << false;
        QTest::addRow("sale being opened") << true;
    }
    // Both rows expect the same refusal, although the session has no sale code yet in the second.
    // The screen must therefore also look at the opening on its way, not just at codVendaAtual().
    void customerAndSellerStayWithTheOpenSale()
    {
        QFETCH(bool, abrindo);
        Sale s;
        client::Cliente padrao;
        padrao.cod = 12;
        padrao.nome = QStringLiteral("Consumidor Final");
        s.session.setCliente(padrao);
        s.session.setVendedor(5, QStringLiteral("Caixa"));
        if (abrindo) {
            s.bridge.hold(true);
            s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
            s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 0, {})));
            s.bridge.scriptValue("pdv.adicionarItem", okReply());
            s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 2.0, {501})));
            s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 1);
            // Waits until the opening command has really gone out and is held. From here on its
            // customer and seller are fixed, so the choices below come too late to be sent.
            QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        } else {
            s.abrirVendaExistente();
        }
        // The text doubles as the flag: while it is not empty, the customer and the seller cannot
        // be changed. It is empty again after the sale is reset, further down.
        QVERIFY(!s.vm.bloqueioPessoas().isEmpty());

        client::Cliente ana;
        ana.cod = 7;
        ana.nome = QStringLiteral("Ana");
        ana.trvboleto = true;
        s.vm.abrirClientePicker();
        s.vm.escolherCliente(QVariant::fromValue(ana));
        s.vm.escolherCliente(QVariant()); // "Consumidor Final" is a change too
        client::Funcionario joao;
        joao.cod = 3;
        joao.nome = QStringLiteral("João");
        s.vm.abrirVendedorPicker();
        s.vm.escolherVendedor(QVariant::fromValue(joao));

        QCOMPARE(s.session.clienteSelecionado()->cod, 12);
        QVERIFY(!s.session.trvboleto());
        QCOMPARE(s.session.codVendedor(), 5);
        // Three attempts, three identical warnings: Ana, the null customer and João. Opening the
        // pickers adds no message of its own, which the exact count also checks.
        QCOMPARE(s.textos(), QStringList(3, screens::TouchSaleViewModel::kPessoasDaVenda));
        for (const auto& e : s.notifications.entries())
            QCOMPARE(e.kind, client::Notifications::Kind::Warning);
        if (abrindo) {
            while (s.vm.ocupado()) {
                s.bridge.releaseAll();
                QCoreApplication::processEvents();
            }
            // The opening carries customer 12 and seller 5, chosen before it started, and nothing
            // of Ana or João.
            QCOMPARE(s.params("pdv.abrirVenda"), json({{"codcx", 1}, {"codctrlcx", 10}, {"codcli", 12}, {"codfun", 5}}));
        }

        // Once the sale is over, the next one takes a new customer and seller again.
        s.session.resetVenda();
        QVERIFY(s.vm.bloqueioPessoas().isEmpty());
        s.vm.escolherCliente(QVariant::fromValue(ana));
        s.vm.escolherVendedor(QVariant::fromValue(joao));
        QCOMPARE(s.session.clienteSelecionado()->cod, 7);
        QCOMPARE(s.session.codVendedor(), 3);
    }

    // "Finalizar Venda" waits for the commands before it: the sale it closes holds every line added first,
    // and the snapshot shows the total the server computed with them.
    void finalisationWaitsForTheCommandsBeforeIt()
    {
        Sale s;
        screens::SaleFinalizer finalizador(&s.context);
        // Shares the screen's queue with the finaliser. This is what puts the closing behind the
        // add: with queues of their own, pdv.finalizarVenda could go out while the new line was
        // still on its way.
        finalizador.setFila(s.vm.fila());
        s.abrirVendaExistente();
        client::Pagamento pix;
        pix.idforma = 1;
        pix.valor = 10.0;
        s.session.addPagamento(pix);
        s.bridge.hold(true);
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 6.0, {501, 502, 503})));
        s.bridge.scriptValue("pdv.finalizarVenda", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 1);
        finalizador.finalizar();
        QVERIFY(finalizador.finalizando());
        finalizador.finalizar(); // a second tap while it waits asks nothing more
        while (s.vm.ocupado()) {
            s.bridge.releaseAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.comandos(), (QStringList{"pdv.adicionarItem", "pdv.obterVenda", "pdv.finalizarVenda"}));
        QVERIFY(!finalizador.finalizando());
        QVERIFY(finalizador.concluida());
        // When the button was tapped the session still said 4.0 with two lines. The 6.0 and the
        // three lines come from the read after the add, so the snapshot must be taken when the
        // closing has its turn and not at the tap.
        QCOMPARE(finalizador.totalVenda(), 6.0);
        QCOMPARE(finalizador.snapshot()->venda->itens.size(), 3);
        // The session has let go of the sale by now. The receipt data has to come from the
        // snapshot, which keeps its own view of it.
        QVERIFY(!s.session.codVendaAtual());
    }

    // While the back office is out of reach and the station allows it, a sale is made on the terminal:
    // nothing is sent, the customer is the default one, the journal gets it whole when it is finished, and
    // the next sale is one too until the connection is back.
    void aContingencySaleStaysOnTheTerminal()
    {
        // Follows one terminal through two contingency sales and back to a normal one. The steps
        // build on each other: the numbers 0001 and 0002, the journal's size and the empty command
        // list depend on what ran before.
        Contingencia c;
        Sale& s = c.sale;
        QCOMPARE(s.vm.botaoContingencia(), QString()); // connected: nothing to offer
        s.session.setConnectionLost(true);
        QCOMPARE(s.vm.botaoContingencia(), QStringLiteral("Vender em contingência"));
        c.ativar(false);
        QCOMPARE(s.vm.botaoContingencia(), QString()); // the station does not sell in contingency
        c.ativar(true);

        s.vm.iniciarContingencia();
        QVERIFY(s.session.emContingencia());
        QCOMPARE(s.session.numeroContingencia(), QStringLiteral("C01-01-0001"));
        QVERIFY(s.vm.textoContingencia().contains(QStringLiteral("C01-01-0001")));
        QCOMPARE(s.vm.botaoContingencia(), QString());
        // No wait follows the adds here. In contingency the line is put into the session's sale
        // within the call itself, since there is no host command to wait for.
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café", 4.5)), 2);
        s.vm.adicionarComPreco(QVariant::fromValue(produto(7, "Pão", 1.0)), 3, 0.85); // a price the dialog held
        // The terminal has to work out the total alone, so a line needs a price. With the back
        // office a price of 0 is simply not sent, but here the product is refused and the sale
        // keeps the lines it had.
        s.vm.adicionarDireto(QVariant::fromValue(produto(8, "Brinde", 0.0)), 1);      // no price here: refused
        QVERIFY(s.textos().last().contains(QStringLiteral("Brinde não tem preço")));
        s.vm.adicionarDireto(QVariant::fromValue(produto(6, "Bala", 0.1)), 1);
        QCOMPARE(s.session.vendaAtual()->itens.size(), 3);
        // The line codes are given on the terminal, so the test reads them from the sale instead
        // of assuming numbers. Index 1 is the bread and index 2 the sweet, as the refused gift
        // took no place.
        s.vm.alterarQuantidade(s.session.vendaAtual()->itens.at(1).cod, 4);
        s.vm.removerItem(s.session.vendaAtual()->itens.at(2).cod);
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 12.4); // 2 × 4,50 + 4 × 0,85
        QCOMPARE(s.session.vendaAtual()->codcli, 12);
        s.vm.escolherCliente(QVariant::fromValue(client::Cliente{}));
        QCOMPARE(s.textos().last(), screens::TouchSaleViewModel::kPessoasContingencia);

        // A form on terms cannot be taken without the back office.
        client::FormaPgto dinheiro;
        dinheiro.id = 1;
        dinheiro.nome = QStringLiteral("Dinheiro");
        client::FormaPgto prazo;
        prazo.id = 2;
        prazo.nome = QStringLiteral("Crediário");
        prazo.tipolnc = 1;
        s.session.setFormasPgto({dinheiro, prazo});
        screens::PaymentViewModel pagamento;
        pagamento.setContext(&s.context);
        // The list keeps the order of the forms set above, so index 0 is the cash form and index 1
        // the one on terms. The blocked form stays in the list with a hint instead of
        // disappearing.
        const QVariantList formas = pagamento.formas();
        QVERIFY(!formas.at(0).toMap().value(QStringLiteral("bloqueada")).toBool());
        QVERIFY(formas.at(1).toMap().value(QStringLiteral("bloqueada")).toBool());
        QCOMPARE(formas.at(1).toMap().value(QStringLiteral("dica")).toString(),
                 QStringLiteral("Forma a prazo: não disponível em contingência."));

        client::Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        p.valor = 20.0;
        s.session.addPagamento(p);
        screens::SaleFinalizer finalizador(&s.context);
        finalizador.setFila(s.vm.fila());
        finalizador.finalizar();
        QTRY_VERIFY(finalizador.concluida());
        QCOMPARE(finalizador.snapshot()->contingencia, QStringLiteral("C01-01-0001"));
        // The change is worked out on the terminal as well: 20.00 paid for a sale of 12.40 leaves
        // 7.60.
        QCOMPARE(finalizador.snapshot()->troco, 7.6);
        QVERIFY(!s.session.emContingencia());
        QCOMPARE(s.comandos(), QStringList()); // the back office heard nothing

        const auto vendas = c.journal.vendas();
        QCOMPARE(vendas.size(), 1);
        const client::VendaContingencia& v = vendas.first();
        QCOMPARE(v.numero, QStringLiteral("C01-01-0001"));
        QCOMPARE(v.codcx, 1);
        QCOMPARE(v.codctrlcx, 10);
        QCOMPARE(v.codcli, 12);
        QCOMPARE(v.codfun, 5);
        QCOMPARE(v.codlcstq, 4);
        // The journal stores money as whole centavos and quantities as thousandths, which avoids
        // rounding in sums. 12.40 becomes 1240, 2 units become 2000 and 0.85 becomes 85. The
        // removed sweet must not appear among the lines.
        QCOMPARE(v.totalCentavos, 1240);
        QCOMPARE(v.itens, (QList<client::LinhaContingencia>{{9, QStringLiteral("Café"), 2000, 450},
                                                             {7, QStringLiteral("Pão"), 4000, 85}}));
        QCOMPARE(v.pagamentos.size(), 1);
        QCOMPARE(v.pagamentos.first().valorCentavos, 2000);
        // This sale began in contingency, so there is no sale on the back office to cancel before
        // it is sent. The next test covers the opposite case.
        QVERIFY(!v.cancelarAntes);
        QCOMPARE(c.sender.pendentes(), 1);
        // Distinct sales never print the same voucher codes.
        const qint64 primeiroCodigo = finalizador.snapshot()->cod;
        finalizador.novaVenda();

        // The next sale is a contingency sale too, without asking again.
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café", 4.5)), 1);
        QVERIFY(s.session.emContingencia());
        QCOMPARE(s.session.numeroContingencia(), QStringLiteral("C01-01-0002"));
        s.session.addPagamento(p);
        finalizador.finalizar();
        QTRY_VERIFY(finalizador.concluida());
        QVERIFY(finalizador.snapshot()->cod != primeiroCodigo);
        finalizador.novaVenda();

        // Back online: the next sale is the back office's again.
        s.session.setConnectionLost(false);
        // These are the first replies scripted in this test. Up to here no command may have gone
        // out, and from here the add takes the usual path of opening, reading and adding.
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 90}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(90, 0.0, {})));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café", 4.5)), 1);
        s.esperar();
        QVERIFY(!s.session.emContingencia());
        QVERIFY(s.comandos().contains(QStringLiteral("pdv.abrirVenda")));
    }

    // A sale open on the back office when the connection dropped starts again in contingency with its
    // lines; that sale is journalled to be cancelled before this one is sent. Cancelling a contingency sale
    // touches nothing but the screen.
    void aSaleOpenOnTheBackOfficeStartsAgainInContingency()
    {
        // The sale on the back office cannot be cancelled while the connection is down, yet it
        // must not remain beside its copy. So its number travels with the contingency sale, in the
        // session first and then in the journal.
        Contingencia c;
        Sale& s = c.sale;
        s.abrirVendaExistente(77); // two lines at 2,00
        s.session.setConnectionLost(true);
        QCOMPARE(s.vm.botaoContingencia(), QStringLiteral("Recomeçar em contingência"));
        QVERIFY(s.vm.textoContingencia().contains(QStringLiteral("#77")));
        s.vm.iniciarContingencia();
        QVERIFY(s.session.emContingencia());
        QVERIFY(!s.session.codVendaAtual());
        // The code moves from being the current sale to being the one to cancel. Keeping it in
        // both places would let later commands reach sale 77 again.
        QCOMPARE(s.session.contingencia()->cancelarAntes, std::optional<qint64>(77));
        QCOMPARE(s.session.vendaAtual()->itens.size(), 2);
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 4.0);

        client::Pagamento p;
        p.idforma = 1;
        p.valor = 4.0;
        s.session.addPagamento(p);
        screens::SaleFinalizer finalizador(&s.context);
        // No queue was handed to this finaliser, and the closing still completes, because the
        // contingency sale goes to the journal on the terminal.
        finalizador.finalizar();
        QTRY_VERIFY(finalizador.concluida());
        QCOMPARE(c.journal.vendas().first().cancelarAntes, std::optional<qint64>(77));
        QCOMPARE(c.journal.vendas().first().itens.size(), 2);
        finalizador.novaVenda();

        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café", 4.5)), 1);
        QVERIFY(s.session.emContingencia());
        s.vm.pedirCancelamento();
        QVERIFY(s.vm.confirmandoCancelamento());
        s.vm.responderCancelamento(true);
        QVERIFY(!s.session.emContingencia());
        QVERIFY(!s.session.vendaAtual());
        // The journal gets a sale when it is finished, so the one cancelled on the screen left no
        // entry and the earlier sale is still the only one. The empty command list shows that no
        // pdv.cancelarVenda was sent either.
        QCOMPARE(c.journal.vendas().size(), 1);
        QCOMPARE(s.comandos(), QStringList());
    }


    // The list of contingency sales: newest first, each state with what it needs (the back office's number,
    // the refusal), and one on the attention list goes back to waiting when tried again.
    void theContingencyListShowsEachStateAndRetries()
    {
        // Writes the journal directly, without selling, to have one sale in each state at the same
        // time. All three come from the same data, so they differ in number and state alone.
        Contingencia c;
        client::NovaVendaContingencia nova;
        nova.codcx = 1;
        nova.codctrlcx = 10;
        // Two units at 4.50 make 9.00, which is the 900 centavos of the payment below and the 9.0
        // expected in the list. Change them together to keep the sale paid in full.
        nova.itens = {{9, QStringLiteral("Café"), 2000, 450}};
        nova.pagamentos = {{1, QStringLiteral("Dinheiro"), 900, std::nullopt, std::nullopt}};
        const auto enviada = c.journal.registrar(nova);
        const auto recusada = c.journal.registrar(nova);
        c.journal.registrar(nova);
        // Opening and sending are recorded as two steps: first the number 321 that the back office
        // gave, then that the sale was sent. The list shows that number as "#321".
        c.journal.aberta(enviada.id, 321);
        c.journal.enviada(enviada.id);
        c.journal.atencao(recusada.id, QStringLiteral("Caixa fechado no servidor."));

        screens::ContingencyListViewModel lista;
        lista.setContext(&c.sale.context);
        lista.abrir();
        QVERIFY(lista.aberto());
        QCOMPARE(lista.erro(), QString());
        QCOMPARE(lista.resumo(), QStringLiteral("1 a enviar · 1 enviada · 1 com atenção"));
        const QVariantList linhas = lista.vendas();
        QCOMPARE(linhas.size(), 3);
        // Rows count from the newest, the reverse of the order of registration: 0 is the waiting
        // sale with number 0003, 1 the refused one and 2 the sent one.
        const auto linha = [&](int i) { return linhas.at(i).toMap(); };
        QCOMPARE(linha(0).value("numero").toString(), QStringLiteral("C01-01-0003"));
        QCOMPARE(linha(0).value("estado").toString(), QStringLiteral("aguardando"));
        QCOMPARE(linha(1).value("estado").toString(), QStringLiteral("atencao"));
        QCOMPARE(linha(1).value("motivo").toString(), QStringLiteral("Caixa fechado no servidor."));
        QVERIFY(linha(1).value("podeTentar").toBool());
        QCOMPARE(linha(2).value("venda").toString(), QStringLiteral("#321"));
        QVERIFY(!linha(2).value("podeTentar").toBool());
        QCOMPARE(linha(2).value("total").toDouble(), 9.0);

        // Trying again puts the sale back among the waiting ones, so the summary goes from 1 to 2
        // to send and drops the attention part. The sender must count the same 2, because it is
        // the one that will send them.
        lista.tentarNovamente(recusada.id);
        QCOMPARE(lista.resumo(), QStringLiteral("2 a enviar · 1 enviada"));
        QCOMPARE(c.sender.pendentes(), 2);

        // Without the terminal's record, the list says so instead of showing nothing.
        c.sale.context.setContingencia(nullptr);
        QVERIFY(lista.vendas().isEmpty());
        QVERIFY(lista.erro().startsWith(QStringLiteral("Este terminal não guarda vendas em contingência")));
    }

    // Typing in the catalogue opens the search for plain letters, digits and the star, with Shift
    // allowed. Ctrl+Q switches the quantity-first mode instead and works in a field too. The last
    // three columns say whether the key was used, which view follows and whether the mode changed.
    void keys_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("emCampo");
        QTest::addColumn<bool>("usada");
        QTest::addColumn<QString>("depois");
        QTest::addColumn<bool>("alternou");
        const int ctrl = Qt::ControlModifier;
        QTest::addRow("letter in catalogue") << "produtos" << int(Qt::Key_A) << "a" << 0 << false << true << "busca" << false;
        QTest::addRow("capital letter") << "produtos" << int(Qt::Key_A) << "A" << int(Qt::ShiftModifier) << false << true << "busca" << false;
        QTest::addRow("digit") << "produtos" << int(Qt::Key_7) << "7" << 0 << false << true << "busca" << false;
        QTest::addRow("star") << "produtos" << int(Qt::Key_Asterisk) << "*" << 0 << false << true << "busca" << false;
        QTest::addRow("letter in payment") << "checkout" << int(Qt::Key_A) << "a" << 0 << false << false << "checkout" << false;
        QTest::addRow("letter in search") << "busca" << int(Qt::Key_A) << "a" << 0 << false << false << "busca" << false;
        // When a field has the focus, the letter belongs to it. Using the key here would take the
        // character away from what the cashier is typing.
        QTest::addRow("letter in a field") << "produtos" << int(Qt::Key_A) << "a" << 0 << true << false << "produtos" << false;
        QTest::addRow("accented letter") << "produtos" << int(Qt::Key_Ccedilla) << "ç" << 0 << false << false << "produtos" << false;
        QTest::addRow("comma") << "produtos" << int(Qt::Key_Comma) << "," << 0 << false << false << "produtos" << false;
        QTest::addRow("function key") << "produtos" << int(Qt::Key_F2) << "" << 0 << false << false << "produtos" << false;
        // With Ctrl held, the key's text is a control character and not the letter. The row makes
        // sure that neither the key code nor this text is mistaken for typing.
        QTest::addRow("ctrl+a") << "produtos" << int(Qt::Key_A) << "\x01" << ctrl << false << false << "produtos" << false;
        QTest::addRow("alt+a") << "produtos" << int(Qt::Key_A) << "a" << int(Qt::AltModifier) << false << false << "produtos" << false;
        QTest::addRow("ctrl+q in catalogue") << "produtos" << int(Qt::Key_Q) << "\x11" << ctrl << false << true << "produtos" << true;
        QTest::addRow("ctrl+q in a field") << "busca" << int(Qt::Key_Q) << "\x11" << ctrl << true << true << "busca" << true;
        // Ctrl+Q counts with exactly Ctrl: one more modifier makes it another shortcut, which is
        // left unused.
        QTest::addRow("ctrl+shift+q") << "produtos" << int(Qt::Key_Q) << "\x11" << (ctrl | int(Qt::ShiftModifier)) << false << false << "produtos" << false;
    }
    void keys()
    {
        QFETCH(QString, view);
        QFETCH(int, key);
        QFETCH(QString, texto);
        QFETCH(int, mods);
        QFETCH(bool, emCampo);
        QFETCH(bool, usada);
        QFETCH(QString, depois);
        QFETCH(bool, alternou);
        Sale s;
        s.session.setView(view);
        QCOMPARE(s.vm.teclaPressionada(key, texto, mods, emCampo), usada);
        QCOMPARE(s.session.view(), depois);
        // A new screen over fresh settings starts with the mode off, so the mode itself tells
        // whether the key switched it.
        QCOMPARE(s.vm.qtdPrimeiro(), alternou);
    }

    // The stored text "1" alone means on. Another text, such as "true", and a missing key both
    // read as off, so a damaged setting falls back to the normal mode.
    void quantityFirstModeIsKept_data()
    {
        QTest::addColumn<QString>("guardado"); // "-": no key
        QTest::addColumn<bool>("ligado");
        QTest::addRow("on") << "1" << true;
        QTest::addRow("off") << "0" << false;
        QTest::addRow("missing") << "-" << false;
        QTest::addRow("anything else") << "true" << false;
    }
    void quantityFirstModeIsKept()
    {
        QFETCH(QString, guardado);
        QFETCH(bool, ligado);
        Sale s;
        // The test writes and reads this file through stores of its own. That way it checks what
        // is really kept for the next start and not just what the screen remembers.
        const QString file = s.services.settingsFile;
        if (guardado != QLatin1String("-"))
            client::SettingsStore(file).setValue(QStringLiteral("tarvio-qtdPrimeiro"), guardado);
        // Read again as a screen made anew reads it.
        s.vm.lerAjustes();
        QCOMPARE(s.vm.qtdPrimeiro(), ligado);
        QCOMPARE(s.vm.rotuloQtdPrimeiro(), ligado ? QStringLiteral("QTD 1° ✓") : QStringLiteral("QTD 1°"));

        s.vm.alternarQtdPrimeiro();
        QCOMPARE(s.vm.qtdPrimeiro(), !ligado);
        // The toggle writes "0" or "1" and replaces whatever was there. Starting from "true",
        // which reads as off, switching leaves "1" in the file.
        QCOMPARE(client::SettingsStore(file).value(QStringLiteral("tarvio-qtdPrimeiro")),
                 std::optional<QString>(ligado ? QStringLiteral("0") : QStringLiteral("1")));
        // Switching the mode this way leaves the view alone. Opening the search is the business of
        // the toolbar button, which the next test covers.
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
    }

    // The button does more than the toggle: switching on also opens the search, where the quantity
    // is going to be typed, while switching off changes no view.
    void toolbarToggleOpensSearchWhenSwitchingOn()
    {
        Sale s;
        s.vm.botaoQtdPrimeiro();
        QVERIFY(s.vm.qtdPrimeiro());
        QCOMPARE(s.session.view(), QStringLiteral("busca"));
        // Back to the catalogue first, so that the second press shows that switching off does not
        // open the search again.
        s.vm.mostrarCatalogo();
        s.vm.botaoQtdPrimeiro();
        QVERIFY(!s.vm.qtdPrimeiro());
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
    }

    void openingStartsTheFourLoadersAndGroupsReload()
    {
        Sale s;
        // Answers any command with a plain success, because this test cares about what is asked
        // and not about the data. Scripting the commands one by one would tie it to their number.
        s.bridge.setFallback([](const FakeHostBridge::Call&) { return FakeHostBridge::Reply::success(okReply()); });
        s.vm.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(s.comandos().size() >= 5, 10000);
        // The loaders start together and their order is no rule of the screen, so the names are
        // sorted before comparing. The fifth command is the product list, which asks for group 0
        // when no group is selected.
        QStringList sorted = s.comandos();
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"pdv.carregarParametros", "pdv.listarFormasPgto", "pdv.listarGrupos",
                                      "pdv.listarPrazosPgto", "pdv.produtosPorGrupo"}));
        QCOMPARE(s.params("pdv.produtosPorGrupo"), json({{"codgrupo", 0}}));

        s.session.setView(QStringLiteral("busca"));
        // Choosing a group must also leave the search, or the newly loaded products would be out
        // of sight.
        s.vm.selecionarGrupo(3);
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
        QTRY_COMPARE_WITH_TIMEOUT(s.comandos().count("pdv.produtosPorGrupo"), 2, 10000);
        QCOMPARE(s.params("pdv.produtosPorGrupo", 1), json({{"codgrupo", 3}}));

        s.vm.selecionarGrupo(3); // the active group again: nothing reloads
        s.vm.selecionarGrupo(QVariant());
        QTRY_COMPARE_WITH_TIMEOUT(s.comandos().count("pdv.produtosPorGrupo"), 3, 10000);
        // Index 2 must be the request for group 0. Had the repeated choice of group 3 reloaded,
        // its request would stand here with codgrupo 3.
        QCOMPARE(s.params("pdv.produtosPorGrupo", 2), json({{"codgrupo", 0}}));
    }

    // Without a sale there is nothing to pay, and the request is ignored without leaving the
    // catalogue. With the two lines of the prepared sale, the same call goes to the payment view.
    void paymentOnlyWithLines()
    {
        Sale s;
        s.vm.irParaPagamento();
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
        s.abrirVendaExistente();
        s.vm.irParaPagamento();
        QCOMPARE(s.session.view(), QStringLiteral("checkout"));
    }
};

// Runs the tests on a core application without a graphical one, so no display is needed. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestTouchSaleViewModel)
#include "tst_touchsaleviewmodel.moc"
