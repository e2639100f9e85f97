// Builds the byte stream of one thermal-printer job: ESC/POS commands and single-byte text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvio::printing {

class EscPosBuilder {
public:
    using Bytes = std::vector<std::uint8_t>;

    EscPosBuilder& reset();
    EscPosBuilder& lf();
    EscPosBuilder& feed(int n = 1);
    EscPosBuilder& left();
    EscPosBuilder& center();
    EscPosBuilder& right();
    EscPosBuilder& boldOn();
    EscPosBuilder& boldOff();
    EscPosBuilder& underlineOn();
    EscPosBuilder& underlineOff();
    // GS ! n: the low three bits of `a` go to the low nibble, those of `b` to the high nibble.
    EscPosBuilder& size(int a, int b);
    EscPosBuilder& normalSize();
    EscPosBuilder& doubleWidth();
    EscPosBuilder& doubleHeight();
    EscPosBuilder& doubleAll();
    EscPosBuilder& codepage(int n);
    // Texts are UTF-8; every character becomes exactly one byte (see encodeChar).
    EscPosBuilder& text(std::string_view s);
    EscPosBuilder& println(std::string_view s = {});
    EscPosBuilder& centerLine(std::string_view s);
    EscPosBuilder& separator(std::string_view ch = "-", int n = 48);
    EscPosBuilder& twoCol(std::string_view a, std::string_view b, int n = 48);
    EscPosBuilder& cutFull();
    EscPosBuilder& cutPartial();
    EscPosBuilder& feedAndCut(int linhasAvanco, bool corteParcial);
    // GS ( k, model 2: select the model, module size `modulo` dots (1..16), error correction M, store
    // the data and print the symbol. Data longer than a symbol holds (7089 bytes) appends nothing.
    EscPosBuilder& qrCode(std::string_view data, int modulo);
    // ESC p 0 t1 t2: a pulse on the drawer kick-out connector pin 2, on for t1 × 2 ms and off for
    // t2 × 2 ms. 25 and 250 (50 ms on, 500 ms off) is the pulse the drawers in use open with.
    EscPosBuilder& pulsoGaveta(int t1 = 25, int t2 = 250);

    // Appends each value as one byte (its low 8 bits).
    void push(std::initializer_list<int> values);
    [[nodiscard]] Bytes bytes() const { return m_buf; }
    void reset_buf() { m_buf.clear(); }

    // The byte a character prints as: ASCII unchanged, the code page 858 table for the rest, '?' otherwise.
    [[nodiscard]] static std::uint8_t encodeChar(char32_t c);
    // Looks a non-ASCII character up in the code page 858 table.
    [[nodiscard]] static std::optional<std::uint8_t> tableByte(char32_t c);
    // Splits UTF-8 into code points; each byte of a malformed sequence counts as one U+FFFD.
    [[nodiscard]] static std::u32string decodeUtf8(std::string_view s);

private:
    EscPosBuilder& append(std::initializer_list<int> values);

    Bytes m_buf;
};

} // namespace tarvio::printing
