/*
 * Builds each clip region in a local object through one shared check and moves it into the list
 * only when that check passes, so a refused call leaves the list as it was. The check guarantees
 * that the polygon counts never add up to more than the stored points, and the bounds calculation
 * indexes the points on the strength of that.
 */
#include "raster/raster_clip.h"

PolyClipRegions::Result PolyClipRegions::Make(int32_t point_count, const int32_t* points, int32_t polygon_count,
                                              const int32_t* polygon_counts, int32_t even_odd,
                                              PolyClipRegion* region) {
    if (point_count < 0 || polygon_count < 0) return Result::InvalidArgument;
    if ((point_count > 0 && !points) || (polygon_count > 0 && !polygon_counts)) return Result::InvalidArgument;
    // Summed in 64 bits: two counts of 2000000000 would overflow an int32_t and could slip under
    // point_count.
    int64_t sum = 0;
    for (int32_t i = 0; i < polygon_count; ++i) {
        if (polygon_counts[i] < 0) return Result::InvalidArgument;
        sum += polygon_counts[i];
    }
    if (sum > point_count) return Result::InvalidArgument;
    region->points.assign(points, points + 2 * static_cast<size_t>(point_count));
    region->polygon_counts.assign(polygon_counts, polygon_counts + polygon_count);
    region->even_odd = even_odd != 0;
    return Result::Ok;
}

PolyClipRegions::Result PolyClipRegions::Start(int32_t point_count, const int32_t* points, int32_t polygon_count,
                                               const int32_t* polygon_counts, int32_t even_odd) {
    PolyClipRegion region;
    const Result made = Make(point_count, points, polygon_count, polygon_counts, even_odd, &region);
    if (made != Result::Ok) return made;
    // The new list is complete before it replaces the old one, so an allocation that throws leaves
    // both regions_ and set_ untouched.
    std::vector<PolyClipRegion> regions;
    regions.push_back(std::move(region));
    regions_ = std::move(regions);
    set_ = true;
    return Result::Ok;
}

PolyClipRegions::Result PolyClipRegions::Append(int32_t point_count, const int32_t* points, int32_t polygon_count,
                                                const int32_t* polygon_counts, int32_t even_odd) {
    if (regions_.size() >= kMaxRegions) return Result::TableFull;
    PolyClipRegion region;
    const Result made = Make(point_count, points, polygon_count, polygon_counts, even_odd, &region);
    if (made != Result::Ok) return made;
    regions_.push_back(std::move(region));
    return Result::Ok;
}

ClipExtents PolyClipRegions::FirstRegionExtents() const noexcept {
    ClipExtents e;
    if (regions_.empty()) return e;
    const PolyClipRegion& r = regions_.front();
    int64_t n = 0;
    for (const int32_t c : r.polygon_counts) n += c;
    // Points past the last polygon are left out: with 10 points and counts {3, 4} only the first 7
    // are measured.
    for (int64_t i = 0; i < n; ++i) {
        const int32_t x = r.points[2 * i], y = r.points[2 * i + 1];
        if (x < e.min_x) e.min_x = x;
        if (x > e.max_x) e.max_x = x;
        if (y < e.min_y) e.min_y = y;
        if (y > e.max_y) e.max_y = y;
    }
    return e;
}
