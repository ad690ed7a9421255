#include "textblocks/meta_draw.h"

#include "com/hr.h"
#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "core/device_range.h"
#include "scene/block_outline.h"
#include "textblocks/meta_play.h"
#include "textblocks/text_draw_context.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The size of a rectangle counting both edges: width + 1, or width - 1 when it is negative.
LONG Inclusive(LONG from, LONG to) {
    // From 10 to 19 gives 10, from 19 to 10 gives -10, and equal edges give 1, so a mirrored
    // rectangle keeps its sign and a single-point one does not become a zero extent.
    const LONG size = to - from;
    return size >= 0 ? size + 1 : size - 1;
}

// The corners of the extent mapped by the descriptor, in the order given.
void MapCorners(IKqDescriptorNative* descriptor, const RECT& r, const int (*order)[2], int count, POINT* out) {
    // Room for four points, so count may be at most 4. In order, the first number of a pair picks
    // left (0) or right (1), the second top (0) or bottom (1).
    long xy[8];
    for (int i = 0; i < count; ++i) {
        xy[2 * i] = order[i][0] ? r.right : r.left;
        xy[2 * i + 1] = order[i][1] ? r.bottom : r.top;
    }
    descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, count, xy);
    for (int i = 0; i < count; ++i) out[i] = POINT{xy[2 * i], xy[2 * i + 1]};
}

// IntersectClipRect with DrawInfo's clip rectangle (right and bottom inclusive). Where the
// device context's clip already lies inside it (a page-sized clip on a DIB section, the common
// case) the intersection would change no pixel, yet GDI would clip every record against the
// new region, which costs a tenth of the playing under Wine; it is then left out. A metafile
// device context records it always, and so does one under a world transform, whose clip box
// bounds its clip only loosely.
void IntersectDrawInfoClip(HDC dc, const RECT& clip) {
    const RECT limit{clip.left, clip.top, clip.right + 1, clip.bottom + 1};
    const DWORD type = GetObjectType(dc);
    RECT box;
    if (type != OBJ_ENHMETADC && type != OBJ_METADC && GetGraphicsMode(dc) == GM_COMPATIBLE &&
        GetClipBox(dc, &box) != ERROR && box.left >= limit.left && box.top >= limit.top && box.right <= limit.right &&
        box.bottom <= limit.bottom) {
        return;
    }
    IntersectClipRect(dc, limit.left, limit.top, limit.right, limit.bottom);
}

void FillBack(const CMetaDrawInfo& info, const RECT& extent) {
    static constexpr int kOrder[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    POINT corners[4];
    MapCorners(info.Descriptor.Get(), extent, kOrder, 4, corners);
    // The extent can be mapped far beyond the page: the polygon is held to the device range.
    const RECT range = ClipRange(info.Hdc, info.ClipRect);
    std::vector<POINT> held(corners, corners + 4);
    if (!BoxInside(PointsBox(corners, 4), range) && !ClipPolygonToRange(corners, 4, range, &held)) return;
    if (held.size() < 3) return;
    com::UniqueGdiObj<HPEN> pen(CreatePen(PS_SOLID, 1, info.FillBackColor));
    com::UniqueGdiObj<HBRUSH> brush(CreateSolidBrush(info.FillBackColor));
    {
        com::ScopedSelect with_pen(info.Hdc, pen.Get());
        com::ScopedSelect with_brush(info.Hdc, brush.Get());
        SetPolyFillMode(info.Hdc, ALTERNATE);
        Polygon(info.Hdc, held.data(), static_cast<int>(held.size()));
    }
}

// The device range of the clip rectangle in device coordinates, taken before the play changes
// the mapping.
RECT DeviceRangeOnDevice(const CMetaDrawInfo& info) {
    const RECT range = ClipRange(info.Hdc, info.ClipRect);
    POINT corners[2] = {{range.left, range.top}, {range.right, range.bottom}};
    if (!LPtoDP(info.Hdc, corners, 2)) return range;
    return RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
}

HRESULT PlayWmf(HMETAFILE wmf, const CMetaStorage& storage, const CMetaDrawInfo& info, const RECT& range) {
    const RECT& extent = storage.Extent();
    if (info.Rotated || info.Projected) {
        DrawBlockOutline(info.Hdc, info.Descriptor.Get(), extent);
        return S_FALSE;
    }
    HDC dc = info.Hdc;
    SetTextAlign(dc, 0);
    SetTextCharacterExtra(dc, 0);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    SetMapMode(dc, storage.MapMode());
    IntersectDrawInfoClip(dc, info.ClipRect);
    SetWindowOrgEx(dc, extent.left, extent.top, nullptr);
    SetWindowExtEx(dc, Inclusive(extent.left, extent.right), Inclusive(extent.top, extent.bottom), nullptr);
    const RECT& d = info.Destination;
    SetViewportOrgEx(dc, origin.x + d.left, origin.y + d.top, nullptr);
    SetViewportExtEx(dc, Inclusive(d.left, d.right), Inclusive(d.top, d.bottom), nullptr);
    PlayCheckedWmf(dc, wmf, storage.Data(), static_cast<size_t>(storage.BufferSize()), range);
    return S_OK;
}

// The EMF under a world transform that turns it by the descriptor's angle about the middle of
// its mapped extent.
HRESULT PlayEmfTurned(HENHMETAFILE emf, const CMetaStorage& storage, const CMetaDrawInfo& info, const RECT& range) {
    long axis[4] = {0, 0, -100, 0};
    info.Descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, 2, axis);
    const double a = std::atan2(static_cast<double>(axis[1] - axis[3]), static_cast<double>(axis[0] - axis[2]));
    static constexpr int kCorners[2][2] = {{0, 0}, {1, 1}};
    POINT c[2];
    MapCorners(info.Descriptor.Get(), storage.Extent(), kCorners, 2, c);
    const long w = std::labs(static_cast<long>(c[1].x) - c[0].x);
    const long h = std::labs(static_cast<long>(c[1].y) - c[0].y);
    long x0 = -((w + 1) / 2), x1 = w + 1 - (w + 1) / 2;
    long y0 = -((h + 1) / 2), y1 = h + 1 - (h + 1) / 2;
    RECT play{x0, y0, x1, y1};
    if (-a != 0) {
        const double cs = std::cos(-a), sn = std::sin(-a);
        const auto turn_x = [&](long x, long y) { return static_cast<long>(x * cs - y * sn); };
        const auto turn_y = [&](long x, long y) { return static_cast<long>(y * cs + x * sn); };
        const long tx0 = turn_x(x0, y0), ty0 = turn_y(x0, y0), tx1 = turn_x(x1, y1), ty1 = turn_y(x1, y1);
        play = RECT{std::min(tx0, tx1), std::min(ty0, ty1), std::max(tx0, tx1), std::max(ty0, ty1)};
    }
    XFORM xf;
    xf.eM11 = static_cast<FLOAT>(std::cos(a));
    xf.eM12 = static_cast<FLOAT>(std::sin(a));
    xf.eM21 = static_cast<FLOAT>(-std::sin(a));
    xf.eM22 = static_cast<FLOAT>(std::cos(a));
    xf.eDx = static_cast<FLOAT>(std::min(c[0].x, c[1].x) + (w + 1) / 2);
    xf.eDy = static_cast<FLOAT>(std::min(c[0].y, c[1].y) + (h + 1) / 2);
    // Clipped as the upright road is, before the turn: a metafile mapped far beyond the page
    // would otherwise be drawn whole, however little of it shows.
    IntersectDrawInfoClip(info.Hdc, info.ClipRect);
    SetGraphicsMode(info.Hdc, GM_ADVANCED);
    SetWorldTransform(info.Hdc, &xf);
    PlayCheckedEmf(info.Hdc, emf, play, range);
    ModifyWorldTransform(info.Hdc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(info.Hdc, GM_COMPATIBLE);
    return S_OK;
}

HRESULT PlayEmf(HENHMETAFILE emf, const CMetaStorage& storage, const CMetaDrawInfo& info, const RECT& range) {
    if (info.Rotated || info.Projected) return PlayEmfTurned(emf, storage, info, range);
    HDC dc = info.Hdc;
    SetTextAlign(dc, 0);
    SetTextCharacterExtra(dc, 0);
    SetMapMode(dc, storage.MapMode());
    IntersectDrawInfoClip(dc, info.ClipRect);
    PlayCheckedEmf(dc, emf, info.Destination, range);
    return S_OK;
}

}  // namespace

HRESULT CMetaDrawInfo::ReadDrawInfo(const CAttribute& block, IUnknown* draw_info, const RECT& extent) noexcept {
    ComPtr<IKqAttribute> attributes;
    RETURN_IF_FAILED(Read(block, draw_info, &attributes));
    long fill = 0;
    if (SUCCEEDED(block.GetIntegerAttribute(L"FillBackColor", &fill, attributes.Get()))) {
        HasFillBackColor = true;
        FillBackColor = static_cast<COLORREF>(fill);
    }
    Destination = extent;
    Descriptor->TransformRect(KQ_MATRIX_NORMAL, &Destination);
    Descriptor->GetClipRect(KQ_RECT_DEST, &ClipRect);
    VARIANT_BOOL status = VARIANT_FALSE;
    if (SUCCEEDED(Descriptor->IsRotated(&status))) Rotated = status != 0;
    status = VARIANT_FALSE;
    if (SUCCEEDED(Descriptor->IsProjected(&status))) Projected = status != 0;
    return S_OK;
}

HRESULT DrawMetafile(CMetaStorage& storage, const CMetaDrawInfo& info, BlockDrawEntry& entry) {
    const com::ScopedSaveDC saved(info.Hdc);
    if (!saved) return S_OK;
    if (info.HasFillBackColor) FillBack(info, storage.Extent());
    // Always narrowed, whatever "BlockClipping" says; the clip rectangle played into was read
    // before.
    entry.Narrow(info.Descriptor.Get());
    if (storage.Enhanced()) {
        if (HENHMETAFILE emf = storage.Emf()) return PlayEmf(emf, storage, info, DeviceRangeOnDevice(info));
    } else {
        if (HMETAFILE wmf = storage.Wmf()) return PlayWmf(wmf, storage, info, DeviceRangeOnDevice(info));
    }
    return S_OK;
}
