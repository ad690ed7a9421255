/*
 * Checks the arguments for controls, markers, NURBS objects and vertex arrays, then places the
 * object and its numbers in one raw memory block. Allocate rounds the object's size up to double
 * alignment, and the accessors that find the arrays later repeat that rounding, so the two must
 * stay in step. The Create functions share the caller's CurrentAttributes3D: they compare with it
 * to detect repeats, and write to it once the object exists. Vertex arrays pass through
 * CreateVector3DArray into Vector3DBuilder, which copies, measures and fills normals before
 * handing over ownership. Vector3DDeleter undoes what Allocate did, in reverse order.
 */
#include "scene3d/vector3d_primitive.h"

#include "com/hr.h"
#include "scene3d/vector3d_normals.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// Rounds up to the next multiple of to, which need not be a power of two: 41 bytes to 8 give 48,
// and 48 stay 48.
constexpr size_t RoundUp(size_t bytes, size_t to) noexcept { return (bytes + to - 1) / to * to; }

// Every array kind has the primitive's own layout, so its arrays start at one offset.
static_assert(sizeof(CVector3D_Triangles) == sizeof(CVector3D_Primitive));
static_assert(sizeof(CVector3D_Polygon) == sizeof(CVector3D_Primitive));
static_assert(sizeof(CVector3D_Points) == sizeof(CVector3D_Primitive));

// A counter raised by a step, held at LONG_MAX rather than wrapping.
void Raise(long& counter, long long step) noexcept {
    // The sum is taken in long long because long has 32 bits on Windows, where LONG_MAX + 1 would
    // overflow before the comparison could catch it.
    const long long sum = static_cast<long long>(counter) + step;
    counter = sum > LONG_MAX ? LONG_MAX : static_cast<long>(sum);
}

// Builds T in a new allocation of its own size plus extra bytes; null when it cannot be had.
template <class T, class... Args>
T* Allocate(size_t extra, Args... args) noexcept {
    // The object's size is rounded so that whatever follows it is aligned for doubles, even when
    // it will hold floats. Changing this rounding moves the arrays, so HeaderBytes, Knots and
    // KnotsU have to change with it.
    void* memory = ::operator new(RoundUp(sizeof(T), alignof(double)) + extra, std::nothrow);
    if (memory == nullptr) return nullptr;
    // The object is built in place and not with a plain new expression, so it has to be released
    // through Vector3DDeleter, which destroys it and frees the block as two steps.
    return new (memory) T(args...);
}

// Makes an object that has no arrays behind it. On failure out keeps what it held, and callers
// update their current value after this returns, so a failed allocation leaves the record as it
// was.
template <class T, class... Args>
HRESULT MakeControl(Vector3DPtr* out, Args... args) noexcept {
    T* object = Allocate<T>(0, args...);
    RETURN_IF_NULL_ALLOC(object);
    out->reset(object);
    return S_OK;
}

// The remainder rules alone would accept 0 for lines, triangles and quads, so the caller has to
// refuse counts below 1 first. Triangles with 7 vertices fail because 7 % 3 is 1.
bool HasRule(Vector3DKind kind, long n) noexcept {
    switch (kind) {
        case Vector3DKind::Points: return n >= 1;
        case Vector3DKind::Lines: return n % 2 == 0;
        case Vector3DKind::LineStrip: return n >= 2;
        case Vector3DKind::Triangles: return n % 3 == 0;
        case Vector3DKind::TriangleStrip:
        case Vector3DKind::TriangleFan: return n >= 3;
        case Vector3DKind::Quads: return n % 4 == 0;
        case Vector3DKind::QuadStrip: return n >= 4 && n % 2 == 0;
        case Vector3DKind::Polygon: return n >= 3;
        default: return false;
    }
}

// The numbers are OpenGL's own and therefore skip 2, the line loop, which has no kind here. The
// default serves the polygon; a kind that is no array also gets 9, but Construct then answers null
// for it.
long ModeOf(Vector3DKind kind) noexcept {
    switch (kind) {
        case Vector3DKind::Points: return 0;
        case Vector3DKind::Lines: return 1;
        case Vector3DKind::LineStrip: return 3;
        case Vector3DKind::Triangles: return 4;
        case Vector3DKind::TriangleStrip: return 5;
        case Vector3DKind::TriangleFan: return 6;
        case Vector3DKind::Quads: return 7;
        case Vector3DKind::QuadStrip: return 8;
        default: return 9;
    }
}

// Relies on the order of KQ_VECTOR3D_KINDS: the array kinds stand together from Points to Polygon.
// A kind inserted between them would be cast to CVector3D_Primitive by AsVector3DPrimitive.
bool IsArrayKind(Vector3DKind kind) noexcept {
    return kind >= Vector3DKind::Points && kind <= Vector3DKind::Polygon;
}

// Also depends on the list order: Points, Lines and LineStrip must stay adjacent, as the kinds
// that carry no normals and count as lines.
bool IsLinearKind(Vector3DKind kind) noexcept {
    return kind >= Vector3DKind::Points && kind <= Vector3DKind::LineStrip;
}

// Adds homogeneous or plain control points (size floats each) to the extents; a point whose
// division by its weight is not finite adds nothing.
void AddControlPoints(CVector3D_Extents& box, const float* controls, long count, long size, bool rational) noexcept {
    // Both i and count are in floats, not points, and an incomplete group at the end is left out.
    for (long i = 0; i + size <= count; i += size) {
        const float* p = controls + i;
        if (!rational) {
            box.Add(p[0], p[1], p[2]);
            continue;
        }
        // A weight of 0 yields an infinity or NaN, which the test below drops. The homogeneous
        // point (2, 4, 6, 2) enters the box as (1, 2, 3).
        const double w = p[3];
        const double x = p[0] / w, y = p[1] / w, z = p[2] / w;
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) box.Add(x, y, z);
    }
}

}  // namespace

// Builds the array primitives: the object and its arrays in one allocation.
class Vector3DBuilder {
public:
    // Expects arguments already checked: an array kind, a count that meets its rule and non-null
    // vertices. Allocation is the one step that can fail, and it comes before any change to
    // current or out.
    template <class T>
    static HRESULT Build(Vector3DKind kind, long count, const T* vertices, const T* normals,
                         CurrentAttributes3D& current, Vector3DPtr* out) noexcept {
        // True when the object stores normals. The polygon belongs to the surface classes but
        // stores none, so it is excluded here and its normals flag stays false.
        const bool surface = !IsLinearKind(kind) && kind != Vector3DKind::Polygon;
        const size_t values = 3 * static_cast<size_t>(count);
        // Normals take as much room as the vertices. Six float vertices of a triangle list make 18
        // values, so 18 * 4 * 2 = 144 bytes follow the object.
        const size_t extra = values * sizeof(T) * (surface ? 2 : 1);
        CVector3D_Primitive* p = Construct(kind, count, std::is_same_v<T, double>, surface, extra);
        RETURN_IF_NULL_ALLOC(p);
        // From here the deleter owns the block, so a return added further down would not leak it.
        Vector3DPtr owner(p);
        // T agrees with the is_double flag given to Construct, which VerticesF and VerticesD later
        // use to choose the type they read.
        T* v = static_cast<T*>(p->Data());
        if (kind == Vector3DKind::Triangles && normals == nullptr) {
            FillTriangles(v, vertices, values, p->box_);
        } else {
            Fill(v, vertices, values, p->box_);
        }
        // Leaves out the triangle list without normals, because FillTriangles has already written
        // its normals behind the vertices.
        if (surface && !(kind == Vector3DKind::Triangles && normals == nullptr)) {
            T* n = v + values;
            if (normals != nullptr) {
                // Normals from the caller are stored as given, neither checked nor scaled to unit
                // length.
                std::memcpy(n, normals, values * sizeof(T));
            } else {
                ComputeVector3DNormals(kind, v, static_cast<size_t>(count), n);
            }
        }
        current.Extents.Add(p->box_);
        Raise(current.Vertices, count);
        // Points land in the Lines branch too, but their element count is 0, so they raise
        // Vertices alone.
        Raise(IsLinearKind(kind) ? current.Lines : current.Surfaces, Vector3DElementCount(kind, count));
        *out = std::move(owner);
        return S_OK;
    }

private:
    // Allocates the class that belongs to the kind. Destruction later picks the class from the
    // stored kind, so the two must match, which the macro ensures by using one name for both.
    static CVector3D_Primitive* Construct(Vector3DKind kind, long count, bool is_double, bool normals,
                                          size_t extra) noexcept {
        const long mode = ModeOf(kind);
        switch (kind) {
#define KQ_VECTOR3D_CONSTRUCT(name) \
    case Vector3DKind::name: return Allocate<CVector3D_##name>(extra, mode, count, is_double, normals);
            KQ_VECTOR3D_CONSTRUCT(Points)
            KQ_VECTOR3D_CONSTRUCT(Lines)
            KQ_VECTOR3D_CONSTRUCT(LineStrip)
            KQ_VECTOR3D_CONSTRUCT(Triangles)
            KQ_VECTOR3D_CONSTRUCT(TriangleStrip)
            KQ_VECTOR3D_CONSTRUCT(TriangleFan)
            KQ_VECTOR3D_CONSTRUCT(Quads)
            KQ_VECTOR3D_CONSTRUCT(QuadStrip)
            KQ_VECTOR3D_CONSTRUCT(Polygon)
#undef KQ_VECTOR3D_CONSTRUCT
            default: return nullptr;
        }
    }

    // A box kept in the values' own precision, lowest and highest per axis, where a component
    // that is NaN throughout adds nothing: the same doubles as adding every point.
    template <class T>
    struct Span {
        // The limits start inverted, so the first ordinary number on an axis replaces both of
        // them.
        T lo[3] = {std::numeric_limits<T>::infinity(), std::numeric_limits<T>::infinity(),
                   std::numeric_limits<T>::infinity()};
        T hi[3] = {-std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                   -std::numeric_limits<T>::infinity()};
        void Take(const T* xyz) noexcept {
            for (int c = 0; c < 3; ++c) {
                // A comparison with NaN is false, so the old limit is kept. The order of operands
                // matters: with the test turned round, a NaN would replace the limit and stay out
                // of reach of later comparisons.
                lo[c] = xyz[c] < lo[c] ? xyz[c] : lo[c];
                hi[c] = xyz[c] > hi[c] ? xyz[c] : hi[c];
            }
        }
        void AddTo(CVector3D_Extents& box) const noexcept {
            CVector3D_Extents own;
            // Floats widen to double exactly, so collecting limits in T loses nothing.
            own.MinX = lo[0], own.MaxX = hi[0], own.MinY = lo[1], own.MaxY = hi[1], own.MinZ = lo[2], own.MaxZ = hi[2];
            box.Add(own);
        }
    };

    // Copies the values and takes their box in one pass.
    template <class T>
    static void Fill(T* to, const T* from, size_t values, CVector3D_Extents& box) noexcept {
        Span<T> span;
        for (size_t i = 0; i < values; i += 3) {
            for (int c = 0; c < 3; ++c) to[i + c] = from[i + c];
            // Reads the caller's array, not the copy; the values are the same and no reload of the
            // new memory is needed.
            span.Take(from + i);
        }
        span.AddTo(box);
    }

    // A triangle list given no normals: the copy, the box and the normals (after the vertices)
    // in one pass over the caller's array.
    template <class T>
    static void FillTriangles(T* to, const T* from, size_t values, CVector3D_Extents& box) noexcept {
        Span<T> span;
        // The normals begin directly behind the vertices, where NormalsF and NormalsD look for
        // them: with 18 values, at index 18.
        T* normals = to + values;
        // Takes one triangle, nine numbers, per step. HasRule has made the vertex count a multiple
        // of 3, so the last step does not read past the array.
        for (size_t i = 0; i < values; i += 9) {
            const T* p = from + i;
            for (int k = 0; k < 9; ++k) to[i + k] = p[k];
            T n[3];
            TriangleNormal(p, n);
            // Gives all three corners the same face normal: k % 3 runs 0, 1, 2 three times,
            // writing x, y, z for each corner.
            for (int k = 0; k < 9; ++k) normals[i + k] = n[k % 3];
            span.Take(p), span.Take(p + 3), span.Take(p + 6);
        }
        span.AddTo(box);
    }
};

// The base class has no virtual destructor, so the visitor recovers the concrete class to run the
// right one, which for a primitive also frees its pick cache. The memory is released afterwards
// with the global operator delete, the counterpart of the operator new in Allocate.
void Vector3DDeleter::operator()(CVector3D_Generic* object) const noexcept {
    if (object == nullptr) return;
    VisitVector3D(*object, [](auto& concrete) { std::destroy_at(&concrete); });
    ::operator delete(static_cast<void*>(object));
}

// Equals the offset Allocate uses for every array class, because the size assertions at the top
// keep derived classes from growing beyond the primitive.
size_t CVector3D_Primitive::HeaderBytes() noexcept { return RoundUp(sizeof(CVector3D_Primitive), alignof(double)); }

void* CVector3D_Primitive::Data() const noexcept {
    // The const is cast away so that one function serves both the const accessors and the builder,
    // which writes through the result while filling a new object.
    return reinterpret_cast<char*>(const_cast<CVector3D_Primitive*>(this)) + HeaderBytes();
}

// Repeats the builder's sum from the stored flags: six vertices with normals give the header plus
// 144 bytes in floats, or 288 in doubles. The pick cache is a separate allocation and is not
// counted.
size_t CVector3D_Primitive::StorageBytes() const noexcept {
    const size_t values = 3 * static_cast<size_t>(count_) * (normals_ ? 2 : 1);
    return HeaderBytes() + values * (double_ ? sizeof(double) : sizeof(float));
}

CPickCache3D* CVector3D_Primitive::MakePickCache() noexcept {
    // A failed allocation leaves the pointer null, so the next call tries again; once made, the
    // same cache is returned until the primitive is destroyed.
    if (!pick_) pick_.reset(new (std::nothrow) CPickCache3D);
    return pick_.get();
}

const CVector3D_Primitive* AsVector3DPrimitive(const CVector3D_Generic& object) noexcept {
    // The kind test is what makes the static_cast valid, since the classes from Points to Polygon
    // all derive from CVector3D_Primitive.
    return IsArrayKind(object.Kind()) ? static_cast<const CVector3D_Primitive*>(&object) : nullptr;
}

CVector3D_Primitive* AsVector3DPrimitive(CVector3D_Generic& object) noexcept {
    return IsArrayKind(object.Kind()) ? static_cast<CVector3D_Primitive*>(&object) : nullptr;
}

// Assumes a count that meets the kind's rule; a line strip of 0 would give -1. Points fall to the
// default and make no elements.
long Vector3DElementCount(Vector3DKind kind, long n) noexcept {
    switch (kind) {
        case Vector3DKind::Lines: return n / 2;
        case Vector3DKind::LineStrip: return n - 1;
        case Vector3DKind::Triangles: return n / 3;
        case Vector3DKind::TriangleStrip:
        case Vector3DKind::TriangleFan: return n - 2;
        case Vector3DKind::Quads: return n / 4;
        // The first four vertices make one quad and each further pair adds another: 8 vertices
        // give (8 - 4) / 2 + 1 = 3.
        case Vector3DKind::QuadStrip: return (n - 4) / 2 + 1;
        case Vector3DKind::Polygon: return 1;
        default: return 0;
    }
}

template <class T>
HRESULT CreateVector3DArray(Vector3DKind kind, long count, const T* vertices, const T* normals,
                            CurrentAttributes3D& current, Vector3DPtr* out) {
    RETURN_HR_IF(E_INVALIDARG, !IsArrayKind(kind));
    // The polygon tests the pointer before the count, the other kinds the count before the
    // pointer. With null vertices and a count of 0, the polygon answers E_POINTER and the rest
    // E_INVALIDARG.
    if (kind == Vector3DKind::Polygon) {
        RETURN_HR_IF_NULL(E_POINTER, vertices);
        RETURN_HR_IF(E_INVALIDARG, count < 3);
        normals = nullptr;
    } else {
        RETURN_HR_IF(E_INVALIDARG, count < 1);
        RETURN_HR_IF_NULL(E_POINTER, vertices);
        // The rule is checked before the copy is made: a refused count costs no allocation.
        RETURN_HR_IF(E_INVALIDARG, !HasRule(kind, count));
        // Normals given for points or lines are ignored without an error.
        if (IsLinearKind(kind)) normals = nullptr;
    }
    return Vector3DBuilder::Build(kind, count, vertices, normals, current, out);
}

// The template's body is in this source file and the header only declares it, so callers elsewhere
// link against these two instantiations. Another value type would need its own line here.
template HRESULT CreateVector3DArray<float>(Vector3DKind, long, const float*, const float*, CurrentAttributes3D&,
                                            Vector3DPtr*);
template HRESULT CreateVector3DArray<double>(Vector3DKind, long, const double*, const double*,
                                             CurrentAttributes3D&, Vector3DPtr*);

// Goes straight to the builder because a count of 1 always meets the rule for points. The box is
// taken from the rounded floats, so it matches what is stored and not the doubles passed in.
HRESULT CreateVector3DPoint(double x, double y, double z, CurrentAttributes3D& current, Vector3DPtr* out) {
    const float v[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return Vector3DBuilder::Build<float>(Vector3DKind::Points, 1, v, nullptr, current, out);
}

HRESULT CreateVector3DLine(double x1, double y1, double z1, double x2, double y2, double z2,
                           CurrentAttributes3D& current, Vector3DPtr* out) {
    const float v[6] = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1),
                        static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2)};
    // Two vertices make one line, so Vertices rises by 2 and Lines by 1.
    return Vector3DBuilder::Build<float>(Vector3DKind::Lines, 2, v, nullptr, current, out);
}

// --- Controls ---

HRESULT CVector3D_Color::Create(long red, long green, long blue, CurrentAttributes3D& current, Vector3DPtr* out) {
    // The mask wraps instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes 255. It
    // comes before the comparison, so components that differ only in higher bits count as the same
    // colour.
    const COLORREF color = RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
    if (color == current.Color) return S_FALSE;
    RETURN_IF_FAILED(MakeControl<CVector3D_Color>(out, color));
    current.Color = color;
    return S_OK;
}

namespace {

// The current number comes in by reference, so one body serves layer and pen, each updating its
// own field of the record.
template <class T>
HRESULT CreateNumbered(long number, long& current, Vector3DPtr* out) {
    RETURN_HR_IF(E_INVALIDARG, number < 0);
    if (number == current) return S_FALSE;
    RETURN_IF_FAILED(MakeControl<T>(out, number));
    // Set after the object exists; set earlier, a failed allocation would make a retry look like a
    // repeat and answer S_FALSE.
    current = number;
    return S_OK;
}

}  // namespace

HRESULT CVector3D_Layer::Create(long number, CurrentAttributes3D& current, Vector3DPtr* out) {
    return CreateNumbered<CVector3D_Layer>(number, current.Layer, out);
}

HRESULT CVector3D_Pen::Create(long number, CurrentAttributes3D& current, Vector3DPtr* out) {
    return CreateNumbered<CVector3D_Pen>(number, current.Pen, out);
}

bool CVector3D_Stipple::StyleStipple(long style, long* factor, long* pattern) noexcept {
    static constexpr long kPatterns[] = {0xFFFF, 0x0FFF, 0x3333, 0x0C3F, 0x333F};
    // Keeps the index within the five patterns. The outputs are left untouched for a refused
    // style.
    if (style < 0 || style > 4) return false;
    *factor = 2;
    *pattern = kPatterns[style];
    return true;
}

HRESULT CVector3D_Stipple::Create(long factor, long pattern, CurrentAttributes3D& current, Vector3DPtr* out) {
    RETURN_HR_IF(E_INVALIDARG, factor < 1 || factor > 255);
    // Both values have to match to count as a repeat; a change in one alone still makes an object
    // that carries both.
    if (factor == current.StippleFactor && pattern == current.StipplePattern) return S_FALSE;
    RETURN_IF_FAILED(MakeControl<CVector3D_Stipple>(out, factor, pattern));
    current.StippleFactor = factor;
    current.StipplePattern = pattern;
    return S_OK;
}

HRESULT CVector3D_Stipple::CreateFromStyle(long style, CurrentAttributes3D& current, Vector3DPtr* out) {
    long factor = 0, pattern = 0;
    RETURN_HR_IF(E_INVALIDARG, !StyleStipple(style, &factor, &pattern));
    // Passes through the ordinary Create, so a style whose factor and pattern were already set
    // directly is a repeat as well.
    return Create(factor, pattern, current, out);
}

HRESULT CVector3D_Width::Create(double width, CurrentAttributes3D& current, Vector3DPtr* out) {
    // Written as a negation so that NaN, for which every comparison is false, is caught too. It
    // precedes the repeat test, so a width of 0 while the current one is 1.0 answers S_FALSE.
    if (!(width > 0)) width = 1.0;
    if (width == current.LineWidth) return S_FALSE;
    RETURN_IF_FAILED(MakeControl<CVector3D_Width>(out, width));
    current.LineWidth = width;
    return S_OK;
}

// --- NURBS ---

HRESULT CreateVector3DMarker(Vector3DKind kind, Vector3DPtr* out) {
    // Markers have no repeat test and leave the record alone, so two equal markers in a row both
    // yield objects. Whether begin and end pair up is not checked here.
    switch (kind) {
        case Vector3DKind::BeginCurve: return MakeControl<CVector3D_BeginCurve>(out);
        case Vector3DKind::EndCurve: return MakeControl<CVector3D_EndCurve>(out);
        case Vector3DKind::BeginSurface: return MakeControl<CVector3D_BeginSurface>(out);
        case Vector3DKind::EndSurface: return MakeControl<CVector3D_EndSurface>(out);
        case Vector3DKind::BeginTrim: return MakeControl<CVector3D_BeginTrim>(out);
        case Vector3DKind::EndTrim: return MakeControl<CVector3D_EndTrim>(out);
        default: return E_INVALIDARG;
    }
}

// The knots start at the offset Allocate gave this class, and Controls continues knot_count_
// floats later.
const float* CVector3D_NurbsCurve::Knots() const noexcept {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(this) +
                                          RoundUp(sizeof(CVector3D_NurbsCurve), alignof(double)));
}

const float* CVector3D_NurbsSurface::KnotsU() const noexcept {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(this) +
                                          RoundUp(sizeof(CVector3D_NurbsSurface), alignof(double)));
}

HRESULT CVector3D_NurbsCurve::Create(long no_knots, const float* knots, long stride, long no_control_points,
                                     const float* control_points, long order, VARIANT_BOOL rational, bool trim,
                                     CurrentAttributes3D& current, Vector3DPtr* out) {
    // The order of checks decides the answer when several things are wrong: pointers first, then
    // ranges, then the layout, which gives S_FALSE. Ranges precede the layout so that the stride
    // is not 0 when it divides.
    RETURN_HR_IF_NULL(E_POINTER, knots);
    RETURN_HR_IF_NULL(E_POINTER, control_points);
    RETURN_HR_IF(E_INVALIDARG, no_knots < 1 || stride < 1 || no_control_points < 1 || order < 1);
    const bool is_rational = rational != 0;
    // The stride must be exactly the floats of one point: two coordinates in a trim, three outside
    // it, plus one for the weight when rational.
    const bool layout = (stride == 2 && trim && !is_rational) || (stride == 3 && trim && is_rational) ||
                        (stride == 3 && !trim && !is_rational) || (stride == 4 && !trim && is_rational);
    if (!layout || no_control_points % stride != 0) return S_FALSE;
    // The control count is in floats. With stride 4, 16 floats are 4 points, so order 4 needs 8
    // knots. The sum is in long long so that a huge order cannot overflow.
    if (static_cast<long long>(no_knots) != static_cast<long long>(no_control_points / stride) + order) return S_FALSE;

    const size_t floats = static_cast<size_t>(no_knots) + static_cast<size_t>(no_control_points);
    CVector3D_NurbsCurve* curve = Allocate<CVector3D_NurbsCurve>(floats * sizeof(float), no_knots, stride,
                                                                 no_control_points, order, is_rational, trim);
    RETURN_IF_NULL_ALLOC(curve);
    // Nothing after this can fail, so the copy and the changes to the record need no undoing.
    out->reset(curve);
    float* to = const_cast<float*>(curve->Knots());
    std::memcpy(to, knots, static_cast<size_t>(no_knots) * sizeof(float));
    std::memcpy(to + no_knots, control_points, static_cast<size_t>(no_control_points) * sizeof(float));
    // Trim points lie in the surface's parameter space, not in the scene, so they must not widen
    // the extents.
    if (!trim) AddControlPoints(current.Extents, control_points, no_control_points, stride, is_rational);
    Raise(current.NurbsCurves, 1);
    Raise(current.NurbsPoints, no_control_points / (is_rational ? 4 : 3));
    return S_OK;
}

HRESULT CVector3D_NurbsSurface::Create(long no_knots_u, const float* knots_u, long no_knots_v, const float* knots_v,
                                       long stride_u, long stride_v, long no_control_points,
                                       const float* control_points, long order_u, long order_v,
                                       VARIANT_BOOL rational, CurrentAttributes3D& current, Vector3DPtr* out) {
    RETURN_HR_IF_NULL(E_POINTER, knots_u);
    RETURN_HR_IF_NULL(E_POINTER, knots_v);
    RETURN_HR_IF_NULL(E_POINTER, control_points);
    RETURN_HR_IF(E_INVALIDARG, no_knots_u < 1 || no_knots_v < 1 || stride_u < 1 || stride_v < 1 ||
                                   no_control_points < 1 || order_u < 1 || order_v < 1);
    const bool is_rational = rational != 0;
    // Floats per control point: x, y, z and, when rational, a weight.
    const long c = is_rational ? 4 : 3;
    if (stride_u % c != 0 || stride_v % c != 0) return S_FALSE;
    if (no_control_points % stride_u != 0 || no_control_points % stride_v != 0) return S_FALSE;
    // Divides the larger stride by the smaller, so the points of one row fill exactly one step of
    // the other direction.
    if (stride_u > stride_v ? stride_u % stride_v != 0 : stride_v % stride_u != 0) return S_FALSE;
    // The smaller stride steps within a row and the larger from row to row. With c = 3, strides 3
    // and 12 and 48 floats, U has 12 / 3 = 4 points and V 48 / 12 = 4. Swapped strides swap the
    // two formulas; equal strides take the first form.
    const long count_u = stride_u <= stride_v ? stride_v / c : no_control_points / stride_u;
    const long count_v = stride_u <= stride_v ? no_control_points / stride_v : stride_u / c;
    if (static_cast<long long>(no_knots_u) != static_cast<long long>(count_u) + order_u) return S_FALSE;
    if (static_cast<long long>(no_knots_v) != static_cast<long long>(count_v) + order_v) return S_FALSE;

    const size_t floats = static_cast<size_t>(no_knots_u) + static_cast<size_t>(no_knots_v) +
                          static_cast<size_t>(no_control_points);
    CVector3D_NurbsSurface* surface =
        Allocate<CVector3D_NurbsSurface>(floats * sizeof(float), no_knots_u, no_knots_v, stride_u, stride_v,
                                         no_control_points, order_u, order_v, is_rational);
    RETURN_IF_NULL_ALLOC(surface);
    out->reset(surface);
    // Writes U knots, V knots and controls in that order without gaps; KnotsV and Controls find
    // their arrays by adding the knot counts, so the order must not change.
    float* to = const_cast<float*>(surface->KnotsU());
    std::memcpy(to, knots_u, static_cast<size_t>(no_knots_u) * sizeof(float));
    std::memcpy(to + no_knots_u, knots_v, static_cast<size_t>(no_knots_v) * sizeof(float));
    std::memcpy(to + no_knots_u + no_knots_v, control_points, static_cast<size_t>(no_control_points) * sizeof(float));
    // Walks the floats by point size, not by either stride, so each control point is taken once
    // whichever direction runs fastest.
    AddControlPoints(current.Extents, control_points, no_control_points, c, is_rational);
    Raise(current.NurbsSurfaces, 1);
    Raise(current.NurbsPoints, no_control_points / c);
    return S_OK;
}
