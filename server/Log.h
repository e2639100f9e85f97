// Log lines on standard error, one at a time. Never pass a password or a token here.
#pragma once

#include <string>
#include <string_view>

namespace movira {

void logLine(std::string_view text);
// Outside text made safe for one log line: printable, no line breaks, at most `max` bytes.
std::string logSafe(std::string_view text, size_t max = 60);

} // namespace movira
