// Sales as the touch and slip screens drive them: lines, totals, discounts, payments, refusals.
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace movira::test;

namespace {

// Fixture for the sale tests. Every test gets its own server and a logged-in client, so sales,
// balances and codes from one test do not reach another. The lookup maps filled at the start spare
// the tests fixed codes for products, payment forms and register periods.
class Sales : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TestServer>();
        c = std::make_unique<LineClient>(m_server->port());
        ASSERT_TRUE(isOk(c->login()));
        // The explicit json copy matters: the subscripts return a reference into the temporary
        // reply, which would be destroyed before the loop body runs. The copy is bound by the
        // range-for and lives until the loop ends.
        for (const json &cx : json(call("caixa.listar")["data"]["items"]))
            if (!cx["codctrlcx_aberto"].is_null())
                m_ctrl[cx["cod"].get<int>()] = cx["codctrlcx_aberto"].get<int>();
        // Asked with group 0, the server must return products of several groups, because the
        // helpers below pick from this map by group.
        for (const json &p : json(call("pdv.produtosPorGrupo", {{"codgrupo", 0}})["data"]["produtos"]))
            m_products[p["cod"].get<int>()] = p;
        // Keyed by abbreviation, such as DIN, PIX or BOL, so tests name a payment form without
        // knowing its id.
        for (const json &f : json(call("pdv.listarFormasPgto")["data"]["formas"]))
            m_forma[f["abv"].get<std::string>()] = f["id"].get<int>();
    }
    json call(const std::string &cmd, const json &data = json::object()) { return c->call(cmd, data); }
    int openSale(int codcx = 1, int codcli = 0)
    {
        // For a register without an open period the subscript yields 0 and adds that entry to the
        // map. The helper is therefore meant for registers that are open in the demo data.
        json r = call("pdv.abrirVenda", {{"codcx", codcx}, {"codctrlcx", m_ctrl[codcx]}, {"codcli", codcli}, {"codfun", 0}});
        // An EXPECT rather than an ASSERT, because the fatal form returns without a value and
        // cannot be used in a function that returns an int.
        EXPECT_TRUE(isOk(r)) << r;
        return r["data"].value("codvnd", 0);
    }
    // A product of a group without quantity discounts, priced per unit.
    int plainProduct(int index = 0)
    {
        // Counts only products of group 2, since the increment runs after the group test has
        // passed. The map is ordered by code, so index 0 is the lowest code and index 1 the next,
        // the same on every call.
        int seen = 0;
        for (const auto &[cod, p] : m_products)
            if (p["codgrupo"] == 2 && seen++ == index)
                return cod;
        // Zero stands for not found, here and in the next helper. Callers pass it on unchecked, so
        // missing demo data shows up as a refused item.
        return 0;
    }
    int productOfGroup(int codgrupo)
    {
        for (const auto &[cod, p] : m_products)
            if (p["codgrupo"] == codgrupo)
                return cod;
        return 0;
    }
    // Reads the sale afresh from the server on each call, so comparisons see the stored state and
    // not the reply of the command that changed it.
    json sale(int codvnd) { return call("pdv.obterVenda", {{"codvnd", codvnd}})["data"]; }
    json saldo(int codcx = 1) { return call("pdv.saldoCaixa", {{"codctrlcx", m_ctrl[codcx]}})["data"]; }
    // The register and its period are sent together. A test can pass another register than the one
    // the sale was opened on to provoke the refusal.
    json finish(int codvnd, const json &pagamentos, int codcx = 1)
    {
        return call("pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", pagamentos}, {"codlcstq", 1},
                                           {"codentsdavenda", 0}, {"codcx", codcx}, {"codctrlcx", m_ctrl[codcx]}});
    }

    // Members are destroyed in reverse order, so with the server declared first the client goes
    // away while the server still exists. Keep this order.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<LineClient> c;
    std::map<int, int> m_ctrl;
    std::map<int, json> m_products;
    std::map<std::string, int> m_forma;
};

// Line total in centavos from a quantity in thousandths, rounded half up with integers only. For
// 1.5 x 3.33: 1500 * 333 = 499,500, plus 500 is 500,000, divided by 1000 gives 500. Adding 500
// rounds correctly only for amounts that are not negative.
long long lineTotal(long long qtdeMilli, long long vlrunitCents) { return (qtdeMilli * vlrunitCents + 500) / 1000; }

} // namespace

TEST_F(Sales, WholeTouchSaleWithTotalsAndChange)
{
    const int a = plainProduct(0), b = plainProduct(1);
    const long long priceA = cents(m_products[a]["vlrvnd"]);
    // Balances are compared as differences to this snapshot, so the test does not depend on what
    // the drawer held at the start.
    const json before = saldo();

    const int codvnd = openSale();
    ASSERT_GT(codvnd, 0);
    json empty = sale(codvnd);
    EXPECT_EQ(empty["cod"], codvnd);
    EXPECT_EQ(empty["stavnd"], 1);
    EXPECT_TRUE(empty["itens"].empty());
    EXPECT_EQ(cents(empty["vlrtotliq"]), 0);

    // Without a price the product's own; with one, the given price; a zero price means none.
    ASSERT_TRUE(isOk(call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", a}, {"qtde", 2}})));
    ASSERT_TRUE(isOk(call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", b}, {"qtde", 1.5}, {"vlrunit", 3.33}})));
    ASSERT_TRUE(isOk(call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", a}, {"qtde", 1}, {"vlrunit", 0}})));
    json v = sale(codvnd);
    ASSERT_EQ(v["itens"].size(), 3u);
    const json &l1 = v["itens"][0];
    EXPECT_EQ(l1["codprod"], a);
    EXPECT_EQ(l1["nome"], m_products[a]["nome"]);
    EXPECT_EQ(l1["codund"], m_products[a]["codund"]);
    EXPECT_EQ(cents(l1["vlrunit"]), priceA);
    // Quantities are compared in thousandths and money in centavos, as integers, which keeps
    // floating-point noise out of the equality checks.
    EXPECT_EQ(milli(l1["qtde"]), 2000);
    EXPECT_EQ(cents(l1["vlrtot"]), 2 * priceA);
    EXPECT_EQ(cents(v["itens"][1]["vlrunit"]), 333);
    EXPECT_EQ(cents(v["itens"][1]["vlrtot"]), 500) << "1,5 x 3,33 = 4,995 rounds to 5,00";
    EXPECT_EQ(cents(v["itens"][2]["vlrunit"]), priceA);

    // Change a quantity, remove a line.
    const int coditm1 = l1["cod"], coditm3 = v["itens"][2]["cod"];
    ASSERT_TRUE(isOk(call("pdv.alterarItemQtde", {{"codvnd", codvnd}, {"coditm", coditm1}, {"qtde", 3}})));
    ASSERT_TRUE(isOk(call("pdv.removerItem", {{"codvnd", codvnd}, {"coditm", coditm3}})));
    // Assigning a new document to v invalidates l1, which refers into the old one. The item codes
    // needed above were copied into integers for that reason, and l1 must not be used from here
    // on.
    v = sale(codvnd);
    ASSERT_EQ(v["itens"].size(), 2u);
    EXPECT_EQ(milli(v["itens"][0]["qtde"]), 3000);
    long long sum = 0;
    for (const json &l : v["itens"]) {
        // Checks the rule for every remaining line: the rounded gross amount less the line
        // discount.
        EXPECT_EQ(cents(l["vlrtot"]), lineTotal(milli(l["qtde"]), cents(l["vlrunit"])) - cents(l["vlrdsc"]));
        sum += cents(l["vlrtot"]);
    }
    // Three units of the first product remain, plus the second line at 5.00. The third line was
    // removed and must no longer count.
    const long long total = 3 * priceA + 500;
    EXPECT_EQ(sum, total);
    EXPECT_EQ(cents(v["vlrtotliq"]), total);

    // Pay part by card and the rest in cash with change.
    const long long card = 500, cash = total - card + 1750;
    json done = finish(codvnd, json::array({{{"idforma", m_forma["CC"]}, {"valor", card / 100.0}, {"idprazo", 1}},
                                            {{"idforma", m_forma["DIN"]}, {"valor", cash / 100.0}}}));
    ASSERT_TRUE(isOk(done)) << done;
    // The cash handed over exceeds what the card left open by exactly 17.50, so that is the
    // change.
    EXPECT_EQ(cents(done["data"]["vlrtroco"]), 1750);
    v = sale(codvnd);
    EXPECT_EQ(v["stavnd"], 2);
    ASSERT_EQ(v["pagamentos"].size(), 2u);
    EXPECT_EQ(v["pagamentos"][0]["idprazo"], 1);

    // The drawer gains the cash net of change: total less the card part.
    const json after = saldo();
    // The card part does not enter the drawer, and neither does the change. With a total of 30.00
    // and 5.00 by card, 42.50 is handed over in cash, 17.50 goes back and 25.00 stays.
    EXPECT_EQ(cents(after["vlrvendas"]) - cents(before["vlrvendas"]), total - card);
    EXPECT_EQ(cents(after["saldo"]) - cents(before["saldo"]), total - card);
}

TEST_F(Sales, QuantityDiscountGivesLineDiscount)
{
    const int drink = productOfGroup(1);   // six or more: 10 %
    const int fruit = productOfGroup(3);   // two kilos or more: 5 %
    const long long pd = cents(m_products[drink]["vlrvnd"]), pf = cents(m_products[fruit]["vlrvnd"]);
    const int codvnd = openSale();
    // Exactly six units, the smallest quantity that earns the discount, so the threshold itself is
    // included.
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", drink}, {"qtde", 6}});
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", fruit}, {"qtde", 2.5}});
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", fruit}, {"qtde", 1.999}});
    json v = sale(codvnd);
    ASSERT_EQ(v["itens"].size(), 3u);
    const long long g1 = 6 * pd, g2 = lineTotal(2500, pf);
    // The rate is in hundredths of a percent: 1000 of 10,000 is 10 %, and adding 5000 rounds half
    // up. A gross of 335 centavos gives 335,000 + 5000 = 340,000, hence 34.
    EXPECT_EQ(cents(v["itens"][0]["vlrdsc"]), (g1 * 1000 + 5000) / 10000);
    // The gross is rounded to centavos first and the 5 % is taken from the rounded amount.
    // Rounding only once at the end could differ by a centavo.
    EXPECT_EQ(cents(v["itens"][1]["vlrdsc"]), (g2 * 500 + 5000) / 10000);
    EXPECT_EQ(cents(v["itens"][2]["vlrdsc"]), 0) << "just under the threshold";
    EXPECT_GT(cents(v["vlrdsc"]), 0);
    EXPECT_EQ(cents(v["vlrtotbrt"]) - cents(v["vlrdsc"]), cents(v["vlrtotliq"]));
    // Lowering the quantity below the threshold drops the discount.
    call("pdv.alterarItemQtde", {{"codvnd", codvnd}, {"coditm", v["itens"][0]["cod"]}, {"qtde", 5}});
    v = sale(codvnd);
    // The discount is worked out again when the quantity changes, so five units cost the full
    // price. A discount stored when the item was added would still show here.
    EXPECT_EQ(cents(v["itens"][0]["vlrdsc"]), 0);
    EXPECT_EQ(cents(v["itens"][0]["vlrtot"]), 5 * pd);
}

// One refused command. The payload is built by a function because the sale and item codes exist
// only once the test has run its setup. The message may hold the markers {venda} and {outro} for
// the same reason.
struct Refused {
    const char *name;
    const char *command;
    std::function<json(int codvnd, int coditm, int otherItem)> data;
    const char *message;
};

void PrintTo(const Refused &r, std::ostream *os) { *os << r.name; }

// Combines the sale fixture with a parameter. Unlike the shared servers of the protocol tests,
// each row runs the fixture's setup and gets a fresh server.
class SaleRefusals : public Sales, public ::testing::WithParamInterface<Refused> {};

TEST_P(SaleRefusals, RefusedAndNothingChanges)
{
    const int codvnd = openSale();
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", plainProduct()}, {"qtde", 1}});
    // A second sale supplies an item that exists but belongs elsewhere. With an invented item
    // code, the ItemOfAnotherSale row could not show that the server checks which sale an item is
    // in.
    const int other = openSale();
    call("pdv.adicionarItem", {{"codvnd", other}, {"codprod", plainProduct()}, {"qtde", 1}});
    const json itemOfOther = sale(other)["itens"][0]["cod"];
    const json before = sale(codvnd);
    json r = call(GetParam().command, GetParam().data(codvnd, before["itens"][0]["cod"], itemOfOther));
    EXPECT_EQ(r["status"], "error");
    std::string message = GetParam().message;
    // Replaces the first occurrence of a marker and leaves messages without it as they are, so it
    // can run for every row.
    auto put = [&](const std::string &key, const std::string &value) {
        if (auto at = message.find(key); at != std::string::npos)
            message.replace(at, key.size(), value);
    };
    put("{venda}", std::to_string(codvnd));
    put("{outro}", itemOfOther.dump());
    EXPECT_EQ(r["message"], message);
    // The whole sale is compared, including lines and totals, so a command that fails halfway and
    // leaves a trace is caught.
    EXPECT_EQ(sale(codvnd), before);
}

// The quantity rows mark out the accepted range. 0.0004 is positive but becomes 0 when rounded to
// thousandths, so it gets the same message as 0 and -2, while 1e9 hits the upper bound. The note
// with 201 characters is one over the limit. The rows with fixed register and period numbers rely
// on the demo data.
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleRefusals,
    ::testing::Values(
        Refused{"ClosedRegister", "pdv.abrirVenda",
                [](int, int, int) { return json{{"codcx", 3}, {"codctrlcx", 0}, {"codcli", 0}, {"codfun", 0}}; },
                "Caixa fechado. Abra o caixa antes de vender."},
        Refused{"UnknownRegister", "pdv.abrirVenda",
                [](int, int, int) { return json{{"codcx", 77}, {"codctrlcx", 1}, {"codcli", 0}, {"codfun", 0}}; },
                "Caixa 77 não encontrado"},
        Refused{"OtherRegistersPeriod", "pdv.abrirVenda",
                [](int, int, int) { return json{{"codcx", 1}, {"codctrlcx", 2}, {"codcli", 0}, {"codfun", 0}}; },
                "O período de caixa informado não é o período aberto deste caixa"},
        Refused{"UnknownCustomer", "pdv.abrirVenda",
                [](int, int, int) { return json{{"codcx", 1}, {"codctrlcx", 1}, {"codcli", 9999}, {"codfun", 0}}; },
                "Cliente 9999 não encontrado"},
        Refused{"UnknownProduct", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 99999}, {"qtde", 1}}; },
                "Produto 99999 não encontrado"},
        Refused{"ZeroQuantity", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", 0}}; },
                "Quantidade inválida: deve ser maior que zero"},
        Refused{"NegativeQuantity", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", -2}}; },
                "Quantidade inválida: deve ser maior que zero"},
        Refused{"TinyQuantityRoundsToZero", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", 0.0004}}; },
                "Quantidade inválida: deve ser maior que zero"},
        Refused{"AbsurdQuantity", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", 1e9}}; },
                "Quantidade inválida: acima do permitido"},
        Refused{"NegativePrice", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", 1}, {"vlrunit", -1}}; },
                "Preço unitário inválido"},
        Refused{"QuantityAsText", "pdv.adicionarItem",
                [](int v, int, int) { return json{{"codvnd", v}, {"codprod", 1}, {"qtde", "1"}}; },
                "Parâmetro inválido: qtde"},
        Refused{"UnknownSale", "pdv.adicionarItem",
                [](int, int, int) { return json{{"codvnd", 424242}, {"codprod", 1}, {"qtde", 1}}; },
                "Venda 424242 não encontrada"},
        Refused{"ItemOfAnotherSale", "pdv.removerItem",
                [](int v, int, int o) { return json{{"codvnd", v}, {"coditm", o}}; },
                "Item {outro} não encontrado na venda {venda}"},
        Refused{"ZeroQuantityChange", "pdv.alterarItemQtde",
                [](int v, int i, int) { return json{{"codvnd", v}, {"coditm", i}, {"qtde", 0}}; },
                "Quantidade inválida: deve ser maior que zero"},
        Refused{"ObsTooLong", "pdv.atualizarObsVenda",
                [](int v, int, int) { return json{{"codvnd", v}, {"obs", std::string(201, 'x')}}; },
                "Observação excede o limite de 200 caracteres"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sales, FinishedOrCancelledSaleAcceptsNoChange)
{
    const int prod = plainProduct();
    const int finished = openSale();
    call("pdv.adicionarItem", {{"codvnd", finished}, {"codprod", prod}, {"qtde", 1}});
    const int coditm = sale(finished)["itens"][0]["cod"];
    // A payment of 1000.00 by PIX covers the single item, and the surplus does not stop the sale
    // from being finished. The exact total need not be read first.
    ASSERT_TRUE(isOk(finish(finished, json::array({{{"idforma", m_forma["PIX"]}, {"valor", 1000}}}))));
    const int cancelled = openSale();
    call("pdv.adicionarItem", {{"codvnd", cancelled}, {"codprod", prod}, {"qtde", 1}});
    const int coditm2 = sale(cancelled)["itens"][0]["cod"];
    ASSERT_TRUE(isOk(call("pdv.cancelarVenda", {{"codvnd", cancelled}})));
    EXPECT_EQ(sale(cancelled)["stavnd"], 3);

    // Runs the same attempts against both closed states. The third element is the part of the
    // message that differs between them.
    for (auto [codvnd, item, word] : {std::tuple{finished, coditm, "já foi finalizada"}, std::tuple{cancelled, coditm2, "foi cancelada"}}) {
        const json before = sale(codvnd);
        // Six commands that would alter a sale, including a second cancel and a second finish. The
        // finish payload leaves out the register and period, and the expected message still speaks
        // of the sale's state, so that state is reported ahead of the missing parameters.
        const std::pair<const char *, json> attempts[] = {
            {"pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", prod}, {"qtde", 1}}},
            {"pdv.alterarItemQtde", {{"codvnd", codvnd}, {"coditm", item}, {"qtde", 2}}},
            {"pdv.removerItem", {{"codvnd", codvnd}, {"coditm", item}}},
            {"pdv.cancelarVenda", {{"codvnd", codvnd}}},
            {"pdv.atualizarObsVenda", {{"codvnd", codvnd}, {"obs", "x"}}},
            {"pdv.finalizarVenda", {{"codvnd", codvnd}, {"pagamentos", json::array({{{"idforma", 1}, {"valor", 1000}}})}}},
        };
        for (const auto &[cmd, data] : attempts) {
            json r = call(cmd, data);
            EXPECT_EQ(r["status"], "error") << cmd;
            EXPECT_EQ(r["message"], "Venda " + std::to_string(codvnd) + " " + word + " e não pode ser alterada") << cmd;
        }
        // Compared once after all six attempts, so a change made by any of them shows up here.
        EXPECT_EQ(sale(codvnd), before);
    }
}

// One way of paying a sale. The payments are built by a function of the total in centavos, because
// that is known only once the sale has its items. Negative customer codes are not sent to the
// server but select a kind of customer in the test.
struct PaymentCase {
    const char *name;
    int codcli;                                  // customer of the sale
    std::function<json(long long total, const std::map<std::string, int> &forma)> pagamentos;
    const char *message;                         // nullptr: accepted
};

void PrintTo(const PaymentCase &c, std::ostream *os) { *os << c.name; }

class Payments : public Sales, public ::testing::WithParamInterface<PaymentCase> {};

// A customer of the demo with neither lock, and one with both kinds checked separately below.
TEST_P(Payments, CoverageFormsDueDatesAndLocks)
{
    int codcli = GetParam().codcli;
    if (codcli < 0) {
        // -1: a customer without locks; -2: one with the carteira lock; -3: one with the boleto lock.
        for (const json &cl : json(call("pdv.buscarCliente", {{"termo", ""}})["data"]["clientes"])) {
            bool cart = cl["trvcarteira"], bol = cl["trvboleto"];
            // The search for -2 looks only at the carteira lock and the one for -3 only at the
            // boleto lock, so the customer found may have the other lock too. Only -1 demands that
            // both be absent.
            if ((codcli == -1 && !cart && !bol) || (codcli == -2 && cart) || (codcli == -3 && bol)) {
                codcli = cl["cod"];
                break;
            }
        }
        // If no customer fits, the code is still negative and the test stops here, rather than
        // opening a sale for a customer that does not exist.
        ASSERT_GT(codcli, 0);
    }
    const int codvnd = openSale(1, codcli);
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", plainProduct()}, {"qtde", 3}});
    // The total is taken from the server, so the cases near the limit are measured against the
    // amount the server itself will compare with.
    const long long total = cents(sale(codvnd)["vlrtotliq"]);
    json r = finish(codvnd, GetParam().pagamentos(total, m_forma));
    if (GetParam().message) {
        EXPECT_EQ(r["status"], "error");
        // Only the start of the message has to match, because some refusals go on with amounts
        // that depend on the total. A result of 0 from this anchored search means the message
        // begins with the expected text.
        EXPECT_EQ(r["message"].get<std::string>().rfind(GetParam().message, 0), 0u) << r["message"];
        EXPECT_EQ(sale(codvnd)["stavnd"], 1) << "the sale stays open";
    } else {
        EXPECT_TRUE(isOk(r)) << r;
        EXPECT_EQ(sale(codvnd)["stavnd"], 2);
    }
}

namespace {
// Sends neither a term nor a due date, which is what the BoletoWithoutDate row needs to provoke
// its refusal.
json pay(int idforma, double valor) { return json{{"idforma", idforma}, {"valor", valor}}; }
json boleto(int idforma, double valor, const std::string &date)
{
    return json{{"idforma", idforma}, {"valor", valor}, {"idprazo", 1}, {"dtavnc", date}};
}
} // namespace

// The coverage rows close in on the tolerance. For a total of 10.00, paying 9.995 is accepted and
// 9.99 is refused. ZeroAmount first pays the full total in cash, so the zero entry is the only
// ground for refusal. The boleto date rows use a customer without locks for the same reason, and a
// due date of today is still accepted. Carteira without a customer is refused with the same text
// as for a locked one.
INSTANTIATE_TEST_SUITE_P(
    Sales, Payments,
    ::testing::Values(
        PaymentCase{"ExactCash", 0, [](long long t, auto &f) { return json::array({pay(f.at("DIN"), t / 100.0)}); }, nullptr},
        PaymentCase{"ShortByHalfCentavo", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("PIX"), t / 100.0 - 0.005)}); }, nullptr},
        PaymentCase{"ShortByOneCentavo", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("PIX"), (t - 1) / 100.0)}); },
                    "Pagamentos de R$ "},
        // Far from the edge: a unit slip (centavos read as reais, or the reverse) lands here, not at one centavo.
        PaymentCase{"HalfTheTotal", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("DIN"), t / 200.0)}); },
                    "Pagamentos de R$ "},
        PaymentCase{"ATenthOfTheTotal", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("PIX"), t / 1000.0)}); },
                    "Pagamentos de R$ "},
        PaymentCase{"SplitPixAndCash", 0,
                    [](long long t, auto &f) {
                        // One real goes in cash and the rest by PIX, so neither payment covers the
                        // total alone. For 10.00 that is 9.00 + 1.00, which only passes if the
                        // payments are added up.
                        return json::array({pay(f.at("PIX"), (t - 100) / 100.0), pay(f.at("DIN"), 1.0)});
                    },
                    nullptr},
        PaymentCase{"UnknownForm", 0, [](long long t, auto &) { return json::array({pay(99, t / 100.0)}); },
                    "Forma de pagamento 99 não encontrada"},
        PaymentCase{"UnknownTerm", 0,
                    [](long long t, auto &f) {
                        // Built by hand because the pay helper has no term. The amount covers the
                        // total, so the unknown term 42 is the only thing to refuse.
                        return json::array({{{"idforma", f.at("CC")}, {"valor", t / 100.0}, {"idprazo", 42}}});
                    },
                    "Prazo de pagamento 42 não encontrado"},
        PaymentCase{"ZeroAmount", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("DIN"), t / 100.0), pay(f.at("PIX"), 0)}); },
                    "Valor de pagamento inválido"},
        PaymentCase{"NoPayments", 0, [](long long, auto &) { return json::array(); }, "Informe ao menos um pagamento"},
        PaymentCase{"PaymentsNotAList", 0, [](long long, auto &) { return json{{"idforma", 1}}; },
                    "Parâmetro inválido: pagamentos"},
        PaymentCase{"BoletoWithoutDate", -1,
                    [](long long t, auto &f) { return json::array({pay(f.at("BOL"), t / 100.0)}); },
                    "Informe a data de vencimento do boleto"},
        PaymentCase{"BoletoYesterday", -1,
                    [](long long t, auto &f) { return json::array({boleto(f.at("BOL"), t / 100.0, today(-1))}); },
                    "Data de vencimento não pode ser anterior a hoje."},
        PaymentCase{"BoletoBadDate", -1,
                    [](long long t, auto &f) { return json::array({boleto(f.at("BOL"), t / 100.0, "2026-02-30")}); },
                    "Data de vencimento inválida: 2026-02-30"},
        PaymentCase{"BoletoToday", -1,
                    [](long long t, auto &f) { return json::array({boleto(f.at("BOL"), t / 100.0, today())}); }, nullptr},
        PaymentCase{"BoletoIn30Days", -1,
                    [](long long t, auto &f) { return json::array({boleto(f.at("BOL"), t / 100.0, today(30))}); }, nullptr},
        PaymentCase{"CarteiraForFreeCustomer", -1,
                    [](long long t, auto &f) { return json::array({pay(f.at("CART"), t / 100.0)}); }, nullptr},
        PaymentCase{"CarteiraLockedCustomer", -2,
                    [](long long t, auto &f) { return json::array({pay(f.at("CART"), t / 100.0)}); },
                    "Forma de pagamento Carteira não autorizada para este cliente"},
        PaymentCase{"BoletoLockedCustomer", -3,
                    [](long long t, auto &f) { return json::array({boleto(f.at("BOL"), t / 100.0, today(30))}); },
                    "Forma de pagamento Boleto não autorizada para este cliente"},
        PaymentCase{"CarteiraWithoutCustomer", 0,
                    [](long long t, auto &f) { return json::array({pay(f.at("CART"), t / 100.0)}); },
                    "Forma de pagamento Carteira não autorizada para este cliente"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Sales, EmptySaleAndWrongRegisterCannotBeFinished)
{
    const int codvnd = openSale();
    // The payment is valid and the sale is open, so the missing items are what stops it.
    json r = finish(codvnd, json::array({{{"idforma", m_forma["DIN"]}, {"valor", 10}}}));
    EXPECT_EQ(r["message"], "Venda sem itens não pode ser finalizada");
    call("pdv.adicionarItem", {{"codvnd", codvnd}, {"codprod", plainProduct()}, {"qtde", 1}});
    // The sale was opened on register 1 but is finished with register 2 and that register's own
    // open period. The pair is consistent in itself, so only the link between sale and register is
    // wrong.
    r = finish(codvnd, json::array({{{"idforma", m_forma["DIN"]}, {"valor", 1000}}}), 2);
    EXPECT_EQ(r["message"], "Venda " + std::to_string(codvnd) + " não pertence a este caixa");
    EXPECT_EQ(sale(codvnd)["stavnd"], 1);
}

TEST_F(Sales, SlipFlowListsLabelledOpenSales)
{
    const int codcx = 2;
    const int cliPadrao = call("pdv.carregarParametros")["data"]["parametros"]["idclientepadrao"];
    const int mesa4 = openSale(codcx, cliPadrao);
    const int mesa7 = openSale(codcx, cliPadrao);
    // An open sale on register 1 that must not appear in the list for register 2. It also has to
    // be the only one left for register 1 at the end.
    const int elsewhere = openSale(1);
    ASSERT_TRUE(isOk(call("pdv.atualizarObsVenda", {{"codvnd", mesa4}, {"obs", "Mesa 4"}})));
    ASSERT_TRUE(isOk(call("pdv.atualizarObsVenda", {{"codvnd", mesa7}, {"obs", "Mesa 7 — varanda"}})));
    call("pdv.adicionarItem", {{"codvnd", mesa4}, {"codprod", plainProduct(0)}, {"qtde", 2}});
    call("pdv.adicionarItem", {{"codvnd", mesa4}, {"codprod", plainProduct(1)}, {"qtde", 1}});

    // The period is optional: the list must be the same with the register alone and with its open
    // period added.
    for (json data : {json{{"codcx", codcx}}, json{{"codcx", codcx}, {"codctrlcx", m_ctrl[codcx]}}}) {
        json fichas = call("pdv.listarVendasAbertas", data)["data"]["fichas"];
        ASSERT_EQ(fichas.size(), 2u) << data;
        // The slips are expected in the order they were opened, so the checks below may address
        // them by position.
        EXPECT_EQ(fichas[0]["cod"], mesa4);
        EXPECT_EQ(fichas[0]["obs"], "Mesa 4");
        // Counts lines, not units: the slip holds 2 units of one product and 1 of another, which
        // makes two lines.
        EXPECT_EQ(fichas[0]["qtdeitens"], 2);
        EXPECT_EQ(cents(fichas[0]["vlrtotliq"]), cents(sale(mesa4)["vlrtotliq"]));
        EXPECT_EQ(fichas[0]["codcli"], cliPadrao);
        EXPECT_EQ(fichas[0]["nomecli"], "Consumidor Final");
        EXPECT_TRUE(std::regex_match(fichas[0]["hrslnc"].get<std::string>(), std::regex("[0-2][0-9]:[0-5][0-9]")));
        EXPECT_EQ(fichas[1]["obs"], "Mesa 7 — varanda");
        // A slip without items is listed as well, with a count of 0, so a table just opened can be
        // found again.
        EXPECT_EQ(fichas[1]["qtdeitens"], 0);
        for (const json &f : fichas)
            EXPECT_NE(f["cod"], elsewhere);
    }
    // Entering a slip reads its items; paying it or cancelling it takes it off the list.
    EXPECT_EQ(sale(mesa4)["itens"].size(), 2u);
    const long long total = cents(sale(mesa4)["vlrtotliq"]);
    // The register has to be passed here, because the helper would otherwise send register 1 and
    // the sale belongs to register 2.
    ASSERT_TRUE(isOk(finish(mesa4, json::array({{{"idforma", m_forma["DIN"]}, {"valor", total / 100.0}}}), codcx)));
    ASSERT_TRUE(isOk(call("pdv.cancelarVenda", {{"codvnd", mesa7}})));
    EXPECT_TRUE(call("pdv.listarVendasAbertas", {{"codcx", codcx}})["data"]["fichas"].empty());
    // The sale opened on register 1 is still there, so finishing and cancelling on register 2 did
    // not touch the other register's list.
    EXPECT_EQ(call("pdv.listarVendasAbertas", {{"codcx", 1}})["data"]["fichas"].size(), 1u);
}
