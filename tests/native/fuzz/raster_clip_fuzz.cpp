// libFuzzer harness for the raster block's polygon clip regions, against a model of the table
// kept here: the refusals of counts from outside, the table's limit of 50, what Start and
// Append keep, and the extents of the first region's points.
//
// The input is a list of Start and Append calls with chosen counts (small, or any 32-bit value)
// and arrays given in heap blocks of exactly the counts' size, or none.
#include "raster/raster_clip.h"
#include "tests/native/fuzz/fuzz_support.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Result = PolyClipRegions::Result;

struct ModelRegion {
    std::vector<int32_t> points;
    std::vector<int32_t> counts;
    bool even_odd;
};

int32_t AnyCount(FuzzInput& input) {
    const uint8_t b = input.Byte();
    if (b >= 0xF0) return input.I32();
    return b % 12;
}

// The refusal of a region's counts, or Ok.
Result Refusal(int32_t point_count, const int32_t* points, int32_t polygon_count, const int32_t* counts) {
    if (point_count < 0 || polygon_count < 0) return Result::InvalidArgument;
    if ((point_count > 0 && points == nullptr) || (polygon_count > 0 && counts == nullptr)) {
        return Result::InvalidArgument;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < polygon_count; ++i) {
        if (counts[i] < 0) return Result::InvalidArgument;
        sum += counts[i];
    }
    return sum > point_count ? Result::InvalidArgument : Result::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    PolyClipRegions regions;
    std::vector<ModelRegion> model;
    bool set = false;
    while (!input.Empty()) {
        const uint8_t op = input.Byte();
        const int32_t point_count = AnyCount(input);
        const int32_t polygon_count = AnyCount(input);
        const int32_t even_odd = (op & 2) ? input.I32() : 0;
        // Arrays of the stated size when it is small and the input does not ask for none.
        std::unique_ptr<int32_t[]> points;
        if (!(op & 4) && point_count >= 0 && point_count <= 64) {
            points.reset(new int32_t[2 * static_cast<size_t>(point_count) + (point_count == 0)]);
            for (int32_t i = 0; i < 2 * point_count; ++i) points[i] = input.I32();
        }
        std::unique_ptr<int32_t[]> counts;
        if (!(op & 8) && polygon_count >= 0 && polygon_count <= 64) {
            counts.reset(new int32_t[static_cast<size_t>(polygon_count) + (polygon_count == 0)]);
            for (int32_t i = 0; i < polygon_count; ++i) {
                const uint8_t b = input.Byte();
                counts[i] = b >= 0xF0 ? input.I32() : b % 6;
            }
        }
        // Counts too large for the arrays given are only ever refused, as the caller promises
        // arrays of the counts' size: they come with no array.
        const int32_t* p = (point_count > 64) ? nullptr : points.get();
        const int32_t* c = (polygon_count > 64) ? nullptr : counts.get();

        const Result refusal = Refusal(point_count, p, polygon_count, c);
        const bool start = op & 1;
        const bool full = !start && model.size() >= PolyClipRegions::kMaxRegions;
        const Result result = start ? regions.Start(point_count, p, polygon_count, c, even_odd)
                                    : regions.Append(point_count, p, polygon_count, c, even_odd);
        if (full && refusal != Result::Ok) {
            // Both apply; which one is told is the table's choice.
            FUZZ_CHECK(result == Result::TableFull || result == Result::InvalidArgument, "full and refused");
        } else {
            FUZZ_CHECK(result == (full ? Result::TableFull : refusal), "Start or Append result");
        }
        if (result == Result::Ok) {
            ModelRegion r{std::vector<int32_t>(p, p + 2 * static_cast<size_t>(point_count)),
                          std::vector<int32_t>(c, c + polygon_count), even_odd != 0};
            if (start) {
                model.clear();
                set = true;
            }
            model.push_back(r);
        }

        const auto& got = regions.Regions();
        FUZZ_CHECK(got.size() == model.size() && regions.InUse() == (set && !model.empty()), "the table");
        for (size_t i = 0; i < model.size(); ++i) {
            FUZZ_CHECK(got[i].points == model[i].points && got[i].polygon_counts == model[i].counts &&
                           got[i].even_odd == model[i].even_odd &&
                           got[i].PointCount() * 2 == static_cast<int32_t>(model[i].points.size()) &&
                           got[i].PolygonCount() == static_cast<int32_t>(model[i].counts.size()),
                       "a region");
        }
        ClipExtents want;
        if (!model.empty()) {
            int64_t n = 0;
            for (const int32_t k : model[0].counts) n += k;
            for (int64_t i = 0; i < n; ++i) {
                want.min_x = std::min(want.min_x, model[0].points[2 * i]);
                want.max_x = std::max(want.max_x, model[0].points[2 * i]);
                want.min_y = std::min(want.min_y, model[0].points[2 * i + 1]);
                want.max_y = std::max(want.max_y, model[0].points[2 * i + 1]);
            }
        }
        const ClipExtents e = regions.FirstRegionExtents();
        FUZZ_CHECK(e.min_x == want.min_x && e.min_y == want.min_y && e.max_x == want.max_x && e.max_y == want.max_y,
                   "the first region's extents");
    }
    return 0;
}
