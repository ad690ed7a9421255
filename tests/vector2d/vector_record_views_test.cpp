// The typed record views and the one Visit: every kind decoded from its words in both blocks,
// a trace visitor and a counting visitor as siblings of the draw, and the walk's per-chunk
// callback with its abort and its stop at what it cannot measure.
#include "vector2d/vector_record_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The words of one record.
struct Words {
    // Calls are chained on a temporary and end in .w, which is copied into the record list before
    // the temporary dies. Opcodes and counts are words like the others and have to agree with what
    // follows them, since the walk measures the record by them.
    std::vector<uint32_t> w;
    // The step through int32_t keeps the two's complement pattern, so -2 is stored as 0xFFFFFFFE,
    // and it lets one method take opcodes, counts and signed coordinates.
    Words& I(int64_t v) {
        w.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
        return *this;
    }
    // Stores the bit pattern, not a value converted to an integer: 0.5f becomes 0x3F000000.
    Words& F32(float v) {
        uint32_t x;
        std::memcpy(&x, &v, 4);
        w.push_back(x);
        return *this;
    }
    // The low word goes first, as the views expect: 1.5 has the bits 0x3FF8000000000000 and is
    // stored as 0, then 0x3FF80000.
    Words& F64(double v) {
        uint64_t x;
        std::memcpy(&x, &v, 8);
        w.push_back(static_cast<uint32_t>(x));
        w.push_back(static_cast<uint32_t>(x >> 32));
        return *this;
    }
    // Appends the given number of zeroed words and copies the text over them without its NUL, so
    // the terminator comes from the padding: "Hi" in 2 words has 4 units of room and leaves two of
    // them zero. The text must not be longer than 2 * words units, because the copy goes by the
    // text's length.
    Words& Text(const char16_t* text, int32_t words) {
        const size_t at = w.size();
        w.resize(at + static_cast<size_t>(words), 0);
        std::memcpy(w.data() + at, text, std::char_traits<char16_t>::length(text) * 2);
        return *this;
    }
};

// Commits with the entity flag off, even for lines and points, as no test here reads the entity
// count.
void WriteRaw(VectorRecordStream& s, const std::vector<uint32_t>& record) {
    uint32_t* at = s.Reserve(static_cast<int64_t>(record.size()));
    ASSERT_NE(nullptr, at);
    for (size_t i = 0; i < record.size(); ++i) at[i] = record[i];
    s.Commit(static_cast<int32_t>(record.size()), false);
}

// A trace visitor: one line per record, its fields by name.
template <class C>
class Trace {
public:
    // Names the view type of kind T in block C. The overloads below are told apart by these types
    // alone, so two kinds have to map to two different types even where their fields are the same.
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;

    void operator()(const Record<VR_LINE>& r) { Line() << "LINE " << Corners(r); }
    void operator()(const Record<VR_RECTANGLE>& r) { Line() << "RECTANGLE " << Corners(r) << " filled=" << r.Filled; }
    void operator()(const Record<VR_ROUNDED_RECTANGLE>& r) {
        Line() << "ROUNDED " << Corners(r) << " r=" << r.Rx << "," << r.Ry << " filled=" << r.Filled;
    }
    void operator()(const Record<VR_ARC>& r) {
        Line() << "ARC " << r.Cx << "," << r.Cy << " r=" << r.Rx << "," << r.Ry << " a=" << r.Start << "," << r.Span
               << "," << r.Rotation;
    }
    void operator()(const Record<VR_ELLIPSE>& r) {
        Line() << "ELLIPSE " << r.Cx << "," << r.Cy << " r=" << r.Rx << "," << r.Ry << " rot=" << r.Rotation
               << " filled=" << r.Filled;
    }
    void operator()(const Record<VR_CIRCLE>& r) {
        Line() << "CIRCLE " << r.Cx << "," << r.Cy << " r=" << r.R << " filled=" << r.Filled;
    }
    void operator()(const Record<VR_POINT>& r) { Line() << "POINT " << r.X << "," << r.Y; }
    void operator()(const Record<VR_POLYGON>& r) { Polygon("POLYGON", r); }
    void operator()(const Record<VR_POLYGON_FILLED>& r) { Polygon("POLYGON_FILLED", r); }
    void operator()(const Record<VR_POLYPOLYGON>& r) { PolyPolygon("POLYPOLYGON", r); }
    void operator()(const Record<VR_POLYPOLYGON_FILLED>& r) { PolyPolygon("POLYPOLYGON_FILLED", r); }
    void operator()(const Record<VR_BEZIER>& r) { Line() << "BEZIER" << Points(r.Points); }
    void operator()(const Record<VR_CLIP_START>& r) { Line() << "CLIP_START eo=" << r.EvenOdd << Points(r.Points); }
    void operator()(const Record<VR_CLIP_APPEND>& r) { Line() << "CLIP_APPEND eo=" << r.EvenOdd << Points(r.Points); }
    void operator()(const Record<VR_DIB>& r) {
        // std::hex stays set on a stream until it is changed, so std::dec has to follow before the
        // size and index are printed.
        Line() << "DIB " << Corners(r) << " rop=" << std::hex << r.Rop << std::dec << " size=" << r.Size
               << " index=" << r.Index;
    }
    void operator()(const Record<VR_TEXT>& r) {
        // Ends at the first NUL or after Room units, whichever comes first, so a text that fills
        // its room is not read past the end. The cast to char suits the plain ASCII of the test
        // texts.
        std::string text;
        for (size_t i = 0; i < r.Room && r.Text[i]; ++i) text += static_cast<char>(r.Text[i]);
        Line() << "TEXT " << r.X << "," << r.Y << " room=" << r.Room << " \"" << text << "\"";
    }
    void operator()(const Record<VR_LOGFONT>& r) {
        // The cast to int prints the byte as a number; without it the stream would write a
        // character.
        Line() << "LOGFONT bytes=" << r.Font.Size << " first=" << static_cast<int>(r.Font.Bytes[0]);
    }
    void operator()(const Record<VR_FILL_PATTERN>& r) {
        Line() << "FILL_PATTERN slot=" << r.Slot << " " << r.Width << "x" << r.Height << " bytes=" << r.Bits.Size;
    }
    // Leaves the stream in hex, which does no harm because Flush sets it back to decimal before
    // the next line begins.
    void operator()(const Record<VR_DRAW_COLOR>& r) { Line() << "DRAW_COLOR " << std::hex << r.Value; }
    void operator()(const Record<VR_LAYER>& r) { Line() << "LAYER " << r.Value; }
    void operator()(const Record<VR_LINE_WIDTH>& r) { Line() << "LINE_WIDTH " << r.Width; }
    void operator()(const Record<VR_LINE_STIPPLE>& r) {
        Line() << "LINE_STIPPLE " << r.Factor << " " << std::hex << r.Pattern;
    }
    void operator()(const Record<VR_LINE_DASH>& r) {
        Line() << "LINE_DASH";
        // Writes to out_ directly to go on with the line just opened; another call to Line would
        // close it and start a new one.
        for (int32_t i = 0; i < r.Lengths.Count; ++i) out_ << " " << r.Lengths[i];
    }
    void operator()(const Record<VR_FILL_STYLE>& r) { Line() << "FILL_STYLE " << r.Type << " " << r.Style; }
    void operator()(const Record<VR_ENTITY>& r) { Line() << "ENTITY " << r.Type << " " << std::hex << r.Handle; }
    // The view joins the two handle words with the low one first: 0x1234 followed by 0x56 prints
    // as 5600001234.
    void operator()(const Record<VR_ENTITY64>& r) { Line() << "ENTITY64 " << r.Type << " " << std::hex << r.Handle; }
    void operator()(const Record<VR_MARKUP_OBJECT>& r) { Line() << "MARKUP " << r.Value; }
    // Takes the kinds without an overload above, such as VR_PEN and VR_CLIP_END, and prints just
    // the opcode. For the listed kinds the plain overload wins, as a non-template is preferred
    // when both match equally well.
    template <class Other>
    void operator()(const Other&) {
        Line() << "OTHER " << Other::kType;
    }

    // The last line is still in out_ when the walk ends, so it has to be flushed before the list
    // is copied out.
    std::vector<std::string> Lines() {
        Flush();
        return lines_;
    }

private:
    // Starts a new line by closing the one before it. The operators therefore write no line end of
    // their own and can go on adding to the returned stream.
    std::ostringstream& Line() {
        Flush();
        open_ = true;
        return out_;
    }
    // Moves the open line to lines_ and resets the text, error state and number base of out_. With
    // open_ false it adds no line, so neither the first Line call nor a second Lines call yields
    // an empty entry.
    void Flush() {
        if (open_) lines_.push_back(out_.str());
        out_.str("");
        out_.clear();
        out_ << std::dec;
        open_ = false;
    }
    // Formats into a stream of its own, so a number base left set on out_ cannot reach the
    // coordinates. It takes both a record that converts to corners, as a line does, and the Box of
    // a polygon.
    static std::string Corners(const VectorCorners<C>& r) {
        std::ostringstream s;
        s << r.X1 << "," << r.Y1 << " " << r.X2 << "," << r.Y2;
        return s.str();
    }
    // The space goes in front of each point, so the result can follow a label directly and an
    // empty list adds nothing.
    static std::string Points(const VectorPointsView<C>& p) {
        std::ostringstream s;
        for (int32_t i = 0; i < p.Count; ++i) s << " " << p.X(i) << "," << p.Y(i);
        return s.str();
    }
    // Shared by the filled and the outline kind, which have the same fields; the name passed in is
    // what tells them apart in the trace.
    template <class R>
    void Polygon(const char* name, const R& r) {
        Line() << name << " box=" << Corners(r.Box) << Points(r.Points);
    }
    template <class R>
    void PolyPolygon(const char* name, const R& r) {
        Line() << name << " box=" << Corners(r.Box) << " counts=";
        for (int32_t i = 0; i < r.Counts.Count; ++i) out_ << (i ? "," : "") << r.Counts[i];
        out_ << Points(r.Points);
    }

    std::ostringstream out_;
    // True while out_ holds a line that is not yet in lines_.
    bool open_ = false;
    std::vector<std::string> lines_;
};

// Writes the records into one stream and returns what a full walk printed. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failure the lines gathered so
// far still come back, and the comparison shows where the walk ended.
template <class C>
std::vector<std::string> TraceOf(const std::vector<std::vector<uint32_t>>& records) {
    VectorRecordStream s;
    EXPECT_TRUE(s.Init());
    for (const auto& r : records) WriteRaw(s, r);
    Trace<C> trace;
    EXPECT_EQ(VectorWalkEnd::Done, VisitVectorRecords<C>(s, trace));
    return trace.Lines();
}

TEST(VectorRecordViews, DecodeEveryKindOfTheLongBlock) {
    // The polygon kinds carry their counts first, then the box, then the points. In the
    // VR_POLYPOLYGON row these are 2 polygons and 3 points, then the box 0,0 5,5, then the sizes 1
    // and 2, which add up to the 3 points at the end.
    const std::vector<std::vector<uint32_t>> records = {
        Words().I(VR_LINE).I(1).I(-2).I(3).I(4).w,
        Words().I(VR_RECTANGLE).I(1).I(2).I(3).I(4).I(1).w,
        Words().I(VR_ROUNDED_RECTANGLE).I(0).I(0).I(10).I(20).I(3).I(4).I(0).w,
        Words().I(VR_ARC).I(5).I(6).I(7).I(8).F32(0.5f).F32(-1.5f).F32(0.25f).w,
        Words().I(VR_ELLIPSE).I(5).I(6).I(7).I(8).F32(0.75f).I(1).w,
        Words().I(VR_CIRCLE).I(5).I(6).I(9).I(0).w,
        Words().I(VR_POINT).I(-7).I(8).w,
        Words().I(VR_POLYGON).I(2).I(0).I(0).I(9).I(9).I(0).I(0).I(9).I(9).w,
        Words().I(VR_POLYGON_FILLED).I(3).I(0).I(0).I(2).I(2).I(0).I(0).I(2).I(0).I(2).I(2).w,
        Words().I(VR_POLYPOLYGON).I(2).I(3).I(0).I(0).I(5).I(5).I(1).I(2).I(1).I(1).I(2).I(2).I(5).I(5).w,
        Words().I(VR_POLYPOLYGON_FILLED).I(1).I(1).I(0).I(0).I(0).I(0).I(1).I(4).I(4).w,
        Words().I(VR_BEZIER).I(1).I(3).I(4).w,
        Words().I(VR_CLIP_START).I(2).I(1).I(0).I(0).I(10).I(0).w,
        Words().I(VR_CLIP_APPEND).I(1).I(0).I(6).I(6).w,
        Words().I(VR_CLIP_END).w,
        Words().I(VR_DIB).I(0).I(0).I(10).I(10).I(0xCC0020).I(40).I(2).w,
        Words().I(VR_LOGFONT).I(2).I(0xF6).I(0).w,
        Words().I(VR_TEXT).I(2).I(3).I(4).Text(u"Hi", 2).w,
        Words().I(VR_FILL_PATTERN).I(1).I(8).I(2).I(1).I(0).w,
        Words().I(VR_DRAW_COLOR).I(0xFF00).w,
        Words().I(VR_LAYER).I(-1).w,
        Words().I(VR_LINE_WIDTH).I(3).w,
        Words().I(VR_LINE_STIPPLE).I(2).I(0xF0F0).w,
        Words().I(VR_LINE_DASH).I(3).I(5).I(2).I(1).w,
        Words().I(VR_FILL_STYLE).I(1).I(4).w,
        Words().I(VR_ENTITY).I(7).I(0x1234).w,
        Words().I(VR_ENTITY64).I(7).I(0x1234).I(0x56).w,
        Words().I(VR_MARKUP_OBJECT).I(42).w,
        Words().I(VR_PEN).I(3).w,
        Words().I(VR_VECTOR_TEXT_END).w,
    };
    // One line for each record above, in the same order, so a record added there needs its line at
    // the same place here. The font line shows how payloads are measured: 2 words are 8 bytes, and
    // the first byte of 0xF6 is 246.
    const std::vector<std::string> expected = {
        "LINE 1,-2 3,4",
        "RECTANGLE 1,2 3,4 filled=1",
        "ROUNDED 0,0 10,20 r=3,4 filled=0",
        "ARC 5,6 r=7,8 a=0.5,-1.5,0.25",
        "ELLIPSE 5,6 r=7,8 rot=0.75 filled=1",
        "CIRCLE 5,6 r=9 filled=0",
        "POINT -7,8",
        "POLYGON box=0,0 9,9 0,0 9,9",
        "POLYGON_FILLED box=0,0 2,2 0,0 2,0 2,2",
        "POLYPOLYGON box=0,0 5,5 counts=1,2 1,1 2,2 5,5",
        "POLYPOLYGON_FILLED box=0,0 0,0 counts=1 4,4",
        "BEZIER 3,4",
        "CLIP_START eo=1 0,0 10,0",
        "CLIP_APPEND eo=0 6,6",
        "OTHER 15",
        "DIB 0,0 10,10 rop=cc0020 size=40 index=2",
        "LOGFONT bytes=8 first=246",
        "TEXT 3,4 room=4 \"Hi\"",
        "FILL_PATTERN slot=1 8x2 bytes=4",
        "DRAW_COLOR ff00",
        "LAYER -1",
        "LINE_WIDTH 3",
        "LINE_STIPPLE 2 f0f0",
        "LINE_DASH 5 2 1",
        "FILL_STYLE 1 4",
        "ENTITY 7 1234",
        "ENTITY64 7 5600001234",
        "MARKUP 42",
        "OTHER 69",
        "OTHER 82",
    };
    EXPECT_EQ(expected, TraceOf<LongVectorCoords>(records));
}

TEST(VectorRecordViews, DecodeDoublesAndTheDoubleBlockLayout) {
    // In this block VR_CLIP_START has no even-odd word: the points follow the count at once, and
    // the view reports EvenOdd as 0. Counts, opcodes and text stay in single words while
    // coordinates, angles, widths and dash lengths take two.
    const std::vector<std::vector<uint32_t>> records = {
        Words().I(VR_LINE).F64(1.5).F64(-2.25).F64(3).F64(1e300).w,
        Words().I(VR_ARC).F64(1).F64(2).F64(3).F64(4).F64(0.5).F64(-0.125).F64(2).w,
        Words().I(VR_POLYGON).I(1).F64(0).F64(0).F64(1).F64(1).F64(0.5).F64(0.75).w,
        Words().I(VR_CLIP_START).I(1).F64(6.5).F64(7.5).w,
        Words().I(VR_LINE_WIDTH).F64(0.5).w,
        Words().I(VR_LINE_DASH).I(2).F64(1.5).F64(2.5).w,
        Words().I(VR_TEXT).I(2).F64(1.5).F64(2.5).Text(u"abc", 2).w,
    };
    // The stream prints six significant digits by default, so the inputs are values that come out
    // exactly at that precision.
    const std::vector<std::string> expected = {
        "LINE 1.5,-2.25 3,1e+300",
        "ARC 1,2 r=3,4 a=0.5,-0.125,2",
        "POLYGON box=0,0 1,1 0.5,0.75",
        "CLIP_START eo=0 6.5,7.5",
        "LINE_WIDTH 0.5",
        "LINE_DASH 1.5 2.5",
        "TEXT 1.5,2.5 room=4 \"abc\"",
    };
    EXPECT_EQ(expected, TraceOf<DoubleVectorCoords>(records));
}

// A counting visitor: one template for every kind, no switch of its own.
struct KindCounter {
    // Indexing creates a missing entry with 0, so the first record of a kind needs no special
    // step. A test that compares the whole map must not look up absent kinds beforehand, as that
    // would add them.
    std::map<int32_t, int> counts;
    template <class R>
    void operator()(const R&) {
        ++counts[R::kType];
    }
};

TEST(VectorRecordViews, TheWalkCallsBackAfterEveryChunk) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    // 200 points fill the first chunk of 256 words and run into a second one; a dash longer
    // than a chunk gets a third of its own.
    for (int i = 0; i < 200; ++i) WriteRaw(s, Words().I(VR_POINT).I(i).I(i).w);
    WriteRaw(s, Words().I(VR_PEN).I(1).w);
    // 40002 words are the opcode, the count and 40000 lengths of 1. That is more than the second
    // chunk holds, so the record cannot join the points there.
    std::vector<uint32_t> dash(40002, 1);
    dash[0] = VR_LINE_DASH;
    dash[1] = 40000;
    WriteRaw(s, dash);
    ASSERT_EQ(3, s.ChunkCount());

    struct Case {
        const char* label;
        int abort_after;  // chunks, 0 for never
        VectorWalkEnd end;
        int chunks, points, pens, dashes;
    };
    // A point takes 3 words and needs 4 spare ones behind it. The 84th still fits, as 249 + 3 + 4
    // = 256, and the 85th does not, which gives the 84 points of the first chunk. The other 116
    // and the pen share the second.
    const Case cases[] = {
        {"walked to the end", 0, VectorWalkEnd::Done, 3, 200, 1, 1},
        {"aborted after the first chunk", 1, VectorWalkEnd::Aborted, 1, 84, 0, 0},
        {"aborted after the second chunk", 2, VectorWalkEnd::Aborted, 2, 200, 1, 0},
        {"aborted after the last chunk", 3, VectorWalkEnd::Aborted, 3, 200, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new counter for each case, since the counts would otherwise add up from one walk to
        // the next.
        KindCounter counter;
        int chunks = 0;
        // The callback returns false to end the walk. As chunks is at least 1 when compared, an
        // abort_after of 0 is never met. Returning false after the last chunk still gives Aborted,
        // although no record was left to visit.
        EXPECT_EQ(c.end, VisitVectorRecords<LongVectorCoords>(s, counter, [&] {
                      ++chunks;
                      return chunks != c.abort_after;
                  }));
        EXPECT_EQ(c.chunks, chunks);
        EXPECT_EQ(c.points, counter.counts[VR_POINT]);
        EXPECT_EQ(c.pens, counter.counts[VR_PEN]);
        EXPECT_EQ(c.dashes, counter.counts[VR_LINE_DASH]);
    }
}

TEST(VectorRecordViews, TheWalkStopsWithoutACallForTheChunkItCannotMeasure) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    WriteRaw(s, Words().I(VR_PEN).I(1).w);
    // Opcode 55 is not in the table, so its length is unknown and the pen behind it cannot be
    // found either.
    WriteRaw(s, Words().I(55).I(1).w);
    WriteRaw(s, Words().I(VR_PEN).I(2).w);
    KindCounter counter;
    int chunks = 0;
    EXPECT_EQ(VectorWalkEnd::Stopped, VisitVectorRecords<LongVectorCoords>(s, counter, [&] {
                  ++chunks;
                  return true;
              }));
    // The bad record lies in the first chunk, so that chunk was not finished and the callback did
    // not run. The pen in front of it had already reached the visitor: a stop does not take back
    // what was visited.
    EXPECT_EQ(0, chunks);
    EXPECT_EQ((std::map<int32_t, int>{{VR_PEN, 1}}), counter.counts);
}

TEST(VectorRecordViews, VisitRefusesAKindTheBlockDoesNotHave) {
    // 8 words is the length of a rounded rectangle in the long block; the double block has no such
    // record. The same words are therefore refused in one call below and accepted in another.
    const uint32_t rounded[] = {VR_ROUNDED_RECTANGLE, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t unknown[] = {55, 0};
    KindCounter counter;
    EXPECT_FALSE(VisitVectorRecord<DoubleVectorCoords>(VectorRecordView{rounded, 8}, counter));
    EXPECT_FALSE(VisitVectorRecord<LongVectorCoords>(VectorRecordView{unknown, 2}, counter));
    EXPECT_TRUE(VisitVectorRecord<LongVectorCoords>(VectorRecordView{rounded, 8}, counter));
    // The single entry shows that the two refused calls did not reach the visitor.
    EXPECT_EQ((std::map<int32_t, int>{{VR_ROUNDED_RECTANGLE, 1}}), counter.counts);
}

}  // namespace
