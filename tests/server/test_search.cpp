// Product and customer search over the full-text indexes: the same answers as the plain scan it
// replaced, indexes that follow every change of the tables, and databases made before the indexes.
#include "SearchTerms.h"
#include "ServerTestSupport.h"

#include "server/Db.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

using namespace movira::test;
using movira::Db;

namespace {

// The fold the scan used: ASCII in lower case and the Latin-1 letters without their accents.
std::string latin1Fold(std::string_view text)
{
    // Indexed by the low six bits of the byte that follows 0xC3 in UTF-8. For "ã" (C3 A3), 0xA3 &
    // 0x3F is 35, the fourth entry of the third row: 'a'. A \0 entry marks a character with no
    // plain letter, such as "×" (index 23).
    static const char *table = "aaaaaaaceeeeiiii"
                               "dnooooo\0ouuuuy\0s"
                               "aaaaaaaceeeeiiii"
                               "dnooooo\0ouuuuy\0y";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be signed: bytes from 0x80 up would then be negative,
        // pass the ASCII test below and reach tolower out of its range.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::tolower(c));
        } else if (c == 0xC3 && i + 1 < text.size() && table[(static_cast<unsigned char>(text[i + 1]) & 0x3F)]) {
            out += table[static_cast<unsigned char>(text[i + 1]) & 0x3F];
            ++i;
        } else {
            // Anything else passes through byte by byte, so "º" (C2 BA) stays as it is, and so
            // does a C3 pair whose entry is \0 or a C3 that ends the text.
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Builds a "contains" pattern from the folded text. A typed wildcard is escaped so that it matches
// itself: "50%" becomes "%50\%%", which works only in a query that says ESCAPE '\'. An empty text
// gives "%%", which matches every key that is not NULL.
std::string likeText(const std::string &termo)
{
    std::string out = "%";
    for (char c : latin1Fold(termo)) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

std::string trimmed(std::string s)
{
    // With nothing but spaces, find_first_not_of gives npos and the whole text is erased; below,
    // npos + 1 wraps to 0, so erasing the empty text is still valid.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The scan as it was: the reference the indexed search must agree with on the demo data.
std::vector<int64_t> scannedProducts(Db &db, const std::string &raw, int64_t limite)
{
    const std::string termo = trimmed(raw);
    if (termo.empty())
        return {};
    // A text of up to 12 digits is also a product's own code (what a shop-scale label carries).
    int64_t codigo = -1;
    // The length limit also keeps stoll from overflowing. "007" gives code 7; a 13-digit text can
    // match as a bar code or within a name, but leaves codigo at -1.
    if (termo.size() <= 12 && termo.find_first_not_of("0123456789") == std::string::npos)
        codigo = std::stoll(termo);
    // An exact bar code ranks first, then the product's own code, then names by their folded key.
    // The final cod settles equal names, without which two correct searches could list them
    // differently.
    auto st = db.prepare("SELECT cod FROM produto WHERE ativo = 1 AND (codbrras = ? OR cod = ? OR "
                         "nome_busca LIKE ? ESCAPE '\\') "
                         "ORDER BY (codbrras = ?) DESC, (cod = ?) DESC, nome_busca, cod LIMIT ?");
    st.bind(1, termo).bind(2, codigo).bind(3, likeText(termo)).bind(4, termo).bind(5, codigo).bind(6, limite);
    std::vector<int64_t> cods;
    while (st.step())
        cods.push_back(st.getInt(0));
    return cods;
}

std::vector<int64_t> scannedCustomers(Db &db, const std::string &raw)
{
    const std::string termo = trimmed(raw);
    std::string digits;
    for (char c : termo)
        if (c >= '0' && c <= '9')
            digits += c;
    // Digits count only from three up: "222.33" searches for "%22233%". Below that, the pattern is
    // one control character with no wildcard, so the two digit columns match nothing and the name
    // alone decides.
    std::string digitsLike = digits.size() >= 3 ? "%" + digits + "%" : std::string("\x01");
    // Whole lists are compared, so the cap of 50 and the tie-break on cod are part of what the
    // server's answer must agree with.
    auto st = db.prepare("SELECT cod FROM cliente WHERE nome_busca LIKE ? ESCAPE '\\' OR doc_digitos LIKE ? "
                         "OR fone_digitos LIKE ? ORDER BY nome_busca, cod LIMIT 50");
    st.bind(1, likeText(termo)).bind(2, digitsLike).bind(3, digitsLike);
    std::vector<int64_t> cods;
    while (st.step())
        cods.push_back(st.getInt(0));
    return cods;
}

// Keeps the order of the reply, which is what the comparisons check. A missing list reads as JSON
// null and yields no codes, so a refused request would look like an empty result unless the status
// is checked too.
std::vector<int64_t> codsOf(const json &list)
{
    std::vector<int64_t> cods;
    for (const json &item : list)
        cods.push_back(item["cod"].get<int64_t>());
    return cods;
}

// One server serves all tests of a suite, while each test gets its own logged-in client and its
// own database connection for the reference queries. Tests here must leave the tables unchanged,
// or the ones after them see the difference. A suite derived from this class runs the static setup
// again and so gets a fresh server.
class Search : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() { delete s_server; }
    void SetUp() override
    {
        m_client = std::make_unique<LineClient>(s_server->port());
        ASSERT_TRUE(isOk(m_client->login()));
        m_db = s_server->openDb();
    }
    json call(const std::string &cmd, const json &data) { return m_client->call(cmd, data); }
    std::string barCodeOf(int64_t cod)
    {
        auto st = m_db->prepare("SELECT codbrras FROM produto WHERE cod = ?");
        EXPECT_TRUE(st.bind(1, cod).step());
        return st.getText(0);
    }

    static TestServer *s_server;
    std::unique_ptr<LineClient> m_client;
    std::unique_ptr<Db> m_db;
};
TestServer *Search::s_server = nullptr;

TEST_F(Search, DemoKeysAreTheOldFold)
{
    // The reference below folds what is typed the old way; it holds because every demo name keeps its key.
    for (const char *table : {"produto", "cliente", "funcionario"}) {
        auto st = m_db->prepare(std::string("SELECT nome, nome_busca FROM ") + table);
        int rows = 0;
        while (st.step()) {
            EXPECT_EQ(st.getText(1), latin1Fold(st.getText(0))) << table;
            ++rows;
        }
        // Without a minimum of rows, an empty table would pass with no key compared.
        EXPECT_GT(rows, 5) << table;
    }
}

class SearchAsBefore : public Search, public ::testing::WithParamInterface<const char *> {};

TEST_P(SearchAsBefore, ProductsInTheSameOrder)
{
    const std::string termo = GetParam();
    // The short limit checks that rows are ranked before the list is cut: a search that cut first
    // could return the wrong seven even if it sorted them afterwards.
    for (int64_t limite : {50, 7}) {
        json reply = call("pdv.buscarProdutos", {{"termo", termo}, {"limite", limite}});
        ASSERT_TRUE(isOk(reply)) << reply.dump();
        EXPECT_EQ(codsOf(reply["data"]["produtos"]), scannedProducts(*m_db, termo, limite))
            << '"' << termo << "\" limite " << limite;
    }
}

TEST_P(SearchAsBefore, CustomersInTheSameOrder)
{
    const std::string termo = GetParam();
    json reply = call("pdv.buscarCliente", {{"termo", termo}});
    ASSERT_TRUE(isOk(reply)) << reply.dump();
    EXPECT_EQ(codsOf(reply["data"]["clientes"]), scannedCustomers(*m_db, termo)) << '"' << termo << '"';
}

// Tests are named by index because gtest accepts only letters, digits and underscores in a name,
// which rules out terms with spaces or accents.
INSTANTIATE_TEST_SUITE_P(
    Terms, SearchAsBefore,
    ::testing::ValuesIn(searchTerms()),
    [](const auto &info) { return "Term" + std::to_string(info.index); });

TEST_F(Search, BarCodesComeFirst)
{
    // A code shared by two products finds both, in name order, ahead of anything else.
    auto shared = m_db->prepare("SELECT codbrras FROM produto GROUP BY codbrras HAVING count(*) = 2 LIMIT 1");
    // Exactly two products share this code, which is what lets the last check expect two results.
    ASSERT_TRUE(shared.step());
    const std::string code = shared.getText(0);
    // Besides full bar codes, pieces of one are searched: the reference matches a bar code only
    // when whole, and takes a piece of up to 12 digits as a possible product code.
    for (const std::string &termo : {code, barCodeOf(18), barCodeOf(18).substr(0, 12), barCodeOf(18).substr(3, 5)}) {
        json reply = call("pdv.buscarProdutos", {{"termo", termo}, {"limite", 50}});
        EXPECT_EQ(codsOf(reply["data"]["produtos"]), scannedProducts(*m_db, termo, 50)) << termo;
    }
    EXPECT_EQ(call("pdv.buscarProdutos", {{"termo", code}})["data"]["produtos"].size(), 2u);
}

TEST_F(Search, TextsWithNulsAreAnswered)
{
    // A NUL cannot end the index's query early: it is dropped, and the rest is searched.
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length; without it, the text would end at its first
    // NUL. "\0\0\0"s has nothing left to search once the NULs are dropped, and must still get an
    // ok reply.
    for (const std::string &termo : {"pao\0 de"s, "\0\0\0"s, "p\xC3\xA3o\0"s, "\0" + barCodeOf(18)}) {
        for (const char *command : {"pdv.buscarProdutos", "pdv.buscarCliente"}) {
            json reply = call(command, {{"termo", termo}});
            EXPECT_TRUE(isOk(reply)) << command << ": " << reply.dump();
        }
    }
    json found = call("pdv.buscarProdutos", {{"termo", "p\xC3\xA3o\0 de"s}});
    // The reference is given the text without the NUL, so equal lists show that the " de" after it
    // was searched too.
    EXPECT_EQ(codsOf(found["data"]["produtos"]), scannedProducts(*m_db, "pão de", 50));
}

// Changes written straight to the tables (as any other program on the database would) reach the
// indexes through their triggers.
TEST(SearchIndex, FollowsInsertsUpdatesAndDeletes)
{
    // A server of its own, since this test changes the tables that the Search fixture shares.
    TestServer server;
    LineClient client(server.port());
    ASSERT_TRUE(isOk(client.login()));
    auto names = [&](const std::string &termo) {
        std::vector<std::string> out;
        const json reply = client.call("pdv.buscarProdutos", {{"termo", termo}});
        for (const json &p : reply["data"]["produtos"])
            out.push_back(p["nome"]);
        return out;
    };
    auto customers = [&](const std::string &termo) {
        return codsOf(client.call("pdv.buscarCliente", {{"termo", termo}})["data"]["clientes"]);
    };
    using Names = std::vector<std::string>;
    using Cods = std::vector<int64_t>;
    auto owned = server.openDb();
    Db &db = *owned;

    db.exec("INSERT INTO produto(cod, codgrupo, nome, nome_busca, vlrvnd, codund, codbrras) "
            "VALUES (9001, 1, 'Guaraná Jesus 2L', 'guarana jesus 2l', 899, 'UN', '7890000090017')");
    EXPECT_EQ(names("JESUS"), Names{"Guaraná Jesus 2L"});
    // The key is written along with the name because no server code runs here to fold it.
    db.exec("UPDATE produto SET nome = 'Guaraná Antártica 2L', nome_busca = 'guarana antartica 2l' WHERE cod = 9001");
    // The old word must stop matching: an index that only added the new text would still find the
    // product by "jesus".
    EXPECT_EQ(names("jesus"), Names{});
    EXPECT_EQ(names("antártica"), Names{"Guaraná Antártica 2L"});
    db.exec("UPDATE produto SET ativo = 0 WHERE cod = 9001");
    EXPECT_EQ(names("antartica"), Names{}) << "inactive products are not sold";
    db.exec("DELETE FROM produto WHERE cod = 9001");
    EXPECT_EQ(names("antartica"), Names{});

    db.exec("INSERT INTO cliente(cod, nome, nome_busca, doc, doc_digitos, fone, fone_digitos) VALUES "
            "(9001, 'Zuleica Ávila', 'zuleica avila', '111.222.333-96', '11122233396', '', '')");
    EXPECT_EQ(customers("ÁVILA"), Cods{9001});
    // The digits 22233 lie inside 11122233396, so the match does not depend on where the
    // punctuation was typed.
    EXPECT_EQ(customers("222.33"), Cods{9001});
    db.exec("UPDATE cliente SET doc = '', doc_digitos = '', fone = '(79) 3322-1100', fone_digitos = '7933221100' "
            "WHERE cod = 9001");
    EXPECT_EQ(customers("222.33"), Cods{});
    // The digits 332211 lie inside 7933221100, while the document's digits, cleared by the same
    // update, no longer match.
    EXPECT_EQ(customers("3322-11"), Cods{9001});
    db.exec("DELETE FROM cliente WHERE cod = 9001");
    EXPECT_EQ(customers("zuleica"), Cods{});
    if (!onPostgres()) {
        // SQLite's full-text module takes this insert as a command to check the index, with an
        // inconsistency reported as an error. It yields no row, hence false. On PostgreSQL
        // produto_busca is an index and not a table, so the command has no counterpart there.
        EXPECT_EQ(db.prepare("INSERT INTO produto_busca(produto_busca) VALUES ('integrity-check')").step(), false);
        EXPECT_EQ(db.prepare("INSERT INTO cliente_busca(cliente_busca) VALUES ('integrity-check')").step(), false);
    }
}

// A database made before the indexes (or under another fold) gets them, and its keys folded again,
// when the server first opens it.
TEST(SearchIndex, BuiltForAnOlderDatabaseAtOpen)
{
    TestServer server; // the company database is opened at the first login, not before
    if (onPostgres()) {
        auto db = server.openDb();
        // Besides dropping the indexes and the mark in meta, this spoils the keys: upper case for
        // products with even codes, 'x' for every customer and employee. Rebuilding the indexes
        // alone would therefore not bring the right answers back.
        db->exec("DROP INDEX produto_busca; DROP INDEX cliente_busca; DROP INDEX produto_nome;"
                 "DELETE FROM meta WHERE chave = 'busca';"
                 "UPDATE produto SET nome_busca = upper(nome_busca) WHERE cod % 2 = 0;"
                 "UPDATE cliente SET nome_busca = 'x'; UPDATE funcionario SET nome_busca = 'x';");
        auto st = db->prepare("SELECT count(*) FROM pg_indexes WHERE schemaname = 'demo' AND indexname LIKE '%busca%'");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt(0), 0);
    } else {
        Db db((server.dataDir() / "demo.sqlite").string(), false);
        // The triggers are dropped by name because they do not go away with the search tables, and
        // before the updates, which would otherwise fire them against tables that no longer exist.
        db.exec("DROP TABLE produto_busca; DROP TABLE cliente_busca; DROP INDEX produto_nome;"
                "DROP TRIGGER produto_busca_ins; DROP TRIGGER produto_busca_upd; DROP TRIGGER produto_busca_del;"
                "DROP TRIGGER cliente_busca_ins; DROP TRIGGER cliente_busca_upd; DROP TRIGGER cliente_busca_del;"
                "DELETE FROM meta WHERE chave = 'busca';"
                "UPDATE produto SET nome_busca = upper(nome_busca) WHERE cod % 2 = 0;"
                "UPDATE cliente SET nome_busca = 'x'; UPDATE funcionario SET nome_busca = 'x';");
        auto st = db.prepare("SELECT count(*) FROM sqlite_master WHERE name LIKE '%busca%'");
        ASSERT_TRUE(st.step());
        // Confirms that the old state was really reached; with a search table or trigger left
        // behind, the checks below could pass without any rebuild.
        EXPECT_EQ(st.getInt(0), 0);
    }
    LineClient client(server.port());
    // The login has to come before the reference queries: they read nome_busca, which stays
    // spoiled until the server opens the database and folds it again.
    ASSERT_TRUE(isOk(client.login()));
    auto owned = server.openDb();
    Db &db = *owned;
    for (const char *termo : {"pão", "água", "a", "queijo"})
        EXPECT_EQ(codsOf(client.call("pdv.buscarProdutos", {{"termo", termo}})["data"]["produtos"]),
                  scannedProducts(db, termo, 50))
            << termo;
    // The empty text lists customers by name up to the cap, and "12" has too few digits to search
    // documents or phones.
    for (const char *termo : {"silva", "conceição", "", "12"})
        EXPECT_EQ(codsOf(client.call("pdv.buscarCliente", {{"termo", termo}})["data"]["clientes"]),
                  scannedCustomers(db, termo))
            << termo;
    json sellers = client.call("pdv.buscarFuncionarios", {{"termo", "a"}})["data"]["funcionarios"];
    EXPECT_FALSE(sellers.empty()) << "employees' keys are folded again too";
    auto st = db.prepare("SELECT valor FROM meta WHERE chave = 'busca'");
    ASSERT_TRUE(st.step());
    // The mark was deleted above, so the server must have written it again while opening. This
    // expected value has to change together with the one the server stores.
    EXPECT_EQ(st.getText(0), "2");
}

} // namespace
