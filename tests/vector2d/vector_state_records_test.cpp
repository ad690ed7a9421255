// The state records as data: the near-background rule, pens from records, the pen table and
// line weights, stipples and dash lists as runs, fill styles and patterns, fonts. The output
// writes every pen, brush, font and mode down as a line; the device is a descriptor's scale and
// a device-capabilities function the test chooses.
#include "vector2d/vector_state_records.h"

#include "com/unique_variant.h"
#include "core/device_caps.h"
#include "tests/support/com_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using com::UniqueVariant;

// The precision is a minimum, so a value wider than `digits` is written in full, not cut:
// 0x1000000 with 6 digits gives "1000000". Comparing through Hex(…, 6) therefore still shows a
// stray high byte. Colours are COLORREFs, blue in the high byte and red in the low one, so
// RGB(255, 0, 0) is written as 0000ff.
std::string Hex(unsigned long v, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*lx", digits, v);
    return buffer;
}

// Writes each call of the state records as one normalised line.
class RecordingOutput final : public VectorStateOutput {
public:
    void MakePen(const PenSpec& p) override {
        // The style keeps its geometric bit when written: "geometric" always has to go with the
        // 0x10000 that MakePenSpec puts in Style, and a mismatch between the two shows in the
        // line.
        std::string line = std::string("PEN ") + (p.Geometric ? "geometric" : "cosmetic") + " style=" +
                           Hex(p.Style, 5) + " w=" + std::to_string(p.Width) + " rgb=" + Hex(p.Color, 6);
        // The GDI+ part is added only when the spec asks for it, so an expected line without it
        // also checks that GdiPlus is off. The GDI+ width is cut to a whole number here; a
        // fraction would not show.
        if (p.GdiPlus) {
            line += " gdiplus=" + Hex(p.Argb, 8) + " w=" + std::to_string(static_cast<int>(p.GdiPlusWidth)) +
                    " dash=" + std::to_string(static_cast<int>(p.Dash)) + (p.Round ? " round" : "");
        }
        lines.push_back(line);
    }
    void SelectBrush(const BrushSpec& b) override {
        switch (b.Type) {
            case BrushSpec::Kind::Solid: lines.push_back("BRUSH solid rgb=" + Hex(b.Color, 6)); break;
            case BrushSpec::Kind::Hatch:
                lines.push_back("BRUSH hatch=" + std::to_string(b.Hatch) + " rgb=" + Hex(b.Color, 6));
                break;
            case BrushSpec::Kind::Pattern:
                // " colors" is the only trace of SetPatternColors, which is how the tests tell the
                // Long block's pattern brushes from the Double block's.
                lines.push_back("BRUSH pattern=" + std::to_string(b.Slot) + " rgb=" + Hex(b.Color, 6) +
                                (b.SetPatternColors ? " colors" : ""));
                break;
        }
    }
    void SetRop2(int32_t rop) override { lines.push_back("ROP2 " + std::to_string(rop)); }
    void SetPolyFillMode(int32_t mode) override { lines.push_back("POLYFILL " + std::to_string(mode)); }
    void SelectFont(const LOGFONTW& f) override {
        lines.push_back("FONT h=" + std::to_string(f.lfHeight) + " w=" + std::to_string(f.lfWidth) +
                        " esc=" + std::to_string(f.lfEscapement) + " face=" + test::Narrow(f.lfFaceName));
    }
    void DefinePattern(int32_t slot, const FillPattern* p) override {
        // A null pattern means the slot now holds nothing. It gets a line of its own, so a refused
        // definition can be told from one that was ignored and wrote nothing.
        if (p == nullptr) {
            lines.push_back("PATTERN " + std::to_string(slot) + " empty");
            return;
        }
        std::string line = "PATTERN " + std::to_string(slot) + " " + std::to_string(p->Width) + "x" +
                           std::to_string(p->Height) + " bytes=" + std::to_string(p->Bits.size());
        // The shrunk size is written only when Shrink is set, so a line without it states that the
        // pattern keeps its own size.
        if (p->Shrink) line += " shrink=" + std::to_string(p->ShrunkWidth) + "x" + std::to_string(p->ShrunkHeight);
        lines.push_back(line);
    }

    // Hands over the lines and leaves the list empty, so each expectation covers just the calls
    // since the previous Take(). A test that skips a Take() carries its lines into the next
    // comparison.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

// A draw's state on a device: the descriptor scales by `scale`; DeviceDPI is 600.
class StateRecordsTest : public ServerTest {
protected:
    void SetUp() override { Scale(1.0); }
    void TearDown() override {
        // `common` holds COM pointers and, as a fixture member, would outlive TearDown. Resetting
        // it here lets go of them before the base fixture takes down its own set-up.
        common.Reset();
        ServerTest::TearDown();
    }
    // Builds a new descriptor on each call, so scales replace each other and do not multiply:
    // Scale(0.5) followed by Scale(0.25) leaves 0.25. Records read the descriptor through
    // `common`, so call this before the records that should use the scale.
    void Scale(double scale) {
        ComPtr<IKqDescriptorNative> d = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_EQ(S_OK, d->Scale(KQ_POST_MULTIPLY, scale, scale, 1.0));
        common.Descriptor = d;
        common.DeviceDPI = 600;
    }

    // One `common` serves every VectorStateRecords built in a test. Settings such as FillColor and
    // the dash list live here and not in the records object, so they carry over to the next one
    // until its SetUp() or a record changes them.
    CVectorBlockCommon common;
    RecordingOutput out;
};

TEST(ContrastTest, ColoursTooCloseToTheBackgroundBecomeItsInverse) {
    struct Case {
        const char* label;
        COLORREF back;
        bool keep;
        COLORREF color;
        COLORREF expected;
    };
    // The distance is the sum of the three channel differences, and a colour is replaced when it
    // is below 30. On white, RGB(255, 255, 226) differs by 29 and turns black, while 225 gives 30
    // and stays. On RGB(10, 200, 30) the colour RGB(20, 190, 35) differs by 10 + 10 + 5 = 25, so
    // it becomes the background's inverse, RGB(255 - 10, 255 - 200, 255 - 30).
    const Case cases[] = {
        {"distance 15 on white", 0xFFFFFF, false, RGB(250, 250, 250), 0x000000},
        {"distance 45 on white", 0xFFFFFF, false, RGB(240, 240, 240), RGB(240, 240, 240)},
        {"distance 29", 0xFFFFFF, false, RGB(255, 255, 226), 0x000000},
        {"distance 30", 0xFFFFFF, false, RGB(255, 255, 225), RGB(255, 255, 225)},
        {"white itself", 0xFFFFFF, false, 0xFFFFFF, 0x000000},
        {"KeepDrawColor", 0xFFFFFF, true, 0xFFFFFF, 0xFFFFFF},
        {"on black", 0x000000, false, RGB(5, 5, 5), 0xFFFFFF},
        {"on a colour", RGB(10, 200, 30), false, RGB(20, 190, 35), RGB(245, 55, 225)},
        {"the high byte is not compared", 0xFFFFFF, false, 0x01FFFFFF, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CVectorBlockCommon common;
        common.BackColor = c.back;
        common.KeepDrawColor = c.keep;
        EXPECT_EQ(Hex(c.expected, 6), Hex(Contrast(common, c.color), 6));
    }
}

// The pattern is read from bit 31 down, and each run of equal bits becomes its length times the
// factor. Entries alternate drawn, gap, drawn, so a pattern that starts with a gap needs a drawn
// run of 0 in front to keep the order. The factor is held to 1..256: 1000 gives 16 * 256 = 4096.
TEST(StippleTest, PatternsBecomeRunsOfDevicePixels) {
    struct Case {
        const char* label;
        int32_t factor;
        uint32_t pattern;
        bool dashes;
        std::vector<int32_t> runs;
    };
    std::vector<int32_t> alternating;
    // A single set bit stays one pixel whatever the factor, but a single clear bit is multiplied.
    // With factor 3, 0xAAAAAAAA therefore gives 16 pairs of 1 drawn and 3 gap, not 3 and 3. In the
    // same way 0x80000001 with factor 4 gives 1, 30 * 4 = 120, 1.
    for (int i = 0; i < 16; ++i) alternating.insert(alternating.end(), {1, 3});
    // The longest list a 32-bit pattern can give: 32 runs of one bit plus the leading 0, so
    // DashList needs room for 33 entries.
    std::vector<int32_t> leading_gap_alternating{0};
    for (int i = 0; i < 32; ++i) leading_gap_alternating.push_back(1);
    const Case cases[] = {
        {"8 set, 8 clear, 8 set, 8 clear, factor 2", 2, 0xFF00FF00u, true, {16, 16, 16, 16}},
        {"alternating from bit 31, factor 3", 3, 0xAAAAAAAAu, true, alternating},
        {"solid", 5, 0xFFFFFFFFu, false, {}},
        {"a leading gap keeps its place behind a drawn run of 0", 1, 0x0000FFFFu, true, {0, 16, 16}},
        {"a leading gap, factor 2", 2, 0x00FF00FFu, true, {0, 16, 16, 16, 16}},
        {"all gap: nothing drawn", 4, 0x00000000u, true, {0, 128}},
        {"alternating from a gap: 33 runs", 1, 0x55555555u, true, leading_gap_alternating},
        {"single pixels stay single", 4, 0x80000001u, true, {1, 120, 1}},
        {"factor 0 counts as 1", 0, 0xF0F0F0F0u, true, {4, 4, 4, 4, 4, 4, 4, 4}},
        {"factor -3 counts as 1", -3, 0xFFFF0000u, true, {16, 16}},
        {"factor 1000 counts as 256", 1000, 0xFFFF0000u, true, {4096, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CVectorBlockCommon common;
        // Starts from the opposite of the expected value, so the function has to write DashMode in
        // both directions; a solid pattern must switch it off, not just leave it alone.
        common.DashMode = !c.dashes;
        StippleDashRuns(common, c.factor, c.pattern);
        EXPECT_EQ(c.dashes, common.DashMode);
        // The list is built from DashCount, so for a solid pattern this also requires the count to
        // be 0.
        EXPECT_EQ(c.runs, std::vector<int32_t>(common.DashList, common.DashList + common.DashCount));
    }
}

// The block kind sets where geometric pens begin: width 1 for Long, width 2 for Double. Below that
// the pen is cosmetic unless UseExtPen is set. Style, attributes and the geometric bit are joined
// into one value: 2, 0x200 and 0x10000 give 0x10202.
TEST(MakePenTest, GeometricAndCosmeticPensAndTheirGdiPlusForm) {
    struct Case {
        const char* label;
        VectorBlockKind kind;
        bool ext, gdiplus;
        int32_t style, width, attributes;
        const char* expected;
    };
    const auto L = VectorBlockKind::Long;
    const auto D = VectorBlockKind::Double;
    // Width 0 has several outcomes. A plain cosmetic pen keeps 0, a styled one becomes 1, and
    // UseExtPen raises it to 1 in the Long block but leaves it at 0 in the Double block. GDI+
    // dashes 1 and 4 keep their number, while style 5 falls back to 0, solid.
    const Case cases[] = {
        {"width 0: cosmetic", L, false, false, 0, 0, 0, "PEN cosmetic style=00000 w=0 rgb=0000ff"},
        {"width 1: geometric", L, false, false, 0, 1, 0, "PEN geometric style=10000 w=1 rgb=0000ff"},
        {"attributes join the style", L, false, false, 2, 3, 0x200, "PEN geometric style=10202 w=3 rgb=0000ff"},
        {"UseExtPen makes width 0 geometric of width 1", L, true, false, 0, 0, 0,
         "PEN geometric style=10000 w=1 rgb=0000ff"},
        {"a styled cosmetic pen is 1 wide", L, false, false, 2, 0, 0, "PEN cosmetic style=00002 w=1 rgb=0000ff"},
        {"double block: width 1 is cosmetic", D, false, false, 0, 1, 0, "PEN cosmetic style=00000 w=1 rgb=0000ff"},
        {"double block: width 2 is geometric", D, false, false, 0, 2, 0, "PEN geometric style=10000 w=2 rgb=0000ff"},
        {"double block: UseExtPen keeps width 0", D, true, false, 0, 0, 0,
         "PEN geometric style=10000 w=0 rgb=0000ff"},
        {"a negative width is 0", L, false, false, 0, -5, 0, "PEN cosmetic style=00000 w=0 rgb=0000ff"},
        {"GDI+ dash", L, false, true, 1, 0, 0, "PEN cosmetic style=00001 w=1 rgb=0000ff gdiplus=ffff0000 w=1 dash=1"},
        {"GDI+ dash-dot-dot, round above 1", L, false, true, 4, 3, 0,
         "PEN geometric style=10004 w=3 rgb=0000ff gdiplus=ffff0000 w=3 dash=4 round"},
        {"GDI+ other styles are solid", L, false, true, 5, 0, 0,
         "PEN cosmetic style=00005 w=1 rgb=0000ff gdiplus=ffff0000 w=1 dash=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CVectorBlockCommon common;
        common.UseExtPen = c.ext;
        common.UseGDIPlus = c.gdiplus;
        RecordingOutput out;
        // Pure red exposes the byte order of both colour forms: the COLORREF has red in its low
        // byte (0000ff), and the GDI+ ARGB value has it below the alpha byte (ffff0000).
        out.MakePen(MakePenSpec(common, c.kind, c.style, c.width, RGB(255, 0, 0), c.attributes));
        EXPECT_EQ(Lines{c.expected}, out.Take());
    }
}

TEST_F(StateRecordsTest, SetUpStartsBlackOrMonoThroughTheContrastRule) {
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    // SetUp() fills the state without calling the output. The pen colour goes to the records' own
    // state but the fill colour goes to `common`, which is why they are checked in different
    // places.
    records.SetUp();
    EXPECT_EQ(0u, records.State().PenColor);
    EXPECT_EQ(0u, common.FillColor);
    EXPECT_TRUE(records.State().Measurement) << "no pen table";
    EXPECT_EQ(-10, records.State().Font.lfHeight);
    EXPECT_STREQ(L"Arial", records.State().Font.lfFaceName);

    // The same records object is set up again after each change: SetUp() reads `common` afresh, so
    // a new background or MonoColor takes effect without building a new object.
    common.BackColor = 0x000000;
    records.SetUp();
    EXPECT_EQ(0xFFFFFFu, records.State().PenColor) << "black on black is inverted";
    EXPECT_EQ(0xFFFFFFu, common.FillColor);
    common.MonoColorSet = true;
    common.MonoColor = RGB(0, 0, 200);
    records.SetUp();
    EXPECT_EQ(RGB(0, 0, 200), records.State().PenColor);
    EXPECT_TRUE(out.Take().empty()) << "set-up selects nothing";
}

TEST_F(StateRecordsTest, ColoursWidthsAndStylesFromRecords) {
    Scale(2.0);
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.DrawColor(RGB(250, 250, 250));
    records.DrawColor(RGB(240, 240, 240));
    records.FillColor(RGB(0, 255, 0));
    // Widths are mapped by the descriptor: 3 at scale 2 gives 6, enough for a geometric pen. The
    // negative width after it becomes 0 and brings back the cosmetic pen.
    records.LineWidth(3);
    records.LineWidth(-1);
    // The pen is made again even though nothing in it changes, hence the two equal lines in a row
    // below. The output is one line per record here, so dropping repeats would break the list.
    records.LineStyle(7);
    EXPECT_EQ(0, records.State().RecordStyle) << "style 7 acts as solid";
    records.LineStyle(2);
    // The background colour is used as it is. Through the contrast rule white on white would
    // become black, but the expected pen and brush are ffffff.
    records.DrawColorBack();
    records.FillColorBack();
    records.LineAttributes(0x200);
    records.DrawMode(6);
    records.PolyFillMode(2);
    EXPECT_EQ((Lines{
                  "PEN cosmetic style=00000 w=0 rgb=000000",
                  "PEN cosmetic style=00000 w=0 rgb=f0f0f0",
                  "BRUSH solid rgb=00ff00",
                  "PEN geometric style=10000 w=6 rgb=f0f0f0",
                  "PEN cosmetic style=00000 w=0 rgb=f0f0f0",
                  "PEN cosmetic style=00000 w=0 rgb=f0f0f0",
                  "PEN cosmetic style=00002 w=1 rgb=f0f0f0",
                  "PEN cosmetic style=00002 w=1 rgb=ffffff",
                  "BRUSH solid rgb=ffffff",
                  "PEN cosmetic style=00002 w=1 rgb=ffffff",
                  "ROP2 6",
                  "POLYFILL 2",
              }),
              out.Take())
        << "line attributes join the style of geometric pens only";
}

// SetUp() already puts MonoColor in the pen and the fill, so the first DrawColor and FillColor
// write nothing. DrawColorBack still gives the real background, white, which makes the next
// DrawColor differ and select MonoColor again; the last one matches and is silent.
TEST_F(StateRecordsTest, MonoColourReplacesEveryColourOnce) {
    common.MonoColorSet = true;
    common.MonoColor = RGB(0, 0, 255);
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.DrawColor(RGB(1, 2, 3));
    records.FillColor(RGB(1, 2, 3));
    records.DrawColorBack();
    records.DrawColor(RGB(4, 5, 6));
    records.DrawColor(RGB(7, 8, 9));
    EXPECT_EQ((Lines{
                  "PEN cosmetic style=00000 w=0 rgb=ffffff",
                  "PEN cosmetic style=00000 w=0 rgb=ff0000",
              }),
              out.Take())
        << "the pen and brush already in MonoColor are not made again";
}

TEST_F(StateRecordsTest, HiddenLayersStepOverStateRecordsButNotPenOrFillModeOrBrackets) {
    // Maps layer 4 to hidden.
    common.Layers = {{4, false}};
    common.UsePenTable = true;
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.Layer(4);
    EXPECT_FALSE(records.State().LayerVisible);
    records.DrawColor(RGB(1, 2, 3));
    records.LineWidth(9);
    records.FillStyle(0, 0);
    records.Pen(3);
    records.PolyFillMode(1);
    records.VectorTextStart();
    // The colour, width and fill style records leave no output while the layer is hidden. The fill
    // mode gets through, and the text bracket is still tracked, so its end finds a matching start
    // whatever the layer does.
    EXPECT_EQ(Lines{"POLYFILL 1"}, out.Take());
    EXPECT_EQ(-1, records.State().Pen);
    EXPECT_TRUE(records.State().InVectorText);
    records.Layer(5);
    EXPECT_TRUE(records.State().LayerVisible) << "a layer not in the map";
}

// A pen table with pen 1 (style 2, width 0.5, colour red) and pen 2 (style 12, width -1.0 =
// none, colour -1 = none).
ComPtr<IKqPenTable> SamplePens() {
    auto table = test::Create<IKqPenTable>(CLSID_KqPenTable);
    EXPECT_EQ(S_OK, table->AddPen(1, 2, 0.5, RGB(255, 0, 0)));
    EXPECT_EQ(S_OK, table->AddPen(2, 12, -1.0, -1));
    return table;
}

// Table widths become device pixels through DeviceDPI (600) and PenTableScale, cut to a whole
// number only at the end. 0.5 mm is 0.5 / 25.4 * 600 = 11.8, so 11; at scale 2 it is 23.6, so 23
// and not 22. In inches 0.5 * 600 is 300.
TEST_F(StateRecordsTest, PenTableWidthsAreMillimetresOrInches) {
    struct Case {
        const char* label;
        int measurement;  // -1: no "Measurement"; else its VT_BOOL value
        double scale;
        int32_t width;
    };
    const Case cases[] = {
        {"no Measurement: millimetres", -1, 1.0, 11},
        {"Measurement TRUE", VARIANT_TRUE, 1.0, 11},
        {"Measurement TRUE, scale 2", VARIANT_TRUE, 2.0, 23},
        {"Measurement FALSE: inches", VARIANT_FALSE, 1.0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = SamplePens();
        if (c.measurement != -1) {
            UniqueVariant v;
            v.Ptr()->vt = VT_BOOL;
            v.Ptr()->boolVal = static_cast<VARIANT_BOOL>(c.measurement);
            ASSERT_EQ(S_OK, table->PutAttribute(const_cast<BSTR>(L"Measurement"), v.Get(), 0));
        }
        common.PenTable = table;
        common.UsePenTable = true;
        common.PenTableScale = c.scale;
        VectorStateRecords records(common, VectorBlockKind::Long, out);
        records.SetUp();
        records.Pen(1);
        EXPECT_EQ(c.width, records.State().PenWidth);
        // A pen with a table colour selects the brush as well as the pen, brush first, both in
        // that colour.
        EXPECT_EQ((Lines{"BRUSH solid rgb=0000ff",
                         "PEN geometric style=1000" + std::string("2") + " w=" + std::to_string(c.width) +
                             " rgb=0000ff"}),
                  out.Take());
        common.PenTable.Reset();
    }
}

// Records and the pen table keep separate values. While pen 1 is in force, records store their
// values silently; they come out when a pen lacks that property. The table's width of 11 also
// shows that the descriptor's scale of 2 does not apply to table widths, while a record's width 5
// becomes 10.
TEST_F(StateRecordsTest, ATableColourHoldsUntilAPenWithoutOne) {
    Scale(2.0);
    common.PenTable = SamplePens();
    common.UsePenTable = true;
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.DrawColor(RGB(0, 0, 255));
    records.LineWidth(2);
    records.LineStyle(1);
    records.Pen(1);
    // Stored, not drawn: this green and the width 5 below first appear when pen 2 is selected, and
    // the style 3 when pen 9 is.
    records.DrawColor(RGB(0, 255, 0));
    records.LineWidth(5);
    records.LineStyle(3);
    records.LineStipple(1, 0xFF00FF00u);
    records.LineDash(std::vector<double>{3.0, 1.0});
    records.FillColor(RGB(9, 9, 9));
    Lines lines = out.Take();
    EXPECT_EQ((Lines{
                  "PEN cosmetic style=00000 w=0 rgb=ff0000",
                  "PEN geometric style=10000 w=4 rgb=ff0000",
                  "PEN geometric style=10001 w=4 rgb=ff0000",
                  "BRUSH solid rgb=0000ff",
                  "PEN geometric style=10002 w=11 rgb=0000ff",
              }),
              lines)
        << "colour, width and style records change nothing while the table's are in force";
    EXPECT_FALSE(common.DashMode) << "stipples and dashes yield to the table's style";

    // Pen 2 does have a style, so it overrides the stored style 3 even though 12 turns into solid.
    // The brush takes the pen's colour, green, not the RGB(9, 9, 9) of the FillColor record.
    records.Pen(2);
    EXPECT_EQ((Lines{
                  "BRUSH solid rgb=00ff00",
                  "PEN geometric style=10000 w=10 rgb=00ff00",
              }),
              out.Take())
        << "pen 2 has a style above 8 (solid) and no width or colour: the records' width and colour";
    // An unknown pen leaves no table style, so the recorded style 3 finally shows (10003), with
    // the recorded width and colour.
    records.Pen(9);
    EXPECT_EQ(-1, records.State().TableStyle) << "an unknown pen gives none";
    EXPECT_EQ((Lines{"BRUSH solid rgb=00ff00", "PEN geometric style=10003 w=10 rgb=00ff00"}), out.Take());
    // With no table colour in force, a colour record makes a pen at once again.
    records.DrawColor(RGB(1, 1, 1));
    EXPECT_EQ(Lines{"PEN geometric style=10003 w=10 rgb=010101"}, out.Take());
}

TEST_F(StateRecordsTest, PenWithoutUsePenTableOrInsideAVectorTextBracketSelectsNoPen) {
    common.PenTable = SamplePens();
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.Pen(1);
    EXPECT_EQ(-1, records.State().Pen);
    EXPECT_TRUE(out.Take().empty());

    common.UsePenTable = true;
    // With this off, the text bracket drops the current pen and blocks Pen records until it ends.
    // VectorTextStart resets both the pen number and its width.
    common.PenTableTextApply = false;
    records.Pen(1);
    EXPECT_EQ(1, records.State().Pen);
    records.VectorTextStart();
    EXPECT_TRUE(records.State().TextPenOff);
    EXPECT_EQ(-1, records.State().Pen);
    EXPECT_EQ(0, records.State().PenWidth);
    // Throws away the lines of the pen and the bracket, so the next check sees only what the
    // blocked Pen(1) writes: nothing.
    out.Take();
    records.Pen(1);
    EXPECT_EQ(-1, records.State().Pen);
    EXPECT_TRUE(out.Take().empty());
    records.VectorTextEnd();
    EXPECT_FALSE(records.State().TextPenOff);
    records.Pen(1);
    EXPECT_EQ(1, records.State().Pen);
}

TEST_F(StateRecordsTest, LineWeightsCountOnlyWithUseLineWeightsAndNoPenTable) {
    struct Case {
        const char* label;
        bool weights, pen_table;
        int32_t weight;
        const char* expected;  // null: nothing
    };
    // The weight counts in hundredths of a millimetre: 35 at 600 dpi is 0.35 / 25.4 * 600 = 8.3,
    // so 8 pixels. A negative weight is still obeyed, as width 0, and makes a cosmetic pen.
    // Without UseLineWeights, or with a pen table in use, the record writes nothing at all.
    const Case cases[] = {
        {"35 at 600 dpi", true, false, 35, "PEN geometric style=10000 w=8 rgb=000000"},
        {"negative is 0", true, false, -35, "PEN cosmetic style=00000 w=0 rgb=000000"},
        {"without UseLineWeights", false, false, 35, nullptr},
        {"with UsePenTable", true, true, 35, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        common.UseLineWeights = c.weights;
        common.UsePenTable = c.pen_table;
        VectorStateRecords records(common, VectorBlockKind::Long, out);
        records.SetUp();
        records.LineWeight(c.weight);
        EXPECT_EQ(c.expected ? Lines{c.expected} : Lines{}, out.Take());
    }
}

TEST_F(StateRecordsTest, StipplesAndDashesSetTheRunsAndASolidPen) {
    Scale(2.0);
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.LineStyle(PS_DOT);
    // At scale 2 the lengths become 6, 0.4 and -8. The short one is raised to one pixel and the
    // negative one loses its sign. The pen goes from dotted to solid, as the pattern now lies in
    // DashList and not in the pen's style.
    records.LineDash(std::vector<double>{3.0, 0.2, -4.0});
    EXPECT_TRUE(common.DashMode);
    EXPECT_EQ((std::vector<int32_t>{6, 1, 8}), std::vector<int32_t>(common.DashList, common.DashList + common.DashCount))
        << "mapped lengths, at least one pixel";
    // A line style ends dash mode, even when the style is solid and the pen already was.
    records.LineStyle(PS_SOLID);
    EXPECT_FALSE(common.DashMode);
    // Each run of 8 bits times factor 2 is 16; mapping by the descriptor as well would have given
    // 32.
    records.LineStipple(2, 0xFF00FF00u);
    EXPECT_EQ((std::vector<int32_t>{16, 16, 16, 16}),
              std::vector<int32_t>(common.DashList, common.DashList + common.DashCount))
        << "stipple runs are device pixels, not mapped";
    std::vector<double> many(40, 1.0);
    // A dash record is cut to 32 entries, the rest being dropped. A stipple can reach 33 because
    // of its leading 0, so the two limits are not the same.
    records.LineDash(many);
    EXPECT_EQ(32, common.DashCount);
    EXPECT_EQ((Lines{
                  "PEN cosmetic style=00002 w=1 rgb=000000",
                  "PEN cosmetic style=00000 w=0 rgb=000000",
                  "PEN cosmetic style=00000 w=0 rgb=000000",
                  "PEN cosmetic style=00000 w=0 rgb=000000",
                  "PEN cosmetic style=00000 w=0 rgb=000000",
              }),
              out.Take());
}

TEST_F(StateRecordsTest, FillStylesAndPatterns) {
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    records.FillColor(RGB(0, 0, 255));
    // 16 bytes are just enough for 8x8, at two bytes a row. The 8x9 pattern further down needs 18
    // and is refused.
    const std::vector<uint8_t> bits(16, 0xAA);
    // Slot 2 is still empty here, so style 3 falls back to a solid brush in the current fill
    // colour. The same call after the definition selects the pattern.
    records.FillStyle(3, 2);
    records.DefineFillPattern(2, 8, 8, bits);
    records.FillStyle(3, 2);
    records.FillStyle(2, HS_CROSS);
    records.FillStyle(0, 9);
    records.FillStyle(5, 0);
    records.FillStyle(3, 8);
    // A slot number out of range is ignored: no line is written, not even an "empty" one.
    records.DefineFillPattern(9, 8, 8, bits);
    // A refused definition also clears what the slot held, so the FillStyle after it gives a solid
    // brush and not the earlier 8x8 pattern.
    records.DefineFillPattern(2, 8, 9, bits);
    records.FillStyle(3, 2);
    records.DefineFillPattern(3, 0, 8, bits);
    EXPECT_EQ((Lines{
                  "BRUSH solid rgb=ff0000",
                  "BRUSH solid rgb=ff0000",
                  "PATTERN 2 8x8 bytes=16",
                  "BRUSH pattern=2 rgb=ff0000 colors",
                  "BRUSH hatch=4 rgb=ff0000",
                  "BRUSH solid rgb=ff0000",
                  "BRUSH solid rgb=ff0000",
                  "PATTERN 2 empty",
                  "BRUSH solid rgb=ff0000",
                  "PATTERN 3 empty",
              }),
              out.Take())
        << "an empty slot gives a solid brush; a pattern too big for its bytes is refused";

    VectorStateRecords double_records(common, VectorBlockKind::Double, out);
    // Puts the fill colour in `common` back to black, which is why the pattern brush below is
    // 000000 and not the blue left by the Long records.
    double_records.SetUp();
    double_records.DefineFillPattern(0, 8, 8, bits);
    double_records.FillStyle(3, 0);
    EXPECT_EQ((Lines{"PATTERN 0 8x8 bytes=16", "BRUSH pattern=0 rgb=000000"}), out.Take())
        << "the double block sets no pattern colours";
}

int Dpi72(HDC, int index) { return index == LOGPIXELSX ? 72 : 0; }
int Dpi192(HDC, int index) { return index == LOGPIXELSX ? 192 : 0; }
int Dpi0(HDC, int) { return 0; }

TEST_F(StateRecordsTest, PatternsShrinkWithTheDeviceButNeverGrow) {
    struct Case {
        const char* label;
        DeviceCapsFunction caps;
        double scale;
        const char* expected;
    };
    // The size is pattern size * scale * 96 / dpi, cut to a whole number, at least 4 and never
    // above the original. At 72 dpi and scale 0.6, 8 * 0.6 * 96 / 72 = 6.4 gives 6. At 72 dpi and
    // scale 1 it would be 10.7, so the pattern stays 8x8. A resolution of 0 also leaves it as it
    // is.
    const Case cases[] = {
        {"96 dpi, scale 1", nullptr, 1.0, "PATTERN 1 8x8 bytes=16"},
        {"96 dpi, scale 0.5", nullptr, 0.5, "PATTERN 1 8x8 bytes=16 shrink=4x4"},
        {"96 dpi, scale 0.25: at least 4", nullptr, 0.25, "PATTERN 1 8x8 bytes=16 shrink=4x4"},
        {"72 dpi does not divide by zero", &Dpi72, 1.0, "PATTERN 1 8x8 bytes=16"},
        {"72 dpi, scale 0.6", &Dpi72, 0.6, "PATTERN 1 8x8 bytes=16 shrink=6x6"},
        {"192 dpi, scale 1", &Dpi192, 1.0, "PATTERN 1 8x8 bytes=16 shrink=4x4"},
        {"a device without a resolution", &Dpi0, 1.0, "PATTERN 1 8x8 bytes=16"},
    };
    const std::vector<uint8_t> bits(16, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scale(c.scale);
        common.Hdc = GetDC(nullptr);
        // The replaced function is global to the process, so the old one is kept and put back. A
        // null `caps` stands for a plain 96 dpi device, at which only the descriptor's scale
        // matters.
        const DeviceCapsFunction previous = SetDeviceCapsFunction(c.caps ? c.caps : [](HDC, int index) {
            return index == LOGPIXELSX ? 96 : 0;
        });
        VectorStateRecords records(common, VectorBlockKind::Long, out);
        records.SetUp();
        records.DefineFillPattern(1, 8, 8, bits);
        // Can be restored before the check, because the shrunk size is worked out while the
        // pattern is being defined.
        SetDeviceCapsFunction(previous);
        ReleaseDC(nullptr, common.Hdc);
        // The fixture's `common` lives on after the loop turn and must not keep a released handle.
        common.Hdc = nullptr;
        EXPECT_EQ(Lines{c.expected}, out.Take());
    }
}

// Copies the raw bytes of a struct as a record would carry them. A size smaller than the struct
// makes a record that ends early.
std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

TEST_F(StateRecordsTest, FontsAreMappedAndTurnedByTheTextAngle) {
    Scale(2.0);
    LOGFONTA narrow{};
    narrow.lfHeight = -12;
    narrow.lfWidth = 5;
    narrow.lfEscapement = 900;
    std::strcpy(narrow.lfFaceName, "Courier New");
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    // The angle is taken off the font's escapement, both in tenths of a degree: 900 - 100 = 800.
    // It stays in force for the fonts that follow, so a font with no escapement gets -100.
    records.SetTextAngle(100);
    records.LogFont(Bytes(&narrow, sizeof narrow));
    EXPECT_TRUE(records.TextDrawn());
    narrow.lfHeight = 0;
    // Fills all 32 characters and leaves no NUL; the selected face must come out as 31 characters
    // and a terminator.
    std::memset(narrow.lfFaceName, 'x', sizeof narrow.lfFaceName);
    records.LogFont(Bytes(&narrow, sizeof narrow));
    // Eight bytes cover just lfHeight and lfWidth. The width still maps to 10, while the
    // escapement and the face read as zero.
    records.LogFont(Bytes(&narrow, 8));
    EXPECT_EQ((Lines{
                  "FONT h=-24 w=10 esc=800 face=Courier New",
                  "FONT h=1 w=10 esc=800 face=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                  "FONT h=1 w=10 esc=-100 face=",
              }),
              out.Take())
        << "a height of 0 maps to 1; a face without its NUL is cut; missing bytes count as zero";

    Scale(0.1);
    // The Double block reads its font records as LOGFONTW, the Long block as LOGFONTA, so the
    // bytes must match the kind of records object they are given to.
    LOGFONTW wide{};
    wide.lfHeight = 35;
    std::memcpy(wide.lfFaceName, L"Arial", sizeof(L"Arial"));
    VectorStateRecords double_records(common, VectorBlockKind::Double, out);
    double_records.SetUp();
    double_records.LogFont(Bytes(&wide, sizeof wide));
    EXPECT_FALSE(double_records.TextDrawn()) << "height 3 is too small for the double block";
    // Only the size of the height counts, not its sign: -40 at 0.1 gives -4, which is large enough
    // where 3 was not. The font is selected in both cases; TextDrawn() alone says whether text is
    // to be drawn.
    wide.lfHeight = -40;
    double_records.LogFont(Bytes(&wide, sizeof wide));
    EXPECT_TRUE(double_records.TextDrawn());
    EXPECT_EQ((Lines{"FONT h=3 w=0 esc=0 face=Arial", "FONT h=-4 w=0 esc=0 face=Arial"}), out.Take());

    Scale(0.01);
    VectorStateRecords long_records(common, VectorBlockKind::Long, out);
    long_records.SetUp();
    // -12 * 0.01 = -0.12 is cut to 0 and turns the text off. A record whose own height is 0 is
    // another case and gets height 1, as above.
    narrow.lfHeight = -12;
    long_records.LogFont(Bytes(&narrow, sizeof narrow));
    EXPECT_FALSE(long_records.TextDrawn()) << "a mapped height that truncates to 0";
}

TEST_F(StateRecordsTest, CompareModeIgnoresDrawModes) {
    common.CompareMode = true;
    VectorStateRecords records(common, VectorBlockKind::Long, out);
    records.SetUp();
    // In compare mode the record is dropped before it reaches the output, so no ROP2 line appears.
    records.DrawMode(6);
    EXPECT_TRUE(out.Take().empty());
}

}  // namespace
