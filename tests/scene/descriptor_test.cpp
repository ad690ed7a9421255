// KqDescriptor through its interfaces, as the server's clients and its own code use it.
#include "scene/descriptor.h"
#include "tests/support/com_test.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

using DescriptorTest = ServerTest;

// The Z limits of a box that was set from a rectangle: a rectangle has no Z, so the range is left
// fully open.
constexpr double kMax = DBL_MAX;

ComPtr<IKqDescriptorNative> NewDescriptor() { return test::Create<IKqDescriptorNative>(CLSID_KqDescriptor); }

// Returns a borrowed pointer, which callers pass straight into Init or Merge and must not release.
// It stays valid as long as the descriptor passed in is held.
IDispatch* Dispatch(const ComPtr<IKqDescriptorNative>& d) {
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, d.As(&dispatch));
    return dispatch.Get();  // the descriptor itself keeps it alive
}

// The literal is passed as it is, without SysAllocString. It therefore has no length prefix and
// must not be given to SysFreeString.
BSTR Name(const wchar_t* text) { return const_cast<BSTR>(text); }

// A VT_R8 variant owns nothing, so it needs no clearing. The function returns void because
// ASSERT_EQ can only leave such a function.
void Put(IUnknown* object, const wchar_t* name, double value, long type = 0) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    EXPECT_EQ(S_OK, bag->PutAttribute(Name(name), v, type));
}

// The value and type word of an entry; VT_EMPTY when missing.
struct Entry {
    // hr tells whether the entry exists. value is -999 when the entry is neither VT_R8 nor VT_I4,
    // so a missing entry shows up there as well.
    HRESULT hr;
    double value;
    long type;
};
Entry Get(IUnknown* object, const wchar_t* name) {
    ComPtr<IKqAttribute> bag;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    VARIANT type, value;
    VariantInit(&type);
    VariantInit(&value);
    const HRESULT hr = bag->GetAttribute(Name(name), &type, &value);
    Entry e{hr, value.vt == VT_R8 ? value.dblVal : (value.vt == VT_I4 ? value.lVal : -999), type.lVal};
    VariantClear(&value);
    return e;
}

CUBE Cube(const ComPtr<IKqDescriptorNative>& d, KQ_CUBE_TYPE type) {
    // The fill value makes a member that GetClipCube leaves unwritten stand out in the comparison.
    CUBE c{0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(S_OK, d->GetClipCube(type, &c));
    return c;
}

void ExpectCube(const CUBE& expected, const CUBE& got) {
    // Members are compared one by one, so a failure names the side that differs. The comparison is
    // exact, which the test values allow.
    EXPECT_EQ(expected.minX, got.minX);
    EXPECT_EQ(expected.maxX, got.maxX);
    EXPECT_EQ(expected.minY, got.minY);
    EXPECT_EQ(expected.maxY, got.maxY);
    EXPECT_EQ(expected.minZ, got.minZ);
    EXPECT_EQ(expected.maxZ, got.maxZ);
}

// An empty box can mean "no clip" or "nothing visible", and the two read the same through
// GetClipCube. The difference is kept in the class, so the test has to reach the implementation
// behind the interface.
bool Clipped(const ComPtr<IKqDescriptorNative>& d) {
    const CKqDescriptor* impl = CKqDescriptor::FromUnknown(d.Get());
    EXPECT_NE(nullptr, impl);
    return impl && impl->ClippedToNothing();
}

// The cube is taken by value so that callers can write a braced list, while SetClipCube needs an
// address.
void SetCube(const ComPtr<IKqDescriptorNative>& d, KQ_CUBE_TYPE type, CUBE c) {
    EXPECT_EQ(S_OK, d->SetClipCube(type, &c));
}

TEST_F(DescriptorTest, IsCreatedWithItsBagAndAnswersItsInterfaces) {
    auto d = NewDescriptor();
    ASSERT_TRUE(d);
    ComPtr<IKqDescriptor> automation;
    ComPtr<IKqAttribute> bag;
    EXPECT_EQ(S_OK, d.As(&automation));
    EXPECT_EQ(S_OK, d.As(&bag));
    EXPECT_EQ(KQ_DESCRIPTOR, Get(d.Get(), L"ObjectID").value);
    EXPECT_EQ(static_cast<long>(0x80000001), Get(d.Get(), L"ObjectID").type);
    ComPtr<IDispatch> attributes;
    EXPECT_EQ(S_OK, d->get_Attributes(&attributes));
    // The descriptor is its own attribute bag: get_Attributes returns the same pointer as a query
    // for IKqAttribute, not a separate object.
    EXPECT_EQ(static_cast<IUnknown*>(bag.Get()), static_cast<IUnknown*>(attributes.Get()));
    EXPECT_EQ(E_FAIL, d->get_Attributes(nullptr));
    EXPECT_NE(nullptr, CKqDescriptor::FromUnknown(bag.Get())) << "any interface of the descriptor";
    auto foreign = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // A foreign object and null both give a null pointer, so FromUnknown can be used to test
    // whether something is a descriptor.
    EXPECT_EQ(nullptr, CKqDescriptor::FromUnknown(foreign.Get()));
    EXPECT_EQ(nullptr, CKqDescriptor::FromUnknown(nullptr));
    // The extra interface pointers are released first. The count must then be back at 1, which
    // shows that neither get_Attributes nor FromUnknown left a reference behind.
    attributes.Reset();
    automation.Reset();
    bag.Reset();
    EXPECT_REF(d.Get(), 1);
}

// The typed readers read a descriptor's entries where they lie in its bag; the results are
// those of a bag that only its interface reaches (a KqAttribute object with the same entries).
TEST_F(DescriptorTest, ReadersTakeItsEntriesAsThroughItsInterface) {
    auto d = NewDescriptor();
    auto foreign = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ASSERT_TRUE(d && foreign);
    ComPtr<IUnknown> descriptor_bag;
    ASSERT_EQ(S_OK, d.As(&descriptor_bag));
    // Both targets receive the same entries, so that each check in the second loop must give the
    // same answer for the descriptor and for the plain bag.
    for (IUnknown* target : {descriptor_bag.Get(), static_cast<IUnknown*>(foreign.Get())}) {
        Put(target, L"Number", 2.5);
        Put(target, L"Hidden", 7, KQ_HIDDEN);
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, target->QueryInterface(IID_PPV_ARGS(&bag)));
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_TRUE;
        EXPECT_EQ(S_OK, bag->PutAttribute(Name(L"Flag"), v, 0));
    }
    ComPtr<IKqAttribute> descriptor_attributes;
    ASSERT_EQ(S_OK, d.As(&descriptor_attributes));
    // The reader's own entries play no part; each call names the bag to read from in its last
    // arguments.
    const CAttribute reader;
    for (IKqAttribute* other : {descriptor_attributes.Get(), foreign.Get()}) {
        SCOPED_TRACE(other == foreign.Get() ? "through the interface" : "in place");
        double number = -1;
        EXPECT_EQ(S_OK, reader.GetNumberAttribute(L"Number", &number, other));
        EXPECT_EQ(2.5, number);
        EXPECT_EQ(S_OK, reader.GetNumberAttribute(L"Hidden", &number, other));
        EXPECT_EQ(7.0, number);
        bool flag = false;
        EXPECT_EQ(S_OK, reader.GetBoolAttribute(L"Flag", &flag, other));
        EXPECT_TRUE(flag);
        // Number holds a double, and the long reader does not convert it. It fails and leaves the
        // output as it was.
        long wrong_type = 0xDEADBEEF;
        EXPECT_EQ(E_FAIL, reader.GetLongAttribute(L"Number", &wrong_type, other));
        EXPECT_EQ(static_cast<long>(0xDEADBEEF), wrong_type);
        // With the extra argument set to true a missing entry still fails, but the output is set
        // to 0 instead of keeping its earlier 7.
        EXPECT_EQ(E_FAIL, reader.GetNumberAttribute(L"Missing", &number, other, true));
        EXPECT_EQ(0.0, number);
        EXPECT_EQ(E_INVALIDARG, reader.GetNumberAttribute(L"", &number, other));
    }
    descriptor_attributes.Reset();
    descriptor_bag.Reset();
    EXPECT_REF(d.Get(), 1);
}

TEST_F(DescriptorTest, AFreshDescriptorIsTheIdentityWithEmptyBoxes) {
    auto d = NewDescriptor();
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so the check fails if the call does not write the
    // flag.
    VARIANT_BOOL flag = 0x1234;
    EXPECT_EQ(S_OK, d->IsIdentity(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    EXPECT_EQ(S_OK, d->IsRotated(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(S_OK, d->IsProjected(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    double x = 0xDEADBEEF, y = 0xDEADBEEF, z = 0xDEADBEEF;
    EXPECT_EQ(S_OK, d->GetScaling(&x, &y, &z));
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    EXPECT_EQ(1, z);
    // Outputs can be left out by passing null: x and z are still filled in.
    EXPECT_EQ(S_OK, d->GetTranslation(&x, nullptr, &z));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, z);
    RECT r{0x1111, 0x1111, 0x1111, 0x1111};
    EXPECT_EQ(S_OK, d->GetClipRect(KQ_RECT_DEST, &r));
    // An empty rectangle is recognised by its order, with left 1 above right -1 and top 1 above
    // bottom -1. A box of 0..0 would be a different thing, a clip of no width.
    EXPECT_EQ((RECT{1, 1, -1, -1}).left, r.left);
    EXPECT_EQ(1, r.top);
    EXPECT_EQ(-1, r.right);
    EXPECT_EQ(-1, r.bottom);
    ExpectCube(EmptyCube, Cube(d, KQ_CUBE_DEST));
    ExpectCube(EmptyCube, Cube(d, KQ_CUBE_SOURCE));
    // Empty boxes on a new descriptor mean that no clip is set. That is not the same as everything
    // being clipped away.
    EXPECT_FALSE(Clipped(d));
}

TEST_F(DescriptorTest, NullPointersAndCountsAreCheckedFirst) {
    auto d = NewDescriptor();
    // The matrix must not be the identity here. A call that had nothing to transform could return
    // early, and points that were wrongly processed would keep their value of 1 and hide it.
    d->Scale(KQ_PRE_MULTIPLY, 2, 2, 2);
    long l = 1;
    double v = 1;
    long lp[2] = {1, 1};
    double dp[3] = {1, 1, 1};
    float fp[3] = {1, 1, 1};
    double m[16] = {};
    // The calls run while the table is being filled, before the loop starts. A count of 0 gives
    // S_FALSE, a negative count E_INVALIDARG and a null pointer E_POINTER.
    struct Case {
        const char* label;
        HRESULT expected;
        HRESULT got;
    } cases[] = {
        {"IsIdentity", E_POINTER, d->IsIdentity(nullptr)},
        {"IsRotated", E_POINTER, d->IsRotated(nullptr)},
        {"IsProjected", E_POINTER, d->IsProjected(nullptr)},
        {"GetMatrix", E_POINTER, d->GetMatrix(KQ_MATRIX_NORMAL, nullptr)},
        {"SetMatrix", E_POINTER, d->SetMatrix(KQ_MATRIX_NORMAL, nullptr)},
        {"MultMatrix", E_POINTER, d->MultMatrix(KQ_PRE_MULTIPLY, nullptr)},
        {"TransformPoint2D", E_POINTER, d->TransformPoint2D(KQ_MATRIX_NORMAL, &l, nullptr)},
        {"TransformPoint2D_D", E_POINTER, d->TransformPoint2D_D(KQ_MATRIX_NORMAL, nullptr, &v)},
        {"TransformPoint3D", E_POINTER, d->TransformPoint3D(KQ_MATRIX_NORMAL, &v, &v, nullptr)},
        {"TransformPoints2D null", E_POINTER, d->TransformPoints2D(KQ_MATRIX_NORMAL, 1, nullptr)},
        {"TransformPoints2D -1", E_INVALIDARG, d->TransformPoints2D(KQ_MATRIX_NORMAL, -1, lp)},
        {"TransformPoints2D 0", S_FALSE, d->TransformPoints2D(KQ_MATRIX_NORMAL, 0, lp)},
        {"TransformPoints2D_D 0", S_FALSE, d->TransformPoints2D_D(KQ_MATRIX_NORMAL, 0, dp)},
        {"TransformPoints3D -1", E_INVALIDARG, d->TransformPoints3D(KQ_MATRIX_NORMAL, -1, dp)},
        {"TransformPoints3F 0", S_FALSE, d->TransformPoints3F(KQ_MATRIX_NORMAL, 0, fp)},
        {"TransformPoints3FByGivenMarix null matrix", E_POINTER,
         d->TransformPoints3FByGivenMarix(KQ_MATRIX_NORMAL, 1, fp, nullptr)},
        {"TransformPoints3FByGivenMarix 0", S_FALSE, d->TransformPoints3FByGivenMarix(KQ_MATRIX_NORMAL, 0, fp, m)},
        {"TransformRect", E_POINTER, d->TransformRect(KQ_MATRIX_NORMAL, nullptr)},
        {"TransformRectD", E_POINTER, d->TransformRectD(KQ_MATRIX_NORMAL, nullptr)},
        {"TransformCube", E_POINTER, d->TransformCube(KQ_MATRIX_NORMAL, nullptr)},
        {"GetTransformedLength", E_POINTER, d->GetTransformedLength(KQ_MATRIX_NORMAL, 1, 1, 1, nullptr)},
        {"GetClipRect", E_POINTER, d->GetClipRect(KQ_RECT_DEST, nullptr)},
        {"SetClipRect", E_POINTER, d->SetClipRect(KQ_RECT_DEST, nullptr)},
        {"GetClipRectD", E_POINTER, d->GetClipRectD(KQ_RECT_DEST, nullptr)},
        {"SetClipRectD", E_POINTER, d->SetClipRectD(KQ_RECT_DEST, nullptr)},
        {"GetClipCube", E_POINTER, d->GetClipCube(KQ_CUBE_DEST, nullptr)},
        {"SetClipCube", E_POINTER, d->SetClipCube(KQ_CUBE_DEST, nullptr)},
        {"Init", E_POINTER, d->Init(nullptr, KQ_TARGET_ALL)},
        {"Merge", E_POINTER, d->Merge(nullptr)},
        {"ReconcileClipRects", E_INVALIDARG, d->ReconcileClipRects(nullptr)},
        {"ReconcileClipCubes", E_INVALIDARG, d->ReconcileClipCubes(nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.expected, c.got);
    }
    EXPECT_EQ(1, lp[0]) << "untouched";
    EXPECT_EQ(1, dp[0]);
    EXPECT_EQ(1.0f, fp[0]);
}

TEST_F(DescriptorTest, ScalingAndTranslationFailForARotatedOrProjectedMatrix) {
    struct Case {
        const char* label;
        bool rotate, project;
    } cases[] = {{"rotated", true, false}, {"projected", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = NewDescriptor();
        // Scaling and translation are handed out for matrices made of these two parts. After a
        // rotation or a projection both calls fail.
        if (c.rotate) d->Rotate(KQ_PRE_MULTIPLY, 10, 0, 0, 1);
        if (c.project) d->Project(KQ_PRE_MULTIPLY, 0, 0, 10);
        // One variable can serve for the three outputs, since a failing call must write none of
        // them.
        double x = 0xDEADBEEF;
        EXPECT_EQ(E_FAIL, d->GetScaling(&x, &x, &x));
        EXPECT_EQ(E_FAIL, d->GetTranslation(&x, &x, &x));
        EXPECT_EQ(0xDEADBEEF, x);
    }
}

TEST_F(DescriptorTest, PointsRectanglesAndLengths) {
    auto d = NewDescriptor();
    d->Scale(KQ_PRE_MULTIPLY, 2, 3, 1);
    long x = 10, y = 10;
    EXPECT_EQ(S_OK, d->TransformPoint2D(KQ_MATRIX_NORMAL, &x, &y));
    EXPECT_EQ(20, x);
    EXPECT_EQ(30, y);
    EXPECT_EQ(S_OK, d->TransformPoint2D(KQ_MATRIX_INVERSE, &x, &y));
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    // Y is given upside down, 5 above -5. Scaled by 3 this is 15 and -15, and the result is put in
    // order with top -15 and bottom 15. X needs no swap: -1..1 becomes -2..2.
    RECT r{-1, 5, 1, -5};
    EXPECT_EQ(S_OK, d->TransformRect(KQ_MATRIX_NORMAL, &r));
    EXPECT_EQ(-2, r.left);
    EXPECT_EQ(-15, r.top);
    EXPECT_EQ(2, r.right);
    EXPECT_EQ(15, r.bottom);
    double length = 0xDEADBEEF;
    d->LoadIdentity();
    d->Scale(KQ_PRE_MULTIPLY, 2, 2, 1);
    // The offset (3, 4) becomes (6, 8) under the scale of 2, whose length is 10.
    EXPECT_EQ(S_OK, d->GetTransformedLength(KQ_MATRIX_NORMAL, 3, 4, 0, &length));
    EXPECT_EQ(10, length);
    d->LoadIdentity();
    // A length is a difference between points, so the translation must not enter into it: (3, 4)
    // keeps its length of 5.
    d->Translate(KQ_PRE_MULTIPLY, 100, -7, 3);
    EXPECT_EQ(S_OK, d->GetTransformedLength(KQ_MATRIX_NORMAL, 3, 4, 0, &length));
    EXPECT_EQ(5, length);

    // 45° about Z: the bounding box of the turned unit cube.
    d->LoadIdentity();
    d->Rotate(KQ_PRE_MULTIPLY, 45, 0, 0, 1);
    CUBE c{-1, 1, -1, 1, -1, 1};
    EXPECT_EQ(S_OK, d->TransformCube(KQ_MATRIX_NORMAL, &c));
    // The corner (1, 1) turns onto an axis at distance sqrt(2). The turned X and Y values carry
    // rounding errors, hence the tolerance; Z is not touched by a turn about Z and is compared
    // exactly.
    EXPECT_NEAR(-std::sqrt(2.0), c.minX, 1e-15);
    EXPECT_NEAR(std::sqrt(2.0), c.maxY, 1e-15);
    EXPECT_EQ(-1, c.minZ);
    EXPECT_EQ(1, c.maxZ);

    // A singular matrix: the inverse forms fail and leave their arguments alone.
    double zero[16] = {};
    // Setting the all-zero matrix is accepted. The missing inverse becomes an error when one is
    // asked for.
    d->SetMatrix(KQ_MATRIX_NORMAL, zero);
    RECTD rd{1, 2, 3, 4};
    EXPECT_EQ(E_FAIL, d->TransformRectD(KQ_MATRIX_INVERSE, &rd));
    EXPECT_EQ(1, rd.left);
    double inverse[16] = {0xDEADBEEF};
    EXPECT_EQ(E_FAIL, d->GetMatrix(KQ_MATRIX_INVERSE, inverse));
    EXPECT_EQ(0xDEADBEEF, inverse[0]);
    length = 0xDEADBEEF;
    EXPECT_EQ(E_FAIL, d->GetTransformedLength(KQ_MATRIX_INVERSE, 1, 0, 0, &length));
    EXPECT_EQ(0xDEADBEEF, length);
}

TEST_F(DescriptorTest, SetMatrixInverseSetsTheMatrixWhoseInverseIsGiven) {
    auto d = NewDescriptor();
    // A scale of 2 as the inverse means a scale of 0.5 as the matrix, so elements 0 and 10 read
    // 0.5 and the point (10, 10) goes to (5, 5).
    double wanted[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    EXPECT_EQ(S_OK, d->SetMatrix(KQ_MATRIX_INVERSE, wanted));
    double m[16];
    EXPECT_EQ(S_OK, d->GetMatrix(KQ_MATRIX_NORMAL, m));
    EXPECT_EQ(0.5, m[0]);
    EXPECT_EQ(0.5, m[10]);
    EXPECT_EQ(1, m[15]);
    VARIANT_BOOL identity;
    // The identity state has to follow SetMatrix. If it stayed true, a transform that relies on it
    // would leave the point at 10.
    d->IsIdentity(&identity);
    EXPECT_EQ(VARIANT_FALSE, identity);
    long x = 10, y = 10;
    d->TransformPoint2D(KQ_MATRIX_NORMAL, &x, &y);
    EXPECT_EQ(5, x);
    EXPECT_EQ(5, y);
    // No matrix has this as its inverse, so the call fails before anything is stored and the
    // earlier 0.5 remains.
    double singular[16] = {};
    EXPECT_EQ(E_FAIL, d->SetMatrix(KQ_MATRIX_INVERSE, singular));
    EXPECT_EQ(S_OK, d->GetMatrix(KQ_MATRIX_NORMAL, m));
    EXPECT_EQ(0.5, m[0]) << "unchanged";
    EXPECT_EQ(S_OK, d->GetMatrix(static_cast<KQ_MATRIX_TYPE>(7), m)) << "any other type is the inverse";
    EXPECT_EQ(2, m[0]);
}

TEST_F(DescriptorTest, ClipRectanglesAndCubes) {
    auto d = NewDescriptor();
    RECT r{0, 0, 100, 50};
    EXPECT_EQ(S_OK, d->SetClipRect(KQ_RECT_DEST, &r));
    ExpectCube({0, 100, 0, 50, -kMax, kMax}, Cube(d, KQ_CUBE_DEST));
    ExpectCube(EmptyCube, Cube(d, KQ_CUBE_SOURCE));
    // Min X 10.9 becomes left, max X -0.5 right, min Y -10.9 top and max Y 3e9 bottom. Conversion
    // to long cuts off the fraction towards zero, giving 10, 0 and -10; 3e9 does not fit into a
    // 32-bit long and comes out as LONG_MIN.
    SetCube(d, static_cast<KQ_CUBE_TYPE>(1), {10.9, -0.5, -10.9, 3e9, 0, 0});
    RECT got{};
    EXPECT_EQ(S_OK, d->GetClipRect(KQ_RECT_SOURCE, &got));
    EXPECT_EQ(10, got.left);
    EXPECT_EQ(-10, got.top);
    EXPECT_EQ(0, got.right);
    EXPECT_EQ(LONG_MIN, got.bottom);
    RECTD rd{};
    // The double form returns the stored values without this loss.
    EXPECT_EQ(S_OK, d->GetClipRectD(KQ_RECT_SOURCE, &rd));
    EXPECT_EQ(10.9, rd.left);
    EXPECT_EQ(-10.9, rd.top);
    EXPECT_EQ(-0.5, rd.right);
    // The sides are not sorted on setting: left 5 and right 1 are stored as min 5 and max 1.
    RECTD inverted{5, 5, 1, 1};
    EXPECT_EQ(S_OK, d->SetClipRectD(static_cast<KQ_RECT_TYPE>(9), &inverted)) << "any other type: destination";
    ExpectCube({5, 1, 5, 1, -kMax, kMax}, Cube(d, KQ_CUBE_DEST));
}

TEST_F(DescriptorTest, ResetEmptiesTheChosenTargets) {
    // A rectangle target empties X and Y and keeps the Z range of 3..4, while a cube target
    // empties all three. Resetting the destination must leave the source box alone.
    struct Case {
        long target;
        CUBE source;
    } cases[] = {
        {KQ_TARGET_SOURCE_RECT, {1, -1, 1, -1, 3, 4}},
        {KQ_TARGET_SOURCE_CUBE, EmptyCube},
        {KQ_TARGET_SOURCE_RECT | KQ_TARGET_SOURCE_CUBE, EmptyCube},
        {KQ_TARGET_DEST_CUBE, {0, 10, 0, 10, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto d = NewDescriptor();
        SetCube(d, KQ_CUBE_SOURCE, {0, 10, 0, 10, 3, 4});
        EXPECT_EQ(S_OK, d->Reset(c.target));
        ExpectCube(c.source, Cube(d, KQ_CUBE_SOURCE));
    }
    auto d = NewDescriptor();
    // Neither protection nor the hidden flag saves an entry from Reset. ObjectID is still there
    // afterwards, since the object has to go on reporting its kind.
    Put(d.Get(), L"Locked", 1, KQ_PROTECTED);
    Put(d.Get(), L"Hidden", 2, KQ_HIDDEN);
    d->Scale(KQ_PRE_MULTIPLY, 2, 2, 2);
    EXPECT_EQ(S_OK, d->Reset(KQ_TARGET_ATTRIB));
    EXPECT_EQ(E_FAIL, Get(d.Get(), L"Locked").hr);
    EXPECT_EQ(E_FAIL, Get(d.Get(), L"Hidden").hr);
    EXPECT_EQ(KQ_DESCRIPTOR, Get(d.Get(), L"ObjectID").value);
    double m[16];
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    EXPECT_EQ(2, m[0]) << "the matrix was not asked for";
    EXPECT_EQ(S_OK, d->Reset(KQ_TARGET_ALL));
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    EXPECT_EQ(1, m[0]);
}

TEST_F(DescriptorTest, PushAndPopPerTarget) {
    // push and pop may name different targets. A target that was not pushed makes Pop return
    // E_FAIL, but the others in the same call are still restored, as the third case shows for the
    // matrix. A rectangle and a cube target share one saved box, so either can restore what the
    // other pushed.
    struct Case {
        const char* label;
        long push, pop;
        HRESULT hr;
        bool matrix_restored, dest_restored, source_restored, attributes_restored;
    } cases[] = {
        {"all", KQ_TARGET_ALL, KQ_TARGET_ALL, S_OK, true, true, true, true},
        {"matrix", KQ_TARGET_MATRIX, KQ_TARGET_MATRIX, S_OK, true, false, false, false},
        {"matrix pushed, matrix and attributes popped", KQ_TARGET_MATRIX, KQ_TARGET_MATRIX | KQ_TARGET_ATTRIB, E_FAIL,
         true, false, false, false},
        {"dest rect saves the whole cube", KQ_TARGET_DEST_RECT, KQ_TARGET_DEST_CUBE, S_OK, false, true, false, false},
        {"source cube", KQ_TARGET_SOURCE_CUBE, KQ_TARGET_SOURCE_RECT, S_OK, false, false, true, false},
        {"clip rects", KQ_TARGET_CLIP_RECTS, KQ_TARGET_CLIP_CUBES, S_OK, false, true, true, false},
        {"attributes", KQ_TARGET_ATTRIB, KQ_TARGET_ATTRIB, S_OK, false, false, false, true},
        {"nothing pushed", 0, KQ_TARGET_MATRIX | KQ_TARGET_DEST_RECT, E_FAIL, false, false, false, false},
        {"nothing pushed, attributes", 0, KQ_TARGET_ATTRIB, E_FAIL, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = NewDescriptor();
        SetCube(d, KQ_CUBE_DEST, {0, 10, 0, 10, 0, 10});
        SetCube(d, KQ_CUBE_SOURCE, {0, 5, 0, 5, 0, 5});
        Put(d.Get(), L"Kept", 1);
        EXPECT_EQ(S_OK, d->Push(c.push));
        // Everything is changed after Push, whatever was pushed. Each check below then sees either
        // the old value or the new one and can tell which targets came back.
        d->Scale(KQ_PRE_MULTIPLY, 2, 2, 2);
        SetCube(d, KQ_CUBE_DEST, {1, 2, 1, 2, 1, 2});
        SetCube(d, KQ_CUBE_SOURCE, {3, 4, 3, 4, 3, 4});
        Put(d.Get(), L"Added", 2);
        EXPECT_EQ(c.hr, d->Pop(c.pop));
        double m[16];
        d->GetMatrix(KQ_MATRIX_NORMAL, m);
        EXPECT_EQ(c.matrix_restored ? 1 : 2, m[0]);
        // maxZ is the telling member: if Push saved X and Y alone for a rectangle target, Z would
        // stay at 2 instead of returning to 10.
        EXPECT_EQ(c.dest_restored ? 10 : 2, Cube(d, KQ_CUBE_DEST).maxZ);
        EXPECT_EQ(c.source_restored ? 5 : 4, Cube(d, KQ_CUBE_SOURCE).maxZ);
        // Restoring the attributes also removes entries added since Push, so finding Added means
        // that the bag was not restored.
        EXPECT_EQ(c.attributes_restored ? E_FAIL : S_OK, Get(d.Get(), L"Added").hr);
        EXPECT_EQ(S_OK, Get(d.Get(), L"Kept").hr);
    }
}

TEST_F(DescriptorTest, PopRestoresHiddenAndProtectedEntriesWithTheirTypeWords) {
    auto d = NewDescriptor();
    Put(d.Get(), L"HDC", 1234, KQ_HIDDEN);
    Put(d.Get(), L"Locked", 5, KQ_PROTECTED);
    Put(d.Get(), L"Both", 6, KQ_PROTECTED | KQ_HIDDEN);
    Put(d.Get(), L"Plain", 7);
    EXPECT_EQ(S_OK, d->Push(KQ_TARGET_ATTRIB));
    EXPECT_EQ(S_OK, d->Reset(KQ_TARGET_ATTRIB));
    Put(d.Get(), L"Plain", 8);
    Put(d.Get(), L"Later", 9);
    // Pop has to bring the entries back even though the bag is protected at that moment.
    EXPECT_EQ(S_OK, d->put_ProtectAttributes(VARIANT_TRUE));
    EXPECT_EQ(S_OK, d->Pop(KQ_TARGET_ATTRIB));
    struct Case {
        const wchar_t* name;
        HRESULT hr;
        double value;
        long type;
    } cases[] = {
        {L"HDC", S_OK, 1234, KQ_HIDDEN},
        {L"Locked", S_OK, 5, KQ_PROTECTED},
        {L"Both", S_OK, 6, KQ_PROTECTED | KQ_HIDDEN},
        {L"Plain", S_OK, 7, 0},
        {L"ObjectID", S_OK, KQ_DESCRIPTOR, static_cast<long>(0x80000001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.name));
        const Entry e = Get(d.Get(), c.name);
        EXPECT_EQ(c.hr, e.hr);
        EXPECT_EQ(c.value, e.value);
        EXPECT_EQ(c.type, e.type);
    }
    // An entry first added after Push does not survive Pop.
    EXPECT_EQ(E_FAIL, Get(d.Get(), L"Later").hr);
    long count = -1;
    d->get_AttributeCount(&count);
    // Locked and Plain are counted. HDC, Both and ObjectID exist as well, but are hidden from the
    // count.
    EXPECT_EQ(2, count);
}

TEST_F(DescriptorTest, InitCopiesTheChosenTargets) {
    auto source = NewDescriptor();
    SetCube(source, KQ_CUBE_DEST, {0, 10, 0, 20, 5, 6});
    SetCube(source, KQ_CUBE_SOURCE, {1, 2, 3, 4, 7, 8});
    source->Scale(KQ_PRE_MULTIPLY, 3, 3, 3);
    Put(source.Get(), L"Visible", 1);
    Put(source.Get(), L"Secret", 2, KQ_HIDDEN);

    auto d = NewDescriptor();
    Put(d.Get(), L"Mine", 3, KQ_PROTECTED);
    EXPECT_EQ(S_OK, d->Init(Dispatch(source), KQ_TARGET_DEST_RECT));
    // A rectangle target copies X and Y and opens Z fully, so the source's 5..6 is not taken over.
    // The cube copy further down does take it.
    ExpectCube({0, 10, 0, 20, -kMax, kMax}, Cube(d, KQ_CUBE_DEST));
    ExpectCube(EmptyCube, Cube(d, KQ_CUBE_SOURCE));
    EXPECT_EQ(S_OK, Get(d.Get(), L"Mine").hr) << "attributes not asked for";
    EXPECT_EQ(S_OK, d->Init(Dispatch(source), KQ_TARGET_ALL));
    ExpectCube({0, 10, 0, 20, 5, 6}, Cube(d, KQ_CUBE_DEST));
    ExpectCube({1, 2, 3, 4, 7, 8}, Cube(d, KQ_CUBE_SOURCE));
    double m[16];
    d->GetMatrix(KQ_MATRIX_NORMAL, m);
    EXPECT_EQ(3, m[0]);
    EXPECT_EQ(E_FAIL, Get(d.Get(), L"Mine").hr) << "removed, protected or not";
    EXPECT_EQ(1, Get(d.Get(), L"Visible").value);
    EXPECT_EQ(E_FAIL, Get(d.Get(), L"Secret").hr) << "only visible entries are copied";

    auto bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // Init and Merge need a descriptor; an object that is just an attribute bag is refused, even
    // though it has entries that could be copied.
    EXPECT_EQ(E_INVALIDARG, d->Init(bag.Get(), KQ_TARGET_ALL));
    EXPECT_EQ(E_INVALIDARG, d->Merge(bag.Get()));
}

// A draw descriptor as a container makes it for one child: Init from DrawInfo, Merge with the
// child's link.
ComPtr<IKqDescriptorNative> DrawDescriptor(const ComPtr<IKqDescriptorNative>& draw_info,
                                           const ComPtr<IKqDescriptorNative>& link) {
    // Init must come first: it overwrites the matrix and boxes that Merge then combines with those
    // of the link.
    auto d = NewDescriptor();
    EXPECT_EQ(S_OK, d->Init(Dispatch(draw_info), KQ_TARGET_ALL));
    EXPECT_EQ(S_OK, d->Merge(Dispatch(link)));
    return d;
}

TEST_F(DescriptorTest, MergeComposesMatricesAndNarrowsTheDestination) {
    struct Case {
        const char* label;
        CUBE draw_dest;
        CUBE link_dest;
        CUBE expected_dest;
        bool clipped;
    } cases[] = {
        {"link without boxes", {0, 150, 0, 150, 0, 1}, EmptyCube, {0, 150, 0, 150, 0, 1}, false},
        {"draw info without boxes", EmptyCube, {0, 100, 0, 100, 0, 1}, {0, 200, 0, 200, 0, 1}, false},
        {"both", {0, 150, 0, 150, 0, 1}, {0, 100, 0, 100, 0, 1}, {0, 150, 0, 150, 0, 1}, false},
        {"partly outside", {0, 150, 0, 150, 0, 1}, {50, 100, -10, 10, 0, 1}, {100, 150, 0, 20, 0, 1}, false},
        {"wholly outside", {0, 150, 0, 150, 0, 1}, {100, 200, 0, 10, 0, 1}, EmptyCube, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto draw_info = NewDescriptor();
        // The link's box is in the parent's coordinates and goes through this scale, but not
        // through the link's own shift. In the "partly outside" case X 50..100 becomes 100..200
        // and is cut to 100..150, and Y -10..10 becomes -20..20 and is cut to 0..20.
        draw_info->Scale(KQ_PRE_MULTIPLY, 2, 2, 1);
        SetCube(draw_info, KQ_CUBE_DEST, c.draw_dest);
        auto link = NewDescriptor();
        link->Translate(KQ_PRE_MULTIPLY, 3, 0, 0);
        SetCube(link, KQ_CUBE_DEST, c.link_dest);
        auto d = DrawDescriptor(draw_info, link);
        ExpectCube(c.expected_dest, Cube(d, KQ_CUBE_DEST));
        // In the last case X 100..200 becomes 200..400, past the limit of 150. The box then reads
        // as empty, and this state alone tells it apart from "no clip".
        EXPECT_EQ(c.clipped, Clipped(d));
        double x = 1, y = 1, z = 0;
        d->TransformPoint3D(KQ_MATRIX_NORMAL, &x, &y, &z);
        // (1 + 3) * 2 = 8. In the opposite order it would be 1 * 2 + 3 = 5.
        EXPECT_EQ(8, x) << "the link first, then the drawing";
        EXPECT_EQ(2, y);
    }
}

TEST_F(DescriptorTest, MergeOfNestedPlacementsNarrowsAtEveryDepth) {
    // DrawInfo: shift by 10 in x, clip to 0..1000. Link A (container in drawing): scale 2,
    // destination 0..100 in the drawing's node coordinates. Link B (block in A): shift by 50,
    // destination 0..20 in A's coordinates.
    auto draw_info = NewDescriptor();
    draw_info->Translate(KQ_PRE_MULTIPLY, 10, 0, 0);
    SetCube(draw_info, KQ_CUBE_DEST, {0, 1000, 0, 1000, -1, 1});
    auto a = NewDescriptor();
    a->Scale(KQ_PRE_MULTIPLY, 2, 2, 1);
    SetCube(a, KQ_CUBE_DEST, {0, 100, 0, 100, -1, 1});
    auto b = NewDescriptor();
    b->Translate(KQ_PRE_MULTIPLY, 50, 0, 0);
    SetCube(b, KQ_CUBE_DEST, {0, 20, 0, 20, -1, 1});
    SetCube(b, KQ_CUBE_SOURCE, {-100, 100, -100, 100, -1, 1});

    auto n1 = DrawDescriptor(draw_info, a);
    // Link A's 0..100 is shifted by 10 in X to 10..110, within the drawing's 0..1000.
    ExpectCube({10, 110, 0, 100, -1, 1}, Cube(n1, KQ_CUBE_DEST));
    auto n2 = DrawDescriptor(n1, b);
    // Link B's 0..20 is scaled by 2 and then shifted: 0..40 in Y and 10..50 in X, inside the box
    // of the level above.
    ExpectCube({10, 50, 0, 40, -1, 1}, Cube(n2, KQ_CUBE_DEST));
    ExpectCube({-100, 100, -100, 100, -1, 1}, Cube(n2, KQ_CUBE_SOURCE));
    double x = 0, y = 0, z = 0;
    n2->TransformPoint3D(KQ_MATRIX_NORMAL, &x, &y, &z);
    // The origin passes through the innermost placement first: 0 + 50 = 50, times 2 is 100, plus
    // 10 is 110.
    EXPECT_EQ(110, x);
    EXPECT_FALSE(Clipped(n2));

    // A source box of A's drawing (in A's node coordinates) reaches B's child through B's
    // inverse: 0..40 in A is -50..-10 in B's child, within B's own source box.
    SetCube(n1, KQ_CUBE_SOURCE, {0, 40, 0, 40, -1, 1});
    auto n3 = DrawDescriptor(n1, b);
    ExpectCube({-50, -10, 0, 40, -1, 1}, Cube(n3, KQ_CUBE_SOURCE));

    // A link wholly outside the drawing's clip: clipped to nothing, and so is everything drawn
    // through it at any depth, even though its boxes read as "no clip".
    auto outside = NewDescriptor();
    // After the shift this is 5010..6010, beyond the clip that ends at 1000.
    SetCube(outside, KQ_CUBE_DEST, {5000, 6000, 0, 10, -1, 1});
    auto clipped = DrawDescriptor(draw_info, outside);
    EXPECT_TRUE(Clipped(clipped));
    ExpectCube(EmptyCube, Cube(clipped, KQ_CUBE_DEST));
    // The empty box of the level above must not be taken for "no clip" here, or link A's own box
    // would open the view again.
    auto deeper = DrawDescriptor(clipped, a);
    EXPECT_TRUE(Clipped(deeper));
    ExpectCube(EmptyCube, Cube(deeper, KQ_CUBE_DEST));
    auto deepest = DrawDescriptor(deeper, b);
    EXPECT_TRUE(Clipped(deepest));

    // Reset and a fresh Init of the boxes clear it; Push and Pop keep it with the boxes.
    EXPECT_EQ(S_OK, deepest->Push(KQ_TARGET_CLIP_CUBES));
    // Emptying the destination rectangle is enough to clear the state. The Pop that follows has to
    // restore it together with the boxes, because the boxes alone cannot express it.
    EXPECT_EQ(S_OK, deepest->Reset(KQ_TARGET_DEST_RECT));
    EXPECT_FALSE(Clipped(deepest));
    EXPECT_EQ(S_OK, deepest->Pop(KQ_TARGET_CLIP_CUBES));
    EXPECT_TRUE(Clipped(deepest));
    EXPECT_EQ(S_OK, deepest->Init(Dispatch(draw_info), KQ_TARGET_CLIP_RECTS));
    EXPECT_FALSE(Clipped(deepest));
}

TEST_F(DescriptorTest, ReconciliationNarrowsByTheCropBox) {
    struct Crop {
        const wchar_t* name;
        double value;
    };
    // The matrix scales by 2, so the crop is doubled to compare it with the destination, and the
    // destination is halved to narrow the source. In "Z untouched" crop 0..10 becomes 0..20 and
    // meets 4..100 in 4..20; the source gets 4 / 2 = 2 up to 10. In "crop outside the destination"
    // 100..110 becomes 200..220, which misses 0..50.
    struct Case {
        const char* label;
        bool cubes;
        std::vector<Crop> crop;
        CUBE dest, source;
        CUBE expected_dest, expected_source;
        bool clipped;
    } cases[] = {
        {"rects: a missing CropMinY changes nothing",
         false,
         {{L"CropMinX", 0}, {L"CropMaxX", 10}, {L"CropMaxY", 10}},
         {0, 100, 0, 100, 0, 1},
         EmptyCube,
         {0, 100, 0, 100, 0, 1},
         EmptyCube,
         false},
        {"cubes: no Z crop narrows the source Z to 0..0",
         true,
         {{L"CropMinX", 0}, {L"CropMaxX", 10}, {L"CropMinY", 0}, {L"CropMaxY", 10}},
         EmptyCube,
         EmptyCube,
         {0, 20, 0, 20, 0, 0},
         {0, 10, 0, 10, 0, 0},
         false},
        {"rects: Z untouched",
         false,
         {{L"CropMinX", 0}, {L"CropMaxX", 10}, {L"CropMinY", 0}, {L"CropMaxY", 10}},
         {4, 100, 0, 100, -3, 3},
         {1, -1, 1, -1, 7, 8},
         {4, 20, 0, 20, -3, 3},
         {2, 10, 0, 10, 7, 8},
         false},
        {"crop outside the destination",
         false,
         {{L"CropMinX", 100}, {L"CropMaxX", 110}, {L"CropMinY", 0}, {L"CropMaxY", 10}},
         {0, 50, 0, 50, 0, 0},
         EmptyCube,
         {1, -1, 1, -1, 0, 0},
         {100, 110, 0, 10, 1, -1},
         true},
        {"crop outside the source",
         true,
         {{L"CropMinX", 100}, {L"CropMaxX", 110}, {L"CropMinY", 0}, {L"CropMaxY", 10}},
         {0, 50, 0, 50, 0, 0},
         {0, 5, 0, 5, 0, 0},
         {0, 50, 0, 50, 0, 0},
         EmptyCube,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = NewDescriptor();
        d->Scale(KQ_PRE_MULTIPLY, 2, 2, 1);
        SetCube(d, KQ_CUBE_DEST, c.dest);
        SetCube(d, KQ_CUBE_SOURCE, c.source);
        // The crop comes from an ordinary attribute bag; the target need not be a descriptor.
        auto target = test::Create<IKqAttribute>(CLSID_KqAttribute);
        for (const Crop& k : c.crop) Put(target.Get(), k.name, k.value);
        // Both calls report S_OK even when a crop value is missing or nothing remains visible, so
        // the outcome has to be read from the boxes and the clipped state.
        EXPECT_EQ(S_OK, c.cubes ? d->ReconcileClipCubes(target.Get()) : d->ReconcileClipRects(target.Get()));
        ExpectCube(c.expected_dest, Cube(d, KQ_CUBE_DEST));
        ExpectCube(c.expected_source, Cube(d, KQ_CUBE_SOURCE));
        EXPECT_EQ(c.clipped, Clipped(d));
    }
}

TEST_F(DescriptorTest, GivenMatrixIgnoresTheIdentityShortCut) {
    auto d = NewDescriptor();
    double given[16] = {};
    // Elements 12 to 14 hold the shift. The descriptor itself is the identity, and the shift is
    // still applied: 1 + 10 = 11. The rest of the given matrix is zero and a full product would
    // yield 10, so the expected values also show that the point's own coordinates are kept.
    given[12] = 10, given[13] = 20, given[14] = 30;
    float p[3] = {1, 2, 3};
    EXPECT_EQ(S_OK, d->TransformPoints3FByGivenMarix(KQ_MATRIX_NORMAL, 1, p, given));
    EXPECT_EQ(11.0f, p[0]);
    EXPECT_EQ(22.0f, p[1]);
    EXPECT_EQ(33.0f, p[2]);
}

TEST_F(DescriptorTest, SupportsErrorInfoOnlyForItsPrimaryInterface) {
    auto d = NewDescriptor();
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, d.As(&info));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqDescriptor));
    // S_FALSE is the regular answer for "no error info", so a caller has to compare with S_OK;
    // SUCCEEDED would accept both.
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqDescriptorNative));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqAttribute));
}

}  // namespace
