// The cost of a long 2D vector block's walk on top of GDI: a block of 200,000 mixed entities
// (lines, open polylines of 10 points, filled polygons of 6 points and arcs, a quarter each)
// drawn with GDI into a 2000 x 2000 32-bit DIB section, against the same GDI calls with the
// same device points issued directly (the points mapped, clipped and tessellated beforehand,
// outside the timing).
//
//   tools/wine build/bench/vector_draw_bench.exe [entities] [repetitions]
//
// The figure is the median of the repetitions, block and direct runs alternating. Both draw
// onto a cleared bitmap under the same pen, brush and clip region; the bitmaps are compared
// afterwards, so that the two runs are known to draw the same.
#include "bench/harness.h"
#include "com/object.h"
#include "scene/descriptor.h"
#include "vector2d/kq_vector_block.h"
#include "vector2d/vector_tessellation.h"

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

constexpr int kSize = 2000;

// One GDI call of the direct run.
struct Call {
    bool polygon;
    size_t first;
    int count;
};

template <class F, class G>
void MedianSeconds(int repetitions, F&& f, G&& g, double* tf, double* tg) {
    std::vector<double> times_f, times_g;
    for (int i = 0; i < repetitions; ++i) {
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0) {
                times_f.push_back(bench::Seconds(f));
            } else {
                times_g.push_back(bench::Seconds(g));
            }
        }
    }
    std::sort(times_f.begin(), times_f.end());
    std::sort(times_g.begin(), times_g.end());
    *tf = times_f[times_f.size() / 2];
    *tg = times_g[times_g.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int entities = argc > 1 ? std::max(4, std::atoi(argv[1])) : 200000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        const size_t bytes = static_cast<size_t>(kSize) * kSize * 4;

        ComPtr<IKqVectorBlockNative> block;
        ComPtr<IKqDescriptorNative> draw_info;
        com::CreateInternal<CKqVectorBlock, IKqVectorBlockNative>(block.GetAddressOf());
        com::CreateInternal<CKqDescriptor, IKqDescriptorNative>(draw_info.GetAddressOf());
        RECT page = {0, 0, kSize - 1, kSize - 1};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        ComPtr<IKqAttribute> bag;
        draw_info.As(&bag);
        VARIANT hdc;
        VariantInit(&hdc);
        hdc.vt = VT_I8;
        hdc.llVal = reinterpret_cast<LONGLONG>(dc);
        BSTR hdc_name = SysAllocString(L"HDC");
        bag->PutAttribute(hdc_name, hdc, 0);
        SysFreeString(hdc_name);
        ComPtr<IDispatch> draw_dispatch;
        draw_info.As(&draw_dispatch);

        // The entities, and the device points the block will draw them with (the identity
        // mapping: model and device points are the same).
        std::mt19937 random(7);
        const auto at = [&random](int room) { return static_cast<long>(random() % static_cast<unsigned>(room)); };
        std::vector<POINT> points;
        std::vector<Call> calls;
        std::vector<long> xy;
        for (int i = 0; i < entities; ++i) {
            const long x = 40 + at(kSize - 80), y = 40 + at(kSize - 80);
            const size_t first = points.size();
            switch (i % 4) {
                case 0: {
                    const long x2 = x + at(61) - 30, y2 = y + at(61) - 30;
                    block->AppendLine(x, y, x2, y2);
                    points.push_back({x, y});
                    points.push_back({x2, y2});
                    if (x == x2 && y == y2) ++points.back().x;
                    calls.push_back({false, first, 2});
                    break;
                }
                case 1:
                case 2: {
                    const bool filled = i % 4 == 2;
                    const int n = filled ? 6 : 10;
                    xy.clear();
                    for (int k = 0; k < n; ++k) {
                        xy.push_back(x + at(61) - 30);
                        xy.push_back(y + at(61) - 30);
                        points.push_back({xy[2 * k], xy[2 * k + 1]});
                    }
                    block->AppendPolygon(n, xy.data(), filled ? VARIANT_TRUE : VARIANT_FALSE);
                    calls.push_back({filled, first, n});
                    break;
                }
                case 3: {
                    const long r = 5 + at(25);
                    const double start = at(360), span = 30 + at(300);
                    block->AppendArc3(x, y, r, r, start, span, 0);
                    const float s = static_cast<float>(start * kRadiansPerDegree);
                    const float w = static_cast<float>(span * kRadiansPerDegree);
                    const size_t count = ArcPointCount(s, w, 0.0f);
                    points.resize(first + count);
                    ArcPoints(x, y, r, r, s, w, 0.0f, points.data() + first, count);
                    calls.push_back({false, first, static_cast<int>(count)});
                    break;
                }
            }
        }
        block->Update();

        // The block's set-up: its crop box clips, a black cosmetic pen and a black brush.
        RECT crop{};
        draw_info->GetClipRect(KQ_RECT_DEST, &crop);
        const auto clear = [&] { std::memset(bits, 0xFF, bytes); };
        const auto draw_block = [&] {
            clear();
            if (block->Draw(draw_dispatch.Get()) != S_OK) status = 1;
            GdiFlush();
        };
        const auto draw_direct = [&] {
            clear();
            HRGN region = CreateRectRgn(0, 0, kSize, kSize);
            SelectClipRgn(dc, region);
            HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
            HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
            HGDIOBJ old_pen = SelectObject(dc, pen);
            HGDIOBJ old_brush = SelectObject(dc, brush);
            for (const Call& call : calls) {
                if (call.polygon) {
                    Polygon(dc, points.data() + call.first, call.count);
                } else {
                    Polyline(dc, points.data() + call.first, call.count);
                }
            }
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
            DeleteObject(brush);
            DeleteObject(pen);
            SelectClipRgn(dc, nullptr);
            DeleteObject(region);
            GdiFlush();
        };

        std::vector<unsigned char> first_picture(bytes);
        draw_block();
        std::memcpy(first_picture.data(), bits, bytes);
        draw_direct();
        const bool same = std::memcmp(first_picture.data(), bits, bytes) == 0;

        double block_seconds = 0, direct_seconds = 0;
        MedianSeconds(repetitions, draw_block, draw_direct, &block_seconds, &direct_seconds);
        std::printf("%d entities into a %d x %d 32-bit DIB section, median of %d\n", entities, kSize, kSize,
                    repetitions);
        std::printf("  block Draw:       %8.1f ms\n", block_seconds * 1e3);
        std::printf("  direct GDI calls: %8.1f ms\n", direct_seconds * 1e3);
        std::printf("  ratio:            %8.3f (the walk adds %.1f%%)\n", block_seconds / direct_seconds,
                    (block_seconds / direct_seconds - 1) * 100);
        std::printf("  pictures %s\n", same ? "identical" : "DIFFER");
        if (!same) status = 1;

        block.Reset();
        draw_info.Reset();
        bag.Reset();
        draw_dispatch.Reset();
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CoUninitialize();
    return status;
}
