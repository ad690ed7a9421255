/*
 * Keeps the GDI state for measuring and drawing text and table entries, and holds shape output to
 * a bounded device range. Setup works out the mapping, clip and default descriptions, then
 * SelectDefaults turns those descriptions into selected GDI objects. Later state changes edit
 * LogFont, LogPen or LogBrush and call the matching Select method, since an edit alone does not
 * reach the device context. The shape methods test and cut against Range, so they rely on a
 * context that has been set up and not yet restored.
 */
#include "textblocks/text_draw_context.h"

#include "core/device_range.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

// Starting value of Range, and the fallback when a clip box cannot be read.
constexpr RECT kWholeSpace{-kDeviceLimit, -kDeviceLimit, kDeviceLimit, kDeviceLimit};

// std::clamp requires low not to exceed high, so callers must pass ordered limits.
LONG Hold(LONG v, LONG low, LONG high) noexcept { return std::clamp(v, low, high); }

// A font size held to the coordinate space, the sign kept.
LONG HoldFontSize(LONG v) noexcept { return Hold(v, -kDeviceLimit, kDeviceLimit); }

// The rectangle normalised, or false when it misses range.
bool NormalInRange(const RECT& r, const RECT& range, RECT* out) noexcept {
    *out = RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
    return BoxMeets(*out, range);
}

// Meaningful only for a rectangle that already meets range: with a range of 0 to 100, edges 200
// and 300 would both collapse to 100.
RECT HeldTo(const RECT& r, const RECT& range) noexcept {
    return RECT{Hold(r.left, range.left, range.right), Hold(r.top, range.top, range.bottom),
                Hold(r.right, range.left, range.right), Hold(r.bottom, range.top, range.bottom)};
}

}  // namespace

RECT ClipRange(HDC dc, const RECT& clip) noexcept {
    if (clip.left <= clip.right && clip.top <= clip.bottom) {
        // The inclusive right and bottom become exclusive by adding one; capping at LONG_MAX - 1
        // first keeps that addition from overflowing.
        return DeviceRange(RECT{clip.left, clip.top, std::min<LONG>(clip.right, LONG_MAX - 1) + 1,
                                std::min<LONG>(clip.bottom, LONG_MAX - 1) + 1});
    }
    RECT box{};
    return GetClipBox(dc, &box) == ERROR ? kWholeSpace : DeviceRange(box);
}

CTextDrawContext::CTextDrawContext() noexcept : Range(kWholeSpace) {}

// Truncation comes before the minimum is applied: 10.0 at scale 0.15 gives 1.5, then 1, then 2,
// while -10.0 gives -2. A result of zero also becomes 2, because GDI reads a height of 0 as a
// request for its default size.
LONG CTextDrawContext::FontHeight(double value) const noexcept {
    const LONG height = TruncateToLong(value * ScaleY);
    if (height > -2 && height < 2) return height < 0 ? -2 : 2;
    return height;
}

HRESULT CTextDrawContext::Setup(IKqDescriptorNative* descriptor, HDC dc) noexcept {
    if (descriptor) {
        if (descriptor != Descriptor.Get()) Descriptor = descriptor;
        if (dc == nullptr) return E_INVALIDARG;
        Dc = dc;
        descriptor->GetClipRect(KQ_RECT_DEST, &ClipRect);
        VARIANT_BOOL rotated = VARIANT_FALSE, projected = VARIANT_FALSE;
        descriptor->IsRotated(&rotated);
        descriptor->IsProjected(&projected);
        Rotated = rotated == VARIANT_TRUE;
        Projected = projected == VARIANT_TRUE;
        // Scaling and translation are read only for a plain mapping. Otherwise a fresh context
        // keeps scale 1 and offset 0, so FontHeight leaves sizes unscaled.
        Simple = rotated == VARIANT_FALSE && projected == VARIANT_FALSE;
        if (Simple) {
            double z = 0;
            descriptor->GetScaling(&ScaleX, &ScaleY, &z);
            descriptor->GetTranslation(&OffsetX, &OffsetY, &z);
        }
        // The state is saved before the clip is narrowed, so that restoring it also removes this
        // clip.
        SavedDc.Reset(SaveDC(Dc), com::RestoreSavedDC{Dc});
        IntersectClipRect(Dc, ClipRect.left, ClipRect.top, ClipRect.right + 1, ClipRect.bottom + 1);
        Range = ClipRange(Dc, ClipRect);
    }
    // The descriptions come first, so that a measuring context without a device context still
    // holds the default state for a later Reopen.
    LogFont = LOGFONTW{};
    // FontHeight uses ScaleY, so this must follow the reading of the mapping above.
    LogFont.lfHeight = FontHeight(10.0);
    LogFont.lfWeight = FW_NORMAL;
    LogFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    // A variable-pitch Swiss font (0x22): where no font of the face name is installed, the
    // family picks the stand-in, and a Roman family would turn Arial into a serif face.
    LogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    wcscpy(LogFont.lfFaceName, L"Arial");
    LogPen = LOGPEN{PS_SOLID, POINT{0, 0}, RGB(0, 0, 0)};
    LogBrush = LOGBRUSH{BS_NULL, 0, 0};
    if (Dc == nullptr) {
        OwnDc.Reset(CreateCompatibleDC(nullptr));
        if (!OwnDc) return E_FAIL;
        Dc = OwnDc.Get();
    }
    SelectDefaults();
    SetTextAlign(Dc, TA_BASELINE);
    SetTextJustification(Dc, 0, 0);
    SetTextColor(Dc, RGB(0, 0, 0));
    return S_OK;
}

HRESULT CTextDrawContext::Reopen() noexcept {
    if (Dc) return S_OK;
    OwnDc.Reset(CreateCompatibleDC(nullptr));
    if (!OwnDc) return E_FAIL;
    Dc = OwnDc.Get();
    SelectDefaults();
    return S_OK;
}

// The results of the three selections are not checked, so an object that cannot be made leaves the
// previous one in force without failing Setup or Reopen.
void CTextDrawContext::SelectDefaults() noexcept {
    SetBkMode(Dc, TRANSPARENT);
    SelectFont();
    SelectPen();
    SelectBrush();
}

bool CTextDrawContext::SelectFont() noexcept {
    if (Dc == nullptr) return false;
    // Only a copy is limited, so LogFont keeps the size that was asked for.
    LOGFONTW held = LogFont;
    held.lfHeight = HoldFontSize(held.lfHeight);
    held.lfWidth = HoldFontSize(held.lfWidth);
    return com::SelectOwned(Dc, com::UniqueGdiObj<HFONT>(CreateFontIndirectW(&held)), Font, DcFont);
}

bool CTextDrawContext::SelectPen() noexcept {
    if (Dc == nullptr) return false;
    HPEN made = nullptr;
    // No pen is wider than the margin of the device range, so that what is cut at the range
    // never shows.
    LOGPEN pen = LogPen;
    pen.lopnWidth.x = Hold(pen.lopnWidth.x, -kDeviceMargin, kDeviceMargin);
    // CreatePenIndirect has no choice of end caps, so wide solid lines need ExtCreatePen to get
    // square ends.
    if (pen.lopnStyle == PS_SOLID && pen.lopnWidth.x > 1) {
        const LOGBRUSH solid{BS_SOLID, pen.lopnColor, 0};
        made = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_SOLID, static_cast<DWORD>(pen.lopnWidth.x), &solid, 0,
                            nullptr);
    } else {
        made = CreatePenIndirect(&pen);
    }
    return com::SelectOwned(Dc, com::UniqueGdiObj<HPEN>(made), Pen, DcPen);
}

bool CTextDrawContext::SelectBrush() noexcept {
    if (Dc == nullptr) return false;
    if (!com::SelectOwned(Dc, com::UniqueGdiObj<HBRUSH>(CreateBrushIndirect(&LogBrush)), Brush, DcBrush)) return false;
    SetBrushOrgEx(Dc, 0, 0, nullptr);
    return true;
}

// Selections are put back while the device context still exists, and only then is it deleted or
// its saved state restored. Clearing Dc makes later Select calls return false and lets Reopen make
// a new context.
void CTextDrawContext::Restore() noexcept {
    com::PutBackOwned(Font, DcFont);
    com::PutBackOwned(Pen, DcPen);
    com::PutBackOwned(Brush, DcBrush);
    OwnDc.Reset();
    SavedDc.Reset();
    Dc = nullptr;
}

void CTextDrawContext::Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) noexcept {
    // Liang-Barsky in doubles: every input is exact in a double.
    double t0 = 0.0, t1 = 1.0;
    const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(x0 - Range.left), static_cast<double>(Range.right - x0),
                         static_cast<double>(y0 - Range.top), static_cast<double>(Range.bottom - y0)};
    // Each pass tests one side. Negative p means the line enters there and raises t0; positive p
    // means it leaves and lowers t1. For x from -50 to 150 in a range of 0 to 100, t0 becomes
    // 50/200 = 0.25 and t1 becomes 150/200 = 0.75, giving ends at 0 and 100.
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this side, so it is either wholly outside it or not limited by
        // it; this also avoids dividing by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return;
    }
    // An end inside the range stays exactly where it was.
    const auto at = [](int64_t from, double d, double t, LONG low, LONG high) {
        if (t == 0.0 || t == 1.0) return static_cast<LONG>(t == 0.0 ? from : from + static_cast<int64_t>(d));
        // Rounding could land just past an edge, so a computed end is held to the range again.
        return Hold(static_cast<LONG>(std::lround(static_cast<double>(from) + d * t)), low, high);
    };
    MoveToEx(Dc, at(x0, dx, t0, Range.left, Range.right), at(y0, dy, t0, Range.top, Range.bottom), nullptr);
    LineTo(Dc, at(x0, dx, t1, Range.left, Range.right), at(y0, dy, t1, Range.top, Range.bottom));
}

void CTextDrawContext::Rectangle(const RECT& r) noexcept {
    RECT n;
    if (!NormalInRange(r, Range, &n)) return;
    const RECT h = HeldTo(n, Range);
    ::Rectangle(Dc, h.left, h.top, h.right, h.bottom);
}

void CTextDrawContext::RoundRect(const RECT& r, long ellipse_width, long ellipse_height) noexcept {
    RECT n;
    if (!NormalInRange(r, Range, &n)) return;
    // GDI draws an ellipse no larger than the rectangle.
    const int64_t width = int64_t{n.right} - n.left, height = int64_t{n.bottom} - n.top;
    const LONG ex = static_cast<LONG>(std::min<int64_t>(std::llabs(ellipse_width), width));
    const LONG ey = static_cast<LONG>(std::min<int64_t>(std::llabs(ellipse_height), height));
    // The ellipse was limited by the full rectangle first and is limited again by the cut one,
    // which may be smaller.
    const RECT h = HeldTo(n, Range);
    ::RoundRect(Dc, h.left, h.top, h.right, h.bottom, std::min<LONG>(ex, h.right - h.left),
                std::min<LONG>(ey, h.bottom - h.top));
}

void CTextDrawContext::Polygon(const POINT* points, size_t n) noexcept {
    const RECT box = PointsBox(points, n);
    if (!BoxMeets(box, Range)) return;
    // A polygon wholly inside is drawn from the caller's points, with no clipping or allocation.
    if (BoxInside(box, Range)) {
        ::Polygon(Dc, points, static_cast<int>(n));
        return;
    }
    std::vector<POINT> held;
    // Clipping can leave fewer than three points even when the boxes meet, and those enclose no
    // area.
    if (!ClipPolygonToRange(points, n, Range, &held) || held.size() < 3) return;
    ::Polygon(Dc, held.data(), static_cast<int>(held.size()));
}

// Tests the reference point alone, not the extent of the glyphs; points on any of the four edges
// count as inside.
bool CTextDrawContext::TextPointInRange(long x, long y) const noexcept {
    return x >= Range.left && x <= Range.right && y >= Range.top && y <= Range.bottom;
}
