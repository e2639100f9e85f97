// The demo pictures as JPEG (libjpeg-turbo): each 8x8 block is one flat colour.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace movira {

struct Rgb {
    uint8_t r, g, b;
};

// Encodes an image of blocksWide x blocksHigh blocks of 8x8 pixels; colourAt(bx, by) gives each block.
// Throws std::runtime_error when the encoder fails.
std::vector<uint8_t> encodeBlockJpeg(int blocksWide, int blocksHigh, const std::function<Rgb(int, int)> &colourAt);

} // namespace movira
