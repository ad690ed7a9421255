// The dash stepper, directly: the moves and lines it makes, in order.
#include "vector2d/vector_dash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class LogSink final : public DashSink {
public:
    void MoveTo(LONG x, LONG y) override { Add('M', x, y); }
    void LineTo(LONG x, LONG y) override { Add('L', x, y); }
    std::vector<std::string> log;

private:
    void Add(char op, LONG x, LONG y) {
        char text[32];
        std::snprintf(text, sizeof text, "%c%ld,%ld", op, static_cast<long>(x), static_cast<long>(y));
        log.emplace_back(text);
    }
};

std::vector<std::string> Step(const std::vector<int32_t>& runs, const std::vector<POINT>& polyline) {
    LogSink sink;
    DashStepper stepper;
    stepper.Start(runs, polyline[0].x, polyline[0].y, sink);
    for (size_t i = 1; i < polyline.size(); ++i) stepper.StepTo(polyline[i].x, polyline[i].y, sink);
    return sink.log;
}

// The stepper pixel by pixel, as the run lists with only positive runs and an even count
// describe it: after each step a finished run ends in a line (a gap follows) or a move (a drawn
// run follows), and stepping stops when that was the last step; otherwise the segment ends
// with a line to its end point in a drawn run.
std::vector<std::string> Reference(const std::vector<int32_t>& runs, const std::vector<POINT>& polyline) {
    LogSink sink;
    size_t index = 0;
    int32_t remaining = runs[0];
    LONG x = polyline[0].x, y = polyline[0].y;
    sink.MoveTo(x, y);
    for (size_t p = 1; p < polyline.size(); ++p) {
        const LONG dx = polyline[p].x - x, dy = polyline[p].y - y;
        const bool y_major = std::abs(dx) < std::abs(dy);
        const LONG major = y_major ? dy : dx, minor = y_major ? dx : dy;
        if (major == 0) {
            if (index % 2 == 0) sink.LineTo(x, y);
            continue;
        }
        LONG err = std::abs(major);
        bool stopped = false;
        for (LONG s = 0; s < std::abs(major); ++s) {
            err -= std::abs(minor);
            if (err < 1) {
                (y_major ? x : y) += minor < 0 ? -1 : 1;
                err += std::abs(major);
            }
            (y_major ? y : x) += major < 0 ? -1 : 1;
            if (--remaining == 0) {
                index = (index + 1) % runs.size();
                remaining = runs[index];
                if (index % 2) {
                    sink.LineTo(x, y);
                } else {
                    sink.MoveTo(x, y);
                }
                if (s + 1 == std::abs(major)) stopped = true;
            }
        }
        if (!stopped && index % 2 == 0) sink.LineTo(x, y);
    }
    return sink.log;
}

TEST(DashStepperTest, Patterns) {
    struct Case {
        const char* label;
        std::vector<int32_t> runs;
        std::vector<POINT> polyline;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"4, 2 around a corner", {4, 2}, {{0, 0}, {10, 0}, {10, 5}},
         {"M0,0", "L4,0", "M6,0", "L10,0", "M10,2", "L10,5"}},
        // The final segment of a drawn run is drawn up to the end point.
        {"final segment drawn", {4, 2}, {{0, 0}, {7, 0}}, {"M0,0", "L4,0", "M6,0", "L7,0"}},
        {"gap ends on the last step", {4, 2}, {{0, 0}, {6, 0}}, {"M0,0", "L4,0", "M6,0"}},
        {"drawn run ends on the last step", {4, 2}, {{0, 0}, {4, 0}}, {"M0,0", "L4,0"}},
        {"turn inside a drawn run", {10, 2}, {{0, 0}, {4, 0}, {4, 4}}, {"M0,0", "L4,0", "L4,4"}},
        {"turn inside a gap", {2, 10}, {{0, 0}, {4, 0}, {4, 4}}, {"M0,0", "L2,0"}},
        {"backwards and steep", {3, 1}, {{0, 0}, {-2, -8}}, {"M0,0", "L0,-3", "M-1,-4", "L-1,-7", "M-2,-8"}},
        {"no dash list: solid", {}, {{0, 0}, {10, 0}, {10, 5}}, {"M0,0", "L10,0", "L10,5"}},
        {"a repeated point in a drawn run", {4, 2}, {{3, 3}, {3, 3}}, {"M3,3", "L3,3"}},
        {"a repeated point in a gap", {1, 4}, {{0, 0}, {2, 0}, {2, 0}}, {"M0,0", "L1,0"}},
        // An odd count: the drawn run at index 2 runs on into the drawn run at index 0.
        {"odd count", {3, 2, 2}, {{0, 0}, {12, 0}}, {"M0,0", "L3,0", "M5,0", "L10,0", "M12,0"}},
        // A stipple whose first bit is clear starts with a drawn run of 0: it starts in its gap.
        {"first run of length 0", {0, 4, 4, 4, 4, 4, 4, 4, 4}, {{0, 0}, {20, 0}},
         {"M0,0", "M4,0", "L8,0", "M12,0", "L16,0", "M20,0"}},
        {"a gap of length 0 joins two drawn runs", {2, 0, 2, 3}, {{0, 0}, {10, 0}}, {"M0,0", "L4,0", "M7,0", "L10,0"}},
        {"all gap: nothing", {0, 32}, {{0, 0}, {50, 0}}, {}},
        {"all zero: nothing", {0, 0}, {{0, 0}, {50, 0}}, {}},
        {"negative runs count as empty", {-3, 5}, {{0, 0}, {50, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.expected, Step(c.runs, c.polyline));
    }
}

TEST(DashStepperTest, AgreesWithThePixelStepper) {
    srand(1234);
    for (int round = 0; round < 500; ++round) {
        std::vector<int32_t> runs;
        const int pairs = 1 + rand() % 3;
        for (int i = 0; i < 2 * pairs; ++i) runs.push_back(1 + rand() % 7);
        std::vector<POINT> polyline;
        const int n = 2 + rand() % 4;
        for (int i = 0; i < n; ++i) polyline.push_back(POINT{rand() % 81 - 40, rand() % 81 - 40});
        SCOPED_TRACE(round);
        ASSERT_EQ(Reference(runs, polyline), Step(runs, polyline));
    }
}

TEST(DashStepperTest, LongSegmentsEndOnTheirPoints) {
    LogSink sink;
    DashStepper stepper;
    const std::vector<int32_t> runs{1000000, 1000000};
    stepper.Start(runs, -2000000000, -1000000000, sink);
    stepper.StepTo(2000000000, 1000000001, sink);
    EXPECT_EQ(2000000000, stepper.X());
    EXPECT_EQ(1000000001, stepper.Y());
    EXPECT_EQ(4001u, sink.log.size());
    // 4,000 runs end on the way, the last one (a gap) on the end point.
    EXPECT_EQ("M2000000000,1000000001", sink.log.back());
}

}  // namespace
