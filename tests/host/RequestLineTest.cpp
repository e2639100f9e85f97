// The request line's bytes, and the UTF-8 rules for texts coming from outside.
#include "host/ServerLink.h"
#include "host/Utf8.h"

#include <gtest/gtest.h>

using tarvio::host::buildRequestLine;

namespace {

// `data` is spliced into the expected line as it stands, so a text value must bring its own
// quotes.
struct DataCase {
    const char* name;
    std::string params;
    std::string data; // the "data" member as written on the wire
};

} // namespace

// Failure messages name the case instead of dumping its bytes.
namespace {
void PrintTo(const DataCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RequestData : public ::testing::TestWithParam<DataCase> {};

// The whole line is compared, not just the data member, so a change in member order, spacing or
// the final line feed fails every row.
TEST_P(RequestData, ParamsAreWrittenAnew)
{
    const DataCase& c = GetParam();
    EXPECT_EQ(buildRequestLine("m.a", c.params, "t"), "{\"command\":\"m.a\",\"data\":" + c.data + ",\"token\":\"t\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestData,
    ::testing::Values(
        DataCase{"empty_text", "", "{}"},
        DataCase{"not_json", "abc", "{}"},
        DataCase{"truncated", "{\"a\":", "{}"},
        DataCase{"byte_order_mark", "\xEF\xBB\xBF{\"a\":1}", "{}"},
        DataCase{"sorted_at_every_depth", "{\"b\":1,\"a\":{\"d\":1,\"c\":2}}", "{\"a\":{\"c\":2,\"d\":1},\"b\":1}"},
        DataCase{"blanks_removed", " { \"qtde\" : 2 ,\n \"codvnd\" : 15 } ", "{\"codvnd\":15,\"qtde\":2}"},
        DataCase{"utf8_byte_order_of_keys", "{\"é\":1,\"z\":2,\"Z\":3,\"a\":4}", "{\"Z\":3,\"a\":4,\"z\":2,\"é\":1}"},
        DataCase{"repeated_key_keeps_last", "{\"a\":1,\"b\":0,\"a\":2}", "{\"a\":2,\"b\":0}"},
        DataCase{"arrays_keep_order", "[3,1,{\"y\":0,\"x\":0}]", "[3,1,{\"x\":0,\"y\":0}]"},
        DataCase{"scalars", "\"texto\"", "\"texto\""},
        DataCase{"numbers",
                 "[0,-0,1.5,1e2,0.1,9007199254740993,-9223372036854775808,18446744073709551615,"
                 "18446744073709551616,2.5E-3,1.7976931348623157e308]",
                 "[0,0,1.5,100.0,0.1,9007199254740993,-9223372036854775808,18446744073709551615,"
                 "1.8446744073709552e+19,0.0025,1.7976931348623157e+308]"},
        DataCase{"escapes",
                 "\"q\\\" b\\\\ s/ \\/ nl\\n t\\t b\\b f\\f cr\\r c1\\u0001 c1f\\u001F del\\u007f é\\u00e9 \\ud83d\\ude00\"",
                 "\"q\\\" b\\\\ s/ / nl\\n t\\t b\\b f\\f cr\\r c1\\u0001 c1f\\u001f del\x7f éé \xF0\x9F\x98\x80\""},
        DataCase{"too_deep_is_not_json", std::string(200, '[') + std::string(200, ']'), "{}"}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

TEST(RequestLine, CommandAndTokenGoAsGivenWithMinimalEscapes)
{
    EXPECT_EQ(buildRequestLine("pdv.ping", "{}", ""), "{\"command\":\"pdv.ping\",\"data\":{},\"token\":\"\"}\n");
    // The line feed inside the token must come out as \n in escaped form, because a raw one would
    // end the request line early. Non-ASCII letters and the slash stay as they are.
    EXPECT_EQ(buildRequestLine("a\"b", "{}", "ç/\x1b\n"),
              "{\"command\":\"a\\\"b\",\"data\":{},\"token\":\"ç/\\u001b\\n\"}\n");
}

TEST(RequestLine, TextsThatAreNotUtf8AreRefused)
{
    // Unlike params that do not parse, a token with bad bytes has no fallback: the exception
    // leaves buildRequestLine and the caller has to expect it.
    EXPECT_THROW(buildRequestLine("pdv.ping", "{}", "\xFF"), nlohmann::json::type_error);
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, StrictRules)
{
    EXPECT_EQ(tarvio::host::isValidUtf8(GetParam().bytes), GetParam().valid);
}

// The rows sit on both sides of each limit: F4 8F BF BF is U+10FFFF, the last code point, and F4
// 90 80 80 would be one past it. C0 AF and E0 80 AF spell "/" in more bytes than it needs, ED A0
// 80 is the surrogate U+D800, and E2 82 lacks its third byte. The sixteen letters before E9 put
// the fault behind a run of plain ASCII.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Validity,
    ::testing::Values(Utf8Case{"ascii_long", std::string(100, 'a') + "z", true},
                      Utf8Case{"accents", "São Paulo — ação", true},
                      Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"max_code_point", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"latin1_after_ascii_run", std::string(16, 'a') + "\xE9", false},
                      Utf8Case{"lone_continuation", "\x80", false},
                      Utf8Case{"overlong_two", "\xC0\xAF", false},
                      Utf8Case{"overlong_three", "\xE0\x80\xAF", false},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"above_max", "\xF4\x90\x80\x80", false},
                      Utf8Case{"truncated_at_end", "ab\xE2\x82", false}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(Utf8Trim, UnicodeWhiteSpaceGoesByteOrderMarkStays)
{
    using tarvio::host::trimUnicodeWhitespace;
    // Whole characters are removed, not bytes: U+00A0 and U+2028 in front, U+3000 and the line end
    // behind.
    EXPECT_EQ(trimUnicodeWhitespace("\xC2\xA0\xE2\x80\xA8 {} \xE3\x80\x80\r\n"), "{}");
    // U+FEFF does not count as white space, so trimming stops at it and removes only the blank
    // before it.
    EXPECT_EQ(trimUnicodeWhitespace(" \xEF\xBB\xBF{}\n"), "\xEF\xBB\xBF{}");
    EXPECT_EQ(trimUnicodeWhitespace("\xC3\xA9"), "\xC3\xA9"); // é ends in a byte that is not white space
    EXPECT_EQ(trimUnicodeWhitespace(" \t "), "");
}
