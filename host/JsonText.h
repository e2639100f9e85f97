// Reading JSON text that comes from outside the process (server replies, the token file, command params).
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tarvio::host {

// Deeper nesting than this is refused: deeply nested values would exhaust the stack of whoever walks them.
inline constexpr int kMaxJsonDepth = 128;

// Whether the text opens more than kMaxJsonDepth nested arrays or objects (brackets inside strings do not
// count). Checked before parsing anything that may be copied or walked recursively afterwards.
bool exceedsJsonDepth(std::string_view text);

// Parses exactly one JSON value (blanks around it allowed). On a fault returns nothing and sets `error` to
// the reader's description, which names the line and column. A leading byte-order mark is a fault.
std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error);

// The reader's message of a JSON exception without its "[json.exception...] " tag.
std::string readerMessage(const std::exception& e);

} // namespace tarvio::host
