// Argument rules of the command table, and dispatch through the real host.
#include "host/CommandTable.h"
#include "host/Host.h"
#include "tests/host/ScriptedServer.h"

#include <gtest/gtest.h>

using tarvio::host::ArgType;
using tarvio::host::CommandTable;
using tarvio::host::json;
using tarvio::host::Outcome;

namespace {

// Feeds good and bad argument objects to commands and compares the outcome with the exact error
// text, on two levels. The parameterized cases dispatch to a recording command on a bare table,
// whose run counter tells a refusal before the handler from a failure inside it. The host tests
// send similar mistakes through invoke, one of them against a scripted local server that counts
// its connections. Each test builds its own table or host, so no state carries over between them.
struct ArgCase {
    const char* name;
    json args;
    std::string error; // empty: the command runs
};

// A command with one argument of each kind, recording what it received.
struct Probe {
    CommandTable table;
    int runs = 0;
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> data;

    // The handler captures this, so a Probe has to stay where it was built: the table of a copy
    // would still write into the original.
    Probe()
    {
        // The order of the arguments shows in the errors: when the input is an array instead of an
        // object, args_not_object expects the complaint under `host`, the first one declared.
        table.add({"probe",
                   {{"host", ArgType::Text}, {"port", ArgType::Port}, {"data", ArgType::Bytes}},
                   [this](const json& args) {
                       // Counted before the arguments are read, so a handler that failed while
                       // reading them would still show as a run.
                       ++runs;
                       host = tarvio::host::textArg(args, "host");
                       port = tarvio::host::portArg(args, "port");
                       data = tarvio::host::bytesArg(args, "data");
                       return Outcome::success();
                   }});
    }
};

// The defaults are valid, so a case that replaces one value has a single fault and its error can
// only come from there.
json args(json port, json data = json::array({1, 2}), json host = "h")
{
    return {{"host", std::move(host)}, {"port", std::move(port)}, {"data", std::move(data)}};
}

std::string bad(const std::string& key, const std::string& description)
{
    return "invalid args `" + key + "` for command `probe`: " + description;
}

} // namespace

// Failure messages name the case instead of dumping its bytes.
namespace {
// GoogleTest finds this through argument-dependent lookup, so it must be in the namespace of
// ArgCase; the reopened unnamed namespace is the same one.
void PrintTo(const ArgCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class ArgRules : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgRules, CheckedBeforeTheCommandRuns)
{
    const ArgCase& c = GetParam();
    Probe probe;
    const Outcome outcome = probe.table.dispatch("probe", c.args);
    if (c.error.empty()) {
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(probe.runs, 1);
        EXPECT_EQ(probe.host, c.args["host"].get<std::string>());
        // Reading through double serves both number forms: the integer 4567 and the float 4567.0
        // each give port 4567.
        EXPECT_EQ(probe.port, static_cast<std::uint16_t>(c.args["port"].get<double>()));
        // The byte vector becomes a JSON array of numbers, so [0, 255] is compared element by
        // element, and an empty vector equals an empty array.
        EXPECT_EQ(json(probe.data), c.args["data"]);
    } else {
        ASSERT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(probe.runs, 0);
    }
}

// The limits are tested from both sides: port 65535 passes and 65536 fails, byte 255 passes and
// 256 fails with its index. A number out of range is an "invalid value", while 1.5 is an "invalid
// type" although the whole float 4567.0 is accepted. The case names become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgRules,
    ::testing::Values(
        ArgCase{"valid", args(4567, json::array({0, 255})), ""},
        ArgCase{"port_zero_and_max", args(65535, json::array()), ""},
        ArgCase{"port_whole_float", args(4567.0), ""},
        ArgCase{"extra_args_ignored", [] { json a = args(1); a["extra"] = "x"; return a; }(), ""},
        ArgCase{"port_as_text", args("4567"), bad("port", "invalid type: string \"4567\", expected u16")},
        ArgCase{"port_too_big", args(65536), bad("port", "invalid value: integer `65536`, expected u16")},
        ArgCase{"port_negative", args(-1), bad("port", "invalid value: integer `-1`, expected u16")},
        ArgCase{"port_fraction", args(1.5), bad("port", "invalid type: floating point `1.5`, expected u16")},
        ArgCase{"port_null", args(nullptr), bad("port", "invalid type: null, expected u16")},
        ArgCase{"port_bool", args(true), bad("port", "invalid type: boolean `true`, expected u16")},
        ArgCase{"port_missing", json{{"host", "h"}, {"data", json::array()}}, bad("port", "missing field `port`")},
        ArgCase{"host_number", args(1, json::array(), 12), bad("host", "invalid type: integer `12`, expected a string")},
        ArgCase{"host_object", args(1, json::array(), json::object()), bad("host", "invalid type: map, expected a string")},
        ArgCase{"data_256", args(1, json::array({1, 256})),
                bad("data", "invalid value: integer `256`, expected u8 at index 1")},
        ArgCase{"data_minus_one", args(1, json::array({-1})),
                bad("data", "invalid value: integer `-1`, expected u8 at index 0")},
        ArgCase{"data_text_element", args(1, json::array({"1"})),
                bad("data", "invalid type: string \"1\", expected u8 at index 0")},
        ArgCase{"data_not_array", args(1, "abc"), bad("data", "invalid type: string \"abc\", expected a sequence")},
        ArgCase{"data_missing", json{{"host", "h"}, {"port", 1}}, bad("data", "missing field `data`")},
        ArgCase{"args_not_object", json::array({1}), bad("host", "invalid type: sequence, expected a map")}),
    [](const ::testing::TestParamInfo<ArgCase>& info) { return std::string(info.param.name); });

// Names are matched by case: `Probe` is not the registered `probe`, even with valid arguments.
TEST(CommandTable, UnknownCommandRunsNothing)
{
    Probe probe;
    const Outcome outcome = probe.table.dispatch("Probe", args(1));
    EXPECT_EQ(outcome.error, "command `Probe` not found");
    EXPECT_EQ(probe.runs, 0);
}

TEST(CommandTable, AThrowingCommandFailsWithATextAndTheTableGoesOn)
{
    CommandTable table;
    // The body only throws, so the return type must be written out; deduced, it would be void.
    table.add({"boom", {}, [](const json&) -> Outcome { throw std::runtime_error("falhou"); }});
    table.add({"fine", {}, [](const json&) { return Outcome::success(7); }});
    EXPECT_EQ(table.dispatch("boom", json::object()).error, "Erro interno no comando `boom`: falhou");
    EXPECT_EQ(table.dispatch("fine", json::object()).value, json(7));
}

TEST(HostCommands, PortGivenAsTextNeverConnects)
{
    tarvio::test::ScriptedServer server([](tarvio::test::Peer& peer, int) {
        while (peer.readLine())
            peer.send("{\"conn\":\"valid\"}\n");
    });
    auto host = tarvio::host::makeHost();
    const Outcome outcome =
        host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", std::to_string(server.port())}});
    EXPECT_EQ(outcome.error, "invalid args `port` for command `connect_server`: invalid type: string \""
                                 + std::to_string(server.port()) + "\", expected u16");
    // The refused call must leave the host unconnected, so a ping fails here and succeeds only
    // after the connect with a numeric port.
    EXPECT_EQ(host->invoke("send_command", {{"token", ""}, {"command", "pdv.ping"}, {"params", "{}"}}).error,
              "Não conectado ao servidor");
    ASSERT_TRUE(host->invoke("connect_server", {{"host", "127.0.0.1"}, {"port", server.port()}}).ok);
    EXPECT_EQ(host->invoke("send_command", {{"token", ""}, {"command", "pdv.ping"}, {"params", "{}"}}).value,
              json({{"conn", "valid"}}));
    // Checked last, so it covers both connect calls: had the text port been converted and used,
    // the count would be 2.
    EXPECT_EQ(server.accepted(), 1);
}

TEST(HostCommands, ArgumentsOfEveryServerCommandAreChecked)
{
    auto host = tarvio::host::makeHost();
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // These rows need no server, because each is refused before its command runs: four by the
    // argument check, the last because the name is unknown.
    const Case cases[] = {
        {"connect_server", {{"port", 1}}, "invalid args `host` for command `connect_server`: missing field `host`"},
        {"connect_server", {{"host", "h"}, {"port", 70000}},
         "invalid args `port` for command `connect_server`: invalid value: integer `70000`, expected u16"},
        {"send_command", {{"command", "x"}, {"params", "{}"}},
         "invalid args `token` for command `send_command`: missing field `token`"},
        {"send_command", {{"token", ""}, {"command", "x"}, {"params", json::object()}},
         "invalid args `params` for command `send_command`: invalid type: map, expected a string"},
        {"list_printer", json::object(), "command `list_printer` not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const Outcome outcome = host->invoke(c.command, c.args);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
    }
    // Commands without arguments ignore whatever they are given.
    EXPECT_TRUE(host->invoke("disconnect_server", {{"anything", 1}}).ok);
}
