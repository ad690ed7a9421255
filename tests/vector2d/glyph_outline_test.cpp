// The native glyph outline as rings: line points rounded half up, quadratic pieces giving 16
// points each, the closing start point and first point, other contour and record kinds
// stepped over, and outlines that lie about their sizes or would overflow the tables.
#include "vector2d/glyph_outline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a native outline.
struct Outline {
    std::vector<uint8_t> bytes;
    // Offset of the header of the contour begun last, where EndContour writes the size.
    size_t contour = 0;
    void U32(uint32_t v) { Raw(&v, 4); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A 16.16 value.
    void Fixed(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Point(int32_t x, int32_t y) {
        Fixed(x);
        Fixed(y);
    }
    // Writes the 16-byte contour header: size, type and start point. The size stays 0 until
    // EndContour, because the records that follow decide it. 24 is the native TrueType polygon
    // type, and the coordinates are raw 16.16 values, so callers pass them through F.
    void Contour(int32_t x, int32_t y, uint32_t type = 24) {
        contour = bytes.size();
        U32(0);
        U32(type);
        Point(x, y);
    }
    // Writes one curve record: 16-bit type, 16-bit point count, then 8 bytes per point. Two points
    // therefore take 20 bytes.
    void Curve(uint16_t type, std::initializer_list<std::pair<int32_t, int32_t>> points) {
        U16(type);
        U16(static_cast<uint16_t>(points.size()));
        for (const auto& p : points) Point(p.first, p.second);
    }
    // Sets the size to everything written since Contour, header included. It must come after the
    // contour's last record, and memcpy is used because the bytes have no guaranteed alignment.
    void EndContour() {
        const uint32_t cb = static_cast<uint32_t>(bytes.size() - contour);
        std::memcpy(bytes.data() + contour, &cb, 4);
    }
};

// To 16.16 fixed point, cutting toward zero: 0.5 becomes 32768, while 0.4999 becomes 32761 and so
// stays below the half.
constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536); }

TEST(GlyphOutline, LinesRoundHalfUpAndTheRingCloses) {
    Outline o;
    o.Contour(F(1.75), F(2.25));
    o.Curve(1, {{F(10.5), F(0.4999)}, {F(-3.5), F(7.25)}});
    o.EndContour();
    GlyphContours c;
    ASSERT_EQ(GlyphOutlineResult::Ok, ConvertGlyphOutline(o.bytes.data(), o.bytes.size(), &c));
    ASSERT_EQ((std::vector<int32_t>{4}), c.Counts);
    // The record's points round half up: 10.5 gives 11, 0.4999 gives 0 and -3.5 gives -3, not -4.
    // The contour's start loses its fraction instead, so 1.75 is expected as 1. The ring is the
    // two record points, the start, then the first point again, which makes 4.
    const std::vector<std::pair<int32_t, int32_t>> expected{{11, 0}, {-3, 7}, {1, 2}, {11, 0}};
    ASSERT_EQ(expected.size(), c.Points.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, c.Points[i].X);
        EXPECT_EQ(expected[i].second, c.Points[i].Y);
    }
}

TEST(GlyphOutline, EachQuadraticPieceGivesSixteenPoints) {
    const struct {
        const char* name;
        int points_in_record;
        int pieces;
    } cases[] = {{"one piece", 2, 1}, {"two pieces", 3, 2}, {"three pieces", 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outline o;
        o.Contour(0, 0);
        o.U16(2);
        o.U16(static_cast<uint16_t>(c.points_in_record));
        for (int i = 0; i < c.points_in_record; ++i) o.Point(F(10 * (i + 1)), F(i % 2 ? 0 : 20));
        o.EndContour();
        GlyphContours g;
        ASSERT_EQ(GlyphOutlineResult::Ok, ConvertGlyphOutline(o.bytes.data(), o.bytes.size(), &g));
        ASSERT_EQ(1u, g.Counts.size());
        // The 2 extra points are the start and the repeated first point, so one piece gives 18,
        // two give 34 and three give 50.
        EXPECT_EQ(16 * c.pieces + 2, g.Counts[0]);
        // Joints repeat: every odd point equals the next.
        for (int i = 1; i + 1 < 16 * c.pieces; i += 2) {
            EXPECT_EQ(g.Points[i].X, g.Points[i + 1].X) << i;
            EXPECT_EQ(g.Points[i].Y, g.Points[i + 1].Y) << i;
        }
        EXPECT_EQ(0, g.Points[0].X);
        // The last curve point is the record's last point, at x = 10 * n: 20 for the one-piece
        // case. It sits just before the two closing points.
        EXPECT_EQ(10 * c.points_in_record, g.Points[16 * c.pieces - 1].X);
    }
}

TEST(GlyphOutline, OtherKindsAreSteppedOver) {
    Outline o;
    // A contour of type 7 is dropped whole, even though its line record is valid.
    o.Contour(0, 0, 7);
    o.Curve(1, {{F(1), F(1)}});
    o.EndContour();
    o.Contour(0, 0);
    o.Curve(3, {{F(5), F(5)}, {F(6), F(6)}});
    o.Curve(1, {{F(2), F(3)}});
    o.EndContour();
    GlyphContours g;
    ASSERT_EQ(GlyphOutlineResult::Ok, ConvertGlyphOutline(o.bytes.data(), o.bytes.size(), &g));
    // Only the line record of the second contour counts: its one point, the start and the first
    // point again. The record of kind 3 must be passed by its own length for the line after it to
    // be found.
    ASSERT_EQ((std::vector<int32_t>{3}), g.Counts);
    EXPECT_EQ(2, g.Points[0].X);
}

TEST(GlyphOutline, CountsPastTheOutlineEndTheGlyph) {
    // Every case below starts from a copy of this valid contour. Its two line points plus the two
    // closing ones are the 4 points that must survive the damage behind them.
    Outline good;
    good.Contour(0, 0);
    good.Curve(1, {{F(1), F(1)}, {F(2), F(0)}});
    good.EndContour();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t contours;
    };
    std::vector<Case> cases;
    {
        Outline o = good;
        o.Contour(0, 0);
        o.U16(1);
        o.U16(500);  // 500 points announced, one given
        o.Point(F(1), F(1));
        // The contour's size is correct here, 28 bytes, while 500 points would need 4000, so only
        // the record's count lies.
        o.EndContour();
        cases.push_back({"record past its contour", o.bytes, 1});
    }
    {
        Outline o = good;
        o.Contour(0, 0);
        o.Curve(1, {{F(1), F(1)}});
        o.EndContour();
        // Replaces the size EndContour wrote, so the contour claims far more bytes than the buffer
        // has.
        const uint32_t cb = 100000;
        std::memcpy(o.bytes.data() + o.contour, &cb, 4);
        cases.push_back({"contour past the outline", o.bytes, 1});
    }
    {
        Outline o = good;
        o.U32(3);  // a contour header of 3 bytes
        o.U32(24);
        cases.push_back({"contour smaller than its header", o.bytes, 1});
    }
    {
        Outline o = good;
        // One byte is too short for another contour header, and leftover bytes make the result
        // Truncated and not Ok.
        o.bytes.push_back(1);
        cases.push_back({"trailing byte", o.bytes, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphContours g;
        // Truncated still delivers what was read before the damage, unlike Skipped, which leaves
        // the tables empty.
        EXPECT_EQ(GlyphOutlineResult::Truncated, ConvertGlyphOutline(c.bytes.data(), c.bytes.size(), &g));
        EXPECT_EQ(c.contours, g.Counts.size());
        EXPECT_EQ(4u, g.Points.size());
    }
}

TEST(GlyphOutline, AGlyphThatWouldOverflowIsSkipped) {
    // 2,000 spline pieces give 32,000 points, more than the table holds.
    Outline o;
    o.Contour(0, 0);
    o.U16(2);
    o.U16(2001);
    for (int i = 0; i < 2001; ++i) o.Point(F(i), F(i % 2));
    o.EndContour();
    GlyphContours g;
    EXPECT_EQ(GlyphOutlineResult::Skipped, ConvertGlyphOutline(o.bytes.data(), o.bytes.size(), &g));
    EXPECT_TRUE(g.Points.empty());
    EXPECT_TRUE(g.Counts.empty());
    // Too many contours.
    Outline many;
    // The <= makes one contour more than the limit. Each has only 3 points, so that the number of
    // contours is what is put to the test.
    for (size_t i = 0; i <= kGlyphMaxContours; ++i) {
        many.Contour(0, 0);
        many.Curve(1, {{F(1), F(1)}});
        many.EndContour();
    }
    EXPECT_EQ(GlyphOutlineResult::Skipped, ConvertGlyphOutline(many.bytes.data(), many.bytes.size(), &g));
    EXPECT_TRUE(g.Counts.empty());
}

}  // namespace
