// The queries of both 2D vector blocks through the server's native interfaces, one typed test
// run against each: entity information with its 72-byte record, the enumeration over every
// record kind with a forged position refused, the text queries with the search convention,
// and the required out pointers.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Radians per degree. The tests append arcs with angles in degrees and read them back in radians,
// so 90 becomes about 1.5708.
constexpr double kDeg = 0.017453292519943295;

// Adapts one typed test body to the block with long coordinates. Tests branch on kLong wherever
// the two blocks report different codes, counts or value types.
struct LongBlock {
    using Native = IKqVectorBlockNative;
    using Coord = long;
    static const CLSID& Clsid() { return CLSID_KqVectorBlock; }
    static constexpr bool kLong = true;
    // The arc call has a different name on each interface. Arc hides that, so a test can append
    // one with the same seven arguments to either block.
    static HRESULT Arc(Native* b, Coord cx, Coord cy, Coord rx, Coord ry, double start, double span, double rotation) {
        return b->AppendArc3(cx, cy, rx, ry, start, span, rotation);
    }
};
// Must offer the same member names as LongBlock, because the typed tests reach both structs only
// through TypeParam.
struct DoubleBlock {
    using Native = IKqVectorBlockDNative;
    using Coord = double;
    static const CLSID& Clsid() { return CLSID_KqVectorBlockD; }
    static constexpr bool kLong = false;
    static HRESULT Arc(Native* b, Coord cx, Coord cy, Coord rx, Coord ry, double start, double span, double rotation) {
        return b->AppendArc(cx, cy, rx, ry, start, span, rotation);
    }
};

// The fixture adds no state to ServerTest. Each test creates its own block, so nothing carries
// over from one test to the next.
template <class B>
class VectorQueryBlockTest : public ServerTest {};
using Blocks = ::testing::Types<LongBlock, DoubleBlock>;
TYPED_TEST_SUITE(VectorQueryBlockTest, Blocks);

// Does no bounds check, so callers first assert the record's size.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Copies instead of casting the pointer because a double in the record need not be aligned: the
// width is read at offset 60, which is no multiple of 8.
double F64At(const std::vector<uint8_t>& b, size_t at) {
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// Uses EXPECT because ASSERT needs a function returning void. A wrong variant type gives an empty
// vector, and the callers' assertion on 72 bytes then stops the test before any offset is read.
std::vector<uint8_t> Bytes(const VARIANT& v) {
    EXPECT_EQ(VT_ARRAY | VT_UI1, v.vt);
    if (v.vt != (VT_ARRAY | VT_UI1)) return {};
    std::vector<uint8_t> out(v.parray->rgsabound[0].cElements);
    std::memcpy(out.data(), v.parray->pvData, out.size());
    return out;
}

// Unlike Bytes this reports no failure itself. A variant that holds no array of doubles gives an
// empty vector, which the callers notice through the size or the contents.
std::vector<double> Doubles(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_R8)) return {};
    std::vector<double> out(v.parray->rgsabound[0].cElements);
    std::memcpy(out.data(), v.parray->pvData, out.size() * sizeof(double));
    return out;
}

ComPtr<IKqAttribute> Bag() { return test::Create<IKqAttribute>(CLSID_KqAttribute); }

// The assertion leaves only this helper, not the test that called it; the failure is still
// recorded.
void Put(IKqAttribute* bag, const wchar_t* name, const VARIANT& value) {
    ASSERT_EQ(S_OK, bag->PutAttribute(UniqueBstr::Copy(name).Get(), value, 0));
}

// Takes the length from the BSTR, so embedded null characters survive. A null pointer gets its own
// marker and cannot pass for an empty string.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(L"(null)"); }

// Draws the block into a memory device context with layer 5 shown or hidden by DrawInfo's
// layers object.
template <class N>
void DrawWithLayer5(N* block, VARIANT_BOOL shown) {
    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    auto layers = test::Create<IKqLayers>(CLSID_KqLayers);
    ASSERT_TRUE(info && layers);
    ASSERT_EQ(S_OK, layers->AddLayer(5, nullptr, 0, VARIANT_TRUE));
    ASSERT_EQ(S_OK, layers->SetState(5, shown));
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, info.As(&bag));
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    UniqueVariant hdc, object;
    // The device context travels as a 64-bit integer in the variant, so the variant does not own
    // it and the helper deletes it at the end.
    hdc.Ptr()->vt = VT_I8;
    hdc.Ptr()->llVal = reinterpret_cast<LONGLONG>(dc);
    object.Ptr()->vt = VT_UNKNOWN;
    object.Ptr()->punkVal = layers.Get();
    // The variant releases the pointer it holds when it is cleared. Without this extra reference
    // the ComPtr and the variant would both release the same one.
    layers->AddRef();
    Put(bag.Get(), L"HDC", hdc.Get());
    Put(bag.Get(), L"Layers", object.Get());
    ComPtr<IDispatch> draw_info;
    ASSERT_EQ(S_OK, info.As(&draw_info));
    // Counted after the device context exists, so the comparison covers Draw alone: it must leave
    // as many GDI objects as it found.
    const long before = test::GdiObjectCount();
    EXPECT_EQ(S_OK, block->Draw(draw_info.Get()));
    EXPECT_EQ(before, test::GdiObjectCount());
    DeleteDC(dc);
}

// Runs the same point queries in three states: before any draw, after a draw that hides layer 5,
// and after one that shows it again. The block has to remember the layer states of its latest
// draw.
TYPED_TEST(VectorQueryBlockTest, LayersHiddenInTheLastDrawAreNotHit) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    // A layer record applies to what is appended after it. The rising diagonal is on layer 1; the
    // falling diagonal, which crosses it at (50, 50), and the horizontal line at y = 200 are on
    // layer 5.
    ASSERT_EQ(S_OK, block->AppendLayer(1));
    ASSERT_EQ(S_OK, block->AppendLine(0, 0, 100, 100));
    ASSERT_EQ(S_OK, block->AppendLayer(5));
    ASSERT_EQ(S_OK, block->AppendLine(0, 100, 100, 0));
    ASSERT_EQ(S_OK, block->AppendLine(0, 200, 100, 200));
    ASSERT_EQ(S_OK, block->Update());
    long primitive = 0, layer = 0, l = 0;
    KQ_SNAP_TYPE actual{};
    typename B::Coord x = 0, y = 0, width = 0;

    // Never drawn: every layer is visible.
    ASSERT_EQ(S_OK, block->Snap(51, 50, KQ_SNAP_INTERSECTION, 5, &primitive, &actual, &x, &y));
    EXPECT_EQ(KQ_SNAP_INTERSECTION, actual);
    // The point is 1 unit from the line at y = 200, inside the tolerance of 2. The variable l
    // takes the outputs this test does not look at.
    ASSERT_EQ(S_OK, block->EntityInfo(50, 201, 2, &primitive, &layer, &l, &l, &l, &l, &width));
    EXPECT_EQ(5, layer);

    // An ASSERT that fails in the helper would not stop this test by itself; the wrapper makes it
    // do so.
    ASSERT_NO_FATAL_FAILURE(DrawWithLayer5(block.Get(), VARIANT_FALSE));
    EXPECT_EQ(E_FAIL, block->EntityInfo(50, 201, 2, &primitive, &layer, &l, &l, &l, &l, &width));
    EXPECT_EQ(E_FAIL, block->Snap(50, 201, KQ_SNAP_NEAREST, 2, &primitive, &actual, &x, &y));
    // The crossing with the hidden line is no intersection; the visible line alone answers.
    EXPECT_EQ(E_FAIL, block->Snap(51, 50, KQ_SNAP_INTERSECTION, 5, &primitive, &actual, &x, &y));
    // With both kinds allowed the snap falls back to the nearest point. (51, 50) is about 0.7 from
    // the visible diagonal, well within 5.
    ASSERT_EQ(S_OK, block->Snap(51, 50, KQ_SNAP_INTERSECTION | KQ_SNAP_NEAREST, 5, &primitive, &actual, &x, &y));
    EXPECT_EQ(KQ_SNAP_NEAREST, actual);
    // The enumeration does not look at the draw's layers.
    long position = 0;
    ASSERT_EQ(S_OK, block->GetFirstEntity(KQ_ENUM_LINE, 5, &position));

    ASSERT_NO_FATAL_FAILURE(DrawWithLayer5(block.Get(), VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->EntityInfo(50, 201, 2, &primitive, &layer, &l, &l, &l, &l, &width));
    EXPECT_EQ(5, layer);
    ASSERT_EQ(S_OK, block->Snap(51, 50, KQ_SNAP_INTERSECTION, 5, &primitive, &actual, &x, &y));
    EXPECT_EQ(KQ_SNAP_INTERSECTION, actual);
    // The answer is the exact crossing, not the queried point (51, 50).
    EXPECT_EQ(50, x);
    EXPECT_EQ(50, y);
    // The test must hold the only reference left, so neither the draws nor the queries may have
    // kept one on the block.
    EXPECT_REF(block.Get(), 1);
}

TYPED_TEST(VectorQueryBlockTest, ArcPointsAreInRadians) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    // Centre (10, 20), radii 30 and 40, start 90, span -45, rotation 30, all angles in degrees.
    ASSERT_EQ(S_OK, B::Arc(block.Get(), 10, 20, 30, 40, 90, -45, 30));
    long primitive = 0, l = 0;
    typename B::Coord width = 0;
    UniqueVariant points;
    // The arc's start at 90 degrees: (10, 20) + (0, 40) rotated by 30 degrees.
    const double x = 10 - 40 * std::sin(30 * kDeg), y = 20 + 40 * std::cos(30 * kDeg);
    // The query point works out to about (-10, 54.64), the arc's own start point, so the tolerance
    // of 3 leaves room for coordinate rounding.
    ASSERT_EQ(S_OK, block->EntityInfoPnts(x, y, 3, &primitive, &l, &l, &l, &l, &l, &width, points.Ptr()));
    EXPECT_EQ(7, primitive);
    const std::vector<double> v = Doubles(points.Get());
    // An arc yields seven values: centre, radii, start, span and rotation, in that order.
    ASSERT_EQ(7u, v.size());
    EXPECT_EQ(10, v[0]);
    EXPECT_EQ(20, v[1]);
    EXPECT_EQ(30, v[2]);
    EXPECT_EQ(40, v[3]);
    // As stored: single precision in the long block.
    using Angle = std::conditional_t<B::kLong, float, double>;
    // The comparison is exact, so the expected value takes the same rounding. 90 degrees in
    // radians differs between float and double, and the unrounded double would not match the long
    // block.
    EXPECT_EQ(static_cast<double>(static_cast<Angle>(90 * kDeg)), v[4]);
    EXPECT_EQ(static_cast<double>(static_cast<Angle>(-45 * kDeg)), v[5]);
    EXPECT_EQ(static_cast<double>(static_cast<Angle>(30 * kDeg)), v[6]);
}

TYPED_TEST(VectorQueryBlockTest, EntityInfoExReportsTheEntityRecordBeforeTheHit) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    // Appended before any state record, so this line must report the defaults: entity, pen and
    // weight -1, layer and width 0.
    ASSERT_EQ(S_OK, block->AppendLine(0, 10, 100, 10));
    ASSERT_EQ(S_OK, block->AppendLayer(3));
    ASSERT_EQ(S_OK, block->AppendPen(2));
    ASSERT_EQ(S_OK, block->AppendLineWidth(4));
    ASSERT_EQ(S_OK, block->AppendLineWeight(9));
    // The entity number and its two data words apply to the line and rectangle that follow, just
    // as layer, pen, width and weight do.
    ASSERT_EQ(S_OK, block->AppendEntity(21, 0x1234, 0x55));
    ASSERT_EQ(S_OK, block->AppendLine(0, 0, 100, 0));
    ASSERT_EQ(S_OK, block->AppendRectangle(200, 200, 300, 100, VARIANT_TRUE));

    // The snap fields hold the closest point on a line: (50, 1) gives (50, 0). A hit inside the
    // filled rectangle has no such point and reports type 0 with zero coordinates.
    struct Case {
        const char* name;
        double x, y;
        long primitive, entity, low, high, snap_type;
        double snap_x, snap_y;
        long layer, pen, weight;
        double width;
    } cases[] = {
        {"a line after an entity record", 50, 1, 2, 21, 0x1234, 0x55, 1, 50, 0, 3, 2, 9, 4},
        {"a line before any entity record", 50, 11, 2, -1, 0, 0, 1, 50, 10, 0, -1, -1, 0},
        {"a filled rectangle from inside", 250, 150, 15, 21, 0x1234, 0x55, 0, 0, 0, 3, 2, 9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueVariant info, points;
        // Each point can hit one shape only. (50, 1) is 1 from the line at y = 0 but 9 from the
        // one at y = 10, and the tolerance is 2.
        ASSERT_EQ(S_OK, block->EntityInfoEx(c.x, c.y, 2, info.Ptr(), points.Ptr()));
        const std::vector<uint8_t> b = Bytes(info.Get());
        // The reads below use fixed offsets without bounds checks, so a short record has to stop
        // the test here.
        ASSERT_EQ(72u, b.size());
        EXPECT_EQ(1, I32At(b, 0));
        EXPECT_EQ(c.primitive, I32At(b, 4));
        EXPECT_EQ(c.entity, I32At(b, 8));
        EXPECT_EQ(c.low, I32At(b, 12));
        EXPECT_EQ(c.high, I32At(b, 16));
        EXPECT_EQ(c.snap_type, I32At(b, 20));
        EXPECT_EQ(c.snap_x, F64At(b, 24));
        EXPECT_EQ(c.snap_y, F64At(b, 32));
        EXPECT_EQ(c.layer, I32At(b, 40));
        EXPECT_EQ(c.pen, I32At(b, 52));
        // The width is a double in the record for both blocks, although EntityInfo returns it in
        // the block's own coordinate type.
        EXPECT_EQ(c.width, F64At(b, 60));
        EXPECT_EQ(c.weight, I32At(b, 68));
        // Two corner points or two end points, so a line and a rectangle both give four values.
        EXPECT_EQ(4u, Doubles(points.Get()).size());
    }

    // A miss leaves both outputs as they were.
    UniqueVariant info, points;
    // A marker value, so that a failed query that cleared or overwrote the output would show.
    info.Ptr()->vt = VT_I4;
    info.Ptr()->lVal = 0xDEAD;
    // (50, 50) is 40 from the nearest line and far left of the rectangle, which starts at x = 200.
    EXPECT_EQ(E_FAIL, block->EntityInfoEx(50, 50, 2, info.Ptr(), points.Ptr()));
    EXPECT_EQ(VT_I4, info.Type());
    EXPECT_EQ(0xDEAD, info.Get().lVal);

    long primitive = 0xBEEF, layer = 0xBEEF, draw = 0xBEEF, fill = 0xBEEF, pen = 0xBEEF, style = 0xBEEF;
    typename B::Coord width = 0xBEEF;
    ASSERT_EQ(S_OK, block->EntityInfo(50, 1, 2, &primitive, &layer, &draw, &fill, &pen, &style, &width));
    EXPECT_EQ(2, primitive);
    EXPECT_EQ(3, layer);
    EXPECT_EQ(2, pen);
    EXPECT_EQ(4, width);
    EXPECT_EQ(S_OK, block->EntityInfoPnts(50, 1, 2, &primitive, &layer, &draw, &fill, &pen, &style, &width,
                                          points.Receive()));
    EXPECT_EQ((std::vector<double>{0, 0, 100, 0}), Doubles(points.Get()));

    // A hidden block answers no point query.
    ASSERT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"Visible").Get(), UniqueVariant::FromBool(false).Get(), 0));
    // The earlier hits stored 2 here, so the marker is set again to show that the refused query
    // writes nothing.
    primitive = 0xBEEF;
    EXPECT_EQ(E_FAIL, block->EntityInfo(50, 1, 2, &primitive, &layer, &draw, &fill, &pen, &style, &width));
    EXPECT_EQ(0xBEEF, primitive);
    typename B::Coord sx = 0, sy = 0;
    KQ_SNAP_TYPE actual{};
    EXPECT_EQ(E_FAIL, block->Snap(50, 1, KQ_SNAP_NEAREST, 2, &primitive, &actual, &sx, &sy));
    EXPECT_REF(block.Get(), 1);
}

// Each call passes a null for a required output while the query itself could succeed, so the null
// is the only reason to fail.
TYPED_TEST(VectorQueryBlockTest, RequiredOutPointers) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    ASSERT_EQ(S_OK, block->AppendLine(0, 0, 100, 0));
    // TextExtract fails with E_FAIL on a block without text, so this element makes sure the null
    // pointer is what gets reported.
    ASSERT_EQ(S_OK, block->AppendTextElement(0, 0, 10, 10, 0, 5, 0, UniqueBstr::Copy(L"t").Get()));
    long l = 0;
    KQ_SNAP_TYPE t{};
    typename B::Coord c = 0;
    UniqueVariant v;
    EXPECT_EQ(E_POINTER, block->Snap(50, 0, KQ_SNAP_NEAREST, 2, nullptr, &t, &c, &c));
    EXPECT_EQ(E_POINTER, block->Snap(50, 0, KQ_SNAP_NEAREST, 2, &l, nullptr, &c, &c));
    EXPECT_EQ(E_POINTER, block->Snap(50, 0, KQ_SNAP_NEAREST, 2, &l, &t, nullptr, &c));
    EXPECT_EQ(E_POINTER, block->EntityInfo(50, 0, 2, &l, &l, &l, &l, &l, &l, nullptr));
    EXPECT_EQ(E_POINTER, block->EntityInfoPnts(50, 0, 2, &l, &l, &l, &l, &l, &l, &c, nullptr));
    EXPECT_EQ(E_POINTER, block->EntityInfoEx(50, 0, 2, nullptr, v.Ptr()));
    EXPECT_EQ(E_POINTER, block->GetFirstEntity(KQ_ENUM_ALL, -1, nullptr));
    EXPECT_EQ(E_POINTER, block->GetNextEntity(nullptr));
    // Position 0 is no valid position either, yet the null record pointer decides the result.
    EXPECT_EQ(E_POINTER, block->GetEntityInfo(0, nullptr, v.Ptr()));
    EXPECT_EQ(E_POINTER, block->TextExtract(nullptr));
    EXPECT_EQ(E_POINTER, block->TextExtractRect(0, 0, 10, 10, nullptr));
    // A null parameter object is allowed, so the error comes from the missing result object.
    EXPECT_EQ(E_POINTER, block->TextSearch(nullptr, nullptr));
    // All pointers are valid and the point lies on the line, but an empty set of snap kinds can
    // match nothing.
    EXPECT_EQ(E_FAIL, block->Snap(50, 0, 0, 2, &l, &t, &c, &c));
    EXPECT_REF(block.Get(), 1);
}

TYPED_TEST(VectorQueryBlockTest, SnapReturnsThePointInTheBlocksCoordinates) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    // The lines y = 0.33x and y = 33 - 0.33x meet at x = 50, y = 16.5, a point that whole
    // coordinates cannot hold.
    ASSERT_EQ(S_OK, block->AppendLine(0, 0, 100, 33));
    ASSERT_EQ(S_OK, block->AppendLine(0, 33, 100, 0));
    long primitive = 0;
    KQ_SNAP_TYPE actual{};
    typename B::Coord x = 0, y = 0;
    ASSERT_EQ(S_OK, block->Snap(51, 16, KQ_SNAP_INTERSECTION, 5, &primitive, &actual, &x, &y));
    EXPECT_EQ(2, primitive);
    EXPECT_EQ(KQ_SNAP_INTERSECTION, actual);
    EXPECT_EQ(50, x);
    // 16.5, truncated toward zero by the long block.
    EXPECT_EQ(B::kLong ? 16 : 16.5, y);
}

TYPED_TEST(VectorQueryBlockTest, EnumerationVisitsEveryEntityAndRefusesForgedPositions) {
    using B = TypeParam;
    using Coord = typename B::Coord;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    // One array serves every shape made of points: four points of one polygon, or two parts of two
    // points each as given by counts.
    Coord poly[] = {0, 0, 100, 0, 100, 100, 0, 100};
    long counts[] = {2, 2};
    const BYTE dib[44] = {40};
    ASSERT_EQ(S_OK, block->AppendPoint(1, 2));
    ASSERT_EQ(S_OK, block->AppendLine(1, 2, 3, 4));
    ASSERT_EQ(S_OK, block->AppendPolygon(4, poly, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->AppendPolyPolygon(2, counts, 4, poly, VARIANT_FALSE));
    // The four records above stay on layer 0; everything below is on layer 7.
    ASSERT_EQ(S_OK, block->AppendLayer(7));
    ASSERT_EQ(S_OK, block->AppendPolygon(4, poly, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->AppendPolyPolygon(2, counts, 4, poly, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->AppendEllipse(5, 6, 7, 8, 90, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->AppendCircle(5, 6, 7, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->AppendRectangle(1, 2, 3, 4, VARIANT_TRUE));
    ASSERT_EQ(S_OK, block->AppendDib(1, 2, 3, 4, sizeof dib, const_cast<BYTE*>(dib), 0xCC0020));
    // Records that are not enumerated, between those that are.
    ASSERT_EQ(S_OK, block->AppendBezier(4, poly));
    ASSERT_EQ(S_OK, block->AppendMarkupObject(3));
    ASSERT_EQ(S_OK, B::Arc(block.Get(), 5, 6, 7, 8, 0, 90, 0));
    ASSERT_EQ(S_OK, block->AppendEllipse(5, 6, 7, 8, 0, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->AppendCircle(5, 6, 7, VARIANT_FALSE));
    ASSERT_EQ(S_OK, block->AppendRectangle(1, 2, 3, 4, VARIANT_FALSE));
    // The branch is discarded for the double block, so its interface needs no such method. The
    // matching row is added to the expected list below.
    if constexpr (B::kLong) {
        ASSERT_EQ(S_OK, block->AppendRoundedRectangle(0, 0, 10, 10, 2, 2, VARIANT_TRUE));
    }
    // This box lies within the 100 by 100 filled polygon, while the next one starts at x = 500.
    // Neither text appears in the enumeration.
    ASSERT_EQ(S_OK, block->AppendTextElement(50, 50, 60, 60, 0, 5, 0, UniqueBstr::Copy(L"inside").Get()));
    ASSERT_EQ(S_OK, block->AppendTextElement(500, 50, 600, 60, 0, 5, 0, UniqueBstr::Copy(L"outside").Get()));

    struct Seen {
        long primitive;
        long layer;
        size_t values;
    };
    // The long block gives filled and outlined shapes the same codes, 8, 9 and 10. The double
    // block uses 13, 14 and 15 for the filled ones.
    const long filled_ellipse = B::kLong ? 8 : 13, filled_circle = B::kLong ? 9 : 14,
               filled_rect = B::kLong ? 10 : 15;
    // Listed in the order of appending. The long block returns one value more than the double
    // block for an ellipse (6 against 5) and for a circle (4 against 3).
    std::vector<Seen> expected = {
        {1, 0, 2},  {2, 0, 4},  {3, 0, 8},  {4, 0, 8},  {5, 7, 8},  {6, 7, 8}, {filled_ellipse, 7, B::kLong ? 6u : 5u},
        {filled_circle, 7, B::kLong ? 4u : 3u}, {filled_rect, 7, 4}, {12, 7, 4}, {7, 7, 7}, {8, 7, B::kLong ? 6u : 5u},
        {9, 7, B::kLong ? 4u : 3u}, {10, 7, 4},
    };
    if (B::kLong) expected.push_back({11, 7, 7});
    std::vector<Seen> seen;
    std::vector<long> positions;
    long position = -1;
    // Here -1 as the layer accepts every layer: records of layer 0 and of layer 7 both come back.
    HRESULT hr = block->GetFirstEntity(KQ_ENUM_ALL, -1, &position);
    while (hr == S_OK) {
        // Kept for the queries after the loop: index 1 is the line and index 4 the filled polygon
        // on layer 7.
        positions.push_back(position);
        UniqueVariant info, points;
        ASSERT_EQ(S_OK, block->GetEntityInfo(position, info.Ptr(), points.Ptr()));
        const std::vector<uint8_t> b = Bytes(info.Get());
        ASSERT_EQ(72u, b.size());
        seen.push_back({I32At(b, 4), I32At(b, 40), Doubles(points.Get()).size()});
        // The points are handed over once.
        UniqueVariant again;
        // A second call for the same position still returns the record but leaves the points
        // empty.
        ASSERT_EQ(S_OK, block->GetEntityInfo(position, info.Receive(), again.Ptr()));
        EXPECT_EQ(VT_EMPTY, again.Type());
        // Reads the current position and replaces it with the next one, so the position must be
        // used before this call.
        hr = block->GetNextEntity(&position);
    }
    // The end is reported as E_FAIL with position 0, a value that is refused as a position below.
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(0, position);
    // Stops the test on a different count, since the loop below indexes both lists together.
    ASSERT_EQ(expected.size(), seen.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].primitive, seen[i].primitive);
        EXPECT_EQ(expected[i].layer, seen[i].layer);
        EXPECT_EQ(expected[i].values, seen[i].values);
    }

    // The text inside the filled polygon at its position; any layer with 1.
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, block->GetTextInsideEntity(positions[4], 1, &text));
    EXPECT_EQ(L"inside", Text(text));
    SysFreeString(text);
    // -1 finds no text here, although it means any layer to GetFirstEntity.
    EXPECT_EQ(E_FAIL, block->GetTextInsideEntity(positions[4], -1, &text));
    // A position that names a record that is no polygon, and forged ones.
    EXPECT_EQ(E_FAIL, block->GetTextInsideEntity(positions[1], 1, &text));
    // Zero, a negative value, one past the last record and the largest long, where adding an
    // offset could overflow. These give E_INVALIDARG, while a real position of the wrong kind
    // gives E_FAIL.
    for (long forged : {0L, -1L, positions.back() + 1000, 0x7FFFFFFFL}) {
        SCOPED_TRACE(forged);
        text = nullptr;
        EXPECT_EQ(E_INVALIDARG, block->GetTextInsideEntity(forged, 1, &text));
        EXPECT_EQ(nullptr, text);
    }

    // The layer filter: a line before the first layer change matches any layer.
    ASSERT_EQ(S_OK, block->GetFirstEntity(KQ_ENUM_LINE, 5, &position));
    EXPECT_EQ(positions[1], position);
    // The outlined polygon at index 2 also precedes the first layer change, yet it is passed over:
    // this kind finds the filled polygon, and nothing for layer 8.
    ASSERT_EQ(S_OK, block->GetFirstEntity(KQ_ENUM_POLYGON, 7, &position));
    EXPECT_EQ(positions[4], position);
    EXPECT_EQ(E_FAIL, block->GetFirstEntity(KQ_ENUM_POLYGON, 8, &position));
    EXPECT_REF(block.Get(), 1);
}

TYPED_TEST(VectorQueryBlockTest, TextExtraction) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    BSTR text = nullptr;
    // Without any text element the call fails and the output is null.
    EXPECT_EQ(E_FAIL, block->TextExtract(&text));
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(S_OK, block->AppendTextElement(0, 0, 10, 10, 0, 5, 0, UniqueBstr::Copy(L"a").Get()));
    // An empty string in a box of zero height. It still adds its own empty line to the full
    // extraction, but no rectangle can overlap it.
    ASSERT_EQ(S_OK, block->AppendTextElement(20, 0, 30, 0, 0, 5, 0, UniqueBstr::Copy(L"").Get()));
    ASSERT_EQ(S_OK, block->AppendTextElement(40, 40, 50, 50, 0, 5, 0, UniqueBstr::Copy(L"b").Get()));
    ASSERT_EQ(S_OK, block->TextExtract(&text));
    EXPECT_EQ(L"a\r\n\r\nb\r\n", Text(text));
    SysFreeString(text);
    // Replaces the line break after each element with one space, so the empty element shows as the
    // second of two spaces between a and b.
    ASSERT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"NoAddLineFeed").Get(),
                                        UniqueVariant::FromBool(true).Get(), 0));
    ASSERT_EQ(S_OK, block->TextExtract(&text));
    EXPECT_EQ(L"a  b ", Text(text));
    SysFreeString(text);

    // NoAddLineFeed is still set here, yet the rectangle extraction keeps its line breaks. The
    // corners may come in any order.
    struct Case {
        double x1, y1, x2, y2;
        HRESULT hr;
        const wchar_t* text;
    } cases[] = {
        {5, 5, 45, 45, S_OK, L"a\r\nb\r\n"},
        {45, 45, 5, 5, S_OK, L"a\r\nb\r\n"},   // right to left, bottom to top
        {45, 5, 5, 45, S_OK, L"a\r\nb\r\n"},
        {15, -5, 35, 5, E_FAIL, nullptr},      // only the element of zero height
        {10, 10, 20, 20, E_FAIL, nullptr},     // touching a corner is no overlap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        // An invalid pointer as marker: a failing call has to overwrite it with null, without
        // reading or freeing it.
        text = reinterpret_cast<BSTR>(0x1);
        ASSERT_EQ(c.hr, block->TextExtractRect(c.x1, c.y1, c.x2, c.y2, &text));
        if (c.text == nullptr) {
            EXPECT_EQ(nullptr, text);
            continue;
        }
        EXPECT_EQ(c.text, Text(text));
        SysFreeString(text);
    }
    EXPECT_REF(block.Get(), 1);
}

TEST_F(ServerTest, DoubleBlockExtractsSubUnitText) {
    auto block = test::Create<IKqVectorBlockDNative>(CLSID_KqVectorBlockD);
    ASSERT_TRUE(block);
    ASSERT_EQ(S_OK, block->AppendTextElement(0.1, 0.1, 0.4, 0.3, 0, 0.1, 0, UniqueBstr::Copy(L"small").Get()));
    BSTR text = nullptr;
    // This rectangle lies wholly inside the element, whose box runs from 0.1 to 0.4 and 0.1 to
    // 0.3. Truncated to whole units, both would be empty.
    ASSERT_EQ(S_OK, block->TextExtractRect(0.2, 0.2, 0.3, 0.25, &text));
    EXPECT_EQ(L"small\r\n", Text(text));
    SysFreeString(text);
    EXPECT_EQ(E_FAIL, block->TextExtractRect(0.5, 0.2, 0.9, 0.25, &text));
}

TYPED_TEST(VectorQueryBlockTest, TextSearchFollowsTheSearchConvention) {
    using B = TypeParam;
    auto block = test::Create<typename B::Native>(B::Clsid());
    ASSERT_TRUE(block);
    const wchar_t* texts[] = {L"BROADWAY", L"main road", L"MAIN READ", L"r\u00c4ad", L"Road"};
    for (int i = 0; i < 5; ++i) {
        // Element i starts at x = 10 * i, so the MinX of a hit tells which element was found; MaxY
        // is 2 for all of them.
        ASSERT_EQ(S_OK, block->AppendTextElement(10 * i, 1, 10 * i + 5, 2, 0, 1, 0, UniqueBstr::Copy(texts[i]).Get()));
    }
    // BROADWAY contains road but is not that word, so it drops out once MatchWord is set. A
    // question mark stands for one character, and a pattern with an asterisk has to cover the
    // whole text: M*D fits main road and MAIN READ.
    struct Case {
        const char* name;
        const wchar_t* search;  // null: no "Search" entry
        bool match_case, match_word, direction;
        std::vector<int> hits;  // element indexes in the order found
    } cases[] = {
        {"a substring, case folded", L"Road", false, false, false, {0, 1, 4}},
        {"a substring, case kept", L"Road", true, false, false, {4}},
        {"a word", L"Road", false, true, false, {1, 4}},
        {"a wildcard word", L"r?ad", false, true, false, {1, 2, 3, 4}},
        {"a wildcard over the whole text", L"M*D", false, false, true, {1, 2}},
        {"only A to Z fold", L"r\u00e4ad", false, false, false, {}},
        {"no pattern matches every text", nullptr, false, false, false, {0, 1, 2, 3, 4}},
        {"no pattern matches no word", nullptr, false, true, false, {}},
        {"the direction changes nothing", L"Road", false, false, true, {0, 1, 4}},
    };
    // New bags start each search from the first element. Calls that pass the same pair again move
    // on to the next hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto params = Bag();
        auto result = Bag();
        // Leaving the entry out is a case of its own: it matches every text, but no word.
        if (c.search) Put(params.Get(), L"Search", UniqueVariant::FromString(c.search).Get());
        Put(params.Get(), L"MatchCase", UniqueVariant::FromBool(c.match_case).Get());
        Put(params.Get(), L"MatchWord", UniqueVariant::FromBool(c.match_word).Get());
        Put(params.Get(), L"Direction", UniqueVariant::FromBool(c.direction).Get());
        ComPtr<IDispatch> p, r;
        ASSERT_EQ(S_OK, params.As(&p));
        ASSERT_EQ(S_OK, result.As(&r));
        for (int hit : c.hits) {
            SCOPED_TRACE(hit);
            ASSERT_EQ(S_OK, block->TextSearch(p.Get(), r.Get()));
            UniqueVariant v;
            ASSERT_EQ(S_OK, result->GetAttribute(UniqueBstr::Copy(L"MinX").Get(), nullptr, v.Ptr()));
            // The coordinates are stored in the block's own type, a 32-bit integer or a double.
            ASSERT_EQ(B::kLong ? VT_I4 : VT_R8, v.Type());
            EXPECT_EQ(10 * hit, B::kLong ? v.Get().lVal : v.Get().dblVal);
            ASSERT_EQ(S_OK, result->GetAttribute(UniqueBstr::Copy(L"MaxY").Get(), nullptr, v.Receive()));
            EXPECT_EQ(2, B::kLong ? v.Get().lVal : v.Get().dblVal);
            // Each hit also leaves an entry named after the element's index, with the value found.
            ASSERT_EQ(S_OK, result->GetAttribute(UniqueBstr::Copy(std::to_wstring(hit).c_str()).Get(), nullptr,
                                                 v.Receive()));
            EXPECT_EQ(L"found", Text(v.Get().bstrVal));
        }
        EXPECT_EQ(E_FAIL, block->TextSearch(p.Get(), r.Get()));
        long count = 0;
        ASSERT_EQ(S_OK, result->get_AttributeCount(&count));
        // The entries per hit add up, while four others, MinX and MaxY among them, are overwritten
        // each time: three hits give 7. A search without hits adds nothing.
        EXPECT_EQ(c.hits.empty() ? 0 : static_cast<long>(c.hits.size()) + 4, count);
    }

    // Without a parameter object the block's own attributes are the parameters.
    ASSERT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(L"Search").Get(), UniqueVariant::FromString(L"main*").Get(), 0));
    auto result = Bag();
    ComPtr<IDispatch> r;
    ASSERT_EQ(S_OK, result.As(&r));
    ASSERT_EQ(S_OK, block->TextSearch(nullptr, r.Get()));
    ASSERT_EQ(S_OK, block->TextSearch(nullptr, r.Get()));
    EXPECT_EQ(E_FAIL, block->TextSearch(nullptr, r.Get()));
    EXPECT_REF(block.Get(), 1);
}

}  // namespace
