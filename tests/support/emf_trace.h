// Enhanced metafile traces for drawing tests: a metafile's records turned into normalised text
// lines, to compare with an expected list.
//
// One line per record, header and end-of-file left out, bounds never printed:
//   MOVETO 10,10          LINETO 90,40
//   POLYLINE16 0,0 10,10  POLYGON16 ...   POLYLINE, POLYGON for 32-bit points
//   POLYPOLYGON16 [0,0 1,1 2,2] [5,5 6,6 7,7]   and POLYPOLYLINE16, POLYPOLYGON, POLYPOLYLINE
//   PEN style=0 w=3 rgb=0000ff   pens of CreatePen and ExtCreatePen alike: the style without its
//                                type, cap and join bits, then " geometric", " cap=N", " join=N"
//                                when they are set
//   BRUSH style=0 rgb=ff0000 hatch=0     FONT h=-10 w=0 esc=0 weight=0 face=Arial
//   SELECT pen#1   DELETE brush#2   SELECT BLACK_PEN (stock objects by name)
//   ROP2 13  BKMODE 1  BKCOLOR rgb=ffffff  POLYFILLMODE 1  TEXTALIGN 0  TEXTCOLOR rgb=000000
//   PIXEL 3,4 rgb=000000  SAVEDC  RESTOREDC -1  CLIPRGN mode=5 0,0,10,10 (rectangles, or none)
//   TEXT 10,20 "text"     EMR type=N (any other record)
//   STRETCHDIBITS 10,20 30x40 src=0,0 8x8 rop=00cc0020 bpp=1 colors=000000,ffffff
//   ALPHABLEND ... blend=01ff0000 bpp=32     TRANSPARENTBLT ... transparent=ffffff bpp=24
//                         destination, source, then the bitmap's depth and a colour table of up
//                         to 16 entries (else its count)
// Colours are written red, green, blue. Objects are numbered per kind (pen, brush, font,
// region, palette, object) in the order their creating records appear, so the handle slots the
// metafile reuses do not show.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace test {

// The trace of a metafile's bytes (as GetEnhMetaFileBits gives them).
std::vector<std::string> TraceEmfBits(const BYTE* bits, size_t size);
// The trace of a metafile.
std::vector<std::string> TraceEnhMetaFile(HENHMETAFILE emf);

// A metafile device context to draw into, and the trace of what was drawn.
class EmfRecorder {
public:
    EmfRecorder();
    EmfRecorder(const EmfRecorder&) = delete;
    EmfRecorder& operator=(const EmfRecorder&) = delete;
    ~EmfRecorder();

    // Null when the metafile could not be made.
    HDC Dc() const { return dc_; }
    // Closes the metafile and returns its trace; the device context is gone afterwards.
    std::vector<std::string> Finish();

private:
    HDC dc_ = nullptr;
};

// Lines with one of the prefixes only (for tests that check the geometry and not the state).
std::vector<std::string> TraceLinesStartingWith(const std::vector<std::string>& trace,
                                                const std::vector<std::string>& prefixes);

// Compares traces line by line; a mismatch names the first differing line and dumps both.
::testing::AssertionResult TracesEqual(const char* expected_expr, const char* actual_expr,
                                       const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual);

}  // namespace test

#define EXPECT_EMF_TRACE(expected, actual) EXPECT_PRED_FORMAT2(::test::TracesEqual, expected, actual)
#define ASSERT_EMF_TRACE(expected, actual) ASSERT_PRED_FORMAT2(::test::TracesEqual, expected, actual)
