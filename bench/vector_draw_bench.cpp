// The cost of a long 2D vector block's walk on top of GDI, per kind of entity: blocks of lines,
// open polylines of 10 points, filled polygons of 6 points, arcs, circles, filled ellipses
// (every other one rotated) and text, and a block of all seven in turn, each drawn with GDI into
// a 2000 x 2000 32-bit DIB section, against the same GDI calls issued directly.
//
//   tools/wine build/bench/vector_draw_bench.exe [entities per block] [rounds]
//
// Both sides do the same work inside the timing: the direct side sets up the same clip region,
// pen, brush, font and text modes, tessellates arcs, circles and ellipses with the same
// functions the block uses (so the figure is the walk's cost, not the tessellation's), and
// issues the same calls with the same device points (the identity mapping: model and device
// points are the same). Rounds take turns (default 7); each kind prints the median time of
// both sides and the median, least and greatest of the per-round ratio block / direct. The
// pictures of both sides are compared for every kind; the program fails when they differ.
#include "bench/draw_target.h"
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
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kSize = 2000;

enum Kind { kLines, kPolylines, kPolygons, kArcs, kCircles, kEllipses, kText, kKinds };
const char* const kKindNames[] = {"lines", "polylines", "polygons", "arcs", "circles", "ellipses", "text", "mixed"};

// One entity as the direct side draws it.
struct Call {
    Kind kind;
    size_t first = 0;  // lines, polylines, polygons: their points; text: its string
    int count = 0;
    long x = 0, y = 0, rx = 0, ry = 0;
    float start = 0, span = 0, rotation = 0;  // radians, as the block stores them
};

// A block and the calls that draw the same directly.
struct Scene {
    ComPtr<IKqVectorBlockNative> block;
    std::vector<Call> calls;
    std::vector<POINT> points;
    std::vector<std::wstring> texts;
    RECT clip{};  // the block's crop box within the page, edges inside: the block clips to it
};

// The block's crop attribute as a long (its extents are whole numbers here); 0 when missing.
long CropValue(IKqVectorBlockNative* block, const wchar_t* name) {
    ComPtr<IKqAttribute> bag;
    if (FAILED(block->QueryInterface(IID_PPV_ARGS(&bag)))) return 0;
    BSTR b = SysAllocString(name);
    VARIANT type, v;
    VariantInit(&type);
    VariantInit(&v);
    const HRESULT hr = bag->GetAttribute(b, &type, &v);
    VariantClear(&type);
    SysFreeString(b);
    long value = 0;
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4))) value = v.lVal;
    VariantClear(&v);
    return value;
}

// Appends one entity of the kind to the scene, at a random place well inside the bitmap.
void AddEntity(Scene& s, Kind kind, std::mt19937& random) {
    const auto at = [&random](int room) { return static_cast<long>(random() % static_cast<unsigned>(room)); };
    const long x = 40 + at(kSize - 80), y = 40 + at(kSize - 80);
    Call call{kind};
    call.first = s.points.size();
    call.x = x;
    call.y = y;
    switch (kind) {
        case kLines: {
            const long x2 = x + at(61) - 30, y2 = y + at(61) - 30;
            s.block->AppendLine(x, y, x2, y2);
            s.points.push_back({x, y});
            s.points.push_back({x2, y2});
            // A line that ends where it starts draws its first pixel.
            if (x == x2 && y == y2) ++s.points.back().x;
            call.count = 2;
            break;
        }
        case kPolylines:
        case kPolygons: {
            const bool filled = kind == kPolygons;
            const int n = filled ? 6 : 10;
            std::vector<long> xy;
            for (int k = 0; k < n; ++k) {
                xy.push_back(x + at(61) - 30);
                xy.push_back(y + at(61) - 30);
                s.points.push_back({xy[2 * k], xy[2 * k + 1]});
            }
            s.block->AppendPolygon(n, xy.data(), filled ? VARIANT_TRUE : VARIANT_FALSE);
            call.count = n;
            break;
        }
        case kArcs: {
            const long r = 5 + at(25);
            const double start = at(360), span = 30 + at(300);
            s.block->AppendArc3(x, y, r, r, start, span, 0);
            call.rx = call.ry = r;
            call.start = static_cast<float>(start * kRadiansPerDegree);
            call.span = static_cast<float>(span * kRadiansPerDegree);
            break;
        }
        case kCircles: {
            call.rx = 5 + at(25);
            s.block->AppendCircle(x, y, call.rx, VARIANT_FALSE);
            break;
        }
        case kEllipses: {
            call.rx = 5 + at(25);
            call.ry = 5 + at(25);
            const double degrees = s.calls.size() % 2 ? at(360) : 0;
            s.block->AppendEllipse(x, y, call.rx, call.ry, degrees, VARIANT_TRUE);
            call.rotation = static_cast<float>(degrees * kRadiansPerDegree);
            break;
        }
        case kText: {
            std::wstring text;
            for (int k = 3 + at(6); k > 0; --k) text += static_cast<wchar_t>(L'a' + at(26));
            BSTR b = SysAllocString(text.c_str());
            s.block->AppendText(x, y, b);
            SysFreeString(b);
            call.first = s.texts.size();
            s.texts.push_back(text);
            break;
        }
        case kKinds: break;
    }
    s.calls.push_back(call);
}

// The direct side: the block's device set-up, its calls and its tear-down.
void DrawDirect(HDC dc, const Scene& s, std::vector<POINT>& work) {
    HRGN region = CreateRectRgn(s.clip.left, s.clip.top, s.clip.right + 1, s.clip.bottom + 1);
    SelectClipRgn(dc, region);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    LOGFONTA logfont{};
    logfont.lfHeight = -10;
    std::strcpy(logfont.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&logfont);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_font = SelectObject(dc, font);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const UINT old_align = SetTextAlign(dc, 0);
    const COLORREF old_color = SetTextColor(dc, RGB(0, 0, 0));
    for (const Call& c : s.calls) {
        switch (c.kind) {
            case kLines:
            case kPolylines: Polyline(dc, s.points.data() + c.first, c.count); break;
            case kPolygons: Polygon(dc, s.points.data() + c.first, c.count); break;
            case kArcs: {
                const size_t n = ArcPointCount(c.start, c.span, c.rotation);
                work.resize(std::max(work.size(), n));
                ArcPoints(c.x, c.y, c.rx, c.ry, c.start, c.span, c.rotation, work.data(), n);
                Polyline(dc, work.data(), static_cast<int>(n));
                break;
            }
            case kCircles: {
                POINT p[kEllipsePoints];
                CirclePoints(c.x, c.y, c.rx, p);
                Polyline(dc, p, kEllipsePoints);
                break;
            }
            case kEllipses: {
                POINT p[kEllipsePoints];
                EllipsePoints(c.x, c.y, c.rx, c.ry, c.rotation, p);
                Polygon(dc, p, kEllipsePoints);
                break;
            }
            case kText: {
                const std::wstring& t = s.texts[c.first];
                TextOutW(dc, c.x, c.y, t.c_str(), static_cast<int>(t.size()));
                break;
            }
            case kKinds: break;
        }
    }
    SetTextColor(dc, old_color);
    SetTextAlign(dc, old_align);
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_font);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteObject(pen);
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
}

}  // namespace

int main(int argc, char** argv) {
    const int entities = argc > 1 ? std::max(7, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        bench::DrawTarget target(kSize);
        HDC dc = target.dc;
        void* bits = target.bits;
        const size_t bytes = target.bytes;
        IDispatch* const draw_dispatch = target.draw_dispatch.Get();

        std::printf("%d entities per block into a %d x %d 32-bit DIB section, %d alternating rounds\n", entities,
                    kSize, kSize, rounds);
        std::printf("%-10s %10s %10s   %s\n", "kind", "block ms", "direct ms", "block / direct: median (min .. max)");
        std::mt19937 random(7);
        std::vector<POINT> work;
        std::vector<unsigned char> first_picture(bytes);
        for (int kind = 0; kind <= kKinds; ++kind) {
            Scene scene;
            com::CreateInternal<CKqVectorBlock, IKqVectorBlockNative>(scene.block.GetAddressOf());
            for (int i = 0; i < entities; ++i) {
                AddEntity(scene, kind == kKinds ? static_cast<Kind>(i % kKinds) : static_cast<Kind>(kind), random);
            }
            scene.block->Update();
            scene.clip = RECT{std::max(0L, CropValue(scene.block.Get(), L"CropMinX")),
                              std::max(0L, CropValue(scene.block.Get(), L"CropMinY")),
                              std::min(kSize - 1L, CropValue(scene.block.Get(), L"CropMaxX")),
                              std::min(kSize - 1L, CropValue(scene.block.Get(), L"CropMaxY"))};

            const auto clear = [&] { std::memset(bits, 0xFF, bytes); };
            const auto draw_block = [&] {
                clear();
                if (scene.block->Draw(draw_dispatch) != S_OK) status = 1;
                GdiFlush();
            };
            const auto draw_direct = [&] {
                clear();
                DrawDirect(dc, scene, work);
                GdiFlush();
            };
            draw_block();
            std::memcpy(first_picture.data(), bits, bytes);
            draw_direct();
            const bool same = std::memcmp(first_picture.data(), bits, bytes) == 0;
            const bench::Pairs pairs = bench::Alternate(rounds, draw_block, draw_direct);
            const bench::Spread ratio = pairs.Ratio();
            std::printf("%-10s %10.1f %10.1f   %.3f (%.3f .. %.3f)%s\n", kKindNames[kind],
                        bench::SpreadOf(pairs.a).median * 1e3, bench::SpreadOf(pairs.b).median * 1e3, ratio.median,
                        ratio.min, ratio.max, same ? "" : "  PICTURES DIFFER");
            if (!same) status = 1;
        }

    }
    CoUninitialize();
    return status;
}
