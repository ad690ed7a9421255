// The text entries: measuring in the measuring context (by relations, since metrics depend on
// the installed fonts), the kept widths and tab stops, the error-carry spacing, controls applied
// to a context, the shapes' brush switching, and the replay into the text sink and into a
// table's cell operations.
#include "textblocks/text_control.h"
#include "textblocks/text_shape.h"
#include "textblocks/text_string.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/recording_save_sink.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Exercises text entries from construction to output. An entry measures itself in the context it
// is constructed with, and its bounds stay as they were even if the context's font changes later.
// Draw and DrawInCell then apply it to a context, while SaveToTextSink and SaveToTableSink replay
// its stored values as append calls that a recording sink logs as lines. Controls alter the state
// that later entries measure and draw with, so the order of entries matters. Expected sizes are
// worked out from the live font metrics, since the installed fonts vary.
struct Metrics {
    TEXTMETRICW tm;
    long width;
};

// The context's metrics and the extent of text in it, as the entries measure.
Metrics Measure(CTextDrawContext& c, const wchar_t* text) {
    Metrics m{};
    GetTextMetricsW(c.Dc, &m.tm);
    // The extent call packs the width into the low word and the height into the high word. With no
    // stops given, tabs fall on the system's default spacing.
    m.width = LOWORD(GetTabbedTextExtentW(c.Dc, text, static_cast<int>(wcslen(text)), 0, nullptr)) + m.tm.tmOverhang;
    return m;
}

// The tests treat right and bottom as inclusive, so a box of width w starting at x ends at x + w -
// 1. A failing GetBounds is reported without stopping the test.
RECT BoundsOf(CTextEntry& e) {
    long l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(S_OK, e.GetBounds(&l, &t, &r, &b));
    return RECT{l, t, r, b};
}

// The context is set up without a descriptor, so its scale is 1 and entries are measured in the
// default font unless a test changes it.
class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, context_.Setup(nullptr, nullptr)); }

    CTextDrawContext context_;
};

TEST(TextEntryCarry, WidthsAreScaledWithAnErrorCarry) {
    const long widths[] = {10, 10, 10};
    INT out[3] = {};
    // The fraction lost by each truncation is added to the next product: 4.5 gives 4 and leaves
    // 0.5, then 4.5 + 0.5 gives 5 and leaves nothing, then 4 again. Truncating each width alone
    // would give 4, 4, 4 and let the text drift short.
    ScaleWithCarry(widths, 3, 0.45, out);
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(5, out[1]);
    EXPECT_EQ(4, out[2]);
    const long stops[] = {7, 7, 7, 7};
    INT tabs[4] = {};
    // Each product is 10.5, so the results alternate between 10 and 11 and their sum of 42 is
    // exactly 28 x 1.5.
    ScaleWithCarry(stops, 4, 1.5, tabs);
    EXPECT_EQ(10, tabs[0]);
    EXPECT_EQ(11, tabs[1]);
    EXPECT_EQ(10, tabs[2]);
    EXPECT_EQ(11, tabs[3]);
}

TEST_F(TextEntryTest, AStandardTextIsMeasuredFromItsBaseLine) {
    CTextStandard e(context_, 100, 200, L"Kitchen", 7);
    ASSERT_EQ(S_OK, e.Status);
    const Metrics m = Measure(context_, L"Kitchen");
    const RECT b = BoundsOf(e);
    EXPECT_EQ(100, b.left);
    EXPECT_EQ(100 + m.width - 1, b.right);
    EXPECT_EQ(200 - m.tm.tmAscent, b.top);
    EXPECT_EQ(200 + m.tm.tmHeight - 1 - m.tm.tmAscent, b.bottom);

    struct Case {
        UINT align;
        long top;
    } cases[] = {{TA_TOP, 200}, {TA_BOTTOM, 200 - m.tm.tmHeight}, {TA_BASELINE | TA_CENTER, 200 - m.tm.tmAscent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        // The alignment is read from the device context while the entry is constructed, so it has
        // to be set before that. The last case adds TA_CENTER to the baseline flag and expects the
        // left edge to stay at 100.
        SetTextAlign(context_.Dc, c.align);
        CTextStandard aligned(context_, 100, 200, L"Kitchen", 7);
        const RECT a = BoundsOf(aligned);
        EXPECT_EQ(c.top, a.top);
        EXPECT_EQ(100, a.left) << "the horizontal alignment does not count";
    }
}

TEST_F(TextEntryTest, AWiderTextGivesAWiderBoxAndALargerFontATallerOne) {
    CTextStandard narrow(context_, 0, 0, L"ab", 2);
    CTextStandard wide(context_, 0, 0, L"abababab", 8);
    EXPECT_GT(BoundsOf(wide).right, BoundsOf(narrow).right);
    context_.LogFont.lfHeight = 40;
    ASSERT_TRUE(context_.SelectFont());
    CTextStandard tall(context_, 0, 0, L"ab", 2);
    // The narrow entry is asked for its bounds after the font has changed, and still gives those
    // of the smaller font it was built with.
    EXPECT_GT(BoundsOf(tall).bottom - BoundsOf(tall).top, BoundsOf(narrow).bottom - BoundsOf(narrow).top);
    // The right edge is 5 + 1 - 1, so even an empty text keeps a box one unit wide.
    CTextStandard empty(context_, 5, 5, L"", 0);
    EXPECT_EQ(5, BoundsOf(empty).right) << "a width of 0 counts as 1";
}

TEST_F(TextEntryTest, SpacedTextKeepsAsManyWidthsAsItHasCharacters) {
    const long seven[] = {10, 11, 12, 13, 14, 15, 16};
    // Widths are kept only when there is at least one for each character, and then just the first
    // five. With fewer, none are kept and the entry falls back to the text extent, rather than
    // mixing given and measured widths.
    struct Case {
        const char* label;
        long count;
        const long* widths;
        long kept;
    } cases[] = {
        {"more widths than characters", 7, seven, 5},
        {"exactly as many", 5, seven, 5},
        {"fewer", 3, seven, 0},
        {"none given", 7, nullptr, 0},
        {"a count of 0", 0, seven, 0},
        {"a negative count", -5, seven, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTextSpaced e(context_, 10, 50, L"Hallo", 5, c.count, c.widths);
        ASSERT_EQ(S_OK, e.Status);
        EXPECT_EQ(c.kept, e.CharWidthCount);
        EXPECT_EQ(c.kept != 0, e.CharWidths != nullptr);
        const RECT b = BoundsOf(e);
        if (c.kept) {
            for (long i = 0; i < c.kept; ++i) EXPECT_EQ(seven[i], e.CharWidths[i]);
            // 10 + 11 + 12 + 13 + 14 is 60, which puts the inclusive right edge at 69.
            EXPECT_EQ(10 + 60 - 1, b.right) << "the kept widths' sum is the width";
        } else {
            EXPECT_EQ(10 + Measure(context_, L"Hallo").width - 1, b.right) << "measured by the text extent";
        }
    }
}

TEST_F(TextEntryTest, TabbedTextKeepsItsTabStopsAndMeasuresWithThem) {
    const long stops[] = {200};
    CTextTabbed with(context_, 0, 0, L"a\tb", 3, 0, 1, stops);
    // The stops are passed but their count is 0, so the array is ignored and the tab uses the
    // default spacing, which stays well short of 200 in this small font.
    CTextTabbed without(context_, 0, 0, L"a\tb", 3, 0, 0, stops);
    EXPECT_EQ(1, with.TabStopCount);
    EXPECT_EQ(200, with.TabStops[0]);
    EXPECT_EQ(0, without.TabStopCount);
    EXPECT_EQ(nullptr, without.TabStops);
    EXPECT_GT(BoundsOf(with).right, 200) << "the tab reaches the stop at 200";
    EXPECT_LT(BoundsOf(without).right, 200);
}

TEST_F(TextEntryTest, TextWithEscapementIsTurnedAboutTheStartOfItsBaseLine) {
    CTextStandard flat(context_, 50, 60, L"Stair", 5);
    const RECT u = BoundsOf(flat);
    // Escapement is given in tenths of a degree, so 900 is a quarter turn. The font must be
    // selected again before the entry is built, as measuring uses the selected font.
    context_.LogFont.lfEscapement = 900;
    ASSERT_TRUE(context_.SelectFont());
    CTextStandard up(context_, 50, 60, L"Stair", 5);
    const RECT r = BoundsOf(up);
    // A quarter turn counter-clockwise on the screen (minus 90 degrees in y-down coordinates):
    // the box's top edge becomes its left, its right end its top, and the turn centre (the base
    // line's start) stays in the box as its bottom.
    TEXTMETRICW tm{};
    GetTextMetricsW(context_.Dc, &tm);
    const long width = u.right - u.left + 1;
    // Relative to the turn centre, a point (dx, dy) moves to (dy, -dx). With an ascent of 9, a
    // height of 11 and a width of 20, the flat box spans dx 0 to 19 and dy -9 to 1, so the turned
    // one runs from 41 to 51 across and from 41 to 60 down.
    EXPECT_EQ(50 + (u.top - 60), r.left);
    EXPECT_EQ(50 + (u.bottom - 60), r.right);
    EXPECT_EQ(60 - (width - 1), r.top);
    EXPECT_EQ(60, r.bottom);
    EXPECT_EQ(tm.tmAscent, 60 - u.top);
}

TEST_F(TextEntryTest, TextMeasuredWithoutADeviceContextKeepsTheEmptyBounds) {
    context_.Restore();
    const long widths[] = {5, 5, 5};
    // The widths would be enough to add up, yet without a device context no bounds are computed.
    // Construction still succeeds, and the right edge lying left of the left edge marks the box as
    // empty.
    CTextSpaced e(context_, 10, 10, L"abc", 3, 3, widths);
    ASSERT_EQ(S_OK, e.Status);
    const RECT b = BoundsOf(e);
    EXPECT_EQ(1, b.left);
    EXPECT_EQ(1, b.top);
    EXPECT_EQ(-1, b.right);
    EXPECT_EQ(-1, b.bottom);
}

TEST_F(TextEntryTest, GetTextCopiesTheTextOrGivesANullString) {
    // The length argument counts, not the first null character, so the embedded null and the
    // letter after it must both survive the copy.
    CTextStandard e(context_, 0, 0, L"ab\0c", 4);
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, e.GetText(&text));
    const com::UniqueBstr owned(text);
    ASSERT_TRUE(text);
    EXPECT_EQ(4u, SysStringLen(text));
    EXPECT_EQ(L'c', text[3]);
    CTextStandard none(context_, 0, 0, nullptr, 0);
    // The pointer starts out as a non-null value so that the test can tell a cleared result from
    // an untouched one.
    BSTR null_text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, none.GetText(&null_text));
    EXPECT_EQ(nullptr, null_text);
    CTextControl control(TC_TEXT_COLOR, 0);
    EXPECT_EQ(E_NOTIMPL, control.GetText(&text));
    CTextPoint point(0, 0);
    long l;
    EXPECT_EQ(E_NOTIMPL, point.GetBounds(&l, &l, &l, &l));
}

TEST_F(TextEntryTest, ControlsChangeTheContextsState) {
    context_.ScaleX = 0.5;
    context_.ScaleY = 0.1;
    struct Case {
        long type;
        long value;
        long LOGFONTW::*field;
        long expected;
    } longs[] = {
        {TC_FONT_HEIGHT, 100, &LOGFONTW::lfHeight, 10},
        {TC_FONT_HEIGHT, 10, &LOGFONTW::lfHeight, 2},
        {TC_FONT_HEIGHT, -12, &LOGFONTW::lfHeight, -2},
        {1, 15, &LOGFONTW::lfWidth, 7},
        {2, 450, &LOGFONTW::lfEscapement, 450},
        {3, 300, &LOGFONTW::lfOrientation, 300},
        {4, 700, &LOGFONTW::lfWeight, 700},
    };
    for (const Case& c : longs) {
        SCOPED_TRACE(c.type);
        CTextControl(c.type, c.value).Draw(context_);
        EXPECT_EQ(c.expected, context_.LogFont.*c.field);
    }
    CTextControl(5, 0x101).Draw(context_);
    EXPECT_EQ(1, context_.LogFont.lfItalic) << "the low byte";
    CTextControl(12, 0x231).Draw(context_);
    EXPECT_EQ(0x31, context_.LogFont.lfPitchAndFamily);
    std::unique_ptr<CTextControl> face(CTextControl::NewFaceName(L"Liberation Serif Extra Long Name Here", 37));
    face->Draw(context_);
    EXPECT_EQ(31u, wcslen(context_.LogFont.lfFaceName)) << "at most 31 characters";

    LOGFONTW whole{};
    whole.lfHeight = 40;
    whole.lfWidth = 20;
    whole.lfWeight = 300;
    wcscpy(whole.lfFaceName, L"Courier New");
    std::unique_ptr<CTextControl> font(CTextControl::NewLogFont(whole));
    font->Draw(context_);
    EXPECT_EQ(4, context_.LogFont.lfHeight);
    EXPECT_EQ(10, context_.LogFont.lfWidth);
    EXPECT_EQ(300, context_.LogFont.lfWeight);
    EXPECT_STREQ(L"Courier New", context_.LogFont.lfFaceName);
    LOGFONTW selected{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(context_.Dc, OBJ_FONT), sizeof selected, &selected));
    EXPECT_EQ(4, selected.lfHeight) << "the font is re-made";

    CTextControl(TC_TEXT_COLOR, 0x7F112233).Draw(context_);
    EXPECT_EQ(0x112233u, GetTextColor(context_.Dc));
    CTextControl(TC_TEXT_ALIGNMENT, TA_TOP | TA_RIGHT).Draw(context_);
    EXPECT_EQ(static_cast<UINT>(TA_TOP | TA_RIGHT), GetTextAlign(context_.Dc));
    CTextControl(TC_DRAW_COLOR, RGB(1, 2, 3)).Draw(context_);
    EXPECT_EQ(RGB(1, 2, 3), context_.LogPen.lopnColor);
    CTextControl(TC_FILL_COLOR, RGB(4, 5, 6)).Draw(context_);
    EXPECT_EQ(RGB(4, 5, 6), context_.LogBrush.lbColor);
    CTextControl(TC_LINE_STYLE, PS_DASH).Draw(context_);
    EXPECT_EQ(static_cast<UINT>(PS_DASH), context_.LogPen.lopnStyle);
    CTextControl(TC_LINE_WIDTH, 9).Draw(context_);
    EXPECT_EQ(4, context_.LogPen.lopnWidth.x) << "truncation of 9 x 0.5";
    LOGPEN pen{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(context_.Dc, OBJ_PEN), sizeof pen, &pen));
    EXPECT_EQ(static_cast<UINT>(PS_DASH), pen.lopnStyle);
    EXPECT_EQ(RGB(1, 2, 3), pen.lopnColor);

    HFONT before = context_.Font.Get();
    CTextControl(TC_TEXT_COLOR, 0).DrawInCell(context_, 0, 0, true);
    EXPECT_NE(before, context_.Font.Get()) << "the flag re-makes the font after any control";
    before = context_.Font.Get();
    CTextControl(TC_TEXT_COLOR, 0).Draw(context_);
    EXPECT_EQ(before, context_.Font.Get());
}

TEST_F(TextEntryTest, ALineWidthUnderATurnedDescriptorIsItsTransformedLength) {
    auto descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    ASSERT_EQ(S_OK, descriptor->Rotate(KQ_POST_MULTIPLY, 30.0, 0, 0, 1));
    ASSERT_EQ(S_OK, descriptor->Scale(KQ_POST_MULTIPLY, 2.0, 2.0, 1.0));
    HDC dc = CreateCompatibleDC(nullptr);
    {
        // The inner block ends the context's use of the device context before DeleteDC is called
        // on it.
        CTextDrawContext turned;
        ASSERT_EQ(S_OK, turned.Setup(descriptor.Get(), dc));
        ASSERT_FALSE(turned.Simple);
        // A turned context keeps ScaleX at 1, so using that scale would give 4. The width has to
        // go through the descriptor's matrix, where the rotation keeps the length and the scaling
        // doubles it.
        CTextControl(TC_LINE_WIDTH, 4).Draw(turned);
        // (4 / 1.41421356, 4 / 1.41421356) is a vector of length 4 (a little over), scaled by 2.
        EXPECT_EQ(8, turned.LogPen.lopnWidth.x);
    }
    DeleteDC(dc);
}

TEST_F(TextEntryTest, ARectangleSwitchesTheBrushStyleOnlyWhenTheFillChanges) {
    HDC dc = context_.Dc;
    CTextRectangle hollow(0, 0, 10, 10, VARIANT_FALSE);
    CTextRectangle filled(0, 0, 10, 10, VARIANT_TRUE);
    hollow.Draw(context_);
    HBRUSH brush = context_.Brush.Get();
    EXPECT_EQ(static_cast<UINT>(BS_NULL), context_.LogBrush.lbStyle);
    filled.Draw(context_);
    EXPECT_EQ(static_cast<UINT>(BS_SOLID), context_.LogBrush.lbStyle);
    EXPECT_NE(brush, context_.Brush.Get());
    brush = context_.Brush.Get();
    CTextRoundedRectangle(0, 0, 10, 10, 2, 2, -5).Draw(context_);
    EXPECT_EQ(brush, context_.Brush.Get()) << "two filled in a row re-make nothing; any value but 0 fills";
    EXPECT_EQ(brush, GetCurrentObject(dc, OBJ_BRUSH));
}

TEST_F(TextEntryTest, EntriesReplayIntoTheTextSinkAndTheCellOperations) {
    // One recorder serves both routes: the text sink is an interface queried from it, and the cell
    // operations are called on the object itself. Both write to the shared log in call order.
    auto log = std::make_shared<test::SaveLog>();
    auto tree = test::RecordingSaveSink::Create(log);
    auto* recorder = static_cast<test::RecordingSaveSink*>(tree.Get());
    ComPtr<IKqTextBlockSaveSink> sink;
    ASSERT_EQ(S_OK, tree.As(&sink));

    const long widths[] = {4, 5, 6, 7};
    const long stops[] = {50, 90};
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = 700;
    wcscpy(font.lfFaceName, L"Arial");
    std::vector<std::unique_ptr<CTextEntry>> entries;
    entries.emplace_back(new CTextControl(TC_FONT_HEIGHT, 12));
    entries.emplace_back(new CTextControl(7, 1));
    entries.emplace_back(CTextControl::NewFaceName(L"Arial", 5));
    entries.emplace_back(new CTextControl(TC_TEXT_COLOR, 0x0000FF));
    entries.emplace_back(CTextControl::NewLogFont(font));
    entries.emplace_back(new CTextControl(TC_TEXT_ALIGNMENT, TA_TOP));
    entries.emplace_back(CTextControl::NewJustification(6, 2));
    entries.emplace_back(new CTextStandard(context_, 10, 20, L"Hall", 4));
    // Four widths are offered for three characters, so the replay is expected to carry only 4, 5
    // and 6, with a count of 3.
    entries.emplace_back(new CTextSpaced(context_, 30, 40, L"abc", 3, 4, widths));
    entries.emplace_back(new CTextTabbed(context_, 50, 60, L"a\tb", 3, 5, 2, stops));
    for (const auto& e : entries) EXPECT_EQ(S_OK, e->SaveToTextSink(sink.Get()));
    // The second pass starts after the first has finished, so the log holds two halves in the same
    // order. The cell half differs only by its row and column prefix.
    for (const auto& e : entries) EXPECT_EQ(S_OK, e->SaveToTableSink(*recorder, 2, 3));
    const Lines text = {
        "AppendFontInfo 0 12",
        "AppendFontInfo 7 1",
        "AppendFontInfo 13 \"Arial\"",
        "AppendTextColor1 0000ff",
        "AppendLogFont 92 h=-12 w=0 esc=0 weight=700 face=Arial",
        "AppendTextAlignment 0",
        "AppendTextJustification 6,2",
        "AppendStandardText 10,20 \"Hall\"",
        "AppendSpacedText 30,40 \"abc\" 3 [4,5,6]",
        "AppendTabbedText 50,60 \"a\tb\" 5 2 [50,90]",
    };
    // This has to stop the test on a mismatch, since the loop indexes both halves of the log.
    ASSERT_EQ(2 * text.size(), log->lines.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(text[i], log->lines[i]);
        EXPECT_EQ("Cell 2,3 " + text[i], log->lines[text.size() + i]);
    }

    log->lines.clear();
    std::vector<std::unique_ptr<CTextEntry>> shapes;
    shapes.emplace_back(new CTextControl(TC_DRAW_COLOR, 0x102030));
    shapes.emplace_back(new CTextControl(TC_FILL_COLOR, 0x405060));
    shapes.emplace_back(new CTextControl(TC_LINE_STYLE, PS_DOT));
    shapes.emplace_back(new CTextControl(TC_LINE_WIDTH, 3));
    shapes.emplace_back(new CTextPoint(1, 2));
    shapes.emplace_back(new CTextLine(1, 2, 3, 4));
    shapes.emplace_back(new CTextRectangle(1, 2, 3, 4, VARIANT_TRUE));
    shapes.emplace_back(new CTextRoundedRectangle(1, 2, 3, 4, 5, 6, VARIANT_FALSE));
    for (const auto& e : shapes) EXPECT_EQ(S_OK, e->SaveToTextSink(sink.Get()));
    // The fill flag is replayed as the VARIANT_BOOL it was given, so true appears as -1.
    EXPECT_EQ((Lines{"AppendDrawColor2 102030", "AppendFillColor2 405060", "AppendLineStyle 2", "AppendLineWidth 3",
                     "AppendPoint 1,2", "AppendLine 1,2 3,4", "AppendRectangle 1,2 3,4 filled=-1",
                     "AppendRoundedRectangle 1,2 3,4 r=5,6 filled=0"}),
              log->lines);
    log->lines.clear();
    // The first four shapes are controls for drawing state, which a table refuses with E_FAIL. The
    // point answers E_NOTIMPL instead, and none of the refused calls may leave a line in the log.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(E_FAIL, shapes[i]->SaveToTableSink(*recorder, 0, 0)) << i;
    EXPECT_EQ(E_NOTIMPL, shapes[4]->SaveToTableSink(*recorder, 0, 0)) << "a table holds no shapes";
    EXPECT_EQ(E_FAIL, CTextControl(22, 0).SaveToTextSink(sink.Get())) << "a type outside the table";
    EXPECT_EQ(E_FAIL, CTextControl(-1, 0).SaveToTableSink(*recorder, 0, 0));
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(TextEntryTest, AnEntryWhoseConstructionFailedDrawsNothingAndSavesAsUnexpected) {
    auto log = std::make_shared<test::SaveLog>();
    auto tree = test::RecordingSaveSink::Create(log);
    ComPtr<IKqTextBlockSaveSink> sink;
    ASSERT_EQ(S_OK, tree.As(&sink));
    CTextStandard e(context_, 0, 0, L"x", 1);
    // Status is overwritten by hand to stand for a failed construction. Both save routes must
    // check it before they call the sink, which the empty log confirms.
    e.Status = E_OUTOFMEMORY;
    EXPECT_EQ(E_UNEXPECTED, e.SaveToTextSink(sink.Get()));
    EXPECT_EQ(E_UNEXPECTED, e.SaveToTableSink(*static_cast<test::RecordingSaveSink*>(tree.Get()), 0, 0));
    CTextControl c(TC_TEXT_COLOR, 5);
    c.Status = E_FAIL;
    EXPECT_EQ(E_UNEXPECTED, c.SaveToTextSink(sink.Get()));
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(TextEntryTest, InACellTheTextMovesByTheCellsCornerAndTheFontMayBeMadeAgain) {
    auto descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    RECT clip{0, 0, 999, 999};
    ASSERT_EQ(S_OK, descriptor->SetClipRect(KQ_RECT_DEST, &clip));
    CTextStandard text(context_, 5, 6, L"x", 1);
    const long widths[] = {7};
    CTextSpaced spaced(context_, 1, 2, L"y", 1, 1, widths);
    test::EmfRecorder recorder;
    {
        // The entries were measured in the fixture's context but are drawn through this one, which
        // must be gone before the recording is finished below.
        CTextDrawContext cell;
        ASSERT_EQ(S_OK, cell.Setup(descriptor.Get(), recorder.Dc()));
        text.DrawInCell(cell, 100, 200, true);
        spaced.DrawInCell(cell, 10, 20, false);
    }
    // The first FONT line comes from Setup and the second from the flag on the first text. The
    // second text passes false and adds none. The positions are the entry's own plus the cell's
    // corner: 5 + 100 and 6 + 200, then 1 + 10 and 2 + 20.
    EXPECT_EMF_TRACE((Lines{"FONT h=10 w=0 esc=0 weight=400 face=Arial", "FONT h=10 w=0 esc=0 weight=400 face=Arial",
                            "TEXT 105,206 \"x\"", "TEXT 11,22 \"y\""}),
                     test::TraceLinesStartingWith(recorder.Finish(), {"FONT", "TEXT "}));
}

TEST(TextEntryKeys, EveryEntryHasItsOwnKey) {
    // The two points hold identical values, so the key cannot be derived from the content. It must
    // also differ across entry types, and 0 is not used as a key.
    CTextPoint a(0, 0), b(0, 0);
    CTextControl c(TC_TEXT_COLOR, 0);
    EXPECT_NE(0, a.Key);
    EXPECT_NE(a.Key, b.Key);
    EXPECT_NE(b.Key, c.Key);
}

}  // namespace
