// Cash flow of a register's period: entries, withdrawals, sales, balance and movements.
#include "ServerTestSupport.h"

#include "server/Db.h"
#include "server/DemoData.h"

#include <gtest/gtest.h>

using namespace movira::test;

namespace {

// Drives the cash commands through a terminal connection and checks what the server then reports
// as the balance, always comparing in whole cents. Each test gets its own server and login, so a
// movement made by one test cannot change the figures of the next. Setup finds the open period of
// register 2 and the helpers send its code with their commands. The tests follow money into and
// out of the drawer, check that refused commands leave the balance reply identical, and close the
// period under a running server. The exact figures rely on nothing else moving cash in that
// period.
class Cash : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TestServer>();
        c = std::make_unique<LineClient>(m_server->port());
        ASSERT_TRUE(isOk(c->login()));
        // The outer json(...) copies the list: the reply is a temporary, and indexing it gives
        // only a reference that would dangle before the first pass of the loop.
        for (const json &cx : json(c->call("caixa.listar", json::object())["data"]["items"]))
            if (cx["cod"] == 2)
                m_ctrl = cx["codctrlcx_aberto"];
    }
    json call(const std::string &cmd, const json &data) { return c->call(cmd, data); }
    json saldo() { return call("pdv.saldoCaixa", {{"codctrlcx", m_ctrl}})["data"]; }
    json sangria(double valor, const std::string &hist, const std::string &senha = "")
    {
        return call("pdv.sangria", {{"valor", valor}, {"hist", hist}, {"codctrlcx", m_ctrl}, {"senha", senha}});
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the connection closes while its server still exists.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<LineClient> c;
    int m_ctrl = 0;
};

} // namespace

TEST_F(Cash, EntriesWithdrawalsAndSalesMakeTheBalance)
{
    // A new period has no movements, so its balance is exactly the opening amount; the later sums
    // start from that amount.
    json s0 = saldo();
    const long long abertura = cents(s0["vlrabrt"]);
    EXPECT_GT(abertura, 0);
    EXPECT_EQ(cents(s0["saldo"]), abertura);
    EXPECT_TRUE(s0["movimentos"].empty());
    EXPECT_FALSE(s0["dtabrt"].get<std::string>().empty());

    ASSERT_TRUE(isOk(call("pdv.entradaCaixa", {{"valor", 50.25}, {"hist", "Troco inicial"}, {"codctrlcx", m_ctrl}})));
    // The history is empty as well, which is what makes the server write its default text, checked
    // further down.
    ASSERT_TRUE(isOk(sangria(20, "")));                 // empty password accepted
    ASSERT_TRUE(isOk(sangria(5.5, "Malote", "1234")));  // the operator's own password

    // A cash sale of the same period.
    json v = call("pdv.abrirVenda", {{"codcx", 2}, {"codctrlcx", m_ctrl}, {"codcli", 0}, {"codfun", 0}});
    const int codvnd = v["data"]["codvnd"];
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 30}, {"qtde", 2}});
    // The total is read back from the server, so the test does not depend on the catalogue price
    // of product 30.
    const long long total = cents(call("pdv.obterVenda", {{"codvnd", codvnd}})["data"]["vlrtotliq"]);
    // Pays 100 in cash whatever the total, so the sale has change; only the total, not 10000
    // cents, may count as sales.
    ASSERT_TRUE(isOk(call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 100}}})},
                                                 {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 2}, {"codctrlcx", m_ctrl}})));

    json s = saldo();
    EXPECT_EQ(cents(s["vlrentradas"]), 5025);
    // 20.00 + 5.50 = 25.50, reported as a positive 2550 and subtracted only in the balance.
    EXPECT_EQ(cents(s["vlrsangrias"]), 2550);
    EXPECT_EQ(cents(s["vlrvendas"]), total) << "cash received net of change";
    EXPECT_EQ(cents(s["saldo"]), abertura + 5025 - 2550 + total);

    // Newest first, magnitudes, kinds, default history.
    json m = s["movimentos"];
    // One entry, two withdrawals and one sale; the opening amount is not listed as a movement.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0]["tipo"], "venda");
    EXPECT_EQ(cents(m[0]["valor"]), total);
    EXPECT_EQ(m[1]["tipo"], "sangria");
    EXPECT_EQ(m[1]["hist"], "Malote");
    EXPECT_EQ(m[2]["hist"], "Sangria de Caixa");
    EXPECT_EQ(m[3]["tipo"], "entrada");
    EXPECT_EQ(m[3]["hist"], "Troco inicial");
    // Codes must fall strictly from one movement to the next, which rules out duplicates as well
    // as a wrong order.
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_GT(m[i - 1]["cod"].get<int>(), m[i]["cod"].get<int>());
    EXPECT_EQ(m[0]["hora"].get<std::string>().size(), 5u);
}

TEST_F(Cash, ChangeBeyondTheCashReceivedLeavesTheDrawer)
{
    json v = call("pdv.abrirVenda", {{"codcx", 2}, {"codctrlcx", m_ctrl}, {"codcli", 0}, {"codfun", 0}});
    const int codvnd = v["data"]["codvnd"];
    // The unit price is sent in the request, which fixes the total at 37.50 whatever the catalogue
    // says.
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 30}, {"qtde", 1}, {"vlrunit", 37.5}});
    // Taken after the item is added but before payment, so the difference below comes from the
    // payment alone.
    const long long before = cents(saldo()["saldo"]);
    // Card of 50 for 37,50: the 12,50 of change comes out of the drawer.
    ASSERT_TRUE(isOk(call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 2}, {"valor", 50}}})},
                                                 {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 2}, {"codctrlcx", m_ctrl}})));
    json s = saldo();
    // 5000 paid by card less 3750 sold is 1250 of change; the card money never enters the drawer,
    // so the balance falls by the change.
    EXPECT_EQ(cents(s["saldo"]), before - 1250);
    EXPECT_EQ(s["movimentos"][0]["tipo"], "outro");
    // The amount is listed without a sign even though this movement lowers the balance.
    EXPECT_EQ(cents(s["movimentos"][0]["valor"]), 1250);
}

// One command that must be refused, with the beginning of the message expected in reply.
struct CashRefusal {
    const char *name;
    const char *command;
    json data; // codctrlcx filled in by the test when absent
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct.
void PrintTo(const CashRefusal &c, std::ostream *os) { *os << c.name; }

class CashRefusals : public Cash, public ::testing::WithParamInterface<CashRefusal> {};

// Runs once for each case on a fresh server, and compares the whole balance reply before and
// after, movements included.
TEST_P(CashRefusals, RefusedAndTheBalanceStays)
{
    // A copy, because the parameter is const and the period's code is known only once the fixture
    // has run.
    json data = GetParam().data;
    // Cases about a bad period bring their own code, 0 or 999, which must not be replaced by the
    // open one.
    if (!data.contains("codctrlcx"))
        data["codctrlcx"] = m_ctrl;
    const json before = saldo();
    json r = call(GetParam().command, data);
    EXPECT_EQ(r["status"], "error");
    // rfind from position 0 equals 0 only when the message begins with the expected text; the
    // insufficient balance message goes on with an amount that the test does not fix.
    EXPECT_EQ(r["message"].get<std::string>().rfind(GetParam().message, 0), 0u) << r["message"];
    EXPECT_EQ(saldo(), before);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cash, CashRefusals,
    ::testing::Values(
        CashRefusal{"WrongPassword", "pdv.sangria", {{"valor", 1}, {"hist", ""}, {"senha", "4321"}}, "Senha inválida"},
        CashRefusal{"ZeroWithdrawal", "pdv.sangria", {{"valor", 0}, {"hist", ""}, {"senha", ""}}, "Informe um valor válido"},
        CashRefusal{"NegativeEntry", "pdv.entradaCaixa", {{"valor", -3}, {"hist", ""}}, "Informe um valor válido"},
        CashRefusal{"MoreThanTheDrawer", "pdv.sangria", {{"valor", 100000}, {"hist", ""}, {"senha", ""}},
                    "Saldo insuficiente no caixa: disponível R$ "},
        CashRefusal{"ClosedRegisterPeriod", "pdv.entradaCaixa", {{"valor", 1}, {"hist", ""}, {"codctrlcx", 0}},
                    "Caixa não está aberto"},
        CashRefusal{"UnknownPeriod", "pdv.sangria", {{"valor", 1}, {"hist", ""}, {"codctrlcx", 999}, {"senha", ""}},
                    "Caixa não está aberto"},
        CashRefusal{"HistoryTooLong", "pdv.entradaCaixa", {{"valor", 1}, {"hist", std::string(300, 'h')}},
                    "Histórico excede o limite"},
        CashRefusal{"AmountAsText", "pdv.entradaCaixa", {{"valor", "10"}, {"hist", ""}}, "Parâmetro inválido: valor"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Cash, ClosedPeriodRefusesMovementsAndSalesButShowsItsBalance)
{
    // A sale opened before the close cannot be paid into the closed period.
    json open = call("pdv.abrirVenda", {{"codcx", 2}, {"codctrlcx", m_ctrl}, {"codcli", 0}, {"codfun", 0}});
    // The item must go in now, while the period is still open, so that the sale has something to
    // pay later.
    const int codvnd = open["data"]["codvnd"];
    ASSERT_TRUE(isOk(call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", 30}, {"qtde", 1}})));
    // Close register 2's period the way the command line does, while the server runs.
    {
        // A second connection beside the server's own, released at the end of this block before
        // the terminal sends its next command.
        auto db = m_server->openDb();
        EXPECT_EQ(movira::closeCashPeriod(*db, 2), m_ctrl);
    }
    json r = call("pdv.entradaCaixa", {{"valor", 1}, {"hist", ""}, {"codctrlcx", m_ctrl}});
    EXPECT_EQ(r["message"], "Caixa fechado: o período de caixa " + std::to_string(m_ctrl) + " já foi encerrado");
    r = call("pdv.abrirVenda", {{"codcx", 2}, {"codctrlcx", m_ctrl}, {"codcli", 0}, {"codfun", 0}});
    EXPECT_EQ(r["message"], "Caixa fechado. Abra o caixa antes de vender.");
    // The payment is far above the price of one unit (two were paid with 100 in the first test),
    // so the refusal is about the period and not the amount.
    r = call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 1000}}})},
                                    {"codlcstq", 1}, {"codentsdavenda", 0}, {"codcx", 2}, {"codctrlcx", m_ctrl}});
    EXPECT_EQ(r["message"], "Caixa fechado: o período de caixa desta venda já foi encerrado");
    // Still 1, so the refused payment did not finish the sale.
    EXPECT_EQ(call("pdv.obterVenda", {{"codvnd", codvnd}})["data"]["stavnd"], 1);
    json items = call("caixa.listar", json::object())["data"]["items"];
    // Counts on register 2 being the second item of the list.
    EXPECT_TRUE(items[1]["codctrlcx_aberto"].is_null());
    json s = call("pdv.saldoCaixa", {{"codctrlcx", m_ctrl}});
    EXPECT_TRUE(isOk(s));
    EXPECT_EQ(s["data"]["aberto"], false);
}
