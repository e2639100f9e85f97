// strerror-based rendering of operating-system errors.
#include "host/platform/OsError.h"

#include <cerrno>
#include <cstring>

namespace tarvio::host::platform {

std::string osErrorText(int code)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    std::string text = message ? message : "Unknown error";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

std::string lastOsErrorText()
{
    return osErrorText(errno);
}

} // namespace tarvio::host::platform
