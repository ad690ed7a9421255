// The polygon clip regions of a raster block: up to 50 regions, each a set of polygons with
// its fill rule, in the coordinates of the block's parent. Plain C++ with no platform header.
//
// Counts come from load filters and are checked before anything changes: a negative count, a
// null array with a non-zero count, a negative polygon count, or polygon counts that add up
// to more than the points given are refused (InvalidArgument), and a region past the 50th
// (TableFull).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PolyClipRegion {
    std::vector<int32_t> points;          // x, y pairs of all polygons, one after the other
    std::vector<int32_t> polygon_counts;  // vertices of each polygon
    bool even_odd = false;                // ALTERNATE filling rather than WINDING

    int32_t PointCount() const noexcept { return static_cast<int32_t>(points.size() / 2); }
    int32_t PolygonCount() const noexcept { return static_cast<int32_t>(polygon_counts.size()); }
};

// The bounds of a region's polygon points; with no point the minima are 2147483647 and the
// maxima -2147483648.
struct ClipExtents {
    int32_t min_x = 2147483647, min_y = 2147483647;
    int32_t max_x = -2147483647 - 1, max_y = -2147483647 - 1;
};

class PolyClipRegions {
public:
    static constexpr size_t kMaxRegions = 50;
    enum class Result { Ok, InvalidArgument, TableFull };

    // Discards every region, sets the regions-set flag and makes the given region the first.
    // May throw std::bad_alloc; the regions are then as they were.
    Result Start(int32_t point_count, const int32_t* points, int32_t polygon_count, const int32_t* polygon_counts,
                 int32_t even_odd);
    // Adds a region after the others; the regions-set flag stays as it is.
    Result Append(int32_t point_count, const int32_t* points, int32_t polygon_count, const int32_t* polygon_counts,
                  int32_t even_odd);

    // The regions count (for drawing, publishing and saving) only after a Start.
    bool InUse() const noexcept { return set_ && !regions_.empty(); }
    const std::vector<PolyClipRegion>& Regions() const noexcept { return regions_; }
    // The bounds of the first region's polygon points (the first sum-of-polygon-counts points).
    ClipExtents FirstRegionExtents() const noexcept;

private:
    static Result Make(int32_t point_count, const int32_t* points, int32_t polygon_count,
                       const int32_t* polygon_counts, int32_t even_odd, PolyClipRegion* region);

    std::vector<PolyClipRegion> regions_;
    bool set_ = false;
};
