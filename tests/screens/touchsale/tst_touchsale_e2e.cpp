// A sale end to end against the reference server: three products added, one quantity changed, one line
// removed; every total the cart holds is the server's. Sales made in contingency while the server is down
// reach it after the terminal was started again.
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/ContingencySettings.h"
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "client/TerminalRecord.h"
#include "screens/payment/SaleFinalizer.h"
#include "host/Host.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tarvio;
using client::json;

namespace {

using tarvio::testing::run;

// One run of the terminal: its services over the real host, and its record with the contingency journal.
struct Terminal {
    // The order of these members matters. Each is built on ones above it, the bridge on the host,
    // the context on the bridge, the sender on the context's client and the journal, and
    // destruction runs the other way round.
    std::unique_ptr<host::Bridge> hostBridge = host::makeHost();
    client::HostBridge bridge{*hostBridge};
    screens::AppContext ctx;
    client::TerminalRecord registro;
    client::ContingencyJournal journal{registro};
    client::ContingencySender sender{ctx.server(), journal};

    // The settings are only referenced and must outlive the terminal. The record is opened by
    // path, so a second Terminal on the same path finds the sales the first one wrote.
    Terminal(client::SettingsStore& settings, const QString& arquivoRegistro)
        : ctx(bridge, settings, {.timing = nullptr, .console = [](const QString&) {}}), registro(arquivoRegistro)
    {
        ctx.setContingencia(&sender);
    }
    // The sender is declared after ctx and so is destroyed before it; taking it out here keeps the
    // context from holding a pointer to a sender that is gone.
    ~Terminal() { ctx.setContingencia(nullptr); }

    // Connects and logs in as the demo cashier on the open register.
    bool entrar(quint16 porta)
    {
        auto& srv = ctx.server();
        auto& session = ctx.session();
        bool connected = false;
        // Client, port and flag are parameters, not captures, because the lambda object does not
        // live as long as the suspended coroutine.
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, porta, connected);
        if (!QTest::qWaitFor([&] { return connected; }, 30000))
            return false;
        const client::CommandResponse login = run(
            srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        if (!login.ok())
            return false;
        // The client gets the token before the registers are requested.
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        session.setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());
        // If several registers are open the last one in the list wins; if none is, the session
        // keeps no register and the result is false.
        for (const auto& c : client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items"))
            if (c.aberto())
                session.setCaixa(client::CaixaSelecionado::fromCaixa(c));
        return session.caixa().has_value();
    }
};

} // namespace

// Both tests start their own reference server and keep their settings in a temporary folder, so
// neither depends on what the other sold.
class TestTouchSaleE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeProductsAChangeAndARemoval()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());
        QTemporaryDir dir;
        auto hostBridge = host::makeHost();
        client::HostBridge bridge(*hostBridge);
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        screens::AppContext ctx(bridge, settings, {.timing = nullptr, .console = [](const QString&) {}});
        auto& srv = ctx.server();
        auto& session = ctx.session();

        bool connected = false;
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, server.port(), connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const client::CommandResponse login =
            run(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        QVERIFY2(login.ok(), qPrintable(login.messageOr(QStringLiteral("login"))));
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        session.setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());

        const auto caixas = client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items");
        std::optional<client::Caixa> aberto;
        for (const auto& c : caixas)
            if (c.aberto())
                aberto = c;
        QVERIFY(aberto);
        session.setCaixa(client::CaixaSelecionado::fromCaixa(*aberto));

        screens::TouchSaleViewModel vm;
        vm.setContext(&ctx);
        vm.iniciar();
        // At least three products are needed, since the adds below take the list's positions 0, 1
        // and 2.
        QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() >= 3, 30000);
        const auto produtos = session.produtos();

        // The adds are issued back to back with no wait between them, so the view-model has to
        // bring them onto one sale in order. The test never opens a sale itself; the first add has
        // to lead to one.
        vm.adicionarComPreco(QVariant::fromValue(produtos.at(0)), 2, produtos.at(0).vlrvnd);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(2)), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(session.codVendaAtual());
        QCOMPARE(session.vendaAtual()->itens.size(), 3);
        QCOMPARE(ctx.notifications().count(), 0);

        // Copies, not references: the changes below alter the session's sale, and the line numbers
        // are still needed after that.
        const client::ItemVenda primeira = session.vendaAtual()->itens.at(0);
        const client::ItemVenda segunda = session.vendaAtual()->itens.at(1);
        // The first line goes from 2 to 5 and the second disappears, leaving two lines: the first
        // product with 5 and the third with 3.
        vm.alterarQuantidade(primeira.cod, 5);
        vm.removerItem(segunda.cod);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);

        const client::Venda naTela = *session.vendaAtual();
        QCOMPARE(naTela.itens.size(), 2);
        QCOMPARE(naTela.itens.at(0).qtde, 5.0);
        // What the cart shows is exactly what the server now says.
        const auto lida = client::normalizarVenda(run(srv.obterVenda(*session.codVendaAtual())).data);
        QVERIFY(lida);
        QCOMPARE(naTela, *lida);
        // The lines are added up as doubles, so the sum may be a hair off the server's total;
        // anything under half a cent counts as equal.
        double soma = 0;
        for (const auto& i : lida->itens)
            soma += i.vlrtot;
        QVERIFY(qAbs(lida->vlrtotliq - soma) < 0.005);
        // Without this, a sale in which all amounts were zero would pass the comparison above.
        QVERIFY(lida->vlrtotliq > 0);

        // Cancelling resets the terminal's sale.
        vm.pedirCancelamento();
        // Cancelling has two steps: the request raises a question, and only this answer carries it
        // out.
        vm.responderCancelamento(true);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(!session.codVendaAtual());
        QCOMPARE(ctx.notifications().entries().last().text, QStringLiteral("Venda cancelada"));
        server.stop();
    }

    // The back office goes down with the cashier logged in: two sales are made in contingency through the
    // screen's rules, the terminal is closed and opened again on its record, the back office comes back,
    // and after a new login both sales are there once, finished, with their lines, unit prices, payments
    // and the contingency number in their observation.
    void salesMadeWhileTheServerIsDownReachItAfterARestart()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());
        // Remembered because the server has to come back on the same port after the crash.
        const quint16 porta = server.port();
        QTemporaryDir dir;
        const QString arquivoRegistro = dir.filePath(QStringLiteral("terminal.sqlite"));
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        // Contingency is switched on in the settings before the first terminal is built, and the
        // second terminal reads the same settings.
        client::ContingenciaConfig config;
        config.setAtiva(true);
        settings.setValue(client::ContingenciaConfig::kKey, config.toJsonText());

        // Declared outside the block below, since the first terminal and its journal end with that
        // block while the sales are still to be compared.
        QList<client::VendaContingencia> feitas;
        {
            Terminal t(settings, arquivoRegistro);
            QVERIFY(t.entrar(porta));
            screens::TouchSaleViewModel vm;
            vm.setContext(&t.ctx);
            vm.iniciar();
            auto& session = t.ctx.session();
            // Products, parameters and payment methods must all be in the session before the
            // server goes down, because nothing can be fetched from it afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() >= 3
                                         && session.parametros() && !session.formasPgto().isEmpty(),
                                     30000);
            const auto produtos = session.produtos();
            const client::FormaPgto forma = session.formasPgto().constFirst();

            server.crash();
            session.setConnectionLost(true); // as the shell reports the lost link
            QCOMPARE(vm.botaoContingencia(), QStringLiteral("Vender em contingência"));
            vm.iniciarContingencia();
            screens::SaleFinalizer finalizador(&t.ctx);
            // The finalizer works on the view-model's queue, so finishing a sale takes its turn
            // behind the adds.
            finalizador.setFila(vm.fila());
            // Makes one whole sale from pairs of product position and quantity: adds the lines,
            // pays and finishes.
            const auto vender = [&](const QList<std::pair<int, double>>& linhas) {
                for (const auto& [i, qtde] : linhas)
                    vm.adicionarDireto(QVariant::fromValue(produtos.at(i)), qtde);
                client::Pagamento p;
                p.idforma = forma.id;
                p.nomeforma = forma.nome;
                // Pays 5.00 more than the total, so 12.00 would be paid with 17.00. The total is
                // read right after the adds, so in contingency the lines must already be in the
                // session's sale when adicionarDireto returns.
                p.valor = session.vendaAtual()->vlrtotliq + 5.0;
                session.addPagamento(p);
                finalizador.finalizar();
            };
            vender({{0, 1}, {1, 1}}); // below the back office's quantity discounts, which this terminal cannot know
            QTRY_VERIFY(finalizador.concluida());
            QCOMPARE(finalizador.snapshot()->contingencia, t.journal.vendas().constLast().numero);
            // Clears the finished sale, so the next call of vender starts on an empty one.
            finalizador.novaVenda();
            vender({{2, 3}});
            QTRY_VERIFY(finalizador.concluida());
            finalizador.novaVenda();
            feitas = t.journal.vendas();
            QCOMPARE(feitas.size(), 2);
            QCOMPARE(t.sender.pendentes(), 2);
        }

        // Started again: only the record's file is left of the first run.
        server.setListenPort(porta);
        QVERIFY2(server.start(), server.lastError().c_str());
        Terminal t(settings, arquivoRegistro);
        // Checked before the login: the two sales can only have come from the record file.
        QCOMPARE(t.journal.quantidadeAEnviar(), 2);
        QVERIFY(t.entrar(porta));
        const auto resumo = run(t.sender.enviarPendentes());
        QString motivos;
        // Collects number, state and reason of each sale, just to make the message useful if the
        // next check fails.
        for (const auto& v : t.journal.vendas())
            motivos += v.numero + QLatin1Char(' ') + client::nomeEstado(v.estado) + QLatin1Char(' ') + v.motivo + u';';
        QVERIFY2(resumo.enviadas == 2, qPrintable(resumo.falha + QLatin1Char(' ') + motivos));
        QCOMPARE(t.journal.quantidadeAEnviar(), 0);
        for (const auto& feita : feitas) {
            // The contingency number links the two sides: it finds the journal entry again, and
            // codvnd there is the number the server gave the sale.
            const auto enviada = t.journal.porNumero(feita.numero);
            QVERIFY(enviada && enviada->codvnd);
            const client::CommandResponse lida = run(t.ctx.server().obterVenda(*enviada->codvnd));
            QVERIFY(lida.ok());
            QCOMPARE(client::wire::readInt(lida.data, "stavnd"), 2);
            QVERIFY(client::wire::readText(lida.data, "obs").contains(feita.numero));
            const auto venda = client::normalizarVenda(lida.data);
            QVERIFY(venda);
            QCOMPARE(venda->itens.size(), feita.itens.size());
            for (int i = 0; i < feita.itens.size(); ++i) {
                QCOMPARE(venda->itens[i].codprod, feita.itens[i].codprod);
                // The journal keeps whole thousandths and cents, the server's sale has doubles.
                // Rounding after scaling makes them comparable: a quantity of 3.0 becomes 3000 and
                // a price of 2.50 becomes 250.
                QCOMPARE(qRound64(venda->itens[i].qtde * 1000), feita.itens[i].qtdeMilesimos);
                QCOMPARE(qRound64(venda->itens[i].vlrunit * 100), feita.itens[i].vlrunitCentavos);
            }
        }
        server.stop();
    }
};

// No window is shown here, as the view-model is driven directly, so an application without a GUI
// is enough.
QTEST_GUILESS_MAIN(TestTouchSaleE2E)
#include "tst_touchsale_e2e.moc"
