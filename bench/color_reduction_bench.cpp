// Colour reduction of a 4000 x 4000 24-bit image to 8, 4 and 1 bits per pixel: ReduceDibColors
// against the same reduction written inline here as tightly (the same palettes and lookups
// joined into one table, the error halved to the next pixel of the row and to the pixel below,
// rows walked in serpentine order, the direction and the depth of a row fixed at compile time).
// Both sides do the whole work inside the timing: a zeroed movable global block, the header,
// the colour table, the rows and the logical palette.
//
//   tools/wine build/bench/color_reduction_bench.exe [runs]
//
// Runs take turns (default 11 of each). Prints the median time of each side and the median,
// least and greatest of the per-round ratio ReduceDibColors / inline. The two packed results
// are compared byte for byte; the program fails when they differ.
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

// The lookup and the palette joined, as a tight caller keeps them: one read per pixel gives
// the index and the colour whose error is passed on. Made once, outside the timing, as the
// system makes its own tables once.
struct Chosen {
    BYTE index, r, g, b;
};

std::vector<Chosen> JoinedTable(UINT depth) {
    std::vector<Chosen> joined;
    if (depth == 1) return joined;
    const PALETTEENTRY* palette = ReductionPaletteOf(depth)->entries.data();
    for (BYTE index : *ReductionLookupOf(depth)) {
        joined.push_back(Chosen{index, palette[index].peRed, palette[index].peGreen, palette[index].peBlue});
    }
    return joined;
}

inline int Level(int v) { return Clamp255(v) >> 4; }

// One serpentine row of the 4- and 8-bit targets, the direction and the depth fixed at compile
// time: the error halved to the next pixel of the row and to the pixel below.
template <UINT Depth, int Step>
void ColorRowInline(const BYTE* in, BYTE* out, const Chosen* table, int* below) {
    int er = 0, eg = 0, eb = 0;
    LONG x = Step > 0 ? 0 : kWidth - 1;
    for (LONG n = 0; n < kWidth; ++n, x += Step) {
        const BYTE* p = in + 3 * x;
        int* e = below + 3 * x;
        const int red = p[2] + er + e[0];
        const int green = p[1] + eg + e[1];
        const int blue = p[0] + eb + e[2];
        const Chosen& c = table[(Level(red) << 8) | (Level(blue) << 4) | Level(green)];
        if constexpr (Depth == 8) {
            out[x] = c.index;
        } else {
            out[x >> 1] |= static_cast<BYTE>((x & 1) ? c.index : c.index << 4);
        }
        er = e[0] = std::min((red - c.r) / 2, 512);
        eg = e[1] = std::min((green - c.g) / 2, 512);
        eb = e[2] = std::min((blue - c.b) / 2, 512);
    }
}

// One serpentine row of the 1-bit target: grey against a threshold of 128.
template <int Step>
void MonoRowInline(const BYTE* in, BYTE* out, int* below) {
    int carried = 0;
    LONG x = Step > 0 ? 0 : kWidth - 1;
    for (LONG n = 0; n < kWidth; ++n, x += Step) {
        const BYTE* p = in + 3 * x;
        int v = (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100 + carried + below[x];
        if (v > 128) {
            out[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
            v -= 255;
        }
        carried = below[x] = v / 2;
    }
}

// The reduction of the bottom-up 24-bit rows at source to depth, written straight into the
// packed target (header, colour table and rows) as a caller without ReduceDibColors would.
void ReduceInline(const BYTE* source, UINT depth, const Chosen* table, BYTE* target, std::vector<int>& below) {
    const size_t in_stride = DibStride(kWidth, 24);
    const size_t out_stride = DibStride(kWidth, depth);
    const UINT colors = 1u << depth;
    const PALETTEENTRY* palette = ReductionPaletteOf(depth)->entries.data();
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(depth);
    h.biSizeImage = static_cast<DWORD>(out_stride * kHeight);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 2953;
    h.biClrUsed = colors;
    std::memcpy(target, &h, sizeof(h));
    auto* colour_table = reinterpret_cast<RGBQUAD*>(target + sizeof(h));
    for (UINT i = 0; i < colors; ++i) {
        colour_table[i] = RGBQUAD{palette[i].peBlue, palette[i].peGreen, palette[i].peRed, 0};
    }
    BYTE* bits = target + sizeof(h) + colors * sizeof(RGBQUAD);

    std::fill(below.begin(), below.end(), 0);
    int* e = below.data();
    for (LONG r = 0; r < kHeight; ++r) {
        const BYTE* in = source + static_cast<size_t>(kHeight - 1 - r) * in_stride;
        BYTE* out = bits + static_cast<size_t>(kHeight - 1 - r) * out_stride;
        const bool forward = (r & 1) == 0;
        switch (depth) {
            case 1:
                forward ? MonoRowInline<1>(in, out, e) : MonoRowInline<-1>(in, out, e);
                break;
            case 4:
                forward ? ColorRowInline<4, 1>(in, out, table, e) : ColorRowInline<4, -1>(in, out, table, e);
                break;
            default:
                forward ? ColorRowInline<8, 1>(in, out, table, e) : ColorRowInline<8, -1>(in, out, table, e);
                break;
        }
    }
}

// The inline side's whole work: the global block, the rows and the logical palette. Keeps a
// copy of the packed result in *copy when given.
bool InlineWork(const std::vector<BYTE>& image, UINT depth, const Chosen* table, std::vector<int>& below,
                std::vector<BYTE>* copy) {
    const size_t size = sizeof(BITMAPINFOHEADER) + (size_t{1} << depth) * sizeof(RGBQUAD) +
                        DibStride(kWidth, depth) * kHeight;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* target = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (target == nullptr) {
        GlobalFree(block);
        return false;
    }
    ReduceInline(image.data() + sizeof(BITMAPINFOHEADER), depth, table, target, below);
    if (copy) copy->assign(target, target + size);
    GlobalUnlock(block);
    alignas(LOGPALETTE) BYTE storage[sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)];
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage);
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    std::memcpy(logical->palPalEntry, ReductionPaletteOf(depth)->entries.data(), 256 * sizeof(PALETTEENTRY));
    HPALETTE palette = CreatePalette(logical);
    DeleteObject(palette);
    GlobalFree(block);
    return palette != nullptr;
}

// ReduceDibColors' whole work. Keeps a copy of the packed result in *copy when given.
HRESULT SystemWork(const std::vector<BYTE>& image, UINT depth, std::vector<BYTE>* copy) {
    HPALETTE palette = nullptr;
    HGLOBAL result = nullptr;
    const HRESULT hr = ReduceDibColors(image.data(), image.size(), depth, &palette, nullptr, 0, &result);
    if (SUCCEEDED(hr) && copy) {
        const auto* bytes = static_cast<const BYTE*>(GlobalLock(result));
        copy->assign(bytes, bytes + GlobalSize(result));
        GlobalUnlock(result);
    }
    DeleteObject(palette);
    GlobalFree(result);
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const std::vector<BYTE> image = MakeImage();
    std::vector<int> below(3 * static_cast<size_t>(kWidth));
    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    std::printf("colour reduction of a %ld x %ld 24-bit image, %d alternating runs of each side\n", kWidth, kHeight,
                runs);
    std::printf("%-7s %14s %14s   %s\n", "target", "system Mpx/s", "inline Mpx/s",
                "system time / inline time: median (min .. max)");
    int status = 0;
    for (UINT depth : {8u, 4u, 1u}) {
        std::vector<BYTE> ours, theirs;
        const std::vector<Chosen> joined = JoinedTable(depth);
        const Chosen* table = joined.data();
        const HRESULT hr = SystemWork(image, depth, &ours);
        if (FAILED(hr) || !InlineWork(image, depth, table, below, &theirs)) {
            std::printf("%u bits: the reduction failed (0x%08lx)\n", depth, static_cast<unsigned long>(hr));
            return 1;
        }
        // GlobalSize may round the block up; the packed result is the inline side's length.
        const bool same = ours.size() >= theirs.size() && std::equal(theirs.begin(), theirs.end(), ours.begin());
        bool ok = true;
        const bench::Pairs pairs = bench::Alternate(
            runs, [&] { ok &= SUCCEEDED(SystemWork(image, depth, nullptr)); },
            [&] { ok &= InlineWork(image, depth, table, below, nullptr); });
        const bench::Spread ratio = pairs.Ratio();
        std::printf("%u bit%s  %14.1f %14.1f   %.3f (%.3f .. %.3f)%s\n", depth, depth == 1 ? " " : "s",
                    megapixels / bench::SpreadOf(pairs.a).median, megapixels / bench::SpreadOf(pairs.b).median,
                    ratio.median, ratio.min, ratio.max, same ? "" : "  RESULTS DIFFER");
        if (!same || !ok) status = 1;
    }
    return status;
}
