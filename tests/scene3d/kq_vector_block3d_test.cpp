// The 3D vector block through the server: creation, the appends' results, Update, Draw before
// the render core, and the save with the calls a save filter's sink receives.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/forwarding_save_sink.h"
#include "tests/support/recording_listener.h"
#include "tests/support/recording_save_sink.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using Lines = std::vector<std::string>;

// Goes through the server's class factory by class ID, so the tests reach the block by its
// interfaces alone.
ComPtr<IKqVectorBlock3DNative> NewBlock() { return test::Create<IKqVectorBlock3DNative>(CLSID_KqVectorBlock3D); }

// Passes the sink on as it is, null included, so that a test sees Save's own answer to it. EXPECT
// stands in for ASSERT because the function returns a value.
HRESULT Save(IUnknown* node, IUnknown* sink) {
    ComPtr<IKqPersistNative> persist;
    EXPECT_EQ(S_OK, node->QueryInterface(IID_PPV_ARGS(&persist)));
    return persist->Save(sink);
}

// The calls a recording sink receives from one block's save, and the save's result.
struct Saved {
    HRESULT hr;
    Lines lines;
};

// The log is shared with the sink, so a caller can pass one with failures set up beforehand. By
// default each call gets a new log, and two saves never mix their lines.
Saved SaveLines(IUnknown* block, std::shared_ptr<test::SaveLog> log = std::make_shared<test::SaveLog>()) {
    auto sink = test::RecordingSaveSink::Create(log);
    const HRESULT hr = Save(block, sink.Get());
    return {hr, log->lines};
}

void ExpectLines(const Lines& expected, const Lines& got) {
    for (size_t i = 0; i < expected.size() || i < got.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(i < expected.size() ? expected[i] : "<none>", i < got.size() ? got[i] : "<none>");
        // At the first difference the whole received list is printed and the comparison ends,
        // since one missing line would make every later one differ. HasFailure covers the whole
        // test, so an earlier failure also brings the print.
        if (testing::Test::HasFailure()) {
            for (const std::string& line : got) ADD_FAILURE() << line;
            return;
        }
    }
}

// A right triangle with legs of 2 in the plane z = 0. The cross product of its edges, (2, 0, 0) x
// (0, 2, 0), is (0, 0, 4), the unnormalised normal that the saves below expect.
const float kTriangle[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};

using VectorBlock3DTest = ServerTest;

TEST_F(VectorBlock3DTest, FinalConstructionPutsIdentityAndDirections) {
    auto block = NewBlock();
    ASSERT_TRUE(block);
    const test::Value id = test::Read(block.Get(), L"ObjectID");
    EXPECT_EQ(KQ_VECTOR_BLOCK_3D, id.number);
    for (const wchar_t* name : {L"DirectionX", L"DirectionY", L"DirectionZ"}) {
        SCOPED_TRACE(test::Narrow(name));
        const test::Value v = test::Read(block.Get(), name);
        EXPECT_EQ(VT_BOOL, v.vt);
        EXPECT_EQ(VARIANT_TRUE, v.number);
        // The mask checks the hidden flag and leaves the other type bits free.
        EXPECT_EQ(KQ_HIDDEN, v.type & KQ_HIDDEN);
    }
    // 0x55 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check below passes only if IsEmpty
    // really wrote its answer.
    VARIANT_BOOL empty = 0x55;
    EXPECT_EQ(S_OK, block->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    EXPECT_EQ(S_OK, block->IsEmpty(nullptr));
    // Reading attributes and querying state must leave no reference behind: the test's own is the
    // one that remains.
    EXPECT_REF(block.Get(), 1);
}

TEST_F(VectorBlock3DTest, PrimitiveTypesChooseTheirKinds) {
    struct Case {
        long type;
        long count;
        HRESULT hr;
    };
    // Each accepted type comes with a count just large enough for one primitive. A type outside
    // the enumeration, such as 12 or -1, fails with E_FAIL, unlike the known but refused one.
    const Case cases[] = {{KQ_POINTS, 1, S_OK},      {KQ_LINES, 2, S_OK},          {KQ_LINE_LOOP, 2, S_OK},
                          {KQ_LINE_STRIP, 2, S_OK},  {KQ_POLYLINE, 2, S_OK},        {KQ_TRIANGLES, 3, S_OK},
                          {KQ_TRIANGLE_STRIP, 3, S_OK}, {KQ_TRIANGLE_FAN, 3, S_OK}, {KQ_QUADS, 4, S_OK},
                          {KQ_QUAD_STRIP, 4, S_OK},  {KQ_POLYGON, 3, S_OK},
                          // Not carried out: refused as a bad argument, not as a failed allocation.
                          {KQ_POLY_POLYGON, 3, E_INVALIDARG}, {12, 3, E_FAIL}, {-1, 3, E_FAIL}};
    // Twelve zeros cover the largest count used, four vertices of three coordinates. The position
    // of the points plays no part in accepting a type.
    const float v[12] = {};
    const double d[12] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto block = NewBlock();
        EXPECT_EQ(c.hr, block->AppendPrimitiveF(static_cast<KQ_VECTOR_3D>(c.type), c.count, const_cast<float*>(v), nullptr));
        EXPECT_EQ(c.hr, block->AppendPrimitiveD(static_cast<KQ_VECTOR_3D>(c.type), c.count, const_cast<double*>(d), nullptr));
    }
    auto block = NewBlock();
    // These calls answer S_OK yet add nothing: after a complete begin, vertex, normal and end the
    // block is still empty.
    EXPECT_EQ(S_OK, block->BeginPrimitive(4));
    EXPECT_EQ(S_OK, block->AppendVertex(1, 2, 3));
    EXPECT_EQ(S_OK, block->AppendNormal(1, 2, 3));
    EXPECT_EQ(S_OK, block->EndPrimitive());
    VARIANT_BOOL empty = 0;
    block->IsEmpty(&empty);
    EXPECT_EQ(VARIANT_TRUE, empty);
}

TEST_F(VectorBlock3DTest, UpdatePublishesExtentsAndCounters) {
    auto block = NewBlock();
    test::RecordingListener listener;
    ASSERT_EQ(S_OK, listener.Advise(block.Get()));
    EXPECT_EQ(S_OK, block->Update());  // empty: nothing written, nothing fired
    EXPECT_TRUE(listener.log.empty());
    // A counter that was not published reads as E_FAIL, which is how this test tells absent from
    // zero.
    EXPECT_EQ(E_FAIL, test::Read(block.Get(), L"EntityCount").hr);

    std::vector<float> v(36);
    // Coordinates rise by 1 from -10, so x takes -10, -7 ... 23, y -9 ... 24 and z -8 ... 25. All
    // six limits differ, and a mix-up of axes would show.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) - 10;
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_TRIANGLES, 12, v.data(), nullptr));
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(Lines{"Update child"}, listener.log);
    struct Expected {
        const wchar_t* name;
        VARTYPE vt;
        double value;
    };
    // Twelve vertices make 12 / 3 = 4 triangles, hence 4 surfaces. Extents are published as
    // doubles and counters as integers, both marked protected.
    const Expected expected[] = {{L"CropMinX", VT_R8, -10}, {L"CropMaxX", VT_R8, 23}, {L"CropMinY", VT_R8, -9},
                                 {L"CropMaxY", VT_R8, 24},  {L"CropMinZ", VT_R8, -8}, {L"CropMaxZ", VT_R8, 25},
                                 {L"Surfaces", VT_I4, 4},   {L"Vertices", VT_I4, 12}, {L"EntityCount", VT_I4, 12}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(test::Narrow(e.name));
        const test::Value got = test::Read(block.Get(), e.name);
        EXPECT_EQ(S_OK, got.hr);
        EXPECT_EQ(e.vt, got.vt);
        EXPECT_EQ(e.value, got.number);
        EXPECT_EQ(KQ_PROTECTED, got.type);
    }
    // Counters of kinds the block does not contain are left out instead of being written as 0.
    for (const wchar_t* absent : {L"Lines", L"NurbsPoints", L"NurbsCurves", L"NurbsSurfaces"}) {
        EXPECT_EQ(E_FAIL, test::Read(block.Get(), absent).hr) << test::Narrow(absent);
    }
    // NURBS points count for the entities.
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    // Takes the first twelve values of v as four control points. EntityCount becomes 12 vertices +
    // 4 points = 16.
    ASSERT_EQ(S_OK, block->AppendNurbsCurve(8, const_cast<float*>(knots), 3, 12, v.data(), 4, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->Update());
    EXPECT_EQ(16, test::Read(block.Get(), L"EntityCount").number);
    EXPECT_EQ(4, test::Read(block.Get(), L"NurbsPoints").number);
    EXPECT_EQ(1, test::Read(block.Get(), L"NurbsCurves").number);
    EXPECT_EQ(S_OK, listener.Unadvise());
}

TEST_F(VectorBlock3DTest, DrawAnswersForInvisibleOrEmptyBlocksOnly) {
    auto block = NewBlock();
    // Emptiness is looked at before the argument, so null still gives S_FALSE. Once there is a
    // point, null is an error, and hiding the block brings S_FALSE back: visibility comes before
    // the argument too.
    EXPECT_EQ(S_FALSE, block->Draw(nullptr));
    ASSERT_EQ(S_OK, block->AppendPoint(1, 2, 3));
    EXPECT_EQ(E_INVALIDARG, block->Draw(nullptr));
    test::Put(block.Get(), L"Visible", UniqueVariant::FromBool(false));
    EXPECT_EQ(S_FALSE, block->Draw(nullptr));
    long type = 0;
    KQ_SNAP_TYPE snap = KQ_SNAP_NONE;
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(E_FAIL, block->Snap3(nullptr, 0, 0, 1, 1, &type, &snap, &x, &y, &z));  // invisible
}

// A line loop at the top and a part with a red triangle list.
TEST_F(VectorBlock3DTest, SavesTopLevelPrimitivesThenParts) {
    auto block = NewBlock();
    const float loop[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_LINE_LOOP, 4, const_cast<float*>(loop), nullptr));
    const UniqueBstr name = UniqueBstr::Copy(L"Roof"), source = UniqueBstr::Copy(L"ifc"),
                     key = UniqueBstr::Copy(L"Storey"), value = UniqueBstr::Copy(L"2");
    ASSERT_EQ(S_OK, block->StartBlock(name.Get(), source.Get(), VARIANT_TRUE, VARIANT_FALSE, 0x808080));
    ASSERT_EQ(S_OK, block->AppendBlockAttribute(key.Get(), value.Get()));
    // The BIM type is accepted, but no line of the expected save carries it.
    ASSERT_EQ(S_OK, block->AppendBlockBIMType(34));
    ASSERT_EQ(S_OK, block->AppendDrawColor1(255, 0, 0));
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_TRIANGLES, 3, const_cast<float*>(kTriangle), nullptr));
    ASSERT_EQ(S_OK, block->EndBlock());
    ASSERT_EQ(S_OK, block->SetBlockColor(0, 0x00FF00, 1));  // not saved
    ASSERT_EQ(S_OK, block->Update());
    const Saved saved = SaveLines(block.Get());
    EXPECT_EQ(S_OK, saved.hr);
    // The attributes come first, then the top level, then the part. The loop's four points go out
    // as type 3 and count as 3 lines; 4 + 3 points give 7 vertices. The part counts for the
    // extents: the maximum of 2 comes from its triangle, as the loop ends at 1. 0x808080 is
    // 8421504, and the triangle gets its computed normals.
    ExpectLines({"PutAttribute CropMaxX=2", "PutAttribute CropMaxY=2", "PutAttribute CropMaxZ=0",
                 "PutAttribute CropMinX=0", "PutAttribute CropMinY=0", "PutAttribute CropMinZ=0",
                 "PutAttribute EntityCount=7", "PutAttribute Lines=3", "PutAttribute Surfaces=1",
                 "PutAttribute Vertices=7", "AppendPrimitiveF 3 4 0,0,0,1,0,0,1,1,0,0,1,0 null",
                 "StartBlock \"Roof\" \"ifc\" true false 8421504", "AppendBlockAttribute \"Storey\" \"2\"",
                 "AppendDrawColor1 255,0,0", "AppendPrimitiveF 4 3 0,0,0,2,0,0,0,2,0 0,0,4,0,0,4,0,0,4", "EndBlock",
                 "Finish"},
                saved.lines);
}

TEST_F(VectorBlock3DTest, SaveRefusalsAndEmptyBlocks) {
    auto block = NewBlock();
    EXPECT_EQ(E_INVALIDARG, Save(block.Get(), nullptr));
    // The block's own attribute interface serves as an object that is valid but no save sink, and
    // is refused like null.
    ComPtr<IKqAttribute> not_a_sink;
    block.As(&not_a_sink);
    EXPECT_EQ(E_INVALIDARG, Save(block.Get(), not_a_sink.Get()));
    // Colours only: no extents, nothing sent.
    ASSERT_EQ(S_OK, block->AppendDrawColor1(1, 2, 3));
    Saved saved = SaveLines(block.Get());
    EXPECT_EQ(S_FALSE, saved.hr);
    EXPECT_TRUE(saved.lines.empty());
    ASSERT_EQ(S_OK, block->AppendPoint(1, 1, 1));
    // Being invisible has the same effect as being empty: S_FALSE, and not even the attributes are
    // sent.
    test::Put(block.Get(), L"Visible", UniqueVariant::FromBool(false));
    saved = SaveLines(block.Get());
    EXPECT_EQ(S_FALSE, saved.hr);
    EXPECT_TRUE(saved.lines.empty());
}

// A failing primitive ends the primitive replay; later parts still open and close; no Finish.
TEST_F(VectorBlock3DTest, FailingPrimitiveEndsTheReplay) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->AppendPoint(1, 1, 1));
    ASSERT_EQ(S_OK, block->AppendLineWidth(2));
    ASSERT_EQ(S_OK, block->StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_TRUE, 0));
    ASSERT_EQ(S_OK, block->AppendPen(3));
    ASSERT_EQ(S_OK, block->EndBlock());
    ASSERT_EQ(S_OK, block->StartBlock(nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE, 1));
    ASSERT_EQ(S_OK, block->EndBlock());
    auto log = std::make_shared<test::SaveLog>();
    // Makes the sink refuse the first primitive, the point.
    log->fail["AppendPrimitiveF"] = E_UNEXPECTED;
    const Saved saved = SaveLines(block.Get(), log);
    EXPECT_EQ(E_FAIL, saved.hr);
    // The line width after the point and the pen inside the first part are not sent, but both
    // parts still open and close, so the sink's nesting stays balanced. Save answers E_FAIL, not
    // the sink's own E_UNEXPECTED. No attributes lead the list because Update was not called.
    ExpectLines({"AppendPrimitiveF 0 1 1,1,1 null", "StartBlock null null true true 0", "EndBlock",
                 "StartBlock null null false false 1", "EndBlock"},
                saved.lines);
}

TEST_F(VectorBlock3DTest, HiddenPartIsSavedHidden) {
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, block->AppendPoint(0, 0, 0));
    // The part is still open here, since EndBlock was not called. The save closes it all the same
    // and sends it with the visible flag false, though it was started with true.
    ASSERT_EQ(S_OK, block->SetBlockState(0, 0));
    const Saved saved = SaveLines(block.Get());
    ExpectLines({"StartBlock null null false false 0", "AppendPrimitiveF 0 1 0,0,0 null", "EndBlock", "Finish"},
                saved.lines);
}

// Doubles go out in single precision, a loop as a strip, computed normals like given ones,
// polygons in double precision, Rational 1 as rational.
TEST_F(VectorBlock3DTest, SavesEachKindInItsSinkForm) {
    auto block = NewBlock();
    // 0.1 has no exact single-precision form; it comes back as 0.10000000149011612, which shows
    // that the value passed through a float.
    double loop[6] = {0.1, 0, 0, 1, 2, 3};
    ASSERT_EQ(S_OK, block->AppendPrimitiveD(KQ_LINE_LOOP, 2, loop, nullptr));
    double tri[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    ASSERT_EQ(S_OK, block->AppendPrimitiveD(KQ_TRIANGLES, 3, tri, nullptr));
    float polygon[9] = {0.5f, 0, 0, 1, 0, 0, 1, 1, 0};
    // The points also serve as normals here, and the save sends null in their place. The
    // coordinates 0.5 and 1 are exact in both precisions, so widening them to double does not
    // alter them.
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_POLYGON, 3, polygon, polygon));
    ASSERT_EQ(S_OK, block->AppendLineStyle(2));
    ASSERT_EQ(S_OK, block->AppendLayer(4));
    ASSERT_EQ(S_OK, block->AppendBeginCurve());
    float knots[7] = {0, 0, 0, 0.5f, 1, 1, 1};
    // Four control points of four values each, the last being the weight; with order 3 they need 4
    // + 3 = 7 knots.
    float controls[16] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 2, 2, 2, 2};
    ASSERT_EQ(S_OK, block->AppendNurbsCurve(7, knots, 4, 16, controls, 3, 1));
    ASSERT_EQ(S_OK, block->AppendEndCurve());
    ASSERT_EQ(S_OK, block->AppendBeginSurface());
    // Serves both directions: two control points plus order 2 make four knots. The strides of 3
    // and 6 floats step from point to point and from row to row through the four points of the
    // patch.
    float knots_uv[4] = {0, 0, 1, 1};
    float patch[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    ASSERT_EQ(S_OK, block->AppendNurbsSurface(4, knots_uv, 4, knots_uv, 3, 6, 12, patch, 2, 2, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->AppendEndSurface());
    const Saved saved = SaveLines(block.Get());
    EXPECT_EQ(S_OK, saved.hr);
    ExpectLines({"AppendPrimitiveF 3 2 0.10000000149011612,0,0,1,2,3 null",
                 "AppendPrimitiveF 4 3 0,0,0,2,0,0,0,2,0 0,0,4,0,0,4,0,0,4",
                 "AppendPrimitiveD 10 3 0.5,0,0,1,0,0,1,1,0 null", "AppendLineStipple 2 13107", "AppendLayer 4",
                 "AppendBeginCurve", "AppendNurbsCurve 7 0,0,0,0.5,1,1,1 4 16 0,0,0,1,1,1,0,1,2,0,0,1,2,2,2,2 3 true",
                 "AppendEndCurve", "AppendBeginSurface",
                 "AppendNurbsSurface 4 0,0,1,1 4 0,0,1,1 3 6 12 0,0,0,1,0,0,0,1,0,1,1,1 2 2 false", "AppendEndSurface",
                 "Finish"},
                saved.lines);
}

// A sink that feeds every call into a second block rebuilds one whose save is the same, call
// for call.
TEST_F(VectorBlock3DTest, ForwardingSinkRebuildsAnEqualBlock) {
    auto block = NewBlock();
    // An attribute set from outside, next to those that Update publishes, so the comparison covers
    // both.
    test::Put(block.Get(), L"Title", UniqueVariant::FromString(L"House"));
    ASSERT_EQ(S_OK, block->AppendDrawColor1(10, 20, 30));
    ASSERT_EQ(S_OK, block->AppendLineWidth(1.5));
    ASSERT_EQ(S_OK, block->AppendLineStipple(3, 0x00FF));
    ASSERT_EQ(S_OK, block->AppendPen(2));
    ASSERT_EQ(S_OK, block->AppendLine(0, 0, 0, 1, 1, 1));
    double strip[18] = {0, 0, 0, 0, 1, 0, 1, 0, 0.25, 1, 1, 1, 2, 0, 2, 3, 1, 0};
    ASSERT_EQ(S_OK, block->AppendPrimitiveD(KQ_QUAD_STRIP, 6, strip, nullptr));
    float fan[15] = {0, 0, 0, 3, 0, 0, 3, 4, 0, 0, 4, 3, -3, 0, 4};
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_TRIANGLE_FAN, 5, fan, nullptr));
    const UniqueBstr name = UniqueBstr::Copy(L"Wall"), key = UniqueBstr::Copy(L"k"), value = UniqueBstr::Copy(L"v");
    ASSERT_EQ(S_OK, block->StartBlock(name.Get(), nullptr, VARIANT_TRUE, VARIANT_TRUE, 255));
    ASSERT_EQ(S_OK, block->AppendBlockAttribute(key.Get(), value.Get()));
    ASSERT_EQ(S_OK, block->AppendDrawColor1(10, 20, 30));
    // Reads the first 12 of fan's 15 floats as four corners, and the same values as given normals.
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_QUADS, 4, fan, fan));
    ASSERT_EQ(S_OK, block->AppendBeginSurface());
    ASSERT_EQ(S_OK, block->AppendBeginTrim());
    float knots[6] = {0, 0, 0, 1, 1, 1};
    float trim[8] = {0, 0, 1, 0, 1, 1, 0, 0};
    // A trim curve has two coordinates per point: eight floats are four points, and with order 2
    // they need six knots. It has to stand between the begin and end of the trim, inside the
    // surface.
    ASSERT_EQ(S_OK, block->AppendNurbsCurve(6, knots, 2, 8, trim, 2, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->AppendEndTrim());
    ASSERT_EQ(S_OK, block->AppendEndSurface());
    ASSERT_EQ(S_OK, block->EndBlock());
    // The part was started visible, so the copy can match only if the state set afterwards is
    // carried over.
    ASSERT_EQ(S_OK, block->SetBlockState(0, 0));
    ASSERT_EQ(S_OK, block->Update());

    auto copy = NewBlock();
    auto forwarding = test::ForwardingSaveSink3D(copy.Get());
    ASSERT_TRUE(forwarding);
    // The original is saved twice, first into the copy and then into a log. Equal logs thus also
    // require that saving leaves the block unchanged.
    EXPECT_EQ(S_OK, Save(block.Get(), forwarding.Get()));
    const Saved first = SaveLines(block.Get());
    const Saved second = SaveLines(copy.Get());
    EXPECT_EQ(S_OK, first.hr);
    EXPECT_EQ(S_OK, second.hr);
    // Two saves that sent nothing would compare equal; the lower bound rules that out.
    EXPECT_GT(first.lines.size(), 20u);
    ExpectLines(first.lines, second.lines);
    // The forwarding sink holds on to the copy, so it is released before the reference count is
    // checked.
    forwarding.Reset();
    EXPECT_REF(copy.Get(), 1);
}

// A container saves its 3D child into the 3D sink its tree sink opens.
TEST_F(VectorBlock3DTest, ContainerSavesItsThreeDChild) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> child;
    // The block is created as the container's child by its type number, and the key becomes the
    // name under which its sink is opened.
    UniqueVariant key = UniqueVariant::FromString(L"Model"), type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK_3D);
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, nullptr, &child));
    ComPtr<IKqVectorBlock3DNative> block;
    ASSERT_EQ(S_OK, child.As(&block));
    ASSERT_EQ(S_OK, block->AppendPoint(1, 2, 3));
    auto log = std::make_shared<test::SaveLog>();
    auto sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, container.As(&persist));
    EXPECT_EQ(S_OK, persist->Save(sink.Get()));
    bool opened = false, sent = false;
    for (const std::string& line : log->lines) {
        // Compares the start of the line alone: the child's type number and its key. What follows
        // them is not part of this test.
        opened = opened || line.rfind("CreateChildSink 1204 \"Model\"", 0) == 0;
        // The two leading spaces are the log's indent for calls made on a child sink, so the point
        // must arrive inside the child and not at the container's level.
        sent = sent || line == "  AppendPrimitiveF 0 1 1,2,3 null";
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(sent);
    // A container's save ends by closing its node, where a block saved on its own ends with
    // Finish.
    EXPECT_EQ("EndNode", log->lines.back());
}

}  // namespace
