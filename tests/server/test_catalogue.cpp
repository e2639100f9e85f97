// Catalogue, parameters, payment forms, customers and employees as the terminal reads them.
#include "ServerTestSupport.h"

#include "server/Text.h"

#include <gtest/gtest.h>

#include <set>

using namespace movira::test;

namespace {

// Checks what the terminal reads from the demo data: registers, groups, products, prices, payment
// forms, customers and employees. One server is started for a whole suite, since the tests only
// log in and read, while each test opens its own connection. The product search cases derive from
// the same fixture but form a separate suite, so they start and delete a server of their own. The
// expected counts and names are those of the demo data, so a change there has to be carried over
// here.
class Catalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() { delete s_server; }
    void SetUp() override
    {
        m_client = std::make_unique<LineClient>(s_server->port());
        ASSERT_TRUE(isOk(m_client->login()));
    }
    json call(const std::string &cmd, const json &data = json::object()) { return m_client->call(cmd, data); }
    // Group 0 stands for all groups.
    json allProducts() { return call("pdv.produtosPorGrupo", {{"codgrupo", 0}})["data"]["produtos"]; }

    static TestServer *s_server;
    std::unique_ptr<LineClient> m_client;
};
TestServer *Catalogue::s_server = nullptr;

// Decodes only as many leading bytes as asked, enough to recognise a file type without decoding a
// whole picture. Each character adds 6 bits, and a byte is taken whenever 8 or more are waiting.
// For "/9j/" the values 63, 61, 35 and 63 give FF D8 FF. Decoding also stops at the first
// character outside the alphabet, such as the '=' padding. The size is compared after a byte is
// added, so ask for at least 1.
std::string decodeBase64Prefix(const std::string &b64, size_t bytes)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : b64) {
        auto pos = alphabet.find(c);
        if (pos == std::string::npos)
            break;
        // Old bits run off the top of the unsigned accumulator harmlessly: fewer than 14 are ever
        // pending, and the mask below keeps just the 8 wanted.
        acc = (acc << 6) | static_cast<uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
            if (out.size() == bytes)
                break;
        }
    }
    return out;
}

} // namespace

TEST_F(Catalogue, RegistersListOpenAndClosedPeriods)
{
    json items = call("caixa.listar")["data"]["items"];
    ASSERT_EQ(items.size(), 3u);
    // Register 3 is the closed one of the demo; the other two must carry the code of an open
    // period.
    for (const json &cx : items) {
        if (cx["cod"] == 3)
            EXPECT_TRUE(cx["codctrlcx_aberto"].is_null());
        else
            EXPECT_GT(cx["codctrlcx_aberto"].get<int>(), 0) << cx;
        EXPECT_FALSE(cx["nome"].get<std::string>().empty());
    }
}

TEST_F(Catalogue, GroupsCarryJpegPictures)
{
    json grupos = call("pdv.listarGrupos")["data"]["grupos"];
    ASSERT_EQ(grupos.size(), 12u);
    std::set<std::string> names;
    for (const json &g : grupos) {
        names.insert(g["nome"]);
        // Has to stop the test here: reading a missing key of a const json with [] is undefined
        // behaviour.
        ASSERT_TRUE(g.contains("img")) << g["nome"];
        // FF D8 FF is how a JPEG file begins.
        EXPECT_EQ(decodeBase64Prefix(g["img"], 3), "\xFF\xD8\xFF") << g["nome"];
    }
    EXPECT_TRUE(names.count("Hortifrúti"));
}

TEST_F(Catalogue, ProductsByGroupAndAll)
{
    json all = allProducts();
    EXPECT_EQ(all.size(), 300u);
    json grupos = call("pdv.listarGrupos")["data"]["grupos"];
    // Each group's products must carry that group's id, and the group sizes must add up to the
    // full list, so no product is left out or listed under two groups.
    size_t sum = 0;
    for (const json &g : grupos) {
        json some = call("pdv.produtosPorGrupo", {{"codgrupo", g["id"]}})["data"]["produtos"];
        EXPECT_FALSE(some.empty());
        for (const json &p : some) {
            EXPECT_EQ(p["codgrupo"], g["id"]);
            EXPECT_GT(cents(p["vlrvnd"]), 0);
            EXPECT_TRUE(p["codund"] == "UN" || p["codund"] == "KG" || p["codund"] == "LT") << p["codund"];
        }
        sum += some.size();
    }
    EXPECT_EQ(sum, all.size());
    EXPECT_TRUE(call("pdv.produtosPorGrupo", {{"codgrupo", 999}})["data"]["produtos"].empty());
    size_t pictures = 0;
    // A product without a picture has no img key at all, so the key's presence is what is counted.
    for (const json &p : all)
        pictures += p.contains("img") ? 1 : 0;
    EXPECT_GT(pictures, 100u);
    EXPECT_LT(pictures, all.size()) << "some products have no picture";
}

struct SearchCase {
    const char *termo;
    const char *mustContain; // a product name expected in the result; "" when the result must be empty
};

// Quotes the term so that blanks at its ends and the empty term can be seen in test output.
void PrintTo(const SearchCase &c, std::ostream *os) { *os << '"' << c.termo << '"'; }

class ProductSearch : public Catalogue, public ::testing::WithParamInterface<SearchCase> {};

// Checks both directions: nothing that fails to match may be returned, and the named product must
// be among the results.
TEST_P(ProductSearch, NameWithoutCaseOrAccents)
{
    json produtos = call("pdv.buscarProdutos", {{"termo", GetParam().termo}, {"limite", 50}})["data"]["produtos"];
    std::string want = GetParam().mustContain;
    // Every result holds the text (wildcards taken literally), whatever its case and accents.
    std::string folded = movira::foldForSearch(GetParam().termo);
    // Trims the term as the search is expected to. For a term of blanks only, the first erase
    // removes everything; the second then gets npos + 1, which is 0, and erases nothing from an
    // empty string.
    folded.erase(0, folded.find_first_not_of(' '));
    folded.erase(folded.find_last_not_of(' ') + 1);
    for (const json &p : produtos)
        EXPECT_NE(movira::foldForSearch(p["nome"].get<std::string>()).find(folded), std::string::npos) << p["nome"];
    // An empty expectation means that there must be no result, not that any result will do.
    if (want.empty()) {
        EXPECT_TRUE(produtos.empty()) << produtos.dump().substr(0, 300);
        return;
    }
    bool found = false;
    for (const json &p : produtos)
        found = found || p["nome"] == want;
    EXPECT_TRUE(found) << GetParam().termo;
}

// "%" and "_" are SQL LIKE wildcards: taken as such they would match nearly every name, so "%"
// must find the name that contains it and "_" nothing. An empty term finds no product, unlike the
// customer and employee searches, where it lists all.
INSTANTIATE_TEST_SUITE_P(Catalogue, ProductSearch,
                         ::testing::Values(SearchCase{"acucar", "Açúcar Refinado 1kg"},
                                           SearchCase{"AÇÚCAR", "Açúcar Cristal 2kg"},
                                           SearchCase{"pao de", "Pão de Queijo"},
                                           SearchCase{"  feijão preto ", "Feijão Preto 1kg"},
                                           SearchCase{"%", "Álcool 70% 1L"}, SearchCase{"_", ""}, SearchCase{"", ""},
                                           SearchCase{"nada disso existe", ""}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(Catalogue, SearchByExactBarCodeAndLimit)
{
    json all = allProducts();
    // A code held by one product finds exactly it; a shared code finds both.
    std::map<std::string, std::vector<int>> byCode;
    for (const json &p : all)
        byCode[p["codbrras"]].push_back(p["cod"]);
    int shared = 0;
    // The counter moves only for codes held by two products, because && skips the increment
    // otherwise. The first two such codes are searched and the rest just counted: with five pairs
    // it ends at 5 after two searches.
    for (const auto &[code, cods] : byCode) {
        if (cods.size() == 2 && shared++ < 2) {
            json found = call("pdv.buscarProdutos", {{"termo", code}, {"limite", 50}})["data"]["produtos"];
            ASSERT_EQ(found.size(), 2u) << code;
            EXPECT_EQ(found[0]["codbrras"], code);
        }
    }
    EXPECT_GE(shared, 2);
    // This product must have a bar code of its own; if the demo data gave it a shared one, the
    // search below would return two.
    const json &one = all[17];
    json found = call("pdv.buscarProdutos", {{"termo", one["codbrras"]}, {"limite", 50}})["data"]["produtos"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["cod"], one["cod"]);
    // A part of a bar code is not a bar code.
    std::string part = one["codbrras"].get<std::string>().substr(0, 12);
    EXPECT_TRUE(call("pdv.buscarProdutos", {{"termo", part}})["data"]["produtos"].empty());

    // Relies on more than 50 products matching "a", so that the limit and not the data decides the
    // size.
    EXPECT_EQ(call("pdv.buscarProdutos", {{"termo", "a"}, {"limite", 3}})["data"]["produtos"].size(), 3u);
    EXPECT_EQ(call("pdv.buscarProdutos", {{"termo", "a"}})["data"]["produtos"].size(), 50u) << "limit defaults to 50";
}

TEST_F(Catalogue, PriceTablesOfAProduct)
{
    json all = allProducts();
    int withTables = 0;
    for (size_t i = 0; i < 8; ++i) {
        const json &p = all[i];
        json items = call("produto.listarprecos", {{"codprd", p["cod"]}})["data"]["items"];
        ASSERT_FALSE(items.empty());
        // The first entry is the product's own price, marked by a null table code; those after it
        // belong to price tables and must be cheaper.
        EXPECT_TRUE(items[0]["codtbprc"].is_null());
        EXPECT_EQ(cents(items[0]["vlrprc"]), cents(p["vlrvnd"]));
        std::set<int> cods;
        for (const json &e : items)
            cods.insert(e["cod"].get<int>());
        EXPECT_EQ(cods.size(), items.size()) << "entry codes are unique";
        for (size_t k = 1; k < items.size(); ++k) {
            EXPECT_TRUE(items[k]["codtbprc"].is_number_integer());
            EXPECT_GT(cents(items[k]["vlrprc"]), 0);
            EXPECT_LT(cents(items[k]["vlrprc"]), cents(p["vlrvnd"]));
            ++withTables;
        }
    }
    // Without this the inner loop could pass by never running. It counts table prices, not
    // products.
    EXPECT_GT(withTables, 0);
    json refused = call("produto.listarprecos", {{"codprd", 99999}});
    EXPECT_EQ(refused["message"], "Produto 99999 não encontrado");
}

TEST_F(Catalogue, ParametersFormsAndTerms)
{
    json par = call("pdv.carregarParametros")["data"]["parametros"];
    EXPECT_GT(par["idclientepadrao"].get<int>(), 0);
    EXPECT_EQ(par["nomeclipadrao"], "Consumidor Final");
    EXPECT_TRUE(par["trvcarteira"].is_boolean());
    EXPECT_TRUE(par["trvboleto"].is_boolean());
    EXPECT_TRUE(par["idlcstq"].is_number_integer());

    json formas = call("pdv.listarFormasPgto")["data"]["formas"];
    std::set<std::string> abvs;
    for (const json &f : formas) {
        abvs.insert(f["abv"]);
        EXPECT_EQ(f["cor"].get<std::string>().front(), '#');
        EXPECT_TRUE(f["tipolnc"] == 0 || f["tipolnc"] == 1);
    }
    // Comparing whole sets fails on a missing form as well as on an extra one, in whatever order
    // they arrive.
    EXPECT_EQ(abvs, (std::set<std::string>{"DIN", "CC", "CD", "CART", "BOL", "PIX"}));
    json prazos = call("pdv.listarPrazosPgto")["data"]["prazos"];
    EXPECT_EQ(prazos.size(), 3u);
    EXPECT_TRUE(prazos[0].contains("cod") && prazos[0].contains("nome"));
}

TEST_F(Catalogue, CustomersByNameCpfOrTelephone)
{
    json all = call("pdv.buscarCliente", {{"termo", ""}})["data"]["clientes"];
    ASSERT_EQ(all.size(), 50u);
    int locked = 0;
    // Points into the list above, which must therefore stay alive and unchanged until the last
    // use.
    const json *person = nullptr;
    for (const json &c : all) {
        // A customer with both locks counts once.
        locked += (c["trvcarteira"] == true || c["trvboleto"] == true) ? 1 : 0;
        if (!person && !c["doc"].get<std::string>().empty())
            person = &c;
    }
    EXPECT_GT(locked, 3);
    ASSERT_NE(person, nullptr);
    std::string cpf = (*person)["doc"];
    std::string fone = (*person)["fone"];
    std::string cpfDigits, foneDigits;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    for (char ch : cpf)
        if (isdigit(static_cast<unsigned char>(ch)))
            cpfDigits += ch;
    for (char ch : fone)
        if (isdigit(static_cast<unsigned char>(ch)))
            foneDigits += ch;
    // The same customer must be found by the document as stored, by its digits alone, by the
    // telephone without its first two digits, and by the telephone as stored.
    for (const std::string &termo : {cpf, cpfDigits, foneDigits.substr(2), fone}) {
        json found = call("pdv.buscarCliente", {{"termo", termo}})["data"]["clientes"];
        bool hit = false;
        // Other customers may match too, so it is enough that this one is among the results.
        for (const json &c : found)
            hit = hit || c["cod"] == (*person)["cod"];
        EXPECT_TRUE(hit) << termo;
    }
    // Upper case without the accent must still find the names written "João".
    json byName = call("pdv.buscarCliente", {{"termo", "JOAO"}})["data"]["clientes"];
    ASSERT_FALSE(byName.empty());
    for (const json &c : byName)
        EXPECT_EQ(c["nome"].get<std::string>().rfind("João", 0), 0u) << c["nome"];
}

TEST_F(Catalogue, EmployeesEmptyTermListsAll)
{
    json all = call("pdv.buscarFuncionarios", {{"termo", ""}})["data"]["funcionarios"];
    EXPECT_EQ(all.size(), 10u);
    // A lower-case term with its accent must find exactly one of the ten employees.
    json some = call("pdv.buscarFuncionarios", {{"termo", "gláucia"}})["data"]["funcionarios"];
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0]["nome"], "Gláucia Moreira");
    EXPECT_FALSE(some[0]["cpf"].get<std::string>().empty());
}
