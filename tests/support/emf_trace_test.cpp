// The metafile trace helper itself: records become normalised lines, handles are renumbered.
#include "tests/support/emf_trace.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Covers the two point widths, stock object names and numbering per kind. The numbering restarts
// for brushes: the first brush is brush#1 although a pen came before it.
TEST(EmfTraceTest, RecordsBecomeNormalisedLines) {
    test::EmfRecorder recorder;
    const HDC dc = recorder.Dc();
    ASSERT_NE(nullptr, dc);
    const HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    const HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    const HGDIOBJ old_pen = SelectObject(dc, pen);
    const HGDIOBJ old_brush = SelectObject(dc, brush);
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 90, 40);
    // 70000 does not fit a signed 16-bit coordinate, so the polyline of all three points is
    // recorded with 32-bit points, while the first two points alone give POLYLINE16.
    const POINT points[] = {{0, 0}, {10, 10}, {70000, 5}};
    Polyline(dc, points, 2);
    Polyline(dc, points, 3);
    Polygon(dc, points, 2);
    SetROP2(dc, R2_MASKPEN);
    // The old objects are the defaults of a fresh device context, so the trace names them
    // BLACK_PEN and WHITE_BRUSH. They go back in first because a pen or brush should not be
    // deleted while selected.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
    const HPEN second = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    SelectObject(dc, second);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(second);
    // A creating record is written when the object is first selected, not when CreatePen runs.
    // That is why the brush line follows SELECT pen#1 although both objects were made beforehand.
    // The second pen is pen#2 even if it reuses the slot of the first.
    EXPECT_EMF_TRACE((Lines{"PEN style=0 w=3 rgb=0000ff", "SELECT pen#1", "BRUSH style=0 rgb=ff0000 hatch=0",
                            "SELECT brush#1", "MOVETO 10,10", "LINETO 90,40", "POLYLINE16 0,0 10,10",
                            "POLYLINE 0,0 10,10 70000,5", "POLYGON16 0,0 10,10", "ROP2 9", "SELECT BLACK_PEN",
                            "SELECT WHITE_BRUSH", "DELETE pen#1", "DELETE brush#1", "PEN style=1 w=0 rgb=010203",
                            "SELECT pen#2", "SELECT BLACK_PEN", "DELETE pen#2"}),
                     recorder.Finish());
}

TEST(EmfTraceTest, PensOfExtCreatePenReadLikeOthers) {
    test::EmfRecorder recorder;
    const LOGBRUSH brush{BS_SOLID, RGB(0, 128, 0), 0};
    // PS_ENDCAP_ROUND and the default round join are both zero bits, so the expected line ends at
    // "geometric" with no cap or join part.
    const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 5, &brush, 0, nullptr);
    SelectObject(recorder.Dc(), pen);
    SelectObject(recorder.Dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    const Lines trace = recorder.Finish();
    // Stops the test before trace[0] would read an empty vector.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("PEN style=0 w=5 rgb=008000 geometric", trace[0]);
}

TEST(EmfTraceTest, AMismatchNamesTheFirstDifferingLineAndDumpsBoth) {
    const auto result = test::TracesEqual("expected", "actual", Lines{"MOVETO 1,1", "LINETO 2,2"},
                                          Lines{"MOVETO 1,1", "LINETO 3,3", "LINETO 4,4"});
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(std::string::npos, message.find("differ at line 1")) << message;
    EXPECT_NE(std::string::npos, message.find("expected: LINETO 2,2")) << message;
    EXPECT_NE(std::string::npos, message.find("actual:   LINETO 3,3")) << message;
    EXPECT_NE(std::string::npos, message.find("2: LINETO 4,4")) << message;
    EXPECT_TRUE(test::TracesEqual("a", "b", Lines{"X"}, Lines{"X"}));
}

TEST(EmfTraceTest, FiltersByPrefix) {
    // The matching lines keep their order.
    EXPECT_EQ((Lines{"MOVETO 1,1", "LINETO 2,2"}),
              test::TraceLinesStartingWith(Lines{"PEN style=0 w=0 rgb=000000", "MOVETO 1,1", "SELECT pen#1",
                                                 "LINETO 2,2"},
                                           {"MOVETO", "LINETO"}));
}

}  // namespace
