// ESC/POS byte stream builder and its code page 858 character table.
#include "printing/EscPosBuilder.h"

#include <algorithm>

namespace tarvio::printing {

namespace {

// Collects one printer job in memory as bytes. The command methods append their codes to the
// shared buffer and return the builder, so calls can be chained, while text is decoded from UTF-8
// and mapped to single bytes through the table below. Nothing is sent from here: the caller takes
// the finished bytes. Order matters, because the printer keeps alignment, emphasis and code page
// until they are changed, so a setting has to come before the text it applies to.
struct TableEntry {
    char32_t ch;
    std::uint8_t byte;
};

// Code page 858 bytes of the characters a Brazilian shop prints. The scissors sign has no glyph in
// the printer's font, so it prints as an asterisk.
constexpr TableEntry kTable[] = {
    {U'á', 0xA0}, {U'é', 0x82}, {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3},
    {U'Á', 0xB5}, {U'É', 0x90}, {U'Í', 0xD6}, {U'Ó', 0xE0}, {U'Ú', 0xE9},
    {U'à', 0x85}, {U'è', 0x8A}, {U'ì', 0x8D}, {U'ò', 0x95}, {U'ù', 0x97},
    {U'À', 0xB7}, {U'È', 0xD4}, {U'Ì', 0xDE}, {U'Ò', 0xE3}, {U'Ù', 0xEB},
    {U'â', 0x83}, {U'ê', 0x88}, {U'î', 0x8C}, {U'ô', 0x93}, {U'û', 0x96},
    {U'Â', 0xB6}, {U'Ê', 0xD2}, {U'Î', 0xD7}, {U'Ô', 0xE2}, {U'Û', 0xEA},
    {U'ã', 0xC6}, {U'õ', 0xE4}, {U'ñ', 0xA4}, {U'Ã', 0xC7}, {U'Õ', 0xE5}, {U'Ñ', 0xA5},
    {U'ä', 0x84}, {U'ë', 0x89}, {U'ï', 0x8B}, {U'ö', 0x94}, {U'ü', 0x81},
    {U'Ä', 0x8E}, {U'Ë', 0xD3}, {U'Ï', 0xD8}, {U'Ö', 0x99}, {U'Ü', 0x9A},
    {U'ç', 0x87}, {U'Ç', 0x80},
    {U'º', 0xA7}, {U'ª', 0xA6}, {U'°', 0xF8}, {U'€', 0xD5}, {U'£', 0x9C}, {U'©', 0xB8},
    {U'\u2702', 0x2A},
};

constexpr std::uint8_t kUnknown = 0x3F; // '?'

} // namespace

std::optional<std::uint8_t> EscPosBuilder::tableByte(char32_t c)
{
    for (const auto& e : kTable) {
        if (e.ch == c)
            return e.byte;
    }
    // An empty result lets a caller tell a character missing from the table apart from one that
    // really prints as the '?' byte; encodeChar is what turns it into that byte.
    return std::nullopt;
}

std::uint8_t EscPosBuilder::encodeChar(char32_t c)
{
    if (c < 0x80)
        return static_cast<std::uint8_t>(c);
    return tableByte(c).value_or(kUnknown);
}

std::u32string EscPosBuilder::decodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        // The smallest code point that needs this sequence length. It rejects overlong forms: C0
        // 80 decodes to 0, below 0x80, and so counts as malformed.
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails the length test, so the loop below does not read past the end.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto bk = static_cast<unsigned char>(s[i + k]);
            if ((bk & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (bk & 0x3F);
        }
        // Also refuses surrogates and values above the Unicode range, which are not valid in UTF-8
        // even when the bit pattern fits.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(U'\uFFFD');
            // Moves on by one byte only, so a valid character after a broken lead byte is kept: C3
            // followed by "A" gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

EscPosBuilder& EscPosBuilder::append(std::initializer_list<int> values)
{
    for (int v : values)
        m_buf.push_back(static_cast<std::uint8_t>(v & 0xFF));
    return *this;
}

void EscPosBuilder::push(std::initializer_list<int> values)
{
    append(values);
}

// ESC @ returns the printer to its default modes, so a code page or style chosen earlier in the
// job has to be selected again after it. The buffer is not cleared.
EscPosBuilder& EscPosBuilder::reset() { return append({0x1B, 0x40}); }
EscPosBuilder& EscPosBuilder::lf() { return append({0x0A}); }
EscPosBuilder& EscPosBuilder::feed(int n) { return append({0x1B, 0x64, n}); }
EscPosBuilder& EscPosBuilder::left() { return append({0x1B, 0x61, 0x00}); }
EscPosBuilder& EscPosBuilder::center() { return append({0x1B, 0x61, 0x01}); }
EscPosBuilder& EscPosBuilder::right() { return append({0x1B, 0x61, 0x02}); }
EscPosBuilder& EscPosBuilder::boldOn() { return append({0x1B, 0x45, 0x01}); }
EscPosBuilder& EscPosBuilder::boldOff() { return append({0x1B, 0x45, 0x00}); }
EscPosBuilder& EscPosBuilder::underlineOn() { return append({0x1B, 0x2D, 0x01}); }
EscPosBuilder& EscPosBuilder::underlineOff() { return append({0x1B, 0x2D, 0x00}); }

EscPosBuilder& EscPosBuilder::size(int a, int b)
{
    return append({0x1D, 0x21, ((b & 7) << 4) | (a & 7)});
}

EscPosBuilder& EscPosBuilder::normalSize() { return size(0, 0); }
EscPosBuilder& EscPosBuilder::doubleWidth() { return size(1, 0); }
EscPosBuilder& EscPosBuilder::doubleHeight() { return size(0, 1); }
EscPosBuilder& EscPosBuilder::doubleAll() { return size(1, 1); }
EscPosBuilder& EscPosBuilder::codepage(int n) { return append({0x1B, 0x74, n}); }

EscPosBuilder& EscPosBuilder::text(std::string_view s)
{
    // "é" arrives as C3 A9, decodes to U+00E9 and is stored as 0x82. That byte shows as "é" only
    // while the printer has code page 858 selected, which codepage() must have done beforehand.
    for (char32_t c : decodeUtf8(s))
        m_buf.push_back(encodeChar(c));
    return *this;
}

EscPosBuilder& EscPosBuilder::println(std::string_view s)
{
    text(s);
    return lf();
}

// The line feed comes before the switch back because the printer accepts an alignment change only
// at the start of a line. Whatever alignment was active before, it is left afterwards.
EscPosBuilder& EscPosBuilder::centerLine(std::string_view s)
{
    center();
    println(s);
    return left();
}

EscPosBuilder& EscPosBuilder::separator(std::string_view ch, int n)
{
    std::string line;
    for (int i = 0; i < n; ++i)
        line.append(ch);
    return println(line);
}

EscPosBuilder& EscPosBuilder::twoCol(std::string_view a, std::string_view b, int n)
{
    // Widths are counted in decoded characters, not UTF-8 bytes, because each one prints as one
    // byte; otherwise every accent would pull the right column in. "TOTAL:" and "R$10,00" at 48
    // columns get 48 - 6 - 7 = 35 spaces. Texts too long for the line keep one space and run past
    // n.
    const auto la = static_cast<long long>(decodeUtf8(a).size());
    const auto lb = static_cast<long long>(decodeUtf8(b).size());
    const auto gap = std::max<long long>(1, n - la - lb);
    std::string line(a);
    line.append(static_cast<std::size_t>(gap), ' ');
    line.append(b);
    return println(line);
}

EscPosBuilder& EscPosBuilder::cutFull() { return append({0x1D, 0x56, 0x00}); }
EscPosBuilder& EscPosBuilder::cutPartial() { return append({0x1D, 0x56, 0x01}); }

EscPosBuilder& EscPosBuilder::feedAndCut(int linhasAvanco, bool corteParcial)
{
    // The cutter sits beyond the print head, so the paper is advanced first to bring the last
    // lines past the blade.
    feed(linhasAvanco);
    return corteParcial ? cutPartial() : cutFull();
}

EscPosBuilder& EscPosBuilder::qrCode(std::string_view data, int modulo)
{
    if (data.empty() || data.size() > 7089)
        return *this;
    const int m = std::clamp(modulo, 1, 16);
    append({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00}); // model 2
    append({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, m});          // module size
    append({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});       // error correction M
    // The length field counts the three bytes 0x31 0x50 0x30 as well as the data, low byte first:
    // 300 bytes of data give 303, sent as 0x2F 0x01.
    const auto len = static_cast<int>(data.size()) + 3;
    append({0x1D, 0x28, 0x6B, len & 0xFF, (len >> 8) & 0xFF, 0x31, 0x50, 0x30});
    // Data goes in byte for byte, without text()'s conversion, since the printer must receive
    // exactly the number of bytes announced above.
    for (const char c : data)
        m_buf.push_back(static_cast<std::uint8_t>(c));
    return append({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}); // print
}

EscPosBuilder& EscPosBuilder::pulsoGaveta(int t1, int t2)
{
    // Each time is sent as one byte, so 255 is the longest that can be expressed, or 510 ms.
    return append({0x1B, 0x70, 0x00, t1, t2});
}

} // namespace tarvio::printing
