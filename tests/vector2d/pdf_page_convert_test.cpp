// PDF page conversion: the parse context's events with their exact sink calls (every paint
// mode, colour spaces, widths and dashes under the matrix, save and restore, curves), the
// first failing sink call ending the conversion, and the whole scripted stream of the stand-in
// library through a double block's save, alone and under a container.
#include "vector2d/pdf_page_convert.h"

#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/pdf_stand_in/pdf_stand_in.h"
#include "tests/support/recording_save_sink.h"
#include "vector2d/kq_vector_block_d.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueVariant;
using Lines = std::vector<std::string>;

// The members depend on each other in order: the sink records into the log, and the context is
// built from the interface queried from the sink, which is why it is created in the constructor
// body. Destruction runs backwards, so the context goes before the sink it calls.
struct Context {
    std::shared_ptr<test::SaveLog> log = std::make_shared<test::SaveLog>();
    ComPtr<IKqSaveSink> sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqVectorBlockDSaveSink> d;
    std::unique_ptr<CPdfParseContext> c;
    Context() {
        EXPECT_EQ(S_OK, sink.As(&d));
        c = std::make_unique<CPdfParseContext>(d.Get());
    }
};

std::string Num(double v) {
    char text[64];
    // 17 significant digits are enough to tell any two doubles apart, so comparing the text
    // compares the exact values.
    snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A two-figure path: a triangle and a square.
void TwoFigures(CPdfParseContext& c) {
    // The triangle is left open with 3 points, while Rectangle starts a figure of its own and
    // stores 5, with the first corner repeated.
    c.MoveTo(0, 0);
    c.LineTo(72, 0);
    c.LineTo(0, 72);
    c.Rectangle(72, 72, 72, 72);
}

TEST(PdfParseContext, PaintModes) {
    // Page units are scaled by 600 / 72 on the way to the sink, so 72 arrives as 600 and the
    // square's far edge at 144 as 1200.
    const std::string tri = "0,0,600,0,0,600";
    const std::string square = "600,600,1200,600,1200,1200,600,1200,600,600";
    // Modes 1 and 4 outline each figure separately. Modes 0, 3, 6 and 8 fill both figures in one
    // call, where "2 3,5 8" means 2 figures of 3 and 5 points, 8 in all; 0 and 3 send fill mode 2,
    // 6 and 8 send fill mode 1. Modes 2, 5 and 7 send the draw colour again, outline, then fill.
    // The remaining modes send nothing.
    const struct {
        int mode;
        Lines expected;
    } cases[] = {
        {1, {"AppendDrawColor 1 2 3", "AppendPolygon 3 " + tri + " false", "AppendPolygon 5 " + square + " false"}},
        {4, {"AppendDrawColor 1 2 3", "AppendPolygon 3 " + tri + " false", "AppendPolygon 5 " + square + " false"}},
        {0, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 2", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {3, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 2", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {6, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 1", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {8, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 1", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {2, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 2", "AppendDrawColor 1 2 3",
             "AppendPolygon 3 " + tri + " false", "AppendPolygon 5 " + square + " false", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {5, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 2", "AppendDrawColor 1 2 3",
             "AppendPolygon 3 " + tri + " false", "AppendPolygon 5 " + square + " false", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {7, {"AppendDrawColor 1 2 3", "AppendPolyFillMode 2", "AppendDrawColor 1 2 3",
             "AppendPolygon 3 " + tri + " false", "AppendPolygon 5 " + square + " false", "AppendFillColor 4 5 6",
             "AppendPolyPolygon 2 3,5 8 " + tri + "," + square + " true"}},
        {9, {}},
        {10, {}},
        {12, {}},
        {-1, {}},
    };
    // Components are cut to whole numbers after multiplying by 255, so a product that rounds to
    // just under 1 would become 0. The small addition keeps each one above its integer.
    const double stroke[3] = {1 / 255.0 + 1e-9, 2 / 255.0 + 1e-9, 3 / 255.0 + 1e-9};
    const double fill[3] = {4 / 255.0 + 1e-9, 5 / 255.0 + 1e-9, 6 / 255.0 + 1e-9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Context x;
        // The first argument selects the colour: false for the stroke, true for the fill.
        x.c->Color(false, stroke, 3, 0);
        x.c->Color(true, fill, 3, 0);
        TwoFigures(*x.c);
        EXPECT_EQ(0, x.c->Paint(c.mode));
        EXPECT_EQ(c.expected, x.log->lines);
        // The path is gone.
        x.log->lines.clear();
        // Holds for the modes that draw nothing as well: they too discard the path, and without a
        // path not even the colour is sent.
        EXPECT_EQ(0, x.c->Paint(1));
        EXPECT_EQ(Lines{}, x.log->lines);
    }
}

TEST(PdfParseContext, OneFigureFills) {
    // A rectangle: closed already, five points.
    Context r;
    // With a single figure the fill goes out as a plain polygon, and no fill mode is sent before
    // it.
    r.c->Rectangle(0, 0, 72, 36);
    r.c->Paint(0);
    EXPECT_EQ((Lines{"AppendDrawColor 0 0 0", "AppendFillColor 0 0 0",
                     "AppendPolygon 5 0,0,600,0,600,300,0,300,0,0 true"}),
              r.log->lines);
    // An open triangle is closed for the fill; modes 2, 5 and 7 outline it first.
    Context t;
    t.c->MoveTo(0, 0);
    t.c->LineTo(72, 0);
    t.c->LineTo(0, 72);
    // The outline keeps the 3 points as drawn, while the fill repeats the first point and so has
    // 4.
    t.c->Paint(5);
    EXPECT_EQ((Lines{"AppendDrawColor 0 0 0", "AppendDrawColor 0 0 0", "AppendPolygon 3 0,0,600,0,0,600 false",
                     "AppendFillColor 0 0 0", "AppendPolygon 4 0,0,600,0,0,600,0,0 true"}),
              t.log->lines);
}

TEST(PdfParseContext, CloseKeepsThePathAndAMoveAloneIsNoStrokedFigure) {
    Context x;
    x.c->MoveTo(0, 0);
    x.c->LineTo(72, 0);
    x.c->LineTo(72, 72);
    // Mode 11 closes the figure, sends nothing and, unlike the other modes, keeps the path for the
    // next paint.
    EXPECT_EQ(0, x.c->Paint(11));
    EXPECT_EQ(Lines{}, x.log->lines);
    // Starts a second figure of one point. The stroke leaves it out, so one polygon is sent, with
    // the closing point from mode 11 as its fourth.
    x.c->MoveTo(10, 10);
    x.c->Paint(1);
    EXPECT_EQ((Lines{"AppendDrawColor 0 0 0", "AppendPolygon 4 0,0,600,0,600,600,0,0 false"}), x.log->lines);
    // Lines and curves without a path are ignored.
    Context none;
    none.c->LineTo(1, 1);
    none.c->Lines(1, 1, 2, 2);
    none.c->Curve(1, 1, 2, 2, 3, 3);
    none.c->Paint(1);
    EXPECT_EQ(Lines{}, none.log->lines);
}

TEST(PdfParseContext, CurvesAreFlattened) {
    // The count includes the start point: 64 pieces give 65 points, and one piece gives 2.
    const struct {
        const char* name;
        double x1, y1, x2, y2;
        size_t points;
    } cases[] = {{"far", 0, 100000, 100000, 100000, 65}, {"by the chord middle", 5.02, 0, 4.98, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context x;
        x.c->MoveTo(0, 0);
        x.c->Curve(c.x1, c.y1, c.x2, c.y2, 10, 0);
        x.c->Paint(1);
        ASSERT_EQ(2u, x.log->lines.size());
        EXPECT_EQ(0u, x.log->lines[1].find("AppendPolygon " + std::to_string(c.points) + " ")) << x.log->lines[1];
    }
}

TEST(PdfParseContext, ColourSpacesAndClamping) {
    // Values are clamped to 0..1, multiplied by 255 and cut: 0.5 gives 127.5, then 127. Space 1
    // takes four components, and the last darkens the other three by multiplication: for 0.5, 0,
    // 0, 0.5 the first result is 0.5 x 0.5 x 255 = 63.75, cut to 63, and the other two are 127. An
    // unknown space or an empty list gives black.
    const struct {
        std::vector<double> c;
        int space;
        COLORREF expected;
    } cases[] = {
        {{1, 0.5, 0}, 0, RGB(255, 127, 0)},
        {{0.2, 0.4, 0.6}, 6, RGB(51, 102, 153)},
        {{0, 1, 0, 0}, 1, RGB(255, 0, 255)},
        {{0, 0, 0, 1}, 1, RGB(0, 0, 0)},
        {{0.5, 0, 0, 0.5}, 1, RGB(63, 127, 127)},
        {{0.5}, 2, RGB(127, 127, 127)},
        {{0.5, 0.5, 0.5}, 9, RGB(0, 0, 0)},
        {{1.02, -0.3, 2}, 0, RGB(255, 0, 255)},
        {{1.5}, 2, RGB(255, 255, 255)},
        {{0.5, 0.5, 0.5, -1}, 1, RGB(127, 127, 127)},
        {{}, 0, RGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        // The label uses -9 for the empty list, where reading element 0 would be out of bounds.
        SCOPED_TRACE(::testing::Message() << "space " << c.space << " first " << (c.c.empty() ? -9 : c.c[0]));
        // For the empty list data() may be null, so the count has to be honoured before a
        // component is read.
        EXPECT_EQ(c.expected, CPdfParseContext::ToColor(c.c.data(), static_cast<int32_t>(c.c.size()), c.space));
    }
}

TEST(PdfParseContext, WidthsAndDashesFollowTheMatrix) {
    Context x;
    const PdfMatrix two{2, 0, 0, 2, 0, 0};
    x.c->ConcatMatrix(&two);
    x.c->LineWidth(1);
    // The matrix doubles and the page scale multiplies by 600 / 72, so 3 becomes 50 and 1.5
    // becomes 25, while 0.01 becomes about 0.17 and is cut to 0.
    const double dash[3] = {3, 1.5, 0.01};
    x.c->Dash(dash, 3);
    const double one[1] = {5};
    // A list with one entry sends a line style in place of dashes, and so does a null list even
    // with a count of 4.
    x.c->Dash(one, 1);
    x.c->Dash(nullptr, 4);
    const double k = 600.0 / 72.0;
    EXPECT_EQ((Lines{"AppendLineWidth " + Num(2 * k), "AppendLineDash 3 50,25,0", "AppendLineStyle 0",
                     "AppendLineStyle 0"}),
              x.log->lines);
    EXPECT_EQ(2 * k, 2 * 8.3333333333333339);
    // The matrix is M x CTM: a translation after the scale is scaled.
    const PdfMatrix move{1, 0, 0, 1, 10, 0};
    x.c->ConcatMatrix(&move);
    // 10 x 2 = 20. Multiplied in the other order the translation would stay at 10.
    EXPECT_EQ(20.0, x.c->State().Ctm.e);
    // A quarter turn has zeros on its diagonal but does not change lengths, so the factor must not
    // be taken from the diagonal alone.
    EXPECT_EQ(1.0, CPdfParseContext::WidthFactor({0, 1, -1, 0, 0, 0}));
}

TEST(PdfParseContext, SaveAndRestore) {
    Context x;
    x.c->LineWidth(1);
    const double red[3] = {1, 0, 0};
    EXPECT_EQ(0, x.c->Save());
    x.c->Color(false, red, 3, 0);
    // Set before the matrix changes, so it is sent as 3 x 600 / 72, without the doubling.
    x.c->LineWidth(3);
    const PdfMatrix two{2, 0, 0, 2, 0, 0};
    x.c->ConcatMatrix(&two);
    // The sink last heard width 3, so restoring has to send the saved width again. The colour
    // needs no such call here, as it goes out with the next paint.
    EXPECT_EQ(0, x.c->Restore());
    EXPECT_EQ(0u, x.c->State().StrokeColor);
    EXPECT_EQ(1.0, x.c->State().Ctm.a);
    // A restore without a save re-sends the width all the same.
    EXPECT_EQ(0, x.c->Restore());
    const double k = 600.0 / 72.0;
    EXPECT_EQ((Lines{"AppendLineWidth " + Num(k), "AppendLineWidth " + Num(3 * k), "AppendLineWidth " + Num(k),
                     "AppendLineWidth " + Num(k)}),
              x.log->lines);
}

TEST(PdfParseContext, TheFirstFailingSinkCallEndsTheConversion) {
    Context x;
    // The sink fails the call of this name but still records it, so the failed call is the last
    // line in the log.
    x.log->fail["AppendPolyFillMode"] = E_INVALIDARG;
    TwoFigures(*x.c);
    EXPECT_EQ(-1, x.c->Paint(0));
    // The parse events can report no more than -1, so the sink's own error code is kept here for
    // the caller.
    EXPECT_EQ(E_INVALIDARG, x.c->Failure());
    EXPECT_EQ((Lines{"AppendDrawColor 0 0 0", "AppendPolyFillMode 2"}), x.log->lines);
    EXPECT_EQ(-1, x.c->LineWidth(2));
    // A move sends nothing to the sink, yet it is refused as well once a failure is recorded.
    EXPECT_EQ(-1, x.c->MoveTo(1, 1));
    EXPECT_EQ(2u, x.log->lines.size());
}

TEST(PdfParseContext, FontNamesBecomeWideAndAreCutTo99Characters) {
    Context x;
    EXPECT_STREQ(L"Arial", x.c->State().FaceName);
    // 7 is no valid address, so the font handle may be passed along but not dereferenced.
    x.c->Font(reinterpret_cast<void*>(7), 1, "Liberation Serif", 9.5);
    EXPECT_STREQ(L"Liberation Serif", x.c->State().FaceName);
    EXPECT_EQ(1, x.c->State().FontKind);
    EXPECT_EQ(9.5, x.c->State().FontSize);
    const std::string long_name(150, 'x');
    x.c->Font(nullptr, 1, long_name.c_str(), 1);
    EXPECT_EQ(std::wstring(99, L'x'), x.c->State().FaceName);
}

TEST(PdfParseContext, TextIsSentAsFilledGlyphs) {
    Context x;
    const double blue[3] = {0, 0, 1};
    x.c->Color(true, blue, 3, 0);
    x.c->Font(nullptr, 1, "Liberation Sans", 12);
    const PdfMatrix at{1, 0, 0, 1, 10, 20};
    const PdfTextRecord records[2] = {{0, L"I", 1, 300}, {-100, L"O", 1, 700}};
    EXPECT_EQ(0, x.c->ShowText(&at, records, 2, 1));
    ASSERT_EQ(4u, x.log->lines.size());
    EXPECT_EQ("AppendDrawColor 0 0 0", x.log->lines[0]);
    EXPECT_EQ("AppendFillColor 0 0 255", x.log->lines[1]);
    EXPECT_EQ(0u, x.log->lines[2].find("AppendPolygon "));
    EXPECT_EQ(0u, x.log->lines[3].find("AppendPolyPolygon 2 "));
    // A last value of 0, or a font of kind 2, sends nothing.
    x.log->lines.clear();
    EXPECT_EQ(0, x.c->ShowText(&at, records, 2, 0));
    x.c->Font(nullptr, 2, "Liberation Sans", 12);
    EXPECT_EQ(0, x.c->ShowText(&at, records, 2, 1));
    EXPECT_EQ(Lines{}, x.log->lines);
}

class PdfConvertTest : public ServerTest {
protected:
    void SetUp() override {
        // Holding the module for the whole test keeps it loaded, and its log with it, after the
        // block's save has finished. The functions in stand_in_ belong to this module, so they are
        // fetched after the load.
        library_ = LoadLibraryW(L"dynapdf.dll");
        ASSERT_TRUE(library_);
        stand_in_ = test::PdfStandIn::Get();
        ASSERT_TRUE(stand_in_.reset);
        // Clears what an earlier test may have left in the log.
        stand_in_.reset();
    }
    void TearDown() override {
        FreeLibrary(library_);
        ServerTest::TearDown();
    }
    HMODULE library_ = nullptr;
    test::PdfStandIn stand_in_;
};

UniqueVariant Handle() {
    UniqueVariant v;
    // VT_I8 is 20, which is why the sink logs this value as <VT 20>; the library's log shows the
    // number itself in hexadecimal, as pdf=1234.
    v.Ptr()->vt = VT_I8;
    v.Ptr()->llVal = 0x1234;
    return v;
}

HRESULT Save(IUnknown* block, IUnknown* sink) {
    ComPtr<IKqPersistNative> persist;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed query is reported as E_NOINTERFACE.
    EXPECT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&persist)));
    return persist ? persist->Save(sink) : E_NOINTERFACE;
}

// A sink line as compared: glyph outlines by their call alone (their points are the font's),
// the flattened curve by its call and count.
std::string Shape(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    if (name == "AppendPolyPolygon") return name;
    if (name == "AppendPolygon") {
        const size_t second = line.find(' ', space + 1);
        const std::string count = line.substr(space + 1, second - space - 1);
        // This test comes before the count, so that a glyph outline is reduced to its name and not
        // to a point count that depends on the font. The filled rectangle of the scripted page is
        // about 180 characters long, stays under the limit and is compared in full.
        if (line.size() > 200 && line.substr(line.size() - 5) == " true") return name;
        // Keeps the count and the last word, which tells filled from outlined, as in
        // "AppendPolygon 68 ... false". The points are joined by commas, so the last space is the
        // one before that word.
        if (std::stoi(count) > 5) return name + " " + count + " ... " + line.substr(line.rfind(' ') + 1);
    }
    return line;
}

Lines Shapes(const Lines& lines) {
    Lines out;
    for (const auto& l : lines) out.push_back(Shape(l));
    return out;
}

// Already in the form that Shape returns. Both users put the attribute lines in front and Finish
// behind.
const Lines kScriptedPage = {
    // Scale 2 by the matrix: width 1 and dashes 3, 1.5 scaled by 2 x 600 / 72.
    "AppendLineWidth 16.666666666666668",
    "AppendLineDash 2 50,25",
    // The stroked path (the stroke colour was last set in an unknown colour space: black):
    // four corners and a far curve of 64 pieces.
    "AppendDrawColor 0 0 0",
    "AppendPolygon 68 ... false",
    // The rectangle, closed and filled in the grey fill colour.
    "AppendDrawColor 0 0 0",
    "AppendFillColor 127 127 127",
    "AppendPolygon 5 16.666666666666668,33.333333333333336,66.666666666666671,33.333333333333336,"
    "66.666666666666671,100,16.666666666666668,100,16.666666666666668,33.333333333333336 true",
    // The restore re-sends the width of the state saved before it was set.
    "AppendLineWidth 0",
    // Text: I as one ring, O as two.
    "AppendDrawColor 0 0 0",
    "AppendFillColor 0 0 0",
    "AppendPolygon",
    "AppendPolyPolygon",
};

TEST_F(PdfConvertTest, TheScriptedStreamThroughTheBlocksSave) {
    auto block = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
    test::Put(block.Get(), L"DynaPDF", Handle());
    // The upper half is set on purpose: the attribute is saved whole, as 3 x 65536 + 2 = 196610,
    // while the library is asked for page 2.
    test::Put(block.Get(), L"DynaPage", UniqueVariant::FromLong(0x30002));
    auto log = std::make_shared<test::SaveLog>();
    auto sink = test::RecordingSaveSink::Create(log);
    // A success code other than S_OK, so the test can tell that Save hands on the result of Finish
    // and does not replace it.
    log->finish = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x201);
    EXPECT_EQ(log->finish, Save(block.Get(), sink.Get()));
    Lines expected = {"PutAttribute DynaPDF=<VT 20>", "PutAttribute DynaPage=196610"};
    expected.insert(expected.end(), kScriptedPage.begin(), kScriptedPage.end());
    expected.push_back("Finish");
    EXPECT_EQ(expected, Shapes(log->lines));
    // The page number is the low 16 bits; the parse interface has the entries the conversion
    // serves.
    EXPECT_EQ("pdfGetPageObject pdf=1234 page=2\n"
              "pdfEditPage pdf=1234 page=2\n"
              "pdfParseContent pdf=1234 data=set flags=2 "
              "entries=1,2,3,4,5,6,7,9,11,12,13,14,15,16,19,20,22,23,25,27,28,29,30,33,34,36\n"
              "pdfEndPage pdf=1234\n",
              stand_in_.Log());
}

TEST_F(PdfConvertTest, FailuresOfTheConversionAreTheSavesResult) {
    auto block = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
    test::Put(block.Get(), L"DynaPDF", Handle());
    // Reaches the library as -1, not as 65535, and no page object comes back for it.
    test::Put(block.Get(), L"DynaPage", UniqueVariant::FromLong(-1));
    {
        // No page object: the attributes, no Finish.
        auto log = std::make_shared<test::SaveLog>();
        EXPECT_EQ(E_FAIL, Save(block.Get(), test::RecordingSaveSink::Create(log).Get()));
        EXPECT_EQ((Lines{"PutAttribute DynaPDF=<VT 20>", "PutAttribute DynaPage=-1"}), log->lines);
        // The failed lookup is the last call: the page is neither opened nor ended.
        EXPECT_EQ("pdfGetPageObject pdf=1234 page=-1\n", stand_in_.Log());
    }
    test::Put(block.Get(), L"DynaPage", UniqueVariant::FromLong(1));
    {
        // The first failing sink call ends the conversion and is the result.
        auto log = std::make_shared<test::SaveLog>();
        log->fail["AppendFillColor"] = E_ACCESSDENIED;
        EXPECT_EQ(E_ACCESSDENIED, Save(block.Get(), test::RecordingSaveSink::Create(log).Get()));
        // Two attributes, then width, dashes, draw colour, polygon, draw colour and the failing
        // fill colour make 8, with no Finish after them.
        ASSERT_EQ(8u, log->lines.size());
        EXPECT_EQ("AppendFillColor 127 127 127", log->lines.back());
    }
}

TEST_F(PdfConvertTest, APageUnderAContainerIsSavedThroughItsChildSink) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> child;
    UniqueVariant key, descriptor;
    // The empty key is passed as it is; the type alone selects the kind of child.
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), UniqueVariant::FromLong(KQ_VECTOR_BLOCKD).Get(), VARIANT_FALSE,
                                           descriptor.Ptr(), &child));
    test::Put(child.Get(), L"DynaPDF", Handle());
    test::Put(child.Get(), L"DynaPage", UniqueVariant::FromLong(2));
    auto log = std::make_shared<test::SaveLog>();
    ASSERT_EQ(S_OK, Save(container.Get(), test::RecordingSaveSink::Create(log).Get()));
    Lines expected = {"CreateChildSink 1206 0 link", "PutAttribute DynaPDF=<VT 20>", "PutAttribute DynaPage=2"};
    expected.insert(expected.end(), kScriptedPage.begin(), kScriptedPage.end());
    expected.push_back("Finish");
    for (size_t i = 1; i < expected.size(); ++i) expected[i] = "  " + expected[i];
    expected.push_back("EndNode");
    Lines got;
    // The indent is taken off before Shape and put back after it, as Shape reads the call's name
    // up to the first space.
    for (const auto& l : log->lines) got.push_back(l.compare(0, 2, "  ") == 0 ? "  " + Shape(l.substr(2)) : l);
    EXPECT_EQ(expected, got);
    // The test lets go of the child before the container removes it.
    child.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
