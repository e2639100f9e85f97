// Text helpers of the back office.
#include "server/Text.h"

#include <cctype>

namespace movira {

namespace {
// Base letter of a Latin-1 code point 0xC0..0xFF, lower case; 0 when it has none.
char latin1Base(unsigned cp)
{
    static const char *table =
        "aaaaaaaceeeeiiii" // C0-CF
        "dnooooo\0ouuuuy\0s" // D0-DF
        "aaaaaaaceeeeiiii" // E0-EF
        "dnooooo\0ouuuuy\0y"; // F0-FF
    if (cp < 0xC0 || cp > 0xFF)
        return 0;
    return table[cp - 0xC0];
}
} // namespace

std::string foldForSearch(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::tolower(c));
        } else if ((c == 0xC3) && i + 1 < text.size()) {
            unsigned cp = 0xC0 + (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            char base = latin1Base(cp);
            if (base) {
                out += base;
                ++i;
            } else {
                out += text[i];
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string digitsOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

std::string escapeLike(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

int ean13CheckDigit(std::string_view first12)
{
    int sum = 0;
    for (size_t i = 0; i < 12 && i < first12.size(); ++i) {
        int d = first12[i] - '0';
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    return (10 - sum % 10) % 10;
}

bool isValidEan13(std::string_view code)
{
    if (code.size() != 13)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return ean13CheckDigit(code.substr(0, 12)) == code[12] - '0';
}

std::string base64Encode(const std::vector<uint8_t> &bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool isValidDbName(std::string_view name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace movira
