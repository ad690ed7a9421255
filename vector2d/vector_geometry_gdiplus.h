// The two device sinks of the geometry output, GDI (vector_geometry.cpp) and GDI+
// (vector_geometry_gdiplus.cpp), and the small point buffer both use. Internal to the geometry
// output: a target without a sink of its own draws through the one its Graphics selects.
#pragma once

#include "vector2d/vector_geometry.h"
#include "vector2d/vector_tessellation.h"

#include <cstddef>
#include <new>
#include <vector>

// Room for n points: kWorkBufferPoints in place, more from the heap. Data() is null when the
// heap could not give the room.
template <class T>
class PointBuffer {
public:
    explicit PointBuffer(size_t n) noexcept {
        if (n <= kWorkBufferPoints) {
            data_ = fixed_;
            return;
        }
        try {
            heap_.resize(n);
            data_ = heap_.data();
        } catch (...) {
            data_ = nullptr;
        }
    }
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;

    T* Data() noexcept { return data_; }

private:
    T fixed_[kWorkBufferPoints];
    std::vector<T> heap_;
    T* data_ = nullptr;
};

// Dashed polylines are stepped through target.DashRuns with GDI moves and lines under both
// sinks.
void DashedPolyline(GeometryTarget& target, const POINT* points, size_t n) noexcept;

// GDI into target.Dc with the pen and brush selected there.
class GdiGeometrySink final : public GeometrySink {
public:
    explicit GdiGeometrySink(GeometryTarget& target) noexcept : target_(target) {}
    void Polyline(const POINT* points, size_t n) noexcept override;
    void Polygon(const POINT* points, size_t n) noexcept override;
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override;

private:
    GeometryTarget& target_;
};

// GDI+ into target.Graphics: polylines with target.Pen, fills and their outlines in FillColor.
class GdiPlusGeometrySink final : public GeometrySink {
public:
    explicit GdiPlusGeometrySink(GeometryTarget& target) noexcept : target_(target) {}
    void Polyline(const POINT* points, size_t n) noexcept override;
    void Polygon(const POINT* points, size_t n) noexcept override;
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override;

private:
    GeometryTarget& target_;
};

namespace geometry_gdiplus {

// GdipDrawLinesI with target.Pen.
void DrawLines(GeometryTarget& target, const POINT* points, size_t n) noexcept;
// Fill (alternate) and outline with a brush and a 1.0 pen in FillColor.
void FillPolygon(GeometryTarget& target, const POINT* points, size_t n) noexcept;
// A path of one closed figure per polygon; filled in the winding mode when fill is set, and
// outlined with a 1.0 pen in FillColor.
void PolyPolygon(GeometryTarget& target, const POINT* points, const int32_t* counts, size_t polygons,
                 bool fill) noexcept;

}  // namespace geometry_gdiplus
