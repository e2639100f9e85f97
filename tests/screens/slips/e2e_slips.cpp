// Slips end to end against the reference server: three slips opened and labelled, items added to two,
// one paid and finalised; after a new login the other two are still listed with their labels and the
// server's totals.
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/slips/ConsumptionSlipViewModel.h"
#include "screens/shell/AppContext.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"

#include <QTemporaryDir>

#include <cmath>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tarvio;
using client::json;
using screens::ConsumptionSlipViewModel;

namespace {

using tarvio::testing::run;

// One terminal: its own host, client core and settings, logged in on the register that is open.
struct Terminal {
    // Comes first because members are built in order: settings needs its path, the bridge needs
    // the host, and ctx needs both bridge and settings. Destruction runs the other way, so the
    // directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> hostImpl = host::makeHost();
    client::HostBridge bridge{*hostImpl};
    client::SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    screens::AppContext ctx{bridge, settings, {.timing = nullptr, .console = [](const QString&) {}}};

    // Connects, logs in, stores the token and picks a register, in that order. Returns false as
    // soon as a step fails, also when no register is open, so callers must check it before using
    // the session.
    bool entrar(quint16 port)
    {
        auto& srv = ctx.server();
        bool connected = false;
        // The lambda captures nothing and takes everything as parameters. The lambda object is
        // gone at the end of this statement while the coroutine may still be suspended; parameters
        // live in the coroutine frame, captures would not.
        [](client::ServerClient& s, quint16 p, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), p);
            done = true;
        }(srv, port, connected);
        // Runs the event loop until the coroutine sets the flag; a plain loop would block the very
        // reply it waits for.
        if (!QTest::qWaitFor([&] { return connected; }, 30000))
            return false;
        const client::CommandResponse login = run(
            srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        if (!login.ok())
            return false;
        // Stored before the register list is requested, so that request already runs with the
        // login's token.
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        ctx.session().setAuth(srv.token(), QStringLiteral("Bar"), QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                              login.data["usuario"]["cod"].get<qint64>());
        // Stops at the first open register; the ones after it are not looked at.
        for (const auto& c : client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items"))
            if (c.aberto()) {
                ctx.session().setCaixa(client::CaixaSelecionado::fromCaixa(c));
                return true;
            }
        return false;
    }
};

// Indexes the loaded slips by the label shown to the user. Two slips with the same label collapse
// into one entry, the later one, so tests must use distinct labels.
QMap<QString, client::Ficha> porRotulo(const ConsumptionSlipViewModel& vm)
{
    QMap<QString, client::Ficha> out;
    for (const auto& f : vm.listaFichas())
        out.insert(ConsumptionSlipViewModel::rotulo(f), f);
    return out;
}

} // namespace

// Both tests start a server of their own, so slips left by one cannot show up in the other. They
// drive the view-model without any QML: call an action, wait until ocupado() is false, then
// compare the session or the slip list. The wait is needed because the actions finish through the
// event loop.
class TestSlipsE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeSlipsOnePaidTwoKept()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());

        // Lives outside the inner block, so the totals can be compared after the first terminal is
        // gone.
        QMap<QString, double> totais;
        {
            // The block ends this terminal completely; what the second one finds can then only
            // come from the server.
            Terminal t;
            QVERIFY(t.entrar(server.port()));
            auto& session = t.ctx.session();
            // Declared after the terminal whose context it points to, so it is destroyed first.
            ConsumptionSlipViewModel vm;
            vm.setContext(&t.ctx);
            vm.iniciar();
            // Three products at least, since indexes 0 to 2 are used below; the payment methods
            // are needed for the cash payment.
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && !session.loadingProdutos() && session.produtos().size() >= 3
                                         && !session.formasPgto().isEmpty() && session.parametros(),
                                     30000);
            // The server may already hold open slips, so the later count is compared with this one
            // and not with a fixed number.
            const int antes = vm.quantidadeFichas();
            const auto produtos = session.produtos();

            // Opens a slip and waits until it is the current one. The label must come back
            // trimmed: "  Mesa 1 " is shown as "Mesa 1".
            const auto abrir = [&](const QString& rotulo) {
                vm.abrirNovaFicha();
                vm.confirmarNovaFicha(rotulo);
                QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && vm.modo() == QLatin1String("pdv"), 30000);
                QCOMPARE(vm.rotuloFichaAtual(), rotulo.trimmed());
            };

            abrir(QStringLiteral("  Mesa 1 "));
            vm.adicionarComPreco(QVariant::fromValue(produtos.at(0)), 2, produtos.at(0).vlrvnd);
            vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
            // Counts lines, not units: 2 of one product and 1 of another make two lines.
            QCOMPARE(session.vendaAtual()->itens.size(), 2);
            // Kept for going back in later, since the current sale changes once the slip is left.
            const qint64 mesa1 = *session.codVendaAtual();
            vm.sairDaFicha();

            abrir(QStringLiteral("Mesa 2"));
            vm.adicionarDireto(QVariant::fromValue(produtos.at(2)), 3);
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
            // The total as seen at the first terminal, for comparison after the new login.
            totais.insert(QStringLiteral("Mesa 2"), session.vendaAtual()->vlrtotliq);
            vm.sairDaFicha();

            abrir(QStringLiteral("Balcão"));
            vm.sairDaFicha();
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
            QCOMPARE(vm.quantidadeFichas(), antes + 3);
            const auto lista = porRotulo(vm);
            QCOMPARE(lista.value(QStringLiteral("Mesa 1")).qtdeitens, qint64(2));
            // Three units of one product are still one line, so qtdeitens is 1.
            QCOMPARE(lista.value(QStringLiteral("Mesa 2")).qtdeitens, qint64(1));
            QCOMPARE(lista.value(QStringLiteral("Balcão")).qtdeitens, qint64(0));

            // Mesa 1 again: its lines come from the server; paid in cash and finalised.
            vm.entrarFicha(mesa1);
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && session.vendaAtual(), 30000);
            QCOMPARE(session.vendaAtual()->itens.size(), 2);
            const double total = session.vendaAtual()->vlrtotliq;
            QVERIFY(total > 0);
            vm.irParaPagamento();
            std::optional<client::FormaPgto> dinheiro;
            // Finds cash by its abbreviation, ignoring case; if several match, the last one is
            // used.
            for (const auto& f : session.formasPgto())
                if (f.abvText().toUpper() == QLatin1String("DIN"))
                    dinheiro = f;
            QVERIFY(dinheiro);
            client::Pagamento pg;
            pg.idforma = dinheiro->id;
            pg.nomeforma = dinheiro->nome;
            // Overpays by 10, so the expected change is 10 whatever the products cost.
            pg.valor = total + 10;
            session.addPagamento(pg);
            vm.finalizar();
            QTRY_VERIFY_WITH_TIMEOUT(vm.finalizador()->concluida(), 30000);
            // No notification at all means that no step so far reported an error.
            QCOMPARE(t.ctx.notifications().count(), 0);
            QCOMPARE(vm.finalizador()->totalVenda(), total);
            // Half a cent of tolerance, because the change comes from floating-point amounts.
            QVERIFY(qAbs(vm.finalizador()->troco() - 10) < 0.005);
            vm.finalizador()->novaVenda();
            // After the sale closes, the view-model has to return to the slip list by itself.
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && vm.modo() == QLatin1String("fichas"), 30000);
            QVERIFY(!porRotulo(vm).contains(QStringLiteral("Mesa 1")));
            t.ctx.server().disconnect();
        }

        // A new login on a fresh terminal: the two open slips are still there.
        Terminal t;
        QVERIFY(t.entrar(server.port()));
        ConsumptionSlipViewModel vm;
        vm.setContext(&t.ctx);
        vm.carregarFichas(false);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        const auto lista = porRotulo(vm);
        QVERIFY(!lista.contains(QStringLiteral("Mesa 1")));
        QVERIFY(lista.contains(QStringLiteral("Mesa 2")));
        QVERIFY(lista.contains(QStringLiteral("Balcão")));
        QCOMPARE(lista.value(QStringLiteral("Mesa 2")).vlrtotliq, totais.value(QStringLiteral("Mesa 2")));
        QCOMPARE(lista.value(QStringLiteral("Mesa 2")).qtdeitens, qint64(1));
        // Nothing was ever added to this slip, and it must be kept all the same, with a total of
        // zero.
        QCOMPARE(lista.value(QStringLiteral("Balcão")).vlrtotliq, 0.0);
        QCOMPARE(t.ctx.notifications().count(), 0);
        t.ctx.server().disconnect();
        server.stop();
    }

    // "Dividir por 2 pessoas": half of every line goes to a new slip "Mesa 5 (parte 1)", entered on the
    // payment view; the two slips together hold exactly the original quantities. Then a line of the rest
    // goes to a slip opened for it ("Nova ficha…").
    void splitInTwoThenMoveToANewSlip()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());
        Terminal t;
        QVERIFY(t.entrar(server.port()));
        auto& session = t.ctx.session();
        ConsumptionSlipViewModel vm;
        vm.setContext(&t.ctx);
        vm.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && !session.loadingProdutos() && session.produtos().size() >= 2
                                     && session.parametros(),
                                 30000);
        const auto produtos = session.produtos();
        vm.abrirNovaFicha();
        vm.confirmarNovaFicha(QStringLiteral("Mesa 5"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && vm.modo() == QLatin1String("pdv"), 30000);
        // The split changes the current sale, so the code of the original slip is kept to reach it
        // again.
        const qint64 mesa5 = *session.codVendaAtual();
        vm.adicionarDireto(QVariant::fromValue(produtos.at(0)), 3);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        // A copy taken before the split; the session's sale is replaced by the new part, and this
        // stays as the reference for the quantities.
        const client::Venda original = *session.vendaAtual();
        QCOMPARE(original.itens.size(), 2);
        vm.carregarFichas(true);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QCOMPARE(vm.rotuloProximaParte(), QStringLiteral("Mesa 5 (parte 1)"));

        vm.dividirPorPessoas(2);
        // Waiting for ocupado() alone could end too early; the changed sale code shows that the
        // new slip has been entered.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && !vm.transferindo() && session.codVendaAtual() != mesa5, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && session.view() == QLatin1String("checkout"), 30000);
        QCOMPARE(vm.rotuloFichaAtual(), QStringLiteral("Mesa 5 (parte 1)"));
        const client::Venda parte = *session.vendaAtual();
        // The session now holds the new part, so what remains on Mesa 5 is read straight from the
        // server.
        const auto resto = client::normalizarVenda(run(t.ctx.server().obterVenda(mesa5)).data);
        QVERIFY(resto);
        // Adds up all lines of a product, so the comparison holds even if a slip carries it on
        // more than one line.
        const auto qtdeDe = [](const client::Venda& v, qint64 codprod) {
            double q = 0;
            for (const auto& i : v.itens)
                if (i.codprod == codprod)
                    q += i.qtde;
            return q;
        };
        for (const auto& i : original.itens) {
            QCOMPARE(qtdeDe(parte, i.codprod) + qtdeDe(*resto, i.codprod), i.qtde);
            // The half is rounded up to a thousandth for the new part. A quantity of 3 gives 3000
            // / 2 = 1500, so 1.5 on each side; 1.001 would give 500.5, rounded up to 501, so 0.501
            // here and 0.5 left behind.
            QCOMPARE(qtdeDe(parte, i.codprod), std::ceil(i.qtde * 1000 / 2) / 1000);
        }
        // The money: each part is charged by the back office's own rules for its quantity (a quantity
        // discount of the whole line may not apply to its halves), so only the items are compared here.

        // Back on Mesa 5: its first line to a new slip.
        vm.sairDaFicha();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        vm.entrarFicha(mesa5);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && session.vendaAtual(), 30000);
        vm.abrirTransferir();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        // Read after Mesa 5 is entered again, so the code belongs to a line of that slip and not
        // of the part.
        const qint64 linha = session.vendaAtual()->itens.first().cod;
        // A qtde of 0 stands for the whole line here: the check below expects the line gone from
        // Mesa 5, not reduced. The label has spaces around it to show that it is trimmed.
        vm.confirmarTransferirNova(QVariantList{QVariantMap{{"coditm", linha}, {"qtde", 0.0}}}, QStringLiteral(" Mesa 9 "));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && !vm.transferindo(), 60000);
        QCOMPARE(session.vendaAtual()->itens.size(), original.itens.size() - 1);
        // The list is refreshed separately from the transfer, so the new slip gets a wait of its
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(porRotulo(vm).contains(QStringLiteral("Mesa 9")), 30000);
        QCOMPARE(porRotulo(vm).value(QStringLiteral("Mesa 9")).qtdeitens, qint64(1));
        QCOMPARE(t.ctx.notifications().entries().last().text, QStringLiteral("Item transferido para Mesa 9"));
    }
};

QTEST_GUILESS_MAIN(TestSlipsE2E)
#include "e2e_slips.moc"
