// The sale screen's rules against the real client core over a scripted host bridge: exact command
// sequences and parameters, messages, serialised sale commands, keys and quantity-first mode.
#include "screens/touchsale/TouchSaleViewModel.h"

#include "client/SettingsStore.h"
#include "screens/payment/SaleFinalizer.h"
#include "screens/common/Formats.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::testing::FakeHostBridge;

namespace {

client::CaixaSelecionado caixa(qint64 cod, std::optional<qint64> ctrl)
{
    client::CaixaSelecionado c;
    c.cod = cod;
    c.codctrlcx = ctrl;
    c.aberto = ctrl.has_value();
    return c;
}

struct Sale : ClientFixture {
    screens::TouchSaleViewModel vm;

    Sale()
    {
        vm.setContext(&context);
        session.setAuth(QStringLiteral("tok"), QStringLiteral("Mercadinho"), QStringLiteral("caixa"), 5);
        session.setCaixa(caixa(1, 10));
    }

    void esperar()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 10000);
    }

    void abrirVendaExistente(qint64 cod = 77)
    {
        session.setCodVenda(cod);
        session.setVenda(client::normalizarVenda(venda(cod, 4.0, {501, 502})));
    }
};

} // namespace

class TestTouchSaleViewModel : public QObject {
    Q_OBJECT

private slots:
    void firstAddOnAReusedSaleEmptiesItFirst()
    {
        Sale s;
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 20.0, {503})));
        s.bridge.scriptValue("pdv.removerItem", okReply());
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 2);
        QCOMPARE(s.vm.produtoAdicionando(), QVariant(qint64(9)));
        s.esperar();

        QCOMPARE(s.comandos(), (QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.removerItem", "pdv.removerItem",
                                            "pdv.adicionarItem", "pdv.obterVenda"}));
        QCOMPARE(s.params("pdv.obterVenda"), json({{"codvnd", 77}}));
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
        s.session.setAuth(QStringLiteral("tok"), QStringLiteral("M"), QStringLiteral("u"), usuario);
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
        s.session.setVendedor(vendedor, QStringLiteral("V"));
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 80}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(80, 0, {})));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(1, "Pão")), 1);
        s.esperar();
        QCOMPARE(s.params("pdv.abrirVenda"),
                 json({{"codcx", 1}, {"codctrlcx", 10}, {"codcli", codcli}, {"codfun", codfun}}));
    }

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
        if (doDialogo)
            s.vm.adicionarComPreco(QVariant::fromValue(produto(9, "Café")), 3, preco);
        else
            s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Café")), 3);
        s.esperar();
        QCOMPARE(s.params("pdv.adicionarItem"), json::parse(params.toStdString()));
    }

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
        QTest::addRow("opening ok but no code") << 4 << "Erro ao abrir venda" << QStringList{"pdv.abrirVenda"} << false;
        QTest::addRow("add refused with message")
            << 5 << "Produto inativo" << QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.adicionarItem"} << true;
        QTest::addRow("add refused without message")
            << 6 << "Erro ao adicionar item" << QStringList{"pdv.abrirVenda", "pdv.obterVenda", "pdv.adicionarItem"}
            << true;
        QTest::addRow("command failed with a text")
            << 7 << "Resposta vazia do servidor" << QStringList{"pdv.abrirVenda"} << false;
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
        QCOMPARE(s.textos(), QStringList{mensagem});
        QCOMPARE(s.notifications.entries().constFirst().kind, client::Notifications::Kind::Error);
        QCOMPARE(s.session.codVendaAtual().has_value(), codigoGuardado);
        QVERIFY(s.vm.produtoAdicionando().isNull());
    }

    void twoAddsFiredTogetherOpenOneSale()
    {
        Sale s;
        s.bridge.hold(true);
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 0, {})));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());

        s.vm.adicionarDireto(QVariant::fromValue(produto(1, "Pão")), 1);
        s.vm.adicionarDireto(QVariant::fromValue(produto(2, "Leite")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        QCOMPARE(s.comandos(), QStringList{"pdv.abrirVenda"}); // the second add waits its turn
        while (s.vm.ocupado()) {
            s.bridge.releaseAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.comandos().count("pdv.abrirVenda"), 1);
        QCOMPARE(s.comandos().count("pdv.adicionarItem"), 2);
        QCOMPARE(s.params("pdv.adicionarItem", 1), json({{"codvnd", 77}, {"codprod", 2}, {"qtde", 1.0}}));
    }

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
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 5.0);
    }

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
        if (falha == QLatin1String("recusa"))
            s.bridge.scriptValue("pdv.removerItem", refusal("Item não encontrado"));
        else if (!falha.isEmpty())
            s.bridge.scriptFailure("pdv.removerItem", falha);
        else
            s.bridge.scriptValue("pdv.removerItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 2.0, {501})));
        s.vm.removerItem(502);
        s.esperar();
        QCOMPARE(s.comandos(), comandos);
        QCOMPARE(s.session.vendaAtual() ? s.session.vendaAtual()->vlrtotliq : -1.0, total);
        QTEST(s.textos(), "textos");
    }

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
        s.session.setView(QStringLiteral("checkout"));
        if (resposta == QLatin1String("ok"))
            s.bridge.scriptValue("pdv.cancelarVenda", okReply());
        else if (resposta == QLatin1String("erro"))
            s.bridge.scriptValue("pdv.cancelarVenda", refusal("Venda já finalizada"));
        else if (resposta == QLatin1String("falha"))
            s.bridge.scriptFailure("pdv.cancelarVenda", QStringLiteral("Servidor ocupado"));
        else {
            s.bridge.scriptFailure("pdv.cancelarVenda", QStringLiteral("Connection reset by peer (os error 104)"));
            json lida = venda(77, 4.0, {501, 502});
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
        if (!comandos.isEmpty())
            QCOMPARE(s.params("pdv.cancelarVenda"), json({{"codvnd", 77}}));
        QCOMPARE(!s.session.codVendaAtual().has_value(), reiniciada);
        QCOMPARE(s.session.view(), reiniciada ? QStringLiteral("produtos") : QStringLiteral("checkout"));
        QCOMPARE(s.textos(), textos);
    }

    void cancelWithoutASaleAsksNothing()
    {
        Sale s;
        s.vm.pedirCancelamento();
        QVERIFY(!s.vm.confirmandoCancelamento());
    }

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
            QTRY_VERIFY_WITH_TIMEOUT(s.bridge.waitingCount() == 1, 10000);
        } else {
            s.abrirVendaExistente();
        }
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
        QCOMPARE(s.textos(), QStringList(3, screens::TouchSaleViewModel::kPessoasDaVenda));
        for (const auto& e : s.notifications.entries())
            QCOMPARE(e.kind, client::Notifications::Kind::Warning);
        if (abrindo) {
            while (s.vm.ocupado()) {
                s.bridge.releaseAll();
                QCoreApplication::processEvents();
            }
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
        QCOMPARE(finalizador.totalVenda(), 6.0);
        QCOMPARE(finalizador.snapshot()->venda->itens.size(), 3);
        QVERIFY(!s.session.codVendaAtual());
    }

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
        QTest::addRow("letter in a field") << "produtos" << int(Qt::Key_A) << "a" << 0 << true << false << "produtos" << false;
        QTest::addRow("accented letter") << "produtos" << int(Qt::Key_Ccedilla) << "ç" << 0 << false << false << "produtos" << false;
        QTest::addRow("comma") << "produtos" << int(Qt::Key_Comma) << "," << 0 << false << false << "produtos" << false;
        QTest::addRow("function key") << "produtos" << int(Qt::Key_F2) << "" << 0 << false << false << "produtos" << false;
        QTest::addRow("ctrl+a") << "produtos" << int(Qt::Key_A) << "\x01" << ctrl << false << false << "produtos" << false;
        QTest::addRow("alt+a") << "produtos" << int(Qt::Key_A) << "a" << int(Qt::AltModifier) << false << false << "produtos" << false;
        QTest::addRow("ctrl+q in catalogue") << "produtos" << int(Qt::Key_Q) << "\x11" << ctrl << false << true << "produtos" << true;
        QTest::addRow("ctrl+q in a field") << "busca" << int(Qt::Key_Q) << "\x11" << ctrl << true << true << "busca" << true;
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
        QCOMPARE(s.vm.qtdPrimeiro(), alternou);
    }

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
        const QString file = s.services.settingsFile;
        if (guardado != QLatin1String("-"))
            client::SettingsStore(file).setValue(QStringLiteral("tarvio-qtdPrimeiro"), guardado);
        // Read again as a screen made anew reads it.
        s.vm.lerAjustes();
        QCOMPARE(s.vm.qtdPrimeiro(), ligado);
        QCOMPARE(s.vm.rotuloQtdPrimeiro(), ligado ? QStringLiteral("QTD 1° ✓") : QStringLiteral("QTD 1°"));

        s.vm.alternarQtdPrimeiro();
        QCOMPARE(s.vm.qtdPrimeiro(), !ligado);
        QCOMPARE(client::SettingsStore(file).value(QStringLiteral("tarvio-qtdPrimeiro")),
                 std::optional<QString>(ligado ? QStringLiteral("0") : QStringLiteral("1")));
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
    }

    void toolbarToggleOpensSearchWhenSwitchingOn()
    {
        Sale s;
        s.vm.botaoQtdPrimeiro();
        QVERIFY(s.vm.qtdPrimeiro());
        QCOMPARE(s.session.view(), QStringLiteral("busca"));
        s.vm.mostrarCatalogo();
        s.vm.botaoQtdPrimeiro();
        QVERIFY(!s.vm.qtdPrimeiro());
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
    }

    void openingStartsTheFourLoadersAndGroupsReload()
    {
        Sale s;
        s.bridge.setFallback([](const FakeHostBridge::Call&) { return FakeHostBridge::Reply::success(okReply()); });
        s.vm.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(s.comandos().size() >= 5, 10000);
        QStringList sorted = s.comandos();
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"pdv.carregarParametros", "pdv.listarFormasPgto", "pdv.listarGrupos",
                                      "pdv.listarPrazosPgto", "pdv.produtosPorGrupo"}));
        QCOMPARE(s.params("pdv.produtosPorGrupo"), json({{"codgrupo", 0}}));

        s.session.setView(QStringLiteral("busca"));
        s.vm.selecionarGrupo(3);
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
        QTRY_COMPARE_WITH_TIMEOUT(s.comandos().count("pdv.produtosPorGrupo"), 2, 10000);
        QCOMPARE(s.params("pdv.produtosPorGrupo", 1), json({{"codgrupo", 3}}));

        s.vm.selecionarGrupo(3); // the active group again: nothing reloads
        s.vm.selecionarGrupo(QVariant());
        QTRY_COMPARE_WITH_TIMEOUT(s.comandos().count("pdv.produtosPorGrupo"), 3, 10000);
        QCOMPARE(s.params("pdv.produtosPorGrupo", 2), json({{"codgrupo", 0}}));
    }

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

QTEST_GUILESS_MAIN(TestTouchSaleViewModel)
#include "tst_touchsaleviewmodel.moc"
