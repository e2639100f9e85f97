// Standard-error log.
#include "server/Log.h"

#include "server/Clock.h"

#include <cstdio>
#include <mutex>

namespace movira {

void logLine(std::string_view text)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string line = localTimestamp() + " " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string logSafe(std::string_view text, size_t max)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

} // namespace movira
