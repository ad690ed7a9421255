// Draw of the long 2D vector block: the entry results, the set-up and tear-down of the device
// context as a metafile trace, every primitive under identity, scaled, rotated and clipped
// descriptors, dashes and stipples, layers, vector-text brackets, clip records, the caller's
// clip region, progress and abort, and GDI+ output by pixels. No GDI object and no object of
// the server may be left over after any test.
#include "vector2d/vector_player.h"

#include "core/device_caps.h"
#include "vector2d/kq_vector_block.h"

#include "com/unique_bstr.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_listener.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using Lines = std::vector<std::string>;
using Fill = std::function<void(IKqVectorBlockNative*)>;

// COLORREF keeps red in the lowest byte, so the plain numbers in the tests read backwards:
// 0x0000FF passed to AppendFillColor2 is kRed and 0xFF0000 is kBlue, while the traces print the
// same red as rgb=ff0000.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The order of the enumerators is fixed by PrimitiveCase::expected, which is indexed with
// static_cast<int> of the placement: Identity is 0 and Clipped is 3. A new placement needs a row
// of expected output in each primitive case as well.
enum class Placement { Identity, Scaled, Rotated, Clipped };

const char* NameOf(Placement p) {
    switch (p) {
        case Placement::Identity: return "identity";
        case Placement::Scaled: return "scaled";
        case Placement::Rotated: return "rotated";
        case Placement::Clipped: return "clipped";
    }
    // Reached only with a value that is none of the enumerators; without a default label,
    // compilers that check enum switches can point out a placement added later.
    return "?";
}

// The "HDC" attribute takes the handle as a 64-bit integer. The variant holds only the number, so
// clearing it leaves the device context alone, and the caller must keep that context alive until
// the draw is over.
UniqueVariant HandleValue(HDC dc) {
    UniqueVariant v;
    v.Ptr()->vt = VT_I8;
    v.Ptr()->llVal = reinterpret_cast<LONGLONG>(dc);
    return v;
}

// A VT_UNKNOWN variant owns one reference, which VariantClear releases. The AddRef supplies that
// reference, so the caller's own pointer stays valid whatever happens to the variant. The object
// must not be null.
UniqueVariant ObjectValue(IUnknown* object) {
    UniqueVariant v;
    v.Ptr()->vt = VT_UNKNOWN;
    v.Ptr()->punkVal = object;
    object->AddRef();
    return v;
}

// Sets a named attribute on a block or a descriptor through its IKqAttribute interface. The ASSERT
// leaves only this function, not the calling test, which goes on with the attribute unset but is
// marked as failed.
void Put(IUnknown* object, const wchar_t* name, const UniqueVariant& value) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    const UniqueBstr bstr = UniqueBstr::Copy(name);
    EXPECT_EQ(S_OK, bag->PutAttribute(bstr.Get(), value.Get(), 0)) << test::Narrow(name);
}

// The drawing records of a trace, without the state around them.
Lines Geometry(const Lines& trace) {
    // "POLY" takes in polylines, polygons, poly-polygons and Bezier curves alike. The blank after
    // "TEXT" matters: without it the TEXTALIGN and TEXTCOLOR state records would count as drawn
    // text.
    return test::TraceLinesStartingWith(trace, {"POLY", "MOVETO", "LINETO", "PIXEL", "TEXT "});
}

// Each point is written as "x,y" with one comma, so the commas are the points: "POLYLINE16 0,0
// 10,10" gives 2 and a PIXEL record gives 1.
size_t PointCount(const std::string& line) {
    size_t count = 0;
    for (const char c : line) count += c == ',';
    return count;
}

// Geometry with every record of more than 8 points shortened to its kind, its point count and
// its first point: the tessellation itself is tested with the geometry output.
Lines Shapes(const Lines& trace) {
    Lines out;
    for (const std::string& line : Geometry(trace)) {
        // Eight points is enough to print the hand-written shapes whole, such as the poly-polygon
        // of 4 + 3 = 7 points, while a circle of 73 points is shortened.
        const size_t n = PointCount(line);
        if (n <= 8) {
            out.push_back(line);
            continue;
        }
        // The first blank ends the kind and the second ends the first point, so a circle's record
        // becomes "POLYLINE16 [73] 70,50". With more than 8 points there is always a second blank
        // to find.
        const size_t space = line.find(' ');
        const size_t second = line.find(' ', space + 1);
        out.push_back(line.substr(0, space) + " [" + std::to_string(n) + "] " +
                      line.substr(space + 1, second - space - 1));
    }
    return out;
}

// Holds one block and one descriptor for a test. Table-driven tests call SetUp again for each
// case: assigning the new objects releases the old ones, so no record, attribute or matrix passes
// from one case to the next.
class PlayerTest : public ServerTest {
protected:
    void SetUp() override {
        block_ = test::Create<IKqVectorBlockNative>(CLSID_KqVectorBlock);
        ASSERT_TRUE(block_);
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
    }
    void TearDown() override {
        // The fixture's references go before the base class tears down, so that no member still
        // holds a server object when that code runs.
        block_.Reset();
        info_.Reset();
        info_dispatch_.Reset();
        ServerTest::TearDown();
    }

    // Places DrawInfo: its matrix and its destination clip rectangle.
    void Place(Placement placement) {
        // Wide enough that none of the expected points of the identity, scaled and rotated
        // placements is cut; the furthest, at -650, comes from the rotation. Only Clipped
        // therefore shows the effect of clipping.
        RECT clip{-1000, -1000, 1000, 1000};
        switch (placement) {
            case Placement::Identity: break;
            case Placement::Scaled: ASSERT_EQ(S_OK, info_->Scale(KQ_POST_MULTIPLY, 2, 3, 1)); break;
            case Placement::Rotated:
                // The translation, though added second, acts on the block's coordinates before the
                // turn: (10, 20) becomes (510, 20) and the turn then takes it to (20, -510). The
                // rotated expectations all follow from (x, y) going to (y, -(x + 500)).
                ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 90, 0, 0, 1));
                ASSERT_EQ(S_OK, info_->Translate(KQ_POST_MULTIPLY, 500, 0, 0));
                break;
            case Placement::Clipped: clip = RECT{0, 0, 100, 100}; break;
        }
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
    }

    // Draws the block into dc, checking the result and that no GDI object is left.
    void DrawInto(HDC dc, HRESULT expected) {
        Put(info_.Get(), L"HDC", HandleValue(dc));
        // Counted after the attribute is set and with the caller's device context already made, so
        // the two counts enclose nothing but the draw itself. The result is checked with EXPECT,
        // so a wrong HRESULT does not hide a leftover object.
        const long before = test::GdiObjectCount();
        EXPECT_EQ(expected, block_->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
    }

    // Draws the block into a metafile and returns its trace.
    Lines Record(HRESULT expected = S_OK) {
        test::EmfRecorder recorder;
        EXPECT_NE(nullptr, recorder.Dc());
        // The descriptor keeps the handle of this recorder after Finish. Another draw has to set
        // "HDC" again first, which DrawInto does on each call.
        DrawInto(recorder.Dc(), expected);
        return recorder.Finish();
    }

public:
    // DrawInfo as Draw takes it.
    IDispatch* Info() {
        // The pointer returned is borrowed: info_dispatch_ holds the reference until the next call
        // of Info or the tear-down. With info_ empty the result is null, which Draw refuses for a
        // visible block.
        info_dispatch_.Reset();
        if (info_) info_.As(&info_dispatch_);
        return info_dispatch_.Get();
    }

    // The members are public because EntryResults reaches info_ through a plain PlayerTest pointer
    // in a lambda; C++ does not let a derived test body use protected members through a pointer to
    // the base.
    ComPtr<IKqVectorBlockNative> block_;
    ComPtr<IKqDescriptorNative> info_;
    ComPtr<IDispatch> info_dispatch_;
};

// The same block is drawn through its native, dual and visual interfaces. All three must agree
// both on the refusal and on the output, so a change to one entry point that misses the others
// shows up here.
TEST_F(PlayerTest, OneOperationThroughAllThreeInterfaces) {
    ComPtr<IKqVisual> visual;
    ComPtr<IKqVectorBlock> dual;
    ASSERT_EQ(S_OK, block_.As(&visual));
    ASSERT_EQ(S_OK, block_.As(&dual));
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    ComPtr<IDispatch> info;
    ASSERT_EQ(S_OK, info_.As(&info));
    // No "HDC" has been set at this point, so these three calls are refused before anything can be
    // drawn.
    EXPECT_EQ(E_INVALIDARG, block_->Draw(info.Get()));
    EXPECT_EQ(E_INVALIDARG, dual->Draw(info.Get()));
    EXPECT_EQ(E_INVALIDARG, visual->Draw(info.Get()));
    test::EmfRecorder recorder;
    // One recorder serves the three successful draws, which is why the trace holds the same
    // polyline three times.
    Put(info_.Get(), L"HDC", HandleValue(recorder.Dc()));
    EXPECT_EQ(S_OK, block_->Draw(info.Get()));
    EXPECT_EQ(S_OK, dual->Draw(info.Get()));
    EXPECT_EQ(S_OK, visual->Draw(info.Get()));
    EXPECT_EMF_TRACE((Lines{"POLYLINE16 0,0 10,10", "POLYLINE16 0,0 10,10", "POLYLINE16 0,0 10,10"}),
                     Geometry(recorder.Finish()));
}

// Pins the whole trace and its order: 11 records of set-up, one polyline and 8 records of
// tear-down, the split by which StateRecordsMakeAndSelectTheirObjects cuts its traces. In the
// tear-down a stock object is selected before each delete, since GDI does not destroy a pen, brush
// or font properly while a device context still has it selected.
TEST_F(PlayerTest, SetsUpAndTearsDownTheDeviceContext) {
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    Place(Placement::Identity);
    // The block's crop box (0, 0) .. (10, 10) becomes the clip region, right and bottom
    // edges included; the caller's device context had none and has none again.
    const Lines expected = {
        "BKCOLOR rgb=ffffff",
        "BKMODE 1",
        "PEN style=0 w=0 rgb=000000",
        "SELECT pen#1",
        "BRUSH style=0 rgb=000000 hatch=0",
        "SELECT brush#1",
        "FONT h=-10 w=0 esc=0 weight=0 face=Arial",
        "SELECT font#1",
        "TEXTALIGN 0",
        "CLIPRGN mode=5 0,0,11,11",
        "ROP2 13",
        "POLYLINE16 0,0 10,10",
        "SELECT WHITE_BRUSH",
        "DELETE brush#1",
        "SELECT BLACK_PEN",
        "DELETE pen#1",
        "ROP2 13",
        "CLIPRGN mode=5 none",
        "SELECT SYSTEM_FONT",
        "DELETE font#1",
    };
    EXPECT_EMF_TRACE(expected, Record());
}

// Tells apart the outcomes that draw nothing. A block with state records but no entity returns
// S_OK, a hidden or empty one returns S_FALSE, and none of them may write even a set-up record
// into the device context.
TEST_F(PlayerTest, EntryResults) {
    struct Case {
        const char* label;
        Fill fill;
        std::function<void(PlayerTest*)> prepare;
        HRESULT hr;
        // Decides how strictly the trace is compared: with true only the geometry counts, with
        // false the complete trace has to be empty.
        bool drawn;
    };
    const Case cases[] = {
        {"no entity: only state records", [](IKqVectorBlockNative* b) { b->AppendDrawColor2(0xFF); }, nullptr, S_OK, false},
        {"Visible FALSE, even without HDC",
         [](IKqVectorBlockNative* b) {
             b->AppendLine(0, 0, 10, 10);
             b->Update();
             // Visibility is decided before the draw info is looked at. The prepare step of this
             // case drops the descriptor, so Draw gets null and still answers S_FALSE, where a
             // visible block would answer E_INVALIDARG.
             Put(b, L"Visible", UniqueVariant::FromBool(false));
         },
         [](PlayerTest* t) { t->info_.Reset(); }, S_FALSE, false},
        {"an entity without extents: empty",
         [](IKqVectorBlockNative* b) {
             long square[] = {0, 0, 10, 0, 10, 10, 0, 10};
             b->StartClipRegion(4, square);
             b->AppendArc3(1000, 1000, 10, 10, 0, 90, 0);
         },
         nullptr, S_FALSE, false},
        {"Visible TRUE draws",
         [](IKqVectorBlockNative* b) {
             b->AppendLine(0, 0, 10, 10);
             b->Update();
             Put(b, L"Visible", UniqueVariant::FromBool(true));
         },
         nullptr, S_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        c.fill(block_.Get());
        if (c.prepare) c.prepare(this);
        test::EmfRecorder recorder;
        const long before = test::GdiObjectCount();
        // A case whose prepare step released the descriptor draws with null; the recorder is then
        // never attached and its trace must come out empty.
        if (info_) {
            Put(info_.Get(), L"HDC", HandleValue(recorder.Dc()));
            EXPECT_EQ(c.hr, block_->Draw(Info()));
        } else {
            EXPECT_EQ(c.hr, block_->Draw(nullptr));
        }
        EXPECT_EQ(before, test::GdiObjectCount());
        const Lines trace = recorder.Finish();
        if (c.drawn) {
            EXPECT_EMF_TRACE(Lines{"POLYLINE16 0,0 10,10"}, Geometry(trace));
        } else {
            EXPECT_EMF_TRACE(Lines{}, trace);
        }
    }
}

TEST_F(PlayerTest, ABadDrawInfoIsRefused) {
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    EXPECT_EQ(E_INVALIDARG, block_->Draw(nullptr));
    // A descriptor without "HDC".
    EXPECT_EQ(E_INVALIDARG, block_->Draw(Info()));
    // Something that is no descriptor.
    auto attribute = test::Create<IDispatch>(CLSID_KqAttribute);
    // An object of another class gives the same E_INVALIDARG as a null pointer or a descriptor
    // without a device context; callers do not get E_NOINTERFACE here.
    EXPECT_EQ(E_INVALIDARG, block_->Draw(attribute.Get()));
}

TEST_F(PlayerTest, NothingIsDrawnForAHiddenInsertionLayerOrADescriptorClippedToNothing) {
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    {
        SCOPED_TRACE("insertion layer hidden");
        auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
        ASSERT_EQ(S_OK, layers->AddLayer(3, nullptr, 0, VARIANT_TRUE));
        // The layer is switched off in the table passed with the draw info. The block itself has
        // no layer record, so only the insertion layer can hide it.
        ASSERT_EQ(S_OK, layers->SetState(3, VARIANT_FALSE));
        Put(info_.Get(), L"Layers", ObjectValue(layers.Get()));
        Put(info_.Get(), L"InsertionLayer", UniqueVariant::FromLong(3));
        // Hidden by its insertion layer, the block counts as drawn: the result is S_OK, not the
        // S_FALSE of an invisible block, and no set-up record is written either.
        EXPECT_EMF_TRACE(Lines{}, Record(S_OK));
        // Layer 4 is not in the table. A layer the table does not hold counts as shown, so the
        // same block is drawn again.
        Put(info_.Get(), L"InsertionLayer", UniqueVariant::FromLong(4));
        EXPECT_EMF_TRACE(Lines{"POLYLINE16 0,0 10,10"}, Geometry(Record(S_OK)));
    }
    {
        SCOPED_TRACE("the block lies outside the destination rectangle");
        // A new descriptor drops the layer table and the insertion layer of the step before, so
        // that only the rectangle can be the reason for the empty trace. The block spans (0, 0) to
        // (10, 10), well away from 500.
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        RECT outside{500, 500, 600, 600};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &outside));
        EXPECT_EMF_TRACE(Lines{}, Record(S_OK));
    }
}

struct PrimitiveCase {
    const char* label;
    Fill fill;
    // Expected geometry per placement: identity, scaled, rotated, clipped.
    Lines expected[4];
};

// Runs each primitive under the four placements. Curves come as chords of 5 degrees: a full circle
// has 72 chords and so 73 points, an arc of 90 degrees has 18 chords and 19 points. The first
// point is the one at angle zero, (70, 50) for a circle around (50, 50) with radius 20.
TEST_F(PlayerTest, PrimitivesUnderDescriptors) {
    // Scaled doubles x and triples y, so (150, 40) becomes (300, 120). Clipped cuts at 100: the
    // line from (10, 20) to (150, 40) reaches x = 100 at y = 20 + 20 * 90 / 140 = 32.86, which is
    // truncated to 32.
    const PrimitiveCase cases[] = {
        {"line", [](IKqVectorBlockNative* b) { b->AppendLine(10, 20, 150, 40); }, {{"POLYLINE16 10,20 150,40"}, {"POLYLINE16 20,60 300,120"}, {"POLYLINE16 20,-510 40,-650"}, {"POLYLINE16 10,20 100,32"}}},
        {"zero-length line",
         [](IKqVectorBlockNative* b) {
             b->AppendPoint(0, 0);  // so that the crop box is not a single point
             // A line without length is stretched by one pixel to the right so that it shows. The
             // step is added after the mapping: scaled, it runs from (60, 90) to (61, 90), not to
             // (62, 90).
             b->AppendLine(30, 30, 30, 30);
         }, {{"PIXEL 0,0 rgb=000000", "POLYLINE16 30,30 31,30"}, {"PIXEL 0,0 rgb=000000", "POLYLINE16 60,90 61,90"}, {"PIXEL 0,-500 rgb=000000", "POLYLINE16 30,-530 31,-530"}, {"PIXEL 0,0 rgb=000000", "POLYLINE16 30,30 31,30"}}},
        {"rectangle", [](IKqVectorBlockNative* b) { b->AppendRectangle(10, 10, 60, 40, VARIANT_FALSE); }, {{"POLYLINE16 10,10 60,10 60,40 10,40 10,10"}, {"POLYLINE16 20,30 120,30 120,120 20,120 20,30"}, {"POLYLINE16 10,-510 10,-560 40,-560 40,-510 10,-510"}, {"POLYLINE16 10,10 60,10 60,40 10,40 10,10"}}},
        {"filled rectangle", [](IKqVectorBlockNative* b) { b->AppendRectangle(10, 10, 60, 40, VARIANT_TRUE); }, {{"POLYGON16 10,10 60,10 60,40 10,40"}, {"POLYGON16 20,30 120,30 120,120 20,120"}, {"POLYGON16 10,-510 10,-560 40,-560 40,-510"}, {"POLYGON16 10,10 60,10 60,40 10,40"}}},
        {"polygon",
         [](IKqVectorBlockNative* b) {
             // An outlined polygon is sent as given, four points and no closing edge, while an
             // outlined rectangle returns to its first point. Under the clipped placement the side
             // at x = 150 falls away and the outline breaks into two polylines.
             long p[] = {10, 10, 150, 10, 150, 60, 10, 60};
             b->AppendPolygon(4, p, VARIANT_FALSE);
         },
         {{"POLYLINE16 10,10 150,10 150,60 10,60"}, {"POLYLINE16 20,30 300,30 300,180 20,180"}, {"POLYLINE16 10,-510 10,-650 60,-650 60,-510"}, {"POLYLINE16 10,10 100,10", "POLYLINE16 100,60 10,60"}}},
        {"filled polygon",
         [](IKqVectorBlockNative* b) {
             // A filled polygon is clipped as an area, not edge by edge. It stays one polygon and
             // gets a new side along x = 100; the repeated point (100, 60) is a product of the
             // clipping and belongs to the expected output.
             long p[] = {10, 10, 150, 10, 150, 60, 10, 60};
             b->AppendPolygon(4, p, VARIANT_TRUE);
         },
         {{"POLYGON16 10,10 150,10 150,60 10,60"}, {"POLYGON16 20,30 300,30 300,180 20,180"}, {"POLYGON16 10,-510 10,-650 60,-650 60,-510"}, {"POLYGON16 100,10 100,60 100,60 10,60 10,10"}}},
        {"point",
         [](IKqVectorBlockNative* b) {
             b->AppendPoint(0, 0);
             b->AppendPoint(25, 35);
         }, {{"PIXEL 0,0 rgb=000000", "PIXEL 25,35 rgb=000000"}, {"PIXEL 0,0 rgb=000000", "PIXEL 50,105 rgb=000000"}, {"PIXEL 0,-500 rgb=000000", "PIXEL 35,-525 rgb=000000"}, {"PIXEL 0,0 rgb=000000", "PIXEL 25,35 rgb=000000"}}},
        {"circle", [](IKqVectorBlockNative* b) { b->AppendCircle(50, 50, 20, VARIANT_FALSE); }, {{"POLYLINE16 [73] 70,50"}, {"POLYLINE16 [73] 140,150"}, {"POLYLINE16 [73] 50,-570"}, {"POLYLINE16 [73] 70,50"}}},
        {"filled ellipse", [](IKqVectorBlockNative* b) { b->AppendEllipse(50, 50, 40, 20, 30, VARIANT_TRUE); }, {{"POLYGON16 [73] 84,70"}, {"POLYGON16 [73] 168,210"}, {"POLYGON16 [73] 70,-584"}, {"POLYGON16 [73] 84,70"}}},
        {"arc", [](IKqVectorBlockNative* b) { b->AppendArc3(50, 50, 30, 30, 0, 90, 0); }, {{"POLYLINE16 [19] 80,50"}, {"POLYLINE16 [19] 160,150"}, {"POLYLINE16 [19] 50,-580"}, {"POLYLINE16 [19] 80,50"}}},
        {"rounded rectangle",
         [](IKqVectorBlockNative* b) { b->AppendRoundedRectangle(10, 10, 90, 60, 10, 10, VARIANT_FALSE); }, {{"POLYLINE16 [81] 20,60"}, {"POLYLINE16 [81] 40,180"}, {"POLYLINE16 [81] 60,-520"}, {"POLYLINE16 [81] 20,60"}}},
        {"filled poly-polygon",
         [](IKqVectorBlockNative* b) {
             // The counts split the point array into parts: the first 4 points form the square,
             // the next 3 the triangle, and they must add up to the 7 passed beside the array.
             long counts[] = {4, 3};
             long p[] = {10, 10, 40, 10, 40, 40, 10, 40, 50, 50, 80, 50, 80, 80};
             b->AppendPolyPolygon(2, counts, 7, p, VARIANT_TRUE);
         },
         {{"POLYPOLYGON16 [10,10 40,10 40,40 10,40] [50,50 80,50 80,80]"},
          {"POLYPOLYGON16 [20,30 80,30 80,120 20,120] [100,150 160,150 160,240]"},
          {"POLYPOLYGON16 [10,-510 10,-540 40,-540 40,-510] [50,-550 50,-580 80,-580]"},
          {"POLYPOLYGON16 [10,10 40,10 40,40 10,40] [50,50 80,50 80,80]"}}},
        {"bezier",
         [](IKqVectorBlockNative* b) {
             long p[] = {10, 10, 30, 60, 60, 60, 80, 10};
             b->AppendBezier(4, p);
         },
         {{"POLYBEZIER16 10,10 30,60 60,60 80,10"}, {"POLYBEZIER16 20,30 60,180 120,180 160,30"}, {"POLYBEZIER16 10,-510 60,-530 60,-560 10,-580"}, {"POLYBEZIER16 10,10 30,60 60,60 80,10"}}},
        {"text",
         [](IKqVectorBlockNative* b) {
             b->AppendLine(0, 0, 50, 50);
             b->AppendText(20, 30, UniqueBstr::Copy(L"Hi").Get());
         },
         {{"POLYLINE16 0,0 50,50", "TEXT 20,30 \"Hi\""}, {"POLYLINE16 0,0 100,150", "TEXT 40,90 \"Hi\""}, {"POLYLINE16 0,-500 50,-550", "TEXT 30,-520 \"Hi\""}, {"POLYLINE16 0,0 50,50", "TEXT 20,30 \"Hi\""}}},
    };
    for (const PrimitiveCase& c : cases) {
        for (const Placement p : {Placement::Identity, Placement::Scaled, Placement::Rotated, Placement::Clipped}) {
            SCOPED_TRACE(std::string(c.label) + ", " + NameOf(p));
            // Scale and Rotate multiply into the matrix the descriptor already has. Without new
            // objects the rotated pass would start from the scaled matrix, and the block would
            // collect the records of all earlier passes.
            SetUp();
            c.fill(block_.Get());
            ASSERT_EQ(S_OK, block_->Update());
            Place(p);
            EXPECT_EMF_TRACE(c.expected[static_cast<int>(p)], Shapes(Record()));
        }
    }
}

}  // namespace

namespace {

TEST_F(PlayerTest, DashesAndStipples) {
    struct Case {
        const char* label;
        Fill fill;
        Lines expected;
    };
    const Case cases[] = {
        {"dash list 4, 2",
         [](IKqVectorBlockNative* b) {
             // The list alternates drawn and skipped lengths: 0 to 4 is drawn, 4 to 6 skipped, 6
             // to 10 drawn. Dashed lines go out as MOVETO and LINETO pairs, not as a polyline.
             long dashes[] = {4, 2};
             b->AppendLineDash(2, dashes);
             b->AppendLine(0, 0, 10, 0);
         },
         {"MOVETO 0,0", "LINETO 4,0", "MOVETO 6,0", "LINETO 10,0"}},
        {"stipple 0xAAAAAAAA, factor 3: drawn runs of 1, gaps of 3",
         [](IKqVectorBlockNative* b) {
             // The value does not fit a signed 32-bit long, so it is written unsigned and cast,
             // which keeps the bits. A lone set bit draws a single unit while a lone clear bit is
             // multiplied by the factor: drawn 0 to 1, 4 to 5 and 8 to 9.
             b->AppendLineStipple(3, static_cast<long>(0xAAAAAAAAu));
             b->AppendLine(0, 0, 9, 0);
         },
         {"MOVETO 0,0", "LINETO 1,0", "MOVETO 4,0", "LINETO 5,0", "MOVETO 8,0", "LINETO 9,0"}},
        {"the pattern restarts with every line",
         [](IKqVectorBlockNative* b) {
             // Eight set bits times the factor 2 draw 16 units, then 16 are skipped. If the
             // pattern ran on, the second line would begin 20 units into it, inside the gap, and
             // would show nothing before x = 12.
             b->AppendLineStipple(2, static_cast<long>(0xFF00FF00u));
             b->AppendLine(0, 0, 20, 0);
             b->AppendLine(0, 5, 20, 5);
         },
         {"MOVETO 0,0", "LINETO 16,0", "MOVETO 0,5", "LINETO 16,5"}},
        {"a line style ends the dashes",
         [](IKqVectorBlockNative* b) {
             long dashes[] = {4, 2};
             b->AppendLineDash(2, dashes);
             // Style 0 replaces the dash list given just before, so the line goes out whole as one
             // polyline.
             b->AppendLineStyle(0);
             b->AppendLine(0, 0, 10, 0);
         },
         {"POLYLINE16 0,0 10,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        c.fill(block_.Get());
        ASSERT_EQ(S_OK, block_->Update());
        EXPECT_EMF_TRACE(c.expected, Geometry(Record()));
    }
}

TEST_F(PlayerTest, LayersHiddenThroughDrawInfoAreSteppedOver) {
    ASSERT_EQ(S_OK, block_->AppendLayer(1));
    ASSERT_EQ(S_OK, block_->AppendDrawColor2(0x0000FF));
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 0));
    ASSERT_EQ(S_OK, block_->AppendLayer(2));
    // This record takes effect even while layer 2 is hidden: only the drawing of a hidden layer is
    // skipped, so the last line, back on layer 1, is green in both cases that show it.
    ASSERT_EQ(S_OK, block_->AppendDrawColor2(0x00FF00));
    ASSERT_EQ(S_OK, block_->AppendLine(0, 5, 10, 5));
    ASSERT_EQ(S_OK, block_->AppendLayer(1));
    ASSERT_EQ(S_OK, block_->AppendLine(0, 10, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    struct Case {
        const char* label;
        VARIANT_BOOL layer1, layer2;
        Lines expected;
    };
    const Case cases[] = {
        // The state is the stream's, not the layer's: coming back to layer 1 restates the
        // green of the last colour record.
        {"both shown", VARIANT_TRUE, VARIANT_TRUE,
         {"rgb=ff0000 POLYLINE16 0,0 10,0", "rgb=00ff00 POLYLINE16 0,5 10,5", "rgb=00ff00 POLYLINE16 0,10 10,10"}},
        {"layer 1 hidden", VARIANT_FALSE, VARIANT_TRUE, {"rgb=00ff00 POLYLINE16 0,5 10,5"}},
        {"layer 2 hidden", VARIANT_TRUE, VARIANT_FALSE,
         {"rgb=ff0000 POLYLINE16 0,0 10,0", "rgb=00ff00 POLYLINE16 0,10 10,10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
        ASSERT_EQ(S_OK, layers->AddLayer(1, nullptr, 0, VARIANT_TRUE));
        ASSERT_EQ(S_OK, layers->AddLayer(2, nullptr, 0, VARIANT_TRUE));
        ASSERT_EQ(S_OK, layers->SetState(1, c.layer1));
        ASSERT_EQ(S_OK, layers->SetState(2, c.layer2));
        // The block and the descriptor are kept for all three cases; setting the attribute again
        // replaces the layer table of the case before.
        Put(info_.Get(), L"Layers", ObjectValue(layers.Get()));
        // Each line drawn, with the colour of the last pen made before it.
        Lines drawn;
        std::string colour;
        for (const std::string& line : test::TraceLinesStartingWith(Record(), {"POLYLINE", "PEN"})) {
            // Pens and polylines arrive in drawing order, so the last PEN record seen names the
            // colour of the next line. The text from "rgb=" to the end is taken, which works
            // because these pens of width 0 have nothing after the colour. The black pen of the
            // set-up is overwritten before the first line.
            if (line.rfind("PEN", 0) == 0) {
                colour = line.substr(line.find("rgb="));
            } else {
                drawn.push_back(colour + " " + line);
            }
        }
        EXPECT_EMF_TRACE(c.expected, drawn);
    }
}

TEST_F(PlayerTest, PolygonsInVectorTextBracketsAreSteppedOverWithTrueTypeAndVectorText) {
    long square[] = {20, 20, 30, 20, 30, 30};
    long other[] = {40, 40, 50, 40, 50, 50};
    ASSERT_EQ(S_OK, block_->AppendVectorTextStart(UniqueBstr::Copy(L"A").Get()));
    ASSERT_EQ(S_OK, block_->AppendPolygon(3, square, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 0));
    ASSERT_EQ(S_OK, block_->AppendRectangle(0, 60, 10, 70, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block_->AppendVectorTextEnd());
    ASSERT_EQ(S_OK, block_->AppendPolygon(3, other, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->Update());
    const Lines all = {"POLYGON16 20,20 30,20 30,30", "POLYLINE16 0,0 10,0",
                       "POLYLINE16 0,60 10,60 10,70 0,70 0,60", "POLYGON16 40,40 50,40 50,50"};
    EXPECT_EMF_TRACE(all, Geometry(Record()));
    // The setting belongs to the block, not to the draw info. It removes only the polygon between
    // the start and end records; the line and the rectangle in the same bracket are still drawn,
    // and so is the polygon after it.
    Put(block_.Get(), L"TrueTypeAndVectorText", UniqueVariant::FromBool(true));
    EXPECT_EMF_TRACE((Lines{all[1], all[2], all[3]}), Geometry(Record()));
}

// A 100 x 100 white probe with a block that fills (0, 0) .. (99, 99) in red inside a clip
// region of the square (40, 40) .. (60, 60).
TEST_F(PlayerTest, ClipRecordsClipToTheBlockRegionAndOrXorThePolygon) {
    struct Case {
        const char* label;
        long even_odd;
        COLORREF centre, corner;
    };
    const Case cases[] = {
        {"flag 0: inside the polygon", 0, kRed, kWhite},
        {"flag 1: the block rectangle minus the polygon", 1, kWhite, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        long square[] = {40, 40, 60, 40, 60, 60, 40, 60};
        ASSERT_EQ(S_OK, block_->AppendFillColor2(0x0000FF));
        // Fill and pen are both red, so the pixels tell only whether a place was painted and do
        // not depend on the outline of the rectangle.
        ASSERT_EQ(S_OK, block_->AppendDrawColor2(0x0000FF));
        ASSERT_EQ(S_OK, block_->StartClipRegion2(4, square, c.even_odd));
        ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
        ASSERT_EQ(S_OK, block_->EndClipRegion());
        // With flag 0 the rectangle is confined to the square, so row 99 can turn red only through
        // this line, drawn after the region has ended.
        ASSERT_EQ(S_OK, block_->AppendLine(0, 99, 99, 99));
        ASSERT_EQ(S_OK, block_->Update());
        test::PixelProbe probe(100, 100);
        ASSERT_TRUE(probe.Ok());
        DrawInto(probe.Dc(), S_OK);
        EXPECT_EQ(c.centre, probe.Pixel(50, 50)) << probe.Picture(probe.Bounds(), kWhite);
        EXPECT_EQ(c.corner, probe.Pixel(10, 10));
        EXPECT_EQ(c.corner, probe.Pixel(90, 30));
        // After the end record the block region clips again: the last line is drawn whole.
        EXPECT_EQ(kRed, probe.Pixel(10, 99));
        EXPECT_EQ(kRed, probe.Pixel(50, 99));
    }
}

TEST_F(PlayerTest, TheCallersClipRegionIsRestored) {
    ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->Update());
    {
        SCOPED_TRACE("a clip region before the draw");
        test::PixelProbe probe(100, 100);
        com::UniqueGdiObj<HRGN> left(CreateRectRgn(0, 0, 50, 100));
        // SelectClipRgn copies the region, so the device context does not depend on the handle in
        // left. The width of 50 is exclusive: column 49 is the last one that can be painted.
        ASSERT_EQ(SIMPLEREGION, SelectClipRgn(probe.Dc(), left.Get()));
        DrawInto(probe.Dc(), S_OK);
        // GetClipRgn copies into an existing region and cannot make one, hence the empty region.
        // It returns 1 when the device context has a clip region and 0 when it has none, which is
        // the difference between the two halves of this test.
        com::UniqueGdiObj<HRGN> after(CreateRectRgn(0, 0, 0, 0));
        ASSERT_EQ(1, GetClipRgn(probe.Dc(), after.Get()));
        RECT box{};
        EXPECT_EQ(SIMPLEREGION, GetRgnBox(after.Get(), &box));
        EXPECT_EQ(0, box.left);
        EXPECT_EQ(0, box.top);
        EXPECT_EQ(50, box.right);
        EXPECT_EQ(100, box.bottom);
        // What the client draws afterwards is clipped as before.
        probe.Fill(kWhite);
        // PatBlt obeys the clip region, so it shows the restored region at work and not just its
        // box: column 49 turns black and column 50 stays white.
        PatBlt(probe.Dc(), 0, 0, 100, 100, BLACKNESS);
        EXPECT_EQ(kBlack, probe.Pixel(49, 50));
        EXPECT_EQ(kWhite, probe.Pixel(50, 50));
        SelectClipRgn(probe.Dc(), nullptr);
    }
    {
        SCOPED_TRACE("no clip region before the draw");
        test::PixelProbe probe(100, 100);
        DrawInto(probe.Dc(), S_OK);
        com::UniqueGdiObj<HRGN> after(CreateRectRgn(0, 0, 0, 0));
        EXPECT_EQ(0, GetClipRgn(probe.Dc(), after.Get()));
    }
}

// A block that was never published has no crop box: nothing narrows the drawing but the device.
TEST_F(PlayerTest, WithoutAnyClipRectangleTheDeviceBoundsTheDrawing) {
    // Update is left out on purpose of the case: the record can be drawn without being published,
    // but there is no crop box for the clip region to come from.
    ASSERT_EQ(S_OK, block_->AppendLine(10, 10, 90, 10));
    test::PixelProbe probe(100, 100);
    DrawInto(probe.Dc(), S_OK);
    EXPECT_EQ(kBlack, probe.Pixel(50, 10));
    // GDI leaves out the end point of a line, so the line from x = 10 to x = 90 colours the
    // columns 10 to 89, which are 80 pixels.
    EXPECT_EQ(80, probe.CountOther(kWhite, probe.Bounds()));
}

// Polygons of 10,000 points take a chunk each: behind the first chunk of 256 words, 63 of
// them make 64 chunks.
class PlayerProgressTest : public PlayerTest {
protected:
    void Fill64Chunks() {
        std::vector<long> points;
        // Walks a grid of 100 by 100 row by row, so the 10,000 points are distinct and stay
        // between 0 and 99 in both directions.
        for (long i = 0; i < 10000; ++i) {
            points.push_back(i % 100);
            points.push_back((i / 100) % 100);
        }
        // The polygons are outlines, so each is drawn as one polyline and Drawn can count them by
        // their records.
        for (int i = 0; i < 63; ++i) ASSERT_EQ(S_OK, block_->AppendPolygon(10000, points.data(), VARIANT_FALSE));
        ASSERT_EQ(S_OK, block_->Update());
    }
    size_t Drawn(const Lines& trace) { return test::TraceLinesStartingWith(trace, {"POLYLINE"}).size(); }
};

TEST_F(PlayerProgressTest, TheStreamHas64Chunks) {
    ComPtr<IKqVectorBlockNative> native;
    CKqVectorBlock* object = nullptr;
    // Creating the object inside the test program also gives its class pointer, which the
    // interface does not offer and which is needed to read the chunk count. That pointer holds no
    // reference of its own; native and block_ keep the object alive.
    ASSERT_EQ(S_OK, (com::CreateInternal<CKqVectorBlock, IKqVectorBlockNative>(native.GetAddressOf(), &object)));
    // Has to come before Fill64Chunks, which appends to block_ and would otherwise fill the block
    // made by SetUp.
    block_ = native;
    Fill64Chunks();
    EXPECT_EQ(64, object->Writer().Stream.ChunkCount());
}

TEST_F(PlayerProgressTest, FiresEvery32ChunksAndStopsWhenAborted) {
    Fill64Chunks();
    struct Case {
        const char* label;
        bool abort;
        HRESULT hr;
        std::vector<std::string> log;
        size_t drawn;
    };
    // With 64 chunks the events fall after chunk 32, at 50 percent, and after chunk 64, at 100
    // percent. The first chunk holds no polygon, so an abort at the first event leaves 32 - 1 = 31
    // polygons drawn.
    const Case cases[] = {
        {"to the end", false, S_OK, {"DrawProgress 50 63", "DrawProgress 100 63"}, 63},
        {"abort at the first event: after chunk 32", true, E_ABORT, {"DrawProgress 50 63"}, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new listener for each case, so the log starts empty and the abort flag of one case
        // cannot reach the next. The block itself is reused.
        test::RecordingListener listener;
        ASSERT_EQ(S_OK, listener.Advise(block_.Get()));
        listener.set_abort = c.abort;
        const Lines trace = Record(c.hr);
        EXPECT_EQ(c.log, listener.log);
        EXPECT_EQ(c.drawn, Drawn(trace));
        // Torn down as usual after an abort.
        EXPECT_EQ("DELETE font#1", trace.back());
        // After Unadvise the block may hold no reference to the listener, also when the draw was
        // aborted; the listener lives on the stack and ends with this pass of the loop.
        EXPECT_EQ(S_OK, listener.Unadvise());
        EXPECT_EQ(0u, listener.refs);
    }
}

// A root object alive during each test keeps the server's GDI+ session running.
class PlayerGdiplusTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The root is made after the block. That order is fine because the choice between GDI and
        // GDI+ falls when the block is drawn, not when it is created.
        root_ = test::Create<IDispatch>(CLSID_KqPelk);
        ASSERT_TRUE(root_);
    }
    void TearDown() override {
        // The root goes first, so that the server objects of both fixtures are released before the
        // base class tears down.
        root_.Reset();
        PlayerTest::TearDown();
    }
    ComPtr<IDispatch> root_;
};

// A blue square filled before any pen is chosen, then two thick red lines: the square's
// edge tells GDI (the black pen in force) from GDI+ (the fill colour).
void AppendSquareAndLines(IKqVectorBlockNative* block) {
    long square[] = {20, 60, 80, 60, 80, 90, 20, 90};
    ASSERT_EQ(S_OK, block->AppendFillColor2(0xFF0000));
    ASSERT_EQ(S_OK, block->AppendPolygon(4, square, VARIANT_TRUE));
    // Must stay behind the polygon: the square is to be filled while the default black pen is
    // still in force. Set earlier, the draw colour would give the square a red edge under GDI, and
    // the tests expect black.
    ASSERT_EQ(S_OK, block->AppendDrawColor2(0x0000FF));
    ASSERT_EQ(S_OK, block->AppendLineWidth(3));
    ASSERT_EQ(S_OK, block->AppendLine(10, 10, 90, 50));
    // Runs along the last row, so the crop box spans the full width of the probe and reaches its
    // bottom edge.
    ASSERT_EQ(S_OK, block->AppendLine(0, 99, 99, 99));
    ASSERT_EQ(S_OK, block->Update());
}

// GDI outlines a filled polygon with the pen in force, GDI+ in the fill colour. (Wine: GDI+
// lines on a device context come out aliased, so the smoothing mode shows in no pixel here.)
TEST_F(PlayerGdiplusTest, UseGDIPlusDrawsLinesAndPolygonsWithGdiplus) {
    // An ASSERT in a helper leaves only the helper. The wrapper stops the test as well when the
    // block could not be filled.
    ASSERT_NO_FATAL_FAILURE(AppendSquareAndLines(block_.Get()));
    struct Case {
        const char* label;
        bool gdiplus;
        COLORREF edge;
    };
    const Case cases[] = {{"GDI", false, kBlack}, {"GDI+", true, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(info_.Get(), L"UseGDIPlus", UniqueVariant::FromBool(c.gdiplus));
        test::PixelProbe probe(100, 100);
        DrawInto(probe.Dc(), S_OK);
        EXPECT_EQ(kBlue, probe.Pixel(50, 75)) << probe.Picture(probe.Bounds(), kWhite);
        EXPECT_EQ(kRed, probe.Pixel(50, 99));
        // (20, 75) lies on the left side of the square and (50, 60) on its top side. These two
        // pixels alone differ between the libraries; the inside at (50, 75) is blue with both.
        EXPECT_EQ(c.edge, probe.Pixel(20, 75));
        EXPECT_EQ(c.edge, probe.Pixel(50, 60));
        // The slanted line runs from (10, 10) to (90, 50), so (50, 30) is its midpoint, and the
        // width of 3 leaves a margin around it.
        EXPECT_EQ(kRed, probe.Pixel(50, 30));
        EXPECT_EQ(kWhite, probe.Pixel(50, 5));
    }
}

// A block asked for GDI+ output draws with GDI+ only while the server's GDI+ session runs: a
// root object or a document keeps it running; with neither alive, or after the last is
// released, the block draws with GDI: its polygon edged by the pen, its trace that of a block
// not asked for GDI+.
TEST_F(PlayerTest, UseGDIPlusDrawsWithGdiWhileNoSessionRuns) {
    ASSERT_NO_FATAL_FAILURE(AppendSquareAndLines(block_.Get()));
    Put(info_.Get(), L"UseGDIPlus", UniqueVariant::FromBool(false));
    // The reference trace is taken from the same block with GDI+ switched off, complete with its
    // state records, and later compared as a whole.
    const Lines gdi = Record();
    // Keeps the comparisons below from passing merely because two empty traces are equal.
    ASSERT_FALSE(Geometry(gdi).empty());
    Put(info_.Get(), L"UseGDIPlus", UniqueVariant::FromBool(true));
    enum class Holder { None, Root, Document, ReleasedRoot, RootAndDocument };
    struct Case {
        const char* label;
        Holder holder;
        COLORREF edge;
    };
    const Case cases[] = {
        {"nothing alive", Holder::None, kBlack},
        {"root alive", Holder::Root, kBlue},
        {"document alive", Holder::Document, kBlue},
        {"root released", Holder::ReleasedRoot, kBlack},
        {"document outliving its root", Holder::RootAndDocument, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IDispatch> root;
        ComPtr<IDispatch> document;
        // The root is made first and the document second, and only then is the root released. In
        // the case RootAndDocument the document therefore takes over a running session and has to
        // keep it alive alone.
        if (c.holder == Holder::Root || c.holder == Holder::ReleasedRoot || c.holder == Holder::RootAndDocument) {
            root = test::Create<IDispatch>(CLSID_KqPelk);
            ASSERT_TRUE(root);
        }
        if (c.holder == Holder::Document || c.holder == Holder::RootAndDocument) {
            document = test::Create<IDispatch>(CLSID_KqDocument);
            ASSERT_TRUE(document);
        }
        if (c.holder == Holder::ReleasedRoot || c.holder == Holder::RootAndDocument) root.Reset();
        {
            test::PixelProbe probe(100, 100);
            DrawInto(probe.Dc(), S_OK);
            EXPECT_EQ(kBlue, probe.Pixel(50, 75)) << probe.Picture(probe.Bounds(), kWhite);
            EXPECT_EQ(c.edge, probe.Pixel(20, 75));
            EXPECT_EQ(c.edge, probe.Pixel(50, 60));
            EXPECT_EQ(kRed, probe.Pixel(50, 30));
            EXPECT_EQ(kRed, probe.Pixel(50, 99));
            EXPECT_EQ(kWhite, probe.Pixel(50, 5));
        }
        // Drawn with GDI, the trace is the one of a block not asked for GDI+.
        if (c.edge == kBlack) {
            // Falling back to GDI must leave no mark of the request: state records, order and
            // geometry all equal the reference.
            EXPECT_EMF_TRACE(gdi, Record());
        } else {
            EXPECT_NE(gdi, Record());
        }
        // Both references end before the next case, which may expect that no session is running:
        // "root released" follows directly on "document alive".
        document.Reset();
        root.Reset();
    }
}

}  // namespace

namespace {

using FillD = std::function<void(IKqVectorBlockDNative*)>;

// The double block: the same walk, with doubles mapped before they are truncated.
class PlayerDoubleTest : public ServerTest {
protected:
    // Mirrors the set-up of PlayerTest for the double block. It too is called again for each case
    // of a table, to start with an empty block and an unscaled descriptor.
    void SetUp() override {
        block_ = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
        ASSERT_TRUE(block_);
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
    }
    void TearDown() override {
        block_.Reset();
        info_.Reset();
        ServerTest::TearDown();
    }
    Lines Record(HRESULT expected = S_OK) {
        test::EmfRecorder recorder;
        Put(info_.Get(), L"HDC", HandleValue(recorder.Dc()));
        ComPtr<IDispatch> info;
        EXPECT_EQ(S_OK, info_.As(&info));
        // Taken after the recorder and the interface query, so that only what Draw itself leaves
        // behind can change the count.
        const long before = test::GdiObjectCount();
        EXPECT_EQ(expected, block_->Draw(info.Get()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
        return recorder.Finish();
    }

    ComPtr<IKqVectorBlockDNative> block_;
    ComPtr<IKqDescriptorNative> info_;
};

TEST_F(PlayerDoubleTest, PrimitivesUnderDescriptors) {
    struct Case {
        const char* label;
        FillD fill;
        Lines identity, scaled, clipped;
    };
    // The scaled numbers prove that the mapping comes before the truncation: 10.7 * 2 = 21.4 gives
    // 21 and 150.9 * 2 = 301.8 gives 301. Truncated first, they would be 20 and 300, as in the
    // test of the long block.
    const Case cases[] = {
        {"line", [](IKqVectorBlockDNative* b) { b->AppendLine(10.7, 20.2, 150.9, 40.6); },
         {"POLYLINE16 10,20 150,40"}, {"POLYLINE16 21,60 301,121"},
         // Lines are clipped on their truncated device points.
         {"POLYLINE16 10,20 100,32"}},
        {"filled polygon",
         [](IKqVectorBlockDNative* b) {
             // The half units show on both axes when scaled: 10.5 * 2 = 21 and 10.5 * 3 = 31.5,
             // truncated to 31. Without scaling they are simply cut off.
             double p[] = {10.5, 10.5, 150.5, 10.5, 150.5, 60.5, 10.5, 60.5};
             b->AppendPolygon(4, p, VARIANT_TRUE);
         },
         {"POLYGON16 10,10 150,10 150,60 10,60"}, {"POLYGON16 21,31 301,31 301,181 21,181"},
         {"POLYGON16 100,10 100,60 100,60 10,60 10,10"}},
        {"circle", [](IKqVectorBlockDNative* b) { b->AppendCircle(50.5, 50.5, 20, VARIANT_FALSE); },
         {"POLYLINE16 [73] 70,50"}, {"POLYLINE16 [73] 141,151"}, {"POLYLINE16 [73] 70,50"}},
        {"filled ellipse", [](IKqVectorBlockDNative* b) { b->AppendEllipse(50, 50, 40, 20, 30, VARIANT_TRUE); },
         {"POLYGON16 [73] 84,70"}, {"POLYGON16 [73] 169,210"}, {"POLYGON16 [73] 84,70"}},
        {"arc", [](IKqVectorBlockDNative* b) { b->AppendArc(50, 50, 30, 30, 0, 90, 0); }, {"POLYLINE16 [19] 80,50"},
         {"POLYLINE16 [19] 160,150"}, {"POLYLINE16 [19] 80,50"}},
        {"filled poly-polygon",
         [](IKqVectorBlockDNative* b) {
             long counts[] = {4, 3};
             double p[] = {10, 10, 40, 10, 40, 40, 10, 40, 50, 50, 80, 50, 80, 80};
             b->AppendPolyPolygon(2, counts, 7, p, VARIANT_TRUE);
         },
         {"POLYPOLYGON16 [10,10 40,10 40,40 10,40] [50,50 80,50 80,80]"},
         {"POLYPOLYGON16 [20,30 80,30 80,120 20,120] [100,150 160,150 160,240]"},
         {"POLYPOLYGON16 [10,10 40,10 40,40 10,40] [50,50 80,50 80,80]"}},
        {"text",
         [](IKqVectorBlockDNative* b) {
             b->AppendLine(0, 0, 50, 50);
             // Text positions follow the same rule as points: 20.9 * 2 = 41.8 and 30.9 * 3 = 92.7
             // put the scaled text at (41, 92).
             b->AppendText(20.9, 30.9, UniqueBstr::Copy(L"Hi").Get());
         },
         {"POLYLINE16 0,0 50,50", "TEXT 20,30 \"Hi\""}, {"POLYLINE16 0,0 100,150", "TEXT 41,92 \"Hi\""},
         {"POLYLINE16 0,0 50,50", "TEXT 20,30 \"Hi\""}},
    };
    for (const Case& c : cases) {
        // The rotated placement is not run for the double block, and the cases have no expected
        // output for it. The rectangles and the scale below repeat the values of
        // PlayerTest::Place.
        for (const Placement p : {Placement::Identity, Placement::Scaled, Placement::Clipped}) {
            SCOPED_TRACE(std::string(c.label) + ", " + NameOf(p));
            SetUp();
            c.fill(block_.Get());
            ASSERT_EQ(S_OK, block_->Update());
            RECT clip{-1000, -1000, 1000, 1000};
            if (p == Placement::Scaled) {
                ASSERT_EQ(S_OK, info_->Scale(KQ_POST_MULTIPLY, 2, 3, 1));
            }
            if (p == Placement::Clipped) clip = RECT{0, 0, 100, 100};
            ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
            const Lines& expected = p == Placement::Identity ? c.identity : p == Placement::Scaled ? c.scaled : c.clipped;
            EXPECT_EMF_TRACE(expected, Shapes(Record()));
        }
    }
}

// The double block's clip records have no even-odd flag: the polygon always intersects.
TEST_F(PlayerDoubleTest, ClipRecordsIntersect) {
    double square[] = {40, 40, 60, 40, 60, 60, 40, 60};
    ASSERT_EQ(S_OK, block_->AppendFillColor(255, 0, 0));
    ASSERT_EQ(S_OK, block_->StartClipRegion(4, square));
    ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->EndClipRegion());
    ASSERT_EQ(S_OK, block_->AppendLine(0, 99, 99, 99));
    ASSERT_EQ(S_OK, block_->Update());
    // Four region changes are expected: the crop box (0, 0) to (99, 99) with its right and bottom
    // edges included, the polygon's region, the crop box again at the end record, and none at the
    // tear-down. The polygon's box ends at 60, not 61, since only the crop box is widened by one.
    const Lines clips = test::TraceLinesStartingWith(Record(), {"CLIPRGN"});
    EXPECT_EMF_TRACE((Lines{"CLIPRGN mode=5 0,0,100,100", "CLIPRGN mode=5 40,40,60,60", "CLIPRGN mode=5 0,0,100,100",
                            "CLIPRGN mode=5 none"}),
                     clips);
}

}  // namespace

namespace {

// The crop box narrows DrawInfo for one draw only: a second block drawn with the same DrawInfo
// is clipped to its own crop box, not to the first block's.
TEST_F(PlayerTest, DrawInfoIsNotLeftNarrowedByTheBlock) {
    ASSERT_EQ(S_OK, block_->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, block_->Update());
    auto other = test::Create<IKqVectorBlockNative>(CLSID_KqVectorBlock);
    ASSERT_EQ(S_OK, other->AppendLine(50, 50, 60, 60));
    ASSERT_EQ(S_OK, other->Update());
    RECT page{0, 0, 100, 100};
    // The page holds both blocks, so the only thing that could keep the second one from being
    // drawn is what the first draw leaves in the descriptor.
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &page));
    test::EmfRecorder recorder;
    Put(info_.Get(), L"HDC", HandleValue(recorder.Dc()));
    EXPECT_EQ(S_OK, block_->Draw(Info()));
    RECT after{};
    ASSERT_EQ(S_OK, info_->GetClipRect(KQ_RECT_DEST, &after));
    EXPECT_EQ(0, after.left);
    EXPECT_EQ(0, after.top);
    EXPECT_EQ(100, after.right);
    EXPECT_EQ(100, after.bottom);
    // Were the first block's box (0, 0) to (10, 10) still in force, it would have nothing in
    // common with (50, 50) to (60, 60), and this draw would leave no record.
    EXPECT_EQ(S_OK, other->Draw(Info()));
    EXPECT_EMF_TRACE((Lines{"CLIPRGN mode=5 0,0,11,11", "POLYLINE16 0,0 10,10", "CLIPRGN mode=5 none",
                            "CLIPRGN mode=5 50,50,61,61", "POLYLINE16 50,50 60,60", "CLIPRGN mode=5 none"}),
                     test::TraceLinesStartingWith(recorder.Finish(), {"CLIPRGN", "POLYLINE"}));
}

// Changes the answer for TECHNOLOGY only; any other question goes to the real device, so sizes and
// resolutions stay those of the recorder. DT_RASPRINTER is 2, the value with just bit 1 set.
int RasterPrinterCaps(HDC dc, int index) { return index == TECHNOLOGY ? DT_RASPRINTER : GetDeviceCaps(dc, index); }

// Devices whose TECHNOLOGY has bit 1 set (raster printers, cameras, display files) get points
// as one-pixel lines. The block is built in the test program, whose device answers are the
// ones replaced here.
TEST_F(PlayerTest, PointsOnRasterPrintersAreOnePixelLines) {
    block_.Reset();
    ASSERT_EQ(S_OK, (com::CreateInternal<CKqVectorBlock, IKqVectorBlockNative>(block_.GetAddressOf())));
    ASSERT_EQ(S_OK, block_->AppendPoint(0, 0));
    ASSERT_EQ(S_OK, block_->AppendPoint(25, 35));
    ASSERT_EQ(S_OK, block_->Update());
    const DeviceCapsFunction previous = SetDeviceCapsFunction(RasterPrinterCaps);
    const Lines trace = Geometry(Record());
    // The replaced function is global to the program. It is put back before the trace is compared,
    // so that a failed comparison cannot carry the printer's answers into later tests.
    SetDeviceCapsFunction(previous);
    EXPECT_EMF_TRACE((Lines{"MOVETO 0,0", "LINETO 1,0", "MOVETO 25,35", "LINETO 26,35"}), trace);
}

}  // namespace

namespace {

// What the state records put into the device context, between the set-up (11 records) and the
// tear-down (8 records).
TEST_F(PlayerTest, StateRecordsMakeAndSelectTheirObjects) {
    struct Case {
        const char* label;
        Fill fill;
        // Boolean attributes for the descriptor, set after the block has been filled and
        // published.
        std::vector<std::pair<const wchar_t*, bool>> settings;
        Lines expected;
        const char* rop = "ROP2 13";  // the set-up's raster operation
    };
    static const BYTE kPattern[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    const Case cases[] = {
        {"line width 3: a geometric pen",
         [](IKqVectorBlockNative* b) {
             // A width of 3 makes a geometric pen in place of the set-up's pen of width 0. The
             // order seen here holds for brushes and fonts too: make the new object, select it,
             // then delete the old one, which is no longer in use by then.
             b->AppendLineWidth(3);
             b->AppendLine(0, 0, 10, 0);
         },
         {}, {"PEN style=0 w=3 rgb=000000 geometric", "SELECT pen#2", "DELETE pen#1", "POLYLINE16 0,0 10,0"}},
        {"a draw colour near the background is inverted",
         [](IKqVectorBlockNative* b) {
             // The background is white, and a colour this close to it would hardly show. The pen
             // comes out as plain black, 000000, not as 050505, the exact complement.
             b->AppendDrawColor2(0xFAFAFA);
             b->AppendLine(0, 0, 10, 0);
         },
         {}, {"PEN style=0 w=0 rgb=000000", "SELECT pen#2", "DELETE pen#1", "POLYLINE16 0,0 10,0"}},
        {"hatch fill style",
         [](IKqVectorBlockNative* b) {
             // The colour record makes its own solid brush at once, and the style record then
             // replaces it by the hatched one. State records thus act when they are met and do not
             // wait for the next shape, which is why the brushes count up to #3.
             b->AppendFillColor2(0x00FF00);
             b->AppendFillStyle(2, HS_CROSS);
             b->AppendRectangle(0, 0, 10, 10, VARIANT_TRUE);
         },
         {}, {"BRUSH style=0 rgb=00ff00 hatch=0", "SELECT brush#2", "DELETE brush#1", "BRUSH style=2 rgb=00ff00 hatch=4",
          "SELECT brush#3", "DELETE brush#2", "POLYGON16 0,0 10,0 10,10 0,10"}},
        {"pattern fill style",
         [](IKqVectorBlockNative* b) {
             b->AppendFillColor2(0x00FF00);
             b->DefineFillPattern(0, 8, 8, 16, const_cast<BYTE*>(kPattern));
             // A monochrome pattern brush has no colours of its own and takes them from the text
             // and background colours of the device context. Both are therefore set before the
             // brush is made and selected.
             b->AppendFillStyle(3, 0);
             b->AppendRectangle(0, 0, 10, 10, VARIANT_TRUE);
         },
         {}, // The long block paints the pattern's set bits in the fill colour.
         {"BRUSH style=0 rgb=00ff00 hatch=0", "SELECT brush#2", "DELETE brush#1", "TEXTCOLOR rgb=00ff00",
          "BKCOLOR rgb=ffffff", "BRUSH mono", "SELECT brush#3", "DELETE brush#2", "POLYGON16 0,0 10,0 10,10 0,10"}},
        {"font",
         [](IKqVectorBlockNative* b) {
             LOGFONTA font{};
             font.lfHeight = -20;
             font.lfWeight = FW_BOLD;
             std::strcpy(font.lfFaceName, "Arial");
             // The structure is local to this lambda and gone when the block is drawn, so the
             // record must hold its own copy of the bytes.
             b->AppendLogFont(sizeof font, reinterpret_cast<BYTE*>(&font));
             b->AppendText(0, 10, UniqueBstr::Copy(L"A").Get());
         },
         {}, {"FONT h=-20 w=0 esc=0 weight=700 face=Arial", "SELECT font#2", "DELETE font#1", "TEXTCOLOR rgb=000000",
          "TEXT 0,10 \"A\""}},
        {"draw mode and poly fill mode",
         [](IKqVectorBlockNative* b) {
             // R2_XORPEN is 7 and WINDING is 2, the numbers in the trace. The set-up's own raster
             // operation, 13, is R2_COPYPEN and is checked apart as c.rop.
             b->AppendDrawMode(R2_XORPEN);
             b->AppendPolyFillMode(WINDING);
             b->AppendLine(0, 0, 10, 0);
         },
         {}, {"ROP2 7", "POLYFILLMODE 2", "POLYLINE16 0,0 10,0"}},
        {"CompareMode keeps R2_MASKPEN",
         [](IKqVectorBlockNative* b) {
             // With CompareMode on, the set-up already chooses R2_MASKPEN, which is 9, and the
             // draw mode record leaves no trace at all: the polyline is the only record between
             // set-up and tear-down.
             b->AppendDrawMode(R2_XORPEN);
             b->AppendLine(0, 0, 10, 0);
         },
         {{L"CompareMode", true}}, {"POLYLINE16 0,0 10,0"}, "ROP2 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        c.fill(block_.Get());
        ASSERT_EQ(S_OK, block_->Update());
        for (const auto& [name, value] : c.settings) Put(info_.Get(), name, UniqueVariant::FromBool(value));
        const Lines trace = Record();
        // 11 records of set-up and 8 of tear-down make 19. A shorter trace would let the iterators
        // below cross each other, so the test stops here. Adding a record to either side means
        // changing this number, the index 10 and both offsets.
        ASSERT_LE(19u, trace.size());
        EXPECT_EQ(c.rop, trace[10]);
        EXPECT_EMF_TRACE(c.expected, Lines(trace.begin() + 11, trace.end() - 8));
    }
}

}  // namespace

namespace {

// GDI+ output is clipped by the clip records' regions as GDI output is.
TEST_F(PlayerGdiplusTest, ClipRecordsClipGdiplusOutput) {
    long square[] = {40, 40, 60, 40, 60, 60, 40, 60};
    ASSERT_EQ(S_OK, block_->AppendFillColor2(0x0000FF));
    // Flag 1 turns the square into a hole, so the red rectangle drawn with GDI+ must leave the
    // centre white and still reach (10, 10).
    ASSERT_EQ(S_OK, block_->StartClipRegion2(4, square, 1));
    ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->EndClipRegion());
    ASSERT_EQ(S_OK, block_->Update());
    Put(info_.Get(), L"UseGDIPlus", UniqueVariant::FromBool(true));
    test::PixelProbe probe(100, 100);
    DrawInto(probe.Dc(), S_OK);
    EXPECT_EQ(kWhite, probe.Pixel(50, 50)) << probe.Picture(probe.Bounds(), kWhite);
    EXPECT_EQ(kRed, probe.Pixel(10, 10));
}

}  // namespace

namespace {

// Seconds that f takes.
template <class F>
double SecondsOf(F&& f) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    f();
    QueryPerformanceCounter(&end);
    // The ticks are subtracted as integers before the conversion, so a large counter value costs
    // no precision.
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Draws the double block into dc and returns the seconds Draw took, checking its result and
// that no GDI object is left.
double TimedDraw(IKqVectorBlockDNative* block, IKqDescriptorNative* info, HDC dc) {
    Put(info, L"HDC", HandleValue(dc));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, info->QueryInterface(IID_PPV_ARGS(&dispatch)));
    const long before = test::GdiObjectCount();
    // Only Draw runs inside the clock; setting the attribute, the interface query and both object
    // counts stay outside the measured time.
    const double seconds = SecondsOf([&] { EXPECT_EQ(S_OK, block->Draw(dispatch.Get())); });
    EXPECT_EQ(before, test::GdiObjectCount()) << "GDI objects left over";
    return seconds;
}

// A clip region with coordinates at the ends of the long range: GDI's region code must never
// see them. The triangle holds the whole probe, so the rectangle inside it fills the probe; the
// line after the end record is drawn whole.
TEST_F(PlayerTest, AClipRegionAtTheEndsOfTheRangeDrawsQuickly) {
    // The corners use the full 32-bit range of long. The origin lies deep inside the triangle: at
    // x = 0 its upper edge is about 2^30 above the page, and the opposite side is where x + y =
    // INT_MAX.
    long triangle[] = {INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX};
    for (const long even_odd : {0L, 1L}) {
        SCOPED_TRACE(even_odd ? "even-odd" : "intersect");
        SetUp();
        ASSERT_EQ(S_OK, block_->AppendFillColor2(0x0000FF));
        ASSERT_EQ(S_OK, block_->AppendDrawColor2(0x0000FF));
        ASSERT_EQ(S_OK, block_->StartClipRegion2(3, triangle, even_odd));
        ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
        // Sends the same extreme points through the other clip record while the region is still
        // open. Nothing is drawn before the end record, so the pixels do not depend on it.
        ASSERT_EQ(S_OK, block_->AppendClipRegion(3, triangle));
        ASSERT_EQ(S_OK, block_->EndClipRegion());
        ASSERT_EQ(S_OK, block_->AppendLine(0, 99, 99, 99));
        ASSERT_EQ(S_OK, block_->Update());
        RECT page{0, 0, 99, 99};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &page));
        test::PixelProbe probe(100, 100);
        ASSERT_TRUE(probe.Ok());
        EXPECT_GT(0.5, SecondsOf([&] { DrawInto(probe.Dc(), S_OK); }));
        // With the even-odd flag the polygon is taken out of the block rectangle. As it covers the
        // whole page, nothing is left to paint and the probe stays white but for the last line.
        const COLORREF inside = even_odd ? kWhite : kRed;
        EXPECT_EQ(inside, probe.Pixel(50, 50)) << probe.Picture(probe.Bounds(), kWhite);
        EXPECT_EQ(inside, probe.Pixel(1, 1));
        EXPECT_EQ(kRed, probe.Pixel(50, 99));
    }
}

TEST_F(PlayerDoubleTest, AClipRegionFarBeyondTheRangeDrawsQuickly) {
    // Close to the largest double, about 1.8e308: the difference of two such coordinates, 2e308,
    // already overflows to infinity, so the far corners test more than a large integer could.
    double triangle[] = {-1e308, -1e308, 1e308, 0, 0, 1e308};
    ASSERT_EQ(S_OK, block_->AppendFillColor(255, 0, 0));
    ASSERT_EQ(S_OK, block_->StartClipRegion(3, triangle));
    ASSERT_EQ(S_OK, block_->AppendRectangle(0, 0, 99, 99, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block_->EndClipRegion());
    ASSERT_EQ(S_OK, block_->AppendLine(0, 99, 99, 99));
    ASSERT_EQ(S_OK, block_->Update());
    RECT page{0, 0, 99, 99};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &page));
    test::PixelProbe probe(100, 100);
    ASSERT_TRUE(probe.Ok());
    EXPECT_GT(0.5, TimedDraw(block_.Get(), info_.Get(), probe.Dc()));
    EXPECT_EQ(kRed, probe.Pixel(50, 50)) << probe.Picture(probe.Bounds(), kWhite);
    EXPECT_EQ(kRed, probe.Pixel(1, 1));
}

// Filled shapes whose points saturate: each covers the probe, and twenty of them still draw in
// well under a second, none with a point beyond the widened clip box. A circle far off the page
// draws nothing at all.
TEST_F(PlayerDoubleTest, ShapesFarBeyondTheRangeDrawQuickly) {
    struct Case {
        const char* label;
        FillD fill;
        COLORREF centre;
        // The number of drawing records expected from the twenty copies: one each where the shape
        // covers the page, none where it lies wholly outside.
        size_t records;
    };
    const Case cases[] = {
        {"filled circles", [](IKqVectorBlockDNative* b) { b->AppendCircle(0, 0, 1e308, VARIANT_TRUE); }, kRed, 20},
        {"filled ellipses", [](IKqVectorBlockDNative* b) { b->AppendEllipse(0, 0, 1e308, 1e308, 45, VARIANT_TRUE); },
         kRed, 20},
        {"a filled circle off the page", [](IKqVectorBlockDNative* b) { b->AppendCircle(1e12, 1e12, 1e6, VARIANT_TRUE); },
         kWhite, 0},
        {"filled rectangles",
         [](IKqVectorBlockDNative* b) { b->AppendRectangle(-1e308, -1e308, 1e308, 1e308, VARIANT_TRUE); }, kRed, 20},
        {"filled polygons",
         [](IKqVectorBlockDNative* b) {
             // The triangle is far wider than the page at any height the page has, so both tested
             // corners, (0, 0) and (99, 99), lie inside it.
             double p[] = {-1e308, -1e308, 1e308, -1e308, 0, 1e308};
             b->AppendPolygon(3, p, VARIANT_TRUE);
         },
         kRed, 20},
        {"filled poly-polygons",
         [](IKqVectorBlockDNative* b) {
             long counts[] = {3};
             double p[] = {-1e308, -1e308, 1e308, -1e308, 0, 1e308};
             b->AppendPolyPolygon(1, counts, 3, p, VARIANT_TRUE);
         },
         kRed, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        ASSERT_EQ(S_OK, block_->AppendFillColor(255, 0, 0));
        // The outline gets the fill's colour, so that a border falling on the page cannot turn one
        // of the tested pixels black.
        ASSERT_EQ(S_OK, block_->AppendDrawColor(255, 0, 0));
        for (int i = 0; i < 20; ++i) c.fill(block_.Get());
        ASSERT_EQ(S_OK, block_->Update());
        RECT page{0, 0, 99, 99};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &page));
        Put(block_.Get(), L"BlockClipping", UniqueVariant::FromBool(false));
        test::PixelProbe probe(100, 100);
        ASSERT_TRUE(probe.Ok());
        EXPECT_GT(0.5, TimedDraw(block_.Get(), info_.Get(), probe.Dc()));
        EXPECT_EQ(c.centre, probe.Pixel(50, 50)) << probe.Picture(probe.Bounds(), kWhite);
        EXPECT_EQ(c.centre, probe.Pixel(0, 0));
        EXPECT_EQ(c.centre, probe.Pixel(99, 99));
        // Every shape sent reaches no further than the widened clip box.
        const Lines shapes = Geometry(Record());
        EXPECT_EQ(c.records, shapes.size());
        // 2147483647 is INT_MAX, the value at which a coordinate too large for a long saturates.
        // Finding it in a record would mean that the shape had not been cut to the clip box before
        // it was sent.
        for (const std::string& line : shapes) EXPECT_EQ(std::string::npos, line.find("2147483647")) << line;
    }
}

}  // namespace
