// Colour reduction of a 4000 x 4000 24-bit image to 8, 4 and 1 bits per pixel, against a plain
// Floyd-Steinberg reduction written inline here with the same palettes and lookups.
//
//   color_reduction_bench [runs]
//
// Prints megapixels per second (10^6 source pixels per second) of ReduceDibColors (global
// block, reduction, logical palette) and of the inline loop, best of the runs (default 5).
#include "bench/harness.h"
#include "core/color_reduction.h"
#include "core/dib.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr LONG kWidth = 4000;
constexpr LONG kHeight = 4000;

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A packed 24-bit DIB: smooth gradients with some deterministic noise, like a photograph.
std::vector<BYTE> MakeImage() {
    const size_t stride = DibStride(kWidth, 24);
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + stride * kHeight);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(dib.data(), &h, sizeof(h));
    uint32_t state = 0x12345678u;
    BYTE* bits = dib.data() + sizeof(h);
    for (LONG y = 0; y < kHeight; ++y) {
        BYTE* row = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 28) - 8;
            row[3 * x + 0] = static_cast<BYTE>(Clamp255(static_cast<int>(x * 255 / kWidth) + noise));
            row[3 * x + 1] = static_cast<BYTE>(Clamp255(static_cast<int>(y * 255 / kHeight) + noise));
            row[3 * x + 2] = static_cast<BYTE>(Clamp255(static_cast<int>((x + y) / 16 % 256) + noise));
        }
    }
    return dib;
}

// Textbook Floyd-Steinberg, left to right: 7/16 right, 3/16 below left, 5/16 below, 1/16 below
// right, errors kept per component in two rows of ints; the palette entry through the same
// 4-bit lookup as the reduction. The 1-bit form thresholds grey at 128.
void FloydSteinberg(const BYTE* source, UINT depth, BYTE* target) {
    const size_t in_stride = DibStride(kWidth, 24);
    const size_t out_stride = DibStride(kWidth, depth);
    const ReductionPalette* palette = ReductionPaletteOf(depth);
    const std::array<BYTE, 4096>* lookup = ReductionLookupOf(depth);
    const int channels = depth == 1 ? 1 : 3;
    std::vector<int> current((kWidth + 2) * channels, 0), next((kWidth + 2) * channels, 0);
    for (LONG y = 0; y < kHeight; ++y) {
        const BYTE* in = source + static_cast<size_t>(kHeight - 1 - y) * in_stride;
        BYTE* out = target + static_cast<size_t>(kHeight - 1 - y) * out_stride;
        std::fill(next.begin(), next.end(), 0);
        for (LONG x = 0; x < kWidth; ++x) {
            const int b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            int* e = &current[(x + 1) * channels];
            int* n = &next[(x + 1) * channels];
            if (depth == 1) {
                const int v = (30 * r + 59 * g + 11 * b) / 100 + e[0] / 16;
                const int chosen = v > 128 ? 255 : 0;
                if (chosen) out[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
                const int err = v - chosen;
                e[1] += err * 7;
                n[-1] += err * 3;
                n[0] += err * 5;
                n[1] += err;
                continue;
            }
            const int wr = Clamp255(r + e[0] / 16), wg = Clamp255(g + e[1] / 16), wb = Clamp255(b + e[2] / 16);
            const BYTE index = (*lookup)[((wr >> 4) << 8) | ((wb >> 4) << 4) | (wg >> 4)];
            if (depth == 8) {
                out[x] = index;
            } else {
                out[x >> 1] |= static_cast<BYTE>((x & 1) ? index : index << 4);
            }
            const PALETTEENTRY& c = palette->entries[index];
            const int err[3] = {wr - c.peRed, wg - c.peGreen, wb - c.peBlue};
            for (int k = 0; k < 3; ++k) {
                e[3 + k] += err[k] * 7;
                n[-3 + k] += err[k] * 3;
                n[k] += err[k] * 5;
                n[3 + k] += err[k];
            }
        }
        current.swap(next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<BYTE> image = MakeImage();
    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    std::printf("colour reduction of a %ld x %ld 24-bit image, best of %d runs, megapixels per second\n", kWidth,
                kHeight, runs);
    std::printf("%-6s %16s %16s %8s\n", "target", "ReduceDibColors", "Floyd-Steinberg", "ratio");
    for (UINT depth : {8u, 4u, 1u}) {
        HRESULT hr = S_OK;
        const double ours = bench::BestSeconds(runs, [&] {
            HPALETTE palette = nullptr;
            HGLOBAL result = nullptr;
            hr = ReduceDibColors(image.data(), image.size(), depth, &palette, nullptr, 0, &result);
            DeleteObject(palette);
            GlobalFree(result);
        });
        if (FAILED(hr)) {
            std::printf("ReduceDibColors failed: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
        std::vector<BYTE> target(DibStride(kWidth, depth) * kHeight);
        const double inline_loop = bench::BestSeconds(runs, [&] {
            std::fill(target.begin(), target.end(), 0);
            FloydSteinberg(image.data() + sizeof(BITMAPINFOHEADER), depth, target.data());
        });
        std::printf("%u bit%s %16.1f %16.1f %8.2f\n", depth, depth == 1 ? " " : "s", megapixels / ours,
                    megapixels / inline_loop, inline_loop / ours);
    }
    return 0;
}
