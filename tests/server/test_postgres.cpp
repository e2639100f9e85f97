// The back office on PostgreSQL against the same back office on SQLite: the same answers to the same
// requests, the same demo, a SQLite database copied across, and several servers sharing one database.
#include "SearchTerms.h"
#include "ServerTestSupport.h"

#include "server/DemoData.h"
#include "server/PgStore.h"
#include "server/testing/RefServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

using namespace movira::test;
using movira::Db;
using Storage = TestServer::Storage;

namespace {

#define REQUIRE_POSTGRES()                                                                                             \
    if (!onPostgres())                                                                                                 \
        GTEST_SKIP() << "needs PostgreSQL: runs as server.pg.* (MOVIRASRV_TEST_PG), where the cluster is started";

// What differs between two runs whatever the engine: tokens and the clock. Masked alike on both sides.
std::string masked(std::string line)
{
    static const std::regex token("\"token\":\"[0-9a-f]{32}\"");
    static const std::regex isoTime("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    static const std::regex brTime("\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}");
    static const std::regex clock("\"(hrslnc|hora)\":\"\\d{2}:\\d{2}\"");
    line = std::regex_replace(line, token, "\"token\":\"T\"");
    line = std::regex_replace(line, isoTime, "TS");
    line = std::regex_replace(line, brTime, "TS");
    return std::regex_replace(line, clock, "\"$1\":\"HH:MM\"");
}

// A terminal's whole working day as raw request lines, each built from the replies before it (so a
// code assigned differently shows up in what follows). Returns every reply line as received.
std::vector<std::string> workingDay(uint16_t port)
{
    LineClient c(port);
    std::vector<std::string> replies;
    std::string token;
    auto send = [&](const std::string &line) {
        EXPECT_TRUE(c.sendRaw(line + "\n"));
        auto reply = c.readLine();
        replies.push_back(reply.value_or("<no reply>"));
        return json::parse(replies.back(), nullptr, false);
    };
    auto call = [&](const std::string &command, const json &data) {
        return send(json{{"command", command}, {"data", data}, {"token", token}}.dump());
    };
    const json loginData = {{"login", "caixa"}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", ""}};
    json bad = loginData;
    bad["senha"] = "errada";
    call("auth.login", bad);
    json login = loginData;
    login["senha"] = "1234";
    login["login"] = "CAIXA"; // logins ignore case
    token = call("auth.login", login)["data"].value("token", "");
    call("pdv.ping", json::object());
    for (const char *command : {"caixa.listar", "pdv.listarGrupos", "pdv.listarFormasPgto", "pdv.listarPrazosPgto",
                                "pdv.carregarParametros"})
        call(command, json::object());
    call("pdv.produtosPorGrupo", {{"codgrupo", 0}});
    call("pdv.produtosPorGrupo", {{"codgrupo", 3}});
    for (const char *termo : searchTerms()) {
        call("pdv.buscarProdutos", {{"termo", termo}, {"limite", 20}});
        call("pdv.buscarCliente", {{"termo", termo}});
        call("pdv.buscarFuncionarios", {{"termo", termo}});
    }
    call("pdv.buscarProdutos", {{"termo", "7"}});
    call("pdv.buscarProdutos", {{"termo", "teste"}});
    call("produto.listarprecos", {{"codprd", 1}});
    call("produto.listarprecos", {{"codprd", 99999}});

    // A sale with a quantity discount, a change of quantity, a removal, a note and two payments.
    json cx = call("caixa.listar", json::object())["data"]["items"];
    const int ctrl = cx[0]["codctrlcx_aberto"];
    const int codvnd = call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 0}, {"codfun", 1}})["data"]["codvnd"];
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 1}, {"qtde", 6}});
    const int item = call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 51}, {"qtde", 2.345}})["data"]["coditm"];
    const int other = call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 30}, {"qtde", 1}, {"vlrunit", 3.333}})["data"]["coditm"];
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 99999}, {"qtde", 1}});
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 2}, {"qtde", -1}});
    call("pdv.alterarItemQtde", {{"codvnd", codvnd}, {"coditm", item}, {"qtde", 1.5}});
    call("pdv.removerItem", {{"codvnd", codvnd}, {"coditm", other}});
    call("pdv.atualizarObsVenda", {{"codvnd", codvnd}, {"obs", "Mesa 4 — sem gelo"}});
    call("pdv.obterVenda", {{"codvnd", codvnd}});
    call("pdv.listarVendasAbertas", {{"codcx", 1}, {"codctrlcx", ctrl}});
    call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 1}}})}});
    call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"codcx", 1}, {"codctrlcx", ctrl}, {"codlcstq", 1},
                                {"pagamentos", json::array({{{"idforma", 2}, {"valor", 10}}, {{"idforma", 1}, {"valor", 500}}})}});
    call("pdv.obterVenda", {{"codvnd", codvnd}});
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 1}, {"qtde", 1}});

    // A slip for a customer with locks, then cancelled.
    const int slip = call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 7}, {"codfun", 0}})["data"]["codvnd"];
    call("pdv.adicionarItem", {{"codvnd", slip}, {"codprod", 10}, {"qtde", 3}});
    call("pdv.finalizarVenda", {{"codvnd", slip}, {"pagamentos", json::array({{{"idforma", 4}, {"valor", 1000}}})}});
    call("pdv.finalizarVenda", {{"codvnd", slip}, {"pagamentos", json::array({{{"idforma", 5}, {"valor", 1000}}})}});
    call("pdv.listarVendasAbertas", {{"codcx", 1}});
    call("pdv.cancelarVenda", {{"codvnd", slip}});
    call("pdv.obterVenda", {{"codvnd", slip}});
    call("pdv.abrirVenda", {{"codcx", 3}, {"codctrlcx", 0}});
    call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 99999}});

    // Cash: an entry, a withdrawal beyond the balance, one within it, the balance.
    call("pdv.entradaCaixa", {{"valor", 25.5}, {"hist", "Troco inicial"}, {"codctrlcx", ctrl}});
    call("pdv.sangria", {{"valor", 1000000}, {"hist", ""}, {"codctrlcx", ctrl}});
    call("pdv.sangria", {{"valor", 12.34}, {"hist", "Depósito"}, {"codctrlcx", ctrl}, {"senha", "errada"}});
    call("pdv.sangria", {{"valor", 12.34}, {"hist", "Depósito"}, {"codctrlcx", ctrl}, {"senha", "1234"}});
    call("pdv.saldoCaixa", {{"codctrlcx", ctrl}});
    call("pdv.saldoCaixa", {{"codctrlcx", 999}});

    // Bad input.
    send("não é json");
    send("[1,2]");
    call("pdv.naoExiste", json::object());
    call("pdv.obterVenda", {{"codvnd", "um"}});
    send(json{{"command", "caixa.listar"}, {"data", json::object()}, {"token", "0123"}}.dump());
    return replies;
}

// Names whose order depends on the collation: byte order puts ' ' < ',' < '-' < '_' < 'a' < 'º',
// a language's collation does not.
void addCollationSensitiveProducts(Db &db)
{
    db.exec("INSERT INTO produto(cod, codgrupo, nome, nome_busca, vlrvnd, codund) VALUES "
            "(9001, 1, 'Teste_1', 'teste_1', 100, 'UN'), (9002, 1, 'Teste-2', 'teste-2', 100, 'UN'),"
            "(9003, 1, 'Teste,3', 'teste,3', 100, 'UN'), (9004, 1, 'Teste 4', 'teste 4', 100, 'UN'),"
            "(9005, 1, 'Testeº5', 'testeº5', 100, 'UN'), (9006, 1, 'TesteA6', 'testea6', 100, 'UN'),"
            "(9007, 1, 'Teste6', 'teste6', 100, 'UN')");
}

} // namespace

TEST(PostgresParity, SameRepliesToTheSameRequests)
{
    REQUIRE_POSTGRES();
    TestServer sqlite(Storage::Sqlite);
    // A database whose own collation is Brazilian Portuguese (ICU), as a shop's server may well have:
    // names must still sort byte by byte, as on SQLite.
    std::string name;
    try {
        name = pgCluster().createEmptyDatabase("LOCALE_PROVIDER icu ICU_LOCALE 'pt-BR' LOCALE 'C.UTF-8'");
    } catch (const std::exception &e) {
        std::printf("no ICU collation here (%s); the cluster's own locale is used\n", e.what());
        name = pgCluster().createEmptyDatabase();
    }
    const std::string conninfo = pgCluster().conninfo(name);
    ASSERT_TRUE(movira::createDemoDatabasePostgres(conninfo, movira::DemoSettings{}));
    addCollationSensitiveProducts(*Db::connectPostgres(conninfo, "demo"));
    addCollationSensitiveProducts(*sqlite.openDb());
    std::vector<std::string> b;
    {
        movira::BackendConfig config;
        config.dataDir = sqlite.dataDir();
        config.database = conninfo;
        movira::Backend backend(config);
        movira::ServerOptions options;
        options.port = 0;
        movira::Server server(backend, options);
        server.listen();
        std::thread runner([&] { server.run(); });
        b = workingDay(server.port());
        server.stop();
        runner.join();
    }
    const std::vector<std::string> a = workingDay(sqlite.port());
    pgCluster().dropDatabase(name);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 190u);
    int okReplies = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(masked(a[i]), masked(b[i])) << "reply " << i;
        okReplies += a[i].find("\"status\":\"ok\"") != std::string::npos;
    }
    EXPECT_GT(okReplies, 150) << "the day is mostly work done, not refusals";
}

TEST(PostgresParity, SameDemoCompany)
{
    REQUIRE_POSTGRES();
    TestServer sqlite(Storage::Sqlite);
    TestServer pg(Storage::Postgres);
    auto a = sqlite.openDb();
    auto b = pg.openDb();
    // Every table but the password's hash (salted) and the moments the demo's periods were opened.
    const std::vector<std::string> queries = {
        "SELECT chave, valor FROM meta ORDER BY chave", "SELECT cod, nome FROM empresa ORDER BY cod",
        "SELECT cod, login, nome FROM usuario ORDER BY cod", "SELECT cod, nome FROM caixa ORDER BY cod",
        "SELECT cod, codcx, dtafch, vlrabrt FROM ctrlcx ORDER BY cod", "SELECT cod, nome, img FROM grupo ORDER BY cod",
        "SELECT cod, codgrupo, nome, nome_busca, vlrvnd, codund, codbrras, img, ativo FROM produto ORDER BY cod",
        "SELECT cod, nome FROM tabela_preco ORDER BY cod", "SELECT cod, codprd, codtbprc, vlrprc FROM preco ORDER BY cod",
        "SELECT cod, codgrupo, qtdemin, percentual_bp, descricao FROM regra_desconto ORDER BY cod",
        "SELECT id, nome, abv, tipolnc, cor, ordem FROM forma_pgto ORDER BY id",
        "SELECT cod, nome, dias FROM prazo_pgto ORDER BY cod",
        "SELECT cod, nome, nome_busca, doc, doc_digitos, fone, fone_digitos, trvcarteira, trvboleto FROM cliente ORDER BY cod",
        "SELECT cod, nome, nome_busca, cpf, cpf_digitos FROM funcionario ORDER BY cod",
        "SELECT id, idclientepadrao, idlcstq FROM parametros"};
    for (const std::string &q : queries) {
        const int columns = static_cast<int>(std::count(q.begin(), q.begin() + static_cast<long>(q.find(" FROM")), ',')) + 1;
        auto dump = [&](Db &db) {
            std::vector<std::string> rows;
            auto st = db.prepare(q);
            while (st.step()) {
                std::string row;
                for (int i = 0; i < columns; ++i)
                    row += (st.isNull(i) ? std::string("NULL") : st.getText(i)) + "|";
                rows.push_back(row);
            }
            return rows;
        };
        std::vector<std::string> ra = dump(*a), rb = dump(*b);
        EXPECT_FALSE(ra.empty()) << q;
        EXPECT_EQ(ra, rb) << q;
    }
}

// A shop moving to PostgreSQL keeps its sales, cash and codes: the copy answers as the original did,
// and the next sale gets the next number.
TEST(PostgresMigration, CopiedDatabaseAnswersAsTheOriginal)
{
    REQUIRE_POSTGRES();
    TestServer sqlite(Storage::Sqlite);
    std::vector<int> sales;
    int ctrl = 0;
    {
        LineClient c(sqlite.port());
        ASSERT_TRUE(isOk(c.login()));
        ctrl = c.call("caixa.listar")["data"]["items"][0]["codctrlcx_aberto"];
        for (int i = 0; i < 3; ++i) {
            int v = c.call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 0}, {"codfun", 0}})["data"]["codvnd"];
            c.call("pdv.adicionarItem", {{"codvnd", v}, {"codprod", 40 + i}, {"qtde", 2}});
            sales.push_back(v);
        }
        ASSERT_TRUE(isOk(c.call("pdv.finalizarVenda", {{"codvnd", sales[0]}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 500}}})}})));
        ASSERT_TRUE(isOk(c.call("pdv.cancelarVenda", {{"codvnd", sales[1]}})));
        ASSERT_TRUE(isOk(c.call("pdv.sangria", {{"valor", 3}, {"hist", "x"}, {"codctrlcx", ctrl}})));
        // A sale opened and removed straight in the file leaves a number that must not come back.
        auto db = sqlite.openDb();
        db->exec("INSERT INTO venda(codcx, codctrlcx, codcli, codfun, codusu, stavnd, dthrlnc) "
                 "VALUES (1, 1, 0, 0, 1, 1, '2026-01-01 00:00:00'); DELETE FROM venda WHERE cod = (SELECT MAX(cod) FROM venda)");
    }
    const std::string target = pgCluster().createEmptyDatabase();
    const std::string conninfo = pgCluster().conninfo(target);
    const int64_t rows = movira::migrateFromSqlite(sqlite.dataDir() / "demo.sqlite", conninfo, "demo");
    EXPECT_GT(rows, 300);
    EXPECT_THROW(movira::migrateFromSqlite(sqlite.dataDir() / "demo.sqlite", conninfo, "demo"), movira::Refusal)
        << "an existing database is never overwritten";

    movira::BackendConfig config;
    config.dataDir = sqlite.dataDir();
    config.database = conninfo;
    movira::Backend copy(config);
    movira::Backend original(sqlite.baseConfig());
    auto ask = [](movira::Backend &b, const std::string &token, const std::string &command, const json &data) {
        return masked(b.handleLine(json{{"command", command}, {"data", data}, {"token", token}}.dump()));
    };
    auto login = [](movira::Backend &b) {
        return json::parse(b.handleLine(R"({"command":"auth.login","data":{"login":"caixa","senha":"1234","empresa_cod":1}})"))["data"]["token"]
            .get<std::string>();
    };
    const std::string ta = login(original), tb = login(copy);
    for (int v : sales)
        EXPECT_EQ(ask(original, ta, "pdv.obterVenda", {{"codvnd", v}}), ask(copy, tb, "pdv.obterVenda", {{"codvnd", v}}));
    for (const char *termo : {"pão", "silva", "a", "7891"})
        EXPECT_EQ(ask(original, ta, "pdv.buscarProdutos", {{"termo", termo}}), ask(copy, tb, "pdv.buscarProdutos", {{"termo", termo}}));
    EXPECT_EQ(ask(original, ta, "pdv.saldoCaixa", {{"codctrlcx", ctrl}}), ask(copy, tb, "pdv.saldoCaixa", {{"codctrlcx", ctrl}}));
    EXPECT_EQ(ask(original, ta, "pdv.listarVendasAbertas", {{"codcx", 1}}), ask(copy, tb, "pdv.listarVendasAbertas", {{"codcx", 1}}));
    const json open = {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 0}, {"codfun", 0}};
    const std::string next = ask(copy, tb, "pdv.abrirVenda", open);
    EXPECT_EQ(next, ask(original, ta, "pdv.abrirVenda", open)) << "the next number follows the highest ever given";
    EXPECT_EQ(json::parse(next)["data"]["codvnd"], sales.back() + 2);
    pgCluster().dropDatabase(target);
}

// Two movirasrv-ref processes on one PostgreSQL database: a session made by one is good on the other,
// sales from both get distinct numbers and add up, one withdrawal's check never misses the other's,
// and a register's period opens only once.
TEST(PostgresTwoProcesses, SessionsSalesAndCashStayCorrect)
{
    REQUIRE_POSTGRES();
    const std::string name = pgCluster().createEmptyDatabase();
    const std::string conninfo = pgCluster().conninfo(name);
    RefServer one(MOVIRASRV_REF_EXE), two(MOVIRASRV_REF_EXE);
    one.setExtraArgs({"--database", conninfo});
    two.setExtraArgs({"--database", conninfo});
    // Both create the demo at once: one does, the other finds it.
    bool started = false;
    std::thread starter([&] { started = one.start(); });
    ASSERT_TRUE(two.start()) << two.lastError();
    starter.join();
    ASSERT_TRUE(started) << one.lastError();

    LineClient a(one.port());
    ASSERT_TRUE(isOk(a.login()));
    LineClient b(two.port());
    b.setToken(a.token());
    EXPECT_EQ(b.call("pdv.ping")["data"]["valid"], true) << "a session is the database's, not one server's";
    const int ctrl = b.call("caixa.listar")["data"]["items"][0]["codctrlcx_aberto"];
    const long long before = cents(b.call("pdv.saldoCaixa", {{"codctrlcx", ctrl}})["data"]["saldo"]);

    constexpr int kTerminals = 16, kSales = 3;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<int> codes;
    std::atomic<long long> cash{0};
    std::atomic<int> failures{0};
    for (int t = 0; t < kTerminals; ++t) {
        threads.emplace_back([&, t] {
            LineClient c(t % 2 ? one.port() : two.port());
            if (!isOk(c.login()))
                return void(++failures);
            for (int s = 0; s < kSales; ++s) {
                json v = c.call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 0}, {"codfun", 0}});
                if (!isOk(v))
                    return void(++failures);
                const int codvnd = v["data"]["codvnd"];
                for (int i = 0; i < 3; ++i)
                    if (!isOk(c.call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 26 + t + i}, {"qtde", 1}})))
                        return void(++failures);
                json f = c.call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 1000}}})}});
                if (!isOk(f))
                    return void(++failures);
                cash += cents(f["data"]["vlrtotliq"]);
                std::lock_guard lock(mutex);
                codes.push_back(codvnd);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(std::set<int>(codes.begin(), codes.end()).size(), static_cast<size_t>(kTerminals * kSales));
    const long long after = cents(a.call("pdv.saldoCaixa", {{"codctrlcx", ctrl}})["data"]["saldo"]);
    EXPECT_EQ(after - before, cash.load());

    // Ten withdrawals of a fifth of the balance, from both servers at once: five pass, the drawer never
    // goes below zero.
    const long long fifth = after / 5;
    std::atomic<int> passed{0};
    threads.clear();
    for (int t = 0; t < 10; ++t) {
        threads.emplace_back([&, t] {
            LineClient c(t % 2 ? one.port() : two.port());
            c.setToken(a.token());
            json r = c.call("pdv.sangria", {{"valor", static_cast<double>(fifth) / 100.0}, {"hist", ""}, {"codctrlcx", ctrl}});
            if (isOk(r))
                ++passed;
            else
                EXPECT_EQ(r["message"].get<std::string>().rfind("Saldo insuficiente no caixa", 0), 0u) << r;
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(passed.load(), 5);
    EXPECT_GE(cents(b.call("pdv.saldoCaixa", {{"codctrlcx", ctrl}})["data"]["saldo"]), 0);

    // Register 3 opened from two command lines at once: one period, one refusal.
    std::pair<int, std::string> r1, r2;
    std::thread other([&] { r1 = runRefServer({"--database", conninfo, "--open-caixa", "3"}, true); });
    r2 = runRefServer({"--database", conninfo, "--open-caixa", "3"}, true);
    other.join();
    EXPECT_EQ(r1.first + r2.first, 1) << r1.second << r2.second;
    json items = a.call("caixa.listar")["data"]["items"];
    EXPECT_FALSE(items[2]["codctrlcx_aberto"].is_null());
    EXPECT_EQ(one.stop(), 0);
    EXPECT_EQ(two.stop(), 0);
    pgCluster().dropDatabase(name);
}

// A terminal that moved to the other server keeps its session alive there; when it comes back, the
// first server, which has not seen it for longer than the idle time, must not end it.
TEST(PostgresTwoProcesses, SessionKeptAliveOnTheOtherServerStaysValid)
{
    REQUIRE_POSTGRES();
    TestServer first(std::chrono::seconds(600), 1 << 20, Storage::Postgres);
    std::atomic<long long> offset{0};
    movira::BackendConfig config = first.baseConfig();
    config.sessionIdle = std::chrono::seconds(600);
    config.now = [&] { return std::chrono::steady_clock::now() + std::chrono::seconds(offset.load()); };
    config.wallNow = [&] { return std::chrono::system_clock::now() + std::chrono::seconds(offset.load()); };
    movira::Backend second(config);
    auto advance = [&](int seconds) {
        first.advance(std::chrono::seconds(seconds));
        offset += seconds;
    };
    auto valid = [](movira::Backend &b, const std::string &token) {
        return json::parse(b.handleLine(json{{"command", "pdv.ping"}, {"token", token}}.dump()))["data"]["valid"];
    };
    LineClient c(first.port());
    ASSERT_TRUE(isOk(c.login()));
    advance(500);
    EXPECT_EQ(valid(second, c.token()), true);
    advance(200); // 700 s after its last use on the first server, 200 s after the second
    EXPECT_EQ(valid(first.backend(), c.token()), true);
    EXPECT_EQ(valid(second, c.token()), true);
    advance(601);
    EXPECT_EQ(valid(first.backend(), c.token()), false) << "idle on both: expired";
    EXPECT_EQ(valid(second, c.token()), false);
}

// The copy as installers run it: the company database takes the file's name, and is made only once.
TEST(PostgresMigration, FromTheCommandLine)
{
    REQUIRE_POSTGRES();
    TestServer sqlite(Storage::Sqlite);
    const std::string name = pgCluster().createEmptyDatabase();
    const std::string conninfo = pgCluster().conninfo(name);
    const std::string file = (sqlite.dataDir() / "demo.sqlite").string();
    auto [rc, out] = runRefServer({"--database", conninfo, "--migrate-from", file}, true);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.rfind("banco demo copiado para o PostgreSQL: ", 0), 0u) << out;
    auto [rc2, out2] = runRefServer({"--database", conninfo, "--migrate-from", file}, true);
    EXPECT_EQ(rc2, 1);
    EXPECT_NE(out2.find("já existe"), std::string::npos) << out2;
    auto [rc3, out3] = runRefServer({"--migrate-from", file}, true);
    EXPECT_EQ(rc3, 2) << "a copy needs a PostgreSQL database to copy into";
    movira::BackendConfig config;
    config.dataDir = sqlite.dataDir();
    config.database = conninfo;
    movira::Backend copy(config);
    json login = json::parse(copy.handleLine(R"({"command":"auth.login","data":{"login":"caixa","senha":"1234","empresa_cod":1}})"));
    EXPECT_EQ(login["status"], "ok") << login;
    pgCluster().dropDatabase(name);
}

// A write that meets a concurrent transaction's conflict is tried again from the start; one that keeps
// meeting it is refused with a clear text, and nothing of it stays.
TEST(PostgresTransactions, ConflictsAreRetriedThenRefused)
{
    REQUIRE_POSTGRES();
    TestServer pg(Storage::Postgres);
    movira::PgCompanyDb company(pg.conninfo(), "demo", 4);
    struct Case {
        const char *name;
        int conflicts;     // how many attempts fail before one passes
        const char *state; // the SQLSTATE they fail with
        bool ok;
    };
    const Case cases[] = {
        {"serialisation failure twice", 2, "40001", true},
        {"deadlock once", 1, "40P01", true},
        {"conflict every time", 1000, "40001", false},
        {"other database error", 1, "23505", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        const std::string hist = std::string("retry ") + c.name;
        json reply = company.write([&](Db &db) -> json {
            db.prepare("INSERT INTO movcx(codctrlcx, tipo, hist, dthr, valor, codvnd, codusu) "
                       "VALUES (1, 'entrada', ?, '2026-12-17 10:00:00', 100, NULL, 1)")
                .bind(1, hist)
                .run();
            if (++attempts <= c.conflicts)
                throw movira::DbError("conflito", c.state);
            return json{{"attempts", attempts}};
        });
        auto reader = pg.openDb();
        auto count = reader->prepare("SELECT count(*) FROM movcx WHERE hist = ?");
        count.bind(1, hist).step();
        if (c.ok) {
            EXPECT_EQ(reply["status"], "ok") << reply;
            EXPECT_EQ(reply["data"]["attempts"], c.conflicts + 1);
            EXPECT_EQ(count.getInt(0), 1) << "the attempts that failed left nothing";
        } else {
            EXPECT_EQ(reply["status"], "error");
            EXPECT_EQ(count.getInt(0), 0);
        }
    }
    json busy = company.write([](Db &) -> json { throw movira::DbError("conflito", "40001"); });
    EXPECT_EQ(busy["message"], "Banco de dados ocupado com outras operações: nada foi gravado. Tente novamente.");
    json other = company.write([](Db &) -> json { throw movira::DbError("falha", "23505"); });
    EXPECT_EQ(other["message"], "Erro interno do servidor");
}

// A database out of reach is said so, in words the cashier can act on.
TEST(PostgresTransactions, UnreachableDatabaseIsRefusedClearly)
{
    REQUIRE_POSTGRES();
    movira::PgPool pool("host=/nonexistent-movira port=1 user=x dbname=x connect_timeout=2", "demo", 2);
    try {
        pool.acquire();
        ADD_FAILURE() << "connected to nothing";
    } catch (const movira::Refusal &r) {
        EXPECT_STREQ(r.what(), "Banco de dados indisponível no momento. Tente novamente em instantes.");
    }
}

// The database server restarts (an update, a failover): the terminals' next commands are answered,
// reads and writes alike, without a restart of the back office and without a new login.
TEST(PostgresRestart, CommandsGoOnAfterTheDatabaseRestarts)
{
    REQUIRE_POSTGRES();
    // A cluster of its own: the shared one serves other tests at the same time.
    struct OwnCluster {
        movira::testing::PgCluster cluster = movira::testing::PgCluster::start();
        ~OwnCluster() { cluster.stop(); } // also when an assertion ends the test early
    } holder;
    movira::testing::PgCluster &own = holder.cluster;
    ASSERT_TRUE(own.usable()) << own.skipReason();
    const std::string name = own.createDemoDatabase();
    movira::BackendConfig config;
    config.dataDir = std::filesystem::temp_directory_path();
    config.database = own.conninfo(name);
    {
        movira::Backend backend(config);
        auto call = [&](const std::string &command, const json &data, const std::string &token) {
            return json::parse(backend.handleLine(json{{"command", command}, {"data", data}, {"token", token}}.dump()));
        };
        const std::string token =
            call("auth.login", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}}, "")["data"]["token"];
        // Several pooled connections, all of which the restart cuts.
        std::vector<std::thread> warm;
        for (int i = 0; i < 4; ++i)
            warm.emplace_back([&] { call("pdv.saldoCaixa", {{"codctrlcx", 1}}, token); });
        for (auto &t : warm)
            t.join();
        const int codvnd = call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", 1}}, token)["data"]["codvnd"];
        ASSERT_TRUE(own.restart());
        json added = call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 5}, {"qtde", 1}}, token);
        EXPECT_EQ(added["status"], "ok") << added;
        ASSERT_TRUE(own.restart());
        json read = call("pdv.obterVenda", {{"codvnd", codvnd}}, token);
        EXPECT_EQ(read["status"], "ok") << read;
        EXPECT_EQ(read["data"]["itens"].size(), 1u);
        ASSERT_TRUE(own.restart());
        EXPECT_EQ(call("pdv.ping", json::object(), "")["status"], "ok");
        json relogin = call("auth.login", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}}, "");
        EXPECT_EQ(relogin["status"], "ok") << relogin;
    }
}
