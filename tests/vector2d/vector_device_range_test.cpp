// The device range that shapes are held to, the clipper that holds them, and the geometry
// output ending in a sink other than the device: a recording sink sees exactly what GDI would.
#include "vector2d/vector_device_range.h"

#include "vector2d/vector_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Points = std::vector<POINT>;

// Checks three steps that build on each other: DeviceRange widens a clip box, ClipPolygonToRange
// cuts a polygon to such a range, and the output functions send shapes to a sink. RecordingSink
// turns each call it gets into one line of text, so one comparison at the end covers the kind,
// order and points of the calls. A shape that is dropped shows as a line that is not there.
std::string Text(const POINT* points, size_t n) {
    std::ostringstream out;
    for (size_t i = 0; i < n; ++i) out << (i ? " " : "") << points[i].x << "," << points[i].y;
    return out.str();
}

TEST(DeviceRange, WidensTheClipBoxAndHoldsItToTheCoordinateSpace) {
    struct Case {
        RECT clip, range;
    };
    // Each side moves out by 65536 and is then held to 2^27 either way: 0 becomes -65536 and 99
    // becomes 65635. In the last row LONG_MIN - 65536 does not fit a 32-bit LONG, so the widening
    // must not wrap before the limit is applied.
    const Case cases[] = {
        {{0, 0, 99, 99}, {-65536, -65536, 65635, 65635}},
        {{-(1 << 26), -10, 1 << 26, 10}, {-(1 << 26) - 65536, -65546, (1 << 26) + 65536, 65546}},
        {{LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX}, {-(1 << 27), -(1 << 27), 1 << 27, 1 << 27}},
    };
    for (const Case& c : cases) {
        const RECT r = DeviceRange(c.clip);
        EXPECT_EQ(c.range.left, r.left);
        EXPECT_EQ(c.range.top, r.top);
        EXPECT_EQ(c.range.right, r.right);
        EXPECT_EQ(c.range.bottom, r.bottom);
    }
}

TEST(DeviceRange, ClipsPolygonsToTheRange) {
    const RECT range{0, 0, 100, 100};
    struct Case {
        const char* label;
        Points in;
        std::string out;
    };
    // The slanted edge from (-100, 50) to (100, 0) meets x = 0 halfway, at y = 25, and the closing
    // edge at y = 75. The saturated triangle has no corner near the range but surrounds it, so
    // just the four corners of the range come out.
    const Case cases[] = {
        {"inside: unchanged", {{10, 10}, {90, 10}, {50, 90}}, "10,10 90,10 50,90"},
        {"across the left edge", {{-100, 0}, {50, 0}, {50, 50}, {-100, 50}}, "0,0 50,0 50,50 0,50"},
        {"a slanted edge keeps its slope", {{-100, 50}, {100, 0}, {100, 100}}, "0,25 100,0 100,100 0,75"},
        {"saturated corners", {{LONG_MIN, LONG_MIN}, {LONG_MAX, LONG_MIN}, {LONG_MAX, LONG_MAX}, {LONG_MIN, LONG_MAX}},
         "100,0 100,100 0,100 0,0"},
        {"saturated triangle", {{LONG_MIN, LONG_MIN}, {LONG_MAX, 0}, {0, LONG_MAX}}, "100,0 100,100 0,100 0,0"},
        {"wholly outside", {{200, 200}, {300, 200}, {300, 300}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The list starts with a stale point, which the clipper has to replace and not append to.
        Points out{{7, 7}};
        // A polygon wholly outside is a success with an empty list, not a failure.
        ASSERT_TRUE(ClipPolygonToRange(c.in.data(), c.in.size(), range, &out));
        EXPECT_EQ(c.out, Text(out.data(), out.size()));
    }
}

// A sink that writes down what reaches it.
class RecordingSink final : public GeometrySink {
public:
    void Polyline(const POINT* points, size_t n) noexcept override { log.push_back("POLYLINE " + Text(points, n)); }
    void Polygon(const POINT* points, size_t n) noexcept override { log.push_back("POLYGON " + Text(points, n)); }
    // The figures lie end to end in one array, and the counts tell where each one stops, so the
    // pointer moves on by each count.
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override {
        std::string line = fill ? "POLYPOLYGON" : "POLYPOLYLINE";
        for (const int32_t count : counts) {
            line += " [" + Text(points, static_cast<size_t>(count)) + "]";
            points += count;
        }
        log.push_back(line);
    }
    std::vector<std::string> log;
};

// Leaves the points as they are, so the recorded numbers can be compared directly with the arrays
// passed in.
class SamePoints final : public PointMapper {
public:
    HRESULT Map(POINT*, size_t) const noexcept override { return S_OK; }
};

TEST(GeometrySink, TakesWhatTheDeviceWouldGetAndNothingBeyondTheRange) {
    RecordingSink sink;
    GeometryTarget target;
    target.Sink = &sink;
    target.Clip = RECT{0, 0, 99, 99};
    const POINT triangle[] = {{10, 10}, {90, 10}, {50, 90}};
    const POINT distant[] = {{100000, 0}, {100010, 0}, {100010, 10}};
    const POINT huge[] = {{LONG_MIN, LONG_MIN}, {LONG_MAX, LONG_MIN}, {LONG_MAX, LONG_MAX}, {LONG_MIN, LONG_MAX}};
    const POINT across[] = {{-10, 50}, {50, 50}};
    PolygonOut(target, triangle, 3);
    PolylineOut(target, triangle, 3);
    // x = 100000 is beyond the range's right side, 99 + 65536 = 65635, so neither this polygon nor
    // the polyline after it may leave a line in the log.
    PolygonOut(target, distant, 3);
    PolylineOut(target, distant, 3);
    PolygonOut(target, huge, 4);
    PolylineOut(target, huge, 4);
    // A single line is cut to the clip box itself, not to the wider range: -10 lies within the
    // range, yet the recorded line starts at 0.
    LineOut(target, across[0], across[1]);
    PolygonRecordOut(target, triangle, 3, RECT{10, 10, 90, 90}, true);
    const int32_t counts[] = {3, 4};
    const POINT both[] = {{10, 10}, {90, 10}, {50, 90}, {LONG_MIN, LONG_MIN}, {LONG_MAX, LONG_MIN}, {LONG_MAX, LONG_MAX},
                          {LONG_MIN, LONG_MAX}};
    SamePoints same;
    PolyPolygonOut(target, same, counts, both, 0, 0, 50, 50, true);
    // The shorter spans pass the first figure alone: one count and its three points. With false
    // the sink is told to outline it, hence POLYPOLYLINE.
    PolyPolygonOut(target, same, std::span<const int32_t>(counts, 1), std::span<const POINT>(both, 3), 0, 0, 50, 50,
                   false);
    const std::vector<std::string> expected = {
        "POLYGON 10,10 90,10 50,90",
        "POLYLINE 10,10 90,10 50,90",
        "POLYGON 65635,-65536 65635,65635 -65536,65635 -65536,-65536",
        // Outlines are not fills: they keep their points.
        "POLYLINE -2147483648,-2147483648 2147483647,-2147483648 2147483647,2147483647 -2147483648,2147483647",
        "POLYLINE 0,50 50,50",
        "POLYGON 10,10 90,10 50,90",
        "POLYPOLYGON [10,10 90,10 50,90] [65635,-65536 65635,65635 -65536,65635 -65536,-65536]",
        "POLYPOLYLINE [10,10 90,10 50,90]",
    };
    EXPECT_EQ(expected, sink.log);
}

}  // namespace
