/*
 * Copies an image pixel by pixel into a new zeroed buffer, computing each pixel's turned position
 * from the top line and flipping to bottom-up rows only when addressing memory.
 */
#include "raster/raster_rotate.h"

namespace {

// Nibble pixels: the high nibble holds the even column.
uint8_t GetNibble(const uint8_t* row, uint32_t x) noexcept { return (x % 2 ? row[x / 2] : row[x / 2] >> 4) & 0x0F; }
// v must be at most 15, as GetNibble returns it: it is not masked here, and higher bits would
// spill into the neighbouring pixel.
void PutNibble(uint8_t* row, uint32_t x, uint8_t v) noexcept {
    uint8_t& b = row[x / 2];
    b = x % 2 ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
}

}  // namespace

std::vector<uint8_t> RotatePixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bpp, int angle) {
    const bool quarter = angle != 180;
    const uint32_t new_width = quarter ? height : width;
    const uint32_t new_height = quarter ? width : height;
    const size_t pitch = static_cast<size_t>(RasterPitch(width, bpp));
    const size_t new_pitch = static_cast<size_t>(RasterPitch(new_width, bpp));
    // Zero filling also clears the unused low nibble of an odd-width 4-bit row.
    std::vector<uint8_t> out(new_pitch * new_height);
    const size_t bytes = bpp / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src_row = pixels + static_cast<size_t>(height - 1 - y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t nx, ny;
            if (angle == 90) {
                // In a 3 x 2 image the top right pixel (2, 0) moves to (0, 0), the top left.
                nx = y;
                ny = width - 1 - x;
            } else if (angle == 180) {
                nx = width - 1 - x;
                ny = height - 1 - y;
            } else {
                nx = height - 1 - y;
                ny = x;
            }
            uint8_t* dst_row = out.data() + static_cast<size_t>(new_height - 1 - ny) * new_pitch;
            // Two pixels share a byte here, so bytes would be 0 and the byte copy below would move
            // nothing.
            if (bpp == 4) {
                PutNibble(dst_row, nx, GetNibble(src_row, x));
            } else {
                const uint8_t* s = src_row + x * bytes;
                uint8_t* d = dst_row + nx * bytes;
                for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
            }
        }
    }
    return out;
}
