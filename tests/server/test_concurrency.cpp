// Many terminals at once: sales in parallel add up, and a silent terminal delays nobody.
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace movira::test;

TEST(Concurrency, FiftyTerminalsSellingAtOnceAddUp)
{
    TestServer server;
    constexpr int kTerminals = 50;
    int ctrl = 0;
    long long vendasBefore = 0;
    {
        LineClient admin(server.port());
        ASSERT_TRUE(isOk(admin.login()));
        ctrl = admin.call("caixa.listar")["data"]["items"][0]["codctrlcx_aberto"];
        vendasBefore = cents(admin.call("pdv.saldoCaixa", {{"codctrlcx", ctrl}})["data"]["vlrvendas"]);
    }
    std::vector<long long> totals(kTerminals, -1);
    std::vector<int> codes(kTerminals, 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTerminals; ++t) {
        threads.emplace_back([&, t] {
            LineClient c(server.port());
            if (!isOk(c.login())) {
                ++failures;
                return;
            }
            json v = c.call("pdv.abrirVenda", {{"codcx", 1}, {"codctrlcx", ctrl}, {"codcli", 0}, {"codfun", 0}});
            if (!isOk(v)) {
                ++failures;
                return;
            }
            int codvnd = v["data"]["codvnd"];
            codes[t] = codvnd;
            for (int k = 0; k < 4; ++k) {
                // Different products and quantities per terminal, fractional ones too.
                json add = c.call("pdv.adicionarItem",
                                  {{"codvnd", codvnd}, {"codprod", 26 + (t * 7 + k) % 200}, {"qtde", 1 + (t + k) % 3 + 0.25 * k}});
                if (!isOk(add))
                    ++failures;
            }
            json sale = c.call("pdv.obterVenda", {{"codvnd", codvnd}})["data"];
            long long total = cents(sale["vlrtotliq"]);
            json done = c.call("pdv.finalizarVenda",
                               {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", (total + 1000) / 100.0}}})},
                                {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 1}, {"codctrlcx", ctrl}});
            if (!isOk(done) || cents(done["data"]["vlrtroco"]) != 1000) {
                ++failures;
                return;
            }
            totals[t] = total;
        });
    }
    for (auto &th : threads)
        th.join();
    ASSERT_EQ(failures.load(), 0);

    LineClient check(server.port());
    ASSERT_TRUE(isOk(check.login()));
    long long sum = 0;
    std::set<int> distinct;
    for (int t = 0; t < kTerminals; ++t) {
        ASSERT_GT(totals[t], 0);
        distinct.insert(codes[t]);
        json sale = check.call("pdv.obterVenda", {{"codvnd", codes[t]}})["data"];
        EXPECT_EQ(sale["stavnd"], 2);
        EXPECT_EQ(sale["itens"].size(), 4u) << "no line lost or mixed between sales";
        EXPECT_EQ(cents(sale["vlrtotliq"]), totals[t]);
        sum += totals[t];
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kTerminals));
    json saldo = check.call("pdv.saldoCaixa", {{"codctrlcx", ctrl}})["data"];
    EXPECT_EQ(cents(saldo["vlrvendas"]) - vendasBefore, sum);
    EXPECT_EQ(saldo["movimentos"].size(), static_cast<size_t>(kTerminals));
}

TEST(Concurrency, SilentOrHalfSpeakingTerminalsDelayNobody)
{
    TestServer server;
    // Ten terminals that connect and send half a line, then nothing.
    std::vector<std::unique_ptr<LineClient>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<LineClient>(server.port()));
        ASSERT_TRUE(silent.back()->sendRaw("{\"command\":\"pdv.pi"));
    }
    // A logged-in terminal that keeps sending without reading its replies.
    LineClient deaf(server.port());
    ASSERT_TRUE(isOk(deaf.login()));
    std::string ping = json{{"command", "pdv.ping"}, {"data", json::object()}, {"token", deaf.token()}}.dump() + "\n";
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(deaf.sendRaw(ping));
    // Others are served normally all the while.
    for (int i = 0; i < 5; ++i) {
        LineClient c(server.port());
        ASSERT_TRUE(isOk(c.login()));
        EXPECT_EQ(c.call("caixa.listar")["data"]["items"].size(), 3u);
    }
    // The half line, once completed, is answered too.
    ASSERT_TRUE(silent[0]->sendRaw("ng\",\"data\":{},\"token\":\"\"}\n"));
    auto line = silent[0]->readLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(json::parse(*line)["data"]["valid"], false);
}

// Terminals that lose power leave connections that sent half a line and then nothing. Enough of them
// fill the server; they are closed once idle too long, and a new terminal is then served.
TEST(Concurrency, SilentConnectionsAreClosedSoNewTerminalsGetIn)
{
    TestServer data; // the demo database; its own server is not used here
    movira::BackendConfig config = data.baseConfig();
    movira::Backend backend(config);
    movira::ServerOptions options;
    options.port = 0;
    options.maxConnections = 4;
    options.idleTimeout = std::chrono::milliseconds(300);
    movira::Server server(backend, options);
    server.listen();
    std::thread runner([&] { server.run(); });

    std::vector<std::unique_ptr<LineClient>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<LineClient>(server.port()));
        ASSERT_TRUE(silent.back()->sendRaw("{\"command\":\"pdv.pi"));
    }
    // Every silent connection is closed by the server once it has been idle for the limit.
    for (auto &c : silent)
        EXPECT_TRUE(c->waitClosed());
    // A terminal arriving afterwards is served, not told the server is busy.
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        LineClient c(server.port());
        served = isOk(c.login());
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the accept loop reaps each second
    }
    EXPECT_TRUE(served);
    // A live terminal that keeps speaking within the limit stays connected.
    LineClient live(server.port());
    ASSERT_TRUE(isOk(live.login()));
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_TRUE(isOk(live.call("pdv.ping"))) << i;
    }
    server.stop();
    runner.join();
}
