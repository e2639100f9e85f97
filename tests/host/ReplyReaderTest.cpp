// The reply line parsed while it arrives gives exactly what reading the whole line first and then parsing
// it gives: the same value, or the same failure text byte for byte, however the bytes are cut into reads.
#include "host/JsonText.h"
#include "host/ReplyReader.h"
#include "host/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

using tarvio::host::json;
using tarvio::host::Outcome;
using tarvio::host::ReadSome;
using tarvio::host::ReplyEnd;

namespace {

// Both sides of the comparison use this text: wholeLineFirst writes it into the expected failure,
// and the source in streamed hands it over as the read error. The two agree only if readReply
// passes the source's text on unchanged.
const std::string kReset = "Connection reset by peer (os error 104)";

// Only Reset is ever tested for. Under Nothing and Close alike the source returns 0 once the bytes
// are used up, and bytes without a line feed count as closed.
enum class After { Nothing, Close, Reset }; // what the server does once its bytes are sent

// The rules of the reply line applied to the whole line at once: read to the first line feed (or the end),
// UTF-8, trailing line ends removed, empty, parsed.
Outcome wholeLineFirst(const std::string& bytes, After after, ReplyEnd& end)
{
    const auto feed = bytes.find('\n');
    // The line feed stays in the line until the trimming below; what follows it is dropped, so the
    // "two_lines" case yields only {"a":"first"}.
    std::string line = feed == std::string::npos ? bytes : bytes.substr(0, feed + 1);
    if (feed == std::string::npos) {
        // A reset before the line feed outranks a complete value: [1,"dois"] followed by a reset
        // is a read failure. Once a line feed is found, `after` plays no part and both flags stay
        // as they were.
        if (after == After::Reset) {
            end.readFailed = true;
            return Outcome::failure("Erro ao ler resposta: " + kReset);
        }
        end.closed = true;
    }
    // This must come before trimming and parsing: "xx\xFF\n" is also bad JSON from its first byte,
    // yet the expected failure is the UTF-8 one.
    if (!tarvio::host::isValidUtf8(line))
        return Outcome::failure("Erro ao ler resposta: " + std::string(tarvio::host::kInvalidUtf8));
    // Only line ends go, not blanks. "\r\n" becomes empty and gives the empty-reply text, while "
    // \t \r\n" keeps " \t " and goes on to the parser.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.empty())
        return Outcome::failure("Resposta vazia do servidor");
    std::string error;
    std::optional<json> value = tarvio::host::parseJsonText(line, error);
    if (value)
        return Outcome::success(std::move(*value));
    if (end.closed)
        error += " (connection closed by the server)";
    return Outcome::failure("Erro ao parsear resposta JSON: " + error + " — conteúdo: " + line);
}

// Hands `bytes` over in reads of at most `piece` bytes, then ends as `after` says.
Outcome streamed(const std::string& bytes, std::size_t piece, After after, ReplyEnd& end)
{
    // Captured by reference, so the position carries over from one call of the source to the next.
    std::size_t offset = 0;
    const ReadSome source = [&](char* buffer, std::size_t capacity, std::string& error) -> long {
        // Tested before copying, so empty input ends on the first call. A return of 0 means end of
        // stream, and -1 means a failure whose text is in `error`.
        if (offset == bytes.size()) {
            if (after == After::Reset) {
                error = kReset;
                return -1;
            }
            return 0;
        }
        // Ten bytes with a piece of 3 arrive as 3, 3, 3 and 1. The piece must not be 0, since a
        // read of 0 would pass for the end of the stream.
        const std::size_t n = std::min({piece, capacity, bytes.size() - offset});
        std::memcpy(buffer, bytes.data() + offset, n);
        offset += n;
        return static_cast<long>(n);
    };
    return tarvio::host::readReply(source, end);
}

// Long values are cut to 300 bytes plus their full size to keep failure messages short, so two
// equal descriptions do not prove equal values.
std::string describe(const Outcome& outcome)
{
    if (!outcome.ok)
        return "error " + outcome.error;
    std::string text = outcome.value.dump();
    return text.size() > 300 ? "ok " + text.substr(0, 300) + "…(" + std::to_string(text.size()) + ")" : "ok " + text;
}

struct LineCase {
    const char* name;
    std::string bytes;
    After after = After::Nothing;
};

// Must stay in the namespace of LineCase, where gtest finds it by argument-dependent lookup.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReplyReaderTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReplyReaderTest, SameAsReadingTheWholeLineFirst)
{
    const LineCase& c = GetParam();
    // wholeLineFirst sets these flags but never clears them, so it needs a new object.
    ReplyEnd expectedEnd;
    const Outcome expected = wholeLineFirst(c.bytes, c.after, expectedEnd);
    // Reads of one byte split every escape and multi-byte character; 1 << 20 is larger than any
    // case, so there the piece size never causes a cut.
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(4093),
                              std::size_t(1) << 20}) {
        SCOPED_TRACE("reads of " + std::to_string(piece) + " bytes");
        ReplyEnd end;
        const Outcome got = streamed(c.bytes, piece, c.after, end);
        EXPECT_EQ(describe(got), describe(expected));
        // Catches differences past the 300 bytes that describe keeps.
        EXPECT_EQ(got.value, expected.value);
        EXPECT_EQ(end.closed, expectedEnd.closed);
        EXPECT_EQ(end.readFailed, expectedEnd.readFailed);
    }
}

// 102403 bytes, so even reads of 4093 bytes need at least 26 to deliver it.
const std::string kLong(100 * 1024 + 3, 'L');
const std::string kOther(70 * 1024, 'o');

// Rows hold input only, because the expected outcome is computed by wholeLineFirst. Names become
// gtest test names: they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyReaderTest,
    ::testing::Values(
        LineCase{"object", "{\"status\":\"ok\",\"data\":{\"a\":[1,-2,2.5,1e3,true,null,\"x\"]}}\n"},
        LineCase{"crlf_and_more_returns", "{\"a\":1}\r\r\r\n"},
        LineCase{"return_inside_is_a_blank", "[1,\r2]\r\n"},
        LineCase{"open_object_before_returns", "{\"a\":1\r\r\n"},
        LineCase{"blanks_only", " \t \r\n"},
        LineCase{"only_line_end", "\r\n"},
        LineCase{"two_lines", "{\"a\":\"first\"}\n{\"b\":2}\n"},
        LineCase{"not_utf8_in_a_string", "{\"empresa\":\"Caf\xE9\"}\n"},
        LineCase{"not_utf8_after_a_fault", "xx\xFF\n"},
        LineCase{"accents", "[\"ação\",\"\\u00e9\",\"\xF0\x9F\x98\x80\"]\n"},
        LineCase{"escapes_then_garbage", "[\"a\\\"b\",\"c\\\\\",\"\\\\\",\"\\\"\",\"q\\\\\\\"\",\"plain\"] x\n"},
        LineCase{"keys_with_escapes_then_garbage", "{\"k\\\"\":\"\\\"\\\"\",\"x\":\"a\\\\\\\"b\",\"y\":\"\"} z\n"},
        LineCase{"repeated_key_then_garbage", "{\"a\":\"first\",\"a\":\"second\",\"a\":[\"third\"],\"b\":\"x\"}?\n"},
        LineCase{"repeated_key", "{\"a\":\"first\",\"a\":\"second\"}\n"},
        LineCase{"long_strings_then_garbage", "[\"" + kLong + "\",\"" + kOther + "\",{\"k\":\"" + kLong + "\"}] x\n"},
        LineCase{"long_strings", "[\"" + kLong + "\",\"" + kOther + "\"]\n"},
        LineCase{"root_string_then_garbage", "\"" + kLong + "\" x\n"},
        LineCase{"root_string", " \"abc\" \n"},
        LineCase{"long_escaped_then_cut", "[\"" + kOther + "\\\"" + kOther + "\",\"" + kOther + "\" 1]\n"},
        LineCase{"byte_order_mark", "\xEF\xBB\xBF{\"a\":1}\n"},
        LineCase{"bad_byte_order_mark", "\xEF\xBB{\"a\":1}\n"},
        LineCase{"deep_but_allowed", std::string(128, '[') + std::string(128, ']') + "\n"},
        LineCase{"too_deep", std::string(129, '[') + "\"s\"" + std::string(129, ']') + "\n"},
        LineCase{"fault_before_too_deep", "x" + std::string(200, '[') + "\n"},
        LineCase{"number_too_large", "[1e400]\n"},
        LineCase{"trailing_value", "{\"a\":1} {\"b\":2}\n"},
        LineCase{"closed_mid_value", "{\"status\":\"o", After::Close},
        LineCase{"closed_after_whole_value", "{\"fim\":\"sim\"}\r", After::Close},
        LineCase{"closed_without_anything", "", After::Close},
        LineCase{"reset_mid_value", "{\"status\":\"o", After::Reset},
        LineCase{"reset_after_whole_value", "[1,\"dois\"]", After::Reset},
        LineCase{"reset_after_line", "[1]\n", After::Reset}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

} // namespace
