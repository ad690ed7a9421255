// The device range that shapes are held to, and the clipper that holds them.
#include "core/device_range.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Points = std::vector<POINT>;

// Writes the points as "x,y" pairs with single spaces between them. With n = 0 it returns an empty
// string without reading the pointer, so an emptied vector can be passed.
std::string Text(const POINT* points, size_t n) {
    std::ostringstream out;
    for (size_t i = 0; i < n; ++i) out << (i ? " " : "") << points[i].x << "," << points[i].y;
    return out.str();
}

TEST(DeviceRange, WidensTheClipBoxAndHoldsItToTheCoordinateSpace) {
    struct Case {
        RECT clip, range;
    };
    // Each side moves out by 65536 and is then held to ±(1 << 27): a right edge of 99 becomes
    // 65635, while LONG_MAX must stop at the limit and not wrap round.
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
    // Comparing text pins the starting corner and the order as well as the shape. The slanted edge
    // from (-100,50) to (100,0) is halfway at x = 0, hence "0,25". The saturated cases have
    // coordinate differences too large for a LONG.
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
        // The stale point shows whether the clipper replaces the old contents; were it to append,
        // "7,7" would lead every result.
        Points out{{7, 7}};
        // A polygon wholly outside still counts as success, with no points left.
        ASSERT_TRUE(ClipPolygonToRange(c.in.data(), c.in.size(), range, &out));
        EXPECT_EQ(c.out, Text(out.data(), out.size()));
    }
}

}  // namespace
