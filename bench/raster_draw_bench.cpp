// The cost of raster block drawing against the platform's own stretch of the same pixels:
//   1. a 1-bit scan of an A0 drawing at 200 dpi (6,600 x 9,400 pixels of line art, stored as
//      runs) drawn to fit a 1,000 x 1,400 32-bit DIB section with scale-to-gray, against
//      StretchDIBits with HALFTONE of the same image as a 1-bit DIB into the same section
//      (goal: at most 0.5);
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
            Section fit(1000, 1400);
            const double scale = std::min(1000.0 / kScanWidth, 1400.0 / kScanHeight);
            RECT page{0, 0, 999, 1399};
            auto info = NewDrawInfo(fit.dc, page);
            info->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
            PutLong(info.Get(), L"RasterScaling", 2);
            HRESULT hr = S_OK;
            const bench::Pairs p = bench::Alternate(
                rounds,
                [&] { hr = DrawKeeping(scan.Get(), info.Get()); },
                [&] {
                    SetStretchBltMode(fit.dc, HALFTONE);
                    StretchDIBits(fit.dc, 0, 0, static_cast<int>(kScanWidth * scale), static_cast<int>(kScanHeight * scale),
                                  0, 0, kScanWidth, kScanHeight, bottom_up.data(), mono_info, DIB_RGB_COLORS, SRCCOPY);
                });
            if (FAILED(hr)) status = 1;
            Report("A0 scan to fit 1000 x 1400, scale-to-gray", p, "  (goal <= 0.5)");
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
    if (status) std::printf("a draw failed\n");
    return status;
}
