/*
 * Plays a 2D vector block's record stream onto a device context, for integer and double
 * coordinates alike. Draw checks that the block is to be drawn and reads the draw info into the
 * shared block state, then a session sets up the device context, walks the stream as its visitor
 * and puts the context back. State records change the shared state, and the parts that geometry
 * output needs are copied to the geometry target after each of them, so stream order decides how a
 * shape looks. Clip records swap the region selected in the device context, starting from the
 * block's own clip rectangle.
 */
#include "vector2d/vector_player.h"

#include "core/device_caps.h"
#include "core/gdiplus_use.h"
#include "com/unique_gdi_obj.h"
#include "scene/block_draw_entry.h"
#include "vector2d/vector_clip.h"
#include "core/device_range.h"
#include "vector2d/vector_dib.h"
#include "vector2d/vector_geometry.h"
#include "vector2d/vector_geometry_gdiplus.h"
#include "vector2d/vector_player_output.h"
#include "vector2d/vector_record_views.h"
#include "vector2d/vector_state_records.h"
#include "vector2d/vector_tessellation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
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
// Passed where an output function wants a mapper but the points are already in device units, so
// that they are not mapped twice.
const SamePoints kDevicePoints;

// All four edges count as inside: the clip rectangles here include their right and bottom pixels,
// unlike a GDI RECT.
bool Inside(POINT p, const RECT& r) noexcept {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Edges are inclusive here too, so a box whose right edge equals clip.left still meets the clip.
bool Meets(const RECT& box, const RECT& clip) noexcept {
    return box.left <= clip.right && box.right >= clip.left && box.top <= clip.bottom && box.bottom >= clip.top;
}

// One draw: the device context's set-up, the walk and the tear-down. The session is the draw
// visitor of the record walk: one call per record kind it draws or applies, the rest ignored.
template <class C>
class Session {
public:
    using Coord = typename C::Coord;
    using Policy = VectorPlayPolicy<C>;
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;

    // The device context and descriptor are read from common here, so the draw info must have been
    // read before a session is built. records_ takes output_, which is therefore declared, and so
    // constructed, ahead of it.
    Session(CVectorBlockCommon& common, VectorDrawCache& cache) noexcept
        : common_(common),
          cache_(cache),
          dc_(common.Hdc),
          output_(common),
          records_(common, Policy::kKind, output_),
          mapper_(common.Descriptor.Get()) {}
    // A copy would restore the device context a second time, so a session is neither copied nor
    // assigned.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Covers an exception thrown during the walk; after an explicit TearDown this second call does
    // nothing.
    ~Session() { TearDown(); }

    void SetUp(const CAttribute& block) noexcept;
    // E_ABORT when a listener asked to stop, else S_OK.
    HRESULT Walk(const VectorRecordStream& stream, CProxy_IKqPelkEvents& events) noexcept;
    void TearDown() noexcept;

    // The block's DIB table, which VR_DIB records index.
    std::span<const VectorDibEntry> Dibs;

    // Geometry, drawn while the layer in force is visible.
    void operator()(const Record<VR_POINT>& r) noexcept;
    void operator()(const Record<VR_LINE>& r) noexcept {
        if (Drawn()) LineOut(target_, Map(r.X1, r.Y1), Map(r.X2, r.Y2));
    }
    void operator()(const Record<VR_RECTANGLE>& r) noexcept;
    // The double block has no rounded rectangles, so for it this handler compiles to an empty
    // body.
    void operator()(const Record<VR_ROUNDED_RECTANGLE>& r) noexcept {
        if constexpr (C::kLongBlock) {
            if (Drawn()) RoundedRectOut(target_, mapper_, r.X1, r.Y1, r.X2, r.Y2, r.Rx, r.Ry, r.Filled);
        }
    }
    void operator()(const Record<VR_ARC>& r) noexcept {
        if (!Drawn()) return;
        if constexpr (C::kLongBlock) {
            ArcOut(target_, mapper_, r.Cx, r.Cy, r.Rx, r.Ry, r.Start, r.Span, r.Rotation);
        } else {
            // The long block hands model values and its mapper to the output function, while the
            // double block tessellates in doubles and maps each point itself.
            ArcD(r);
        }
    }
    void operator()(const Record<VR_ELLIPSE>& r) noexcept {
        if (!Drawn()) return;
        if constexpr (C::kLongBlock) {
            EllipseOut(target_, mapper_, r.Cx, r.Cy, r.Rx, r.Ry, r.Rotation, r.Filled);
        } else {
            EllipseD(r.Cx, r.Cy, r.Rx, r.Ry, r.Rotation, r.Filled);
        }
    }
    void operator()(const Record<VR_CIRCLE>& r) noexcept {
        if (!Drawn()) return;
        if constexpr (C::kLongBlock) {
            CircleOut(target_, mapper_, r.Cx, r.Cy, r.R, r.Filled);
        } else {
            // A circle is an ellipse with equal radii and no rotation, so the double block has one
            // tessellation for both.
            EllipseD(r.Cx, r.Cy, r.R, r.R, 0.0, r.Filled);
        }
    }
    // The four polygon kinds share two overloads of PolygonRecord, picked by the record view's
    // base type; the view's kFilled tells filled from outlined.
    void operator()(const Record<VR_POLYGON>& r) noexcept { PolygonRecord(r); }
    void operator()(const Record<VR_POLYGON_FILLED>& r) noexcept { PolygonRecord(r); }
    void operator()(const Record<VR_POLYPOLYGON>& r) noexcept { PolygonRecord(r); }
    void operator()(const Record<VR_POLYPOLYGON_FILLED>& r) noexcept { PolygonRecord(r); }
    void operator()(const Record<VR_BEZIER>& r) noexcept;
    void operator()(const Record<VR_DIB>& r) noexcept {
        // A DIB that cannot be drawn draws nothing; the walk goes on.
        if (!Drawn()) return;
        // The clip and the rotation flag come from the cache that SetUp filled, so a DIB is drawn
        // under the same map and clip as the geometry around it.
        DibRecordContext context;
        context.Dc = dc_;
        context.Descriptor = common_.Descriptor.Get();
        context.Clip = cache_.Clip;
        context.Rotated = cache_.Map.Rotated;
        context.State = &common_;
        context.Dibs = Dibs;
        DrawDibRecord(context, ReadDibRecord<C>(r));
    }
    void operator()(const Record<VR_TEXT>& r) noexcept;

    // Clip records, applied whatever the layer.
    void operator()(const Record<VR_CLIP_START>& r) noexcept;
    void operator()(const Record<VR_CLIP_APPEND>& r) noexcept;
    void operator()(const Record<VR_CLIP_END>&) noexcept;

    // State records, through the state-record output.
    void operator()(const Record<VR_LAYER>& r) noexcept { Apply([&] { records_.Layer(r.Value); }); }
    void operator()(const Record<VR_DRAW_COLOR>& r) noexcept { Apply([&] { records_.DrawColor(r.Value); }); }
    void operator()(const Record<VR_FILL_COLOR>& r) noexcept { Apply([&] { records_.FillColor(r.Value); }); }
    void operator()(const Record<VR_DRAW_COLOR_BACK>&) noexcept { Apply([&] { records_.DrawColorBack(); }); }
    void operator()(const Record<VR_FILL_COLOR_BACK>&) noexcept { Apply([&] { records_.FillColorBack(); }); }
    void operator()(const Record<VR_LINE_WIDTH>& r) noexcept {
        Apply([&] { records_.LineWidth(static_cast<double>(r.Width)); });
    }
    void operator()(const Record<VR_LINE_STYLE>& r) noexcept { Apply([&] { records_.LineStyle(r.Value); }); }
    void operator()(const Record<VR_PEN>& r) noexcept { Apply([&] { records_.Pen(r.Value); }); }
    void operator()(const Record<VR_POLY_FILL_MODE>& r) noexcept { Apply([&] { records_.PolyFillMode(r.Value); }); }
    void operator()(const Record<VR_LINE_STIPPLE>& r) noexcept {
        Apply([&] { records_.LineStipple(r.Factor, r.Pattern); });
    }
    void operator()(const Record<VR_DRAW_MODE>& r) noexcept { Apply([&] { records_.DrawMode(r.Value); }); }
    void operator()(const Record<VR_LINE_WEIGHT>& r) noexcept { Apply([&] { records_.LineWeight(r.Value); }); }
    void operator()(const Record<VR_LINE_ATTRIBUTES>& r) noexcept {
        Apply([&] { records_.LineAttributes(r.Value); });
    }
    void operator()(const Record<VR_LINE_DASH>& r) noexcept {
        // The stored count is clamped before the fixed array is filled: a negative count gives an
        // empty list, and lengths beyond kMaxDashes are dropped.
        const int32_t n = std::clamp<int32_t>(r.Lengths.Count, 0, CVectorBlockCommon::kMaxDashes);
        double lengths[CVectorBlockCommon::kMaxDashes];
        for (int32_t i = 0; i < n; ++i) lengths[i] = static_cast<double>(r.Lengths[i]);
        Apply([&] { records_.LineDash(std::span<const double>(lengths, static_cast<size_t>(n))); });
    }
    void operator()(const Record<VR_FILL_STYLE>& r) noexcept { Apply([&] { records_.FillStyle(r.Type, r.Style); }); }
    void operator()(const Record<VR_FILL_PATTERN>& r) noexcept {
        Apply([&] {
            records_.DefineFillPattern(r.Slot, r.Width, r.Height, std::span<const uint8_t>(r.Bits.Bytes, r.Bits.Size));
        });
    }
    void operator()(const Record<VR_LOGFONT>& r) noexcept {
        Apply([&] { records_.LogFont(std::span<const uint8_t>(r.Font.Bytes, r.Font.Size)); });
    }
    void operator()(const Record<VR_VECTOR_TEXT_START>&) noexcept { Apply([&] { records_.VectorTextStart(); }); }
    void operator()(const Record<VR_VECTOR_TEXT_END>&) noexcept { Apply([&] { records_.VectorTextEnd(); }); }

    // Entity brackets and markup objects draw nothing.
    template <class Other>
    void operator()(const Other&) noexcept {}

private:
    // Visibility is kept by the state records, so a layer record governs the geometry after it
    // until the next layer record.
    bool Drawn() const noexcept { return records_.State().LayerVisible; }
    // Polygons inside vector-text brackets when the block's text is drawn as TrueType.
    bool InHiddenVectorText() const noexcept { return vector_text_ && records_.State().InVectorText; }
    template <VectorRecordType T>
    void PolygonRecord(const VectorPolygonRecord<T, C>& r) noexcept {
        // With TrueTypeAndVectorText set, polygons between the vector-text brackets are skipped;
        // lines, arcs and other shapes there are still drawn.
        if (Drawn() && !InHiddenVectorText()) Polygon(r.Box, r.Points, r.kFilled);
    }
    template <VectorRecordType T>
    void PolygonRecord(const VectorPolyPolygonRecord<T, C>& r) noexcept {
        if (Drawn() && !InHiddenVectorText()) PolyPolygon(r, r.kFilled);
    }
    // A state record, then the geometry output's view of the state it changed.
    template <class F>
    void Apply(F&& f) noexcept {
        // The record is applied first because SyncTarget copies its results; in the other order
        // the target would lag one state record behind.
        f();
        SyncTarget();
    }

    // The device point of a model point, before and after truncation.
    void MapD(double x, double y, double* dx, double* dy) const noexcept { cache_.Map.Apply(x, y, dx, dy); }
    POINT Map(double x, double y) const noexcept { return cache_.Map.At(x, y); }
    // The double block's tessellated shapes: model points in doubles, mapped here.
    void ArcD(const Record<VR_ARC>& r) noexcept;
    void EllipseD(double cx, double cy, double rx, double ry, double rotation, bool filled) noexcept;
    void DrawMapped(const double* xy, size_t n, bool filled) noexcept;
    // The points of a record through the descriptor.
    bool MapThroughDescriptor(const VectorPointsView<C>& points, POINT* out) const noexcept;
    // The geometry output's view of the state in force.
    void SyncTarget() noexcept {
        // The pen is a borrowed pointer and the dash runs are a view of the shared list, so both
        // must be taken again after a state change that may replace the pen or alter the dash
        // count.
        target_.FillColor = common_.FillColor;
        target_.Pen = common_.GdiPlusPen.Object.Get();
        target_.DashMode = common_.DashMode;
        target_.DashRuns = std::span<const int32_t>(common_.DashList, static_cast<size_t>(common_.DashCount));
    }

    void Polygon(const VectorCorners<C>& box, const VectorPointsView<C>& points, bool filled) noexcept;
    template <class R>
    void PolyPolygon(const R& r, bool filled) noexcept;
    // Selects region as the device context's clip region and, under GDI+, as the graphics'
    // clip: a graphics object keeps the clip the device context had when it was made.
    void SelectClip(HRGN region) noexcept;
    // The clip polygon of a clip record in device coordinates (the viewport origin added), held
    // to the device range of the clip rectangle, and its combine mode. Null when there are no
    // points or the region cannot be made.
    template <VectorRecordType T>
    com::UniqueGdiObj<HRGN> ClipPolygon(const VectorClipRecord<T, C>& r, int* mode) const noexcept;

    // Shared with the caller and not owned: the session reads its settings here and also stores
    // the GDI+ graphics in it for the length of the draw.
    CVectorBlockCommon& common_;
    VectorDrawCache& cache_;
    HDC dc_;
    VectorDeviceOutput output_;
    VectorStateRecords records_;
    DescriptorPointMapper mapper_;
    // What the shape output functions draw with. SetUp fills the fixed part, such as the clip and
    // the graphics, and SyncTarget the part that state records change.
    GeometryTarget target_;
    // The device sinks chosen for the draw, the target's sink from set-up to tear-down.
    std::optional<DeviceGeometryOutput> geometry_;
    // The viewport origin. Drawing calls add it by themselves, but regions are in device
    // coordinates, so each region built here has it added by hand.
    POINT origin_{};
    bool line_points_ = false;  // TECHNOLOGY bit 1: points as one-pixel lines
    bool vector_text_ = false;  // TrueTypeAndVectorText
    bool set_up_ = false;
    com::UniqueGdiObj<HRGN> saved_clip_;  // the caller's clip region, null for none
    // The clip rectangle as a region, in force whenever no clip polygon is.
    com::UniqueGdiObj<HRGN> block_clip_;
    // The region made by the clip records, already combined with the block region; null when no
    // clip polygon is in force.
    com::UniqueGdiObj<HRGN> polygon_clip_;
    // Spares small polygons a heap allocation. Its contents last for one polygon record.
    POINT work_[kWorkBufferPoints];
};

// Maps points.Count points into out, which must have room for them. The count must not be
// negative, as it is cast to an unsigned size; both callers return early on zero or less. False
// means that nothing usable was written.
template <class C>
bool Session<C>::MapThroughDescriptor(const VectorPointsView<C>& points, POINT* out) const noexcept {
    const size_t n = static_cast<size_t>(points.Count);
    if constexpr (C::kLongBlock) {
        // Integer coordinate pairs have the layout of POINT, so they are copied as a block and
        // then mapped in place.
        std::memcpy(out, points.Pairs(), n * sizeof(POINT));
        return SUCCEEDED(mapper_.Map(out, n));
    } else {
        // Doubles go through the descriptor unrounded and become integers last, so no precision is
        // lost before the transformation; results outside the range of long are held to its
        // limits.
        std::vector<double> xy;
        try {
            xy.resize(2 * n);
        } catch (...) {
            return false;
        }
        for (int32_t i = 0; i < points.Count; ++i) {
            xy[2 * i] = points.X(i);
            xy[2 * i + 1] = points.Y(i);
        }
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
    // Set before anything is changed, so that a tear-down after an early exit still runs.
    set_up_ = true;
    IKqDescriptorNative* d = common_.Descriptor.Get();
    if constexpr (Policy::kVectorTextOption) block.GetBoolAttribute(L"TrueTypeAndVectorText", &vector_text_);

    // The caller's clip region comes back at tear-down.
    saved_clip_.Reset(CreateRectRgn(0, 0, 0, 0));
    // GetClipRgn fills an existing region and returns 1 only when the context has a clip.
    // Otherwise the handle is dropped, and selecting null at tear-down removes clipping, which is
    // the state the caller had.
    if (saved_clip_ && GetClipRgn(dc_, saved_clip_.Get()) != 1) saved_clip_.Reset();

    // Starts out empty (left 1 is greater than right -1), so if GetClipRect writes nothing, the
    // fallback below takes over.
    RECT clip{1, 1, -1, -1};
    d->GetClipRect(KQ_RECT_DEST, &clip);
    if (clip.left > clip.right || clip.top > clip.bottom) {
        // An empty rectangle clips nothing: the device's own clip box bounds the drawing.
        RECT box{};
        const int kind = GetClipBox(dc_, &box);
        // GDI's box excludes its right and bottom edges while clip includes them, hence the -1: a
        // box from 0 to 800 becomes 0 to 799.
        clip = (kind == ERROR || box.right <= box.left || box.bottom <= box.top)
                   ? kUnclipped
                   : RECT{box.left, box.top, box.right - 1, box.bottom - 1};
    }
    cache_.Clip = clip;
    if (common_.DeviceDPI == 0) common_.DeviceDPI = DeviceCaps(dc_, LOGPIXELSY);
    // True for a raster printer (DT_RASPRINTER is 2) and false for a raster display (DT_RASDISPLAY
    // is 1).
    line_points_ = (DeviceCaps(dc_, TECHNOLOGY) & 2) != 0;

    records_.SetUp();
    SetBkColor(dc_, common_.BackColor);
    // In transparent mode the gaps of styled pens and the cells behind text keep what is already
    // drawn there.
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

    // The text angle is the direction in which the model's x axis lands on the device. Mapping the
    // origin as well cancels the translation, and the long axis keeps integer rounding from
    // disturbing the angle.
    POINT axis[2] = {{0, 0}, {32767, 0}};
    if (SUCCEEDED(mapper_.Map(axis, 2))) {
        const double degrees = std::atan2(static_cast<double>(axis[1].y - axis[0].y),
                                          static_cast<double>(axis[1].x - axis[0].x)) *
                               57.29577951308232;
        // The cast cuts to whole degrees before scaling to tenths: 30.7 degrees gives 300, not
        // 307.
        records_.SetTextAngle(static_cast<int32_t>(degrees) * 10);
    }
    SetTextAlign(dc_, 0);

    // The identity stays in force if GetMatrix leaves the array untouched.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    DeviceMap& map = cache_.Map;
    map.M0 = m[0];
    map.M1 = m[1];
    map.M3 = m[3];
    map.M4 = m[4];
    map.M5 = m[5];
    map.M7 = m[7];
    VARIANT_BOOL rotated = VARIANT_FALSE;
    d->IsRotated(&rotated);
    map.Rotated = rotated != VARIANT_FALSE;

    // Region edges are exclusive at the right and bottom, so the inclusive clip gets 1 back: a
    // right edge of 799 with origin 0 gives 800.
    block_clip_.Reset(CreateRectRgn(clip.left + origin_.x, clip.top + origin_.y, clip.right + origin_.x + 1,
                                    clip.bottom + origin_.y + 1));
    SelectClipRgn(dc_, block_clip_.Get());
    // R2_MASKPEN ANDs the pen with the pixels already there, so overlapping drawings combine in
    // compare mode instead of covering each other.
    SetROP2(dc_, common_.CompareMode ? R2_MASKPEN : R2_COPYPEN);

    target_.Dc = dc_;
    target_.Clip = clip;
    target_.FillEntities = common_.FillEntities;
    // GDI+ only when asked for: a graphics object on a device that draws with GDI alone would
    // serve nothing, and needs a running GDI+ session.
    if (common_.UseGDIPlus) {
        // This must follow the selection of the block region, since the graphics object takes over
        // the clip of the device context at creation.
        GdiPlusHolder<Gdiplus::GpGraphics>& g = common_.Graphics;
        Gdiplus::GpGraphics* made = nullptr;
        const Gdiplus::GpStatus status = flat::GdipCreateFromHDC(dc_, &made);
        if (status != Gdiplus::Ok) {
            // The failure is recorded and the graphics stays null; the draw itself goes on.
            g.Status = status;
            made = nullptr;
        }
        g.Object.Reset(made);
        if (made) {
            flat::GdipSetSmoothingMode(made, Gdiplus::SmoothingModeAntiAlias);
            if (common_.GDIPlusPixelOffset) flat::GdipSetPixelOffsetMode(made, Gdiplus::PixelOffsetModeHighQuality);
        }
        target_.Graphics = made;
    }
    // The sinks are built once the device context, clip and graphics are in the target. The target
    // then points into geometry_, which must live until the tear-down.
    target_.Sink = &geometry_.emplace(target_).Sink();
    // Gives the target its first colour, pen and dash state; without it, shapes ahead of the first
    // state record would be drawn with the target's defaults.
    SyncTarget();
}

template <class C>
void Session<C>::TearDown() noexcept {
    // The flag makes the tear-down run once, though both Draw and the destructor call it.
    if (!set_up_) return;
    set_up_ = false;
    // The caller's pen and brush go back in first, because GDI objects should not be deleted while
    // selected, and the pattern brushes are deleted just below.
    output_.RestorePenAndBrush();
    SetROP2(dc_, R2_COPYPEN);
    output_.DeletePatterns();
    // SelectClipRgn works on a copy of the region, so the three region handles can be released
    // right after it.
    SelectClipRgn(dc_, saved_clip_.Get());
    polygon_clip_.Reset();
    block_clip_.Reset();
    saved_clip_.Reset();
    output_.DeleteGdiPlusPen();
    output_.RestoreFont();
    output_.End();
    common_.Graphics.Object.Reset();
    // Cleared ahead of geometry_, so that the target never holds a pointer to a destroyed sink.
    target_ = GeometryTarget{};
    geometry_.reset();
}

// Feeds the stream to this session. The callback counts chunks and returns false to stop the walk.
template <class C>
HRESULT Session<C>::Walk(const VectorRecordStream& stream, CProxy_IKqPelkEvents& events) noexcept {
    const int64_t chunks = stream.ChunkCount();
    int64_t counter = 0;
    // A record that cannot be measured ends the walk, as it ends every reader's.
    const VectorWalkEnd end = VisitVectorRecords<C>(stream, *this, [&] {
        ++counter;
        // A stream of fewer than 32 chunks reports no progress at all.
        if (counter % kProgressChunks != 0) return true;
        VARIANT_BOOL abort = VARIANT_FALSE;
        // The percentage is computed in 64 bits and rounded down: chunk 96 of 130 gives 9600 / 130
        // = 73.
        events.Fire_DrawProgress(static_cast<long>(counter * 100 / chunks), stream.EntityCount(), &abort);
        return abort == VARIANT_FALSE;
    });
    return end == VectorWalkEnd::Aborted ? E_ABORT : S_OK;
}

template <class C>
void Session<C>::operator()(const Record<VR_POINT>& r) noexcept {
    if (!Drawn()) return;
    const POINT p = Map(r.X, r.Y);
    if (!Inside(p, cache_.Clip)) return;
    if (line_points_) {
        MoveToEx(dc_, p.x, p.y, nullptr);
        // LineTo leaves out its end pixel, so a line to x + 1 marks exactly the one pixel at x.
        LineTo(dc_, p.x + 1, p.y);
    } else {
        SetPixelV(dc_, p.x, p.y, records_.State().PenColor);
    }
}

template <class C>
void Session<C>::operator()(const Record<VR_RECTANGLE>& r) noexcept {
    if (!Drawn()) return;
    // All four corners are mapped, since under a rotation the rectangle becomes a tilted
    // quadrilateral that two corners could not describe.
    POINT corners[5] = {Map(r.X1, r.Y1), Map(r.X2, r.Y1), Map(r.X2, r.Y2), Map(r.X1, r.Y2), {}};
    if (r.Filled && target_.FillEntities) {
        PolygonOut(target_, corners, 4);
    } else {
        // A polyline does not close itself, so the first corner is repeated as the fifth point;
        // the filled polygon above needs just four.
        corners[4] = corners[0];
        PolylineOut(target_, corners, 5);
    }
}

template <class C>
void Session<C>::Polygon(const VectorCorners<C>& corners, const VectorPointsView<C>& in, bool filled) noexcept {
    const int32_t n = in.Count;
    if (n <= 0) return;
    double ax, ay, bx, by;
    MapD(corners.X1, corners.Y1, &ax, &ay);
    MapD(corners.X2, corners.Y2, &bx, &by);
    if constexpr (!C::kLongBlock) {
        // The double block compares the box before truncation.
        const RECT& k = cache_.Clip;
        // Example with a right clip edge of 799: a box starting at 799.6 is skipped here, while
        // truncated to 799 it would still meet the clip.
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
    // Either buffer leaves at least one free slot behind the n points. The size is widened before
    // 1 is added, so the largest count cannot overflow.
    if (n >= static_cast<int32_t>(kWorkBufferPoints) - 1) {
        try {
            heap.resize(static_cast<size_t>(n) + 1);
        } catch (...) {
            return;
        }
        points = heap.data();
    }
    for (int32_t i = 0; i < n; ++i) points[i] = Map(in.X(i), in.Y(i));
    PolygonRecordOut(target_, points, static_cast<size_t>(n), box, filled);
}

template <class C>
template <class R>
void Session<C>::PolyPolygon(const R& r, bool filled) noexcept {
    const int32_t polygons = r.Counts.Count;
    const int32_t total = r.Points.Count;
    if (polygons <= 0 || total < 0) return;
    // The counts are read in place from the record, one point count for each polygon, without a
    // copy.
    const std::span<const int32_t> counts(reinterpret_cast<const int32_t*>(r.Counts.Words),
                                          static_cast<size_t>(polygons));
    if constexpr (C::kLongBlock) {
        // The long block's points are also used in place; the output function maps them with
        // mapper_.
        const POINT* points = reinterpret_cast<const POINT*>(r.Points.Pairs());
        PolyPolygonOut(target_, mapper_, counts, std::span<const POINT>(points, static_cast<size_t>(total)), r.Box.X1,
                       r.Box.Y1, r.Box.X2, r.Box.Y2, filled);
    } else {
        // Mapped here in doubles; the geometry output then takes the device points as they are.
        std::vector<POINT> device;
        try {
            device.resize(static_cast<size_t>(total));
        } catch (...) {
            return;
        }
        for (int32_t i = 0; i < total; ++i) device[i] = Map(r.Points.X(i), r.Points.Y(i));
        const POINT a = Map(r.Box.X1, r.Box.Y1);
        const POINT b = Map(r.Box.X2, r.Box.Y2);
        PolyPolygonOut(target_, kDevicePoints, counts, std::span<const POINT>(device), a.x, a.y, b.x, b.y, filled);
    }
}

template <class C>
void Session<C>::DrawMapped(const double* xy, size_t n, bool filled) noexcept {
    PointBuffer<POINT> buffer(n);
    POINT* points = buffer.Data();
    // A null buffer means there was no room for the points, and the shape is left out while the
    // walk goes on.
    if (points == nullptr) return;
    for (size_t i = 0; i < n; ++i) points[i] = Map(xy[2 * i], xy[2 * i + 1]);
    if (filled && target_.FillEntities) {
        PolygonOut(target_, points, n);
    } else {
        PolylineOut(target_, points, n);
    }
}

template <class C>
void Session<C>::ArcD(const Record<VR_ARC>& r) noexcept {
    // The count and the points are derived from the same three angles, so the buffer fits what
    // ArcPointsD writes. ArcPointsD also applies the map, so its results are device points.
    const size_t count = ArcPointCountD(r.Start, r.Span, r.Rotation);
    if (count == 0) return;
    PointBuffer<POINT> buffer(count);
    POINT* points = buffer.Data();
    if (points == nullptr) return;
    ArcPointsD(r.Cx, r.Cy, r.Rx, r.Ry, r.Start, r.Span, r.Rotation, cache_.Map, points, count);
    PolylineOut(target_, points, count);
}

template <class C>
void Session<C>::EllipseD(double cx, double cy, double rx, double ry, double rotation, bool filled) noexcept {
    // An infinite or NaN rotation would turn every point into NaN, so such an ellipse is not
    // drawn.
    if (!std::isfinite(rotation)) return;
    double xy[2 * kEllipsePoints];
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const CosSin* angles = EllipseAngles();
    // Stops one short of the end: the last point is a copy of the first, which closes the outline
    // exactly instead of to within rounding.
    for (size_t i = 0; i + 1 < kEllipsePoints; ++i) {
        double x = rx * angles[i].c, y = ry * angles[i].s;
        if (rotation != 0) {
            // The new x is held back because y still needs the old one. With rx = 10 and a quarter
            // turn, the point (10, 0) becomes (0, 10).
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
void Session<C>::operator()(const Record<VR_BEZIER>& r) noexcept {
    if (!Drawn()) return;
    const int32_t n = r.Points.Count;
    if (n <= 0) return;
    std::vector<POINT> points;
    try {
        points.resize(static_cast<size_t>(n));
    } catch (...) {
        return;
    }
    if (!MapThroughDescriptor(r.Points, points.data())) return;
    // Drawn by GDI with the pen selected in the device context, also when GDI+ is on. PolyBezier
    // expects 3k + 1 points: 4 for one curve, 7 for two.
    PolyBezier(dc_, points.data(), static_cast<DWORD>(n));
}

template <class C>
void Session<C>::operator()(const Record<VR_TEXT>& r) noexcept {
    if (!Drawn() || !records_.TextDrawn()) return;
    const POINT p = Map(r.X, r.Y);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(r.Text);
    // The text may fill its room without a terminator; the search then ends at r.Room, so nothing
    // beyond the record is read.
    const size_t length = static_cast<size_t>(std::find(text, text + r.Room, L'\0') - text);
    SetTextColor(dc_, records_.State().PenColor);
    TextOutW(dc_, p.x, p.y, text, static_cast<int>(length));
}

template <class C>
template <VectorRecordType T>
com::UniqueGdiObj<HRGN> Session<C>::ClipPolygon(const VectorClipRecord<T, C>& r, int* mode) const noexcept {
    const int32_t n = r.Points.Count;
    *mode = r.EvenOdd ? RGN_XOR : RGN_AND;
    if (n <= 0) return {};
    std::vector<POINT> points;
    try {
        points.resize(static_cast<size_t>(n));
    } catch (...) {
        return {};
    }
    if (!MapThroughDescriptor(r.Points, points.data())) return {};
    // GDI's region code must not see coordinates far beyond the device: it faults on saturated
    // ones. What lies beyond the range cannot show through the clip rectangle.
    const RECT range = DeviceRange(cache_.Clip);
    // Both sides of this test are still without the viewport origin, which is added only after the
    // points are held to the range.
    if (!BoxInside(PointsBox(points.data(), points.size()), range)) {
        std::vector<POINT> held;
        if (!ClipPolygonToRange(points.data(), points.size(), range, &held)) return {};
        // Nothing of the polygon is left within the range. An empty region is returned rather than
        // null, because null means no clip polygon: intersected with the block region, the empty
        // one hides everything, as it should.
        if (held.size() < 3) return com::UniqueGdiObj<HRGN>(CreateRectRgn(0, 0, 0, 0));
        points.swap(held);
    }
    for (POINT& p : points) {
        p.x += origin_.x;
        p.y += origin_.y;
    }
    return com::UniqueGdiObj<HRGN>(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), ALTERNATE));
}

template <class C>
void Session<C>::SelectClip(HRGN region) noexcept {
    SelectClipRgn(dc_, region);
    GdiPlusHolder<Gdiplus::GpGraphics>& g = common_.Graphics;
    // A null region would remove clipping from the device context; the graphics object then keeps
    // the clip it has.
    if (!g.Object || region == nullptr) return;
    const Gdiplus::GpStatus status = flat::GdipSetClipHrgn(g.Object.Get(), region, Gdiplus::CombineModeReplace);
    if (status != Gdiplus::Ok) g.Status = status;
}

// Begins a new clip polygon, replacing any earlier one instead of narrowing it. The earlier one is
// dropped even when the new record yields no region.
template <class C>
void Session<C>::operator()(const Record<VR_CLIP_START>& r) noexcept {
    int mode = RGN_AND;
    com::UniqueGdiObj<HRGN> polygon = ClipPolygon(r, &mode);
    if (polygon_clip_) {
        // The block region stands in while there is no polygon region, also when none can be
        // made below.
        SelectClip(block_clip_.Get());
        polygon_clip_.Reset();
    }
    if (!polygon) return;
    // Combined with the block region, not with the clip in force. RGN_AND keeps the part inside
    // both; RGN_XOR with a polygon wholly inside the block cuts it out as a hole.
    CombineRgn(polygon.Get(), block_clip_.Get(), polygon.Get(), mode);
    polygon_clip_ = std::move(polygon);
    SelectClip(polygon_clip_.Get());
}

// Combines a further polygon with the clip now in force, so two appended RGN_AND polygons leave
// just their overlap. Without a polygon region the present clip stays as it is.
template <class C>
void Session<C>::operator()(const Record<VR_CLIP_APPEND>& r) noexcept {
    int mode = RGN_AND;
    const com::UniqueGdiObj<HRGN> polygon = ClipPolygon(r, &mode);
    if (!polygon) return;
    const com::UniqueGdiObj<HRGN> present(CreateRectRgn(0, 0, 0, 0));
    // When the context reports no clip region, the block region is copied in as the starting
    // point; RGN_COPY ignores the second source.
    if (present && GetClipRgn(dc_, present.Get()) != 1) CombineRgn(present.Get(), block_clip_.Get(), nullptr, RGN_COPY);
    // CombineRgn needs an existing destination region, so an append with no start record before it
    // creates one here.
    if (!polygon_clip_) polygon_clip_.Reset(CreateRectRgn(0, 0, 0, 0));
    if (present && polygon_clip_) {
        CombineRgn(polygon_clip_.Get(), present.Get(), polygon.Get(), mode);
        SelectClip(polygon_clip_.Get());
    }
}

template <class C>
void Session<C>::operator()(const Record<VR_CLIP_END>&) noexcept {
    // Goes straight back to the block region however many polygons were appended: clips are not
    // stacked.
    SelectClip(block_clip_.Get());
    polygon_clip_.Reset();
}

}  // namespace

// Returns S_OK for a stream without entities or when entering the draw is refused, S_FALSE for an
// invisible or empty block, and E_ABORT when a listener stopped the walk. The catch blocks turn
// exceptions into error codes, since one leaving a noexcept function would end the process.
template <class C>
HRESULT CVectorPlayer<C>::Draw(const CAttribute& block, IDispatch* self, const CVectorBlockWriter<C>& writer,
                               CProxy_IKqPelkEvents& events, IUnknown* draw_info) noexcept {
    try {
        if (writer.Stream.EntityCount() == 0) return S_OK;
        BlockDrawEntry entry(block, self);
        if (!entry.Visible() || writer.IsEmpty()) return S_FALSE;
        // Must come before the session is built, which copies the device context and descriptor
        // out of common_.
        RETURN_IF_FAILED(common_.ReadDrawInfo(block, draw_info, VectorPlayPolicy<C>::kKind));
        // GDI+ output needs the module's GDI+ session (a root object or a document keeps it
        // running); without one the block draws with GDI.
        if (common_.UseGDIPlus && !GdiplusRunning()) common_.UseGDIPlus = false;
        if (!entry.Enter(common_, common_.InsertionLayer)) return S_OK;

        Session<C> session(common_, cache_);
        session.SetUp(block);
        // A view of the writer's table, not a copy, so the writer's DIBs must stay unchanged
        // during the walk.
        session.Dibs = writer.Dibs;
        const HRESULT hr = session.Walk(writer.Stream, events);
        // Also runs after an abort, so the caller gets its clip region back before the result is
        // returned.
        session.TearDown();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The template bodies are defined in this source file, so both coordinate types are instantiated
// here for other translation units to link against.
template class CVectorPlayer<LongVectorCoords>;
template class CVectorPlayer<DoubleVectorCoords>;
