// The cost of raster block drawing against the platform's own stretch of the same pixels:
//   1. a 1-bit scan of an A0 drawing at 200 dpi (6,600 x 9,400 pixels of line art, stored as
//      runs) drawn to fit a 1,000 x 1,400 32-bit DIB section with scale-to-gray, against the
//      same gray cells computed directly from the 1-bit DIB a caller holds (every ink pixel
//      lowering its cell by the same step) and put out with StretchDIBits 1:1 (goal: at most
//      0.5; the two pictures are compared and the program fails when a pixel differs), and
//      against StretchDIBits with HALFTONE of the 1-bit DIB, another algorithm (reported);
//   2. the banded 1-bit renderer at 1:1 in a 2,000 x 2,000 window of that scan, against
//      StretchDIBits of the same window (reported);
//   3. a 24-bit 4,000 x 3,000 DIB storage drawn 1:1 through the output paths into a 32-bit DIB
//      section of its size, against StretchDIBits of the same DIB directly (goal: at most 1.05),
//      and against the DrawDibDraw call that path makes, made directly.
//
//   tools/wine build/bench/raster_draw_bench.exe [rounds]
//
// Rounds take turns (default 5); each line prints the median time of both sides and the median,
// least and greatest of the per-round ratio block / platform.
#include "bench/harness.h"
#include "com/object.h"
#include "raster/kq_raster_block.h"
#include "scene/descriptor.h"

#include <vfw.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kScanWidth = 6600, kScanHeight = 9400;

// A 32-bit top-down DIB section in a memory device context.
struct Section {
    Section(int width, int height) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
        size = static_cast<size_t>(width) * height * 4;
    }
    ~Section() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Clear() { std::memset(bits, 0xFF, size); }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    size_t size = 0;
};

// Line art: a grid of 3-pixel lines every 150 pixels, frames, and 2,000 strokes of random
// slope one to four pixels thick, as bit rows (set = black) from the top.
std::vector<BYTE> LineArt(int width, int height, size_t pitch) {
    std::vector<BYTE> rows(pitch * static_cast<size_t>(height), 0);
    const auto set = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        rows[static_cast<size_t>(y) * pitch + static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x % 150 < 3 || y % 150 < 3) set(x, y);
        }
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int length = 50 + static_cast<int>(rng() % 600), thick = 1 + static_cast<int>(rng() % 4);
        const double slope = (static_cast<int>(rng() % 2001) - 1000) / 500.0;
        for (int t = 0; t < length; ++t) {
            for (int k = 0; k < thick; ++k) set(x0 + t, y0 + static_cast<int>(t * slope) + k);
        }
    }
    return rows;
}

ComPtr<IKqDescriptorNative> NewDrawInfo(HDC dc, const RECT& page) {
    ComPtr<IKqDescriptorNative> d;
    com::CreateInternal<CKqDescriptor, IKqDescriptorNative>(d.GetAddressOf());
    d->SetClipRect(KQ_RECT_DEST, const_cast<RECT*>(&page));
    ComPtr<IKqAttribute> bag;
    d.As(&bag);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I8;
    v.llVal = reinterpret_cast<LONGLONG>(dc);
    BSTR name = SysAllocString(L"HDC");
    bag->PutAttribute(name, v, 0);
    SysFreeString(name);
    return d;
}

void PutLong(IKqDescriptorNative* d, const wchar_t* name, long value) {
    ComPtr<IKqAttribute> bag;
    d->QueryInterface(IID_PPV_ARGS(&bag));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    BSTR n = SysAllocString(name);
    bag->PutAttribute(n, v, 0);
    SysFreeString(n);
}

// One draw, with DrawInfo's clip rectangles as they were before it for the next round.
HRESULT DrawKeeping(IKqRasterBlockNative* block, IKqDescriptorNative* info) {
    ComPtr<IDispatch> d;
    info->QueryInterface(IID_PPV_ARGS(&d));
    info->Push(KQ_TARGET_CLIP_RECTS);
    const HRESULT hr = block->Draw(d.Get());
    info->Pop(KQ_TARGET_CLIP_RECTS);
    return hr;
}

void Report(const char* label, const bench::Pairs& p, const char* goal) {
    const bench::Spread a = bench::SpreadOf(p.a), b = bench::SpreadOf(p.b), r = p.Ratio();
    std::printf("%-44s block %8.1f ms  platform %8.1f ms  ratio %.3f (%.3f .. %.3f)%s\n", label, a.median * 1e3,
                b.median * 1e3, r.median, r.min, r.max, goal);
}

struct MonoDib {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
};

struct GrayDib {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// Scale-to-gray written directly for a caller that holds the scan as a bottom-up 1-bit DIB
// (ink 1) of pitch bytes a row: a dest_width x dest_height picture at scale, each pixel 255
// less step for every ink pixel of its k x k cell (never below 0), the cell edge and the step
// from the scale in 16.16 fixed point, the cells reaching the image's last line. Put out 1:1
// at the origin through a gray table (level i for entry i).
class DirectGray {
public:
    DirectGray(int dest_width, int dest_height, double scale)
        : width_(dest_width), height_(dest_height), scale_(scale), pitch_((dest_width + 3) / 4 * 4) {
        info_.header = {sizeof(BITMAPINFOHEADER), dest_width, dest_height, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
        for (int i = 0; i < 256; ++i) info_.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }

    void Draw(HDC dc, const BYTE* bottom_up, size_t pitch, int image_width, int image_height) {
        const int64_t fixed = static_cast<int64_t>(scale_ * 65536.0);
        const int k0 = std::max(1, static_cast<int>(std::min<int64_t>(65536 / fixed, 65536)));
        const int step = std::max(256 / (k0 * k0), 1);
        const int64_t limit = std::min<int64_t>(static_cast<int64_t>(std::trunc(width_ / scale_)), image_width);
        column_.resize(static_cast<size_t>(limit));
        for (int64_t x = 0; x < limit; ++x) column_[static_cast<size_t>(x)] = static_cast<int32_t>((x * fixed) >> 16);
        picture_.assign(pitch_ * static_cast<size_t>(height_), 255);
        const size_t bytes = static_cast<size_t>((limit + 7) / 8);
        int k = k0;
        for (int d = 0; d < height_; ++d) {
            const int64_t s0 = static_cast<int64_t>(std::trunc(d / scale_));
            if (s0 + k > image_height) k = static_cast<int>(std::max<int64_t>(image_height - s0, 0));
            if (k < 1) break;
            BYTE* row = picture_.data() + static_cast<size_t>(height_ - 1 - d) * pitch_;
            for (int64_t s = s0; s < s0 + k; ++s) {
                const BYTE* in = bottom_up + static_cast<size_t>(image_height - 1 - s) * pitch;
                for (size_t b = 0; b < bytes; ++b) {
                    for (unsigned bits = in[b]; bits != 0; bits &= bits - 1) {
                        const int64_t x = static_cast<int64_t>(b * 8 + 7) - __builtin_ctz(bits);
                        if (x >= limit) continue;
                        const int32_t col = column_[static_cast<size_t>(x)];
                        if (col >= width_) continue;
                        BYTE& pixel = row[col];
                        pixel = static_cast<BYTE>(pixel > step ? pixel - step : 0);
                    }
                }
            }
        }
        StretchDIBits(dc, 0, 0, width_, height_, 0, 0, width_, height_, picture_.data(),
                      reinterpret_cast<const BITMAPINFO*>(&info_), DIB_RGB_COLORS, SRCCOPY);
    }

private:
    int width_, height_;
    double scale_;
    size_t pitch_;
    GrayDib info_;
    std::vector<int32_t> column_;
    std::vector<BYTE> picture_;
};

// The pixels in which two sections of the same size differ.
size_t DifferingPixels(const Section& a, const Section& b) {
    const auto* pa = static_cast<const uint32_t*>(a.bits);
    const auto* pb = static_cast<const uint32_t*>(b.bits);
    size_t n = 0;
    for (size_t i = 0; i < a.size / 4; ++i) n += (pa[i] & 0xFFFFFF) != (pb[i] & 0xFFFFFF);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        // The scan, as runs in a block and as a bottom-up 1-bit DIB (white 0, black 1).
        const size_t pitch = (kScanWidth + 31) / 32 * 4;
        const std::vector<BYTE> top_down = LineArt(kScanWidth, kScanHeight, pitch);
        ComPtr<IKqRasterBlockNative> scan;
        com::CreateInternal<CKqRasterBlock, IKqRasterBlockNative>(scan.GetAddressOf());
        scan->CreateRasterStorage(kScanWidth, kScanHeight, 1, 200, 200, nullptr, 0, nullptr);
        scan->AddScanline1(KQ_RASTER_BW, 0, kScanHeight, static_cast<long>(pitch), const_cast<BYTE*>(top_down.data()));
        scan->Update();
        std::vector<BYTE> bottom_up(top_down.size());
        for (int y = 0; y < kScanHeight; ++y) {
            std::memcpy(bottom_up.data() + static_cast<size_t>(kScanHeight - 1 - y) * pitch,
                        top_down.data() + static_cast<size_t>(y) * pitch, pitch);
        }
        MonoDib mono{{sizeof(BITMAPINFOHEADER), kScanWidth, kScanHeight, 1, 1, BI_RGB, 0, 0, 0, 2, 2},
                     {{255, 255, 255, 0}, {0, 0, 0, 0}}};
        const BITMAPINFO* mono_info = reinterpret_cast<const BITMAPINFO*>(&mono);

        std::printf("%d rounds in turns\n", rounds);
        {
            Section fit(1000, 1400), direct_fit(1000, 1400);
            const double scale = std::min(1000.0 / kScanWidth, 1400.0 / kScanHeight);
            RECT page{0, 0, 999, 1399};
            auto info = NewDrawInfo(fit.dc, page);
            info->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
            PutLong(info.Get(), L"RasterScaling", 2);
            // The destination the block maps the scan to, its edges inside, within the page.
            RECT mapped{0, 0, kScanWidth, kScanHeight};
            info->TransformRect(KQ_MATRIX_NORMAL, &mapped);
            const int dest_width = std::min<int>(mapped.right - mapped.left + 1, 1000);
            const int dest_height = std::min<int>(mapped.bottom - mapped.top + 1, 1400);
            DirectGray direct(dest_width, dest_height, scale);
            HRESULT hr = S_OK;
            fit.Clear();
            direct_fit.Clear();
            hr = DrawKeeping(scan.Get(), info.Get());
            direct.Draw(direct_fit.dc, bottom_up.data(), pitch, kScanWidth, kScanHeight);
            const size_t differing = DifferingPixels(fit, direct_fit);
            const bench::Pairs p = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(scan.Get(), info.Get()); },
                [&] { direct.Draw(fit.dc, bottom_up.data(), pitch, kScanWidth, kScanHeight); });
            if (FAILED(hr)) status = 1;
            Report("A0 scan to fit 1000 x 1400, scale-to-gray", p, "  (goal <= 0.5)");
            std::printf("  against the same cells computed directly: %zu of %d pixels differ\n", differing,
                        1000 * 1400);
            if (differing != 0) status = 1;
            const bench::Pairs h = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(scan.Get(), info.Get()); },
                [&] {
                    SetStretchBltMode(fit.dc, HALFTONE);
                    StretchDIBits(fit.dc, 0, 0, static_cast<int>(kScanWidth * scale), static_cast<int>(kScanHeight * scale),
                                  0, 0, kScanWidth, kScanHeight, bottom_up.data(), mono_info, DIB_RGB_COLORS, SRCCOPY);
                });
            if (FAILED(hr)) status = 1;
            Report("the same against HALFTONE, another algorithm", h, "");
        }
        {
            Section window(2000, 2000);
            RECT page{0, 0, 1999, 1999};
            auto info = NewDrawInfo(window.dc, page);
            HRESULT hr = S_OK;
            const bench::Pairs p = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(scan.Get(), info.Get()); },
                [&] {
                    StretchDIBits(window.dc, 0, 0, 2000, 2000, 0, kScanHeight - 2000, 2000, 2000, bottom_up.data(),
                                  mono_info, DIB_RGB_COLORS, SRCCOPY);
                });
            if (FAILED(hr)) status = 1;
            Report("banded 1:1, 2000 x 2000 window", p, "");
        }
        {
            const int width = 4000, height = 3000;
            const size_t rgb_pitch = (width * 3 + 3) / 4 * 4;
            std::vector<BYTE> rows(rgb_pitch * height);
            std::mt19937 rng(3);
            for (BYTE& b : rows) b = static_cast<BYTE>(rng());
            ComPtr<IKqRasterBlockNative> photo;
            com::CreateInternal<CKqRasterBlock, IKqRasterBlockNative>(photo.GetAddressOf());
            photo->CreateRasterStorage(width, height, 24, 96, 96, nullptr, 0, nullptr);
            photo->AddScanline1(KQ_RASTER_RGB, 0, height, static_cast<long>(rgb_pitch), rows.data());
            photo->Update();
            // The same rows bottom-up, as the storage keeps them.
            std::vector<BYTE> bottom(rows.size());
            for (int y = 0; y < height; ++y) {
                std::memcpy(bottom.data() + static_cast<size_t>(height - 1 - y) * rgb_pitch,
                            rows.data() + static_cast<size_t>(y) * rgb_pitch, rgb_pitch);
            }
            BITMAPINFO rgb{};
            rgb.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            Section target(width, height);
            RECT page{0, 0, width - 1, height - 1};
            auto info = NewDrawInfo(target.dc, page);
            HRESULT hr = S_OK;
            const bench::Pairs p = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(photo.Get(), info.Get()); },
                [&] {
                    SetStretchBltMode(target.dc, COLORONCOLOR);
                    StretchDIBits(target.dc, 0, 0, width, height, 0, 0, width, height, bottom.data(), &rgb,
                                  DIB_RGB_COLORS, SRCCOPY);
                });
            if (FAILED(hr)) status = 1;
            Report("24-bit 4000 x 3000 DIB 1:1", p, "  (goal <= 1.05)");
            // The path takes DrawDib at 1:1: the same call made directly shows what the block
            // adds to it.
            const bench::Pairs q = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(photo.Get(), info.Get()); },
                [&] {
                    HDRAWDIB dd = DrawDibOpen();
                    DrawDibDraw(dd, target.dc, 0, 0, width, height, &rgb.bmiHeader, bottom.data(), 0, 0, width, height, 0);
                    DrawDibClose(dd);
                });
            Report("the same against DrawDibDraw directly", q, "");
        }
    }
    CoUninitialize();
    if (status) std::printf("a draw failed or the pictures differ\n");
    return status;
}
