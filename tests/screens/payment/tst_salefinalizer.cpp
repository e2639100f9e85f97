// Sale finalisation over a scripted host: the exact finalizarVenda parameters, the snapshot, the reset
// and the messages.
#include "client/FakeHostBridge.h"
#include "client/FakeTiming.h"
#include "client/TaskHelpers.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/payment/SaleFinalizer.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarvio::client;
using namespace tarvio::client::testing;
using namespace tarvio::screens;
using json = nlohmann::json;

namespace {

// The tests script replies under this name and enviados() filters by it, so what they count as
// sent are finalisations, not the connect or a read of the sale.
const QString kFinalizar = QStringLiteral("pdv.finalizarVenda");

// Builds the payment through fromJson, so the tables can spell payments as JSON text, display
// fields such as nomeforma and cor included.
Pagamento pagamento(const json& j)
{
    return Pagamento::fromJson(j);
}

// One terminal per test. The order of the fields matters: services is built from bridge and
// timing, the references below it point into services, and finalizer takes the address of its
// context. Members are built in this order and destroyed in reverse, so the finalizer goes before
// the services it uses.
struct Finalizacao {
    FakeHostBridge bridge;
    FakeTiming timing;
    tarvio::testing::TestContext services{bridge, &timing};
    ServerClient& client = services.context.server();
    SessionStore& store = services.context.session();
    Notifications& notificacoes = services.context.notifications();
    SaleFinalizer finalizer{&services.context};

    // With conectar false the session is still logged in but the client never connects, which is
    // the case semConexao() needs.
    Finalizacao(bool conectar = true)
    {
        if (conectar) {
            auto r = finish(client.connect(QStringLiteral("srv.local"), 4567, QStringLiteral("tok")));
            QVERIFY(r->done && r->value);
        }
        // The last argument, 5, is the value resposta() expects from codVendedor() after the
        // reset: ending a sale must not log the seller out.
        store.setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Ana"), 5);
    }

    // A sale of `total` under way with the given payments, shown in the payment view.
    void venda(qint64 cod, double total, const QList<Pagamento>& pagamentos)
    {
        // The total is set directly and not worked out from the item, and nothing here compares it
        // with the payments, so a test can pay 50 on a sale of 37.5 to get change.
        Venda v;
        v.cod = cod;
        v.vlrtotliq = total;
        ItemVenda item;
        item.cod = 1;
        item.nome = QStringLiteral("X-Burguer");
        item.qtde = 2;
        v.itens = {item};
        // The code is stored apart from the sale itself, which lets nadaAEnviar() clear the code
        // alone and leave the sale and its payments in place.
        store.setCodVenda(cod);
        store.setVenda(v);
        for (const Pagamento& p : pagamentos)
            store.addPagamento(p);
        // Starting from "checkout" makes the reset visible: an accepted sale must move the view to
        // "produtos", a refused one must leave it here.
        store.setView(QStringLiteral("checkout"));
    }

    // Drives the task through finish(). A test that has to look at the finalizer while the request
    // is still pending uses start() on finalizarVenda() instead.
    std::shared_ptr<TaskResult<bool>> finalizar() { return finish(finalizer.finalizarVenda()); }

    // Reads the bridge's call log, not the store, so it still works after an accepted sale has
    // emptied the session. The parameters come back in the order they were sent.
    [[nodiscard]] QList<json> enviados() const
    {
        QList<json> out;
        // Server commands share the one host call send_command, so the command name inside each
        // call has to be checked as well.
        for (const auto& c : bridge.callsOf(QStringLiteral("send_command")))
            if (c.serverCommand() == kFinalizar)
                out.append(json::parse(c.params().toStdString()));
        return out;
    }
};

} // namespace

// Each test function builds its own Finalizacao, so no sale, script or notification carries over
// from one test or table row to the next. Slots ending in _data fill the table for the slot of the
// same name.
class TestSaleFinalizer : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the stored state as JSON text and the exact parameters it must produce. The
    // sale code 42 and the total 100 are the same for all rows and are set in parametros().
    void parametros_data()
    {
        QTest::addColumn<QString>("pagamentos");  // entries as kept in the store
        QTest::addColumn<QString>("parametros");  // terminal parameters, or "" for none
        QTest::addColumn<QString>("caixa");       // {cod, codctrlcx?}, or "" for none
        QTest::addColumn<QString>("esperado");    // the params sent
        const QString doisPagamentos =
            R"([{"idforma":6,"nomeforma":"PIX","valor":60,"cor":"#14b8a6"},
                {"idforma":1,"nomeforma":"Dinheiro","valor":40,"cor":"#10b981"}])";
        // PIX comes first although its idforma, 6, is higher than 1, so sorting the payments by
        // form would fail this row. Of the terminal parameters, idlcstq 7 goes out as codlcstq 7,
        // while idclientepadrao is not sent.
        QTest::addRow("two forms: only idforma and valor, in order")
            << doisPagamentos << R"({"idlcstq":7,"idclientepadrao":1})" << R"({"cod":3,"codctrlcx":11})"
            << R"({"codvnd":42,"pagamentos":[{"idforma":6,"valor":60.0},{"idforma":1,"valor":40.0}],
                  "codlcstq":7,"codentsdavenda":0,"codcx":3,"codctrlcx":11})";
        // The stored payment has seven fields and four are expected: idforma, valor, idprazo and
        // dtavnc. The names and the colour stay on the terminal.
        QTest::addRow("term and due date sent, display fields never")
            << R"([{"idforma":5,"nomeforma":"Boleto","valor":100,"idprazo":30,"nomeprazo":"30 dias",
                    "cor":"#6366f1","dtavnc":"2027-01-15"}])"
            << R"({"idlcstq":2})" << R"({"cod":1,"codctrlcx":9})"
            << R"({"codvnd":42,"pagamentos":[{"idforma":5,"valor":100.0,"idprazo":30,"dtavnc":"2027-01-15"}],
                  "codlcstq":2,"codentsdavenda":0,"codcx":1,"codctrlcx":9})";
        // With both texts empty, parametros() calls neither setter. The four codes must then go
        // out as 0 and not be left out or sent as null.
        QTest::addRow("no parameters, no register: zeros")
            << R"([{"idforma":1,"nomeforma":"Dinheiro","valor":100.5,"cor":"#10b981"}])" << "" << ""
            << R"({"codvnd":42,"pagamentos":[{"idforma":1,"valor":100.5}],
                  "codlcstq":0,"codentsdavenda":0,"codcx":0,"codctrlcx":0})";
        // The register has cod 4 but no codctrlcx, so codcx is 4 and codctrlcx falls back to 0.
        // The payment has a term but no due date: idprazo is sent and the dtavnc key must be
        // absent, which the size check in parametros() catches.
        QTest::addRow("register without an open period, parameters without idlcstq")
            << R"([{"idforma":2,"nomeforma":"Crédito","valor":100,"idprazo":60,"cor":"#3b82f6"}])"
            << R"({"idclientepadrao":1})" << R"({"cod":4})"
            << R"({"codvnd":42,"pagamentos":[{"idforma":2,"valor":100.0,"idprazo":60}],
                  "codlcstq":0,"codentsdavenda":0,"codcx":4,"codctrlcx":0})";
    }
    void parametros()
    {
        QFETCH(QString, pagamentos);
        QFETCH(QString, parametros);
        QFETCH(QString, caixa);
        QFETCH(QString, esperado);
        Finalizacao f;
        QList<Pagamento> lista;
        for (const json& p : json::parse(pagamentos.toStdString()))
            lista.append(pagamento(p));
        f.venda(42, 100, lista);
        // An empty text skips the setter, so the store keeps the state it has when nothing was
        // loaded. Parsing "" would throw instead.
        if (!parametros.isEmpty())
            f.store.setParametros(Parametros{json::parse(parametros.toStdString())});
        if (!caixa.isEmpty()) {
            const json c = json::parse(caixa.toStdString());
            CaixaSelecionado cx;
            cx.cod = c.at("cod").get<qint64>();
            if (c.contains("codctrlcx"))
                cx.codctrlcx = c.at("codctrlcx").get<qint64>();
            // The register counts as open exactly when the row gives a codctrlcx: {"cod":4} yields
            // aberto false, {"cod":3,"codctrlcx":11} yields true.
            cx.aberto = cx.codctrlcx.has_value();
            f.store.setCaixa(cx);
        }
        f.bridge.scriptValue(kFinalizar, json{{"status", "ok"}});

        auto r = f.finalizar();
        QVERIFY(r->done);
        QCOMPARE(r->value, std::optional<bool>(true));
        const QList<json> enviados = f.enviados();
        // The count comes before first() because first() must not be called on an empty list; it
        // also shows that one call sends one command.
        QCOMPARE(enviados.size(), 1);
        // Numbers compare by value: 60 and 60.0 are the same amount on the wire.
        const json alvo = json::parse(esperado.toStdString());
        // On a mismatch the message prints the JSON that was really sent, which is easier to
        // compare with the row than a bare false.
        QVERIFY2(enviados.first() == alvo, enviados.first().dump().c_str());
        // Key by key, so an extra key (a null, a display field) cannot hide.
        QCOMPARE(enviados.first().size(), alvo.size());
        // Counts the keys of each payment too. In the first row a payment must have 2 keys, so one
        // that still carried cor would give 3.
        for (size_t i = 0; i < alvo.at("pagamentos").size(); ++i)
            QCOMPARE(enviados.first().at("pagamentos").at(i).size(), alvo.at("pagamentos").at(i).size());
    }

    // Only the exact texts "ok" and "success" are accepted. A refusal shows the reply's message,
    // or "Erro ao finalizar venda" when there is none, and a host failure shows its own text.
    void resposta_data()
    {
        QTest::addColumn<bool>("falhaDoHost");
        QTest::addColumn<QString>("resposta"); // the reply, or the host's failure text
        QTest::addColumn<bool>("aceita");
        QTest::addColumn<QString>("notificacao");
        QTest::addRow("ok") << false << R"({"status":"ok"})" << true << "";
        QTest::addRow("success") << false << R"({"status":"success","message":"Venda finalizada"})" << true << "";
        QTest::addRow("refused with a message") << false << R"({"status":"erro","message":"Caixa fechado"})"
                                                << false << "Caixa fechado";
        QTest::addRow("refused without a message") << false << R"({"status":"fail"})" << false
                                                   << "Erro ao finalizar venda";
        QTest::addRow("upper-case OK is a refusal") << false << R"({"status":"OK"})" << false
                                                    << "Erro ao finalizar venda";
        QTest::addRow("reply without status") << false << R"({"data":{}})" << false << "Erro ao finalizar venda";
        // Here falhaDoHost is true, so the text is scripted as a failure and not parsed as a
        // reply. A single notification is expected, unlike the lost connection in
        // respostaPerdida(), which adds a second one.
        QTest::addRow("host failure") << true << "Resposta inválida do servidor: expected value" << false
                                      << "Resposta inválida do servidor: expected value";
    }
    void resposta()
    {
        QFETCH(bool, falhaDoHost);
        QFETCH(QString, resposta);
        QFETCH(bool, aceita);
        QFETCH(QString, notificacao);
        Finalizacao f;
        // The payments add up to 30 + 20 = 50 on a total of 37.5, so the change must be 50 - 37.5
        // = 12.5. These values are exact in binary, which keeps the comparisons below free of
        // rounding.
        const QList<Pagamento> pagamentos = {
            pagamento(json{{"idforma", 1}, {"nomeforma", "Dinheiro"}, {"valor", 30}, {"cor", "#10b981"}}),
            pagamento(json{{"idforma", 2}, {"nomeforma", "Crédito"}, {"valor", 20}, {"cor", "#3b82f6"}})};
        f.venda(77, 37.5, pagamentos);
        // Copies the sale before the call, because an accepted finalisation clears it from the
        // store and the snapshot could not be compared with it afterwards.
        const Venda antes = *f.store.vendaAtual();
        if (falhaDoHost)
            f.bridge.scriptFailure(kFinalizar, resposta);
        else
            f.bridge.scriptValue(kFinalizar, json::parse(resposta.toStdString()));
        // The spy must be connected before the call, or it would miss the change to true.
        QSignalSpy finalizando(&f.finalizer, &SaleFinalizer::finalizandoChanged);

        auto r = f.finalizar();
        QVERIFY(r->done);
        QCOMPARE(*r->value, aceita);
        QVERIFY(!f.finalizer.finalizando());
        // The same count holds for accepted, refused and failed rows: whichever way the call ends,
        // the flag has to be cleared, or the finalizer would stay busy.
        QCOMPARE(finalizando.size(), 2); // set, then cleared
        QCOMPARE(f.finalizer.concluida(), aceita);
        if (aceita) {
            const SaleCompletionSnapshot& s = *f.finalizer.snapshot();
            QCOMPARE(s.total, 37.5);
            QCOMPARE(s.pago, 50.0);
            QCOMPARE(s.troco, 12.5);
            QCOMPARE(s.cod, 77);
            QVERIFY(s.venda.has_value());
            QVERIFY(*s.venda == antes);
            QCOMPARE(s.pagamentosSnap.size(), 2);
            QCOMPARE(s.pagamentosSnap.at(1).nomeforma, QStringLiteral("Crédito"));
            // The finalizer's totals must still be readable at this point although the store has
            // already been emptied, so the summary does not depend on the session.
            QCOMPARE(f.finalizer.totalVenda(), 37.5);
            QCOMPARE(f.finalizer.totalPago(), 50.0);
            QCOMPARE(f.finalizer.troco(), 12.5);
            QCOMPARE(f.finalizer.codVenda(), 77);
            // The session is ready for the next sale.
            QVERIFY(!f.store.codVendaAtual());
            QVERIFY(!f.store.vendaAtual());
            QVERIFY(f.store.pagamentos().isEmpty());
            QCOMPARE(f.store.view(), QStringLiteral("produtos"));
            QCOMPARE(f.store.codVendedor(), 5);
            QCOMPARE(f.notificacoes.count(), 0);
        } else {
            // Everything stays, so the operator can try again.
            QCOMPARE(f.store.codVendaAtual(), std::optional<qint64>(77));
            QCOMPARE(f.store.pagamentos().size(), 2);
            QCOMPARE(f.store.view(), QStringLiteral("checkout"));
            QCOMPARE(f.notificacoes.count(), 1);
            QCOMPARE(f.notificacoes.entries().first().kind, Notifications::Kind::Error);
            // The operator sees one error with the expected text. The payments counted above are
            // still the two entered, so nothing has to be typed again.
            QCOMPARE(f.notificacoes.entries().first().text, notificacao);
        }
    }

    // The answer to finalizarVenda is lost after the request went out: the sale read back decides. Found
    // finished, it ends as an answered finalisation, with the payments and change the server holds.
    void respostaPerdida_data()
    {
        // The rows differ in stavnd, which selects the outcome: 2 ends as finished, 1 keeps the
        // sale for another try, 3 drops it without a summary.
        QTest::addColumn<QString>("lida");     // the sale read back (data of obterVenda)
        QTest::addColumn<bool>("concluida");
        QTest::addColumn<bool>("vendaFica");   // the sale and its payments stay on the terminal
        QTest::addColumn<double>("pago");
        QTest::addColumn<QString>("aviso");    // the message after the failure's own text
        QTest::addRow("finished, same payments")
            << R"({"cod":77,"stavnd":2,"vlrtotliq":37.5,"itens":[],"vlrtroco":12.5,
                   "pagamentos":[{"idforma":1,"valor":30},{"idforma":2,"valor":20}]})"
            << true << false << 50.0 << "Conferido no servidor: a venda 77 foi finalizada.";
        // The terminal holds 30 + 20 but the server answers with one payment of 37.5. The summary
        // must show 37.5 paid and one payment, so the local list must not be used here.
        QTest::addRow("finished with other payments: the server's")
            << R"({"cod":77,"stavnd":2,"vlrtotliq":37.5,"itens":[],"vlrtroco":0,
                   "pagamentos":[{"idforma":1,"valor":37.5}]})"
            << true << false << 37.5 << "Conferido no servidor: a venda 77 foi finalizada.";
        // The 0.0 in the pago column is only a filler: respostaPerdida() compares the amount paid
        // only in rows that end as finished.
        QTest::addRow("still open: kept for another try")
            << R"({"cod":77,"stavnd":1,"vlrtotliq":37.5,"itens":[]})" << false << true << 0.0
            << "Conferido no servidor: a venda 77 não foi finalizada. Confira os pagamentos e finalize novamente.";
        // The one row where both flags are false: the call reports no success, yet the sale code
        // and payments leave the terminal, since a cancelled sale cannot be finished by trying
        // again.
        QTest::addRow("cancelled: the terminal's sale ends")
            << R"({"cod":77,"stavnd":3,"vlrtotliq":37.5,"itens":[]})" << false << false << 0.0
            << "Conferido no servidor: a venda 77 está cancelada.";
    }
    void respostaPerdida()
    {
        QFETCH(QString, lida);
        QFETCH(bool, concluida);
        QFETCH(bool, vendaFica);
        QFETCH(double, pago);
        QFETCH(QString, aviso);
        Finalizacao f;
        f.venda(77, 37.5, {pagamento(json{{"idforma", 1}, {"nomeforma", "Dinheiro"}, {"valor", 30}, {"cor", "#10b981"}}),
                           pagamento(json{{"idforma", 2}, {"nomeforma", "Crédito"}, {"valor", 20}, {"cor", "#3b82f6"}})});
        const QString perdida = QStringLiteral("Connection reset by peer (os error 104)");
        // Two commands are scripted: finalizarVenda fails with the connection error, then
        // obterVenda succeeds with the row's sale wrapped as data.
        f.bridge.scriptFailure(kFinalizar, perdida);
        f.bridge.scriptValue(QStringLiteral("pdv.obterVenda"),
                             json{{"status", "ok"}, {"data", json::parse(lida.toStdString())}});
        QSignalSpy resumos(&f.finalizer, &SaleFinalizer::snapshotChanged);

        auto r = f.finalizar();
        // Keeps the event loop turning until the task ends, since the result now depends on a
        // second exchange with the host, the read of the sale.
        QTRY_VERIFY(r->done);
        QCOMPARE(*r->value, concluida);
        QVERIFY(!f.finalizer.finalizando());
        QVERIFY(!f.finalizer.conferindo());
        // The read of the sale is another command and is not counted by enviados(). A second
        // finalizarVenda here could finish the sale twice.
        QCOMPARE(f.enviados().size(), 1); // never sent twice
        QCOMPARE(f.finalizer.concluida(), concluida);
        QCOMPARE(resumos.size(), concluida ? 1 : 0);
        if (concluida) {
            QCOMPARE(f.finalizer.totalPago(), pago);
            QCOMPARE(f.finalizer.codVenda(), 77);
            QCOMPARE(f.finalizer.snapshot()->pagamentosSnap.first().idforma, 1);
            // The amount paid tells the two finished rows apart: 50 stands for the two payments,
            // 37.5 for the single one. Comparing doubles with == works because pago is the literal
            // from the table.
            QCOMPARE(f.finalizer.snapshot()->pagamentosSnap.size(), pago == 50.0 ? 2 : 1);
        }
        QCOMPARE(f.store.codVendaAtual().has_value(), vendaFica);
        QCOMPARE(f.store.pagamentos().size(), vendaFica ? 2 : 0);
        QStringList textos;
        for (const auto& e : f.notificacoes.entries())
            textos << e.text;
        // Order matters: the failure comes first, then what the check found. The extra parentheses
        // keep the macro from splitting the braced list at its comma.
        QCOMPARE(textos, (QStringList{perdida, aviso}));
    }

    // The two scripted replies are used up in order, so the first call is refused and the second
    // accepted. Equal parameters in both prove that a refusal changes nothing in the stored sale.
    void retentarDepoisDeRecusa()
    {
        Finalizacao f;
        f.venda(8, 10, {pagamento(json{{"idforma", 1}, {"nomeforma", "Dinheiro"}, {"valor", 10}, {"cor", "#fff"}})});
        f.bridge.scriptValue(kFinalizar, json{{"status", "erro"}, {"message", "Tente de novo"}});
        f.bridge.scriptValue(kFinalizar, json{{"status", "ok"}});
        QCOMPARE(*f.finalizar()->value, false);
        QCOMPARE(*f.finalizar()->value, true);
        QCOMPARE(f.enviados().size(), 2);
        QCOMPARE(f.enviados().at(0), f.enviados().at(1));
        QVERIFY(f.finalizer.concluida());
    }

    // No reply is scripted because the attempt has to end before one is needed. It still reports
    // through a notification and keeps the payment for a later try.
    void semConexao()
    {
        Finalizacao f(false);
        f.venda(8, 10, {pagamento(json{{"idforma", 1}, {"nomeforma", "Dinheiro"}, {"valor", 10}, {"cor", "#fff"}})});
        auto r = f.finalizar();
        QCOMPARE(*r->value, false);
        QCOMPARE(f.notificacoes.count(), 1);
        QCOMPARE(f.notificacoes.entries().first().text, ServerClient::kNotConnectedText);
        QCOMPARE(f.store.pagamentos().size(), 1);
    }

    void nadaAEnviar_data()
    {
        QTest::addColumn<bool>("comCodigo");
        QTest::addColumn<bool>("comPagamento");
        QTest::addRow("no sale code") << false << true;
        QTest::addRow("no payment (a sale of zero)") << true << false;
    }
    // With no sale code or no payment the call returns false quietly: no host call, no busy flag
    // and no message. That differs from semConexao(), where the operator is told.
    void nadaAEnviar()
    {
        QFETCH(bool, comCodigo);
        QFETCH(bool, comPagamento);
        Finalizacao f;
        f.venda(9, comPagamento ? 10 : 0,
                comPagamento ? QList<Pagamento>{pagamento(json{{"idforma", 1}, {"nomeforma", "D"}, {"valor", 10}})}
                             : QList<Pagamento>{});
        if (!comCodigo)
            f.store.setCodVenda(std::nullopt);
        // Drops the calls recorded while connecting, so that an empty log below means that
        // finalizarVenda() itself sent nothing.
        f.bridge.clearCalls();
        QSignalSpy finalizando(&f.finalizer, &SaleFinalizer::finalizandoChanged);
        auto r = f.finalizar();
        QCOMPARE(*r->value, false);
        QVERIFY(f.bridge.calls().isEmpty());
        QCOMPARE(finalizando.size(), 0);
        QCOMPARE(f.notificacoes.count(), 0);
    }

    void umaFinalizacaoPorVez()
    {
        Finalizacao f;
        f.venda(5, 10, {pagamento(json{{"idforma", 1}, {"nomeforma", "D"}, {"valor", 10}})});
        f.bridge.scriptValue(kFinalizar, json{{"status", "ok"}});
        // Holding the bridge freezes the first request halfway, the only moment at which a second
        // attempt can overlap it. The hold must be set before the first call starts.
        f.bridge.hold(true);
        auto primeira = start(f.finalizer.finalizarVenda());
        QVERIFY(waitUntil([&] { return f.bridge.waitingCount() == 1; }));
        QVERIFY(f.finalizer.finalizando());
        // Covers both entry points: finalizar(), which gives the caller no result to look at, and
        // the task from finalizarVenda(), whose false is checked below.
        f.finalizer.finalizar(); // a second tap while the first runs
        auto segunda = start(f.finalizer.finalizarVenda());
        // The second task has to finish while the bridge is still held. This shows that it is
        // turned away at once and does not queue behind the first.
        QVERIFY(waitUntil([&] { return segunda->done; }));
        QCOMPARE(*segunda->value, false);
        f.bridge.releaseAll();
        QVERIFY(waitUntil([&] { return primeira->done; }));
        QCOMPARE(*primeira->value, true);
        QCOMPARE(f.enviados().size(), 1);
    }

    void novaVendaFechaOResumo()
    {
        Finalizacao f;
        f.venda(5, 10, {pagamento(json{{"idforma", 1}, {"nomeforma", "D"}, {"valor", 10}})});
        f.bridge.scriptValue(kFinalizar, json{{"status", "ok"}});
        QSignalSpy snapshot(&f.finalizer, &SaleFinalizer::snapshotChanged);
        f.finalizer.finalizar();
        // finalizar() hands back no task to wait on, so the test watches concluida() instead.
        QVERIFY(waitUntil([&] { return f.finalizer.concluida(); }));
        QCOMPARE(snapshot.size(), 1);
        f.finalizer.novaVenda();
        QVERIFY(!f.finalizer.concluida());
        // Without a snapshot codVenda() gives 0. The signal count goes from 1, when the summary
        // appeared, to 2, when novaVenda() removed it.
        QCOMPARE(f.finalizer.codVenda(), 0);
        QCOMPARE(snapshot.size(), 2);
        // The next sale starts only with its first product: nothing more was sent.
        QCOMPARE(f.enviados().size(), 1);
    }
};

// Runs with a core application only, which gives the tasks and signals an event loop without
// needing a display. The .moc include that follows is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSaleFinalizer)
#include "tst_salefinalizer.moc"
