// Turning the pixel rows of a DIB by a quarter, half or three-quarter turn. Plain C++ with no
// platform header, so that tools/native-check builds it with the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of one DIB row of width pixels at bpp bits per pixel: a multiple of 4.
constexpr uint64_t RasterPitch(uint64_t width, uint64_t bpp) noexcept { return (width * bpp + 31) / 32 * 4; }

// Bottom-up rows of a width x height image of bpp (4, 8, 16, 24 or 32) bits per pixel, each
// RasterPitch(width, bpp) bytes, turned counterclockwise by angle (90, 180 or 270) degrees: the
// pixel at (x, y) of the image (y = 0 the top line) moves to (y, W - 1 - x), (W - 1 - x,
// H - 1 - y) or (H - 1 - y, x). The result has the rows of the turned image, bottom-up, with
// the turned image's pitch; padding bytes are zero. pixels holds height x pitch bytes.
std::vector<uint8_t> RotatePixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bpp, int angle);
