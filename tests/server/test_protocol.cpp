// The wire: envelopes, bad input, line limits, login, tokens and idle sessions.
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace movira::test;

namespace {

// One row of the bad-input table. The name becomes the test's suffix through the lambda at the end
// of the instantiation, so it must be unique and use only characters GoogleTest accepts in a name.
// The expected text is a fragment of the reply message, not the whole of it.
struct BadInput {
    const char *name;
    std::string bytes; // one line, line feed included
    const char *messagePart;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failure would show the raw bytes of the struct instead of the row's name.
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

// All rows share one server, started before the first row and deleted after the last. Each row
// opens its own connection and logs in, so a row must not leave behind server state that another
// row would notice.
class BadInputTest : public ::testing::TestWithParam<BadInput> {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() { delete s_server; }
    static TestServer *s_server;
};
TestServer *BadInputTest::s_server = nullptr;

} // namespace

TEST_P(BadInputTest, OneErrorReplyAndTheConnectionStaysUsable)
{
    LineClient c(s_server->port());
    ASSERT_TRUE(isOk(c.login()));
    // Copied because the parameter is constant and the placeholder is replaced in place: a token
    // is only known after this row's login.
    std::string bytes = GetParam().bytes;
    // Rows written with a placeholder get the live token.
    if (auto at = bytes.find("@TOKEN@"); at != std::string::npos)
        bytes.replace(at, 7, c.token());
    ASSERT_TRUE(c.sendRaw(bytes));
    // Checked before it is dereferenced, so a closed connection or a missing reply fails this row
    // with a clear assertion instead of reading an empty optional.
    auto line = c.readLine();
    ASSERT_TRUE(line.has_value());
    json reply = json::parse(*line);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply["message"].get<std::string>().find(GetParam().messagePart), std::string::npos)
        << reply["message"];
    // The very next line is answered normally.
    json ping = c.call("pdv.ping");
    // An ok status alone would not show that the login survived, since a ping without a session is
    // also ok. The valid flag shows that the bad line left the session in place.
    ASSERT_TRUE(isOk(ping));
    EXPECT_EQ(ping["data"]["valid"], true);
}

// The rows go from text that does not parse, through JSON of the wrong shape, to wrong command
// parameters. DeeplyNested sends 200,000 brackets, which is below the default line limit, so the
// expected answer is the one about the JSON object and not the one about size. Rows with an empty
// or made-up token test the session check itself and so do without the placeholder.
INSTANTIATE_TEST_SUITE_P(
    Wire, BadInputTest,
    ::testing::Values(
        BadInput{"NotJson", "ERRO\n", "não é JSON"},
        BadInput{"TruncatedJson", "{\"command\":\"pdv.ping\"\n", "não é JSON"},
        BadInput{"InvalidUtf8", "{\"command\":\"pdv.p\xff\xfe\",\"data\":{},\"token\":\"\"}\n", "não é JSON"},
        BadInput{"Array", "[1,2,3]\n", "objeto JSON"},
        BadInput{"Number", "42\n", "objeto JSON"},
        BadInput{"DeeplyNested", std::string(100000, '[') + std::string(100000, ']') + "\n", "objeto JSON"},
        BadInput{"EmptyLine", "\n", "Requisição vazia"},
        BadInput{"BlankLineCrLf", "  \r\n", "Requisição vazia"},
        BadInput{"NoCommand", "{\"data\":{},\"token\":\"\"}\n", "\"command\""},
        BadInput{"CommandNotText", "{\"command\":5,\"data\":{},\"token\":\"\"}\n", "\"command\""},
        BadInput{"DataNotObject", "{\"command\":\"caixa.listar\",\"data\":[1],\"token\":\"@TOKEN@\"}\n", "\"data\""},
        BadInput{"TokenNotText", "{\"command\":\"caixa.listar\",\"data\":{},\"token\":7}\n", "\"token\""},
        BadInput{"UnknownCommand", "{\"command\":\"pdv.apagarTudo\",\"data\":{},\"token\":\"@TOKEN@\"}\n",
                 "Comando desconhecido: pdv.apagarTudo"},
        BadInput{"NoToken", "{\"command\":\"caixa.listar\",\"data\":{}}\n", "Sessão inválida"},
        BadInput{"UnknownToken", "{\"command\":\"caixa.listar\",\"data\":{},\"token\":\"0123456789abcdef0123456789abcdef\"}\n",
                 "Sessão inválida"},
        BadInput{"TextForInteger", "{\"command\":\"pdv.obterVenda\",\"data\":{\"codvnd\":\"1\"},\"token\":\"@TOKEN@\"}\n",
                 "Parâmetro inválido: codvnd"},
        BadInput{"FractionForInteger", "{\"command\":\"pdv.obterVenda\",\"data\":{\"codvnd\":1.5},\"token\":\"@TOKEN@\"}\n",
                 "Parâmetro inválido: codvnd"},
        BadInput{"MissingParameter", "{\"command\":\"pdv.obterVenda\",\"data\":{},\"token\":\"@TOKEN@\"}\n",
                 "Parâmetro obrigatório ausente: codvnd"},
        BadInput{"HugeNumber", "{\"command\":\"pdv.sangria\",\"data\":{\"valor\":1e308,\"hist\":\"\",\"codctrlcx\":1,\"senha\":\"\"},\"token\":\"@TOKEN@\"}\n",
                 "Parâmetro inválido: valor"},
        BadInput{"LoginWithoutPassword", "{\"command\":\"auth.login\",\"data\":{\"login\":\"caixa\",\"empresa_cod\":1},\"token\":\"\"}\n",
                 "Parâmetro obrigatório ausente: senha"}),
    [](const auto &info) { return std::string(info.param.name); });

// Both requests go out in a single send, so the server has to split its input at line feeds and
// keep what follows the first one. A carriage return before the line feed must not count as part
// of the request.
TEST(Wire, CarriageReturnIsIgnoredAndTwoLinesInOneSegmentGetTwoRepliesInOrder)
{
    TestServer server;
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    std::string two = json{{"command", "pdv.ping"}, {"data", json::object()}, {"token", c.token()}}.dump() + "\r\n" +
                      json{{"command", "caixa.listar"}, {"data", json::object()}, {"token", c.token()}}.dump() + "\n";
    ASSERT_TRUE(c.sendRaw(two));
    json first = json::parse(*c.readLine());
    json second = json::parse(*c.readLine());
    // The two replies are told apart by their shape: a ping carries "valid" and the register list
    // carries "items". Swapped replies would fail both checks.
    EXPECT_TRUE(first["data"].contains("valid"));
    EXPECT_TRUE(second["data"].contains("items"));
}

TEST(Wire, DataMayBeAbsentOrNull)
{
    TestServer server;
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    // The empty string leaves the "data" key out altogether, the other one sends it as null. Both
    // must count as no parameters, unlike the list in the DataNotObject row, which is refused.
    for (const char *dataPart : {"", ",\"data\":null"}) {
        std::string line = std::string("{\"command\":\"caixa.listar\"") + dataPart + ",\"token\":\"" + c.token() + "\"}\n";
        ASSERT_TRUE(c.sendRaw(line));
        json reply = json::parse(*c.readLine());
        EXPECT_TRUE(isOk(reply)) << dataPart;
    }
}

TEST(Wire, OverLongLineGetsAnErrorThenTheConnectionCloses)
{
    // A small limit keeps the test light; the default limit is checked below with a real megabyte.
    TestServer server(std::chrono::seconds(3600), 4096);
    {
        LineClient c(server.port());
        // With 10,000 bytes against a limit of 4096 and no line end, the server has to answer from
        // the amount buffered so far. Waiting for the line feed would leave the read below without
        // a reply.
        ASSERT_TRUE(c.sendRaw(std::string(10000, 'x'))); // no line feed at all
        json reply = json::parse(*c.readLine());
        EXPECT_EQ(reply["status"], "error");
        EXPECT_EQ(reply["message"], "Requisição muito grande");
        // After an over-long line the connection ends, unlike the bad inputs above, which leave it
        // usable.
        EXPECT_TRUE(c.waitClosed());
    }
    {
        LineClient c(server.port());
        // This is valid JSON for a known command, so size is the only ground for refusal. The 5000
        // filler characters alone exceed 4096.
        std::string big = "{\"command\":\"pdv.ping\",\"data\":{\"x\":\"" + std::string(5000, 'y') + "\"}}\n";
        ASSERT_TRUE(c.sendRaw(big)); // a complete line, but too long
        json reply = json::parse(*c.readLine());
        EXPECT_EQ(reply["message"], "Requisição muito grande");
        EXPECT_TRUE(c.waitClosed());
    }
    // The server goes on serving others.
    LineClient other(server.port());
    EXPECT_TRUE(isOk(other.login()));
}

TEST(Wire, DefaultLimitIsOneMebibyte)
{
    TestServer server;
    LineClient under(server.port());
    // 900 * 1024 is 921,600 bytes, and the JSON around it adds only a few dozen, so the line stays
    // below the 1,048,576 of one mebibyte. The empty token is enough because a ping is answered
    // without a session.
    std::string filler(900 * 1024, 'a');
    json req = {{"command", "pdv.ping"}, {"data", {{"x", filler}}}, {"token", ""}};
    ASSERT_TRUE(under.sendRaw(req.dump() + "\n"));
    EXPECT_TRUE(isOk(json::parse(*under.readLine()))) << "a line under the limit is served";

    LineClient over(server.port());
    // 1,048,586 characters before the line feed, ten over the limit. The text is not JSON either,
    // so the expected message also shows that size is judged before the content.
    ASSERT_TRUE(over.sendRaw(std::string(1024 * 1024 + 10, 'z') + "\n"));
    json reply = json::parse(*over.readLine());
    EXPECT_EQ(reply["message"], "Requisição muito grande");
    EXPECT_TRUE(over.waitClosed());
}

// One refused login. Here the message is compared in full, while the bad-input rows above look for
// a fragment.
struct LoginCase {
    const char *name;
    json data;
    const char *message;
};

void PrintTo(const LoginCase &c, std::ostream *os) { *os << c.name; }

// One server serves all rows. This works because the rows are refused logins sent over separate
// connections and so do not build on each other.
class LoginRefusalTest : public ::testing::TestWithParam<LoginCase> {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() { delete s_server; }
    static TestServer *s_server;
};
TestServer *LoginRefusalTest::s_server = nullptr;

TEST_P(LoginRefusalTest, RefusedWithItsMessageAndNoToken)
{
    LineClient c(s_server->port());
    json reply = c.request("auth.login", GetParam().data, "");
    EXPECT_EQ(reply["status"], "error");
    EXPECT_EQ(reply["message"], GetParam().message);
    // Reading a missing key of a non-constant json object yields null, so this holds both when
    // "data" is null and when it is absent. Either way no token was handed out.
    EXPECT_TRUE(reply["data"].is_null());
}

// A wrong password, an empty one and an unknown user expect the same text, so the reply does not
// tell which part was wrong. Database names with a path or a quote get the invalid-name message,
// whereas "outra" is well formed and gets the not-found message, which shows that the form is
// checked separately from existence.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginRefusalTest,
    ::testing::Values(
        LoginCase{"WrongPassword", {{"login", "caixa"}, {"senha", "12345"}, {"empresa_cod", 1}}, "Usuário ou senha inválidos"},
        LoginCase{"EmptyPassword", {{"login", "caixa"}, {"senha", ""}, {"empresa_cod", 1}}, "Usuário ou senha inválidos"},
        LoginCase{"UnknownUser", {{"login", "gerente"}, {"senha", "1234"}, {"empresa_cod", 1}}, "Usuário ou senha inválidos"},
        LoginCase{"UnknownCompany", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 2}}, "Empresa 2 não encontrada"},
        LoginCase{"PathInDbName",
                  {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "movira"}, {"dbname", "../demo"}},
                  "Nome de banco de dados inválido"},
        LoginCase{"QuoteInDbName",
                  {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "movira"}, {"dbname", "demo'--"}},
                  "Nome de banco de dados inválido"},
        LoginCase{"UnknownDb",
                  {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "movira"}, {"dbname", "outra"}},
                  "Banco de dados não encontrado: outra"},
        LoginCase{"WrongDbUser",
                  {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "root"}, {"dbname", "demo"}},
                  "Usuário do banco de dados inválido para demo"},
        LoginCase{"CompanyAsText", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", "1"}},
                  "Parâmetro inválido: empresa_cod"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Login, ReplyCarriesTokenUserAndCompany)
{
    TestServer server;
    LineClient c(server.port());
    json reply = c.login();
    ASSERT_TRUE(isOk(reply)) << reply;
    EXPECT_EQ(reply["data"]["usuario"]["cod"], 1);
    EXPECT_EQ(reply["data"]["usuario"]["nome"], "Ana Beatriz Sá");
    // The cashier is also the employee of the same code, so a sale recorded with the user's code as its
    // seller names the person who sold.
    json employees = c.call("pdv.buscarFuncionarios", {{"termo", ""}})["data"]["funcionarios"];
    // The loop gathers over the whole list because the position of the employee is not fixed. Code
    // and name must match in the same entry.
    bool same = false;
    for (const json &f : employees)
        same = same || (f["cod"] == reply["data"]["usuario"]["cod"] && f["nome"] == reply["data"]["usuario"]["nome"]);
    EXPECT_TRUE(same) << employees;
    EXPECT_EQ(reply["data"]["empresa"]["nome"], "Mercadinho Boa Vista");
    // 128 random bits as hexadecimal; every login a new one.
    std::set<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        LineClient other(server.port());
        json r = other.login();
        std::string t = r["data"]["token"];
        EXPECT_TRUE(std::regex_match(t, std::regex("[0-9a-f]{32}"))) << t;
        tokens.insert(t);
    }
    // A set drops duplicates, so five entries after five logins mean that no token was repeated.
    EXPECT_EQ(tokens.size(), 5u);
    // Naming the database explicitly reaches the same company; only one of the two given means the default.
    json named = c.request("auth.login",
                           {{"login", " caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "movira"}, {"dbname", "demo"}},
                           "");
    EXPECT_EQ(named["message"], "Usuário ou senha inválidos") << "the login is not trimmed by the server";
    // Upper case is accepted although the leading space above was not: the login is compared
    // without regard to case, but as typed otherwise.
    named = c.request("auth.login",
                      {{"login", "CAIXA"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", "movira"}, {"dbname", "demo"}}, "");
    EXPECT_TRUE(isOk(named)) << named;
    // The name "outra" is refused when a database user comes with it, as the UnknownDb row shows.
    // Success here therefore means that the lone name was ignored and the default database used.
    json half = c.request("auth.login",
                          {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", "outra"}}, "");
    EXPECT_TRUE(isOk(half)) << half;
}

TEST(Session, IdleSessionExpiresAndActivityKeepsItAlive)
{
    TestServer server(std::chrono::seconds(600));
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    // Heartbeats inside the idle window keep the session.
    for (int i = 0; i < 3; ++i) {
        // Three steps of 500 s make 1500 s, far beyond the 600 s window, while no single gap
        // exceeds it. The session only lasts if each ping restarts the idle time.
        server.advance(std::chrono::seconds(500));
        EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], true) << "after " << (i + 1) * 500 << " s";
    }
    EXPECT_TRUE(isOk(c.call("caixa.listar")));
    // One second past the window, counted from the register list just above, which was the last
    // use.
    server.advance(std::chrono::seconds(601));
    json ping = c.call("pdv.ping");
    // For an expired session the ping still succeeds and reports the state in its data, whereas
    // other commands such as the register list are refused with an error. A client can thus ask
    // without having to handle a failure.
    EXPECT_TRUE(isOk(ping));
    EXPECT_EQ(ping["data"]["valid"], false);
    json refused = c.call("caixa.listar");
    EXPECT_EQ(refused["status"], "error");
    EXPECT_EQ(refused["message"], "Sessão inválida ou expirada. Faça login novamente.");
    // A new login works and yields a new, valid token.
    std::string old = c.token();
    ASSERT_TRUE(isOk(c.login()));
    EXPECT_NE(c.token(), old);
    EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], true);
}

// A restart of the server within the idle time keeps the session: the terminal that reconnects with its
// token carries on without a new login. Use keeps it alive across restarts; idleness ends it.
TEST(Session, SurvivesARestartWithinTheIdleTime)
{
    TestServer server(std::chrono::seconds(600));
    std::string token;
    {
        LineClient c(server.port());
        ASSERT_TRUE(isOk(c.login()));
        token = c.token();
        server.advance(std::chrono::seconds(500));
        EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], true);
    }
    server.restart();
    server.advance(std::chrono::seconds(500)); // 1000 s after the login, 500 s after its last use
    {
        LineClient c(server.port());
        c.setToken(token);
        // Passes only if the time of the last use outlives the restart along with the session.
        // Counted from the login, the 1000 s would already exceed the 600 s window.
        EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], true);
        json caixas = c.call("caixa.listar");
        EXPECT_TRUE(isOk(caixas)) << caixas;
    }
    server.restart();
    server.advance(std::chrono::seconds(601));
    {
        LineClient c(server.port());
        // The new client has not logged in, so it is given the token by hand, as a reconnecting
        // terminal would present it.
        c.setToken(token);
        EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], false);
        json refused = c.call("caixa.listar");
        EXPECT_EQ(refused["message"], "Sessão inválida ou expirada. Faça login novamente.");
    }
    // Expired, it stays expired after another restart.
    server.restart();
    LineClient c(server.port());
    c.setToken(token);
    EXPECT_EQ(c.call("pdv.ping")["data"]["valid"], false);
}

// The session file holds a hash of each token, never the token itself: whoever reads the file cannot
// act as a logged-in terminal.
TEST(Session, StoredTokensAreHashed)
{
    TestServer server;
    LineClient c(server.port());
    ASSERT_TRUE(isOk(c.login()));
    const std::filesystem::path dir = server.dataDir();
    std::string bytes;
    if (onPostgres()) {
        // Every stored column of every session, as whoever reads the table sees them.
        auto db = server.openDb();
        // The columns are joined into one string per session so that a single search covers them
        // all. The numeric ones need the cast to text first.
        auto st = db->prepare("SELECT token_hash || dbname || codusu::text || nome || expira_ms::text "
                              "FROM movirasrv_sessoes.sessao");
        while (st.step())
            bytes += st.getText(0);
    }
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        // A search anchored at position 0 is a prefix test. Files whose names go on after
        // "sessoes.db" are read too, so data held beside the main file is also searched.
        if (entry.path().filename().string().rfind("sessoes.db", 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string hash = movira::SessionFile::tokenHash(c.token());
    // This check gives the next one its meaning: if nothing had been gathered, the token would be
    // absent as well. Finding the hash proves that the session's data was really read.
    EXPECT_NE(bytes.find(hash), std::string::npos) << "the session is stored";
    EXPECT_EQ(bytes.find(c.token()), std::string::npos) << "the token is not";
    // Rules out a hash function that returns its input.
    EXPECT_NE(hash, c.token());
}

TEST(Session, PingWithEmptyOrUnknownTokenIsOkButNotValid)
{
    TestServer server;
    LineClient c(server.port());
    // Three kinds of useless token: none, one of the wrong length, and one with the right form
    // that was not issued. All get the same ok reply with a false flag.
    for (const char *token : {"", "abc", "0123456789abcdef0123456789abcdef"}) {
        json r = c.request("pdv.ping", json::object(), token);
        EXPECT_TRUE(isOk(r));
        EXPECT_EQ(r["data"]["valid"], false) << token;
    }
}
