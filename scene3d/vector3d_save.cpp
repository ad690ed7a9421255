/*
 * Replays one stored 3D primitive as a single call on the save sink. SaveVector3D lets
 * VisitVector3D pick the SaveVisitor overload for the object's concrete type, and the HRESULT of
 * that overload travels back to become the bool result. Control, marker and NURBS objects hand
 * their fields straight on. Vertex arrays may pass through InPrecision first, since polygons are
 * written in double and the other primitives in float.
 */
#include "scene3d/vector3d_save.h"

#include <type_traits>
#include <vector>

namespace {

// The values of an array in the precision the sink call takes: the stored array itself, or a
// converted copy.
template <class To, class From>
const To* InPrecision(const From* values, size_t count, std::vector<To>& copy) {
    // A missing array stays null, so a primitive without normals reaches the sink as one. Copying
    // from null with a nonzero count would read invalid memory.
    if (values == nullptr) return nullptr;
    if constexpr (std::is_same_v<To, From>) {
        return values;
    } else {
        // The result points into the caller's vector, which therefore has to live until the sink
        // call returns. count is in single numbers, not in vertices.
        copy.assign(values, values + count);
        return copy.data();
    }
}

class SaveVisitor {
public:
    explicit SaveVisitor(IKqVectorBlock3DSaveSink* sink) : sink_(sink) {}

    HRESULT operator()(const CVector3D_Color& c) const {
        const COLORREF color = c.Color();
        return sink_->AppendDrawColor1(GetRValue(color), GetGValue(color), GetBValue(color));
    }
    HRESULT operator()(const CVector3D_Layer& c) const { return sink_->AppendLayer(c.Number()); }
    HRESULT operator()(const CVector3D_Pen& c) const { return sink_->AppendPen(c.Number()); }
    HRESULT operator()(const CVector3D_Stipple& c) const { return sink_->AppendLineStipple(c.Factor(), c.Pattern()); }
    HRESULT operator()(const CVector3D_Width& c) const { return sink_->AppendLineWidth(c.Width()); }
    HRESULT operator()(const CVector3D_BeginCurve&) const { return sink_->AppendBeginCurve(); }
    HRESULT operator()(const CVector3D_EndCurve&) const { return sink_->AppendEndCurve(); }
    HRESULT operator()(const CVector3D_BeginSurface&) const { return sink_->AppendBeginSurface(); }
    HRESULT operator()(const CVector3D_EndSurface&) const { return sink_->AppendEndSurface(); }
    HRESULT operator()(const CVector3D_BeginTrim&) const { return sink_->AppendBeginTrim(); }
    HRESULT operator()(const CVector3D_EndTrim&) const { return sink_->AppendEndTrim(); }

    // The casts drop const to fit the sink's parameters and copy nothing, so the sink receives the
    // very pointers the accessors return.
    HRESULT operator()(const CVector3D_NurbsCurve& c) const {
        return sink_->AppendNurbsCurve(c.KnotCount(), const_cast<float*>(c.Knots()), c.Stride(), c.ControlCount(),
                                       const_cast<float*>(c.Controls()), c.Order(),
                                       c.Rational() ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT operator()(const CVector3D_NurbsSurface& s) const {
        return sink_->AppendNurbsSurface(s.KnotCountU(), const_cast<float*>(s.KnotsU()), s.KnotCountV(),
                                         const_cast<float*>(s.KnotsV()), s.StrideU(), s.StrideV(), s.ControlCount(),
                                         const_cast<float*>(s.Controls()), s.OrderU(), s.OrderV(),
                                         s.Rational() ? VARIANT_TRUE : VARIANT_FALSE);
    }

    HRESULT operator()(const CVector3D_Polygon& p) const {
        std::vector<double> copy;
        // Three coordinates per vertex, so 4 vertices give 12 values; the count is widened to
        // size_t before it is multiplied.
        const size_t values = 3 * static_cast<size_t>(p.Count());
        const double* v = p.IsDouble() ? p.VerticesD() : InPrecision<double>(p.VerticesF(), values, copy);
        return sink_->AppendPrimitiveD(KQ_POLYGON, p.Count(), const_cast<double*>(v), nullptr);
    }

    HRESULT operator()(const CVector3D_Primitive& p) const {
        // Two buffers, because converted vertices and normals must both be alive during the one
        // call.
        std::vector<float> vertices, normals;
        const size_t values = 3 * static_cast<size_t>(p.Count());
        const float* v = p.IsDouble() ? InPrecision<float>(p.VerticesD(), values, vertices) : p.VerticesF();
        const float* n = p.IsDouble() ? InPrecision<float>(p.NormalsD(), values, normals) : p.NormalsF();
        return sink_->AppendPrimitiveF(static_cast<KQ_VECTOR_3D>(p.Mode()), p.Count(), const_cast<float*>(v),
                                       const_cast<float*>(n));
    }

private:
    IKqVectorBlock3DSaveSink* sink_;
};

}  // namespace

bool SaveVector3D(const CVector3D_Generic& object, IKqVectorBlock3DSaveSink* sink) {
    // A conversion that runs out of memory throws before its sink call is made, so nothing of the
    // object has been sent when false comes back.
    try {
        return SUCCEEDED(VisitVector3D(object, SaveVisitor(sink)));
    } catch (...) {
        return false;
    }
}
