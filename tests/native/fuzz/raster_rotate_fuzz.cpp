// libFuzzer harness for RotatePixels, against the inverse mapping worked out pixel by pixel:
// every pixel of the turned image is looked up where it came from, read bit by bit, and every
// bit outside the pixels (row padding, the unused nibble of an odd 4-bit row) must be zero.
//
// The input is a width and a height below 40, a depth, an angle, then the pixel bytes (repeated
// when they run out), handed over in a block of exactly height x pitch bytes.
#include "raster/raster_rotate.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <memory>
#include <vector>

namespace {

// The pixel at column x of a row: 4-bit pixels high nibble first, wider ones as bytes.
uint32_t PixelAt(const uint8_t* row, uint32_t x, uint32_t bpp) {
    if (bpp == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bpp / 8; ++i) v |= static_cast<uint32_t>(row[x * (bpp / 8) + i]) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t width = input.Byte() % 40;
    const uint32_t height = input.Byte() % 40;
    static const uint32_t kDepths[] = {4, 8, 16, 24, 32};
    const uint32_t bpp = kDepths[input.Byte() % 5];
    static const int kAngles[] = {90, 180, 270};
    const int angle = kAngles[input.Byte() % 3];
    const size_t pitch = RasterPitch(width, bpp);
    const size_t bytes = pitch * height;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    size_t have = 0;
    const uint8_t* source = input.Take(input.Left(), &have);
    for (size_t i = 0; i < bytes; ++i) pixels[i] = have ? source[i % have] : static_cast<uint8_t>(i * 37);

    const std::vector<uint8_t> out = RotatePixels(pixels.get(), width, height, bpp, angle);
    const uint32_t turned_width = angle == 180 ? width : height;
    const uint32_t turned_height = angle == 180 ? height : width;
    const size_t turned_pitch = RasterPitch(turned_width, bpp);
    FUZZ_CHECK(out.size() == turned_pitch * turned_height, "the turned image's size");

    // The turned image's bits that pixels take, to check that all others are zero.
    std::vector<uint8_t> used(out.size(), 0);
    for (uint32_t v = 0; v < turned_height; ++v) {
        // Rows are bottom-up; v counts from the top line.
        const uint8_t* row = out.data() + static_cast<size_t>(turned_height - 1 - v) * turned_pitch;
        uint8_t* used_row = used.data() + static_cast<size_t>(turned_height - 1 - v) * turned_pitch;
        for (uint32_t u = 0; u < turned_width; ++u) {
            uint32_t x, y;  // where the pixel at (u, v) came from
            if (angle == 90) {
                x = width - 1 - v;
                y = u;
            } else if (angle == 180) {
                x = width - 1 - u;
                y = height - 1 - v;
            } else {
                x = v;
                y = height - 1 - u;
            }
            const uint8_t* from = pixels.get() + static_cast<size_t>(height - 1 - y) * pitch;
            FUZZ_CHECK(PixelAt(row, u, bpp) == PixelAt(from, x, bpp), "a pixel landed elsewhere");
            if (bpp == 4) {
                used_row[u / 2] |= u % 2 == 0 ? 0xF0 : 0x0F;
            } else {
                for (uint32_t i = 0; i < bpp / 8; ++i) used_row[u * (bpp / 8) + i] = 0xFF;
            }
        }
    }
    for (size_t i = 0; i < out.size(); ++i) FUZZ_CHECK((out[i] & ~used[i]) == 0, "padding is not zero");
    return 0;
}
