// Baseline JPEG through libjpeg-turbo. Colour planes are kept at full resolution (4:4:4), so each flat
// block lies on one DCT block of every plane and keeps its colour; high quality keeps it close.
#include "server/Jpeg.h"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace movira {

std::vector<uint8_t> encodeBlockJpeg(int bw, int bh, const std::function<Rgb(int, int)> &colourAt)
{
    const int width = bw * 8, height = bh * 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const Rgb c = colourAt(bx, by);
            for (int y = by * 8; y < by * 8 + 8; ++y) {
                uint8_t *p = &pixels[(static_cast<size_t>(y) * width + static_cast<size_t>(bx) * 8) * 3];
                for (int x = 0; x < 8; ++x, p += 3) {
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                }
            }
        }
    }

    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        throw std::runtime_error(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder.get(), pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95,
                    TJFLAG_ACCURATEDCT) != 0) {
        std::string why = tjGetErrorStr2(encoder.get());
        tjFree(jpeg);
        throw std::runtime_error("JPEG: " + why);
    }
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}

} // namespace movira
