// The executable as installers and other modules' tests run it: start line, options, signals,
// command-line cash periods, durability across a crash, and what its log never shows.
#include "ServerTestSupport.h"

#include "server/testing/RefServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace movira::test;

namespace {

// The storage options the program runs with: none for SQLite (the data folder), or a fresh empty
// PostgreSQL database for the server.pg. run, dropped at the end.
class StorageArgs {
public:
    // Under PostgreSQL each instance creates its own database, so runs share data only when their
    // options come from the same instance. Tests declare it before the RefServer: locals are
    // destroyed in reverse order, so the server object goes first and the database is dropped
    // after it.
    StorageArgs()
    {
        if (onPostgres()) {
            m_name = pgCluster().createEmptyDatabase();
            m_args = {"--database", pgCluster().conninfo(m_name)};
        }
    }
    // An empty name means the constructor created nothing, as with SQLite, so there is nothing to
    // drop.
    ~StorageArgs()
    {
        if (!m_name.empty())
            pgCluster().dropDatabase(m_name);
    }
    // `args` followed by the storage options.
    std::vector<std::string> with(std::vector<std::string> args = {}) const
    {
        // `args` is taken by value, so the storage options are appended to a copy and one instance
        // can serve several runs.
        args.insert(args.end(), m_args.begin(), m_args.end());
        return args;
    }

private:
    std::string m_name;
    std::vector<std::string> m_args;
};

// Creates a new directory and returns its path, or an empty string on failure, which callers must
// check. The caller also removes the directory.
std::string tempDir()
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "movira-proc-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : "";
}

} // namespace

TEST(Process, StartsServesAWholeSaleAndStopsCleanlyOnSigterm)
{
    StorageArgs storage;
    RefServer server(MOVIRASRV_REF_EXE);
    server.setExtraArgs(storage.with());
    ASSERT_TRUE(server.start()) << server.lastError();
    ASSERT_GT(server.port(), 0);
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    json v = c.call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", 1}, {"codcli", 0}, {"codfun", 0}});
    ASSERT_TRUE(isOk(v)) << v;
    int codvnd = v["data"]["codvnd"];
    ASSERT_TRUE(isOk(c.call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 40}, {"qtde", 2}})));
    // The total is kept in whole cents so comparisons are exact. The payment divides it by 100.0,
    // so 1990 cents would be sent as 19.9 and cover the sale exactly.
    long long total = cents(c.call("pdv.obterVenda", {{"codvnd", codvnd}})["data"]["vlrtotliq"]);
    ASSERT_TRUE(isOk(c.call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", total / 100.0}}})},
                                                   {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 1}, {"codctrlcx", 1}})));
    std::string token = c.token();

    // An open connection does not hold the shutdown up.
    int status = server.stop();
    // WEXITSTATUS only has meaning after a normal exit, so death by a signal has to be ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(c.waitClosed());
    (void)token;
}

TEST(Process, LogShowsConnectionsButNeverPasswordsOrTokens)
{
    StorageArgs storage;
    RefServer server(MOVIRASRV_REF_EXE);
    server.setExtraArgs(storage.with({"--demo-password", "segredo-42"}));
    ASSERT_TRUE(server.start()) << server.lastError();
    std::string token;
    {
        // The scope closes this connection before the log is polled, because its closing line is
        // written only once it ends.
        LineClient c(server.port());
        EXPECT_FALSE(isOk(c.login("errada-77")));
        ASSERT_TRUE(isOk(c.login("segredo-42")));
        token = c.token();
        // The reply is deliberately not checked: the call is there to send a third password inside
        // an ordinary command, and the log must stay free of it whatever the answer.
        c.call("pdv.sangria", {{"valor", 1}, {"hist", ""}, {"codctrlcx", 1}, {"senha", "outra-senha-99"}});
    }
    LineClient probe(server.port()); // its login line proves the first connection was logged
    ASSERT_TRUE(isOk(probe.login("segredo-42")));
    // Polls up to 3000 times with 10 ms pauses, about 30 seconds, and leaves early once the
    // closing line appears. On a timeout the checks below still run on the last log read.
    std::string log;
    // The connection's line is written when its thread ends; wait for it (generously, on a busy machine).
    for (int i = 0; i < 3000 && log.find(" comandos, ") == std::string::npos; ++i) {
        log = server.log();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // These two lines must be present, otherwise an empty log would pass the search for secrets
    // below.
    EXPECT_NE(log.find("conexão 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("login recusado"), std::string::npos) << log;
    // The token was copied out before its client went away. An empty one could not slip through,
    // since searching for an empty string matches at position 0.
    for (const std::string &secret : {std::string("segredo-42"), std::string("errada-77"), std::string("outra-senha-99"), token})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The demo database's creation is logged without its password, whichever way the password was chosen:
// the line says where the password is documented instead.
TEST(Process, DemoCreationLogNamesNoPassword)
{
    // `args` and `env` are the two ways to choose the password; `password` is the resulting text
    // that the log must not contain.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *env; // MOVIRASRV_DEMO_PASSWORD, or null for none
        std::string password;
    };
    const Case cases[] = {
        {"default password", {}, nullptr, "1234"},
        {"--demo-password", {"--demo-password", "segredo-42"}, nullptr, "segredo-42"},
        {"environment", {}, "ambiente-senha-77", "ambiente-senha-77"},
    };
    const char *saved = std::getenv("MOVIRASRV_DEMO_PASSWORD");
    // Copied because the pointer from getenv may no longer be valid once setenv or unsetenv
    // changes the variable.
    const std::string savedValue = saved ? saved : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the server starts so that the new process can inherit it. The other branch
        // also clears a value left by the surrounding environment.
        if (c.env)
            setenv("MOVIRASRV_DEMO_PASSWORD", c.env, 1);
        else
            unsetenv("MOVIRASRV_DEMO_PASSWORD");
        StorageArgs storage;
        RefServer server(MOVIRASRV_REF_EXE);
        server.setExtraArgs(storage.with(c.args));
        // The result is only stored here, so the log is read and the server stopped before an
        // assertion can leave the test.
        const bool started = server.start();
        std::string log = server.log();
        server.stop();
        ASSERT_TRUE(started) << server.lastError();
        const auto at = log.find("banco de demonstração criado");
        ASSERT_NE(at, std::string::npos) << log;
        // Cuts out just this log line. If no newline follows, the count is still larger than the
        // rest and substr stops at the end of the log.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_EQ(line.find(c.password), std::string::npos) << line;
        // The condition groups as (env or args) ? first : second, so only the default case expects
        // README.md and both chosen passwords expect the variable's name.
        EXPECT_NE(line.find(c.env || !c.args.empty() ? "MOVIRASRV_DEMO_PASSWORD" : "README.md"), std::string::npos)
            << line;
        // Nowhere else either (the default's digits may be part of a port number, so only the others).
        if (c.password != "1234") {
            EXPECT_EQ(log.find(c.password), std::string::npos) << log;
        }
    }
    if (saved)
        setenv("MOVIRASRV_DEMO_PASSWORD", savedValue.c_str(), 1);
    else
        unsetenv("MOVIRASRV_DEMO_PASSWORD");
}

TEST(Process, CommandLineOpensAndClosesCashPeriods)
{
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    StorageArgs storage;
    // Only this run passes --demo; the later ones work on the data it left behind.
    auto [rc1, out1] = runRefServer(storage.with({"--demo", "--data", dir, "--open-caixa", "3", "--valor-abertura", "80.5"}));
    EXPECT_EQ(rc1, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(out1.rfind("caixa 3 aberto: controle ", 0), 0u) << out1;
    auto [rc2, out2] = runRefServer(storage.with({"--data", dir, "--open-caixa", "3"}));
    EXPECT_EQ(rc2, 1) << "already open";

    RefServer server(MOVIRASRV_REF_EXE);
    server.setDataDir(dir);
    server.setExtraArgs(storage.with());
    ASSERT_TRUE(server.start()) << server.lastError();
    {
        LineClient c(server.port());
        ASSERT_TRUE(isOk(c.login()));
        json items = c.call("caixa.listar")["data"]["items"];
        ASSERT_FALSE(items[2]["codctrlcx_aberto"].is_null());
        json saldo = c.call("pdv.saldoCaixa", {{"codctrlcx", items[2]["codctrlcx_aberto"]}})["data"];
        // The opening value 80.5 given on the command line comes back as 8050 cents.
        EXPECT_EQ(cents(saldo["vlrabrt"]), 8050);
        // Closing while the server runs is seen at once.
        auto [rc3, out3] = runRefServer(storage.with({"--data", dir, "--close-caixa", "1"}));
        EXPECT_EQ(rc3, 0) << out3;
        items = c.call("caixa.listar")["data"]["items"];
        EXPECT_TRUE(items[0]["codctrlcx_aberto"].is_null());
    }
    server.stop();
    // Repeats the close that succeeded above. Exit code 1 shows that it outlived the server.
    auto [rc4, out4] = runRefServer(storage.with({"--data", dir, "--close-caixa", "1"}));
    EXPECT_EQ(rc4, 1) << "already closed";
    std::filesystem::remove_all(dir);
}

TEST(Process, AcknowledgedSaleSurvivesAKill)
{
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    StorageArgs storage;
    RefServer server(MOVIRASRV_REF_EXE);
    // A fixed data directory lets the second start find what the first one wrote.
    server.setDataDir(dir);
    server.setExtraArgs(storage.with());
    ASSERT_TRUE(server.start()) << server.lastError();
    // Declared outside the block because they are compared with what the restarted server returns.
    int codvnd = 0;
    long long total = 0;
    {
        LineClient c(server.port());
        ASSERT_TRUE(isOk(c.login()));
        codvnd = c.call("pdv.abrirVenda", {{"codcx", 2}, {"codctrlcx", 2}, {"codcli", 0}, {"codfun", 0}})["data"]["codvnd"];
        for (int p : {10, 20, 30})
            ASSERT_TRUE(isOk(c.call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", p}, {"qtde", 1}})));
        total = cents(c.call("pdv.obterVenda", {{"codvnd", codvnd}})["data"]["vlrtotliq"]);
        ASSERT_TRUE(isOk(c.call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 6}, {"valor", total / 100.0}}})},
                                                       {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 2}, {"codctrlcx", 2}})));
        // The client is still connected here, and no orderly stop comes between the reply and the
        // crash.
        server.crash(); // right after the acknowledgement
    }
    // The same object starts again with the same directory and storage options, so the sale can
    // only come from what was stored.
    ASSERT_TRUE(server.start()) << server.lastError();
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    json sale = c.call("pdv.obterVenda", {{"codvnd", codvnd}})["data"];
    EXPECT_EQ(sale["stavnd"], 2);
    EXPECT_EQ(sale["itens"].size(), 3u);
    EXPECT_EQ(cents(sale["vlrtotliq"]), total);
    ASSERT_EQ(sale["pagamentos"].size(), 1u);
    server.stop();
    std::filesystem::remove_all(dir);
}

TEST(Process, BadOptionsAreRefused)
{
    // In order: an address without a port, a port above 65535, a zero and a non-numeric idle time,
    // a database name containing a path, an unknown option, and an option missing its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "semporta"}, {"--listen", "127.0.0.1:70000"}, {"--session-idle", "0"},
        {"--session-idle", "abc"}, {"--dbname", "../x", "--close-caixa", "1"}, {"--frobnicate"}, {"--data"},
    };
    for (const auto &args : cases) {
        auto [rc, out] = runRefServer(args);
        // Bad usage gives 2, distinct from the 1 returned when a valid cash period command is
        // refused.
        EXPECT_EQ(rc, 2) << args[0];
        EXPECT_TRUE(out.empty()) << "nothing on standard output: " << out;
    }
    auto [rc, out] = runRefServer({"--help"});
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("--listen"), std::string::npos);
}

TEST(Process, HelperReportsAServerThatCannotStart)
{
    {
        // With no program at that path, start must return false, name the path in its error and
        // leave the port at 0.
        RefServer missing("/nonexistent/movirasrv-ref");
        EXPECT_FALSE(missing.start());
        EXPECT_NE(missing.lastError().find("/nonexistent/movirasrv-ref"), std::string::npos) << missing.lastError();
        EXPECT_EQ(missing.port(), 0);
    }
    // A server that refuses its options ends before listening; its reason reaches the caller.
    RefServer refused(MOVIRASRV_REF_EXE);
    // A value the program itself rejects, as in the test above, so here the executable does run
    // and then ends.
    refused.setExtraArgs({"--session-idle", "0"});
    EXPECT_FALSE(refused.start());
    EXPECT_NE(refused.lastError().find("--session-idle"), std::string::npos) << refused.lastError();
    EXPECT_EQ(refused.pid(), -1) << "nothing left running";
}
