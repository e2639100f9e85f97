// read_token_file and delete_token_file on real files.
#include "host/Host.h"
#include "host/TokenFile.h"
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tarvio::host::json;
using tarvio::host::Outcome;

namespace {

// A fresh directory per test, removed afterwards.
class TokenDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tarvio::test::makeTempDir("tarvio-token");
        // Stops here when no folder could be made, so no host is built on an empty path.
        ASSERT_FALSE(dir.empty());
        tarvio::host::HostOptions options;
        options.tokenDir = dir;
        host = tarvio::host::makeHost(options);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Removing entries needs rights on the folder itself, so these are given back first. The
        // error_code overloads keep a failed clean-up from throwing.
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    void write(const std::string& bytes)
    {
        // Binary mode keeps Windows from turning "\n" into two bytes. The temporary stream closes
        // at the end of the statement, so the bytes are in the file before the next command reads
        // it.
        std::ofstream(dir / "Tarvio.token", std::ios::binary) << bytes;
    }
    Outcome read() { return host->invoke("read_token_file", json::object()); }
    Outcome remove() { return host->invoke("delete_token_file", json::object()); }

    fs::path dir;
    std::unique_ptr<tarvio::host::Bridge> host;
};

struct ContentCase {
    const char* name;
    std::string bytes;
    // json(nullptr) and std::nullopt differ here: the first expects a successful read of the value
    // null, the second expects a failure.
    std::optional<json> value; // expected value, else:
    std::string errorStart;    // expected start of the failure text
    // When left empty it is found at position 0 of any text, so the check for it passes.
    std::string errorPart = {};  // and a part it must contain
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row of the table gets its own folder and host through TokenDir.
class TokenContent : public TokenDir, public ::testing::WithParamInterface<ContentCase> {};

const json kSix = {{"host", "192.168.0.10"}, {"port", 4567},   {"codemp", 1},
                   {"empresa", "Café Ç"}, {"dbuser", "pdv"}, {"dbname", "loja"}};

} // namespace

TEST_P(TokenContent, ReadGivesTheValueOrTheFault)
{
    const ContentCase& c = GetParam();
    write(c.bytes);
    const Outcome outcome = read();
    if (c.value) {
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.value, *c.value);
    } else {
        ASSERT_FALSE(outcome.ok) << outcome.value.dump();
        // rfind from position 0 gives 0 only when the message begins with the expected text, so
        // details after it may vary.
        EXPECT_EQ(outcome.error.rfind(c.errorStart, 0), 0u) << outcome.error;
        EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
    }
    EXPECT_TRUE(fs::exists(dir / "Tarvio.token")); // reading never deletes
}

// Faults differ by stage. In "{} {}" the second value starts at the fourth character, hence column
// 4. A lone E9 byte is not valid UTF-8, so that case fails as a reading error, before any parsing,
// and has the other prefix. The row names become test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenContent,
    ::testing::Values(
        ContentCase{"six_members_with_white_space", "\n" + kSix.dump() + "   ", kSix, ""},
        ContentCase{"unicode_white_space", "\xE2\x80\x83\t\r\n{\"a\":1}\xE3\x80\x80\xC2\xA0", json{{"a", 1}}, ""},
        ContentCase{"null", "null", json(nullptr), ""},
        ContentCase{"array", "[1,2]", json::array({1, 2}), ""},
        ContentCase{"number", " 42\n", json(42), ""},
        ContentCase{"byte_order_mark", "\xEF\xBB\xBF" + kSix.dump(), std::nullopt,
                    "Erro ao parsear token JSON: parse error at line 1, column 1", "byte-order mark"},
        ContentCase{"empty", "", std::nullopt, "Erro ao parsear token JSON: parse error at line 1, column 1",
                    "unexpected end of input"},
        ContentCase{"only_white_space", " \n\t ", std::nullopt, "Erro ao parsear token JSON: ",
                    "unexpected end of input"},
        ContentCase{"not_json", "host=1.2.3.4", std::nullopt, "Erro ao parsear token JSON: parse error at line 1", ""},
        ContentCase{"two_values", "{} {}", std::nullopt, "Erro ao parsear token JSON: parse error at line 1, column 4",
                    ""},
        ContentCase{"windows_code_page", "{\"empresa\":\"Caf\xE9\"}", std::nullopt,
                    "Erro ao ler arquivo token: stream did not contain valid UTF-8", ""}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// A missing file is a normal state: reading gives null with success, and deleting what is not
// there succeeds too.
TEST_F(TokenDir, AbsentFileIsNull)
{
    EXPECT_EQ(read().value, json(nullptr));
    EXPECT_TRUE(read().ok);
    EXPECT_TRUE(remove().ok);
}

TEST_F(TokenDir, NoDirectoryMeansAbsent)
{
    // These calls go to the functions directly, because the fixture's host always has a folder.
    EXPECT_FALSE(tarvio::host::tokenFilePath(std::nullopt).has_value());
    EXPECT_TRUE(tarvio::host::readTokenFile(std::nullopt).ok);
    EXPECT_TRUE(tarvio::host::deleteTokenFile(std::nullopt).ok);
}

TEST_F(TokenDir, AFileThatCannotBeReadFailsWithTheSystemText)
{
    // A folder under the token's name makes both commands fail for every user, root included,
    // which taking permissions away would not do.
    fs::create_directory(dir / "Tarvio.token");
    using tarvio::test::OsCondition;
    EXPECT_EQ(read().error, "Erro ao ler arquivo token: " + tarvio::test::osText(OsCondition::FileIsDirectory));
    EXPECT_EQ(remove().error, "Erro ao apagar arquivo token: " + tarvio::test::osText(OsCondition::FileIsDirectory));
}

TEST_F(TokenDir, UnreadableFile)
{
    // Skipped on Windows and for root, so the fixed Linux text for errno 13 below is enough.
    if (auto whyNot = tarvio::test::whyReadAccessCannotBeRevoked())
        GTEST_SKIP() << *whyNot;
    write("{}");
    // Rights are taken away after the write, which needs them itself.
    fs::permissions(dir / "Tarvio.token", fs::perms::none);
    EXPECT_EQ(read().error, "Erro ao ler arquivo token: Permission denied (os error 13)");
}

TEST_F(TokenDir, DeleteRemovesTheFileAndReadingThenGivesNull)
{
    write(kSix.dump());
    EXPECT_EQ(read().value, kSix);
    // The outcome is kept because each call to remove() runs the command again, and a second run
    // would find no file.
    const Outcome removed = remove();
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.value, json(nullptr));
    EXPECT_FALSE(fs::exists(dir / "Tarvio.token"));
    // Null after an earlier successful read shows that the host looks at the file again and does
    // not answer from what it read before.
    EXPECT_EQ(read().value, json(nullptr));
}
