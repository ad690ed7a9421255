#include "vector2d/vector_player.h"

#include "core/device_caps.h"
#include "scene/block_draw_entry.h"
#include "vector2d/vector_clip.h"
#include "vector2d/vector_dib.h"
#include "vector2d/vector_geometry.h"
#include "vector2d/vector_geometry_gdiplus.h"
#include "vector2d/vector_player_output.h"
#include "vector2d/vector_state_records.h"
#include "vector2d/vector_tessellation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace {

namespace flat = Gdiplus::DllExports;

// Progress fires after every 32nd chunk.
constexpr int32_t kProgressChunks = 32;

// The clip rectangle of a draw whose descriptor clips nothing and whose device tells no clip
// box: far outside any device, well inside what GDI's regions take.
constexpr RECT kUnclipped{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26};

// Device points that are already mapped.
class SamePoints final : public PointMapper {
public:
    HRESULT Map(POINT*, size_t) const noexcept override { return S_OK; }
};
const SamePoints kDevicePoints;

bool Inside(POINT p, const RECT& r) noexcept {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool Meets(const RECT& box, const RECT& clip) noexcept {
    return box.left <= clip.right && box.right >= clip.left && box.top <= clip.bottom && box.bottom >= clip.top;
}

// One draw: the device context's set-up, the walk and the tear-down.
template <class C>
class Session {
public:
    using Coord = typename C::Coord;
    using Policy = VectorPlayPolicy<C>;
    static constexpr int32_t kCoordWords = kWordsOf<Coord>;
    static constexpr int32_t kAngleWords = kWordsOf<typename C::Angle>;

    Session(CVectorBlockCommon& common, VectorDrawCache& cache) noexcept
        : common_(common),
          cache_(cache),
          dc_(common.Hdc),
          output_(common),
          records_(common, Policy::kKind, output_),
          mapper_(common.Descriptor.Get()) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { TearDown(); }

    void SetUp(const CAttribute& block) noexcept;
    // E_ABORT when a listener asked to stop, else S_OK.
    HRESULT Walk(const VectorRecordStream& stream, CProxy_IKqPelkEvents& events) noexcept;
    void TearDown() noexcept;

    // The block's DIB table, which VR_DIB records index.
    std::span<const VectorDibEntry> Dibs;

private:
    // The device point of a model point, before and after truncation.
    void MapD(double x, double y, double* dx, double* dy) const noexcept {
        if (cache_.Rotated) {
            *dx = cache_.M0 * x + cache_.M1 * y + cache_.M3;
            *dy = cache_.M4 * x + cache_.M5 * y + cache_.M7;
        } else {
            *dx = cache_.M0 * x + cache_.M3;
            *dy = cache_.M5 * y + cache_.M7;
        }
    }
    POINT Map(double x, double y) const noexcept {
        double dx, dy;
        MapD(x, y, &dx, &dy);
        return POINT{SaturateToLong(dx), SaturateToLong(dy)};
    }
    // The double block's tessellated shapes: model points in doubles, mapped here.
    void ArcD(const VectorRecordView& r) noexcept;
    void EllipseD(double cx, double cy, double rx, double ry, double rotation, bool filled) noexcept;
    void DrawMapped(const double* xy, size_t n, bool filled) noexcept;
    // n points stored as x, y pairs from operand word `at`, through the descriptor.
    bool MapThroughDescriptor(const VectorRecordView& r, int32_t at, size_t n, POINT* out) const noexcept;
    // The geometry output's view of the state in force.
    void SyncTarget() noexcept {
        target_.FillColor = common_.FillColor;
        target_.Pen = common_.GdiPlusPen.Object;
        target_.DashMode = common_.DashMode;
        target_.DashRuns = std::span<const int32_t>(common_.DashList, static_cast<size_t>(common_.DashCount));
    }

    void Play(const VectorRecordView& r) noexcept;
    void Point(const VectorRecordView& r) noexcept;
    void Rectangle(const VectorRecordView& r) noexcept;
    void Polygon(const VectorRecordView& r, bool filled) noexcept;
    void PolyPolygon(const VectorRecordView& r, bool filled) noexcept;
    void Bezier(const VectorRecordView& r) noexcept;
    void Text(const VectorRecordView& r) noexcept;
    void ClipStart(const VectorRecordView& r) noexcept;
    void ClipAppend(const VectorRecordView& r) noexcept;
    void ClipEnd() noexcept;
    // Selects region as the device context's clip region and, under GDI+, as the graphics'
    // clip: a graphics object keeps the clip the device context had when it was made.
    void SelectClip(HRGN region) noexcept;
    // The clip polygon of a clip record with the viewport origin added, and its combine mode.
    HRGN ClipPolygon(const VectorRecordView& r, int* mode) const noexcept;
    // A DIB that cannot be drawn draws nothing; the walk goes on.
    void Dib(const VectorRecordView& r) noexcept {
        DibRecordContext context;
        context.Dc = dc_;
        context.Descriptor = common_.Descriptor.Get();
        context.Clip = cache_.Clip;
        context.Rotated = cache_.Rotated;
        context.State = &common_;
        context.Dibs = Dibs;
        DrawDibRecord(context, ReadDibRecord<C>(r));
    }
    void State(const VectorRecordView& r) noexcept;

    CVectorBlockCommon& common_;
    VectorDrawCache& cache_;
    HDC dc_;
    VectorDeviceOutput output_;
    VectorStateRecords records_;
    DescriptorPointMapper mapper_;
    GeometryTarget target_;
    POINT origin_{};
    bool line_points_ = false;   // TECHNOLOGY bit 1: points as one-pixel lines
    bool vector_text_ = false;   // TrueTypeAndVectorText
    bool set_up_ = false;
    HRGN saved_clip_ = nullptr;  // the caller's clip region, null for none
    HRGN block_clip_ = nullptr;
    HRGN polygon_clip_ = nullptr;
    POINT work_[kWorkBufferPoints];
};

template <class C>
bool Session<C>::MapThroughDescriptor(const VectorRecordView& r, int32_t at, size_t n, POINT* out) const noexcept {
    if constexpr (C::kLongBlock) {
        std::memcpy(out, r.Words + 1 + at, n * sizeof(POINT));
        return SUCCEEDED(mapper_.Map(out, n));
    } else {
        std::vector<double> xy;
        try {
            xy.resize(2 * n);
        } catch (...) {
            return false;
        }
        for (size_t i = 0; i < 2 * n; ++i) xy[i] = r.F64(at + static_cast<int32_t>(i) * 2);
        if (n > LONG_MAX / 2 || FAILED(common_.Descriptor->TransformPoints2D_D(KQ_MATRIX_NORMAL, static_cast<long>(n),
                                                                               xy.data()))) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) out[i] = POINT{SaturateToLong(xy[2 * i]), SaturateToLong(xy[2 * i + 1])};
        return true;
    }
}

template <class C>
void Session<C>::SetUp(const CAttribute& block) noexcept {
    set_up_ = true;
    IKqDescriptorNative* d = common_.Descriptor.Get();
    if constexpr (Policy::kVectorTextOption) block.GetBoolAttribute(L"TrueTypeAndVectorText", &vector_text_);

    // The caller's clip region comes back at tear-down.
    saved_clip_ = CreateRectRgn(0, 0, 0, 0);
    if (saved_clip_ && GetClipRgn(dc_, saved_clip_) != 1) {
        DeleteObject(saved_clip_);
        saved_clip_ = nullptr;
    }

    RECT clip{1, 1, -1, -1};
    d->GetClipRect(KQ_RECT_DEST, &clip);
    if (clip.left > clip.right || clip.top > clip.bottom) {
        // An empty rectangle clips nothing: the device's own clip box bounds the drawing.
        RECT box{};
        const int kind = GetClipBox(dc_, &box);
        clip = (kind == ERROR || box.right <= box.left || box.bottom <= box.top)
                   ? kUnclipped
                   : RECT{box.left, box.top, box.right - 1, box.bottom - 1};
    }
    cache_.Clip = clip;
    if (common_.DeviceDPI == 0) common_.DeviceDPI = DeviceCaps(dc_, LOGPIXELSY);
    line_points_ = (DeviceCaps(dc_, TECHNOLOGY) & 2) != 0;

    records_.SetUp();
    SetBkColor(dc_, common_.BackColor);
    SetBkMode(dc_, TRANSPARENT);
    output_.Begin(dc_);
    output_.MakePen(MakePenSpec(common_, Policy::kKind, PS_SOLID, 0, records_.State().PenColor, 0));
    BrushSpec brush;
    brush.Color = common_.FillColor;
    output_.SelectBrush(brush);
    common_.DashMode = false;
    common_.DashCount = 0;
    output_.SelectDefaultFont(Policy::kWideDefaultFont);
    GetViewportOrgEx(dc_, &origin_);

    POINT axis[2] = {{0, 0}, {32767, 0}};
    if (SUCCEEDED(mapper_.Map(axis, 2))) {
        const double degrees = std::atan2(static_cast<double>(axis[1].y - axis[0].y),
                                          static_cast<double>(axis[1].x - axis[0].x)) *
                               57.29577951308232;
        records_.SetTextAngle(static_cast<int32_t>(degrees) * 10);
    }
    SetTextAlign(dc_, 0);

    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    cache_.M0 = m[0];
    cache_.M1 = m[1];
    cache_.M3 = m[3];
    cache_.M4 = m[4];
    cache_.M5 = m[5];
    cache_.M7 = m[7];
    VARIANT_BOOL rotated = VARIANT_FALSE;
    d->IsRotated(&rotated);
    cache_.Rotated = rotated != VARIANT_FALSE;

    block_clip_ = CreateRectRgn(clip.left + origin_.x, clip.top + origin_.y, clip.right + origin_.x + 1,
                                clip.bottom + origin_.y + 1);
    SelectClipRgn(dc_, block_clip_);
    SetROP2(dc_, common_.CompareMode ? R2_MASKPEN : R2_COPYPEN);

    target_.Dc = dc_;
    target_.Clip = clip;
    target_.FillEntities = common_.FillEntities;
    // GDI+ only when asked for: a graphics object on a device that draws with GDI alone would
    // serve nothing, and needs a running GDI+ session.
    if (common_.UseGDIPlus) {
        GdiPlusHolder<Gdiplus::GpGraphics>& g = common_.Graphics;
        const Gdiplus::GpStatus status = flat::GdipCreateFromHDC(dc_, &g.Object);
        if (status != Gdiplus::Ok) {
            g.Status = status;
            g.Object = nullptr;
        }
        if (g.Object) {
            flat::GdipSetSmoothingMode(g.Object, Gdiplus::SmoothingModeAntiAlias);
            if (common_.GDIPlusPixelOffset) flat::GdipSetPixelOffsetMode(g.Object, Gdiplus::PixelOffsetModeHighQuality);
        }
        target_.Graphics = g.Object;
    }
    SyncTarget();
}

template <class C>
void Session<C>::TearDown() noexcept {
    if (!set_up_) return;
    set_up_ = false;
    output_.RestorePenAndBrush();
    SetROP2(dc_, R2_COPYPEN);
    output_.DeletePatterns();
    SelectClipRgn(dc_, saved_clip_);
    if (polygon_clip_) DeleteObject(polygon_clip_);
    if (block_clip_) DeleteObject(block_clip_);
    if (saved_clip_) DeleteObject(saved_clip_);
    polygon_clip_ = block_clip_ = saved_clip_ = nullptr;
    output_.DeleteGdiPlusPen();
    output_.RestoreFont();
    output_.End();
    if (common_.Graphics.Object) flat::GdipDeleteGraphics(common_.Graphics.Object);
    common_.Graphics.Object = nullptr;
    target_ = GeometryTarget{};
}

template <class C>
HRESULT Session<C>::Walk(const VectorRecordStream& stream, CProxy_IKqPelkEvents& events) noexcept {
    const int64_t chunks = stream.ChunkCount();
    int64_t counter = 0;
    for (const VectorRecordChunk* chunk = stream.First(); chunk; chunk = chunk->Next) {
        const uint32_t* at = chunk->Words.get();
        int64_t remaining = chunk->Used;
        while (remaining > 0) {
            const int64_t length = ReadVectorRecordLength<C>(at, remaining);
            // A record that cannot be measured ends the walk, as it ends every reader's.
            if (length <= 0) return S_OK;
            Play(VectorRecordView{at, static_cast<int32_t>(length)});
            at += length;
            remaining -= length;
        }
        ++counter;
        if (counter % kProgressChunks == 0) {
            VARIANT_BOOL abort = VARIANT_FALSE;
            events.Fire_DrawProgress(static_cast<long>(counter * 100 / chunks), stream.EntityCount(), &abort);
            if (abort != VARIANT_FALSE) return E_ABORT;
        }
    }
    return S_OK;
}

template <class C>
void Session<C>::Play(const VectorRecordView& r) noexcept {
    const int32_t cw = kCoordWords;
    const VectorPenState& pen = records_.State();
    const auto c = [&r](int32_t word) { return r.template Value<Coord>(word); };
    switch (r.Opcode()) {
        case VR_CLIP_START: ClipStart(r); return;
        case VR_CLIP_APPEND: ClipAppend(r); return;
        case VR_CLIP_END: ClipEnd(); return;
        case VR_ENTITY:
        case VR_ENTITY64:
        case VR_MARKUP_OBJECT: return;
        case VR_POINT:
        case VR_LINE:
        case VR_RECTANGLE:
        case VR_ROUNDED_RECTANGLE:
        case VR_ARC:
        case VR_ELLIPSE:
        case VR_CIRCLE:
        case VR_POLYGON_FILLED:
        case VR_POLYGON:
        case VR_POLYPOLYGON_FILLED:
        case VR_POLYPOLYGON:
        case VR_BEZIER:
        case VR_DIB:
        case VR_TEXT: break;
        default:
            State(r);
            return;
    }
    if (!pen.LayerVisible) return;
    const bool vector_text = vector_text_ && pen.InVectorText;
    switch (r.Opcode()) {
        case VR_POINT: Point(r); break;
        case VR_LINE: LineOut(target_, Map(c(0), c(cw)), Map(c(2 * cw), c(3 * cw))); break;
        case VR_RECTANGLE: Rectangle(r); break;
        case VR_ROUNDED_RECTANGLE:
            if constexpr (C::kLongBlock) {
                RoundedRectOut(target_, mapper_, c(0), c(1), c(2), c(3), c(4), c(5), r.I32(6) != 0);
            }
            break;
        case VR_ARC:
            if constexpr (C::kLongBlock) {
                ArcOut(target_, mapper_, c(0), c(1), c(2), c(3), r.F32(4), r.F32(5), r.F32(6));
            } else {
                ArcD(r);
            }
            break;
        case VR_ELLIPSE:
            if constexpr (C::kLongBlock) {
                EllipseOut(target_, mapper_, c(0), c(1), c(2), c(3), r.F32(4), r.I32(5) != 0);
            } else {
                EllipseD(c(0), c(2), c(4), c(6), r.F64(8), r.I32(10) != 0);
            }
            break;
        case VR_CIRCLE:
            if constexpr (C::kLongBlock) {
                CircleOut(target_, mapper_, c(0), c(1), c(2), r.I32(3) != 0);
            } else {
                EllipseD(c(0), c(2), c(4), c(4), 0.0, r.I32(6) != 0);
            }
            break;
        case VR_POLYGON_FILLED:
        case VR_POLYGON:
            if (!vector_text) Polygon(r, r.Opcode() == VR_POLYGON_FILLED);
            break;
        case VR_POLYPOLYGON_FILLED:
        case VR_POLYPOLYGON:
            if (!vector_text) PolyPolygon(r, r.Opcode() == VR_POLYPOLYGON_FILLED);
            break;
        case VR_BEZIER: Bezier(r); break;
        case VR_DIB: Dib(r); break;
        case VR_TEXT: Text(r); break;
        default: break;
    }
}

template <class C>
void Session<C>::Point(const VectorRecordView& r) noexcept {
    const POINT p = Map(r.template Value<Coord>(0), r.template Value<Coord>(kCoordWords));
    if (!Inside(p, cache_.Clip)) return;
    if (line_points_) {
        MoveToEx(dc_, p.x, p.y, nullptr);
        LineTo(dc_, p.x + 1, p.y);
    } else {
        SetPixelV(dc_, p.x, p.y, records_.State().PenColor);
    }
}

template <class C>
void Session<C>::Rectangle(const VectorRecordView& r) noexcept {
    const int32_t cw = kCoordWords;
    const Coord x1 = r.template Value<Coord>(0), y1 = r.template Value<Coord>(cw);
    const Coord x2 = r.template Value<Coord>(2 * cw), y2 = r.template Value<Coord>(3 * cw);
    POINT corners[5] = {Map(x1, y1), Map(x2, y1), Map(x2, y2), Map(x1, y2), {}};
    if (r.I32(4 * cw) != 0 && target_.FillEntities) {
        PolygonOut(target_, corners, 4);
    } else {
        corners[4] = corners[0];
        PolylineOut(target_, corners, 5);
    }
}

template <class C>
void Session<C>::Polygon(const VectorRecordView& r, bool filled) noexcept {
    const int32_t cw = kCoordWords;
    const int32_t n = r.I32(0);
    if (n <= 0) return;
    double ax, ay, bx, by;
    MapD(r.template Value<Coord>(1), r.template Value<Coord>(1 + cw), &ax, &ay);
    MapD(r.template Value<Coord>(1 + 2 * cw), r.template Value<Coord>(1 + 3 * cw), &bx, &by);
    if constexpr (!C::kLongBlock) {
        // The double block compares the box before truncation.
        const RECT& k = cache_.Clip;
        if (std::min(ax, bx) > k.right || std::max(ax, bx) < k.left || std::min(ay, by) > k.bottom ||
            std::max(ay, by) < k.top) {
            return;
        }
    }
    const POINT a{SaturateToLong(ax), SaturateToLong(ay)};
    const POINT b{SaturateToLong(bx), SaturateToLong(by)};
    const RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (C::kLongBlock && !Meets(box, cache_.Clip)) return;
    std::vector<POINT> heap;
    POINT* points = work_;
    if (n >= static_cast<int32_t>(kWorkBufferPoints) - 1) {
        try {
            heap.resize(static_cast<size_t>(n) + 1);
        } catch (...) {
            return;
        }
        points = heap.data();
    }
    const int32_t first = 1 + 4 * cw;
    for (int32_t i = 0; i < n; ++i) {
        points[i] = Map(r.template Value<Coord>(first + 2 * i * cw), r.template Value<Coord>(first + (2 * i + 1) * cw));
    }
    PolygonRecordOut(target_, points, static_cast<size_t>(n), box, filled);
}

template <class C>
void Session<C>::PolyPolygon(const VectorRecordView& r, bool filled) noexcept {
    if constexpr (C::kLongBlock) {
        const int32_t polygons = r.I32(0);
        const int32_t total = r.I32(1);
        if (polygons <= 0 || total < 0) return;
        const int32_t* counts = reinterpret_cast<const int32_t*>(r.Words + 1 + 6);
        const POINT* points = reinterpret_cast<const POINT*>(r.Words + 1 + 6 + polygons);
        PolyPolygonOut(target_, mapper_, std::span<const int32_t>(counts, static_cast<size_t>(polygons)),
                       std::span<const POINT>(points, static_cast<size_t>(total)), r.I32(2), r.I32(3), r.I32(4),
                       r.I32(5), filled);
    } else {
        // Mapped here in doubles; the geometry output then takes the device points as they are.
        const int32_t polygons = r.I32(0);
        const int32_t total = r.I32(1);
        if (polygons <= 0 || total < 0) return;
        const int32_t* counts = reinterpret_cast<const int32_t*>(r.Words + 1 + 10);
        const int32_t first = 10 + polygons;
        std::vector<POINT> device;
        try {
            device.resize(static_cast<size_t>(total));
        } catch (...) {
            return;
        }
        for (int32_t i = 0; i < total; ++i) device[i] = Map(r.F64(first + 4 * i), r.F64(first + 4 * i + 2));
        const POINT a = Map(r.F64(2), r.F64(4));
        const POINT b = Map(r.F64(6), r.F64(8));
        PolyPolygonOut(target_, kDevicePoints, std::span<const int32_t>(counts, static_cast<size_t>(polygons)),
                       std::span<const POINT>(device), a.x, a.y, b.x, b.y, filled);
    }
}

template <class C>
void Session<C>::DrawMapped(const double* xy, size_t n, bool filled) noexcept {
    PointBuffer<POINT> buffer(n);
    POINT* points = buffer.Data();
    if (points == nullptr) return;
    for (size_t i = 0; i < n; ++i) points[i] = Map(xy[2 * i], xy[2 * i + 1]);
    if (filled && target_.FillEntities) {
        PolygonOut(target_, points, n);
    } else {
        PolylineOut(target_, points, n);
    }
}

template <class C>
void Session<C>::ArcD(const VectorRecordView& r) noexcept {
    const double cx = r.F64(0), cy = r.F64(2), rx = r.F64(4), ry = r.F64(6);
    const double start = r.F64(8), span = r.F64(10), rotation = r.F64(12);
    if (!std::isfinite(start) || !std::isfinite(span) || !std::isfinite(rotation)) return;
    const double steps = std::trunc(std::fabs(span) / kTessellationStep);
    if (steps > static_cast<double>(kMaxArcSteps)) return;
    const size_t k = steps == 0 ? 2 : static_cast<size_t>(steps);
    const double step = span / static_cast<double>(k);
    std::vector<double> xy;
    try {
        xy.resize(2 * (k + 1));
    } catch (...) {
        return;
    }
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const auto put = [&](size_t i, double angle) {
        double x = rx * std::cos(angle), y = ry * std::sin(angle);
        if (rotation != 0) {
            const double xr = x * cr - y * sr;
            y = x * sr + y * cr;
            x = xr;
        }
        xy[2 * i] = cx + x;
        xy[2 * i + 1] = cy + y;
    };
    double angle = start;
    for (size_t i = 0; i < k; ++i, angle += step) put(i, angle);
    put(k, start + span);
    DrawMapped(xy.data(), k + 1, false);
}

template <class C>
void Session<C>::EllipseD(double cx, double cy, double rx, double ry, double rotation, bool filled) noexcept {
    if (!std::isfinite(rotation)) return;
    double xy[2 * kEllipsePoints];
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    double angle = 0;
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i, angle += kTessellationStep) {
        double x = rx * std::cos(angle), y = ry * std::sin(angle);
        if (rotation != 0) {
            const double xr = x * cr - y * sr;
            y = x * sr + y * cr;
            x = xr;
        }
        xy[2 * i] = cx + x;
        xy[2 * i + 1] = cy + y;
    }
    xy[2 * (kEllipsePoints - 1)] = xy[0];
    xy[2 * (kEllipsePoints - 1) + 1] = xy[1];
    DrawMapped(xy, kEllipsePoints, filled);
}

template <class C>
void Session<C>::Bezier(const VectorRecordView& r) noexcept {
    const int32_t n = r.I32(0);
    if (n <= 0) return;
    std::vector<POINT> points;
    try {
        points.resize(static_cast<size_t>(n));
    } catch (...) {
        return;
    }
    if (!MapThroughDescriptor(r, 1, points.size(), points.data())) return;
    PolyBezier(dc_, points.data(), static_cast<DWORD>(n));
}

template <class C>
void Session<C>::Text(const VectorRecordView& r) noexcept {
    if (!records_.TextDrawn()) return;
    const int32_t cw = kCoordWords;
    const int32_t words = r.I32(0);
    const POINT p = Map(r.template Value<Coord>(1), r.template Value<Coord>(1 + cw));
    const wchar_t* text = reinterpret_cast<const wchar_t*>(r.Words + 2 + 2 * cw);
    const size_t room = static_cast<size_t>(std::max(words, 0)) * 2;
    const size_t length = static_cast<size_t>(std::find(text, text + room, L'\0') - text);
    SetTextColor(dc_, records_.State().PenColor);
    TextOutW(dc_, p.x, p.y, text, static_cast<int>(length));
}

template <class C>
HRGN Session<C>::ClipPolygon(const VectorRecordView& r, int* mode) const noexcept {
    const int32_t n = r.I32(0);
    const int32_t even_odd = C::kClipEvenOdd ? r.I32(1) : 0;
    *mode = even_odd != 0 ? RGN_XOR : RGN_AND;
    if (n <= 0) return nullptr;
    std::vector<POINT> points;
    try {
        points.resize(static_cast<size_t>(n));
    } catch (...) {
        return nullptr;
    }
    if (!MapThroughDescriptor(r, C::kClipEvenOdd ? 2 : 1, points.size(), points.data())) return nullptr;
    for (POINT& p : points) {
        p.x += origin_.x;
        p.y += origin_.y;
    }
    return CreatePolygonRgn(points.data(), n, ALTERNATE);
}

template <class C>
void Session<C>::SelectClip(HRGN region) noexcept {
    SelectClipRgn(dc_, region);
    GdiPlusHolder<Gdiplus::GpGraphics>& g = common_.Graphics;
    if (g.Object == nullptr || region == nullptr) return;
    const Gdiplus::GpStatus status = flat::GdipSetClipHrgn(g.Object, region, Gdiplus::CombineModeReplace);
    if (status != Gdiplus::Ok) g.Status = status;
}

template <class C>
void Session<C>::ClipStart(const VectorRecordView& r) noexcept {
    int mode = RGN_AND;
    HRGN polygon = ClipPolygon(r, &mode);
    if (polygon_clip_) {
        // The block region stands in while there is no polygon region, also when none can be
        // made below.
        SelectClip(block_clip_);
        DeleteObject(polygon_clip_);
        polygon_clip_ = nullptr;
    }
    if (polygon == nullptr) return;
    CombineRgn(polygon, block_clip_, polygon, mode);
    polygon_clip_ = polygon;
    SelectClip(polygon_clip_);
}

template <class C>
void Session<C>::ClipAppend(const VectorRecordView& r) noexcept {
    int mode = RGN_AND;
    HRGN polygon = ClipPolygon(r, &mode);
    if (polygon == nullptr) return;
    HRGN present = CreateRectRgn(0, 0, 0, 0);
    if (present && GetClipRgn(dc_, present) != 1) CombineRgn(present, block_clip_, nullptr, RGN_COPY);
    if (polygon_clip_ == nullptr) polygon_clip_ = CreateRectRgn(0, 0, 0, 0);
    if (present && polygon_clip_) {
        CombineRgn(polygon_clip_, present, polygon, mode);
        SelectClip(polygon_clip_);
    }
    if (present) DeleteObject(present);
    DeleteObject(polygon);
}

template <class C>
void Session<C>::ClipEnd() noexcept {
    SelectClip(block_clip_);
    if (polygon_clip_) DeleteObject(polygon_clip_);
    polygon_clip_ = nullptr;
}

template <class C>
void Session<C>::State(const VectorRecordView& r) noexcept {
    switch (r.Opcode()) {
        case VR_LAYER: records_.Layer(r.I32(0)); break;
        case VR_DRAW_COLOR: records_.DrawColor(r.U32(0)); break;
        case VR_FILL_COLOR: records_.FillColor(r.U32(0)); break;
        case VR_DRAW_COLOR_BACK: records_.DrawColorBack(); break;
        case VR_FILL_COLOR_BACK: records_.FillColorBack(); break;
        case VR_LINE_WIDTH: records_.LineWidth(static_cast<double>(r.template Value<typename C::Width>(0))); break;
        case VR_LINE_STYLE: records_.LineStyle(r.I32(0)); break;
        case VR_PEN: records_.Pen(r.I32(0)); break;
        case VR_POLY_FILL_MODE: records_.PolyFillMode(r.I32(0)); break;
        case VR_LINE_STIPPLE: records_.LineStipple(r.I32(0), r.U32(1)); break;
        case VR_DRAW_MODE: records_.DrawMode(r.I32(0)); break;
        case VR_LINE_WEIGHT: records_.LineWeight(r.I32(0)); break;
        case VR_LINE_ATTRIBUTES: records_.LineAttributes(r.I32(0)); break;
        case VR_LINE_DASH: {
            const int32_t n = std::clamp<int32_t>(r.I32(0), 0, CVectorBlockCommon::kMaxDashes);
            double lengths[CVectorBlockCommon::kMaxDashes];
            for (int32_t i = 0; i < n; ++i) {
                lengths[i] = static_cast<double>(
                    r.template Value<typename C::Dash>(1 + i * kWordsOf<typename C::Dash>));
            }
            records_.LineDash(std::span<const double>(lengths, static_cast<size_t>(n)));
            break;
        }
        case VR_FILL_STYLE: records_.FillStyle(r.I32(0), r.I32(1)); break;
        case VR_FILL_PATTERN: {
            const int32_t words = std::max(r.I32(3), 0);
            records_.DefineFillPattern(
                r.I32(0), r.I32(1), r.I32(2),
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(r.Words + 5), static_cast<size_t>(words) * 4));
            break;
        }
        case VR_LOGFONT: {
            const int32_t words = std::max(r.I32(0), 0);
            records_.LogFont(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(r.Words + 2), static_cast<size_t>(words) * 4));
            break;
        }
        case VR_VECTOR_TEXT_START: records_.VectorTextStart(); break;
        case VR_VECTOR_TEXT_END: records_.VectorTextEnd(); break;
        default: return;
    }
    SyncTarget();
}

}  // namespace

template <class C>
HRESULT CVectorPlayer<C>::Draw(const CAttribute& block, IDispatch* self, const CVectorBlockWriter<C>& writer,
                               CProxy_IKqPelkEvents& events, IUnknown* draw_info) noexcept {
    try {
        if (writer.Stream.EntityCount() == 0) return S_OK;
        BlockDrawEntry entry(block, self);
        if (!entry.Visible() || writer.IsEmpty()) return S_FALSE;
        RETURN_IF_FAILED(common_.ReadDrawInfo(block, draw_info, VectorPlayPolicy<C>::kKind));
        if (!entry.Enter(common_, common_.InsertionLayer)) return S_OK;

        Session<C> session(common_, cache_);
        session.SetUp(block);
        session.Dibs = writer.Dibs;
        const HRESULT hr = session.Walk(writer.Stream, events);
        session.TearDown();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

template class CVectorPlayer<LongVectorCoords>;
template class CVectorPlayer<DoubleVectorCoords>;
