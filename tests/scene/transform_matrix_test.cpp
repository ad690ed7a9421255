// CTransformMatrix and the long conversion, without COM: exact values throughout.
#include "scene/transform_matrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

TEST(TruncateToLong, TruncatesTowardZeroAndMapsEverythingOutOfRangeToTheMinimum) {
    struct Case {
        double in;
        long expected;
    } cases[] = {
        {0.0, 0},
        {10.9, 10},
        {-0.5, 0},
        {-10.9, -10},
        {2147483647.0, 2147483647},
        {2147483647.99, 2147483647},
        {2147483648.0, LONG_MIN},
        {-2147483648.0, LONG_MIN},
        {-2147483648.99, LONG_MIN},
        {-2147483649.0, LONG_MIN},
        {1e300, LONG_MIN},
        {-1e300, LONG_MIN},
        {INFINITY, LONG_MIN},
        {-INFINITY, LONG_MIN},
        {NAN, LONG_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.expected, TruncateToLong(c.in));
    }
}

}  // namespace
