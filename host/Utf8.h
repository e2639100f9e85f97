// UTF-8 checks and Unicode white-space trimming for texts that come from outside the process.
#pragma once

#include <string_view>

namespace tarvio::host {

inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Removes white space in the Unicode sense (White_Space property) at both ends of valid UTF-8 text.
// A byte-order mark (U+FEFF) is not white space and stays.
std::string_view trimUnicodeWhitespace(std::string_view text);

} // namespace tarvio::host
