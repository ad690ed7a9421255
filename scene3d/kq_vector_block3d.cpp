/*
 * Fills a 3D drawing and publishes its figures as attributes. Most calls go straight to content_,
 * which holds the primitives, the parts and the current state, and return its result. The typed
 * array calls and the script form meet in AppendArray, which translates the primitive type before
 * the content sees it. Update then copies the extents and counters gathered by the appends into
 * the attributes and fires the update event, so it belongs after the filling.
 */
#include "scene3d/kq_vector_block3d.h"

#include "com/unique_variant.h"
#include "scene/number_array.h"

#include <climits>
#include <vector>

namespace {

// The primitive kind of a KQ_VECTOR_3D type: S_OK and the kind; KQ_POLY_POLYGON, which is not
// carried out, E_INVALIDARG; any other value E_FAIL.
HRESULT KindOf(KQ_VECTOR_3D type, Vector3DKind* kind) noexcept {
    // On failure the output is left as it was, so the caller has to test the result before using
    // the kind.
    switch (type) {
        case KQ_POINTS: *kind = Vector3DKind::Points; return S_OK;
        case KQ_LINES: *kind = Vector3DKind::Lines; return S_OK;
        case KQ_LINE_LOOP:
        case KQ_LINE_STRIP:
        case KQ_POLYLINE: *kind = Vector3DKind::LineStrip; return S_OK;
        case KQ_TRIANGLES: *kind = Vector3DKind::Triangles; return S_OK;
        case KQ_TRIANGLE_STRIP: *kind = Vector3DKind::TriangleStrip; return S_OK;
        case KQ_TRIANGLE_FAN: *kind = Vector3DKind::TriangleFan; return S_OK;
        case KQ_QUADS: *kind = Vector3DKind::Quads; return S_OK;
        case KQ_QUAD_STRIP: *kind = Vector3DKind::QuadStrip; return S_OK;
        case KQ_POLYGON: *kind = Vector3DKind::Polygon; return S_OK;
        case KQ_POLY_POLYGON: return E_INVALIDARG;
        default: return E_FAIL;
    }
}

// The variant stays with the caller: Update passes a temporary, which lives until this call has
// returned.
void PutForced(CAttribute& bag, const wchar_t* name, const com::UniqueVariant& value) {
    bag.PutAttribute(name, &value.Get(), KQ_PROTECTED, true);
}

}  // namespace

HRESULT CKqVectorBlock3D::FinalConstruct() {
    // The first failed put ends the construction and its result is returned.
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_VECTOR_BLOCK_3D, L"KqVectorBlock3D"));
    for (const wchar_t* name : {L"DirectionX", L"DirectionY", L"DirectionZ"}) RETURN_IF_FAILED(PutHiddenBool(*this, name, true));
    return S_OK;
}

STDMETHODIMP CKqVectorBlock3D::IsEmpty(VARIANT_BOOL* Empty) {
    if (Empty != nullptr) *Empty = content_.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKqVectorBlock3D::Update() {
    // Comes before the empty test, so the lists are freed for an empty block too.
    content_.FreeLists();
    // Without extents there is no box to publish, so an empty block leaves its attributes alone
    // and fires no event.
    if (content_.IsEmpty()) return S_OK;
    const CurrentAttributes3D& c = content_.Current();
    const CVector3D_Extents& e = c.Extents;
    const std::pair<const wchar_t*, double> crop[] = {{L"CropMinX", e.MinX}, {L"CropMaxX", e.MaxX},
                                                      {L"CropMinY", e.MinY}, {L"CropMaxY", e.MaxY},
                                                      {L"CropMinZ", e.MinZ}, {L"CropMaxZ", e.MaxZ}};
    // The crop box is written from the full extents, and again on each Update of a block that is
    // not empty.
    for (const auto& [name, value] : crop) PutForced(*this, name, com::UniqueVariant::FromDouble(value));
    const std::pair<const wchar_t*, long> counters[] = {{L"Lines", c.Lines},           {L"Surfaces", c.Surfaces},
                                                        {L"Vertices", c.Vertices},     {L"NurbsPoints", c.NurbsPoints},
                                                        {L"NurbsCurves", c.NurbsCurves}, {L"NurbsSurfaces", c.NurbsSurfaces}};
    for (const auto& [name, value] : counters) {
        // A zero counter is skipped rather than written as 0: a drawing with 12 lines and no NURBS
        // gets "Lines" = 12 and no "NurbsCurves" from this call.
        if (value > 0) PutForced(*this, name, com::UniqueVariant::FromLong(value));
    }
    // The sum is widened before adding because long has 32 bits on Windows: 2,000,000,000 vertices
    // plus 500,000,000 NURBS points would overflow it, and is stored as LONG_MAX, 2,147,483,647.
    const long long entities = static_cast<long long>(c.Vertices) + c.NurbsPoints;
    content_.SetEntityCount(entities > LONG_MAX ? LONG_MAX : static_cast<long>(entities));
    // Read back from the content so that the attribute matches the count Draw uses, which fires
    // its progress event only for a count above zero.
    PutForced(*this, L"EntityCount", com::UniqueVariant::FromLong(content_.Current().EntityCount));
    // Fired last, so a listener that reads the attributes finds the new figures.
    Fire_Update(static_cast<IKqVectorBlock3D*>(this));
    return S_OK;
}

STDMETHODIMP CKqVectorBlock3D::AppendDrawColor1(long Red, long Green, long Blue) {
    return content_.AppendDrawColor1(Red, Green, Blue);
}
STDMETHODIMP CKqVectorBlock3D::AppendLayer(long LayerNumber) { return content_.AppendLayer(LayerNumber); }
STDMETHODIMP CKqVectorBlock3D::AppendPen(long PenNumber) { return content_.AppendPen(PenNumber); }
STDMETHODIMP CKqVectorBlock3D::AppendLineStipple(long Factor, long Pattern) {
    return content_.AppendLineStipple(Factor, Pattern);
}
STDMETHODIMP CKqVectorBlock3D::AppendLineStyle(long LineStyle) { return content_.AppendLineStyle(LineStyle); }
STDMETHODIMP CKqVectorBlock3D::AppendLineWidth(double LineWidth) { return content_.AppendLineWidth(LineWidth); }
STDMETHODIMP CKqVectorBlock3D::AppendPoint(double x1, double y1, double Z1) { return content_.AppendPoint(x1, y1, Z1); }
STDMETHODIMP CKqVectorBlock3D::AppendLine(double x1, double y1, double Z1, double x2, double y2, double Z2) {
    return content_.AppendLine(x1, y1, Z1, x2, y2, Z2);
}

// The float and double entry points share this body. The type is checked before content_ is
// touched, so an unsupported one appends nothing. The count is in points, not in single numbers,
// and normals is null when the caller has none.
template <class T>
HRESULT CKqVectorBlock3D::AppendArray(KQ_VECTOR_3D type, long count, const T* vertices, const T* normals) {
    Vector3DKind kind = Vector3DKind::Points;
    RETURN_IF_FAILED(KindOf(type, &kind));
    return content_.AppendPrimitive<T>(kind, count, vertices, normals);
}

// The array length cannot be seen here: the caller must supply three numbers for each of the
// NoPoints points.
STDMETHODIMP CKqVectorBlock3D::AppendPrimitiveF(KQ_VECTOR_3D PrimitiveType, long NoPoints, float* Vertices,
                                                float* Normals) {
    return AppendArray<float>(PrimitiveType, NoPoints, Vertices, Normals);
}

STDMETHODIMP CKqVectorBlock3D::AppendPrimitiveD(KQ_VECTOR_3D PrimitiveType, long NoPoints, double* Vertices,
                                                double* Normals) {
    return AppendArray<double>(PrimitiveType, NoPoints, Vertices, Normals);
}

STDMETHODIMP CKqVectorBlock3D::AppendPrimitive(KQ_VECTOR_3D PrimitiveType, VARIANT Vertices, VARIANT Normals) {
    // Growing the vectors can throw, and an exception must not cross a COM boundary, so the
    // handler turns it into an HRESULT.
    try {
        std::vector<double> vertices, normals;
        RETURN_IF_FAILED(ReadNumberArray(&Vertices, 0, &vertices));
        // Three numbers make a point: 12 numbers give 4 points, while 10 are refused. The second
        // test keeps the cast to long below within range.
        RETURN_HR_IF(E_INVALIDARG, vertices.size() % 3 != 0 || vertices.size() / 3 > LONG_MAX);
        // Automation passes an omitted optional argument as VT_ERROR; an empty variant is treated
        // the same way, as no normals.
        const bool given = Normals.vt != VT_ERROR && Normals.vt != VT_EMPTY;
        if (given) {
            RETURN_IF_FAILED(ReadNumberArray(&Normals, 0, &normals));
            // Each vertex needs its own normal, so 12 vertex numbers require 12 normal numbers.
            // Both arrays are checked before the append, so a mismatch leaves content_ unchanged.
            RETURN_HR_IF(E_INVALIDARG, normals.size() != vertices.size());
        }
        // An empty vertex array goes on as a null pointer with count 0, and the content decides
        // the result.
        return AppendArray<double>(PrimitiveType, static_cast<long>(vertices.size() / 3),
                                   vertices.empty() ? nullptr : vertices.data(), given ? normals.data() : nullptr);
    } catch (...) {
        return com::CaughtHr();
    }
}

// The begin and end calls are not paired up here; each one's result is whatever the content
// answers.
STDMETHODIMP CKqVectorBlock3D::AppendBeginCurve() { return content_.AppendBeginCurve(); }
STDMETHODIMP CKqVectorBlock3D::AppendBeginSurface() { return content_.AppendBeginSurface(); }
STDMETHODIMP CKqVectorBlock3D::AppendBeginTrim() { return content_.AppendBeginTrim(); }
STDMETHODIMP CKqVectorBlock3D::AppendEndCurve() { return content_.AppendEndCurve(); }
STDMETHODIMP CKqVectorBlock3D::AppendEndSurface() { return content_.AppendEndSurface(); }
STDMETHODIMP CKqVectorBlock3D::AppendEndTrim() { return content_.AppendEndTrim(); }

// A NURBS curve has as many knots as control points plus its order, so 4 points of order 4 take 8
// knots. The counts are passed on as given, and the content's result is returned.
STDMETHODIMP CKqVectorBlock3D::AppendNurbsCurve(long NoKnots, float* Knots, long Stride, long NoControlPoints,
                                                float* ControlPoints, long Order, VARIANT_BOOL Rational) {
    return content_.AppendNurbsCurve(NoKnots, Knots, Stride, NoControlPoints, ControlPoints, Order, Rational);
}

STDMETHODIMP CKqVectorBlock3D::AppendNurbsSurface(long NoKnotsU, float* KnotsU, long NoKnotsV, float* KnotsV,
                                                  long StrideU, long StrideV, long NoControlPoints,
                                                  float* ControlPoints, long OrderU, long OrderV,
                                                  VARIANT_BOOL Rational) {
    return content_.AppendNurbsSurface(NoKnotsU, KnotsU, NoKnotsV, KnotsV, StrideU, StrideV, NoControlPoints,
                                       ControlPoints, OrderU, OrderV, Rational);
}

STDMETHODIMP CKqVectorBlock3D::BeginPrimitive(long) { return S_OK; }
STDMETHODIMP CKqVectorBlock3D::EndPrimitive() { return S_OK; }
STDMETHODIMP CKqVectorBlock3D::AppendNormal(double, double, double) { return S_OK; }
STDMETHODIMP CKqVectorBlock3D::AppendVertex(double, double, double) { return S_OK; }

// A part is built in the order in which Save replays it: StartBlock, its attributes, its
// primitives, EndBlock.
STDMETHODIMP CKqVectorBlock3D::StartBlock(BSTR BlockName, BSTR BlockSource, VARIANT_BOOL Visible,
                                          VARIANT_BOOL Transparent, long DefaultColor) {
    return content_.StartBlock(BlockName, BlockSource, Visible, Transparent, DefaultColor);
}
STDMETHODIMP CKqVectorBlock3D::AppendBlockAttribute(BSTR Name, BSTR Value) {
    return content_.AppendBlockAttribute(Name, Value);
}
STDMETHODIMP CKqVectorBlock3D::EndBlock() { return content_.EndBlock(); }
STDMETHODIMP CKqVectorBlock3D::AppendBlockBIMType(long lID) { return content_.AppendBlockBIMType(lID); }

STDMETHODIMP CKqVectorBlock3D::GetNumBlocks(long* NumBlocks) { return content_.GetNumBlocks(NumBlocks); }
// The property form answers a null pointer itself with E_POINTER; GetNumBlocks hands the pointer
// on to the content.
STDMETHODIMP CKqVectorBlock3D::get_NumBlocks(long* NumBlocks) {
    RETURN_HR_IF_NULL(E_POINTER, NumBlocks);
    return content_.GetNumBlocks(NumBlocks);
}
STDMETHODIMP CKqVectorBlock3D::GetBlockInfo(long Index, BSTR* BlockName, BSTR* BlockSource, long* State,
                                            long* DefaultColor, long* Attributes) {
    return content_.GetBlockInfo(Index, BlockName, BlockSource, State, DefaultColor, Attributes);
}
STDMETHODIMP CKqVectorBlock3D::GetBlockState(long Index, long* State) { return content_.GetBlockState(Index, State); }
STDMETHODIMP CKqVectorBlock3D::SetBlockState(long Index, long State) { return content_.SetBlockState(Index, State); }
// The property forms reach the same content calls as GetBlockState and SetBlockState, so script
// and native callers work on one state.
STDMETHODIMP CKqVectorBlock3D::get_BlockState(long Index, long* State) { return content_.GetBlockState(Index, State); }
STDMETHODIMP CKqVectorBlock3D::put_BlockState(long Index, long State) { return content_.SetBlockState(Index, State); }
STDMETHODIMP CKqVectorBlock3D::GetBlockColor(long Index, long* Color, long* Override) {
    return content_.GetBlockColor(Index, Color, Override);
}
STDMETHODIMP CKqVectorBlock3D::SetBlockColor(long Index, long Color, long Override) {
    return content_.SetBlockColor(Index, Color, Override);
}
STDMETHODIMP CKqVectorBlock3D::SetBlockDefaults(long Index) { return content_.SetBlockDefaults(Index); }
STDMETHODIMP CKqVectorBlock3D::GetBlockAttribute(long Index, long Attribute, BSTR* Name, BSTR* Value) {
    return content_.GetBlockAttribute(Index, Attribute, Name, Value);
}
STDMETHODIMP CKqVectorBlock3D::GetBlockTransparency(long Index, double* Transparency) {
    return content_.GetBlockTransparency(Index, Transparency);
}
// Draw uses a part's own transparency only when the render settings carry 0 and the part is marked
// transparent. With 0.5 in the settings, each part is queued with 0.5 whatever was set here.
STDMETHODIMP CKqVectorBlock3D::SetBlockTransparency(long Index, double Transparency) {
    return content_.SetBlockTransparency(Index, Transparency);
}
