// JSON reading with a nesting limit and plain fault descriptions.
#include "host/JsonText.h"

namespace tarvio::host {

namespace {

std::string position(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// Offset of the first bracket that opens level kMaxJsonDepth + 1, if any (strings are skipped).
std::optional<std::size_t> tooDeepAt(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Arrays and objects share one count: 128 open levels pass, and the 129th bracket is
            // the one reported.
            if (++depth > kMaxJsonDepth)
                return i;
        } else if (c == ']' || c == '}') {
            // Pairs are not matched here; a stray or wrong closing bracket is left for the parser
            // to report.
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

bool exceedsJsonDepth(std::string_view text) { return tooDeepAt(text).has_value(); }

std::string readerMessage(const std::exception& e)
{
    std::string message = e.what();
    if (message.rfind("[json.exception.", 0) == 0) {
        const auto close = message.find("] ");
        if (close != std::string::npos)
            message.erase(0, close + 2);
    }
    return message;
}

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error)
{
    // The reader would skip a byte-order mark silently; such a text is not plain JSON.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        error = "parse error at " + position(text, 0) + ": syntax error while parsing value - unexpected byte-order mark";
        return std::nullopt;
    }
    // Runs before the parser, so a text that is both too deep and malformed is reported as too
    // deep.
    if (auto at = tooDeepAt(text)) {
        error = "parse error at " + position(text, *at) + ": recursion limit exceeded (more than "
            + std::to_string(kMaxJsonDepth) + " nested levels)";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // Empty text also ends here, since the parser finds no value in it. On success `error` is
        // left untouched.
        error = readerMessage(e);
        return std::nullopt;
    }
}

} // namespace tarvio::host
