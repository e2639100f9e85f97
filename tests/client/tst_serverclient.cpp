// ServerClient against a scripted host: parameters on the wire, heartbeat, lost connections, reconnection.
#include "client/ServerClient.h"

#include "client/CommandCatalogue.h"

#include "tests/client/FakeHostBridge.h"
#include "tests/client/FakeTiming.h"
#include "tests/client/TaskHelpers.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tarvio::client;
using namespace tarvio::client::testing;

using CatalogueCall = std::function<QCoro::Task<CommandResponse>(ServerClient&)>;
// Lets the std::function travel through QTest's data columns, which store values as QVariant;
// addColumn and QFETCH look the type up by this declaration.
Q_DECLARE_METATYPE(CatalogueCall)

using Status = QPair<bool, bool>;

namespace {

// The failure comes from reading the reply, so the command had already been written and may have
// been executed. That is why the resend tests use it: a read may be repeated after it, a change
// may not.
const QString kLostText = QStringLiteral("Erro ao ler resposta: Connection reset by peer (os error 104)");

// The commands that change the back office's data, as the terminal's screens rely on them; written here
// on their own so that the client's list is checked against them, not against itself.
const QSet<QString> kChangesData = {
    QStringLiteral("pdv.abrirVenda"),  QStringLiteral("pdv.adicionarItem"),     QStringLiteral("pdv.alterarItemQtde"),
    QStringLiteral("pdv.removerItem"), QStringLiteral("pdv.cancelarVenda"),     QStringLiteral("pdv.finalizarVenda"),
    QStringLiteral("pdv.atualizarObsVenda"), QStringLiteral("pdv.sangria"),     QStringLiteral("pdv.entradaCaixa"),
};

// Linear scan with an exact, case-sensitive comparison. The name is built from pointer and length,
// so nothing depends on a terminating null in the catalogue's entry.
bool inCatalogue(const QString& command)
{
    for (const auto& entry : kCommandCatalogue)
        if (QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())) == command)
            return true;
    return false;
}

// Pairs the name a command should have on the wire with a call that produces it. The name is only
// a claim until oneCallPerCommandSendsItsCommand compares it with what the fake host received.
struct CommandCall {
    QString command;
    CatalogueCall call;
};

// Every operation of the catalogue, once.
QList<CommandCall> oneCallPerCommand()
{
    // The finalizarVenda entry captures this payment by value, because the returned list and its
    // lambdas outlive this function's locals. A new operation needs an entry below; otherwise
    // catalogueAndClassificationAgree finds its command in the catalogue but not among those sent.
    Pagamento dinheiro;
    dinheiro.idforma = 1;
    dinheiro.valor = 10;
    return {
        {"auth.login", [](ServerClient& s) { return s.login("caixa", "1234", 1); }},
        {"caixa.listar", [](ServerClient& s) { return s.listarCaixas(); }},
        {"pdv.listarGrupos", [](ServerClient& s) { return s.listarGrupos(); }},
        {"pdv.produtosPorGrupo", [](ServerClient& s) { return s.produtosPorGrupo(2); }},
        {"pdv.buscarProdutos", [](ServerClient& s) { return s.buscarProdutos2("arroz"); }},
        {"pdv.listarFormasPgto", [](ServerClient& s) { return s.listarFormasPgto(); }},
        {"pdv.listarPrazosPgto", [](ServerClient& s) { return s.listarPrazosPgto(); }},
        {"pdv.carregarParametros", [](ServerClient& s) { return s.carregarParametros(); }},
        {"pdv.buscarCliente", [](ServerClient& s) { return s.buscarCliente("Ana"); }},
        {"pdv.buscarFuncionarios", [](ServerClient& s) { return s.buscarFuncionarios("Rui"); }},
        {"pdv.abrirVenda", [](ServerClient& s) { return s.abrirVenda(3, 17, 29, 41); }},
        {"pdv.obterVenda", [](ServerClient& s) { return s.obterVenda(61); }},
        {"pdv.adicionarItem", [](ServerClient& s) { return s.adicionarItem(61, 10, 1); }},
        {"pdv.alterarItemQtde", [](ServerClient& s) { return s.alterarItemQtde(61, 4, 2); }},
        {"pdv.removerItem", [](ServerClient& s) { return s.removerItem(61, 4); }},
        {"pdv.cancelarVenda", [](ServerClient& s) { return s.cancelarVenda(61); }},
        {"pdv.finalizarVenda", [dinheiro](ServerClient& s) { return s.finalizarVenda(61, {dinheiro}, 11, 23, 37, 47); }},
        {"pdv.listarVendasAbertas", [](ServerClient& s) { return s.listarVendasAbertas(37, 47); }},
        {"pdv.atualizarObsVenda", [](ServerClient& s) { return s.atualizarObsVenda(61, "Mesa 4"); }},
        {"produto.listarprecos", [](ServerClient& s) { return s.produtoListarPrecos(10); }},
        {"pdv.sangria", [](ServerClient& s) { return s.sangria(50, "Cofre", 47); }},
        {"pdv.saldoCaixa", [](ServerClient& s) { return s.saldoCaixa(47); }},
        {"pdv.entradaCaixa", [](ServerClient& s) { return s.entradaCaixa(20, "Troco", 47); }},
    };
}

// Builds the reply envelope that command answers are scripted with. Without an argument data is an
// empty object rather than null, so a test that only needs success can call it bare.
json okReply(json data = json::object())
{
    return json{{"status", "ok"}, {"message", nullptr}, {"data", std::move(data)}};
}

} // namespace

// Runs each test on a fresh client whose host calls go to a scripted fake and whose heartbeat and
// reconnection waits follow a virtual clock, so minutes pass at once. A test scripts answers,
// triggers a call or advances the clock, lets events run until the expected state shows, then
// compares the recorded calls and statuses. An answer scripted last for a command keeps being
// given, so one scripted failure makes all later attempts fail until clearScript.
class ServerClientTest : public QObject {
    Q_OBJECT

private:
    // The client works on the other two objects, so it is declared last: members are destroyed in
    // reverse order, and it goes first even if cleanup() has not run. Keep this order when adding
    // fields.
    std::unique_ptr<FakeHostBridge> fake;
    std::unique_ptr<FakeTiming> timing;
    std::unique_ptr<ServerClient> client;
    // Every (lost, reconnecting) pair in the order reported. {true, true} is an attempt under way,
    // {true, false} is lost with no attempt running, {false, false} clears the state.
    QList<Status> statuses;
    // Counts the callback's calls, not whether the session is expired now; two pings answered with
    // valid false make it 2.
    int expired = 0;

    // Connects and then forgets how it got there, so the test body starts from an empty record.
    void connectClient(const QString& token = QStringLiteral("tok"))
    {
        auto r = finish(client->connect(QStringLiteral("srv.local"), 4567, token));
        QVERIFY(r->done && r->value);
        QVERIFY(client->isConnected());
        // Drops the connect_server call made just above. Tests that later expect a count of 1 for
        // connect_server mean the first reconnection attempt, not this connection.
        fake->clearCalls();
        statuses.clear();
    }

    // A lost connection noticed by the heartbeat at the next tick.
    void loseConnectionByPing()
    {
        // Both failures are scripted before the clock moves, because the reconnection attempt
        // follows the ping's failure without another wait. The connect_server failure goes on for
        // later attempts too; a test that wants one to succeed must call clearScript first.
        fake->scriptFailure(QStringLiteral("pdv.ping"), kLostText);
        fake->scriptFailure(QStringLiteral("connect_server"),
                            QStringLiteral("Erro ao conectar em srv.local:4567: Connection refused (os error 111)"));
        // Advances exactly one period, which is enough for one ping after a fresh connection;
        // heartbeatPingsEveryPeriod pins the value at 30000.
        timing->advance(ServerClient::kHeartbeatPeriod.count());
        // Returns once the first attempt has been sent, not once it has failed. Callers that need
        // the series to be waiting for its next attempt also wait for one pending sleep.
        QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("connect_server")) >= 1; }));
    }

private Q_SLOTS:
    // QTest calls this before every test function and again before every data row, so no script,
    // status or clock value carries over from one row to the next.
    void init()
    {
        fake = std::make_unique<FakeHostBridge>();
        timing = std::make_unique<FakeTiming>();
        // Recorded calls get their time from the virtual clock, which the reconnection timeline
        // reads back as c.at. The lambda holds a plain pointer, so the clock has to live as long
        // as the fake may stamp calls.
        fake->setClock([t = timing.get()] { return t->now(); });
        client = std::make_unique<ServerClient>(*fake, timing.get());
        statuses.clear();
        expired = 0;
        // Both callbacks are set before any connection is made, so the first status is already
        // recorded. They write to this fixture's fields.
        client->onStatusChange([this](bool lost, bool reconnecting) { statuses.push_back({lost, reconnecting}); });
        client->onSessionExpired([this] { ++expired; });
    }

    void cleanup()
    {
        // Comes first, while client, clock and host all still exist. Then the client is destroyed
        // before the clock and the host it was built on; the opposite order would leave it with
        // references to dead objects.
        finishWaiting(*fake, *timing);
        client.reset();
        timing.reset();
        fake.reset();
    }

    // Expected parameters are written as text and compared as text, so key order and number format
    // count as well as values. Whole amounts carry no decimal part: a valor of 10 is expected as
    // 10, not 10.0, while 5.5 stays 5.5.
    void catalogueWritesParametersInOrder_data()
    {
        QTest::addColumn<CatalogueCall>("call");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("params");

        auto row = [](const char* name, CatalogueCall c, const char* command, const char* params) {
            QTest::newRow(name) << c << QString::fromUtf8(command) << QString::fromUtf8(params);
        };
        row("login", [](ServerClient& s) { return s.login("caixa", "1234", 1, "movira", "demo"); }, "auth.login",
            "{\"login\":\"caixa\",\"senha\":\"1234\",\"empresa_cod\":1,\"dbuser\":\"movira\",\"dbname\":\"demo\"}");
        // User and database name go as a pair. With only "movira" given, both keys are still
        // written but each holds an empty string, so the user name is not sent on its own.
        row("login without database name sends neither", [](ServerClient& s) { return s.login("caixa", "1234", 1, "movira"); },
            "auth.login", "{\"login\":\"caixa\",\"senha\":\"1234\",\"empresa_cod\":1,\"dbuser\":\"\",\"dbname\":\"\"}");
        row("listarCaixas", [](ServerClient& s) { return s.listarCaixas(); }, "caixa.listar", "{}");
        row("listarGrupos", [](ServerClient& s) { return s.listarGrupos(); }, "pdv.listarGrupos", "{}");
        // Group 0 is sent as it is, unlike the control number 0 of listarVendasAbertas below,
        // which is left out.
        row("produtosPorGrupo all", [](ServerClient& s) { return s.produtosPorGrupo(0); }, "pdv.produtosPorGrupo",
            "{\"codgrupo\":0}");
        // The call gives only the search term; the 50 comes from the operation's default argument.
        row("buscarProdutos2 default limit", [](ServerClient& s) { return s.buscarProdutos2("789"); },
            "pdv.buscarProdutos", "{\"termo\":\"789\",\"limite\":50}");
        row("listarFormasPgto", [](ServerClient& s) { return s.listarFormasPgto(); }, "pdv.listarFormasPgto", "{}");
        row("listarPrazosPgto", [](ServerClient& s) { return s.listarPrazosPgto(); }, "pdv.listarPrazosPgto", "{}");
        row("carregarParametros", [](ServerClient& s) { return s.carregarParametros(); }, "pdv.carregarParametros", "{}");
        row("buscarCliente", [](ServerClient& s) { return s.buscarCliente("João"); }, "pdv.buscarCliente",
            "{\"termo\":\"João\"}");
        // An empty search term is still sent as a key with an empty string; the client does not
        // refuse the call or drop the key.
        row("buscarFuncionarios empty", [](ServerClient& s) { return s.buscarFuncionarios(""); },
            "pdv.buscarFuncionarios", "{\"termo\":\"\"}");
        // Omitted customer and employee are written as 0 rather than left out, so all four keys
        // are present in every abrirVenda.
        row("abrirVenda defaults", [](ServerClient& s) { return s.abrirVenda(1, 7); }, "pdv.abrirVenda",
            "{\"codcx\":1,\"codctrlcx\":7,\"codcli\":0,\"codfun\":0}");
        // Every identifier distinct and not 0, so that one sent in another's place shows.
        row("abrirVenda every identifier distinct", [](ServerClient& s) { return s.abrirVenda(3, 17, 29, 41); },
            "pdv.abrirVenda", "{\"codcx\":3,\"codctrlcx\":17,\"codcli\":29,\"codfun\":41}");
        row("obterVenda", [](ServerClient& s) { return s.obterVenda(42); }, "pdv.obterVenda", "{\"codvnd\":42}");
        // Without a price the vlrunit key is absent, not 0 or null. The next two rows ask the same
        // for 0.0 and -3.0; only a price above zero, such as 12.9, is written.
        row("adicionarItem without price", [](ServerClient& s) { return s.adicionarItem(42, 10, 2); },
            "pdv.adicionarItem", "{\"codvnd\":42,\"codprod\":10,\"qtde\":2}");
        row("adicionarItem price 0 leaves it out", [](ServerClient& s) { return s.adicionarItem(42, 10, 1.5, 0.0); },
            "pdv.adicionarItem", "{\"codvnd\":42,\"codprod\":10,\"qtde\":1.5}");
        row("adicionarItem negative price leaves it out", [](ServerClient& s) { return s.adicionarItem(42, 10, 1, -3.0); },
            "pdv.adicionarItem", "{\"codvnd\":42,\"codprod\":10,\"qtde\":1}");
        row("adicionarItem with price", [](ServerClient& s) { return s.adicionarItem(42, 10, 0.25, 12.9); },
            "pdv.adicionarItem", "{\"codvnd\":42,\"codprod\":10,\"qtde\":0.25,\"vlrunit\":12.9}");
        row("alterarItemQtde", [](ServerClient& s) { return s.alterarItemQtde(42, 3, 0.5); }, "pdv.alterarItemQtde",
            "{\"codvnd\":42,\"coditm\":3,\"qtde\":0.5}");
        row("removerItem", [](ServerClient& s) { return s.removerItem(42, 3); }, "pdv.removerItem",
            "{\"codvnd\":42,\"coditm\":3}");
        row("cancelarVenda", [](ServerClient& s) { return s.cancelarVenda(42); }, "pdv.cancelarVenda", "{\"codvnd\":42}");
        // The two names set on the payments, nomeforma and nomeprazo, must not reach the wire. The
        // term and due date appear only for the payment that has them, so the cash entry is just
        // idforma and valor. The sale-level identifier given as 0 is still written.
        row("finalizarVenda", [](ServerClient& s) {
                Pagamento dinheiro;
                dinheiro.idforma = 1;
                dinheiro.nomeforma = "Dinheiro";
                dinheiro.valor = 10;
                Pagamento boleto;
                boleto.idforma = 4;
                boleto.nomeforma = "Boleto";
                boleto.valor = 5.5;
                boleto.idprazo = 3;
                boleto.nomeprazo = "30 dias";
                boleto.dtavnc = "2027-01-15";
                return s.finalizarVenda(42, {dinheiro, boleto}, 9, 0, 1, 7);
            },
            "pdv.finalizarVenda",
            "{\"codvnd\":42,\"pagamentos\":[{\"idforma\":1,\"valor\":10},{\"idforma\":4,\"valor\":5.5,\"idprazo\":3,\"dtavnc\":\"2027-01-15\"}],\"codlcstq\":9,\"codentsdavenda\":0,\"codcx\":1,\"codctrlcx\":7}");
        // The four trailing arguments 11, 23, 37 and 47 must land in codlcstq, codentsdavenda,
        // codcx and codctrlcx in that order. The second payment sets idprazo before valor, yet
        // valor is expected first: the order on the wire is the client's, not that of the
        // assignments.
        row("finalizarVenda every identifier distinct", [](ServerClient& s) {
                Pagamento pix;
                pix.idforma = 5;
                pix.valor = 12.5;
                Pagamento prazo;
                prazo.idforma = 6;
                prazo.idprazo = 8;
                prazo.valor = 3;
                prazo.dtavnc = "2027-02-01";
                return s.finalizarVenda(61, {pix, prazo}, 11, 23, 37, 47);
            },
            "pdv.finalizarVenda",
            "{\"codvnd\":61,\"pagamentos\":[{\"idforma\":5,\"valor\":12.5},{\"idforma\":6,\"valor\":3,\"idprazo\":8,\"dtavnc\":\"2027-02-01\"}],\"codlcstq\":11,\"codentsdavenda\":23,\"codcx\":37,\"codctrlcx\":47}");
        // No control number and control number 0 mean the same on the wire: the codctrlcx key is
        // left out. Only the row with 7 writes it.
        row("listarVendasAbertas without control", [](ServerClient& s) { return s.listarVendasAbertas(1, std::nullopt); },
            "pdv.listarVendasAbertas", "{\"codcx\":1}");
        row("listarVendasAbertas control 0", [](ServerClient& s) { return s.listarVendasAbertas(1, 0); },
            "pdv.listarVendasAbertas", "{\"codcx\":1}");
        row("listarVendasAbertas with control", [](ServerClient& s) { return s.listarVendasAbertas(1, 7); },
            "pdv.listarVendasAbertas", "{\"codcx\":1,\"codctrlcx\":7}");
        // The quotes inside the text must be escaped once in the JSON; the extra backslashes here
        // belong to the C++ literal. The dash stays as plain UTF-8.
        row("atualizarObsVenda text escaped", [](ServerClient& s) { return s.atualizarObsVenda(42, "Mesa \"3\" — varanda"); },
            "pdv.atualizarObsVenda", "{\"codvnd\":42,\"obs\":\"Mesa \\\"3\\\" — varanda\"}");
        row("produtoListarPrecos", [](ServerClient& s) { return s.produtoListarPrecos(10); }, "produto.listarprecos",
            "{\"codprd\":10}");
        // The password key is written even when none is given, as an empty string; the next row
        // shows it filled.
        row("sangria", [](ServerClient& s) { return s.sangria(50, "Troco", 7); }, "pdv.sangria",
            "{\"valor\":50,\"hist\":\"Troco\",\"codctrlcx\":7,\"senha\":\"\"}");
        row("sangria with password", [](ServerClient& s) { return s.sangria(35.25, "Cofre", 19, "9876"); }, "pdv.sangria",
            "{\"valor\":35.25,\"hist\":\"Cofre\",\"codctrlcx\":19,\"senha\":\"9876\"}");
        row("saldoCaixa", [](ServerClient& s) { return s.saldoCaixa(7); }, "pdv.saldoCaixa", "{\"codctrlcx\":7}");
        row("entradaCaixa", [](ServerClient& s) { return s.entradaCaixa(20.5, "Reforço", 7); }, "pdv.entradaCaixa",
            "{\"valor\":20.5,\"hist\":\"Reforço\",\"codctrlcx\":7}");
    }

    void catalogueWritesParametersInOrder()
    {
        QFETCH(CatalogueCall, call);
        QFETCH(QString, command);
        QFETCH(QString, params);
        connectClient();
        // The status here is "success", while okReply uses "ok", so this is also where ok() is
        // checked to accept that word. The value x = 1 shows that the data part of the reply
        // reaches the caller.
        fake->scriptValue(command, json{{"status", "success"}, {"data", {{"x", 1}}}});

        auto r = finish(call(*client));
        QVERIFY(r->done);
        QVERIFY2(!r->error, qPrintable(r->error.value_or(QString())));
        QVERIFY(r->value->ok());
        QCOMPARE(r->value->data.value("x", 0), 1);

        // Exactly one call: connectClient emptied the record, and the clock does not move in this
        // test, so no ping can slip in.
        QCOMPARE(fake->calls().size(), 1);
        const auto& sent = fake->calls().first();
        // The host knows one general command, send_command; the server's own command name, the
        // parameters and the token travel inside it. The token was given at connect time and is
        // expected on the command without being passed again.
        QCOMPARE(sent.command, QStringLiteral("send_command"));
        QCOMPARE(sent.serverCommand(), command);
        // Compares the parameter text itself, not parsed JSON, so a changed key order fails here
        // even when the values are right.
        QCOMPARE(sent.params(), params);
        QCOMPARE(sent.token(), QStringLiteral("tok"));
        QVERIFY2(inCatalogue(command), qPrintable(command + QStringLiteral(" is not in the command catalogue")));
    }

    void sendingWhileDisconnectedFailsWithoutHostCall()
    {
        // Runs without connectClient, so the client has never been connected. The error has to
        // come from the client itself: the host sees no call, no status is reported, and no
        // reconnection starts.
        auto r = finish(client->listarGrupos());
        QCOMPARE(r->error, std::optional<QString>(QStringLiteral("Não conectado ao servidor")));
        QVERIFY(fake->calls().isEmpty());
        QVERIFY(statuses.isEmpty());
    }

    void lostConnectionTest_data()
    {
        // The decision rests on the error text alone. The rows ask for two ways to recognise a
        // loss: known phrases in any letter case, and the operating system's error number, which
        // still works when the message around it is translated.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lost");
        QTest::newRow("host not connected") << "Não conectado ao servidor" << true;
        QTest::newRow("lower case marker") << "não conectado ao servidor" << true;
        QTest::newRow("english reset") << "Erro ao ler resposta: Connection reset by peer (os error 104)" << true;
        QTest::newRow("broken pipe") << "Erro ao enviar comando: Broken pipe (os error 32)" << true;
        QTest::newRow("timed out") << "Erro ao ler resposta: Connection timed out (os error 110)" << true;
        QTest::newRow("eof marker") << "unexpected eof" << true;
        // Nothing in this wording matches the English phrases, so only the number can decide. 104
        // is Linux's code for a connection reset by the peer; the rows below do the same for 32,
        // 107 and 113.
        QTest::newRow("portuguese reset by code") << "Erro ao ler resposta: Conexão fechada pelo outro lado (os error 104)" << true;
        QTest::newRow("portuguese broken pipe by code") << "Erro ao enviar comando: Pipe quebrado (os error 32)" << true;
        QTest::newRow("portuguese not connected by code") << "Erro ao enviar comando: O ponto final de transporte não está conectado (os error 107)" << true;
        QTest::newRow("portuguese unreachable by code") << "Erro ao ler resposta: Sem rota para o host (os error 113)" << true;
        // Windows numbers its socket errors differently: 10054 is its connection reset, 10060 its
        // timeout and 10053 its aborted connection. Both sets must be known, since the text does
        // not say which system it came from.
        QTest::newRow("windows reset in portuguese") << "Erro ao ler resposta: Uma conexão existente foi forçada a fechar pelo host remoto. (os error 10054)" << true;
        QTest::newRow("windows timeout in portuguese") << "Erro ao ler resposta: Uma tentativa de conexão falhou porque o componente conectado não respondeu (os error 10060)" << true;
        QTest::newRow("windows aborted in portuguese") << "Erro ao enviar comando: Uma conexão estabelecida foi anulada pelo software (os error 10053)" << true;
        // The host shuts the connection down when the server closed it instead of answering.
        QTest::newRow("empty reply") << "Resposta vazia do servidor" << true;
        // A parse error counts as a loss only when the reply broke off because the connection
        // closed. The next row, a parse error on text that is simply not JSON, must not count: the
        // connection still works and a reconnection would gain nothing.
        QTest::newRow("closed in the middle of the reply")
            << "Erro ao parsear resposta JSON: parse error at line 1, column 12: syntax error while parsing object - "
               "unexpected end of input; expected string literal (connection closed by the server) — conteúdo: {\"sta"
            << true;
        QTest::newRow("not json") << "Erro ao parsear resposta JSON: syntax error at line 1, column 1 — conteúdo: ERRO" << false;
        // The prefix "Erro ao ler resposta" is not enough by itself; this row and the next one
        // share it with real losses, and error 2 is a number that has nothing to do with a
        // connection.
        QTest::newRow("portuguese not utf8") << "Erro ao ler resposta: stream did not contain valid UTF-8" << false;
        QTest::newRow("portuguese other os error") << "Erro ao ler resposta: Arquivo não encontrado (os error 2)" << false;
        // The marker is there but no number follows it, so reading the code must fail quietly and
        // yield false.
        QTest::newRow("os error text without number") << "Erro: (os error x)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void lostConnectionTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, lost);
        // A static function, so the result depends on the text only and not on whether a client is
        // connected.
        QCOMPARE(ServerClient::isConnectionLost(text), lost);
    }

    void commandFailureThatIsNotLostPassesTextUnchanged()
    {
        // The counterpart of the lost connection tests: an error that isConnectionLost rejects
        // goes to the caller word for word, with one send, no reconnection and no status.
        connectClient();
        const QString text = QStringLiteral("Erro ao parsear resposta JSON: parse error at line 1, column 1 — conteúdo: ERRO");
        fake->scriptFailure(QStringLiteral("pdv.listarGrupos"), text);
        auto r = finish(client->listarGrupos());
        QCOMPARE(r->error, std::optional<QString>(text));
        QCOMPARE(fake->calls().size(), 1);
        QVERIFY(client->isConnected());
        QVERIFY(statuses.isEmpty());
    }

    void portugueseLostConnectionReconnectsAndResends()
    {
        connectClient();
        const QString lostPt = QStringLiteral("Erro ao ler resposta: Conexão fechada pelo outro lado (os error 104)");
        // Answers for one command are given in the order scripted: the first send fails, the
        // second gets the value. connect_server has no script, and the fake then lets it succeed,
        // so the attempt in between brings the connection back.
        fake->scriptFailure(QStringLiteral("pdv.obterVenda"), lostPt);
        fake->scriptValue(QStringLiteral("pdv.obterVenda"), okReply({{"cod", 42}}));

        auto r = finish(client->obterVenda(42));
        QVERIFY2(!r->error, qPrintable(r->error.value_or(QString())));
        QCOMPARE(wire::readInt(r->value->data, "cod"), 42);

        QStringList order;
        for (const auto& c : fake->calls())
            order << c.command;
        // The old connection is dropped before the new one is opened, and the command goes out
        // again only after that. To the caller it is one call that took longer.
        QCOMPARE(order, (QStringList{"send_command", "disconnect_server", "connect_server", "send_command"}));
        const auto sends = fake->callsOf(QStringLiteral("send_command"));
        // The resend must be the same request: same parameters and the token stored at connect.
        // Host and port below are likewise the ones remembered from connect, as nobody passes them
        // again.
        QCOMPARE(sends[1].params(), sends[0].params());
        QCOMPARE(sends[1].token(), QStringLiteral("tok"));
        const auto connects = fake->callsOf(QStringLiteral("connect_server"));
        QCOMPARE(connects[0].args.dump(), std::string("{\"host\":\"srv.local\",\"port\":4567}"));
        // When a command notices the loss, the first status is already {true, true}, because it
        // attempts a reconnection itself. When a ping or the host notices, {true, false} comes
        // first.
        QCOMPARE(statuses, (QList<Status>{{true, true}, {false, false}}));
        QVERIFY(client->isConnected());
    }

    void resendFailureIsPassedOnWithoutFurtherReconnection()
    {
        connectClient();
        fake->scriptFailure(QStringLiteral("pdv.obterVenda"), kLostText);
        // This second error is also a lost connection, which is the point: after one resend the
        // client must not reconnect and try again, or a failing server could keep a command going
        // in circles.
        const QString second = QStringLiteral("Erro ao enviar comando: Broken pipe (os error 32)");
        fake->scriptFailure(QStringLiteral("pdv.obterVenda"), second);
        auto r = finish(client->obterVenda(1));
        // The caller gets the error of the resend, not the one that started the reconnection. One
        // connect and two sends, with no series left behind, show that the command stopped there.
        QCOMPARE(r->error, std::optional<QString>(second));
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 1);
        QCOMPARE(fake->count(QStringLiteral("send_command")), 2);
        QVERIFY(!client->hasReconnectSeries());
    }

    // A command sent again after the reconnection only when doing it twice cannot change the server's
    // data twice: it never reached the server, or it only reads.
    void resendOnlyWhenNothingCanHappenTwice_data()
    {
        QTest::addColumn<CatalogueCall>("call");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("firstError");
        QTest::addColumn<bool>("resent");
        const CatalogueCall add = [](ServerClient& s) { return s.adicionarItem(7, 40, 1); };
        const CatalogueCall sangria = [](ServerClient& s) { return s.sangria(10, QStringLiteral("troco"), 3); };
        const CatalogueCall read = [](ServerClient& s) { return s.obterVenda(7); };
        // What decides for a command that changes data is how far it got. An empty or failed reply
        // comes after the write, so the command may have run. A failed write ("Erro ao enviar") or
        // a host that was not connected means it never arrived, and it may be sent again.
        const QString empty = QStringLiteral("Resposta vazia do servidor");
        const QString reset = QStringLiteral("Erro ao ler resposta: Connection reset by peer (os error 104)");
        const QString pipe = QStringLiteral("Erro ao enviar comando: Broken pipe (os error 32)");
        const QString notConnected = QStringLiteral("Não conectado ao servidor");
        QTest::newRow("add, server closed before answering") << add << "pdv.adicionarItem" << empty << false;
        QTest::newRow("add, reset while waiting for the reply") << add << "pdv.adicionarItem" << reset << false;
        // The same command as the two rows above, yet resent: the pipe broke while writing, so the
        // item cannot have been added by the first send.
        QTest::newRow("add, never written") << add << "pdv.adicionarItem" << pipe << true;
        QTest::newRow("add, host not connected") << add << "pdv.adicionarItem" << notConnected << true;
        QTest::newRow("cash withdrawal, reset") << sangria << "pdv.sangria" << reset << false;
        // The same empty reply that stops the add in the first row; a read changes nothing, so it
        // is simply asked again.
        QTest::newRow("sale read, server closed") << read << "pdv.obterVenda" << empty << true;
    }

    void resendOnlyWhenNothingCanHappenTwice()
    {
        QFETCH(CatalogueCall, call);
        QFETCH(QString, command);
        QFETCH(QString, firstError);
        QFETCH(bool, resent);
        connectClient();
        fake->scriptFailure(command, firstError);
        // This second answer is scripted for every row but is used only if the command goes out
        // again. If a change were resent by mistake, the call would succeed with this value and
        // the checks below would fail.
        fake->scriptValue(command, okReply({{"second", true}}));
        auto r = finish(call(*client));
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 1);
        // Counts the command by its server name; with one connect_server, a resent command shows
        // up twice and any other once. The reconnection happens in both cases, and only the resend
        // depends on the row.
        QCOMPARE(fake->serverCommands().count(command), resent ? 2 : 1);
        if (resent) {
            QVERIFY2(r->value, qPrintable(r->error.value_or(QString())));
            QVERIFY(r->value->data == json({{"second", true}}));
        } else {
            // The caller is told of the original failure although the connection is back, since
            // the outcome of the first send is unknown.
            QCOMPARE(r->error, std::optional<QString>(firstError));
        }
        // Either way the connection is back and nothing else is pending.
        QVERIFY(client->isConnected());
        QVERIFY(!client->hasReconnectSeries());
        QCOMPARE(statuses, (QList<Status>{{true, true}, {false, false}}));
    }

    // One row per catalogue command: the connection is reset while the answer is awaited, the reconnection
    // attempt succeeds. A command that changes the back office's data went out once and is not sent
    // again (it may have been executed); a read is sent once more and its second answer returned.
    void resendRuleForEveryCommand_data()
    {
        QTest::addColumn<CatalogueCall>("call");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("changesData");
        // The rows come from oneCallPerCommand, so an operation added there is covered here too.
        // The expected result is taken from kChangesData in this file, not from the client's own
        // classification.
        for (const auto& c : oneCallPerCommand())
            QTest::newRow(qPrintable(c.command)) << c.call << c.command << kChangesData.contains(c.command);
    }

    void resendRuleForEveryCommand()
    {
        QFETCH(CatalogueCall, call);
        QFETCH(QString, command);
        QFETCH(bool, changesData);
        connectClient();
        // kLostText fails at reading the reply, the case where the command may already have been
        // executed. The value scripted after it is what a resent read receives.
        fake->scriptFailure(command, kLostText);
        fake->scriptValue(command, okReply({{"second", true}}));
        auto r = finish(call(*client));
        QVERIFY(r->done);
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 1);
        QCOMPARE(fake->serverCommands().count(command), changesData ? 1 : 2);
        if (changesData) {
            QCOMPARE(r->error, std::optional<QString>(kLostText));
        } else {
            QVERIFY2(r->value, qPrintable(r->error.value_or(QString())));
            QVERIFY(r->value->data == json({{"second", true}}));
        }
        QVERIFY(client->isConnected());
    }

    // The catalogue the client classifies is exactly the set of commands it sends (its operations and the
    // heartbeat's ping), and each is classified as the rule above expects.
    void catalogueAndClassificationAgree()
    {
        // The heartbeat sends the ping, not an operation of the client, so it is missing from
        // oneCallPerCommand and is added by hand.
        QSet<QString> sent{QStringLiteral("pdv.ping")};
        for (const auto& c : oneCallPerCommand())
            sent.insert(c.command);
        QSet<QString> catalogued;
        for (const auto& entry : kCommandCatalogue) {
            const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
            // Checked before the insert because a set swallows duplicates: a command listed twice
            // would otherwise pass the final comparison.
            QVERIFY2(!catalogued.contains(name), qPrintable(name + QStringLiteral(" is listed twice")));
            catalogued.insert(name);
            // Checks both the flag stored in the entry and, on the next line, the lookup by name
            // that returns it, each against this file's own list.
            QVERIFY2(entry.changesData == kChangesData.contains(name), qPrintable(name));
            QCOMPARE(changesServerData(name), entry.changesData);
        }
        // Equality of the sets works in both directions: it fails for a command that is sent but
        // not catalogued, and for a catalogue entry that no operation sends.
        QCOMPARE(catalogued, sent);
        // A name the catalogue does not know is never taken as safe to send twice.
        QVERIFY(changesServerData(QStringLiteral("pdv.comandoNovo")));
    }

    // Each operation sends the command its row names (so the rows above reach every operation).
    void oneCallPerCommandSendsItsCommand()
    {
        for (const auto& c : oneCallPerCommand()) {
            // Connecting again on each turn clears the recorded calls, so the final comparison
            // sees the one command of this turn and not those of earlier turns.
            connectClient();
            fake->scriptValue(c.command, okReply());
            auto r = finish(c.call(*client));
            QVERIFY2(r->value, qPrintable(c.command));
            QCOMPARE(fake->serverCommands(), QStringList{c.command});
        }
    }

    void failedDirectAttemptStartsSeriesAndFailsWithFirstText()
    {
        connectClient();
        fake->scriptFailure(QStringLiteral("pdv.listarGrupos"), kLostText);
        // The one scripted failure serves both the attempt made on behalf of the command and the
        // first attempt of the series that follows.
        fake->scriptFailure(QStringLiteral("connect_server"), QStringLiteral("Erro ao conectar em srv.local:4567: x"));
        auto r = finish(client->listarGrupos());
        // The caller receives the error of its own command, not that of the failed connection
        // attempt, which would say nothing about what became of the command.
        QCOMPARE(r->error, std::optional<QString>(kLostText));
        // The direct attempt, then the series' own immediate first attempt.
        QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("connect_server")) == 2; }));
        // One pending sleep means the series is waiting for its next attempt. The heartbeat does
        // not show up in this count; seriesEndsAtFirstSuccess expects 0 while it is still running.
        QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
        // Two pairs, one for each failed attempt: {true, true} when it starts and {true, false}
        // when it fails, first for the command's attempt and then for the series' own.
        QCOMPARE(statuses, (QList<Status>{{true, true}, {true, false}, {true, true}, {true, false}}));
        QVERIFY(!client->isConnected());
        // The series is registered until its first attempt ends; then a new failure may start another.
        QVERIFY(!client->isReconnecting());
    }

    // The loss noticed by the heartbeat, or by the host at once when the server closed the idle
    // connection (no ping needed): the same status and the same series of attempts and waits.
    void reconnectionTimelineWhenEveryAttemptFails_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("noticed by the heartbeat") << false;
        QTest::newRow("noticed by the host between commands") << true;
    }

    void reconnectionTimelineWhenEveryAttemptFails()
    {
        QFETCH(bool, byLink);
        connectClient();
        if (byLink) {
            fake->scriptFailure(QStringLiteral("connect_server"),
                                QStringLiteral("Erro ao conectar em srv.local:4567: Connection refused (os error 111)"));
            // 1234 is well short of the 30000 period, so no ping is due and the loss can only
            // become known through the host.
            timing->advance(1234); // any moment between two heartbeats
            fake->loseLink();
            QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("connect_server")) >= 1; }));
            // Nobody had to ask: no ping went out, and the virtual clock did not move.
            QCOMPARE(fake->count(QStringLiteral("send_command")), 0);
            QCOMPARE(fake->callsOf(QStringLiteral("connect_server")).first().at, qint64(1234));
        } else {
            loseConnectionByPing();
        }
        // Attempt times are measured from here, so both rows share one list of expected offsets
        // although the loss falls at 1234 in one and at 30000 in the other.
        const qint64 lossAt = timing->now();
        QCOMPARE(statuses.first(), Status(true, false));
        // Each value is the wait after a failed attempt, not the time since the loss. Added up
        // they give the offsets expected below: 10000, then 30000, 60000 and 120000.
        const qint64 waits[] = {10000, 20000, 30000, 60000};
        for (qint64 wait : waits) {
            QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
            QVERIFY(client->hasReconnectSeries()); // waiting between attempts is part of the series
            // Stops one step before the attempt is due and counts then. An attempt that came too
            // early would already be in this count, and the wait for one more after the last step
            // would fail.
            timing->advance(wait - 1);
            QCoreApplication::processEvents();
            const int before = fake->count(QStringLiteral("connect_server"));
            timing->advance(1);
            QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("connect_server")) == before + 1; }));
        }
        // One status for the loss and two for each of the five attempts: 1 + 5 * 2 = 11. Waiting
        // for the last one makes sure the final attempt has failed before the end of the series is
        // checked.
        QVERIFY(waitUntil([&] { return statuses.size() == 11; }));
        QList<qint64> at;
        for (const auto& c : fake->callsOf(QStringLiteral("connect_server")))
            at << c.at - lossAt;
        QCOMPARE(at, (QList<qint64>{0, 10000, 30000, 60000, 120000}));
        QCOMPARE(statuses.last(), Status(true, false));
        QVERIFY(!client->isConnected());
        QVERIFY(!client->hasReconnectSeries());

        // Given up: nothing more by itself; ticks skip; commands fail at once.
        fake->clearCalls();
        // Ten minutes, or twenty heartbeat periods, so a forgotten timer or a ping sent without a
        // connection would show up in the counts.
        timing->advance(10 * 60000);
        QCoreApplication::processEvents();
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 0);
        QCOMPARE(fake->count(QStringLiteral("send_command")), 0);
        auto r = finish(client->listarGrupos());
        QCOMPARE(r->error, std::optional<QString>(QStringLiteral("Não conectado ao servidor")));
    }

    void seriesEndsAtFirstSuccess()
    {
        connectClient();
        loseConnectionByPing();
        QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
        // Needed because the failure scripted by loseConnectionByPing would otherwise answer this
        // attempt too. The ping's failure goes as well, or the next heartbeat would lose the
        // connection again.
        fake->clearScript(QStringLiteral("connect_server")); // the next attempt succeeds
        fake->clearScript(QStringLiteral("pdv.ping"));
        fake->scriptValue(QStringLiteral("pdv.ping"), okReply({{"valid", true}}));
        timing->advance(10000);
        QVERIFY(waitUntil([&] { return client->isConnected(); }));
        QCOMPARE(statuses.last(), Status(false, false));
        // Success must end the series outright; a sleep left over here would later wake up and
        // reconnect a working connection.
        QCOMPARE(timing->pendingSleeps(), 0);
        // The failed attempt right after the loss and the successful one after 10000.
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 2);
        // The heartbeat kept running and pings again.
        fake->clearCalls();
        // A whole period is sure to contain a tick, wherever between two ticks the reconnection
        // fell.
        timing->advance(30000);
        QVERIFY(waitUntil([&] { return fake->serverCommands().contains(QStringLiteral("pdv.ping")); }));
    }

    void disconnectEndsWaitingSeries()
    {
        connectClient();
        loseConnectionByPing();
        QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
        // Makes a stray attempt visible: if the series went on after disconnect(), it would
        // succeed and the client would turn connected again.
        fake->clearScript(QStringLiteral("connect_server")); // a later attempt would succeed
        client->disconnect();
        QCOMPARE(statuses.last(), Status(false, false));
        // Goes far beyond the 120000 that a full series lasts, so every remaining attempt would
        // have come due. The count of 1 is the attempt made right after the loss.
        timing->advance(10 * 60000);
        QCoreApplication::processEvents();
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 1);
        QVERIFY(!client->isConnected());
        QCOMPARE(statuses.last(), Status(false, false));
    }

    void newConnectEndsWaitingSeries()
    {
        connectClient();
        loseConnectionByPing();
        QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
        fake->clearScript(QStringLiteral("connect_server"));
        fake->clearScript(QStringLiteral("pdv.ping"));
        fake->scriptValue(QStringLiteral("pdv.ping"), okReply({{"valid", true}}));
        auto r = finish(client->connect(QStringLiteral("srv.local"), 4567, QStringLiteral("novo")));
        QVERIFY(r->value);
        QCOMPARE(statuses.last(), Status(false, false)); // the banner goes away with the new connection
        // Taken after the new connection, so its own connect_server is included and any increase
        // can only come from the old series.
        const int connects = fake->count(QStringLiteral("connect_server"));
        timing->advance(10 * 60000);
        QCoreApplication::processEvents();
        // No attempt of the old series drops the new connection; the heartbeat pings on it.
        QCOMPARE(fake->count(QStringLiteral("connect_server")), connects);
        // The single disconnect_server belongs to the attempt made right after the loss. A second
        // one would mean that the old series had dropped the new connection.
        QCOMPARE(fake->count(QStringLiteral("disconnect_server")), 1);
        QVERIFY(client->isConnected());
        // Ten minutes hold 600000 / 30000 = 20 periods, and the failed ping that revealed the loss
        // is in the record too, hence at least 20.
        QVERIFY(fake->serverCommands().count(QStringLiteral("pdv.ping")) >= 20);
    }

    void disconnectDuringAttemptKeepsClientDisconnected()
    {
        connectClient();
        fake->clearScript(QStringLiteral("connect_server"));
        fake->scriptFailure(QStringLiteral("pdv.ping"), kLostText);
        // From here on the fake keeps answers back until they are released, which makes it
        // possible to step in between a request and its reply. The attempt itself would succeed,
        // as connect_server has no script.
        fake->hold(true);
        timing->advance(30000);
        // The ping's failure, then the attempt's disconnect_server and connect_server.
        QVERIFY(fake->releaseOne());
        // Both calls of the attempt are with the host and neither is answered yet. This is the
        // moment the test is after: disconnect() arrives while the outcome of connect_server is
        // still open.
        QVERIFY(waitUntil([&] { return fake->waitingCount() == 2; }));
        client->disconnect();
        fake->hold(false);
        fake->releaseAll();
        // Two disconnect_server calls: one from the attempt and one from the caller's
        // disconnect(). With nothing waiting any more, the late success of connect_server has been
        // delivered too.
        QVERIFY(waitUntil([&] { return fake->waitingCount() == 0 && fake->count(QStringLiteral("disconnect_server")) == 2; }));
        QVERIFY(waitUntil([&] { return statuses.size() >= 3; }));
        QCoreApplication::processEvents();
        // The late success must not bring back a connection the caller has given up, nor restart
        // the heartbeat or report another status after {false, false}.
        QVERIFY(!client->isConnected());
        QCOMPARE(statuses.last(), Status(false, false));
        QVERIFY(!client->heartbeatRunning());
    }

    void heartbeatPingsEveryPeriod()
    {
        connectClient(QStringLiteral("abc"));
        fake->scriptValue(QStringLiteral("pdv.ping"), okReply({{"valid", true}}));
        // One step short of the period there must be no call yet; the next step brings the first
        // ping. The second ping, a full period later, shows that the timer repeats.
        timing->advance(29999);
        QCoreApplication::processEvents();
        QCOMPARE(fake->calls().size(), 0);
        timing->advance(1);
        QVERIFY(waitUntil([&] { return fake->calls().size() == 1; }));
        const auto ping = fake->calls().first();
        QCOMPARE(ping.serverCommand(), QStringLiteral("pdv.ping"));
        QCOMPARE(ping.params(), QStringLiteral("{}"));
        QCOMPARE(ping.token(), QStringLiteral("abc"));
        timing->advance(30000);
        QVERIFY(waitUntil([&] { return fake->calls().size() == 2; }));
        QCOMPARE(expired, 0);
    }

    void sessionExpiresOnlyOnBooleanFalse_data()
    {
        // Only the JSON boolean false under data.valid reports an expired session. Text, the
        // number 0, a missing key or a reply that is not an object all count as no news, and the
        // outer status does not matter, as the second row shows.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("expired");
        QTest::newRow("valid false") << "{\"status\":\"ok\",\"data\":{\"valid\":false}}" << 1;
        QTest::newRow("valid false, status error") << "{\"status\":\"error\",\"data\":{\"valid\":false}}" << 1;
        QTest::newRow("valid true") << "{\"status\":\"ok\",\"data\":{\"valid\":true}}" << 0;
        QTest::newRow("valid absent") << "{\"status\":\"ok\",\"data\":{}}" << 0;
        QTest::newRow("valid as text") << "{\"status\":\"ok\",\"data\":{\"valid\":\"false\"}}" << 0;
        QTest::newRow("valid 0") << "{\"status\":\"ok\",\"data\":{\"valid\":0}}" << 0;
        QTest::newRow("no data") << "{\"status\":\"ok\"}" << 0;
        QTest::newRow("not an object") << "\"ok\"" << 0;
    }

    void sessionExpiresOnlyOnBooleanFalse()
    {
        QFETCH(QString, reply);
        // This local hides the fixture's counter of the same name, which is why the comparisons
        // below write this->expired.
        QFETCH(int, expired);
        connectClient();
        // The expiry is announced twice over, through the callback and through the Qt signal; both
        // must fire equally often.
        QSignalSpy spy(client.get(), &ServerClient::sessionExpired);
        fake->scriptValue(QStringLiteral("pdv.ping"), json::parse(reply.toStdString()));
        timing->advance(30000);
        QVERIFY(waitUntil([&] { return fake->calls().size() == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(this->expired, expired);
        QCOMPARE(spy.count(), expired);
        // Every such ping reports again; the client neither disconnects nor stops pinging.
        timing->advance(30000);
        QVERIFY(waitUntil([&] { return fake->calls().size() == 2; }));
        QCoreApplication::processEvents();
        // The same scripted reply answers the second ping, so a row expecting 1 reaches 2 and a
        // row expecting 0 stays at 0.
        QCOMPARE(this->expired, 2 * expired);
        QVERIFY(client->isConnected());
    }

    // The first ping after the server went away starts the reconnection series.
    void pingMeetingAClosedConnectionStartsTheSeries_data()
    {
        // Neither text carries an operating system error number, so the ping has to recognise the
        // loss from the wording alone.
        QTest::addColumn<QString>("text");
        QTest::newRow("closed before answering") << "Resposta vazia do servidor";
        QTest::newRow("closed in the middle of the reply")
            << "Erro ao parsear resposta JSON: parse error at line 1, column 3: syntax error while parsing object key - "
               "unexpected end of input; expected string literal (connection closed by the server) — conteúdo: {\"";
    }

    void pingMeetingAClosedConnectionStartsTheSeries()
    {
        QFETCH(QString, text);
        connectClient();
        fake->scriptFailure(QStringLiteral("pdv.ping"), text);
        fake->scriptFailure(QStringLiteral("connect_server"),
                            QStringLiteral("Erro ao conectar em srv.local:4567: Connection refused (os error 111)"));
        timing->advance(ServerClient::kHeartbeatPeriod.count());
        QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("connect_server")) == 1; }));
        QVERIFY(waitUntil([&] { return timing->pendingSleeps() == 1; }));
        QVERIFY(!client->isConnected());
        // The loss is reported first, with no attempt running, then the start and the failure of
        // the immediate first attempt. The series is now waiting, which the pending sleep above
        // confirms.
        QCOMPARE(statuses, (QList<Status>{{true, false}, {true, true}, {true, false}}));
    }

    void pingFailureThatIsNotLostIsIgnored()
    {
        connectClient();
        fake->scriptFailure(QStringLiteral("pdv.ping"),
                            QStringLiteral("Erro ao parsear resposta JSON: parse error at line 1, column 1 — conteúdo: ERRO"));
        timing->advance(30000);
        QVERIFY(waitUntil([&] { return fake->calls().size() == 1; }));
        // Lets any wrongly triggered status or reconnection be delivered before the checks that
        // nothing happened; without this the checks could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(client->isConnected());
        QVERIFY(statuses.isEmpty());
        QCOMPARE(fake->count(QStringLiteral("connect_server")), 0);
    }

    void connectStoresTokenAndFailureKeepsState()
    {
        connectClient(QStringLiteral("first"));
        // Without a token the earlier one is cleared.
        auto ok = finish(client->connect(QStringLiteral("other"), 5000));
        QVERIFY(ok->value);
        QCOMPARE(client->token(), QString());
        // The token can be set without a new connection and applies from the next command on, as
        // the send below shows.
        client->setToken(QStringLiteral("after-login"));
        fake->scriptValue(QStringLiteral("pdv.listarGrupos"), okReply());
        finish(client->listarGrupos());
        QCOMPARE(fake->callsOf(QStringLiteral("send_command")).last().token(), QStringLiteral("after-login"));

        const QString refused = QStringLiteral("Erro ao conectar em nowhere:1: Connection refused (os error 111)");
        fake->scriptFailure(QStringLiteral("connect_server"), refused);
        auto bad = finish(client->connect(QStringLiteral("nowhere"), 1, QStringLiteral("t2")));
        QCOMPARE(bad->error, std::optional<QString>(refused));
        // A failed connect leaves the connected flag alone but has already stored the new host,
        // port and token, as the next lines check. After a failure these fields describe the last
        // request, not the connection that last succeeded.
        QVERIFY(client->isConnected()); // keeps its old value
        QCOMPARE(client->host(), QStringLiteral("nowhere"));
        QCOMPARE(client->port(), 1);
        QCOMPARE(client->token(), QStringLiteral("t2"));
        QCOMPARE(fake->callsOf(QStringLiteral("connect_server")).last().args.dump(), std::string("{\"host\":\"nowhere\",\"port\":1}"));
    }

    // News of a lost link changes nothing when the client no longer counts on that connection: not
    // connected (never, or dropped on request), or already reconnecting.
    void linkLostWhenNotCountingOnTheConnection_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("never connected") << "never";
        QTest::newRow("disconnected on request") << "disconnected";
        QTest::newRow("a reconnection attempt running") << "reconnecting";
    }

    void linkLostWhenNotCountingOnTheConnection()
    {
        QFETCH(QString, state);
        // The client hooks itself up to the host's news when it is constructed; in the "never" row
        // nothing else has happened yet.
        QVERIFY(fake->hasLinkLostHandler());
        if (state == QLatin1String("disconnected")) {
            connectClient();
            client->disconnect();
        } else if (state == QLatin1String("reconnecting")) {
            connectClient();
            // Holding the answers keeps the attempt unfinished, so the second loss below arrives
            // in the middle of it.
            fake->hold(true);
            fake->loseLink();
            QVERIFY(waitUntil([&] { return fake->waitingCount() == 2; })); // the attempt's disconnect and connect
        }
        // Compared with a snapshot rather than an empty list, because two of the states have
        // already reported statuses on the way here.
        const QList<Status> before = statuses;
        const int connects = fake->count(QStringLiteral("connect_server"));
        fake->loseLink();
        QCoreApplication::processEvents(); // delivers the news
        QCOMPARE(statuses, before);
        QCOMPARE(fake->count(QStringLiteral("connect_server")), connects);
        fake->hold(false);
        fake->releaseAll();
        if (state == QLatin1String("reconnecting")) {
            // The one attempt under way brings the connection back; no second series follows.
            QVERIFY(waitUntil([&] { return client->isConnected(); }));
            QCOMPARE(fake->count(QStringLiteral("connect_server")), 1);
            // Loss, start of the attempt, success: the second piece of news has added nothing to
            // the sequence.
            QCOMPARE(statuses, (QList<Status>{{true, false}, {true, true}, {false, false}}));
        }
    }

    void disconnectWhenNeverConnected()
    {
        QSignalSpy spy(client.get(), &ServerClient::statusChanged);
        // Disconnecting is allowed without a connection: it still reports {false, false} exactly
        // once and still asks the host to close, with no parameters.
        client->disconnect();
        QCOMPARE(statuses, (QList<Status>{{false, false}}));
        QCOMPARE(spy.count(), 1);
        QVERIFY(waitUntil([&] { return fake->count(QStringLiteral("disconnect_server")) == 1; }));
        QCOMPARE(fake->callsOf(QStringLiteral("disconnect_server")).first().args.dump(), std::string("{}"));
    }

    void disconnectStopsHeartbeat()
    {
        connectClient();
        QVERIFY(client->heartbeatRunning());
        client->disconnect();
        QVERIFY(!client->heartbeatRunning());
        fake->clearCalls();
        // Four heartbeat periods, with the record emptied just before, so a single ping from a
        // timer that had not stopped would be counted.
        timing->advance(120000);
        QCoreApplication::processEvents();
        QCOMPARE(fake->count(QStringLiteral("send_command")), 0);
    }
};

// Runs the tests under a QCoreApplication: the event loop that the asynchronous calls need is
// there, and no display is required.
QTEST_GUILESS_MAIN(ServerClientTest)
#include "tst_serverclient.moc"
