// UTF-8 validation and trimming.
#include "host/Utf8.h"

#include <cstdint>

namespace tarvio::host {

namespace {

// Validates UTF-8 and trims white space by code point rather than by byte. The two public
// functions depend on order: the trimming decodes without bounds or form checks, so its text must
// have passed validation first. Nothing is copied or allocated; the trimmed result is a view into
// the caller's text and lives no longer than that.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// Decodes the code point starting at `pos` of valid UTF-8; sets `length`.
char32_t decodeAt(std::string_view text, std::size_t pos, std::size_t& length)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. E2 80 83 gives 0x2, then 0x80, then 0x2003, an em space.
    char32_t c = b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    length = static_cast<std::size_t>(extra) + 1;
    return c;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Fast path over plain ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            // Copied because p + i need not be aligned for a 64-bit load. The mask tests the top
            // bit of each byte, so byte order does not matter.
            __builtin_memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The fast path may have consumed the whole text, and p[i] would then lie past its end.
        if (i >= n)
            break;
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (i + 1 >= n || !isContinuation(p[i + 1]))
                return false;
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]))
                return false;
            if (b0 == 0xE0 && p[i + 1] < 0xA0)
                return false; // overlong
            // ED A0 80 would decode to U+D800, the first surrogate.
            if (b0 == 0xED && p[i + 1] >= 0xA0)
                return false; // surrogate
            i += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (i + 3 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]) || !isContinuation(p[i + 3]))
                return false;
            if (b0 == 0xF0 && p[i + 1] < 0x90)
                return false; // overlong
            if (b0 == 0xF4 && p[i + 1] >= 0x90)
                return false; // above U+10FFFF
            i += 4;
        } else {
            // Reached by a stray continuation byte, C0, C1 and F5 to FF.
            return false;
        }
    }
    return true;
}

std::string_view trimUnicodeWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!isWhiteSpace(decodeAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes to the lead byte of the last code point; begin bounds
        // the walk.
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start])))
            --start;
        std::size_t length = 0;
        if (!isWhiteSpace(decodeAt(text, start, length)))
            break;
        end = start;
    }
    // Text of white space alone leaves begin equal to end, giving an empty view.
    return text.substr(begin, end - begin);
}

} // namespace tarvio::host
