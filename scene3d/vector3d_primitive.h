// The primitives of a 3D vector block: one object per append that stores something. A control
// changes the drawing state (colour, layer, pen, stipple, width), a marker opens or closes a
// NURBS bracket, a NURBS curve or surface holds its knots and control floats, and a primitive
// array holds its vertices (and a surface its normals).
//
// One list of kinds (KQ_VECTOR3D_KINDS) drives everything that treats the kinds one by one:
// VisitVector3D hands an object to a visitor as its own class, and drawing, saving, hit testing
// and destruction are visitors, each in its own file. The objects have no virtual functions.
//
// Storage is made for size: each object is one allocation, its arrays following the object
// itself; the vertices (and normals) of an array stay in the precision they came in, floats or
// doubles, three per vertex, so that a block of triangles costs about its vertex and normal
// numbers and nothing per vertex. Objects never change after construction, except for the hit
// test data that picking keeps in a primitive.
//
// Construction is a Create function that checks the arguments against the block's
// CurrentAttributes3D: it answers S_OK and the object, or its refusal (S_FALSE for a repeat or
// a NURBS layout that does not fit, E_INVALIDARG, E_POINTER, E_OUTOFMEMORY) and no object.
// Only a success changes the record: current values, extents and counters.
#pragma once

#include "scene3d/current_attributes3d.h"
#include "scene3d/vector3d_extents.h"

#include <windows.h>
#include <wtypes.h>

#include <cstddef>
#include <memory>
#include <vector>

#define KQ_VECTOR3D_KINDS(X)                                                                           \
    X(Color) X(Layer) X(Pen) X(Stipple) X(Width)                                                       \
    X(BeginCurve) X(EndCurve) X(BeginSurface) X(EndSurface) X(BeginTrim) X(EndTrim)                    \
    X(NurbsCurve) X(NurbsSurface)                                                                      \
    X(Points) X(Lines) X(LineStrip)                                                                    \
    X(Triangles) X(TriangleStrip) X(TriangleFan) X(Quads) X(QuadStrip) X(Polygon)

enum class Vector3DKind : unsigned char {
#define KQ_VECTOR3D_KIND_ENUMERATOR(name) name,
    KQ_VECTOR3D_KINDS(KQ_VECTOR3D_KIND_ENUMERATOR)
#undef KQ_VECTOR3D_KIND_ENUMERATOR
};

class CVector3D_Generic {
public:
    CVector3D_Generic(const CVector3D_Generic&) = delete;
    CVector3D_Generic& operator=(const CVector3D_Generic&) = delete;

    Vector3DKind Kind() const noexcept { return kind_; }

protected:
    explicit CVector3D_Generic(Vector3DKind kind) noexcept : kind_(kind) {}
    ~CVector3D_Generic() = default;

private:
    Vector3DKind kind_;
};

// Destroys an object of any kind (its own destructor, then its one allocation).
struct Vector3DDeleter {
    void operator()(CVector3D_Generic* object) const noexcept;
};
using Vector3DPtr = std::unique_ptr<CVector3D_Generic, Vector3DDeleter>;

// --- Controls ---

class CVector3D_Control : public CVector3D_Generic {
protected:
    using CVector3D_Generic::CVector3D_Generic;
};

class CVector3D_Color : public CVector3D_Control {
public:
    static constexpr Vector3DKind kKind = Vector3DKind::Color;
    // Each component cut to its low 8 bits; the current colour: S_FALSE.
    static HRESULT Create(long red, long green, long blue, CurrentAttributes3D& current, Vector3DPtr* out);
    explicit CVector3D_Color(COLORREF color) noexcept : CVector3D_Control(kKind), color_(color) {}
    COLORREF Color() const noexcept { return color_; }  // red in the low byte

private:
    COLORREF color_;
};

// A control that holds one number not below 0: a layer or a pen.
template <Vector3DKind K>
class CVector3D_Numbered : public CVector3D_Control {
public:
    static constexpr Vector3DKind kKind = K;
    explicit CVector3D_Numbered(long number) noexcept : CVector3D_Control(kKind), number_(number) {}
    long Number() const noexcept { return number_; }

private:
    long number_;
};

class CVector3D_Layer : public CVector3D_Numbered<Vector3DKind::Layer> {
public:
    using CVector3D_Numbered::CVector3D_Numbered;
    // Below 0: E_INVALIDARG; the current layer: S_FALSE.
    static HRESULT Create(long number, CurrentAttributes3D& current, Vector3DPtr* out);
};

class CVector3D_Pen : public CVector3D_Numbered<Vector3DKind::Pen> {
public:
    using CVector3D_Numbered::CVector3D_Numbered;
    // Below 0: E_INVALIDARG; the current pen: S_FALSE.
    static HRESULT Create(long number, CurrentAttributes3D& current, Vector3DPtr* out);
};

class CVector3D_Stipple : public CVector3D_Control {
public:
    static constexpr Vector3DKind kKind = Vector3DKind::Stipple;
    // The stipple of a line style 0..4: factor 2 and its pattern; false for another style.
    static bool StyleStipple(long style, long* factor, long* pattern) noexcept;
    // Factor outside 1..255: E_INVALIDARG; factor and pattern both current: S_FALSE.
    static HRESULT Create(long factor, long pattern, CurrentAttributes3D& current, Vector3DPtr* out);
    // A style outside 0..4: E_INVALIDARG; its stipple current: S_FALSE.
    static HRESULT CreateFromStyle(long style, CurrentAttributes3D& current, Vector3DPtr* out);
    CVector3D_Stipple(long factor, long pattern) noexcept : CVector3D_Control(kKind), factor_(factor), pattern_(pattern) {}
    long Factor() const noexcept { return factor_; }
    long Pattern() const noexcept { return pattern_; }

private:
    long factor_;
    long pattern_;
};

class CVector3D_Width : public CVector3D_Control {
public:
    static constexpr Vector3DKind kKind = Vector3DKind::Width;
    // A width of 0 or less (or NaN) becomes 1.0; the current width: S_FALSE.
    static HRESULT Create(double width, CurrentAttributes3D& current, Vector3DPtr* out);
    explicit CVector3D_Width(double width) noexcept : CVector3D_Control(kKind), width_(width) {}
    double Width() const noexcept { return width_; }

private:
    double width_;
};

// --- NURBS markers, curves and surfaces ---

class CVector3D_Evaluator : public CVector3D_Generic {
protected:
    using CVector3D_Generic::CVector3D_Generic;
};

#define KQ_VECTOR3D_MARKER(name)                                                   \
    class CVector3D_##name : public CVector3D_Evaluator {                          \
    public:                                                                        \
        static constexpr Vector3DKind kKind = Vector3DKind::name;                  \
        CVector3D_##name() noexcept : CVector3D_Evaluator(kKind) {}                \
    };
KQ_VECTOR3D_MARKER(BeginCurve)
KQ_VECTOR3D_MARKER(EndCurve)
KQ_VECTOR3D_MARKER(BeginSurface)
KQ_VECTOR3D_MARKER(EndSurface)
KQ_VECTOR3D_MARKER(BeginTrim)
KQ_VECTOR3D_MARKER(EndTrim)
#undef KQ_VECTOR3D_MARKER

// A marker of one of the six marker kinds; S_OK, or E_OUTOFMEMORY; E_INVALIDARG for another kind.
HRESULT CreateVector3DMarker(Vector3DKind kind, Vector3DPtr* out);

class CVector3D_NurbsCurve : public CVector3D_Evaluator {
public:
    static constexpr Vector3DKind kKind = Vector3DKind::NurbsCurve;
    // Null knots or control floats: E_POINTER; a count, stride or order below 1: E_INVALIDARG;
    // then the layouts (stride 2 trimming, 3 trimming rational, 3, 4 rational; NoControlPoints
    // a multiple of the stride; NoKnots = NoControlPoints / stride + Order): S_FALSE when they
    // do not hold. Any non-zero Rational is rational. A curve appended inside a trim (trim) is
    // a trimming curve and adds nothing to the extents.
    static HRESULT Create(long no_knots, const float* knots, long stride, long no_control_points,
                          const float* control_points, long order, VARIANT_BOOL rational, bool trim,
                          CurrentAttributes3D& current, Vector3DPtr* out);

    long KnotCount() const noexcept { return knot_count_; }
    const float* Knots() const noexcept;
    long Stride() const noexcept { return stride_; }
    long ControlCount() const noexcept { return control_count_; }
    const float* Controls() const noexcept { return Knots() + knot_count_; }
    long Order() const noexcept { return order_; }
    bool Rational() const noexcept { return rational_; }
    bool Trim() const noexcept { return trim_; }

    CVector3D_NurbsCurve(long knots, long stride, long controls, long order, bool rational, bool trim) noexcept
        : CVector3D_Evaluator(kKind), rational_(rational), trim_(trim), knot_count_(knots), stride_(stride),
          control_count_(controls), order_(order) {}

private:
    bool rational_;
    bool trim_;
    long knot_count_;
    long stride_;
    long control_count_;
    long order_;
};

class CVector3D_NurbsSurface : public CVector3D_Evaluator {
public:
    static constexpr Vector3DKind kKind = Vector3DKind::NurbsSurface;
    // Null arrays: E_POINTER; a count, stride or order below 1: E_INVALIDARG; then the stride
    // rules (each a multiple of 3, or 4 when rational; NoControlPoints a multiple of both; the
    // larger a multiple of the smaller; knot counts = point counts + orders): S_FALSE.
    static HRESULT Create(long no_knots_u, const float* knots_u, long no_knots_v, const float* knots_v,
                          long stride_u, long stride_v, long no_control_points, const float* control_points,
                          long order_u, long order_v, VARIANT_BOOL rational, CurrentAttributes3D& current,
                          Vector3DPtr* out);

    long KnotCountU() const noexcept { return knot_count_u_; }
    long KnotCountV() const noexcept { return knot_count_v_; }
    const float* KnotsU() const noexcept;
    const float* KnotsV() const noexcept { return KnotsU() + knot_count_u_; }
    long StrideU() const noexcept { return stride_u_; }
    long StrideV() const noexcept { return stride_v_; }
    long ControlCount() const noexcept { return control_count_; }
    const float* Controls() const noexcept { return KnotsV() + knot_count_v_; }
    long OrderU() const noexcept { return order_u_; }
    long OrderV() const noexcept { return order_v_; }
    bool Rational() const noexcept { return rational_; }

    CVector3D_NurbsSurface(long knots_u, long knots_v, long stride_u, long stride_v, long controls, long order_u,
                           long order_v, bool rational) noexcept
        : CVector3D_Evaluator(kKind), rational_(rational), knot_count_u_(knots_u), knot_count_v_(knots_v),
          stride_u_(stride_u), stride_v_(stride_v), control_count_(controls), order_u_(order_u), order_v_(order_v) {}

private:
    bool rational_;
    long knot_count_u_;
    long knot_count_v_;
    long stride_u_;
    long stride_v_;
    long control_count_;
    long order_u_;
    long order_v_;
};

// --- Primitive arrays ---

// What picking keeps in a primitive (made on its first pick): the generation its projection
// was made for, the vertices in device coordinates (single precision), one 2D box per
// triangle (minX, maxX, minY, maxY), and the matrix of its part's explode view when that
// is in force.
struct CPickCache3D {
    double Generation = 0.0;
    bool Projected = false;
    bool OwnMatrix = false;
    double Matrix[16] = {};
    std::vector<float> Points;
    std::vector<float> Boxes;
};

class CVector3D_Primitive : public CVector3D_Generic {
public:
    // The OpenGL drawing mode: 0 points, 1 lines, 3 line strip, 4 triangles, 5 triangle strip,
    // 6 triangle fan, 7 quads, 8 quad strip, 9 polygon.
    long Mode() const noexcept { return mode_; }
    long Count() const noexcept { return count_; }
    bool IsDouble() const noexcept { return double_; }
    bool HasNormals() const noexcept { return normals_; }
    // The arrays in their own precision: the other precision's accessors answer null.
    const float* VerticesF() const noexcept { return double_ ? nullptr : static_cast<const float*>(Data()); }
    const double* VerticesD() const noexcept { return double_ ? static_cast<const double*>(Data()) : nullptr; }
    const float* NormalsF() const noexcept { return normals_ && !double_ ? VerticesF() + 3 * size_t(count_) : nullptr; }
    const double* NormalsD() const noexcept { return normals_ && double_ ? VerticesD() + 3 * size_t(count_) : nullptr; }
    // The box of its own vertices.
    const CVector3D_Extents& OwnBox() const noexcept { return box_; }
    // The bytes of its one allocation.
    size_t StorageBytes() const noexcept;

    CPickCache3D* PickCache() const noexcept { return pick_.get(); }
    // The pick cache, made when there is none; null when it cannot be made.
    CPickCache3D* MakePickCache() noexcept;

    // Bytes that the object itself takes before its arrays.
    static size_t HeaderBytes() noexcept;

protected:
    CVector3D_Primitive(Vector3DKind kind, long mode, long count, bool is_double, bool normals) noexcept
        : CVector3D_Generic(kind), mode_(static_cast<unsigned char>(mode)), double_(is_double), normals_(normals),
          count_(count) {}
    ~CVector3D_Primitive() = default;

    friend class Vector3DBuilder;
    void* Data() const noexcept;

private:
    unsigned char mode_;
    bool double_;
    bool normals_;
    long count_;
    CVector3D_Extents box_;
    std::unique_ptr<CPickCache3D> pick_;
};

class CVector3D_Linear : public CVector3D_Primitive {
protected:
    using CVector3D_Primitive::CVector3D_Primitive;
};

class CVector3D_Surface : public CVector3D_Primitive {
protected:
    using CVector3D_Primitive::CVector3D_Primitive;
};

#define KQ_VECTOR3D_ARRAY(name, base)                                                                   \
    class CVector3D_##name : public base {                                                              \
    public:                                                                                             \
        static constexpr Vector3DKind kKind = Vector3DKind::name;                                       \
        CVector3D_##name(long mode, long count, bool is_double, bool normals) noexcept                  \
            : base(kKind, mode, count, is_double, normals) {}                                           \
    };
KQ_VECTOR3D_ARRAY(Points, CVector3D_Linear)
KQ_VECTOR3D_ARRAY(Lines, CVector3D_Linear)
KQ_VECTOR3D_ARRAY(LineStrip, CVector3D_Linear)
KQ_VECTOR3D_ARRAY(Triangles, CVector3D_Surface)
KQ_VECTOR3D_ARRAY(TriangleStrip, CVector3D_Surface)
KQ_VECTOR3D_ARRAY(TriangleFan, CVector3D_Surface)
KQ_VECTOR3D_ARRAY(Quads, CVector3D_Surface)
KQ_VECTOR3D_ARRAY(QuadStrip, CVector3D_Surface)
KQ_VECTOR3D_ARRAY(Polygon, CVector3D_Surface)
#undef KQ_VECTOR3D_ARRAY

// An array primitive of one of the kinds Points to Polygon from count vertices (x, y, z
// triples) and, for the surface kinds but the polygon, optional normals in the same precision.
// For every kind but the polygon: a count below 1 gives E_INVALIDARG, null vertices E_POINTER,
// then the kind's count rule E_INVALIDARG (points 1 or more, lines even, line strip 2 or more,
// triangles a multiple of 3, strip and fan 3 or more, quads a multiple of 4, quad strip 4 or
// more and even), and an array that cannot be had E_OUTOFMEMORY. The polygon: null vertices
// E_POINTER, fewer than 3 E_INVALIDARG; it takes no normals. A surface given no normals
// computes them (vector3d_normals.h). On success the extents take the vertices, Vertices grows
// by the count and Lines or Surfaces by the kind's number of lines or faces.
template <class T>
HRESULT CreateVector3DArray(Vector3DKind kind, long count, const T* vertices, const T* normals,
                            CurrentAttributes3D& current, Vector3DPtr* out);

// One point, and one line of two vertices, kept in single precision.
HRESULT CreateVector3DPoint(double x, double y, double z, CurrentAttributes3D& current, Vector3DPtr* out);
HRESULT CreateVector3DLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           CurrentAttributes3D& current, Vector3DPtr* out);

// The lines or faces that count vertices of a kind make (the counters' steps).
long Vector3DElementCount(Vector3DKind kind, long count) noexcept;

// The object as its own class: visitor(const CVector3D_Color&), ... Overloads taking a base
// class (CVector3D_Surface, CVector3D_Evaluator, ...) serve every kind below it.
template <class Visitor>
decltype(auto) VisitVector3D(const CVector3D_Generic& object, Visitor&& visitor) {
    switch (object.Kind()) {
#define KQ_VECTOR3D_VISIT_CASE(name) \
    case Vector3DKind::name:         \
        return visitor(static_cast<const CVector3D_##name&>(object));
        KQ_VECTOR3D_KINDS(KQ_VECTOR3D_VISIT_CASE)
#undef KQ_VECTOR3D_VISIT_CASE
    }
    return visitor(static_cast<const CVector3D_Color&>(object));  // not reached: every kind has a case
}

template <class Visitor>
decltype(auto) VisitVector3D(CVector3D_Generic& object, Visitor&& visitor) {
    switch (object.Kind()) {
#define KQ_VECTOR3D_VISIT_CASE(name) \
    case Vector3DKind::name:         \
        return visitor(static_cast<CVector3D_##name&>(object));
        KQ_VECTOR3D_KINDS(KQ_VECTOR3D_VISIT_CASE)
#undef KQ_VECTOR3D_VISIT_CASE
    }
    return visitor(static_cast<CVector3D_Color&>(object));
}

// The primitive array behind an object, or null for a control, marker or NURBS object.
const CVector3D_Primitive* AsVector3DPrimitive(const CVector3D_Generic& object) noexcept;
CVector3D_Primitive* AsVector3DPrimitive(CVector3D_Generic& object) noexcept;
