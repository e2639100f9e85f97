// tarvio-ctl as installers use it: a real process, real standard streams.
#include "tests/host/ScriptedServer.h"
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using tarvio::test::Peer;
using tarvio::test::ScriptedServer;

namespace {

using tarvio::test::ProcessResult;

// Runs `program` with `args`, feeding `input` on standard input, from working directory `cwd`.
ProcessResult run(const fs::path& program, const std::vector<std::string>& args, const std::string& input = "",
        const fs::path& cwd = fs::temp_directory_path())
{
    return tarvio::test::runProcess(program, args, input, cwd);
}

// The path comes from a macro that the build must define. The token test copies this executable
// instead of running it in place.
const std::string kCtl = TARVIO_CTL_PATH;

// dump() without an indent writes no raw newlines, and escapes those inside strings, so one value
// is exactly one request line.
std::string line(const json& value)
{
    return value.dump() + "\n";
}

} // namespace

// In a session a failed command is an answer on standard output and the exit status stays 0; the
// same failure under invoke gives status 1 and goes to standard error.
TEST(TarvioCtlSession, PingBeforeConnectingAnswersNotConnected)
{
    const ProcessResult result = run(kCtl, {"session"},
                           "{\"command\":\"send_command\",\"args\":{\"token\":\"\",\"command\":\"pdv.ping\",\"params\":\"{}\"}}\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "{\"error\":\"Não conectado ao servidor\"}\n");
}

TEST(TarvioCtlSession, LinesShareOneConnectionAndBadLinesDoNotEndTheSession)
{
    // The count is local to the handler, so it starts from 1 again whenever the handler is called.
    // That makes it show whether two pings shared a connection.
    ScriptedServer server([](Peer& peer, int) {
        int n = 0;
        while (peer.readLine())
            peer.send("{\"status\":\"ok\",\"n\":" + std::to_string(++n) + "}\n");
    });
    // params is a string holding JSON, not an object; it reaches the server as the object under
    // "data".
    const json ping = {{"command", "send_command"}, {"args", {{"token", "abc"}, {"command", "pdv.ping"}, {"params", "{}"}}}};
    // Ten lines in all: connect, ping, five bad ones (the empty line counts), ping, disconnect
    // ending in \r\n, ping. The disconnect with an array for args must be refused without closing
    // the connection, or the ping after it would fail.
    const std::string input = line({{"command", "connect_server"}, {"args", {{"host", "127.0.0.1"}, {"port", server.port()}}}})
        + line(ping) + "not json\n" + "[1,2]\n" + "{\"command\":5}\n" + "{\"command\":\"disconnect_server\",\"args\":[]}\n"
        + "\n" + line(ping) + "{\"command\":\"disconnect_server\"}\r\n" + line(ping);
    const ProcessResult result = run(kCtl, {"session"}, input);
    EXPECT_EQ(result.status, 0);

    std::vector<json> answers;
    std::istringstream out(result.out);
    for (std::string text; std::getline(out, text);)
        answers.push_back(json::parse(text));
    // Each input line gets one answer, so an answer's index is its line's index. This has to stop
    // the test on a mismatch because the checks below index up to 9.
    ASSERT_EQ(answers.size(), 10u) << result.out;
    EXPECT_EQ(answers[0], json({{"ok", nullptr}}));
    EXPECT_EQ(answers[1], json({{"ok", {{"status", "ok"}, {"n", 1}}}}));
    for (int bad : {2, 3, 4, 5, 6}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(answers[bad].contains("error"));
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the message is left free.
        EXPECT_EQ(answers[bad]["error"].get<std::string>().rfind("Linha inválida: ", 0), 0u);
    }
    EXPECT_EQ(answers[7], json({{"ok", {{"status", "ok"}, {"n", 2}}}})); // the same connection goes on
    EXPECT_EQ(answers[8], json({{"ok", nullptr}}));
    EXPECT_EQ(answers[9], json({{"error", "Não conectado ao servidor"}}));
    // Three pings were sent, but the one after the disconnect is answered without reaching the
    // server.
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[0], "{\"command\":\"pdv.ping\",\"data\":{},\"token\":\"abc\"}\n");
}

TEST(TarvioCtlInvoke, ResultOnStandardOutputFailureOnStandardError)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Status 0 is success, 1 a command that was refused or failed, 2 a command line that could not
    // be understood, such as {host:1} with its unquoted key. For status 2 the empty err is not
    // compared; the loop only asks for some message.
    const Case cases[] = {
        {{"invoke", "disconnect_server"}, 0, "null\n", ""},
        {{"invoke", "send_command", "{\"token\":\"\",\"command\":\"pdv.ping\",\"params\":\"{}\"}"}, 1, "",
         "Não conectado ao servidor\n"},
        {{"invoke", "connect_server", "{\"host\":\"127.0.0.1\",\"port\":\"4567\"}"}, 1, "",
         "invalid args `port` for command `connect_server`: invalid type: string \"4567\", expected u16\n"},
        {{"invoke", "print_everything"}, 1, "", "command `print_everything` not found\n"},
        {{"invoke", "connect_server", "{host:1}"}, 2, "", ""},
        {{"invoke"}, 2, "", ""},
        {{"frobnicate"}, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessResult result = run(kCtl, c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        if (c.status == 2)
            EXPECT_FALSE(result.err.empty());
        else
            EXPECT_EQ(result.err, c.err);
    }
}

TEST(TarvioCtlInvoke, HelpNamesTheSubCommands)
{
    const ProcessResult result = run(kCtl, {"--help"});
    EXPECT_EQ(result.status, 0);
    for (const char* word : {"invoke COMANDO", "session"})
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
}

TEST(TarvioCtlToken, FoundBesideTheExecutableFromAnyWorkingDirectory)
{
    const fs::path dir = tarvio::test::makeTempDir("tarvio-ctl");
    // With an empty path the directories below would be created relative to the test's own working
    // directory.
    ASSERT_FALSE(dir.empty());
    const fs::path installed = dir / "bin";
    fs::create_directories(installed);
    fs::create_directories(dir / "elsewhere");
    const fs::path copy = installed / fs::path(kCtl).filename(); // tarvio-ctl, or tarvio-ctl.exe
    fs::copy_file(kCtl, copy);
    const json token = {{"host", "10.0.0.5"}, {"port", 4567}, {"codemp", 3}, {"empresa", "Bar do Zé"}};
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program starts. The blanks and newlines around the JSON check that reading tolerates them.
    std::ofstream(installed / "Tarvio.token") << "\n  " << token.dump() << "  \n";
    // A decoy in the working directory of both runs: a lookup there instead of beside the
    // executable would return or delete this one.
    std::ofstream(dir / "elsewhere" / "Tarvio.token") << "{\"wrong\":true}";

    const fs::path program = copy;
    const ProcessResult readBack = run(program, {"invoke", "read_token_file"}, "", dir / "elsewhere");
    EXPECT_EQ(readBack.status, 0) << readBack.err;
    // Compares parsed values, so spacing and key order in the output don't matter.
    EXPECT_EQ(json::parse(readBack.out), token);

    const ProcessResult removed = run(program, {"invoke", "delete_token_file"}, "", dir / "elsewhere");
    EXPECT_EQ(removed.out, "null\n");
    EXPECT_FALSE(fs::exists(installed / "Tarvio.token"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "Tarvio.token"));
    fs::remove_all(dir);
}
