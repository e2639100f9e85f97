// A write reaches the back office but its answer is lost (the connection dropped, or the server stalled
// past the terminal's reply time-out). The terminal's real host and client core, its touch sale, slip and
// cash view-models run against movirasrv-ref through a proxy that throws that one answer away. After the
// connection is back, each screen must show what the server holds, a second press must not double
// anything, and a sale found finished must complete exactly once (vouchers printed once).
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "printing/PrintConfig.h"
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "screens/completion/SaleCompletionViewModel.h"
#include "screens/common/OutcomeCheck.h"
#include "screens/slips/ConsumptionSlipViewModel.h"
#include "screens/slips/SlipMove.h"
#include "screens/slips/SlipSplit.h"
#include "screens/payment/SaleFinalizer.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/testing/RefServer.h"
#include "tests/client/FakeTiming.h"
#include "tests/screens/E2eSupport.h"
#include "tests/screens/FaultProxy.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

using namespace tarvio;
using client::json;
using tarvio::testing::run;
using namespace std::chrono_literals;

namespace {

// Keeps settings text in a map, so a test can seed the print configuration without a settings
// file. A key that was never written reads as nullopt, which stays distinct from a key stored with
// empty text.
class MemorySettings : public printing::ISettingsText {
public:
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override
    {
        return valores.contains(key) ? std::optional<QString>(valores.value(key)) : std::nullopt;
    }
    void writeText(const QString& key, const QString& text) override { valores.insert(key, text); }
    // Public so that the test can put values in directly before handing the object to the
    // completion dialog.
    QMap<QString, QString> valores;
};

// Counts what the completion dialog prints.
class CountingPrinter : public screens::ImpressaoVenda {
public:
    // Goes up once per call of imprimirVales, however many vouchers the sale has, so 1 means the
    // voucher printing ran once.
    int vales = 0;
    int cupons = 0;
    // Counts and finishes without suspending, so the dialog never waits on a printer here.
    QCoro::Task<> imprimirVales(printing::ThermalConfig, printing::PrintConfig, client::Venda, QString, QString) override
    {
        ++vales;
        co_return;
    }
    void imprimirHtml(const QString&) override { ++cupons; }
    // The co_return makes the empty body a coroutine, giving the caller a task that is already
    // finished. Raw jobs are not counted.
    QCoro::Task<> imprimirRaw(QString, std::vector<std::uint8_t>) override { co_return; }
};

// The terminal, logged in on an open register, talking to the back office through the proxy.
struct Terminal {
    RefServer server{MOVIRASRV_REF_EXE};
    std::unique_ptr<FaultProxy> proxy;
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> host;
    std::unique_ptr<client::HostBridge> bridge;
    std::unique_ptr<client::SettingsStore> settings;
    // Handed to the context by pointer, so it has to outlive ctx; the same object also goes to the
    // slip view-models.
    client::testing::FakeTiming timing;
    std::unique_ptr<screens::AppContext> ctx;
    // Wall time from each "connection back" to the end of the check that followed.
    QElapsedTimer desdeVolta;
    qint64 ultimaVolta = -1;

    // Takes things down against the direction in which they depend on each other: the bridge is
    // shut down while the context still exists, then the context goes, then the bridge it refers
    // to, then the host the bridge refers to, and the server stops last. The null check is needed
    // because iniciar can fail before it makes the bridge; the resets do nothing on empty
    // pointers.
    ~Terminal()
    {
        if (bridge)
            bridge->shutdown();
        ctx.reset();
        bridge.reset();
        host.reset();
        server.stop();
    }

    // Builds the chain from the back office outwards: server, proxy on the server's port, host,
    // bridge, context, then a connection to the proxy's port, a login and an open register. At the
    // first step that fails it puts the reason in porque and returns false, so the caller must not
    // use the later members. True means the session holds a user and an open register.
    // tempoResposta is how long the host waits for a reply.
    bool iniciar(std::chrono::milliseconds tempoResposta, QString* porque)
    {
        if (!server.start()) {
            *porque = QString::fromStdString(server.lastError());
            return false;
        }
        proxy = std::make_unique<FaultProxy>(server.port());
        if (!proxy->iniciar()) {
            *porque = QStringLiteral("the proxy cannot listen");
            return false;
        }
        host::HostOptions opcoes;
        // Set before makeHost, which takes the options when the host is made.
        opcoes.receiveTimeout = tempoResposta;
        host = host::makeHost(opcoes);
        bridge = std::make_unique<client::HostBridge>(*host);
        settings = std::make_unique<client::SettingsStore>(dir.filePath(QStringLiteral("settings.ini")));
        ctx = std::make_unique<screens::AppContext>(*bridge, *settings,
                                                    screens::AppContextOptions{.timing = &timing, .console = [](const QString&) {}});
        auto& srv = ctx->server();
        // Hooked up before connecting. The timer restarts whenever the status is neither lost nor
        // reconnecting, so after a fault it measures from the latest recovery.
        QObject::connect(&srv, &client::ServerClient::statusChanged, [this](bool lost, bool reconnecting) {
            if (!lost && !reconnecting)
                desdeVolta.start();
        });
        bool conectado = false;
        // The lambda is a temporary that is gone after this statement, while its coroutine goes on
        // past the first co_await. Client, port and flag are therefore parameters, which live in
        // the coroutine frame, and not captures. A failed connection is swallowed and leaves the
        // flag false, so it shows up as the 30 s wait below running out.
        [](client::ServerClient& s, quint16 p, bool& feito) -> QCoro::Task<> {
            try {
                co_await s.connect(QStringLiteral("127.0.0.1"), p);
                feito = true;
            } catch (...) {
            }
        }(srv, proxy->porta(), conectado);
        if (!QTest::qWaitFor([&] { return conectado; }, 30000)) {
            *porque = QStringLiteral("no connection through the proxy");
            return false;
        }
        const client::CommandResponse login = run(
            srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        if (!login.ok()) {
            *porque = login.messageOr(QStringLiteral("login failed"));
            return false;
        }
        // The client needs the token before the session copies it from there two lines on, and
        // before the registers are listed.
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        auto& session = ctx->session();
        session.setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());
        // Takes the first open register, since the sales and cash movements in the tests are made
        // on it. With none open the start fails here, with a clear reason, and not later inside a
        // test.
        for (const auto& c : client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items"))
            if (c.aberto()) {
                session.setCaixa(client::CaixaSelecionado::fromCaixa(c));
                return true;
            }
        *porque = QStringLiteral("no open register in the demo data");
        return false;
    }

    // The sale as the server holds it (read through the disarmed proxy).
    json vendaNoServidor(qint64 cod) { return run(ctx->server().obterVenda(cod)).data; }

    // Matches the start of the text, so callers can leave out changing details at the end. It
    // looks through all the entries held, not just the newest.
    bool mensagem(const QString& inicio) const
    {
        for (const auto& e : ctx->notifications().entries())
            if (e.text.startsWith(inicio))
                return true;
        return false;
    }
    // Joins the notifications into one line, used mainly as the failure text when an expected one
    // is absent.
    QString mensagens() const
    {
        QStringList t;
        for (const auto& e : ctx->notifications().entries())
            t << e.text;
        return t.join(QStringLiteral(" | "));
    }
};

// Returns -1 when there is no sale object or no itens, so a failed read cannot pass for a sale
// with zero lines.
int linhas(const json& venda)
{
    return venda.is_object() && venda.contains("itens") ? int(venda["itens"].size()) : -1;
}

} // namespace

// The slots follow one pattern. Each builds its own Terminal, with its own server and data, and
// brings the sale or slip to a known state while the proxy passes everything. It then arms the
// proxy for one command, performs the action, and lets the code under test find out what happened.
// The end state is judged by a fresh read from the server, with the proxy's counters beside it:
// disparos says the fault really struck, pedidos says how often the command was sent. Arming after
// the preparation matters, because the preparation often sends the same command.
class LostAnswersTest : public QObject {
    Q_OBJECT
private:
    static void table()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("travar");
        const char* comandos[] = {"pdv.abrirVenda",   "pdv.adicionarItem",      "pdv.alterarItemQtde",
                                  "pdv.removerItem",  "pdv.cancelarVenda",      "pdv.finalizarVenda",
                                  "pdv.atualizarObsVenda", "pdv.sangria",       "pdv.entradaCaixa"};
        // Nine commands under two faults give 18 rows, with names such as "pdv.sangria, server
        // stalled".
        for (bool travar : {false, true})
            for (const char* c : comandos)
                QTest::addRow("%s, %s", c, travar ? "server stalled" : "connection dropped") << QString::fromLatin1(c) << travar;
    }

private Q_SLOTS:
    void theScreenEndsWithTheServersTruth_data() { table(); }
    void theScreenEndsWithTheServersTruth()
    {
        QFETCH(QString, comando);
        QFETCH(bool, travar);
        Terminal t;
        QString porque;
        // A short reply time-out stands for the real one: the stall lasts past it either way.
        QVERIFY2(t.iniciar(travar ? 1500ms : 20000ms, &porque), qPrintable(porque));
        // With a dropped connection the reply limit stays at 20 s, so it is the drop that ends the
        // wait; the stall needs the 1.5 s limit to be noticed quickly.
        const FaultProxy::Falha falha = travar ? FaultProxy::Falha::travar : FaultProxy::Falha::derrubar;
        auto& session = t.ctx->session();
        auto& srv = t.ctx->server();

        // The commands belong to different screens, so the slot branches here. Cash movements, the
        // slip's label, opening and finalising each have a block that checks its own result and
        // returns; adding, changing, removing and cancelling share the code at the end.
        if (comando == QLatin1String("pdv.sangria") || comando == QLatin1String("pdv.entradaCaixa")) {
            const bool sangria = comando == QLatin1String("pdv.sangria");
            const QString tipo = sangria ? QStringLiteral("sangria") : QStringLiteral("entrada");
            screens::CashBalancePanelViewModel painel;
            painel.setContext(t.ctx.get());
            painel.setAberto(true);
            // The first balance must have arrived, because the number of movements in it is the
            // baseline for the count below.
            QTRY_VERIFY_WITH_TIMEOUT(painel.temSaldo() && !painel.carregando(), 30000);
            const int antes = int(painel.saldo()->movimentos.size());
            painel.abrirMovimento(tipo);
            t.proxy->armar(comando, falha);
            painel.registrar(tipo, 1234, QStringLiteral("Depósito no banco"));
            // Two more presses of "Confirmar" while the outcome is unknown.
            QTRY_VERIFY_WITH_TIMEOUT(t.proxy->disparos() == 1, 30000);
            // Same type, amount and text as the first press, so if either one got through, the
            // server would hold an identical second movement.
            painel.registrar(tipo, 1234, QStringLiteral("Depósito no banco"));
            painel.registrar(tipo, 1234, QStringLiteral("Depósito no banco"));
            QTRY_VERIFY_WITH_TIMEOUT(!painel.registrando() && !painel.conferindo(), 30000);
            qInfo("reconnection to settled screen: %lld ms", t.desdeVolta.elapsed());

            // One request in total: neither the extra presses nor the check after the reconnection
            // sent the movement again.
            QCOMPARE(t.proxy->pedidos(comando), 1);
            QVERIFY2(t.mensagem(sangria ? QStringLiteral("Sangria registrada") : QStringLiteral("Entrada registrada")),
                     qPrintable(t.mensagens()));
            QCOMPARE(painel.tipoMovimento(), QString()); // the dialog closed
            const auto saldo = client::SaldoCaixa::fromJson(run(srv.saldoCaixa(painel.codctrlcx())).data);
            // Asked from the server anew, not taken from the panel. Three presses all recorded
            // would give antes + 3.
            QCOMPARE(int(saldo.movimentos.size()), antes + 1);
            // The panel shows the server's balance.
            QCOMPARE(painel.saldo()->saldo, saldo.saldo);
            QCOMPARE(painel.saldo()->movimentos.size(), saldo.movimentos.size());
            return;
        }

        if (comando == QLatin1String("pdv.atualizarObsVenda")) {
            screens::ConsumptionSlipViewModel fichas;
            fichas.setTiming(&t.timing);
            fichas.setContext(t.ctx.get());
            fichas.iniciar();
            QTRY_VERIFY_WITH_TIMEOUT(!fichas.ocupado(), 30000);
            fichas.abrirNovaFicha();
            fichas.confirmarNovaFicha(QStringLiteral("Mesa 4"));
            QTRY_VERIFY_WITH_TIMEOUT(fichas.temFichaAtual() && !fichas.ocupado(), 30000);
            const qint64 cod = *session.codVendaAtual();
            fichas.abrirRenomear();
            // Opening the slip already sent this command once, to store "Mesa 4". Armed any
            // earlier, the proxy would lose that answer and not the rename's.
            t.proxy->armar(comando, falha);
            fichas.confirmarRenomear(QStringLiteral("Mesa 9"));
            QTRY_VERIFY_WITH_TIMEOUT(t.proxy->disparos() == 1, 30000);
            fichas.confirmarRenomear(QStringLiteral("Mesa 9")); // ignored while the first runs
            // Both flags are needed: the screen is settled when the rename has ended and the check
            // of its outcome has ended too.
            QTRY_VERIFY_WITH_TIMEOUT(!fichas.ocupado() && !fichas.conferindo(), 30000);
            qInfo("reconnection to settled screen: %lld ms", t.desdeVolta.elapsed());
            QCOMPARE(t.proxy->pedidos(comando), 2); // the label at opening, the rename once
            QCOMPARE(QString::fromStdString(t.vendaNoServidor(cod)["obs"].get<std::string>()), QStringLiteral("Mesa 9"));
            // The new name has to be in two places, in the server's sale just read and on the
            // screen, and the rename dialog has to be closed.
            QCOMPARE(fichas.obsFichaAtual(), QStringLiteral("Mesa 9"));
            QVERIFY(!fichas.renomearAberto());
            QVERIFY2(t.mensagem(QStringLiteral("Ficha renomeada")), qPrintable(t.mensagens()));
            return;
        }

        screens::TouchSaleViewModel vm;
        vm.setContext(t.ctx.get());
        vm.iniciar();
        // The code below indexes products 0 to 2 and takes the first payment form, so both lists
        // must be filled before going on.
        QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() >= 3
                                     && !session.formasPgto().isEmpty(), 30000);
        const auto produtos = session.produtos();

        if (comando == QLatin1String("pdv.abrirVenda")) {
            t.proxy->armar(comando, falha);
            // With no sale current, adding a product has to open one first, and that opening is
            // the request whose answer is lost.
            vm.adicionarDireto(QVariant::fromValue(produtos.at(0)), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
            QVERIFY(!session.codVendaAtual()); // no answer, no sale code
            vm.adicionarDireto(QVariant::fromValue(produtos.at(0)), 1); // the second press
            QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
            QVERIFY(session.codVendaAtual());
            QCOMPARE(session.vendaAtual()->itens.size(), 1);
            // One line, not two: the product of the first press was not kept back and added when
            // the second press opened a sale.
            QCOMPARE(linhas(t.vendaNoServidor(*session.codVendaAtual())), 1);
            return;
        }

        // Two lines, quantities 2 and 1, are the starting cart for the commands below. They cost
        // two pdv.adicionarItem requests, which the count further down has to include.
        vm.adicionarDireto(QVariant::fromValue(produtos.at(0)), 2);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(session.codVendaAtual());
        const qint64 cod = *session.codVendaAtual();
        QCOMPARE(session.vendaAtual()->itens.size(), 2);
        // Copied out of the cart, since the session's sale changes during the test; their codes
        // name the lines to change or remove.
        const client::ItemVenda primeira = session.vendaAtual()->itens.at(0);
        const client::ItemVenda segunda = session.vendaAtual()->itens.at(1);

        if (comando == QLatin1String("pdv.finalizarVenda")) {
            screens::SaleFinalizer finalizador(t.ctx.get());
            // The finaliser works through the sale screen's queue, so the wait below asks for both
            // the finaliser and the screen to be idle.
            finalizador.setFila(vm.fila());
            MemorySettings ajustes;
            printing::PrintConfig impressao;
            // With automatic vouchers on, completing a sale prints them with no further press,
            // which lets the printer's count stand for the number of completions.
            impressao.setAutoVale(true);
            ajustes.valores.insert(QString::fromLatin1(printing::PrintConfig::kKey), impressao.toJsonText());
            CountingPrinter impressora;
            screens::SaleCompletionViewModel conclusao;
            conclusao.setDependencias(&session, &t.ctx->config(), &ajustes, &impressora);
            conclusao.setFinalizer(&finalizador);
            int aberturas = 0;
            // Counts the change signals that find the dialog open. A sale completed twice would
            // announce itself twice and make this 2.
            connect(&conclusao, &screens::SaleCompletionViewModel::vendaChanged, this, [&] {
                if (conclusao.open())
                    ++aberturas;
            });
            client::Pagamento pagamento;
            pagamento.idforma = session.formasPgto().first().id;
            pagamento.nomeforma = session.formasPgto().first().nome;
            // Pays the whole net total with one payment. The amount is kept in this local because
            // the session no longer has the sale when it is compared after finalising.
            pagamento.valor = session.vendaAtual()->vlrtotliq;
            session.addPagamento(pagamento);

            t.proxy->armar(comando, falha);
            finalizador.finalizar();
            QTRY_VERIFY_WITH_TIMEOUT(t.proxy->disparos() == 1, 30000);
            finalizador.finalizar(); // the second press while the outcome is unknown
            QTRY_VERIFY_WITH_TIMEOUT(!finalizador.finalizando() && !vm.ocupado(), 30000);
            qInfo("reconnection to settled screen: %lld ms", t.desdeVolta.elapsed());
            // Made before the checks, so the single request, single opening and single payment
            // below hold for three presses in all.
            finalizador.finalizar(); // and once more after it settled: nothing is left to finalise

            QVERIFY2(finalizador.concluida(), qPrintable(t.mensagens()));
            QCOMPARE(finalizador.codVenda(), cod);
            QCOMPARE(finalizador.totalPago(), pagamento.valor);
            QVERIFY(!session.codVendaAtual());
            // Printing can follow a little after the finaliser settles, so this one is waited for.
            QTRY_COMPARE_WITH_TIMEOUT(impressora.vales, 1, 10000);
            QCOMPARE(aberturas, 1);
            QCOMPARE(t.proxy->pedidos(comando), 1);
            const json lida = t.vendaNoServidor(cod);
            // A finished sale reads 2 here; the cancelled sale further down reads 3. One payment
            // shows that the money was not booked twice either.
            QCOMPARE(lida["stavnd"].get<int>(), 2);
            QCOMPARE(int(lida["pagamentos"].size()), 1);
            return;
        }

        // The two lines above are already stored, so for pdv.adicionarItem the fault meets the
        // third product and not the preparation.
        t.proxy->armar(comando, falha);
        if (comando == QLatin1String("pdv.adicionarItem"))
            vm.adicionarDireto(QVariant::fromValue(produtos.at(2)), 3);
        else if (comando == QLatin1String("pdv.alterarItemQtde"))
            vm.alterarQuantidade(primeira.cod, 5);
        else if (comando == QLatin1String("pdv.removerItem"))
            vm.removerItem(segunda.cod);
        else if (comando == QLatin1String("pdv.cancelarVenda")) {
            // Cancelling takes two steps, the request and then the operator's yes; the command is
            // expected after the second.
            vm.pedirCancelamento();
            vm.responderCancelamento(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(t.proxy->disparos() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado() && !vm.conferindo(), 30000);
        qInfo("reconnection to settled screen: %lld ms", t.desdeVolta.elapsed());
        // The proxy's count includes the preparation: two adds plus the one under test make 3,
        // while the other commands were sent once. A write repeated after the reconnection would
        // show as 4 or 2.
        QCOMPARE(t.proxy->pedidos(comando), comando == QLatin1String("pdv.adicionarItem") ? 3 : 1);

        const json lida = t.vendaNoServidor(cod);
        if (comando == QLatin1String("pdv.cancelarVenda")) {
            QCOMPARE(lida["stavnd"].get<int>(), 3);
            QVERIFY(!session.codVendaAtual());
            QVERIFY2(t.mensagem(QStringLiteral("Venda cancelada")), qPrintable(t.mensagens()));
            return;
        }
        // The cart is exactly the server's sale, and one notification says what the server holds.
        const auto venda = client::normalizarVenda(lida);
        // Both sales are optional values and are dereferenced next, so they are tested first.
        QVERIFY(venda);
        QVERIFY(session.vendaAtual());
        QCOMPARE(*session.vendaAtual(), *venda);
        // From the two starting lines: adding gives 3, removing gives 1, and a changed quantity
        // leaves 2.
        const int esperadas = comando == QLatin1String("pdv.adicionarItem") ? 3 : comando == QLatin1String("pdv.removerItem") ? 1 : 2;
        QCOMPARE(int(venda->itens.size()), esperadas);
        if (comando == QLatin1String("pdv.alterarItemQtde"))
            QCOMPARE(venda->itens.at(0).qtde, 5.0);
        // The space after %2 ends the number, so an expected 1 cannot match a count such as 10.
        // After a removal on sale 7 the text must start "Conferido no servidor: a venda 7 tem 1 ".
        QVERIFY2(t.mensagem(QStringLiteral("Conferido no servidor: a venda %1 tem %2 ").arg(cod).arg(esperadas)),
                 qPrintable(t.mensagens()));
    }

    // Moving lines between two slips with one write's answer lost: afterwards the two slips together hold
    // exactly what they held before, each item on one of them, at the price it was charged.
    void aMoveLeavesEachItemOnExactlyOneSlip_data()
    {
        QTest::addColumn<QString>("comando"); // "" loses nothing
        QTest::addColumn<bool>("inteira");    // the whole line moves, else part of it
        QTest::addColumn<bool>("travar");
        for (bool travar : {false, true}) {
            const char* como = travar ? "server stalled" : "connection dropped";
            // The row without a fault does not depend on travar, so it is added on the first pass
            // alone. With four fault rows per pass that makes nine.
            if (!travar)
                QTest::addRow("nothing lost") << QString() << true << travar;
            QTest::addRow("add to the target, whole line, %s", como) << "pdv.adicionarItem" << true << travar;
            QTest::addRow("add to the target, part, %s", como) << "pdv.adicionarItem" << false << travar;
            // A line that moves whole is removed from the source, and one that moves in part has
            // its quantity reduced there. That is why this row pairs with inteira true and the
            // next with false.
            QTest::addRow("removal from the source, %s", como) << "pdv.removerItem" << true << travar;
            QTest::addRow("reduction on the source, %s", como) << "pdv.alterarItemQtde" << false << travar;
        }
    }
    void aMoveLeavesEachItemOnExactlyOneSlip()
    {
        QFETCH(QString, comando);
        QFETCH(bool, inteira);
        QFETCH(bool, travar);
        Terminal t;
        QString porque;
        QVERIFY2(t.iniciar(travar ? 1500ms : 20000ms, &porque), qPrintable(porque));
        auto& srv = t.ctx->server();
        const auto caixa = *t.ctx->session().caixa();
        // Opens a sale straight through the client, with no view-model, and returns its code. A
        // refusal or a reply that is not an object gives 0, which the callers test for.
        const auto abrir = [&]() -> qint64 {
            const client::CommandResponse r = run(srv.abrirVenda(caixa.cod, caixa.codctrlcx.value_or(0)));
            return r.ok() && r.data.is_object() ? client::wire::readInt(r.data, "codvnd") : 0;
        };
        const qint64 origem = abrir();
        QVERIFY(origem != 0);
        // Three of product 1 at an explicit 7.50. The price is given here so that the check on
        // vlrunit at the end can tell whether the move carried it along; the next line leaves the
        // price out.
        QVERIFY(run(srv.adicionarItem(origem, 1, 3, 7.5)).ok());
        QVERIFY(run(srv.adicionarItem(origem, 2, 1)).ok());
        const qint64 destino = abrir();
        QVERIFY(destino != 0 && destino != origem);
        // The target starts with a line of its own, so the test also shows that a move leaves what
        // was already there alone.
        QVERIFY(run(srv.adicionarItem(destino, 3, 2)).ok());
        const auto antesO = *client::normalizarVenda(t.vendaNoServidor(origem));
        const auto antesD = *client::normalizarVenda(t.vendaNoServidor(destino));
        const client::ItemVenda movida = antesO.itens.at(0); // 3 × product 1 at 7.50

        screens::OutcomeCheck conferencia;
        conferencia.setServidor(&srv);
        // Armed after the three adds above, which use the same command as the first step of the
        // move.
        if (!comando.isEmpty())
            t.proxy->armar(comando, travar ? FaultProxy::Falha::travar : FaultProxy::Falha::derrubar);
        // The whole line is 3; the part is 1, which leaves 2 on the source.
        const double qtde = inteira ? movida.qtde : 1.0;
        // run gives back the finished result, so the checks that follow need no waiting, unlike
        // those on the view-models.
        const screens::ResultadoMovimento r = run(screens::moverItens(srv, conferencia, origem, destino, {{movida.cod, qtde}}));
        QVERIFY2(r.ok, qPrintable(r.falha));
        QCOMPARE(r.movidas, 1);
        if (!comando.isEmpty())
            QCOMPARE(t.proxy->disparos(), 1);
        // The move must not return while the outcome check is still under way, or the result could
        // be given before the server's state is known.
        QVERIFY(!conferencia.conferindo());

        const auto o = *client::normalizarVenda(t.vendaNoServidor(origem));
        const auto d = *client::normalizarVenda(t.vendaNoServidor(destino));
        // Product 1: what left the source is on the target once, at the price charged.
        const auto qtdeDe = [](const client::Venda& v, qint64 codprod) {
            // Sums over all the lines of the product, so a doubled add is not hidden by looking at
            // the first match: sent twice, a whole line would read 6 on the target.
            double q = 0;
            for (const auto& i : v.itens)
                if (i.codprod == codprod)
                    q += i.qtde;
            return q;
        };
        // Whole line: 0 + 3 = 3. Part: 2 + 1 = 3. A lost item would make the sum smaller, a
        // doubled one larger.
        QCOMPARE(qtdeDe(o, 1) + qtdeDe(d, 1), movida.qtde);
        QCOMPARE(qtdeDe(d, 1), qtde);
        // The source goes from two lines to one when the line moves whole and stays at two for a
        // part. The target goes from one to two in both cases.
        QCOMPARE(o.itens.size(), antesO.itens.size() - (inteira ? 1 : 0));
        QCOMPARE(d.itens.size(), antesD.itens.size() + 1);
        for (const auto& i : d.itens)
            if (i.codprod == 1)
                QCOMPARE(i.vlrunit, movida.vlrunit);
        // Nothing else changed, and the money stayed the same in total.
        QCOMPARE(qtdeDe(o, 2), qtdeDe(antesO, 2));
        QCOMPARE(qtdeDe(d, 3), qtdeDe(antesD, 3));
        // The totals are doubles, so they are compared within half a cent and not for equality.
        QVERIFY(std::abs(o.vlrtotliq + d.vlrtotliq - (antesO.vlrtotliq + antesD.vlrtotliq)) < 0.005);
        // The result carries both slips as they ended.
        QVERIFY(r.origem && r.destino);
        // Compared with the sales just read from the server, so a result filled from before the
        // move would fail here.
        QCOMPARE(*r.origem, o);
        QCOMPARE(*r.destino, d);
    }

    // "Dividir por 2 pessoas": half of every line moves to the part's slip. Whichever write's answer is
    // lost, the two slips together hold exactly the original items, and the part exactly its half.
    void aSplitLeavesEachItemOnExactlyOneSlip_data()
    {
        QTest::addColumn<QString>("comando"); // "" loses nothing
        QTest::addColumn<bool>("travar");
        QTest::addRow("nothing lost") << QString() << false;
        // Halving leaves a rest of each line on the slip, so there is no row for a removal. With
        // the row above this makes five.
        for (bool travar : {false, true}) {
            const char* como = travar ? "server stalled" : "connection dropped";
            QTest::addRow("add to the part, %s", como) << "pdv.adicionarItem" << travar;
            QTest::addRow("reduction on the slip, %s", como) << "pdv.alterarItemQtde" << travar;
        }
    }
    void aSplitLeavesEachItemOnExactlyOneSlip()
    {
        QFETCH(QString, comando);
        QFETCH(bool, travar);
        Terminal t;
        QString porque;
        QVERIFY2(t.iniciar(travar ? 1500ms : 20000ms, &porque), qPrintable(porque));
        auto& srv = t.ctx->server();
        const auto caixa = *t.ctx->session().caixa();
        const auto abrir = [&]() -> qint64 {
            const client::CommandResponse r = run(srv.abrirVenda(caixa.cod, caixa.codctrlcx.value_or(0)));
            return r.ok() && r.data.is_object() ? client::wire::readInt(r.data, "codvnd") : 0;
        };
        const qint64 ficha = abrir();
        QVERIFY(ficha != 0);
        // Quantities 3 and 1 are both odd, so half of each is a fraction: 1.5 and 0.5.
        QVERIFY(run(srv.adicionarItem(ficha, 1, 3, 7.5)).ok());
        QVERIFY(run(srv.adicionarItem(ficha, 2, 1)).ok());
        // Stays empty until the split, so what it holds afterwards came from the move.
        const qint64 parte = abrir();
        QVERIFY(parte != 0 && parte != ficha);
        const auto antes = *client::normalizarVenda(t.vendaNoServidor(ficha));

        screens::OutcomeCheck conferencia;
        conferencia.setServidor(&srv);
        if (!comando.isEmpty())
            t.proxy->armar(comando, travar ? FaultProxy::Falha::travar : FaultProxy::Falha::derrubar);
        // parteDaFicha works out what to move from the sale as read before the split, and
        // moverItens carries it out, the same function the move test uses.
        const screens::ResultadoMovimento r =
            run(screens::moverItens(srv, conferencia, ficha, parte, screens::parteDaFicha(antes, 2, 1)));
        QVERIFY2(r.ok, qPrintable(r.falha));
        // Counts lines and not units: both lines moved, though just 1.5 and 0.5 of them.
        QCOMPARE(r.movidas, 2);
        // Both lines send the armed command, yet one answer is lost; the other line goes through
        // undisturbed.
        if (!comando.isEmpty())
            QCOMPARE(t.proxy->disparos(), 1);

        const auto o = *client::normalizarVenda(t.vendaNoServidor(ficha));
        const auto d = *client::normalizarVenda(t.vendaNoServidor(parte));
        const auto qtdeDe = [](const client::Venda& v, qint64 codprod) {
            double q = 0;
            for (const auto& i : v.itens)
                if (i.codprod == codprod)
                    q += i.qtde;
            return q;
        };
        // For 3 the slips must hold 1.5 and 1.5, for 1 they must hold 0.5 and 0.5. The sum catches
        // lost or doubled items, the second check a wrong share.
        for (const auto& i : antes.itens) {
            QCOMPARE(qtdeDe(o, i.codprod) + qtdeDe(d, i.codprod), i.qtde);
            QCOMPARE(qtdeDe(d, i.codprod), i.qtde / 2);
        }
        // The part began empty, so an equal number of lines means no line was added to it twice.
        QCOMPARE(d.itens.size(), antes.itens.size());
    }

    // The answer to opening the part's slip is lost (the back office did open it): nothing moves, the
    // operator stays on the slip with every item, is told the empty slip exists, and splitting again works.
    void aSplitWhoseOpeningAnswerIsLostMovesNothing_data()
    {
        QTest::addColumn<bool>("travar");
        QTest::addRow("connection dropped") << false;
        QTest::addRow("server stalled") << true;
    }
    void aSplitWhoseOpeningAnswerIsLostMovesNothing()
    {
        QFETCH(bool, travar);
        Terminal t;
        QString porque;
        QVERIFY2(t.iniciar(travar ? 1500ms : 20000ms, &porque), qPrintable(porque));
        auto& srv = t.ctx->server();
        auto& session = t.ctx->session();
        const auto caixa = *session.caixa();
        const client::CommandResponse aberta = run(srv.abrirVenda(caixa.cod, caixa.codctrlcx.value_or(0)));
        const qint64 ficha = aberta.ok() && aberta.data.is_object() ? client::wire::readInt(aberta.data, "codvnd") : 0;
        QVERIFY(ficha != 0);
        // The label is set because the part's own label is derived from it, which the last check
        // relies on.
        QVERIFY(run(srv.atualizarObsVenda(ficha, QStringLiteral("Mesa 5"))).ok());
        QVERIFY(run(srv.adicionarItem(ficha, 1, 4, 7.5)).ok());
        QVERIFY(run(srv.adicionarItem(ficha, 2, 2)).ok());
        const auto antes = *client::normalizarVenda(t.vendaNoServidor(ficha));

        screens::ConsumptionSlipViewModel fichas;
        fichas.setTiming(&t.timing);
        fichas.setContext(t.ctx.get());
        fichas.iniciar();
        // Exactly one slip in the list is the baseline for the count of two after the lost answer.
        QTRY_VERIFY_WITH_TIMEOUT(!fichas.ocupado() && fichas.fichas().size() == 1, 30000);
        fichas.entrarFicha(ficha);
        // The split works on the slip the operator is in, so both of its lines must be loaded
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(session.vendaAtual() && session.vendaAtual()->itens.size() == 2, 30000);

        // Labelling "Mesa 5" already used this command, so the count is taken now and compared
        // later, not checked against a fixed number.
        const int rotulos = t.proxy->pedidos(QStringLiteral("pdv.atualizarObsVenda"));
        t.proxy->armar(QStringLiteral("pdv.abrirVenda"), travar ? FaultProxy::Falha::travar : FaultProxy::Falha::derrubar);
        fichas.dividirPorPessoas(2);
        QTRY_VERIFY_WITH_TIMEOUT(t.proxy->disparos() == 1, 30000);
        // Waits for the split and the outcome check to end; the list and the notification are read
        // right after.
        QTRY_VERIFY_WITH_TIMEOUT(!fichas.transferindo() && !fichas.conferindo(), 30000);
        QCOMPARE(t.proxy->pedidos(QStringLiteral("pdv.atualizarObsVenda")), rotulos); // the part was never labelled

        // Nothing left the slip, and the operator is still on it.
        QCOMPARE(*client::normalizarVenda(t.vendaNoServidor(ficha)), antes);
        QVERIFY(fichas.temFichaAtual());
        QCOMPARE(fichas.fichaAtual()->cod, ficha);
        QCOMPARE(*session.codVendaAtual(), ficha);
        // The empty slip the back office opened is on the list, and the operator is told so.
        QCOMPARE(fichas.fichas().size(), 2);
        // The two pieces are looked for separately because the code of the new slip stands between
        // them, and the test does not know it.
        QVERIFY2(t.mensagem(QStringLiteral("Conferido no servidor: a ficha ")) &&
                     t.mensagens().contains(QStringLiteral("nada foi movido")),
                 qPrintable(t.mensagens()));

        // Splitting again works, once.
        fichas.dividirPorPessoas(2);
        // The successful split puts the operator on the new part. Until then the current slip is
        // still ficha, so a changed code is the sign that this second split got there.
        QTRY_VERIFY_WITH_TIMEOUT(fichas.fichaAtual() && fichas.fichaAtual()->cod != ficha && !fichas.transferindo(), 30000);
        const qint64 parte = fichas.fichaAtual()->cod;
        const auto o = *client::normalizarVenda(t.vendaNoServidor(ficha));
        const auto d = *client::normalizarVenda(t.vendaNoServidor(parte));
        QCOMPARE(d.itens.size(), antes.itens.size());
        // Compares by position, so the part must hold its lines in the slip's order. 4 becomes 2
        // and 2, and 2 becomes 1 and 1.
        for (int i = 0; i < antes.itens.size(); ++i) {
            QCOMPARE(o.itens.at(i).qtde + d.itens.at(i).qtde, antes.itens.at(i).qtde);
            QCOMPARE(d.itens.at(i).qtde, antes.itens.at(i).qtde / 2);
        }
        // The part is number 1 although a slip was opened by the first attempt: the empty one does
        // not take up a number.
        QCOMPARE(QString::fromStdString(t.vendaNoServidor(parte)["obs"].get<std::string>()), QStringLiteral("Mesa 5 (parte 1)"));
    }
};

QTEST_GUILESS_MAIN(LostAnswersTest)
#include "tst_lost_answers.moc"
