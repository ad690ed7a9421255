/*
 * Drives CVector3DContent through its append and block calls and checks the result codes, the
 * stored primitives, the running totals in Current() and the parts that come out. An appended
 * primitive lands in the part StartBlock opened, or in the content's own list while none is open,
 * but counts and extents are kept for the whole content. Several appends answer S_FALSE when they
 * add nothing, so the tests compare exact codes and not just success. Each test builds its own
 * content, and within a test the order of calls matters because later results depend on the state
 * left by earlier ones.
 */
#include "scene3d/vector3d_content.h"

#include "com/unique_bstr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;

// The result owns the string, so keep it in a named variable for as long as the pointer from Get()
// is in use.
UniqueBstr Bstr(const wchar_t* s) { return UniqueBstr::Copy(s); }

// Takes the length from the BSTR itself, so embedded nulls survive, and shows a null pointer as
// text that differs from an empty string. It does not free its argument; the caller still has to.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : L"<null>"; }

// Corners (0,0,0), (4,0,0) and (0,2,0): the box is 4 by 2 by 0, which puts its middle at (2,1,0).
const float kTriangle[9] = {0, 0, 0, 4, 0, 0, 0, 2, 0};

TEST(Vector3DContent, RepeatsOfTheCurrentState) {
    CVector3DContent c;
    EXPECT_EQ(S_OK, c.AppendDrawColor1(255, 0, 0));
    EXPECT_EQ(S_FALSE, c.AppendDrawColor1(255, 0, 0));
    // 255 + 256 = 511 keeps 255 and 512 keeps 0, so this is the same red as before and adds
    // nothing.
    EXPECT_EQ(S_FALSE, c.AppendDrawColor1(255 + 256, 0, 512));  // cut to the low 8 bits
    const UniqueBstr name = Bstr(L"Wall");
    EXPECT_EQ(S_OK, c.StartBlock(name.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    EXPECT_EQ(S_OK, c.AppendDrawColor1(255, 0, 0));  // a part starts with no colour
    EXPECT_EQ(S_OK, c.AppendLineStipple(2, 0x0FFF));
    EXPECT_EQ(S_FALSE, c.AppendLineStyle(1));
    EXPECT_EQ(S_OK, c.AppendLineWidth(1.0));
    // Right after a width of 1.0, a width of 0 counts as no change.
    EXPECT_EQ(S_FALSE, c.AppendLineWidth(0));
    EXPECT_EQ(S_OK, c.AppendLayer(3));
    EXPECT_EQ(S_FALSE, c.AppendLayer(3));
    EXPECT_EQ(E_INVALIDARG, c.AppendPen(-1));
    // Everything stored went into the part.
    EXPECT_EQ(1u, c.Primitives().size());
    // The four are the colour, the stipple, the width and the layer; the calls that returned
    // S_FALSE or E_INVALIDARG left no entry behind.
    EXPECT_EQ(4u, c.Part(0).Primitives().size());
}

// The evaluator state through a run of bracket calls; a refused call stores nothing.
TEST(Vector3DContent, BracketsFollowTheEvaluatorState) {
    using Call = HRESULT (CVector3DContent::*)();
    // The state is the one expected after the call, so the row of a refused call repeats the state
    // of the row before it.
    struct Step {
        const char* name;
        Call call;
        HRESULT hr;
        long state;
    };
    // The rows run in order on one content, so moving or removing one changes what the later rows
    // start from. State 1 is an open surface and 2 an open curve; a trim adds 4 and opens only
    // inside a surface, giving 1 + 4 = 5, and must end before the surface can.
    const Step steps[] = {
        {"EndTrim outside", &CVector3DContent::AppendEndTrim, E_FAIL, 0},
        {"BeginTrim outside", &CVector3DContent::AppendBeginTrim, E_FAIL, 0},
        {"EndCurve outside", &CVector3DContent::AppendEndCurve, E_FAIL, 0},
        {"EndSurface outside", &CVector3DContent::AppendEndSurface, E_FAIL, 0},
        {"BeginCurve", &CVector3DContent::AppendBeginCurve, S_OK, 2},
        {"BeginTrim in a curve", &CVector3DContent::AppendBeginTrim, E_FAIL, 2},
        {"BeginSurface in a curve", &CVector3DContent::AppendBeginSurface, E_FAIL, 2},
        {"BeginCurve in a curve", &CVector3DContent::AppendBeginCurve, E_FAIL, 2},
        {"EndSurface in a curve", &CVector3DContent::AppendEndSurface, E_FAIL, 2},
        {"EndCurve", &CVector3DContent::AppendEndCurve, S_OK, 0},
        {"BeginSurface", &CVector3DContent::AppendBeginSurface, S_OK, 1},
        {"EndCurve in a surface", &CVector3DContent::AppendEndCurve, E_FAIL, 1},
        {"BeginTrim", &CVector3DContent::AppendBeginTrim, S_OK, 5},
        {"BeginTrim in a trim", &CVector3DContent::AppendBeginTrim, E_FAIL, 5},
        {"EndSurface in a trim", &CVector3DContent::AppendEndSurface, E_FAIL, 5},
        {"EndTrim", &CVector3DContent::AppendEndTrim, S_OK, 1},
        {"EndTrim again", &CVector3DContent::AppendEndTrim, E_FAIL, 1},
        {"EndSurface", &CVector3DContent::AppendEndSurface, S_OK, 0},
    };
    CVector3DContent c;
    size_t stored = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The inner parentheses are required: a call binds tighter than the member pointer
        // operator.
        EXPECT_EQ(s.hr, (c.*s.call)());
        EXPECT_EQ(s.state, c.Current().EvaluatorState);
        if (s.hr == S_OK) ++stored;
        EXPECT_EQ(stored, c.Primitives().size());
    }
    EXPECT_TRUE(c.IsEmpty());  // markers have no vertices
}

// A curve appended inside a trim is a trimming curve: stride 2 is accepted there, and a
// rational curve of stride 4 is refused.
TEST(Vector3DContent, CurvesInsideATrimAreTrimmingCurves) {
    CVector3DContent c;
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float controls[16] = {};
    // The same arguments are accepted further down, so only the missing trim makes this fail. The
    // counts agree: 6 knots less order 2 leaves 4 control points, times stride 2 is 8 floats.
    EXPECT_EQ(S_FALSE, c.AppendNurbsCurve(6, knots, 2, 8, controls, 2, VARIANT_FALSE));
    ASSERT_EQ(S_OK, c.AppendBeginSurface());
    ASSERT_EQ(S_OK, c.AppendBeginTrim());
    EXPECT_EQ(S_OK, c.AppendNurbsCurve(6, knots, 2, 8, controls, 2, VARIANT_FALSE));
    // The counts fit here too, (5 - 2) * 4 = 12, which leaves the rational stride of 4 as the
    // reason for the refusal.
    EXPECT_EQ(S_FALSE, c.AppendNurbsCurve(5, knots, 4, 12, controls, 2, VARIANT_TRUE));
    EXPECT_EQ(1, c.Current().NurbsCurves);
    EXPECT_TRUE(c.IsEmpty());
    // The cast is unchecked and relies on the refused curve having stored nothing, so that the
    // last primitive is the accepted one.
    const auto& curve = static_cast<const CVector3D_NurbsCurve&>(*c.Primitives().back());
    EXPECT_TRUE(curve.Trim());
}

// HoldsSurface follows the kind of primitive asked for, not whether it was stored. Seven vertices
// do not make whole triangles, and a surface cannot open inside a curve, yet both attempts turn it
// on; lines, points and curve brackets leave it off.
TEST(Vector3DContent, SurfacesLetTheBlockBeLit) {
    struct Case {
        const char* name;
        std::function<void(CVector3DContent&)> append;
        bool lit;
    };
    const float v[12] = {};
    const Case cases[] = {
        {"lines only", [&](CVector3DContent& c) { c.AppendPrimitive<float>(Vector3DKind::LineStrip, 4, v, nullptr); }, false},
        {"points, NURBS curve brackets", [&](CVector3DContent& c) {
             c.AppendPoint(1, 2, 3);
             c.AppendBeginCurve();
         }, false},
        {"refused triangles", [&](CVector3DContent& c) { c.AppendPrimitive<float>(Vector3DKind::Triangles, 7, v, nullptr); }, true},
        {"polygon", [&](CVector3DContent& c) { c.AppendPrimitive<double>(Vector3DKind::Polygon, 3, nullptr, nullptr); }, true},
        {"refused surface bracket", [&](CVector3DContent& c) {
             c.AppendBeginCurve();
             EXPECT_EQ(E_FAIL, c.AppendBeginSurface());
         }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new content for each row keeps a surface from one row out of the answer for the next.
        CVector3DContent c;
        k.append(c);
        EXPECT_EQ(k.lit, c.HoldsSurface());
    }
}

TEST(Vector3DContent, PrimitivesGoToTheOpenPartAndCountForTheBlock) {
    CVector3DContent c;
    ASSERT_EQ(S_OK, c.AppendPrimitive<float>(Vector3DKind::Triangles, 3, kTriangle, nullptr));
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, c.AppendPrimitive<float>(Vector3DKind::Triangles, 3, kTriangle, nullptr));
    // Starting a part closes the open one.
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, c.AppendLine(10, 10, 10, 20, 30, 40));
    ASSERT_EQ(S_OK, c.EndBlock());
    // With the part closed, the point joins the first triangle in the content's own list, which
    // makes two there.
    ASSERT_EQ(S_OK, c.AppendPoint(-1, -1, -1));
    EXPECT_EQ(2u, c.Primitives().size());
    ASSERT_EQ(2u, c.PartCount());
    EXPECT_EQ(1u, c.Part(0).Primitives().size());
    EXPECT_EQ(1u, c.Part(1).Primitives().size());
    EXPECT_EQ(2, c.Current().Surfaces);
    EXPECT_EQ(1, c.Current().Lines);
    // Totals span the parts and the content's own list: 3 + 3 for the triangles, 2 for the line
    // and 1 for the point. The extents do the same, with MinX from the loose point and MaxZ from
    // the line in the second part.
    EXPECT_EQ(9, c.Current().Vertices);
    EXPECT_EQ(-1.0, c.Current().Extents.MinX);
    EXPECT_EQ(40.0, c.Current().Extents.MaxZ);
    // Centres: the middle of the part's boxes.
    const float* centre = c.Part(0).Centre();
    EXPECT_EQ(2.0f, centre[0]);
    EXPECT_EQ(1.0f, centre[1]);
    EXPECT_EQ(0.0f, centre[2]);
    centre = c.Part(1).Centre();
    // Halfway between the line's ends: (10 + 20) / 2 = 15, (10 + 30) / 2 = 20 and (10 + 40) / 2 =
    // 25.
    EXPECT_EQ(15.0f, centre[0]);
    EXPECT_EQ(20.0f, centre[1]);
    EXPECT_EQ(25.0f, centre[2]);
}

TEST(Vector3DContent, CentreOfAPartWithoutBoxesStaysAtTheOrigin) {
    CVector3DContent c;
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, c.AppendDrawColor1(1, 2, 3));
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float controls[12] = {5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8};
    // 8 knots less order 4 leaves 4 points of 3 floats. They run from 5 to 8, so a centre taken
    // from them would be 6.5; the zeros below show that a NURBS curve does not feed the part's
    // centre.
    ASSERT_EQ(S_OK, c.AppendNurbsCurve(8, knots, 3, 12, controls, 4, VARIANT_FALSE));
    const float* centre = c.Part(0).Centre();
    EXPECT_EQ(0.0f, centre[0]);
    EXPECT_EQ(0.0f, centre[1]);
    EXPECT_EQ(0.0f, centre[2]);
    EXPECT_FALSE(c.IsEmpty());  // the curve's control points are in the block's extents
}

// VARIANT_TRUE is -1, so a plain 1 counts as false. Each part gets one flag of each sort: the
// first ends up hidden with the 0.7 of a transparent part, the second visible and opaque.
TEST(Vector3DContent, StartBlockSetsFlagsOnlyForVariantTrue) {
    CVector3DContent c;
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, 1, VARIANT_TRUE, 0x00FF00));
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, 1, 7));
    EXPECT_FALSE(c.Part(0).Visible());
    EXPECT_TRUE(c.Part(0).Transparent());
    EXPECT_EQ(0.7, c.Part(0).Transparency());
    EXPECT_TRUE(c.Part(1).Visible());
    EXPECT_FALSE(c.Part(1).Transparent());
    EXPECT_EQ(0.0, c.Part(1).Transparency());
    long color = 0, override_on = -1;
    ASSERT_EQ(S_OK, c.GetBlockColor(0, &color, &override_on));
    EXPECT_EQ(0x00FF00, color);  // the default colour until one is set
    EXPECT_EQ(0, override_on);
}

// Every accessor refuses a negative or too large index; null outs give E_POINTER.
TEST(Vector3DContent, PartAccessorsCheckIndexAndPointers) {
    CVector3DContent c;
    const UniqueBstr name = Bstr(L"P"), source = Bstr(L"S");
    ASSERT_EQ(S_OK, c.StartBlock(name.Get(), source.Get(), VARIANT_TRUE, VARIANT_FALSE, 5));
    long l = 0xDEAD;
    double d = 0;
    BSTR b1 = nullptr, b2 = nullptr;
    struct Case {
        const char* name;
        std::function<HRESULT(long)> call;
    };
    // With a single part, 0 is the only valid index and 1 is the first one past the end. The valid
    // calls also run the setters, so part 0 leaves the loop with changed state, colour and
    // transparency, which the checks further down build on.
    const Case cases[] = {
        {"GetBlockInfo", [&](long i) { return c.GetBlockInfo(i, nullptr, nullptr, &l, nullptr, nullptr); }},
        {"GetBlockState", [&](long i) { return c.GetBlockState(i, &l); }},
        {"SetBlockState", [&](long i) { return c.SetBlockState(i, 1); }},
        {"GetBlockColor", [&](long i) { return c.GetBlockColor(i, &l, &l); }},
        {"SetBlockColor", [&](long i) { return c.SetBlockColor(i, 1, 1); }},
        {"GetBlockTransparency", [&](long i) { return c.GetBlockTransparency(i, &d); }},
        {"SetBlockTransparency", [&](long i) { return c.SetBlockTransparency(i, 0.5); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(E_INVALIDARG, k.call(-1));
        EXPECT_EQ(E_INVALIDARG, k.call(LONG_MIN));
        EXPECT_EQ(E_INVALIDARG, k.call(1));
        EXPECT_EQ(S_OK, k.call(0));
    }
    EXPECT_EQ(E_INVALIDARG, c.GetBlockAttribute(-1, 0, &b1, &b2));
    // Unlike the accessors in the table, this one answers E_FAIL for a part index that is too
    // large and keeps E_INVALIDARG for a negative one.
    EXPECT_EQ(E_FAIL, c.GetBlockAttribute(1, 0, &b1, &b2));
    EXPECT_EQ(E_FAIL, c.GetBlockAttribute(0, 0, &b1, &b2));  // no attribute yet
    EXPECT_EQ(nullptr, b1);

    EXPECT_EQ(E_POINTER, c.GetBlockState(0, nullptr));
    EXPECT_EQ(E_POINTER, c.GetBlockColor(0, nullptr, &l));
    EXPECT_EQ(E_POINTER, c.GetBlockColor(0, &l, nullptr));
    EXPECT_EQ(E_POINTER, c.GetBlockTransparency(0, nullptr));
    const UniqueBstr n = Bstr(L"a"), v = Bstr(L"1");
    // With an attribute in place, the null pointer is the only thing wrong with the next two
    // calls.
    ASSERT_EQ(S_OK, c.AppendBlockAttribute(n.Get(), v.Get()));
    EXPECT_EQ(E_POINTER, c.GetBlockAttribute(0, 0, nullptr, &b2));
    EXPECT_EQ(E_POINTER, c.GetBlockAttribute(0, 0, &b1, nullptr));
    EXPECT_EQ(nullptr, b2);

    // A null out gives E_INVALIDARG here, not the E_POINTER of the block accessors.
    EXPECT_EQ(E_INVALIDARG, c.GetNumBlocks(nullptr));
    ASSERT_EQ(S_OK, c.GetNumBlocks(&l));
    EXPECT_EQ(1, l);

    // Every out of GetBlockInfo may be null; the copies are the part's strings.
    EXPECT_EQ(S_OK, c.GetBlockInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr));
    long state = -1, color = -1, count = -1;
    ASSERT_EQ(S_OK, c.GetBlockInfo(0, &b1, &b2, &state, &color, &count));
    EXPECT_EQ(L"P", Text(b1));
    EXPECT_EQ(L"S", Text(b2));
    // The strings handed out belong to the caller, who frees them.
    SysFreeString(b1);
    SysFreeString(b2);
    EXPECT_EQ(1, state);  // SetBlockState(0, 1) above
    // Still the 5 given to StartBlock although SetBlockColor(0, 1, 1) ran in the loop: this call
    // reports the part's default colour, not the override.
    EXPECT_EQ(5, color);
    EXPECT_EQ(1, count);
}

TEST(Vector3DContent, StateColourTransparencyAndDefaults) {
    CVector3DContent c;
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_FALSE, VARIANT_TRUE, 0));
    long state = -1, color = 0, override_on = 0;
    ASSERT_EQ(S_OK, c.SetBlockState(0, 0));
    ASSERT_EQ(S_OK, c.GetBlockState(0, &state));
    EXPECT_EQ(0, state);
    // Any non-zero state is stored as 1, and the override flag of 5 below is reduced the same way.
    ASSERT_EQ(S_OK, c.SetBlockState(0, -7));
    ASSERT_EQ(S_OK, c.GetBlockState(0, &state));
    EXPECT_EQ(1, state);
    ASSERT_EQ(S_OK, c.SetBlockColor(0, 0x0000FF, 5));
    ASSERT_EQ(S_OK, c.GetBlockColor(0, &color, &override_on));
    EXPECT_EQ(0x0000FF, color);
    EXPECT_EQ(1, override_on);
    ASSERT_EQ(S_OK, c.SetBlockTransparency(0, 0.25));
    EXPECT_TRUE(c.Part(0).Transparent());
    // This part started transparent; setting the amount to 0 clears the flag, just as 0.25 set it
    // on the opaque part above.
    ASSERT_EQ(S_OK, c.SetBlockTransparency(1, 0));
    EXPECT_FALSE(c.Part(1).Transparent());
    // Both entries lie off the diagonal, where an identity matrix holds 0, so a 9 left behind
    // would show that the reset missed it.
    c.Part(0).Explode().View[3] = 9;
    c.Part(1).Explode().Translation[12] = 9;

    EXPECT_EQ(S_OK, c.SetBlockDefaults(7));  // beyond the list: nothing
    EXPECT_TRUE(c.Part(0).ColorOverride());
    // An index of -1 resets every part.
    ASSERT_EQ(S_OK, c.SetBlockDefaults(-1));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CPart3D& p = c.Part(i);
        EXPECT_FALSE(p.ColorOverride());
        // The defaults are what StartBlock was given, not fixed values: the first part returns to
        // visible and opaque, the second to hidden and 0.7 transparent.
        EXPECT_EQ(i == 0, p.Visible());
        EXPECT_EQ(i == 1, p.Transparent());
        EXPECT_EQ(i == 1 ? 0.7 : 0.0, p.Transparency());
        EXPECT_EQ(0.0, p.Explode().View[3]);
        EXPECT_EQ(0.0, p.Explode().Translation[12]);
        EXPECT_EQ(1.0, p.Explode().View[15]);
    }
    EXPECT_EQ(S_OK, CVector3DContent().SetBlockDefaults(-1));  // no parts
}

TEST(Vector3DContent, AttributeMapKeepsTheFirstValueInComparisonOrder) {
    CVector3DContent c;
    const UniqueBstr b = Bstr(L"b"), a = Bstr(L"a"), upper = Bstr(L"B"), one = Bstr(L"1"), two = Bstr(L"2");
    EXPECT_EQ(S_OK, c.AppendBlockAttribute(a.Get(), one.Get()));  // no open part: nothing
    ASSERT_EQ(S_OK, c.StartBlock(nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, 0));
    EXPECT_EQ(S_OK, c.AppendBlockAttribute(b.Get(), one.Get()));
    EXPECT_EQ(S_OK, c.AppendBlockAttribute(a.Get(), one.Get()));
    // The name b already has a value, so this call succeeds but 1 stays. Four appends therefore
    // leave three attributes.
    EXPECT_EQ(S_OK, c.AppendBlockAttribute(b.Get(), two.Get()));
    EXPECT_EQ(S_OK, c.AppendBlockAttribute(upper.Get(), two.Get()));
    EXPECT_EQ(S_OK, c.AppendBlockBIMType(34));
    EXPECT_EQ(34, c.Part(0).BimType());
    ASSERT_EQ(3u, c.Part(0).AttributeCount());
    std::vector<std::wstring> got;
    for (long i = 0; i < 3; ++i) {
        BSTR name = nullptr, value = nullptr;
        ASSERT_EQ(S_OK, c.GetBlockAttribute(0, i, &name, &value));
        got.push_back(Text(name) + L"=" + Text(value));
        SysFreeString(name);
        SysFreeString(value);
    }
    // Sorted as VarBstrCmp sorts with the user's locale, case-sensitive: b and B are two names.
    std::vector<std::wstring> expected = {L"a=1", L"b=1", L"B=2"};
    // Whether b or B comes first depends on the locale of the machine running the test, so the
    // expected order is asked of the same comparison.
    if (VarBstrCmp(upper.Get(), b.Get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT) expected = {L"a=1", L"B=2", L"b=1"};
    EXPECT_EQ(expected, got);
    BSTR name = nullptr, value = nullptr;
    EXPECT_EQ(E_FAIL, c.GetBlockAttribute(0, 3, &name, &value));
    // A negative attribute index gives E_FAIL like one past the end, while a negative part index
    // gives E_INVALIDARG.
    EXPECT_EQ(E_FAIL, c.GetBlockAttribute(0, -1, &name, &value));
}

}  // namespace
