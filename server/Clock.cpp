// Wall-clock texts.
#include "server/Clock.h"

#include <ctime>

namespace movira {

namespace {
// Formats the current local time using its own buffers, so threads share none; the longer
// pattern's 19 characters fit in 32 bytes.
std::string format(const char *pattern)
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}
} // namespace

std::string localTimestamp() { return format("%Y-%m-%d %H:%M:%S"); }
std::string localDate() { return format("%Y-%m-%d"); }

} // namespace movira
