// The scan state and the scan dialog's rules: which card a search's answer shows, a failed search
// told apart from an empty one, the quantity of the single-product card, adding and closing, the
// not-found card closing by itself, and a scanned product reaching the sale screen's add routine.
#include "screens/common/Formats.h"
#include "screens/scan/ScanDialogViewModel.h"
#include "screens/scan/ScanState.h"
#include "screens/touchsale/TouchSaleViewModel.h"

#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using screens::ScanDialogViewModel;
using screens::ScanState;

namespace {

// A scan state whose searches the test answers, and a dialog on it with a manual clock.
struct Scan {
    ControlledSearch<client::Produto> busca;
    QList<std::optional<QString>> falhas; // per search: a failure text instead of the products
    ManualClock clock;
    ScanState state;
    ScanDialogViewModel dialog{clock.scheduler()};

    Scan()
    {
        auto listar = busca.function();
        state.setBuscar([this, listar](QString codigo) -> QCoro::Task<ScanState::Resposta> {
            const int n = busca.count();
            ScanState::Resposta r;
            r.produtos = co_await listar(codigo);
            if (n < falhas.size() && falhas.at(n)) {
                r.produtos.clear();
                r.falha = falhas.at(n);
            }
            co_return r;
        });
        dialog.setScanState(&state);
    }

    // Reports `codigo` and answers its search with `produtos`.
    void ler(const QString& codigo, QList<client::Produto> produtos)
    {
        const int n = busca.count();
        state.codigoLido(codigo);
        QCOMPARE(busca.count(), n + 1);
        busca.answer(n, std::move(produtos));
        QTRY_VERIFY(state.phase() != ScanState::kSearching);
    }
};

} // namespace

class TestScanDialog : public QObject {
    Q_OBJECT

private slots:
    void theAnswerPicksTheCard_data()
    {
        QTest::addColumn<int>("quantos");
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("cartao");
        QTest::addColumn<bool>("fechaSozinho");
        QTest::addRow("nothing") << 0 << "" << "not_found" << "naoEncontrado" << true;
        QTest::addRow("one") << 1 << "" << "single" << "unico" << false;
        QTest::addRow("three") << 3 << "" << "multiple" << "varios" << false;
        QTest::addRow("failed") << 0 << "Não conectado ao servidor" << "not_found" << "falha" << false;
    }
    void theAnswerPicksTheCard()
    {
        QFETCH(int, quantos);
        QFETCH(QString, falha);
        QFETCH(QString, phase);
        QFETCH(QString, cartao);
        QFETCH(bool, fechaSozinho);

        Scan s;
        if (!falha.isEmpty())
            s.falhas << falha;
        QVERIFY(!s.dialog.aberto());
        s.state.codigoLido(QStringLiteral("7891234567895"));
        QCOMPARE(s.state.phase(), ScanState::kSearching);
        QCOMPARE(s.dialog.cartao(), QStringLiteral("lendo"));
        QVERIFY(s.dialog.aberto());
        QVERIFY(!s.dialog.fundoFecha()); // the backdrop does not close while the code is read
        s.dialog.tocarFundo();
        QCOMPARE(s.state.phase(), ScanState::kSearching);
        QCOMPARE(s.busca.termo(0), QStringLiteral("7891234567895"));

        // (A second code meanwhile waits its turn: aScanWithACardOpenIsTheNextItem.)

        QList<client::Produto> lista;
        for (int i = 1; i <= quantos; ++i)
            lista << produto(i, QStringLiteral("Produto %1").arg(i));
        s.busca.answer(0, lista);
        QTRY_COMPARE(s.state.phase(), phase);
        QCOMPARE(s.dialog.cartao(), cartao);
        QCOMPARE(s.state.barcode(), QStringLiteral("7891234567895"));
        QCOMPARE(s.state.erro(), falha);
        QCOMPARE(s.state.produtos().size(), quantos > 1 ? quantos : 0);
        QCOMPARE(s.state.produto().has_value(), quantos == 1);
        if (quantos > 1)
            QCOMPARE(s.dialog.tituloVarios(), QStringLiteral("%1 produtos encontrados").arg(quantos));

        QCOMPARE(s.dialog.fechamentoAgendado(), fechaSozinho);
        s.clock.advance(ScanDialogViewModel::kFecharAutomaticoMs - 1);
        QCOMPARE(s.state.phase(), phase);
        s.clock.advance(1);
        QCOMPARE(s.state.idle(), fechaSozinho);
        // Every card but the reading one closes from the backdrop.
        s.dialog.tocarFundo();
        QVERIFY(s.state.idle());
        QVERIFY(!s.dialog.aberto());
        QCOMPARE(s.clock.pending(), 0);
    }

    void anEarlierCloseCancelsTheAutomaticOne()
    {
        Scan s;
        s.ler(QStringLiteral("000"), {});
        QVERIFY(s.dialog.fechamentoAgendado());
        s.dialog.fechar();
        QVERIFY(s.state.idle());
        QVERIFY(!s.dialog.fechamentoAgendado());
        QCOMPARE(s.clock.pending(), 0);

        // A new not-found showing gets its own full delay.
        s.ler(QStringLiteral("001"), {});
        s.clock.advance(2000);
        QCOMPARE(s.state.phase(), ScanState::kNotFound);
        s.clock.advance(200);
        QVERIFY(s.state.idle());
    }

    // The dialog closed (or the screen dropped the scan) before the search answered: the answer is
    // dropped and the next code is searched normally.
    void aLateAnswerIsDropped()
    {
        Scan s;
        s.state.codigoLido(QStringLiteral("123"));
        s.state.fechar();
        s.state.codigoLido(QStringLiteral("456"));
        s.busca.answer(0, {produto(1, QStringLiteral("Velho"))});
        QCoreApplication::processEvents();
        QCOMPARE(s.state.phase(), ScanState::kSearching);
        s.busca.answer(1, {produto(2, QStringLiteral("Novo")), produto(3, QStringLiteral("Outro"))});
        QTRY_COMPARE(s.state.phase(), ScanState::kMultiple);
        QCOMPARE(s.state.barcode(), QStringLiteral("456"));
    }

    void theQuantityField_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("depoisDeMais");
        QTest::addColumn<QString>("depoisDeMenos");
        QTest::addColumn<double>("adicionada");
        QTest::addRow("one") << "1" << "2" << "1" << 1.0;
        QTest::addRow("three") << "3" << "4" << "2" << 3.0;
        // "+" and "−" write the quantity as a cashier types it, never as a receipt's "3,500".
        QTest::addRow("decimal comma") << "2,5" << "3,5" << "1,5" << 2.5;
        QTest::addRow("decimal point") << "0.25" << "1,25" << "1" << 0.25;
        QTest::addRow("three decimals") << "1,125" << "2,125" << "1" << 1.125;
        QTest::addRow("zero counts as one") << "0" << "2" << "1" << 1.0;
        QTest::addRow("empty counts as one") << "" << "2" << "1" << 1.0;
        QTest::addRow("letters count as one") << "abc" << "2" << "1" << 1.0;
        QTest::addRow("negative adds the least") << "-2" << "-1" << "1" << 0.001;
        QTest::addRow("tiny is raised") << "0,0001" << "1" << "1" << 0.001;
        QTest::addRow("number then letters") << "4un" << "5" << "3" << 4.0;
    }
    void theQuantityField()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, depoisDeMais);
        QFETCH(QString, depoisDeMenos);
        QFETCH(double, adicionada);

        Scan s;
        QList<std::pair<qint64, double>> adicionados;
        connect(&s.state, &ScanState::adicionarProduto, &s.state,
                [&](const client::Produto& p, double q) { adicionados.push_back({p.cod, q}); });
        s.ler(QStringLiteral("789"), {produto(9, QStringLiteral("Café"), 10.0)});

        s.dialog.setQuantidadeTexto(digitado);
        s.dialog.mais();
        QCOMPARE(s.dialog.quantidadeTexto(), depoisDeMais);
        s.dialog.setQuantidadeTexto(digitado);
        s.dialog.menos();
        QCOMPARE(s.dialog.quantidadeTexto(), depoisDeMenos);

        s.dialog.setQuantidadeTexto(digitado);
        QVERIFY(s.dialog.linhaTotal().startsWith(QStringLiteral("Total: ") + screens::formatMoney(adicionada * 10.0)
                                                 + QStringLiteral("\u00A0·\u00A0")));
        s.dialog.adicionar();
        QVERIFY(s.state.idle());
        QCOMPARE(adicionados.size(), 1);
        QCOMPARE(adicionados.at(0).first, 9);
        QCOMPARE(adicionados.at(0).second, adicionada);
    }

    void theTotalLine()
    {
        Scan s;
        s.ler(QStringLiteral("789"), {produto(9, QStringLiteral("Café"), 10.0)});
        s.dialog.setQuantidadeTexto(QStringLiteral("2"));
        QCOMPARE(s.dialog.linhaTotal(),
                 QStringLiteral("Total: R$\u00A020,00\u00A0·\u00A0Enter = adicionar · Esc = cancelar"));
    }

    // Each showing of a product starts at one unit, the same product scanned again included; a choice
    // among several adds one unit whatever was typed before.
    void everyShowingStartsAtOneAndAChoiceAddsOne()
    {
        Scan s;
        QSignalSpy mostrados(&s.dialog, &ScanDialogViewModel::produtoMostrado);
        QList<std::pair<qint64, double>> adicionados;
        connect(&s.state, &ScanState::adicionarProduto, &s.state, [&](const client::Produto& p, double q) {
            QVERIFY(s.state.idle()); // the dialog has closed before the product is added
            adicionados.push_back({p.cod, q});
        });
        const auto cafe = produto(9, QStringLiteral("Café"), 10.0);
        s.ler(QStringLiteral("789"), {cafe});
        QCOMPARE(mostrados.count(), 1);
        s.dialog.setQuantidadeTexto(QStringLiteral("7"));
        s.dialog.fechar();
        QVERIFY(adicionados.isEmpty());

        s.ler(QStringLiteral("789"), {cafe});
        QCOMPARE(mostrados.count(), 2);
        QCOMPARE(s.dialog.quantidadeTexto(), QStringLiteral("1"));
        s.dialog.setQuantidadeTexto(QStringLiteral("5"));
        s.dialog.fechar();

        s.ler(QStringLiteral("555"), {produto(1, QStringLiteral("A")), produto(2, QStringLiteral("B"))});
        QCOMPARE(s.state.phase(), ScanState::kMultiple);
        s.dialog.adicionar(); // no single product here: nothing
        QVERIFY(adicionados.isEmpty());
        s.dialog.escolher(QVariant::fromValue(s.state.produtos().at(1)));
        QCOMPARE(adicionados, (QList<std::pair<qint64, double>>{{2, 1.0}}));
        QVERIFY(s.state.idle());
        QCOMPARE(mostrados.count(), 2);
    }

    // Scanning item after item: a code read with a card open is the next scan. The single product shown
    // is added with the quantity shown; any other card closes; a code read while another is still
    // being searched waits its turn. Nothing scanned is lost, nothing lands in a quantity.
    void aScanWithACardOpenIsTheNextItem()
    {
        Scan s;
        QList<std::pair<qint64, double>> adicionados;
        connect(&s.state, &ScanState::adicionarProduto, &s.state,
                [&](const client::Produto& p, double q) { adicionados.push_back({p.cod, q}); });
        using Adds = QList<std::pair<qint64, double>>;

        s.ler(QStringLiteral("111"), {produto(9, QStringLiteral("Café"), 10.0)});
        s.dialog.setQuantidadeTexto(QStringLiteral("3"));
        s.state.codigoLido(QStringLiteral("222"));
        QCOMPARE(adicionados, (Adds{{9, 3.0}}));
        QCOMPARE(s.state.phase(), ScanState::kSearching);
        QCOMPARE(s.busca.count(), 2);
        QCOMPARE(s.busca.termo(1), QStringLiteral("222"));

        // Read while 222 is still searched: waits, then 222's product goes in with one unit.
        s.state.codigoLido(QStringLiteral("333"));
        QCOMPARE(s.busca.count(), 2);
        s.busca.answer(1, {produto(7, QStringLiteral("Pão"), 1.0)});
        QTRY_COMPARE(s.busca.count(), 3);
        QCOMPARE(s.busca.termo(2), QStringLiteral("333"));
        QCOMPARE(adicionados, (Adds{{9, 3.0}, {7, 1.0}}));
        QVERIFY(s.state.codigosEmEspera().isEmpty());

        // The card of 333 shows one unit even though the last one said 3.
        s.busca.answer(2, {produto(5, QStringLiteral("Leite"), 4.0)});
        QTRY_COMPARE(s.state.phase(), ScanState::kSingle);
        QCOMPARE(s.dialog.quantidadeTexto(), QStringLiteral("1"));

        // Not found, then a choice among several: each closes for the next code, adding nothing.
        s.state.codigoLido(QStringLiteral("444"));
        QCOMPARE(adicionados, (Adds{{9, 3.0}, {7, 1.0}, {5, 1.0}}));
        s.busca.answer(3, {});
        QTRY_COMPARE(s.state.phase(), ScanState::kNotFound);
        s.state.codigoLido(QStringLiteral("555"));
        QCOMPARE(s.busca.count(), 5);
        s.busca.answer(4, {produto(1, QStringLiteral("A")), produto(2, QStringLiteral("B"))});
        QTRY_COMPARE(s.state.phase(), ScanState::kMultiple);
        s.state.codigoLido(QStringLiteral("666"));
        QCOMPARE(s.busca.count(), 6);
        QCOMPARE(s.state.barcode(), QStringLiteral("666"));
        QCOMPARE(adicionados.size(), 3);

        // A code waiting behind a choice waits for the operator's choice.
        s.state.codigoLido(QStringLiteral("777"));
        s.busca.answer(5, {produto(1, QStringLiteral("A")), produto(2, QStringLiteral("B"))});
        QTRY_COMPARE(s.state.phase(), ScanState::kMultiple);
        QCOMPARE(s.state.codigosEmEspera(), QStringList{QStringLiteral("777")});
        s.dialog.escolher(QVariant::fromValue(s.state.produtos().at(0)));
        QCOMPARE(adicionados.last(), (std::pair<qint64, double>{1, 1.0}));
        QCOMPARE(s.busca.count(), 7);
        QCOMPARE(s.busca.termo(6), QStringLiteral("777"));
    }

    // The server's search: a refused reply and a failed request are failures with their text; an
    // empty answer is not found.
    void theServerSearch_data()
    {
        QTest::addColumn<bool>("hostFalha");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("erro");
        QTest::addRow("found") << false
                               << QByteArray(R"({"status":"ok","data":{"produtos":[{"cod":4,"nome":"Leite","vlrvnd":5.49,"codbrras":"7891000100103"}]}})")
                               << "single" << "";
        QTest::addRow("empty") << false << QByteArray(R"({"status":"ok","data":{"produtos":[]}})") << "not_found" << "";
        QTest::addRow("no list") << false << QByteArray(R"({"status":"ok","data":{}})") << "not_found" << "";
        QTest::addRow("refused") << false << QByteArray(R"({"status":"error","message":"Banco indisponível"})")
                                 << "not_found" << "Banco indisponível";
        QTest::addRow("refused without text") << false << QByteArray(R"({"status":"error"})") << "not_found"
                                              << "Erro ao buscar produtos";
        QTest::addRow("request failed") << true << QByteArray("Erro de rede: Connection refused (os error 111)")
                                        << "not_found" << "Erro de rede: Connection refused (os error 111)";
    }
    void theServerSearch()
    {
        QFETCH(bool, hostFalha);
        QFETCH(QByteArray, resposta);
        QFETCH(QString, phase);
        QFETCH(QString, erro);

        ClientFixture c;
        if (hostFalha)
            c.bridge.scriptFailure(QStringLiteral("pdv.buscarProdutos"), QString::fromUtf8(resposta));
        else
            c.bridge.scriptValue(QStringLiteral("pdv.buscarProdutos"), client::json::parse(resposta.toStdString()));
        ScanState state;
        state.setContext(&c.context);
        state.codigoLido(QStringLiteral("7891000100103"));
        QTRY_VERIFY(state.phase() != ScanState::kSearching);
        QCOMPARE(state.phase(), phase);
        QCOMPARE(state.erro(), erro);
        const client::json enviado = c.params(QStringLiteral("pdv.buscarProdutos"));
        QCOMPARE(enviado, (client::json{{"termo", "7891000100103"}, {"limite", 50}}));
        if (phase == ScanState::kSingle) {
            QCOMPARE(state.produto()->cod, 4);
            QCOMPARE(state.produto()->codbrras, std::optional<QString>(QStringLiteral("7891000100103")));
        }
    }

    // The sale screen's scan: a code reported, the product found, two units added through the one add
    // routine without a unit price, the sale opened first.
    void aScannedProductGoesThroughTheSaleQueue()
    {
        ClientFixture c;
        screens::TouchSaleViewModel vm;
        vm.setContext(&c.context);
        c.session.setAuth(QStringLiteral("tok"), QStringLiteral("Mercadinho"), QStringLiteral("caixa"), 5);
        client::CaixaSelecionado caixa;
        caixa.cod = 1;
        caixa.codctrlcx = 10;
        caixa.aberto = true;
        c.session.setCaixa(caixa);
        c.bridge.scriptValue(QStringLiteral("pdv.buscarProdutos"),
                             okReply({{"produtos", client::json::array({{{"cod", 42}, {"nome", "Café"}, {"vlrvnd", 12.9}}})}}));
        c.bridge.scriptValue(QStringLiteral("pdv.abrirVenda"), okReply({{"codvnd", 70}}));
        c.bridge.scriptValue(QStringLiteral("pdv.obterVenda"), okReply(venda(70, 0, {})));
        c.bridge.scriptValue(QStringLiteral("pdv.adicionarItem"), okReply());
        c.bridge.scriptValue(QStringLiteral("pdv.obterVenda"), okReply(venda(70, 25.8, {900})));

        ScanDialogViewModel dialog;
        dialog.setScanState(vm.scan());
        vm.scan()->codigoLido(QStringLiteral("7890000000420"));
        QTRY_COMPARE(vm.scan()->phase(), ScanState::kSingle);
        dialog.setQuantidadeTexto(QStringLiteral("2"));
        dialog.adicionar();
        QVERIFY(vm.scan()->idle());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && c.session.vendaAtual(), 10000);
        QCOMPARE(c.comandos(), (QStringList{QStringLiteral("pdv.buscarProdutos"), QStringLiteral("pdv.abrirVenda"),
                                            QStringLiteral("pdv.obterVenda"), QStringLiteral("pdv.adicionarItem"),
                                            QStringLiteral("pdv.obterVenda")}));
        QCOMPARE(c.params(QStringLiteral("pdv.adicionarItem")),
                 (client::json{{"codvnd", 70}, {"codprod", 42}, {"qtde", 2.0}}));
        QCOMPARE(c.session.vendaAtual()->itens.size(), 1);
        QVERIFY(c.textos().isEmpty());
    }
};

QTEST_MAIN(TestScanDialog)
#include "tst_scandialog.moc"
