/*
 * Tests the factories that turn vertex arrays, control settings, markers and NURBS data into 3D
 * vector objects. Most calls take a CurrentAttributes3D record and an out pointer; the HRESULT
 * tells whether an object was made, and the record collects counters, extents and the settings in
 * force. S_OK brings a new object, an error code refuses the input, and S_FALSE makes no object: a
 * control repeats the current setting, or NURBS data do not fit together. Much of the work is
 * table driven, with a SCOPED_TRACE naming the failing row. Where one record serves several calls,
 * their order is part of the test.
 */
#include "scene3d/vector3d_primitive.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds count points as x, y, z triples in one flat array, which serves as vertices and, in one
// test, as normals too.
std::vector<float> Ramp(long count) {
    // The clamp matters for the rows with a negative count: -3 cast straight to size_t would ask
    // for a huge vector. Zero and negative counts give an empty one, whose data() may be null.
    std::vector<float> v(3 * static_cast<size_t>(count > 0 ? count : 0));
    // The values cycle from -3 to 3, so three points come out as (-3, -2, -1), (0, 1, 2), (3, -3,
    // -2). They are small whole numbers, so float and double hold them exactly and both precisions
    // see the same input.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 7) - 3.0f;
    return v;
}

// Compares the three counters as absolute values, so a caller that starts from a non-zero record
// must add its own starting values to what it expects.
void ExpectCounters(const CurrentAttributes3D& a, long lines, long surfaces, long vertices) {
    EXPECT_EQ(lines, a.Lines);
    EXPECT_EQ(surfaces, a.Surfaces);
    EXPECT_EQ(vertices, a.Vertices);
}

const char* KindName(Vector3DKind kind) {
    switch (kind) {
// The kind list is expanded with this macro to give one case per listed name, with # turning the
// name into text. A kind added to the list gets its trace name without an edit here.
#define KQ_NAME(name) \
    case Vector3DKind::name: return #name;
        KQ_VECTOR3D_KINDS(KQ_NAME)
#undef KQ_NAME
    }
    // Reached when the value matches no listed kind, so that a trace still gets a valid string.
    return "?";
}

// The order of the checks (count, pointer, count rule) and each kind's rule, and the counters
// that a success raises; a refusal leaves the record as it was.
TEST(Vector3DPrimitive, ChecksCountsAndRulesInOrder) {
    using K = Vector3DKind;
    // The lines and surfaces columns are increases, not totals. The vertex increase has no column
    // because a success raises Vertices by count itself.
    struct Case {
        K kind;
        long count;
        bool null_vertices;
        HRESULT hr;
        long lines, surfaces;
    };
    // Rows with two faults pin the order of the checks, since the code returned shows which check
    // ran first. Triangles with 7 null vertices breaks both the pointer rule and the
    // multiple-of-three rule and must give E_POINTER. For successes, a strip of 7 vertices makes 7
    // - 2 = 5 triangles, and a quad strip of 10 makes 10 / 2 - 1 = 4 quads.
    const Case cases[] = {
        {K::Triangles, 0, true, E_INVALIDARG, 0, 0},  // count before pointer
        {K::Triangles, -3, false, E_INVALIDARG, 0, 0},
        {K::Triangles, 3, true, E_POINTER, 0, 0},
        {K::Triangles, 7, true, E_POINTER, 0, 0},  // pointer before rule
        {K::Triangles, 7, false, E_INVALIDARG, 0, 0},
        {K::Triangles, 12, false, S_OK, 0, 4},
        {K::Points, 1, false, S_OK, 0, 0},
        {K::Points, 5, false, S_OK, 0, 0},
        {K::Lines, 3, false, E_INVALIDARG, 0, 0},
        {K::Lines, 6, false, S_OK, 3, 0},
        {K::LineStrip, 1, false, E_INVALIDARG, 0, 0},
        {K::LineStrip, 2, false, S_OK, 1, 0},
        {K::LineStrip, 5, false, S_OK, 4, 0},
        {K::TriangleStrip, 2, false, E_INVALIDARG, 0, 0},
        {K::TriangleStrip, 3, false, S_OK, 0, 1},
        {K::TriangleStrip, 7, false, S_OK, 0, 5},
        {K::TriangleFan, 2, false, E_INVALIDARG, 0, 0},
        {K::TriangleFan, 6, false, S_OK, 0, 4},
        {K::Quads, 6, false, E_INVALIDARG, 0, 0},
        {K::Quads, 8, false, S_OK, 0, 2},
        {K::QuadStrip, 2, false, E_INVALIDARG, 0, 0},
        {K::QuadStrip, 5, false, E_INVALIDARG, 0, 0},
        {K::QuadStrip, 4, false, S_OK, 0, 1},
        {K::QuadStrip, 10, false, S_OK, 0, 4},
        // The polygon checks its pointer first and wants 3 vertices.
        {K::Polygon, 0, true, E_POINTER, 0, 0},
        {K::Polygon, 2, false, E_INVALIDARG, 0, 0},
        {K::Polygon, 3, false, S_OK, 0, 1},
        {K::Polygon, 5, false, S_OK, 0, 1},
        {K::Color, 3, false, E_INVALIDARG, 0, 0},  // not an array kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " n=" + std::to_string(c.count) +
                     (c.null_vertices ? " null" : ""));
        // Both template instances must give the same result and the same counters for a row.
        for (bool as_double : {false, true}) {
            SCOPED_TRACE(as_double ? "double" : "float");
            CurrentAttributes3D current;
            // The three different non-zero starts show that a success adds to the counters rather
            // than setting them, and that a refusal does not clear them or mix them up.
            current.Lines = 100, current.Surfaces = 200, current.Vertices = 300;
            // For Triangles with count -3 this is empty and data() may be null even though the row
            // does not ask for null. The row still expects E_INVALIDARG because the count is
            // checked before the pointer.
            const std::vector<float> f = Ramp(c.count);
            const std::vector<double> d(f.begin(), f.end());
            Vector3DPtr object;
            const HRESULT hr =
                as_double ? CreateVector3DArray<double>(c.kind, c.count, c.null_vertices ? nullptr : d.data(),
                                                        nullptr, current, &object)
                          : CreateVector3DArray<float>(c.kind, c.count, c.null_vertices ? nullptr : f.data(), nullptr,
                                                       current, &object);
            EXPECT_EQ(c.hr, hr);
            if (hr != S_OK) {
                EXPECT_EQ(nullptr, object);
                ExpectCounters(current, 100, 200, 300);
                EXPECT_TRUE(current.Extents.Empty());
                // There is no object to look at after a refusal, so the checks below must be
                // skipped.
                continue;
            }
            // An ASSERT rather than an EXPECT, because the next line dereferences the object and a
            // failure has to end the test first.
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(c.kind, object->Kind());
            // For TriangleStrip with 7 vertices this expects 100 lines, 205 surfaces and 307
            // vertices.
            ExpectCounters(current, 100 + c.lines, 200 + c.surfaces, 300 + c.count);
            // One point is enough to make the extents non-empty, as the Points row with count 1
            // shows.
            EXPECT_FALSE(current.Extents.Empty());
        }
    }
}

TEST(Vector3DPrimitive, ElementCountsFollowTheKinds) {
    using K = Vector3DKind;
    struct Case {
        K kind;
        long n;
        long count;
    };
    // Separate kinds divide and joined kinds subtract: 8 vertices make 8 / 2 = 4 lines but 8 - 1 =
    // 7 strip segments, and 8 / 2 - 1 = 3 strip quads. A polygon is one surface whatever its
    // vertex count, and points count as no element.
    const Case cases[] = {{K::Lines, 8, 4},       {K::LineStrip, 8, 7}, {K::Triangles, 9, 3},
                          {K::TriangleStrip, 9, 7}, {K::TriangleFan, 9, 7}, {K::Quads, 8, 2},
                          {K::QuadStrip, 8, 3},   {K::QuadStrip, 4, 1}, {K::Polygon, 9, 1},
                          {K::Points, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        EXPECT_EQ(c.count, Vector3DElementCount(c.kind, c.n));
    }
}

// Each kind's mode, and which of them keep normals.
TEST(Vector3DPrimitive, KeepsModeAndNormalsByKind) {
    using K = Vector3DKind;
    struct Case {
        K kind;
        long n;
        long mode;
        bool normals;
    };
    // The counts are the smallest each kind accepts. Polygon is the exception to watch: it counts
    // as a surface, yet it keeps no normals.
    const Case cases[] = {{K::Points, 1, 0, false},  {K::Lines, 2, 1, false},        {K::LineStrip, 2, 3, false},
                          {K::Triangles, 3, 4, true}, {K::TriangleStrip, 3, 5, true}, {K::TriangleFan, 3, 6, true},
                          {K::Quads, 4, 7, true},    {K::QuadStrip, 4, 8, true},     {K::Polygon, 3, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        CurrentAttributes3D current;
        const std::vector<float> v = Ramp(c.n);
        Vector3DPtr object;
        // The same array is passed as vertices and as normals, so one buffer serves both
        // comparisons below. Kinds without normals must accept the pointer and ignore it rather
        // than refuse the call.
        ASSERT_EQ(S_OK, CreateVector3DArray<float>(c.kind, c.n, v.data(), v.data(), current, &object));
        const CVector3D_Primitive* p = AsVector3DPrimitive(*object);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.mode, p->Mode());
        EXPECT_EQ(c.n, p->Count());
        EXPECT_EQ(c.normals, p->HasNormals());
        EXPECT_EQ(0, std::memcmp(v.data(), p->VerticesF(), v.size() * sizeof(float)));
        if (c.normals) {
            EXPECT_EQ(0, std::memcmp(v.data(), p->NormalsF(), v.size() * sizeof(float)));
        }
    }
}

// The arrays stay in the precision they came in, in one allocation with the object.
TEST(Vector3DPrimitive, KeepsThePrecisionItWasGiven) {
    CurrentAttributes3D current;
    // 1.0000000001 is closer to 1 than a float can tell apart, so it would come back as exactly 1
    // if the data passed through float anywhere on the way.
    const double v[9] = {0.1, 0.2, 0.3, 1.0000000001, 0, 0, 0, 1, 0};
    Vector3DPtr object;
    ASSERT_EQ(S_OK, CreateVector3DArray<double>(Vector3DKind::Triangles, 3, v, nullptr, current, &object));
    const CVector3D_Primitive* p = AsVector3DPrimitive(*object);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->IsDouble());
    // The float accessors return null for an object that holds doubles, so callers have to look at
    // IsDouble() before choosing an accessor.
    EXPECT_EQ(nullptr, p->VerticesF());
    EXPECT_EQ(nullptr, p->NormalsF());
    ASSERT_NE(nullptr, p->VerticesD());
    EXPECT_EQ(1.0000000001, p->VerticesD()[3]);
    // 18 doubles are 9 for the vertices and 9 for the normals: a triangle object has room for
    // normals even though null was passed for them here.
    EXPECT_EQ(CVector3D_Primitive::HeaderBytes() + 18 * sizeof(double), p->StorageBytes());
    // The extents keep double precision too. The x values are 0.1, 1.0000000001 and 0, which gives
    // the maximum here and the minimum of 0 below.
    EXPECT_EQ(1.0000000001, current.Extents.MaxX);
    EXPECT_EQ(0.0, current.Extents.MinX);

    Vector3DPtr lines;
    const float f[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(S_OK, CreateVector3DArray<float>(Vector3DKind::Lines, 2, f, f, current, &lines));
    const CVector3D_Primitive* l = AsVector3DPrimitive(*lines);
    EXPECT_FALSE(l->HasNormals());  // the linear kinds take no normals
    // Two vertices of three floats and nothing more, so the normals that were passed take no
    // space.
    EXPECT_EQ(CVector3D_Primitive::HeaderBytes() + 6 * sizeof(float), l->StorageBytes());
}

TEST(Vector3DPrimitive, PointAndLineAreSinglePrecision) {
    CurrentAttributes3D current;
    Vector3DPtr point, line;
    // 0.1 has no exact binary form, and its float and double roundings differ, which makes the
    // narrowing visible in the checks below.
    ASSERT_EQ(S_OK, CreateVector3DPoint(0.1, -2, 3, current, &point));
    ASSERT_EQ(S_OK, CreateVector3DLine(1, 2, 3, 4, 5, 6, current, &line));
    const CVector3D_Primitive* p = AsVector3DPrimitive(*point);
    EXPECT_EQ(Vector3DKind::Points, p->Kind());
    EXPECT_EQ(0.1f, p->VerticesF()[0]);
    EXPECT_EQ(Vector3DKind::Lines, line->Kind());
    // The point adds one vertex and the line adds one line and two vertices, hence 1, 0 and 3.
    ExpectCounters(current, 1, 0, 3);
    // The extents are taken from the narrowed coordinate, not from the double passed in, so they
    // agree with what is stored.
    EXPECT_EQ(static_cast<double>(0.1f), current.Extents.MinX);
    EXPECT_EQ(4.0, current.Extents.MaxX);
    EXPECT_EQ(-2.0, current.Extents.MinY);
    EXPECT_EQ(6.0, current.Extents.MaxZ);
}

// The own box and the block's extents pass over NaN coordinates and keep infinities, as adding
// the points one by one does.
TEST(Vector3DPrimitive, BoxesPassOverNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CurrentAttributes3D current;
    // Two points, (nan, 1, nan) and (2, inf, nan). X gets its one value from the second point, Y
    // runs from 1 to infinity, and Z gets no value at all.
    const float v[6] = {nan, 1, nan, 2, inf, nan};
    Vector3DPtr object;
    ASSERT_EQ(S_OK, CreateVector3DArray<float>(Vector3DKind::Points, 2, v, nullptr, current, &object));
    const CVector3D_Extents& box = AsVector3DPrimitive(*object)->OwnBox();
    CVector3D_Extents expected;
    expected.Add(v[0], v[1], v[2]);
    expected.Add(v[3], v[4], v[5]);
    // The cast gives both list elements the same pointer type, which the deduction of a braced
    // list in a range-for needs.
    for (const CVector3D_Extents* b : {&box, static_cast<const CVector3D_Extents*>(&current.Extents)}) {
        EXPECT_EQ(expected.MinX, b->MinX);
        EXPECT_EQ(expected.MaxX, b->MaxX);
        EXPECT_EQ(expected.MinY, b->MinY);
        EXPECT_EQ(expected.MaxY, b->MaxY);
        // Z stays at its starting values, with the minimum above the maximum. One axis without a
        // value is enough for Empty() to be true, although X and Y have been filled.
        EXPECT_EQ(DBL_MAX, b->MinZ);
        EXPECT_EQ(-DBL_MAX, b->MaxZ);
        EXPECT_TRUE(b->Empty());
    }
    // Fixed numbers back up the comparison with Add, which would also pass if both ways made the
    // same mistake.
    EXPECT_EQ(2.0, box.MinX);
    EXPECT_EQ(static_cast<double>(inf), box.MaxY);
}

TEST(Vector3DPrimitive, ControlsFollowTheRepeatRules) {
    CurrentAttributes3D a;
    Vector3DPtr o;
    // Components are cut to their low 8 bits, not clamped: 0x1FF becomes 255, 0x100 becomes 0 and
    // 0x280 becomes 128.
    EXPECT_EQ(S_OK, CVector3D_Color::Create(0x1FF, 0x100, 0x280, a, &o));
    EXPECT_EQ(RGB(255, 0, 128), a.Color);
    EXPECT_EQ(RGB(255, 0, 128), static_cast<const CVector3D_Color&>(*o).Color());
    // Cleared so that the null check below speaks for the repeated call and not for the object
    // made before it.
    o.reset();
    // The repeat is judged after the cut to 8 bits: these numbers differ from the first call's but
    // name the same colour.
    EXPECT_EQ(S_FALSE, CVector3D_Color::Create(255, 0, 128, a, &o));
    EXPECT_EQ(nullptr, o);

    EXPECT_EQ(E_INVALIDARG, CVector3D_Layer::Create(-1, a, &o));
    // S_OK for layer 0 on a new record shows that an unset layer differs from layer 0. The refused
    // -1 before it must not count as a setting either.
    EXPECT_EQ(S_OK, CVector3D_Layer::Create(0, a, &o));
    EXPECT_EQ(S_FALSE, CVector3D_Layer::Create(0, a, &o));
    EXPECT_EQ(0, a.Layer);
    EXPECT_EQ(E_INVALIDARG, CVector3D_Pen::Create(-5, a, &o));
    EXPECT_EQ(S_OK, CVector3D_Pen::Create(7, a, &o));
    EXPECT_EQ(S_FALSE, CVector3D_Pen::Create(7, a, &o));

    // In style rows a is the style number and b is not used; in the others they are the factor and
    // the pattern. The last two columns are the state after the row.
    struct Stipple {
        bool style;
        long a, b;
        HRESULT hr;
        long factor, pattern;
    };
    // The rows share one record, so they cannot be reordered freely. A refused row expects the
    // values left by the row before it, starting from -1 and -1. Plain stipples and styles compare
    // against the same state: style 4 sets (2, 0x333F), so the plain stipple with those values is
    // a repeat, while 255 with the same pattern is new because the factor differs. Factors 0 and
    // 256 are refused and 255 is accepted.
    const Stipple stipples[] = {
        {false, 0, 0xFFFF, E_INVALIDARG, -1, -1}, {false, 256, 0xFFFF, E_INVALIDARG, -1, -1},
        {false, 2, 0x0FFF, S_OK, 2, 0x0FFF},      {true, 1, 0, S_FALSE, 2, 0x0FFF},  // style 1 is (2, 0x0FFF)
        {true, 5, 0, E_INVALIDARG, 2, 0x0FFF},    {true, -1, 0, E_INVALIDARG, 2, 0x0FFF},
        {true, 0, 0, S_OK, 2, 0xFFFF},            {true, 2, 0, S_OK, 2, 0x3333},
        {true, 3, 0, S_OK, 2, 0x0C3F},            {true, 4, 0, S_OK, 2, 0x333F},
        {false, 2, 0x333F, S_FALSE, 2, 0x333F},   {false, 255, 0x333F, S_OK, 255, 0x333F},
    };
    CurrentAttributes3D s;
    for (const Stipple& c : stipples) {
        SCOPED_TRACE((c.style ? "style " : "stipple ") + std::to_string(c.a));
        Vector3DPtr st;
        EXPECT_EQ(c.hr, c.style ? CVector3D_Stipple::CreateFromStyle(c.a, s, &st)
                                : CVector3D_Stipple::Create(c.a, c.b, s, &st));
        EXPECT_EQ(c.factor, s.StippleFactor);
        EXPECT_EQ(c.pattern, s.StipplePattern);
        EXPECT_EQ(c.hr == S_OK, st != nullptr);
    }

    CurrentAttributes3D w;
    // A width of 0 becomes 1.0 and is still S_OK, so a new record does not count as having width
    // 1.0 already.
    EXPECT_EQ(S_OK, CVector3D_Width::Create(0, w, &o));
    EXPECT_EQ(1.0, w.LineWidth);
    EXPECT_EQ(1.0, static_cast<const CVector3D_Width&>(*o).Width());
    EXPECT_EQ(S_FALSE, CVector3D_Width::Create(-3, w, &o));
    // NaN, like -3 above, is treated as a repeat of the 1.0 now in force and not as an error.
    EXPECT_EQ(S_FALSE, CVector3D_Width::Create(std::nan(""), w, &o));
    EXPECT_EQ(S_OK, CVector3D_Width::Create(2.5, w, &o));
    EXPECT_EQ(2.5, w.LineWidth);
}

TEST(Vector3DPrimitive, MarkersAreTheirKinds) {
    using K = Vector3DKind;
    // Markers take no attribute record, carry nothing but their kind here, and are not primitives,
    // so the conversion gives null.
    for (K kind : {K::BeginCurve, K::EndCurve, K::BeginSurface, K::EndSurface, K::BeginTrim, K::EndTrim}) {
        SCOPED_TRACE(KindName(kind));
        Vector3DPtr o;
        ASSERT_EQ(S_OK, CreateVector3DMarker(kind, &o));
        EXPECT_EQ(kind, o->Kind());
        EXPECT_EQ(nullptr, AsVector3DPrimitive(*o));
    }
    Vector3DPtr o;
    EXPECT_EQ(E_INVALIDARG, CreateVector3DMarker(K::Triangles, &o));
}

// The four curve layouts, the knot rule, and the checks that come before them.
TEST(Vector3DPrimitive, NurbsCurveLayouts) {
    struct Case {
        const char* name;
        long knots, stride, controls, order;
        // VARIANT_TRUE is -1, but the row that passes 1 must behave the same: non-zero means
        // rational, so a comparison with VARIANT_TRUE would break it.
        VARIANT_BOOL rational;
        bool trim, null_knots, null_controls;
        // Null pointers give E_POINTER first, then numbers that are not positive give
        // E_INVALIDARG. Positive numbers that do not fit each other give S_FALSE, and no object is
        // made.
        HRESULT hr;
        long points;
    };
    // The knot count must equal points plus order, with controls / stride points: 12 / 3 = 4
    // points and order 4 need 8 knots, so 7 gives S_FALSE. In the huge order row 4 + LONG_MAX does
    // not fit in a long, so the rule has to hold without a plain signed addition. The stride that
    // is accepted depends on both the rational and the trim flag.
    const Case cases[] = {
        {"3 plain", 8, 3, 12, 4, VARIANT_FALSE, false, false, false, S_OK, 4},
        {"3 plain, 7 knots", 7, 3, 12, 4, VARIANT_FALSE, false, false, false, S_FALSE, 0},
        {"4 rational", 7, 4, 12, 4, VARIANT_TRUE, false, false, false, S_OK, 3},
        {"4 rational as 1", 7, 4, 12, 4, 1, false, false, false, S_OK, 3},
        {"4 not rational", 7, 4, 12, 4, VARIANT_FALSE, false, false, false, S_FALSE, 0},
        {"3 rational outside trim", 8, 3, 12, 4, VARIANT_TRUE, false, false, false, S_FALSE, 0},
        {"2 trim", 6, 2, 8, 2, VARIANT_FALSE, true, false, false, S_OK, 2},
        {"3 trim rational", 6, 3, 12, 2, VARIANT_TRUE, true, false, false, S_OK, 3},
        {"4 rational in trim", 5, 4, 12, 2, VARIANT_TRUE, true, false, false, S_FALSE, 0},
        {"3 plain in trim", 6, 3, 12, 2, VARIANT_FALSE, true, false, false, S_FALSE, 0},
        {"controls not a multiple", 8, 3, 13, 4, VARIANT_FALSE, false, false, false, S_FALSE, 0},
        {"null knots", 8, 3, 12, 4, VARIANT_FALSE, false, true, false, E_POINTER, 0},
        {"null controls", 8, 3, 12, 4, VARIANT_FALSE, false, false, true, E_POINTER, 0},
        {"null before count", 0, 3, -12, 4, VARIANT_FALSE, false, true, false, E_POINTER, 0},
        {"negative controls", 0, 3, -12, 4, VARIANT_FALSE, false, false, false, E_INVALIDARG, 0},
        {"zero knots", 0, 3, 12, 4, VARIANT_FALSE, false, false, false, E_INVALIDARG, 0},
        {"zero order", 4, 3, 12, 0, VARIANT_FALSE, false, false, false, E_INVALIDARG, 0},
        {"negative stride", 8, -3, 12, 4, VARIANT_FALSE, false, false, false, E_INVALIDARG, 0},
        {"huge order", 8, 3, 12, LONG_MAX, VARIANT_FALSE, false, false, false, S_FALSE, 0},
    };
    // One buffer serves as knots and controls. 64 floats cover the largest count in the table, 13.
    std::vector<float> floats(64);
    // Distinct values let the memcmp below notice shifted data, and none is zero, so the rational
    // rows have usable weights.
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentAttributes3D a;
        Vector3DPtr o;
        EXPECT_EQ(c.hr, CVector3D_NurbsCurve::Create(c.knots, c.null_knots ? nullptr : floats.data(), c.stride,
                                                     c.controls, c.null_controls ? nullptr : floats.data(), c.order,
                                                     c.rational, c.trim, a, &o));
        // S_FALSE counts as a refusal here: it must leave the counters alone just as the error
        // codes do.
        EXPECT_EQ(c.hr == S_OK ? 1 : 0, a.NurbsCurves);
        EXPECT_EQ(c.points, a.NurbsPoints);
        EXPECT_EQ(c.hr == S_OK, o != nullptr);
        // A trimming curve adds nothing to the extents.
        EXPECT_EQ(c.hr != S_OK || c.trim, a.Extents.Empty());
        // The object is null in these rows, so the cast below would dereference a null pointer.
        if (c.hr != S_OK) continue;
        const auto& curve = static_cast<const CVector3D_NurbsCurve&>(*o);
        EXPECT_EQ(c.rational != 0, curve.Rational());
        EXPECT_EQ(c.trim, curve.Trim());
        EXPECT_EQ(c.knots, curve.KnotCount());
        EXPECT_EQ(c.controls, curve.ControlCount());
        EXPECT_EQ(c.stride, curve.Stride());
        EXPECT_EQ(c.order, curve.Order());
        EXPECT_EQ(0, std::memcmp(floats.data(), curve.Knots(), c.knots * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(floats.data(), curve.Controls(), c.controls * sizeof(float)));
    }
}

TEST(Vector3DPrimitive, NurbsCurveExtentsDivideRationalPoints) {
    CurrentAttributes3D a;
    const float knots[6] = {0, 0, 0, 1, 1, 1};
    // The first point is divided by its weight: (2, 4, 6) with weight 2 becomes (1, 2, 3). The 6
    // knots are 3 points plus order 3.
    const float controls[12] = {2, 4, 6, 2, 9, 9, 9, 1, 1, 1, 1, 0};  // the last point has weight 0
    Vector3DPtr o;
    ASSERT_EQ(S_OK, CVector3D_NurbsCurve::Create(6, knots, 4, 12, controls, 3, VARIANT_TRUE, false, a, &o));
    EXPECT_EQ(1.0, a.Extents.MinX);
    EXPECT_EQ(9.0, a.Extents.MaxX);
    // A minimum of 2 shows that the point with weight 0 was left out and not added undivided as
    // (1, 1, 1). The maximum of 9 shows that it was not divided into infinity either.
    EXPECT_EQ(2.0, a.Extents.MinY);
    EXPECT_EQ(3.0, a.Extents.MinZ);
    EXPECT_EQ(9.0, a.Extents.MaxZ);
}

TEST(Vector3DPrimitive, NurbsSurfaceStrideRules) {
    struct Case {
        const char* name;
        long knots_u, knots_v, stride_u, stride_v, controls, order_u, order_v;
        VARIANT_BOOL rational;
        HRESULT hr;
        long points;
    };
    // Each direction has its own knot rule, count plus order: in the first row U needs 4 + 4 = 8
    // and V needs 3 + 3 = 6. The smaller stride must be a multiple of the point size, 4 when
    // rational and 3 otherwise, so the rational row has 48 / 4 = 12 points.
    const Case cases[] = {
        // U along the smaller stride: U count 12 / 3 = 4, V count 36 / 12 = 3.
        {"u inner", 8, 6, 3, 12, 36, 4, 3, VARIANT_FALSE, S_OK, 12},
        {"u inner, wrong v knots", 8, 7, 3, 12, 36, 4, 3, VARIANT_FALSE, S_FALSE, 0},
        // U along the larger stride: U count 36 / 9 = 4, V count 9 / 3 = 3.
        {"u outer", 8, 6, 9, 3, 36, 4, 3, VARIANT_FALSE, S_OK, 12},
        {"u outer, wrong u knots", 7, 6, 9, 3, 36, 4, 3, VARIANT_FALSE, S_FALSE, 0},
        {"rational", 6, 6, 4, 12, 48, 3, 2, VARIANT_TRUE, S_OK, 12},
        {"rational as 2", 6, 6, 4, 12, 48, 3, 2, 2, S_OK, 12},
        {"stride not a multiple of 4", 6, 6, 3, 12, 48, 3, 2, VARIANT_TRUE, S_FALSE, 0},
        {"stride not a multiple of 3", 6, 6, 4, 12, 48, 3, 2, VARIANT_FALSE, S_FALSE, 0},
        {"larger not a multiple of smaller", 8, 6, 6, 9, 36, 4, 3, VARIANT_FALSE, S_FALSE, 0},
        {"controls not a multiple", 8, 6, 3, 12, 30, 4, 3, VARIANT_FALSE, S_FALSE, 0},
        {"zero stride", 8, 6, 0, 12, 36, 4, 3, VARIANT_FALSE, E_INVALIDARG, 0},
        {"negative controls", 8, 6, 3, 12, -36, 4, 3, VARIANT_FALSE, E_INVALIDARG, 0},
        {"zero order", 8, 6, 3, 12, 36, 0, 3, VARIANT_FALSE, E_INVALIDARG, 0},
    };
    // With ones throughout, the weights of rational rows are 1 and the control points coincide at
    // (1, 1, 1), which is still enough for non-empty extents.
    std::vector<float> floats(64, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentAttributes3D a;
        Vector3DPtr o;
        EXPECT_EQ(c.hr, CVector3D_NurbsSurface::Create(c.knots_u, floats.data(), c.knots_v, floats.data(), c.stride_u,
                                                       c.stride_v, c.controls, floats.data(), c.order_u, c.order_v,
                                                       c.rational, a, &o));
        EXPECT_EQ(c.hr == S_OK ? 1 : 0, a.NurbsSurfaces);
        EXPECT_EQ(c.points, a.NurbsPoints);
        EXPECT_EQ(c.hr != S_OK, a.Extents.Empty());
        if (c.hr != S_OK) continue;
        const auto& s = static_cast<const CVector3D_NurbsSurface&>(*o);
        EXPECT_EQ(c.rational != 0, s.Rational());
        EXPECT_EQ(c.knots_u, s.KnotCountU());
        EXPECT_EQ(c.knots_v, s.KnotCountV());
        EXPECT_EQ(c.controls, s.ControlCount());
    }
    float knots[8] = {};
    Vector3DPtr o;
    CurrentAttributes3D a;
    // The numbers are those of the first table row, which succeeds, so the null pointer is the
    // sole reason to refuse. The three calls leave out the V knots, the U knots and the controls
    // in turn.
    EXPECT_EQ(E_POINTER, CVector3D_NurbsSurface::Create(8, knots, 6, nullptr, 3, 12, 36, knots, 4, 3, 0, a, &o));
    EXPECT_EQ(E_POINTER, CVector3D_NurbsSurface::Create(8, nullptr, 6, knots, 3, 12, 36, knots, 4, 3, 0, a, &o));
    EXPECT_EQ(E_POINTER, CVector3D_NurbsSurface::Create(8, knots, 6, knots, 3, 12, 36, nullptr, 4, 3, 0, a, &o));
}

TEST(Vector3DPrimitive, CountersHoldAtTheirLimit) {
    CurrentAttributes3D a;
    // One below the limit, so adding 3 vertices would overflow. The create must still succeed,
    // with the counter stopping at LONG_MAX rather than wrapping to a negative number.
    a.Vertices = LONG_MAX - 1;
    const float v[9] = {};
    Vector3DPtr o;
    ASSERT_EQ(S_OK, CreateVector3DArray<float>(Vector3DKind::Triangles, 3, v, nullptr, a, &o));
    EXPECT_EQ(LONG_MAX, a.Vertices);
}

}  // namespace
