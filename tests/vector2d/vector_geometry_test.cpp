// The geometry output into enhanced metafiles, compared as traces, under identity, scaled,
// rotated and clipped descriptors; no GDI object may be left over after any draw.
#include "vector2d/vector_geometry.h"

#include "vector2d/vector_geometry_gdiplus.h"

#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "vector2d/vector_tessellation.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

float Radians(double degrees) { return static_cast<float>(degrees * kRadiansPerDegree); }

// Identity and Clipped share the identity transform and differ only in the clip rectangle: Clipped
// cuts to 0,0 to 100,100, while the other three keep a wide one of 1000 units on every side.
enum class Placement { Identity, Scaled, Rotated, Clipped };

// Place makes the descriptor and sets the target's clip rectangle, Record lends the target a
// metafile device context for one draw, and Mapper turns the descriptor into the point mapper the
// draw takes. Place has to come first, since descriptor_ is null until then.
class GeometryTest : public ServerTest {
protected:
    // A descriptor placed as asked; its destination clip rectangle becomes the target's.
    void Place(Placement placement) {
        // A new descriptor per call, so the transforms of one case do not pile up on those of the
        // case before.
        descriptor_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(descriptor_);
        // Wide enough that the small shapes of the unclipped cases are neither cut nor rejected.
        RECT clip{-1000, -1000, 1000, 1000};
        switch (placement) {
            case Placement::Identity:
                break;
            case Placement::Scaled:
                ASSERT_EQ(S_OK, descriptor_->Scale(KQ_POST_MULTIPLY, 2, 3, 1));
                break;
            case Placement::Rotated:
                ASSERT_EQ(S_OK, descriptor_->Rotate(KQ_POST_MULTIPLY, 90, 0, 0, 1));
                // Although it is multiplied in after the rotation, the translation acts on the
                // point first. The point (10, 10) moves to (510, 10) and then turns into (10,
                // -510), which is what the rotated polypolygon case expects. Swapping the two
                // calls would change every rotated trace.
                ASSERT_EQ(S_OK, descriptor_->Translate(KQ_POST_MULTIPLY, 500, 0, 0));
                break;
            case Placement::Clipped:
                clip = RECT{0, 0, 100, 100};
                break;
        }
        ASSERT_EQ(S_OK, descriptor_->SetClipRect(KQ_RECT_DEST, &clip));
        // Read back instead of reusing clip, so that the target clips with the rectangle as the
        // descriptor reports it.
        RECT read{};
        ASSERT_EQ(S_OK, descriptor_->GetClipRect(KQ_RECT_DEST, &read));
        target_.Clip = read;
    }

    // Runs draw into a metafile and returns its trace, checking that no GDI object is left.
    template <class Draw>
    Lines Record(Draw draw) {
        test::EmfRecorder recorder;
        EXPECT_NE(nullptr, recorder.Dc());
        target_.Dc = recorder.Dc();
        // Counted after the recorder has been made, so its own device context is in both counts
        // and only what draw leaves behind can make them differ.
        const long before = test::GdiObjectCount();
        draw();
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
        // The recorder is a local, so the target must not keep its device context after this call.
        // The next Record sets a new one.
        target_.Dc = nullptr;
        return recorder.Finish();
    }

    void TearDown() override {
        // Released before the base teardown runs, so that the fixture holds no server object by
        // then.
        descriptor_.Reset();
        ServerTest::TearDown();
    }

    // Built from the current descriptor at each call, so a mapper made after Place uses that
    // placement. Do not keep one across a later Place.
    DescriptorPointMapper Mapper() const { return DescriptorPointMapper(descriptor_.Get()); }

    ComPtr<IKqDescriptorNative> descriptor_;
    // One target serves all the cases of a test, and its switches stay as the last case left them.
    // A table that varies DashRuns or FillEntities therefore sets it in its loop before drawing.
    GeometryTarget target_;
};

// The number of points of a one-record polyline or polygon trace.
size_t PointCount(const std::string& line) {
    // A point is written as x,y with exactly one comma, and nothing else in a one-record trace has
    // one: "POLYLINE16 10,10 90,40" gives 2.
    size_t count = 0;
    for (const char c : line) count += c == ',';
    return count;
}

// The line is clipped first and only then checked for zero length. From (-10, 0) to (0, 0) the
// clip leaves the single point (0, 0), which is lengthened by one to (1, 0), because GDI leaves
// out the last pixel of a line and would draw nothing.
TEST_F(GeometryTest, Lines) {
    Place(Placement::Clipped);
    struct Case {
        const char* label;
        POINT a, b;
        // Empty means that no record at all may reach the metafile, not even a MOVETO.
        Lines expected;
    };
    // In the corner region case each end lies beyond a different side, so comparing the ends alone
    // cannot reject the line. It has to be cut first: at x = 0 it is at y = -20, still above the
    // rectangle.
    const Case cases[] = {
        {"inside", {10, 10}, {90, 40}, {"POLYLINE16 10,10 90,40"}},
        {"clipped", {-50, 50}, {50, 50}, {"POLYLINE16 0,50 50,50"}},
        {"rejected", {-50, -50}, {-10, 50}, {}},
        {"corner region", {-30, 10}, {10, -30}, {}},
        {"zero length", {5, 5}, {5, 5}, {"POLYLINE16 5,5 6,5"}},
        {"clipped to a point", {-10, 0}, {0, 0}, {"POLYLINE16 0,0 1,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EMF_TRACE(c.expected, Record([&] { LineOut(target_, c.a, c.b); }));
    }
}

// Runs alternate between drawn and gap, beginning with a drawn one, and the list repeats along the
// polyline without restarting at a corner. With 4, 2 the line is drawn from 0 to 4 and from 6 to
// 10. The gap of 2 then falls on the second edge, which is drawn from y = 2 and ends at 5 with 3
// of the 4 units used.
TEST_F(GeometryTest, DashedPolylines) {
    Place(Placement::Identity);
    struct Case {
        const char* label;
        // A drawn run of 0 adds no LINETO, and a gap that reaches past the end adds no MOVETO:
        // with 0, 4, 4 and so on, the gap from 8 to 12 outlasts the line of length 10 and leaves
        // no trace.
        std::vector<int32_t> runs;
        std::vector<POINT> points;
        Lines expected;
    };
    // The last two cases mark the ends of the range. Runs with nothing to draw leave the trace
    // empty, without the opening MOVETO, while dash mode with an empty list draws a solid line,
    // still by MOVETO and LINETO and not as a POLYLINE16.
    const Case cases[] = {
        {"dash list 4, 2", {4, 2}, {{0, 0}, {10, 0}, {10, 5}},
         {"MOVETO 0,0", "LINETO 4,0", "MOVETO 6,0", "LINETO 10,0", "MOVETO 10,2", "LINETO 10,5"}},
        // Stipple factor 3, alternating bits from bit 31: drawn runs of 1, gaps of 3.
        {"stipple 0xAAAAAAAA x 3", {1, 3, 1, 3}, {{0, 0}, {9, 0}},
         {"MOVETO 0,0", "LINETO 1,0", "MOVETO 4,0", "LINETO 5,0", "MOVETO 8,0", "LINETO 9,0"}},
        // Stipple 0x0F0F0F0F: bit 31 clear, so the runs start with a drawn run of 0.
        {"stipple 0x0F0F0F0F", {0, 4, 4, 4, 4, 4, 4, 4, 4}, {{0, 0}, {10, 0}},
         {"MOVETO 0,0", "MOVETO 4,0", "LINETO 8,0"}},
        {"stipple 0x00000000", {0, 32}, {{0, 0}, {10, 0}}, {}},
        {"dash mode without runs", {}, {{0, 0}, {10, 0}}, {"MOVETO 0,0", "LINETO 10,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        target_.DashMode = true;
        target_.DashRuns = c.runs;
        EXPECT_EMF_TRACE(c.expected, Record([&] { PolylineOut(target_, c.points.data(), c.points.size()); }));
    }
}

// The dash pattern begins at the clipped start, not at the given one. Counted from x = -50 the
// pattern of 6 would be 2 units into a drawn run at x = 0, and the first dash would end at 2. The
// trace has it end at 4. The second dash, from 6 to 10, is cut at the line's end, 8.
TEST_F(GeometryTest, DashesRunOnThroughALine) {
    Place(Placement::Clipped);
    // Has to live until the draw is done, since the target's runs are read during LineOut.
    const std::vector<int32_t> runs{4, 2};
    target_.DashMode = true;
    target_.DashRuns = runs;
    EXPECT_EMF_TRACE((Lines{"MOVETO 0,50", "LINETO 4,50", "MOVETO 6,50", "LINETO 8,50"}),
                     Record([&] { LineOut(target_, POINT{-50, 50}, POINT{8, 50}); }));
}

// A filled polygon is clipped as an area and gains the points where it meets the clip edge. An
// outline is clipped edge by edge and may fall apart into several records. The edge from (-50, 50)
// to (50, 10) crosses x = 0 at y = 30 and the one from (50, 90) back crosses at y = 70. Only the
// fill has the second crossing, since the outline omits its closing edge.
TEST_F(GeometryTest, PolygonRecords) {
    Place(Placement::Clipped);
    struct Case {
        const char* label;
        std::vector<POINT> points;
        bool filled;
        // When off, a polygon asked for as filled comes out as the same open polyline as an
        // outline.
        bool fill_entities;
        Lines expected;
    };
    const Case cases[] = {
        {"filled inside", {{10, 10}, {50, 10}, {30, 40}}, true, true, {"POLYGON16 10,10 50,10 30,40"}},
        {"outline inside: no closing edge", {{10, 10}, {50, 10}, {30, 40}}, false, true,
         {"POLYLINE16 10,10 50,10 30,40"}},
        {"filled, FillEntities off", {{10, 10}, {50, 10}, {30, 40}}, true, false, {"POLYLINE16 10,10 50,10 30,40"}},
        {"two equal points", {{10, 10}, {10, 10}}, false, true, {"POLYLINE16 10,10 11,10"}},
        {"filled across the left edge", {{-50, 50}, {50, 10}, {50, 90}}, true, true,
         {"POLYGON16 0,30 50,10 50,90 0,70"}},
        {"outline across the left edge", {{-50, 50}, {50, 10}, {50, 90}}, false, true,
         {"POLYLINE16 0,30 50,10", "POLYLINE16 50,10 50,90"}},
        {"outside", {{200, 200}, {300, 200}, {250, 300}}, true, true, {}},
        {"filled, clipped to less than 3 points", {{-50, -50}, {-10, 120}, {-40, 150}}, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        target_.FillEntities = c.fill_entities;
        // Starts inside out, so the first point sets all four sides. PolygonRecordOut takes the
        // bounds from its caller, and here right and bottom are the largest coordinates
        // themselves, not one beyond them.
        RECT box{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        for (const POINT& p : c.points) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        EXPECT_EMF_TRACE(c.expected,
                         Record([&] { PolygonRecordOut(target_, c.points.data(), c.points.size(), box, c.filled); }));
    }
}

// Points are cut to whole numbers toward zero before they are mapped. At 3 degrees x is 149.93 and
// y is 102.6, giving 149,102 and not 150,103. Scaling by 2 and 3 then gives exactly 298,306, so
// rounding after the mapping would change the scaled trace.
TEST_F(GeometryTest, ArcsUnderEachPlacement) {
    struct Case {
        const char* label;
        Placement placement;
        LONG cx, cy, rx, ry;
        // In degrees for the reader; the call below converts them to radians.
        double start, span, rotation;
        Lines expected;
    };
    const Case cases[] = {
        {"3 degrees: 3 points", Placement::Identity, 100, 100, 50, 50, 0, 3, 0, {"POLYLINE16 150,100 149,101 149,102"}},
        {"scaled", Placement::Scaled, 100, 100, 50, 50, 0, 3, 0, {"POLYLINE16 300,300 298,303 298,306"}},
        // The descriptor moves by (500, 0) and then turns (x, y) into (y, -x).
        {"rotated", Placement::Rotated, 100, 100, 50, 50, 0, 3, 0, {"POLYLINE16 100,-650 101,-649 102,-649"}},
        // The clip rectangle does not clip arcs: the device context's clip region does.
        {"clipped", Placement::Clipped, 100, 100, 50, 50, 0, 3, 0, {"POLYLINE16 150,100 149,101 149,102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        EXPECT_EMF_TRACE(c.expected, Record([&] {
                             ArcOut(target_, Mapper(), c.cx, c.cy, c.rx, c.ry, Radians(c.start), Radians(c.span),
                                    Radians(c.rotation));
                         }));
        // Dropped at the end of the case, so a later one cannot draw with this transform by
        // mistake.
        descriptor_.Reset();
    }
}

// A span of 700 degrees is neither reduced to one turn nor split into several records. At 5
// degrees a step it takes 140 steps, so 141 points, and ends where -20 degrees would: 1000 times
// the cosine and sine, cut toward zero, is 939,-342.
TEST_F(GeometryTest, ArcBeyondTheWorkBufferIsDrawnWhole) {
    Place(Placement::Identity);
    const Lines trace = Record([&] { ArcOut(target_, Mapper(), 0, 0, 1000, 1000, 0, Radians(700), 0); });
    // An ASSERT, because the lines below index trace[0], which does not exist when nothing was
    // drawn.
    ASSERT_EQ(1u, trace.size());
    // A search backwards from position 0 can match only at the start, so this tests the prefix.
    // The blank after the point keeps 1000,0 from matching a longer number.
    EXPECT_EQ(0u, trace[0].rfind("POLYLINE16 1000,0 ", 0)) << trace[0];
    EXPECT_EQ(141u, PointCount(trace[0]));
    // The text sought has 9 characters and the search begins 10 before the end, so only the last
    // point can match.
    EXPECT_NE(std::string::npos, trace[0].find(" 939,-342", trace[0].size() - 10)) << trace[0];
}

// The curve starts at angle 0, at the centre plus the x radius: (10 + 100, 20) is 110,20. Scaled
// by 2 and 3 that is 220,60. Rotated, it moves to (610, 20) and turns into 20,-610.
TEST_F(GeometryTest, EllipsesAndCircles) {
    struct Case {
        const char* label;
        Placement placement;
        bool circle;
        bool filled;
        bool fill_entities;
        const char* record;
        const char* first;  // the first point
    };
    const Case cases[] = {
        {"ellipse outline", Placement::Identity, false, false, true, "POLYLINE16", "110,20"},
        {"ellipse filled", Placement::Identity, false, true, true, "POLYGON16", "110,20"},
        {"ellipse filled, FillEntities off", Placement::Identity, false, true, false, "POLYLINE16", "110,20"},
        {"circle filled scaled", Placement::Scaled, true, true, true, "POLYGON16", "220,60"},
        {"ellipse rotated", Placement::Rotated, false, false, true, "POLYLINE16", "20,-610"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        target_.FillEntities = c.fill_entities;
        const Lines trace = Record([&] {
            if (c.circle) {
                CircleOut(target_, Mapper(), 10, 20, 100, c.filled);
            } else {
                EllipseOut(target_, Mapper(), 10, 20, 100, 50, 0, c.filled);
            }
        });
        ASSERT_EQ(1u, trace.size());
        EXPECT_EQ(0u, trace[0].rfind(std::string(c.record) + " " + c.first + " ", 0)) << trace[0];
        EXPECT_EQ(kEllipsePoints, PointCount(trace[0]));
        // The last point repeats the first, which closes the outline although a polyline record
        // does not close itself. The blank in front is compared too, so that a longer number
        // ending in the same digits does not pass.
        EXPECT_EQ(std::string(" ") + c.first, trace[0].substr(trace[0].size() - std::string(c.first).size() - 1));
        descriptor_.Reset();
    }
}

// With 72 steps of 5 degrees, these four points are the quarter turns, so the radii and the
// direction of travel are checked without listing the whole trace. Point 18 lies at y = 20 + 50,
// so angles grow towards larger y.
TEST_F(GeometryTest, EllipseTraceIdentity) {
    Place(Placement::Identity);
    const Lines trace = Record([&] { EllipseOut(target_, Mapper(), 10, 20, 100, 50, 0, false); });
    ASSERT_EQ(1u, trace.size());
    // Points 0, 18, 36 and 54 of the 73.
    EXPECT_EQ(0u, trace[0].find("POLYLINE16 110,20 "));
    EXPECT_NE(std::string::npos, trace[0].find(" 10,70 "));
    EXPECT_NE(std::string::npos, trace[0].find(" -90,20 "));
    // The x is 9 and not 10 because the computed cosine at 270 degrees is a hair below zero, and a
    // value just under 10 is cut to 9.
    EXPECT_NE(std::string::npos, trace[0].find(" 9,-30 "));
}

// The figure starts on the edge with the larger y, one corner radius in from the left: 0 + 20 to
// 200 - 20 at y = 100. The first corner point 181,99 is a whole number before mapping, so the
// scaled trace has 2 * 181 = 362 and 3 * 99 = 297.
TEST_F(GeometryTest, RoundedRectangles) {
    struct Case {
        const char* label;
        Placement placement;
        bool filled;
        // Ends in a blank, so that the third point is compared in full.
        const char* start;
    };
    const Case cases[] = {
        {"outline", Placement::Identity, false, "POLYLINE16 20,100 180,100 181,99 "},
        {"filled", Placement::Identity, true, "POLYGON16 20,100 180,100 181,99 "},
        {"scaled", Placement::Scaled, false, "POLYLINE16 40,300 360,300 362,297 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        // Corners given the other way round are normalised first.
        const Lines trace = Record([&] { RoundedRectOut(target_, Mapper(), 200, 0, 0, 100, 20, 10, c.filled); });
        ASSERT_EQ(1u, trace.size());
        EXPECT_EQ(0u, trace[0].find(c.start)) << trace[0];
        EXPECT_EQ(kRoundedRectPoints, PointCount(trace[0]));
        descriptor_.Reset();
    }
}

// The counts split the flat point list: 3 for the triangle, then 4 for the square. Outlines keep
// the points as given, without a repeated first point. The list is shared by the cases, so a draw
// must map a copy: the rotated figures start again from the unscaled points.
TEST_F(GeometryTest, PolyPolygons) {
    const std::vector<int32_t> counts{3, 4};
    const std::vector<POINT> points{{10, 10}, {40, 10}, {20, 30}, {50, 50}, {80, 50}, {80, 80}, {50, 80}};
    struct Case {
        const char* label;
        Placement placement;
        bool filled;
        bool fill_entities;
        Lines expected;
    };
    const Case cases[] = {
        {"filled", Placement::Identity, true, true, {"POLYPOLYGON16 [10,10 40,10 20,30] [50,50 80,50 80,80 50,80]"}},
        {"outline", Placement::Identity, false, true,
         {"POLYPOLYLINE16 [10,10 40,10 20,30] [50,50 80,50 80,80 50,80]"}},
        {"filled, FillEntities off", Placement::Identity, true, false,
         {"POLYPOLYLINE16 [10,10 40,10 20,30] [50,50 80,50 80,80 50,80]"}},
        {"scaled", Placement::Scaled, true, true,
         {"POLYPOLYGON16 [20,30 80,30 40,90] [100,150 160,150 160,240 100,240]"}},
        {"rotated", Placement::Rotated, true, true,
         {"POLYPOLYGON16 [10,-510 10,-540 30,-520] [50,-550 50,-580 80,-580 80,-550]"}},
        // Partly inside: not clipped here, the device context's clip region does it.
        {"clipped", Placement::Clipped, true, true,
         {"POLYPOLYGON16 [10,10 40,10 20,30] [50,50 80,50 80,80 50,80]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place(c.placement);
        target_.FillEntities = c.fill_entities;
        EXPECT_EMF_TRACE(c.expected, Record([&] {
                             // The four numbers are the bounds of the points before mapping, from
                             // (10, 10) to (80, 80).
                             PolyPolygonOut(target_, Mapper(), counts, points, 10, 10, 80, 80, c.filled);
                         }));
        descriptor_.Reset();
    }
}

// Only the first case is refused by its bounds, whose left side 110 lies beyond the clip edge at
// 100. The others state bounds inside the rectangle, so they get as far as the check of the
// counts.
TEST_F(GeometryTest, PolyPolygonsThatDrawNothing) {
    Place(Placement::Clipped);
    const std::vector<POINT> points{{110, 10}, {140, 10}, {120, 30}};
    struct Case {
        const char* label;
        std::vector<int32_t> counts;
        POINT min, max;
    };
    // The counts 5 and -2 add up to 3, the true number of points, so a check of the sum alone
    // would accept them. The sign of a count has to be tested as well.
    const Case cases[] = {
        {"right of the clip rectangle", {3}, {110, 10}, {140, 30}},
        {"counts that do not add up", {4}, {0, 0}, {50, 50}},
        {"a negative count", {5, -2}, {0, 0}, {50, 50}},
        {"no polygons", {}, {0, 0}, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EMF_TRACE(Lines{}, Record([&] {
                             PolyPolygonOut(target_, Mapper(), c.counts, points, c.min.x, c.min.y, c.max.x, c.max.y,
                                            true);
                         }));
    }
}

// The geometry output ending in a sink other than the device: a recording sink sees exactly
// what GDI would, and nothing beyond the device range.
std::string PointsText(const POINT* points, size_t n) {
    std::ostringstream out;
    for (size_t i = 0; i < n; ++i) out << (i ? " " : "") << points[i].x << "," << points[i].y;
    return out.str();
}

// A sink that writes down what reaches it.
class RecordingSink final : public GeometrySink {
public:
    void Polyline(const POINT* points, size_t n) noexcept override { log.push_back("POLYLINE " + PointsText(points, n)); }
    void Polygon(const POINT* points, size_t n) noexcept override { log.push_back("POLYGON " + PointsText(points, n)); }
    void PolyPolygon(const POINT* points, std::span<const int32_t> counts, bool fill) noexcept override {
        std::string line = fill ? "POLYPOLYGON" : "POLYPOLYLINE";
        for (const int32_t count : counts) {
            line += " [" + PointsText(points, static_cast<size_t>(count)) + "]";
            // The figures lie end to end in one array, so with counts 3 and 4 the second begins at
            // index 3.
            points += count;
        }
        log.push_back(line);
    }
    std::vector<std::string> log;
};

// Reports success without touching the points, so what the sink logs can be compared directly with
// the input.
class SamePoints final : public PointMapper {
public:
    HRESULT Map(POINT*, size_t) const noexcept override { return S_OK; }
};

// Ten calls give eight log lines: the two with distant leave nothing. Fills are cut to the clip
// rectangle widened by 65536 on every side, here -65536 to 99 + 65536 = 65635, and distant starts
// at 100000, beyond that.
TEST(GeometrySink, TakesWhatTheDeviceWouldGetAndNothingBeyondTheRange) {
    RecordingSink sink;
    GeometryTarget target;
    // The sink takes the place of the device: the target is given no device context at all.
    target.Sink = &sink;
    target.Clip = RECT{0, 0, 99, 99};
    const POINT triangle[] = {{10, 10}, {90, 10}, {50, 90}};
    const POINT distant[] = {{100000, 0}, {100010, 0}, {100010, 10}};
    // The width of this square, 4294967295, does not fit in a LONG, so clipping it needs wider
    // arithmetic than its coordinates.
    const POINT huge[] = {{LONG_MIN, LONG_MIN}, {LONG_MAX, LONG_MIN}, {LONG_MAX, LONG_MAX}, {LONG_MIN, LONG_MAX}};
    const POINT across[] = {{-10, 50}, {50, 50}};
    PolygonOut(target, triangle, 3);
    PolylineOut(target, triangle, 3);
    PolygonOut(target, distant, 3);
    PolylineOut(target, distant, 3);
    PolygonOut(target, huge, 4);
    PolylineOut(target, huge, 4);
    LineOut(target, across[0], across[1]);
    PolygonRecordOut(target, triangle, 3, RECT{10, 10, 90, 90}, true);
    const int32_t counts[] = {3, 4};
    // The small figure keeps its points and only the huge one is cut, and both stay in one record
    // in the given order.
    const POINT both[] = {{10, 10}, {90, 10}, {50, 90}, {LONG_MIN, LONG_MIN}, {LONG_MAX, LONG_MIN}, {LONG_MAX, LONG_MAX},
                          {LONG_MIN, LONG_MAX}};
    SamePoints same;
    PolyPolygonOut(target, same, counts, both, 0, 0, 50, 50, true);
    // The spans take the first count and its three points only, so that the counts still add up to
    // the number of points.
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

// A device sink that writes down its geometry and the dash runs it is handed.
class RecordingDeviceSink final : public DeviceGeometrySink {
public:
    // Bound to the same target as the dashing sink in front of it. MoveTo and LineTo are
    // overridden because stepped dashes arrive there, not at Polyline.
    explicit RecordingDeviceSink(GeometryTarget& target) noexcept : DeviceGeometrySink(target) {}
    void Polyline(const POINT* points, size_t n) noexcept override { log.push_back("POLYLINE " + PointsText(points, n)); }
    void Polygon(const POINT* points, size_t n) noexcept override { log.push_back("POLYGON " + PointsText(points, n)); }
    void PolyPolygon(const POINT*, std::span<const int32_t> counts, bool) noexcept override {
        log.push_back("POLYPOLYGON " + std::to_string(counts.size()));
    }
    void MoveTo(LONG x, LONG y) override { log.push_back("MOVETO " + std::to_string(x) + "," + std::to_string(y)); }
    void LineTo(LONG x, LONG y) override { log.push_back("LINETO " + std::to_string(x) + "," + std::to_string(y)); }
    std::vector<std::string> log;
};

// Dash mode is looked up at each call, not when the sink is made: the same object passes the first
// polyline whole and steps the second. With runs 3, 2 it draws 0 to 3 and 5 to 8. The last gap
// ends exactly at 10, so a closing MOVETO is written with no line after it.
TEST(DashingGeometrySink, StepsPolylinesWhileDashesAreInForceAndPassesTheRest) {
    GeometryTarget target;
    RecordingDeviceSink device(target);
    DashingGeometrySink dashing(target, device);
    const POINT line[] = {{0, 0}, {10, 0}};
    const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    const int32_t counts[] = {3};
    const int32_t runs[] = {3, 2};
    dashing.Polyline(line, 2);
    target.DashMode = true;
    target.DashRuns = runs;
    dashing.Polyline(line, 2);
    // Fills go through untouched although dashes are still in force.
    dashing.Polygon(triangle, 3);
    dashing.PolyPolygon(triangle, counts, true);
    const std::vector<std::string> expected = {
        "POLYLINE 0,0 10,0",
        "MOVETO 0,0", "LINETO 3,0", "MOVETO 5,0", "LINETO 8,0", "MOVETO 10,0",
        "POLYGON 0,0 10,0 0,10",
        "POLYPOLYGON 1",
    };
    EXPECT_EQ(expected, device.log);
}

}  // namespace
