/*
 * Tests shapes against the target's clip rectangle, clips them where needed, and hands plain point
 * lists to a GeometrySink. Model shapes are first turned into points and mapped in place, then
 * mostly follow the same path through PolylineOut and PolygonOut as device points. Emit is the one
 * way out to a sink. The drawing routines are noexcept and report nothing, so a failed allocation
 * or mapping just drops the shape.
 */
#include "vector2d/vector_geometry.h"

#include "vector2d/vector_clip.h"
#include "vector2d/vector_dash.h"
#include "core/device_range.h"
#include "vector2d/vector_geometry_gdiplus.h"
#include "vector2d/vector_tessellation.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Maps n model points in place and draws them as a filled polygon (filled record with
// FillEntities) or a polyline.
void MapAndDraw(GeometryTarget& target, const PointMapper& mapper, POINT* points, size_t n, bool filled) noexcept {
    if (FAILED(mapper.Map(points, n))) return;
    if (filled && target.FillEntities) {
        PolygonOut(target, points, n);
    } else {
        PolylineOut(target, points, n);
    }
}

// Edges count as inside, so a box without height still meets the clip: a horizontal line with top
// = bottom = 20 passes for a clip from 0 to 100.
bool Meets(const RECT& box, const RECT& clip) noexcept {
    return box.left <= clip.right && box.right >= clip.left && box.top <= clip.bottom && box.bottom >= clip.top;
}

bool Inside(const RECT& box, const RECT& clip) noexcept {
    return box.left >= clip.left && box.right <= clip.right && box.top >= clip.top && box.bottom <= clip.bottom;
}

// A one-pixel line for a segment that starts and ends on the same point.
void WidenZeroLength(POINT& a, POINT& b) noexcept {
    // GDI leaves out the last pixel of a line, so (5,5) to (5,5) would draw nothing, while (5,5)
    // to (6,5) draws one pixel. The LONG_MAX test keeps the increment from overflowing.
    if (a.x == b.x && a.y == b.y && b.x != LONG_MAX) ++b.x;
}

}  // namespace

HRESULT DescriptorPointMapper::Map(POINT* points, size_t count) const noexcept {
    if (descriptor_ == nullptr) return E_POINTER;
    static_assert(sizeof(POINT) == 2 * sizeof(long), "POINT is a pair of longs");
    // The count is passed as a long and a point is two longs; this cap keeps both numbers within a
    // long. When a later part fails, the earlier parts are already mapped.
    constexpr size_t kMostPerCall = LONG_MAX / 2;
    while (count > 0) {
        const size_t part = std::min(count, kMostPerCall);
        const HRESULT hr = descriptor_->TransformPoints2D(KQ_MATRIX_NORMAL, static_cast<long>(part),
                                                         reinterpret_cast<long*>(points));
        if (FAILED(hr)) return hr;
        points += part;
        count -= part;
    }
    return S_OK;
}

namespace {

// Hands the geometry to the target's sink; a bare target (no draw chose a sink for it) to a
// device output made for the call.
template <class F>
void Emit(GeometryTarget& target, F&& draw) noexcept {
    if (target.Sink) {
        draw(*target.Sink);
        return;
    }
    // The output lives only until draw returns, so draw must not keep the sink it is given.
    DeviceGeometryOutput output(target);
    draw(output.Sink());
}

}  // namespace

void DashingGeometrySink::Polyline(const POINT* points, size_t n) noexcept {
    if (!target_.DashMode) {
        next_.Polyline(points, n);
        return;
    }
    DashStepper stepper;
    // Reads points[0], so n must be at least 1; PolylineOut turns empty input away.
    stepper.Start(target_.DashRuns, points[0].x, points[0].y, next_);
    if (!stepper.Draws()) return;
    for (size_t i = 1; i < n; ++i) stepper.StepTo(points[i].x, points[i].y, next_);
}

void GdiGeometrySink::Polyline(const POINT* points, size_t n) noexcept {
    ::Polyline(target_.Dc, points, static_cast<int>(n));
}

void GdiGeometrySink::Polygon(const POINT* points, size_t n) noexcept {
    ::Polygon(target_.Dc, points, static_cast<int>(n));
}

void GdiGeometrySink::PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept {
    if (fill) {
        ::PolyPolygon(target_.Dc, points, counts.data(), static_cast<int>(counts.size()));
        return;
    }
    // PolyPolyline takes DWORD counts where PolyPolygon takes ints, hence the copy. An exception
    // leaving this noexcept method would end the process.
    std::vector<DWORD> outline_counts;
    try {
        outline_counts.assign(counts.begin(), counts.end());
    } catch (...) {
        return;
    }
    PolyPolyline(target_.Dc, points, outline_counts.data(), static_cast<DWORD>(outline_counts.size()));
}

void PolylineOut(GeometryTarget& target, const POINT* points, size_t n) noexcept {
    // The sinks cast n to int, so a larger count has to stop here.
    if (points == nullptr || n == 0 || n > INT_MAX) return;
    if (!BoxMeets(PointsBox(points, n), DeviceRange(target.Clip))) return;
    Emit(target, [&](auto& sink) { sink.Polyline(points, n); });
}

void PolygonOut(GeometryTarget& target, const POINT* points, size_t n) noexcept {
    if (points == nullptr || n == 0 || n > INT_MAX) return;
    const RECT range = DeviceRange(target.Clip);
    const RECT box = PointsBox(points, n);
    if (!BoxMeets(box, range)) return;
    if (BoxInside(box, range)) {
        Emit(target, [&](auto& sink) { sink.Polygon(points, n); });
        return;
    }
    // Beyond the range nothing shows; clipped there the fill keeps every pixel that does.
    std::vector<POINT> held;
    if (!ClipPolygonToRange(points, n, range, &held) || held.size() < 3) return;
    Emit(target, [&](auto& sink) { sink.Polygon(held.data(), held.size()); });
}

void LineOut(GeometryTarget& target, POINT a, POINT b) noexcept {
    if (ClipLine(a, b, target.Clip) == kClipLineRejected) return;
    // Widening follows clipping because a clip can shrink a line to one point, such as a touched
    // corner. The added x may pass the clip edge, but PolylineOut tests against the wider device
    // range.
    WidenZeroLength(a, b);
    const POINT line[2] = {a, b};
    PolylineOut(target, line, 2);
}

// The caller's box alone picks the route and isn't compared with the points. It has to enclose
// them, or the inside case would pass on points that lie outside target.Clip.
void PolygonRecordOut(GeometryTarget& target, const POINT* points, size_t n, const RECT& box, bool filled) noexcept {
    if (points == nullptr || n == 0 || !Meets(box, target.Clip)) return;
    const bool fill = filled && target.FillEntities;
    if (Inside(box, target.Clip)) {
        if (fill) {
            PolygonOut(target, points, n);
        } else if (n == 2) {
            POINT line[2] = {points[0], points[1]};
            WidenZeroLength(line[0], line[1]);
            PolylineOut(target, line, 2);
        } else {
            PolylineOut(target, points, n);
        }
        return;
    }
    if (!fill) {
        // Each edge becomes its own polyline, so a dash pattern starts again at every corner here,
        // while in the inside case it runs on. Four points give at most three lines.
        for (size_t i = 0; i + 1 < n; ++i) LineOut(target, points[i], points[i + 1]);
        return;
    }
    std::vector<POINT> clipped;
    try {
        clipped.resize(ClipPolygonCapacity(n));
    } catch (...) {
        return;
    }
    const size_t count = ClipPolygon(points, n, target.Clip, clipped.data());
    if (count > 2) PolygonOut(target, clipped.data(), count);
}

void ArcOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG rx, LONG ry, float start,
            float span, float rotation) noexcept {
    // ArcPointCount sizes the buffer that ArcPoints fills, so both must get the same start, span
    // and rotation.
    const size_t count = ArcPointCount(start, span, rotation);
    if (count == 0) return;
    PointBuffer<POINT> buffer(count);
    if (buffer.Data() == nullptr) return;
    ArcPoints(cx, cy, rx, ry, start, span, rotation, buffer.Data(), count);
    MapAndDraw(target, mapper, buffer.Data(), count, false);
}

void EllipseOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG rx, LONG ry,
                float rotation, bool filled) noexcept {
    POINT points[kEllipsePoints];
    if (!EllipsePoints(cx, cy, rx, ry, rotation, points)) return;
    MapAndDraw(target, mapper, points, kEllipsePoints, filled);
}

void CircleOut(GeometryTarget& target, const PointMapper& mapper, LONG cx, LONG cy, LONG r, bool filled) noexcept {
    POINT points[kEllipsePoints];
    CirclePoints(cx, cy, r, points);
    MapAndDraw(target, mapper, points, kEllipsePoints, filled);
}

void RoundedRectOut(GeometryTarget& target, const PointMapper& mapper, LONG x1, LONG y1, LONG x2, LONG y2, LONG rx,
                    LONG ry, bool filled) noexcept {
    POINT points[kRoundedRectPoints];
    // Sorted to smallest x, largest y, largest x, smallest y: corners (10, 0) and (0, 20) become
    // 0, 20, 10, 0. The hit test builds its ring from the same call, so change both together.
    RoundedRectOutline(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2), rx, ry, points);
    MapAndDraw(target, mapper, points, kRoundedRectPoints, filled);
}

void PolyPolygonOut(GeometryTarget& target, const PointMapper& mapper, std::span<const int32_t> counts,
                    std::span<const POINT> points, LONG min_x, LONG min_y, LONG max_x, LONG max_y,
                    bool filled) noexcept {
    if (counts.empty() || counts.size() > INT_MAX || points.size() > INT_MAX) return;
    size_t total = 0;
    for (const int32_t count : counts) {
        // Must come before the cast, which would turn a negative count into a huge size. Counts of
        // 4 and 3 need exactly 7 points.
        if (count < 0) return;
        total += static_cast<size_t>(count);
    }
    if (total != points.size()) return;

    POINT corners[2] = {{min_x, min_y}, {max_x, max_y}};
    if (FAILED(mapper.Map(corners, 2))) return;
    // Mapping can flip an axis, so the corners are sorted again: (0, 100) and (50, 20) give a box
    // from 0, 20 to 50, 100.
    const RECT box{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                   std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    if (!Meets(box, target.Clip)) return;

    std::vector<POINT> device;
    const bool fill = filled && target.FillEntities;
    try {
        device.assign(points.begin(), points.end());
    } catch (...) {
        return;
    }
    if (FAILED(mapper.Map(device.data(), device.size()))) return;

    const RECT range = DeviceRange(target.Clip);
    // Only fills are clipped to the range; outlines pass whole. The empty test keeps PointsBox
    // from running on no points.
    if (fill && !device.empty() && !BoxInside(PointsBox(device.data(), device.size()), range)) {
        // Each polygon clipped on its own: the winding of every pixel in the range is kept.
        std::vector<POINT> held, part;
        std::vector<int32_t> held_counts;
        try {
            size_t first = 0;
            for (const int32_t count : counts) {
                if (count > 0 && ClipPolygonToRange(device.data() + first, static_cast<size_t>(count), range, &part) &&
                    part.size() >= 3) {
                    held.insert(held.end(), part.begin(), part.end());
                    held_counts.push_back(static_cast<int32_t>(part.size()));
                }
                // Advances by the original count even when a polygon is dropped, since first
                // indexes the unclipped points. held_counts grows only with held, so the two stay
                // in step.
                first += static_cast<size_t>(count);
            }
        } catch (...) {
            return;
        }
        if (held_counts.empty()) return;
        Emit(target, [&](auto& sink) { sink.PolyPolygon(held.data(), held_counts, true); });
        return;
    }
    Emit(target, [&](auto& sink) { sink.PolyPolygon(device.data(), counts, fill); });
}
