// CTransformMatrix and the long conversion, without COM: exact values throughout.
#include "scene/transform_matrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

TEST(TruncateToLong, TruncatesTowardZeroAndMapsEverythingOutOfRangeToTheMinimum) {
    struct Case {
        double in;
        long expected;
    } cases[] = {
        {0.0, 0},
        {10.9, 10},
        {-0.5, 0},
        {-10.9, -10},
        {2147483647.0, 2147483647},
        {2147483647.99, 2147483647},
        {2147483648.0, LONG_MIN},
        {-2147483648.0, LONG_MIN},
        {-2147483648.99, LONG_MIN},
        {-2147483649.0, LONG_MIN},
        {1e300, LONG_MIN},
        {-1e300, LONG_MIN},
        {INFINITY, LONG_MIN},
        {-INFINITY, LONG_MIN},
        {NAN, LONG_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.expected, TruncateToLong(c.in));
    }
}

}  // namespace

namespace {

// Matrices are stored row by row and applied to column vectors: x' = m0*x + m1*y + m2*z + m3.
// Translation is in elements 3, 7 and 11, and the last row, 12 to 15, gives w.
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Direction and operation are separate parameters that happen to share the values 0 and 1, so each
// has its own names.
constexpr long kNormal = 0;
constexpr long kInverse = 1;
constexpr long kPre = 1;
constexpr long kPost = 0;

struct P3 {
    double x, y, z;
};

// The points are transformed in place, so a local array protects the caller's point. The matrix is
// not const because mapping with the inverse may compute and store it. A wrong result code is
// reported, but the point is still returned.
P3 Map(CTransformMatrix& t, long type, P3 p, HRESULT expected_hr = S_OK) {
    double xyz[3] = {p.x, p.y, p.z};
    EXPECT_EQ(expected_hr, t.TransformPoints3D(type, xyz, 1));
    return {xyz[0], xyz[1], xyz[2]};
}

// The comparison is exact, without tolerance. A zero of either sign matches 0, and a NaN never
// matches.
void ExpectPoint(P3 expected, P3 got) {
    EXPECT_EQ(expected.x, got.x);
    EXPECT_EQ(expected.y, got.y);
    EXPECT_EQ(expected.z, got.z);
}

// Pre: (1, 1, 0) is scaled to (2, 2, 0), then moved to (7, 2, 0). Post: it is moved to (6, 1, 0),
// then scaled to (12, 2, 0).
TEST(CTransformMatrix, PreMultiplyActsAfterAndPostMultiplyActsBefore) {
    struct Case {
        const char* label;
        long op;
        P3 in;
        P3 expected;
    } cases[] = {
        // Scale(2, 2, 1), then Translate(5, 0, 0) with the same operation.
        {"pre: translate after scaling", kPre, {1, 1, 0}, {7, 2, 0}},
        {"post: translate before scaling", kPost, {1, 1, 0}, {12, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTransformMatrix t;
        t.Scale(c.op, 2, 2, 1);
        t.Translate(c.op, 5, 0, 0);
        ExpectPoint(c.expected, Map(t, kNormal, c.in));
        // The way back can be compared exactly because the inverse of a scale by 2 is 0.5, which a
        // double holds without rounding.
        ExpectPoint(c.in, Map(t, kInverse, c.expected));
    }
}

TEST(CTransformMatrix, MultiplyOrderOfTwoGeneralMatrices) {
    // G = translation by (1, 2, 3); M = scale by 10. PRE: G × M maps p to 10p + t; POST: M × G
    // maps p to 10(p + t).
    const double g[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    CTransformMatrix pre, post;
    // Starting from the identity, either operation gives the same scale; only the Multiply calls
    // below tell pre from post.
    pre.Scale(kPre, 10, 10, 10);
    post.Scale(kPre, 10, 10, 10);
    pre.Multiply(kPre, g);
    post.Multiply(kPost, g);
    // For x this is 10 * 1 + 1 = 11 with pre, and 10 * (1 + 1) = 20 with post.
    ExpectPoint({11, 22, 33}, Map(pre, kNormal, {1, 2, 3}));
    ExpectPoint({20, 40, 60}, Map(post, kNormal, {1, 2, 3}));
    // Any operation other than 1 is a post-multiplication.
    CTransformMatrix other;
    other.Scale(7, 10, 10, 10);
    other.Multiply(-3, g);
    ExpectPoint({20, 40, 60}, Map(other, kNormal, {1, 2, 3}));
}

TEST(CTransformMatrix, EachSingleAxisRotationTurnsAsItsFormSays) {
    // The runtime's cos and sin, as the rotation calls them (a folded constant could differ in
    // the last bits: mingw-w64's cos of 90° is 6.12303e-17, the correctly rounded value 6.12323e-17).
    volatile double degrees = 90.0;
    const double a = degrees * CTransformMatrix().TwoPi / 360.0;
    const double c = std::cos(a), s = std::sin(a);
    // For an axis along one coordinate neither length nor sign counts: (0, -2, 0) turns the same
    // way as (0, 1, 0). A zero vector is taken as X. Code that expects a negative axis to reverse
    // the turn would go wrong here.
    struct Case {
        const char* label;
        P3 axis;
        P3 in;
        P3 expected;
    } cases[] = {
        // X: rows (1,0,0), (0,c,s), (0,-s,c): y turns towards -z (-90° right-handed).
        {"X, y axis", {1, 0, 0}, {0, 1, 0}, {0, c, -s}},
        {"X, z axis", {1, 0, 0}, {0, 0, 1}, {0, s, c}},
        {"X, zero vector", {0, 0, 0}, {0, 1, 0}, {0, c, -s}},
        {"X, negative long axis", {-7, 0, 0}, {0, 1, 0}, {0, c, -s}},
        // Y: rows (c,0,s), (0,1,0), (-s,0,c): x turns towards -z (+90° right-handed).
        {"Y, x axis", {0, 1, 0}, {1, 0, 0}, {c, 0, -s}},
        {"Y, z axis", {0, 1, 0}, {0, 0, 1}, {s, 0, c}},
        {"Y, negative axis", {0, -2, 0}, {1, 0, 0}, {c, 0, -s}},
        // Z: rows (c,s,0), (-s,c,0), (0,0,1): x turns towards -y (-90° right-handed).
        {"Z, x axis", {0, 0, 1}, {1, 0, 0}, {c, -s, 0}},
        {"Z, y axis", {0, 0, 1}, {0, 1, 0}, {s, c, 0}},
        {"Z, axis (0, 0, -5)", {0, 0, -5}, {1, 0, 0}, {c, -s, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        CTransformMatrix t;
        t.Rotate(kPre, 90, k.axis.x, k.axis.y, k.axis.z);
        EXPECT_TRUE(t.Flags().Rotated);
        ExpectPoint(k.expected, Map(t, kNormal, k.in));
    }
}

// The sine of 90° rounds to exactly 1, but the cosine comes out as a tiny nonzero number, so
// elements 0 and 5 are compared with the computed cosine and not with 0.
TEST(CTransformMatrix, RotationAboutZMatchesTheDocumentedMatrixAndZeroAngleChangesNothing) {
    CTransformMatrix t;
    t.Rotate(kPre, 90, 0, 0, 1);
    volatile double degrees = 90.0;
    const double c = std::cos(degrees * t.TwoPi / 360.0);
    EXPECT_EQ(c, t.Normal()[0]);
    EXPECT_EQ(1.0, t.Normal()[1]);
    EXPECT_EQ(-1.0, t.Normal()[4]);
    EXPECT_EQ(c, t.Normal()[5]);
    EXPECT_EQ(6.283185307179586, t.TwoPi);

    CTransformMatrix zero;
    zero.Rotate(kPre, 0.0, 1, 2, 3);
    EXPECT_TRUE(zero.Flags().Identity);
    // The bytes are compared, so even a negative zero left by a rotation through 0° would fail.
    EXPECT_EQ(0, std::memcmp(kIdentity, zero.Normal(), sizeof(kIdentity)));
}

TEST(CTransformMatrix, GeneralAxisTurnsLikeTheXAndZFormsNearThoseAxes) {
    // -120° about (1, 1, 1), right-handed: x goes to z, y to x, z to y.
    CTransformMatrix t;
    // The axis has the length √3, which no double holds exactly, so the point is checked within
    // 1e-15 instead of exactly.
    t.Rotate(kPre, 120, 1, 1, 1);
    const P3 p = Map(t, kNormal, {1, 0, 0});
    EXPECT_NEAR(0, p.x, 1e-15);
    EXPECT_NEAR(0, p.y, 1e-15);
    EXPECT_NEAR(1, p.z, 1e-15);
    // An axis a hair away from Z rotates as the Z form does.
    CTransformMatrix near_z, z;
    // The tilt of 1e-12 rules out the single-axis form but moves the entries by only about that
    // much, well within 1e-11. A general form turning the other way would differ in the sine terms
    // by 1.
    near_z.Rotate(kPre, 30, 1e-12, 0, 1);
    z.Rotate(kPre, 30, 0, 0, 1);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(z.Normal()[i], near_z.Normal()[i], 1e-11) << i;
}

// Floats near 1 are about 1.2e-7 apart, so 1 + 1e-9 becomes 1 while 1 + 1e-7 goes up to the next
// float. The smallest positive float is about 1.4e-45, so 1e-50 becomes 0 and 1e-30 stays nonzero.
// All three flags false means a plain scale or translation.
TEST(CTransformMatrix, FlagsRoundEachEntryToSinglePrecisionFirst) {
    struct Case {
        const char* label;
        int index;
        double value;
        bool identity, rotated, projected;
    } cases[] = {
        {"1 + 1e-9 on the diagonal rounds to 1", 0, 1 + 1e-9, true, false, false},
        {"1 + 1e-7 on the diagonal does not", 0, 1 + 1e-7, false, false, false},
        {"m1 of 1e-50 rounds to 0", 1, 1e-50, true, false, false},
        {"m1 of 1e-30 is a rotation", 1, 1e-30, false, true, false},
        {"m9 of -1e-30 is a rotation", 9, -1e-30, false, true, false},
        {"m3 translation is neither", 3, 5, false, false, false},
        {"m13 of 1e-50 rounds to 0", 13, 1e-50, true, false, false},
        {"m14 of 1e-3 projects", 14, 1e-3, false, false, true},
        {"m15 of 1 + 1e-9 rounds to 1", 15, 1 + 1e-9, true, false, false},
        {"m15 of 2 projects", 15, 2, false, false, true},
        {"m15 of 0 projects", 15, 0, false, false, true},
        {"m2 NaN rotates", 2, NAN, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double m[16];
        std::memcpy(m, kIdentity, sizeof(m));
        // One entry of the identity is changed at a time, so a flag can be traced to that entry.
        m[c.index] = c.value;
        const MatrixFlags f = ClassifyMatrix(m);
        EXPECT_EQ(c.identity, f.Identity);
        EXPECT_EQ(c.rotated, f.Rotated);
        EXPECT_EQ(c.projected, f.Projected);
    }
}

TEST(CTransformMatrix, AnIdentityWithinSinglePrecisionLeavesPointsUntouched) {
    double m[16];
    std::memcpy(m, kIdentity, sizeof(m));
    m[0] = 1 + 1e-9;
    m[3] = 1e-50;
    CTransformMatrix t;
    t.Set(m);
    ASSERT_TRUE(t.Flags().Identity);
    // Multiplying would show: 10.7 * (1 + 1e-9) is larger by about 1e-8, and the comparison is
    // exact. The Identity flag must therefore skip the arithmetic altogether.
    ExpectPoint({10.7, 3.3, -1}, Map(t, kNormal, {10.7, 3.3, -1}));
    long xy[2] = {7, -9};
    EXPECT_EQ(S_OK, t.TransformPoints2L(kInverse, xy, 1));
    EXPECT_EQ(7, xy[0]);
    EXPECT_EQ(-9, xy[1]);
    EXPECT_FALSE(t.InverseValid()) << "the short-cut does not compute the inverse";
}

TEST(CTransformMatrix, SingularMatrixHasNoInverse) {
    // Each matrix has a determinant of exactly 0: a row of zeros, a column of zeros, or two rows
    // that are equal.
    struct Case {
        const char* label;
        double m[16];
    } cases[] = {
        {"all zero", {0}},
        {"zero scale in x", {0, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
        {"two equal rows", {1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"degenerate projection (eye at z = 0)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double out[16];
        // A marker value that no inverse here would give, so a write before the singularity is
        // found would show.
        for (double& v : out) v = 0xDEADBEEF;
        EXPECT_FALSE(InvertMatrix(c.m, out));
        EXPECT_EQ(0xDEADBEEF, out[0]) << "nothing written";

        CTransformMatrix t;
        t.Set(c.m);
        double p[3] = {1, 2, 3};
        // Points are changed in place, so the inverse has to be obtained before the first one is
        // touched; otherwise a failure would leave them half transformed.
        EXPECT_EQ(E_FAIL, t.TransformPoints3D(kInverse, p, 1));
        EXPECT_EQ(1, p[0]);
        EXPECT_EQ(2, p[1]);
        EXPECT_EQ(3, p[2]);
        const double* inverse = nullptr;
        EXPECT_EQ(E_FAIL, t.Inverse(&inverse));
        EXPECT_EQ(nullptr, inverse);

        CTransformMatrix u;
        u.Scale(kPre, 3, 3, 3);
        // SetInverse must invert its argument to get the matrix itself, so a singular one is
        // refused, and it has to be refused before the scale of 3 is overwritten.
        EXPECT_EQ(E_FAIL, u.SetInverse(c.m));
        EXPECT_EQ(3, u.Normal()[0]) << "matrix unchanged";
        EXPECT_FALSE(u.Flags().Identity);
    }
}

// The inverse is computed on demand: changing the matrix only marks it stale, and Inverse or an
// inverse mapping fills it in. Scales of 2, 4 and 8 have exact reciprocals, so equality can be
// tested.
TEST(CTransformMatrix, InverseIsCachedUntilTheNextChange) {
    CTransformMatrix t;
    t.Scale(kPre, 2, 4, 8);
    EXPECT_FALSE(t.InverseValid());
    const double* inverse = nullptr;
    ASSERT_EQ(S_OK, t.Inverse(&inverse));
    EXPECT_TRUE(t.InverseValid());
    EXPECT_EQ(0.5, inverse[0]);
    EXPECT_EQ(0.25, inverse[5]);
    EXPECT_EQ(0.125, inverse[10]);
    t.Translate(kPost, 1, 0, 0);
    EXPECT_FALSE(t.InverseValid());

    const double wanted[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The given matrix becomes the inverse, so the matrix itself is the scale by 0.5 and maps 10
    // to 5.
    ASSERT_EQ(S_OK, t.SetInverse(wanted));
    EXPECT_TRUE(t.InverseValid()) << "SetInverse keeps the inverse it was given";
    EXPECT_EQ(0.5, t.Normal()[0]);
    long xy[2] = {10, 10};
    EXPECT_EQ(S_OK, t.TransformPoints2L(kNormal, xy, 1));
    EXPECT_EQ(5, xy[0]);
    EXPECT_EQ(5, xy[1]);
}

// A matrix set again to one it inverted before gets that inverse back, to the bit; an inverse
// handed to SetInverse is not taken for the computed one.
TEST(CTransformMatrix, InverseOfAMatrixSetAgainIsTheComputedOne) {
    // Entries like 0.1 and 1/3 are not exact in binary, so an inverse obtained another way could
    // differ in its last bits, and the byte comparison would show it.
    const double m[16] = {0.1, 0.02, 0, 3, -0.03, 0.1, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};
    const double n[16] = {3, 0, 0, 1, 0, 3, 0, 2, 0, 0, 3, 0, 0, 0, 0, 1};
    double expected_m[16], expected_n[16];
    ASSERT_TRUE(InvertMatrix(m, expected_m));
    ASSERT_TRUE(InvertMatrix(n, expected_n));
    // A failed ASSERT_EQ leaves only this lambda, so the test goes on with its next step.
    const auto expect_inverse = [](CTransformMatrix& t, const double* expected) {
        const double* inverse = nullptr;
        ASSERT_EQ(S_OK, t.Inverse(&inverse));
        EXPECT_EQ(0, std::memcmp(expected, inverse, 16 * sizeof(double)));
    };
    CTransformMatrix t;
    t.Set(m);
    expect_inverse(t, expected_m);
    t.Set(m);
    // Set makes the inverse invalid even when the matrix is the same as before; the next request
    // must still give the same bits.
    EXPECT_FALSE(t.InverseValid());
    expect_inverse(t, expected_m);
    t.Set(n);
    expect_inverse(t, expected_n);
    t.Set(m);
    expect_inverse(t, expected_m);

    // SetInverse(n) makes the matrix n's computed inverse; setting that matrix again inverts it.
    CTransformMatrix u;
    ASSERT_EQ(S_OK, u.SetInverse(n));
    double normal[16];
    // The matrix is copied out first, so that Set below does not read from the object it is
    // writing to.
    std::memcpy(normal, u.Normal(), sizeof(normal));
    double expected_back[16];
    ASSERT_TRUE(InvertMatrix(normal, expected_back));
    u.Set(normal);
    // The inverse of the inverse of n need not equal n to the last bit. Handing back the n given
    // to SetInverse would make the result depend on how the matrix was reached.
    expect_inverse(u, expected_back);
    // A copy takes the matrix and the inverse computed for it.
    CTransformMatrix copy;
    copy = t;
    EXPECT_EQ(0, std::memcmp(m, copy.Normal(), sizeof(m)));
    EXPECT_TRUE(copy.InverseValid());
    expect_inverse(copy, expected_m);
    // After the copy the two objects go separate ways: the copy must invert its new matrix and not
    // return the inverse it took over.
    copy.Set(n);
    expect_inverse(copy, expected_n);
    // A singular matrix set after an inverted one has none.
    const double singular[16] = {0};
    // This object still has an inverse from the step before, which must not be returned for the
    // new matrix.
    u.Set(singular);
    const double* none = nullptr;
    EXPECT_EQ(E_FAIL, u.Inverse(&none));
}

// Zero times infinity is NaN, and one such term would spoil the whole sum. With the identity on
// the left, element 1 is 1 * 1 + 0 * inf, which must come out as 1.
TEST(CTransformMatrix, ProductLeavesOutTermsWhoseFactorIsZero) {
    const double inf = INFINITY;
    const double b[16] = {inf, 1, 2, 3, 4, inf, 6, 7, 8, 9, -inf, 11, 12, 13, 14, 15};
    double r[16];
    MultiplyMatrices(kIdentity, b, r);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], r[i]) << i;
}

TEST(CTransformMatrix, ProjectionDividesByWAndSaturatesWhereWIsZero) {
    CTransformMatrix t;
    // For an eye at height 100, w = 1 - z / 100. The point (50, 0, 50) has w = 0.5 and so goes to
    // (100, 0, 100); z is divided too. At z = 100 w is 0, and each coordinate takes the largest
    // value with its own sign, or 0 if it was 0.
    EXPECT_EQ(S_OK, t.Project(kPre, 0, 0, 100));
    EXPECT_TRUE(t.Flags().Projected);
    ExpectPoint({100, 0, 100}, Map(t, kNormal, {50, 0, 50}));
    ExpectPoint({DBL_MAX, 0, DBL_MAX}, Map(t, kNormal, {50, 0, 100}));
    ExpectPoint({-DBL_MAX, 0, DBL_MAX}, Map(t, kNormal, {-50, 0, 100}));
    // The eye off the axis: the line from the eye through the point meets z = 0.
    CTransformMatrix off;
    off.Project(kPre, 10, 20, 100);
    // x is (0 - 50 * 10 / 100) / 0.5 = -10 and y is (0 - 50 * 20 / 100) / 0.5 = -20.
    ExpectPoint({-10, -20, 100}, Map(off, kNormal, {0, 0, 50}));
    EXPECT_EQ(E_INVALIDARG, off.Project(kPre, 0, 0, -1));
    // The same point gives the same result, so the refused call has left the matrix alone.
    ExpectPoint({-10, -20, 100}, Map(off, kNormal, {0, 0, 50}));
}

TEST(CTransformMatrix, ZeroWGivesTheLargestValueOfEachTypeWithItsSign) {
    // The identity with last row (1, 0, 0, 0): w = x.
    double m[16];
    std::memcpy(m, kIdentity, sizeof(m));
    m[12] = 1, m[15] = 0;
    CTransformMatrix t;
    t.Set(m);
    // With x = 0 the divisor is 0, and 0 / 0 must give 0, not NaN. A positive y gives the largest
    // long here, unlike an ordinary overflow, which gives LONG_MIN; so the zero divisor is handled
    // before the conversion to long. The smallest long is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit a 32-bit long.
    struct Case {
        double x, y;
        double expected_d;
        long expected_l;
        float expected_f;
    } cases[] = {
        {0, 5, DBL_MAX, 2147483647, FLT_MAX},
        {0, -5, -DBL_MAX, -2147483647 - 1, -FLT_MAX},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        double d[2] = {c.x, c.y};
        EXPECT_EQ(S_OK, t.TransformPoints2D(kNormal, d, 1));
        EXPECT_EQ(0, d[0]);
        EXPECT_EQ(c.expected_d, d[1]);
        long l[2] = {static_cast<long>(c.x), static_cast<long>(c.y)};
        EXPECT_EQ(S_OK, t.TransformPoints2L(kNormal, l, 1));
        EXPECT_EQ(0, l[0]);
        EXPECT_EQ(c.expected_l, l[1]);
        float f[3] = {static_cast<float>(c.x), static_cast<float>(c.y), 0};
        EXPECT_EQ(S_OK, t.TransformPoints3F(kNormal, f, 1));
        EXPECT_EQ(0, f[0]);
        EXPECT_EQ(c.expected_f, f[1]);
        EXPECT_EQ(0, f[2]);
    }
}

TEST(CTransformMatrix, LongFormsTruncateAndMapOverflowToTheMinimum) {
    // Overflow is no error: the call still returns S_OK, and each coordinate is converted on its
    // own, as the last case shows with (LONG_MIN, 10). In the case before it, 2 * -1073741824 is a
    // true LONG_MIN and not an overflow.
    struct Case {
        double scale;
        long x, y;
        long ex, ey;
    } cases[] = {
        {0.5, 3, 3, 1, 1},
        {0.5, -3, -3, -1, -1},
        {0.999, 1, -1, 0, 0},
        {1e10, 1, -1, LONG_MIN, LONG_MIN},
        {2, 1073741823, -1073741824, 2147483646, LONG_MIN},
        {2, 1073741824, 5, LONG_MIN, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CTransformMatrix t;
        t.Scale(kPre, c.scale, c.scale, 1);
        long xy[2] = {c.x, c.y};
        EXPECT_EQ(S_OK, t.TransformPoints2L(kNormal, xy, 1));
        EXPECT_EQ(c.ex, xy[0]);
        EXPECT_EQ(c.ey, xy[1]);
    }
}

TEST(CTransformMatrix, FloatFormsComputeInSinglePrecision) {
    // 0.1 rounds to 0.100000001490116f; the product is formed in floats.
    CTransformMatrix t;
    t.Scale(kPre, 0.1, 0.1, 0.1);
    t.Translate(kPre, 0.2, 0, 0);
    float p[3] = {3, 3, 3};
    EXPECT_EQ(S_OK, t.TransformPoints3F(kNormal, p, 1));
    // The expected value repeats the calculation in floats and in the same order, so that each
    // rounding falls in the same place.
    EXPECT_EQ(0.1f * 3.0f + 0.2f, p[0]);
    EXPECT_EQ(0.1f * 3.0f, p[1]);
}

TEST(CTransformMatrix, GivenMatrixTranslationIsAlwaysApplied) {
    // Column-major translation in elements 12, 13, 14.
    double given[16] = {};
    given[12] = 1, given[13] = -2, given[14] = 0.25;
    CTransformMatrix identity;
    float p[6] = {1.5f, 2.5f, 3.5f, 0, 0, 0};
    EXPECT_EQ(S_OK, identity.TransformPoints3FByGivenMatrix(kNormal, p, 2, given));
    EXPECT_EQ(2.5f, p[0]);
    EXPECT_EQ(0.5f, p[1]);
    EXPECT_EQ(3.75f, p[2]);
    // The second point starts at the origin and so comes out as the bare translation, which also
    // shows that the identity short-cut does not skip it.
    EXPECT_EQ(1.0f, p[3]);
    EXPECT_EQ(-2.0f, p[4]);
    EXPECT_EQ(0.25f, p[5]);

    // The descriptor's own translation is not used; the sum is widened to double for the
    // given translation and rounded back once.
    CTransformMatrix scaled;
    scaled.Scale(kPre, 2, 2, 2);
    scaled.Translate(kPre, 100, 100, 100);
    given[12] = 1e-8, given[13] = 0.1, given[14] = 0;
    float q[3] = {1, 1, 1};
    EXPECT_EQ(S_OK, scaled.TransformPoints3FByGivenMatrix(kNormal, q, 1, given));
    // The 100 from the object's own translation must not appear: 1 is scaled to 2, and only the
    // given 1e-8 is added.
    EXPECT_EQ(static_cast<float>(2.0 + 1e-8), q[0]);
    EXPECT_EQ(static_cast<float>(2.0 + 0.1), q[1]);
    EXPECT_EQ(2.0f, q[2]);
}

TEST(CTransformMatrix, InverseOfAProjectedMatrixUsesItsOwnOffDiagonalTerms) {
    // Not rotated, but projected with w = y + 1 and a translation in x: the inverse has m1 = 1.
    const double m[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    CTransformMatrix t;
    t.Set(m);
    ASSERT_FALSE(t.Flags().Rotated);
    const P3 device = Map(t, kNormal, {2, 3, 0});
    ExpectPoint({0.75, 0.75, 0}, device);
    ExpectPoint({2, 3, 0}, Map(t, kInverse, device));
}

TEST(CTransformMatrix, ScaleAndTranslateChangeRowsOrColumns) {
    CTransformMatrix t;
    // All sixteen entries differ and the last row is not (0, 0, 0, 1), so a mixed-up row or column
    // shows, and the w row is covered as well.
    const double m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    t.Set(m);
    t.Scale(kPre, 2, 3, 4);
    // Pre-scaling multiplies the first three rows by 2, 3 and 4 and leaves the last row alone.
    const double pre[16] = {2, 4, 6, 8, 15, 18, 21, 24, 36, 40, 44, 48, 13, 14, 15, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pre[i], t.Normal()[i]) << i;
    // The matrix is set again before each operation, so every expected table starts from the same
    // numbers.
    t.Set(m);
    t.Scale(kPost, 2, 3, 4);
    // Post-scaling multiplies the first three columns instead and leaves the translation column
    // alone.
    const double post[16] = {2, 6, 12, 4, 10, 18, 28, 8, 18, 30, 44, 12, 26, 42, 60, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(post[i], t.Normal()[i]) << i;
    t.Set(m);
    t.Translate(kPre, 1, 0, -1);
    // Pre-translation adds multiples of the last row to the others: the first element is 1 + 1 *
    // 13 = 14 and the ninth 9 - 13 = -4. With a last row of (0, 0, 0, 1) only the translation
    // would change.
    const double tpre[16] = {14, 16, 18, 20, 5, 6, 7, 8, -4, -4, -4, -4, 13, 14, 15, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tpre[i], t.Normal()[i]) << i;
    t.Set(m);
    t.Translate(kPost, 1, 0, -1);
    // Post-translation changes only the last column, by the first column minus the third here: 4 +
    // 1 - 3 = 2, and in the last row 16 + 13 - 15 = 14.
    const double tpost[16] = {1, 2, 3, 2, 5, 6, 7, 6, 9, 10, 11, 10, 13, 14, 15, 14};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tpost[i], t.Normal()[i]) << i;
}

}  // namespace
