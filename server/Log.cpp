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
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (out.size() >= max) {
            // Cut before the character the limit falls in, never inside it: half a UTF-8 character
            // makes the whole log line unreadable for tools that expect valid text.
            size_t cut = i;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            out.resize(cut);
            out += "...";
            break;
        }
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

} // namespace movira
