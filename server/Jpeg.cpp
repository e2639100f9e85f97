// Baseline JPEG with only DC coefficients: flat 8x8 blocks are exact, and the writer stays small.
#include "server/Jpeg.h"

#include <cmath>
#include <cstdlib>

namespace movira {

namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : m_out(out) {}
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = static_cast<uint8_t>((m_acc << 1) | ((bits >> i) & 1));
            if (++m_n == 8)
                flushByte();
        }
    }
    void finish()
    {
        while (m_n != 0)
            put(1, 1); // pad with ones
    }

private:
    void flushByte()
    {
        m_out.push_back(m_acc);
        if (m_acc == 0xFF)
            m_out.push_back(0x00); // byte stuffing
        m_acc = 0;
        m_n = 0;
    }
    std::vector<uint8_t> &m_out;
    uint8_t m_acc = 0;
    int m_n = 0;
};

void put16(std::vector<uint8_t> &out, int v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

int category(int v)
{
    int a = std::abs(v), n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

} // namespace

std::vector<uint8_t> encodeBlockJpeg(int bw, int bh, const std::function<Rgb(int, int)> &colourAt)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    // JFIF header
    const uint8_t app0[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    out.insert(out.end(), std::begin(app0), std::end(app0));
    // One quantisation table of ones: the DC value is stored exactly.
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    out.insert(out.end(), 64, 1);
    // Frame: 8 bits, three components, no subsampling, all on table 0.
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
    put16(out, bh * 8);
    put16(out, bw * 8);
    out.insert(out.end(), {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});
    // DC table: the twelve size categories, each a 4-bit code 0000..1011.
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x1F, 0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (uint8_t v = 0; v < 12; ++v)
        out.push_back(v);
    // AC table: only end-of-block, the one-bit code 0.
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    // Scan header
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x3F, 0x00});

    BitWriter bits(out);
    int previous[3] = {0, 0, 0};
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            Rgb c = colourAt(bx, by);
            double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
            double cb = 128.0 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
            double cr = 128.0 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
            const double comps[3] = {y, cb, cr};
            for (int k = 0; k < 3; ++k) {
                // DC of a flat block is 8 * (level - 128).
                int dc = static_cast<int>(std::lround(8.0 * (comps[k] - 128.0)));
                int diff = dc - previous[k];
                previous[k] = dc;
                int cat = category(diff);
                bits.put(static_cast<uint32_t>(cat), 4);
                if (cat > 0) {
                    int value = diff >= 0 ? diff : diff + (1 << cat) - 1;
                    bits.put(static_cast<uint32_t>(value), cat);
                }
                bits.put(0, 1); // end of block
            }
        }
    }
    bits.finish();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace movira
