// UTF-8 <-> UTF-16 at the edges of the Windows API: everything inside the host is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tarvio::host::platform {

// Invalid UTF-8 becomes U+FFFD; the result holds no terminating NUL beyond the string's own.
std::wstring toWide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view wide);

} // namespace tarvio::host::platform
