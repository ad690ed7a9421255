/*
 * Builds and keeps the contents of a 3D block: primitives go through Store into the open part or
 * the top-level list, created against a running record of current attributes. StartBlock redirects
 * the appends into a new part, and EndBlock sends them back to the top level. Draw serves the
 * top-level primitives from display lists kept by settings key. Calls that change the contents run
 * FreeLists first, and a new one must do the same, or an outdated list would be drawn.
 */
#include "scene3d/vector3d_content.h"

#include "com/hr.h"
#include "gl/gl_table.h"
#include "render3d/gl_state_word.h"
#include "scene3d/vector3d_draw.h"

#include <utility>

namespace {

// Relies on the enum listing the surface kinds without a gap from Triangles to Polygon; a kind
// added between them would count as a surface and turn lighting on.
bool IsSurfaceKind(Vector3DKind kind) noexcept {
    return kind >= Vector3DKind::Triangles && kind <= Vector3DKind::Polygon;
}

// Room for one more entry, growing the list geometrically.
template <class T>
void MakeRoom(std::vector<T>& list) {
    // A full list grows to 16 entries, then 32, 64 and so on. The push_back that follows then has
    // its room and can't fail for lack of memory.
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : 2 * list.size());
}

}  // namespace

// The common path of the appends. Room is made before build runs because build works on the
// record: if the list failed to grow afterwards, the record would already reflect a primitive that
// is not stored. Display lists are dropped first, even when build then refuses.
template <class Build>
HRESULT CVector3DContent::Store(Build&& build) {
    FreeLists();
    try {
        if (open_ != nullptr) {
            open_->Reserve();
        } else {
            MakeRoom(primitives_);
        }
    } catch (...) {
        return com::CaughtHr();
    }
    Vector3DPtr primitive;
    const HRESULT hr = build(&primitive);
    // Compares with S_OK rather than testing for failure, so a success code such as S_FALSE also
    // stores nothing and reaches the caller.
    if (hr != S_OK) return hr;
    if (open_ != nullptr) {
        open_->Append(std::move(primitive));
    } else {
        primitives_.push_back(std::move(primitive));
    }
    return S_OK;
}

bool CVector3DContent::Draw(RenderSettings3D& settings, uint32_t state_word) {
    // Set before the lookup and outside the list, so it applies whether the list is called,
    // compiled or bypassed.
    gl::glPointSize(settings.VertexSize);
    const DisplayListKey key = DisplayListKey::Of(settings, state_word);
    bool result = true;
    // A list name of 0 means none is kept for this key. Find also receives result, which is
    // returned with the called list.
    if (const GLuint list = lists_.Find(key, &result)) {
        gl::glCallList(list);
        return result;
    }
    // When no list can be started the primitives are drawn directly, and the call still counts as
    // a success.
    if (!lists_.Begin(key)) {
        for (const Vector3DPtr& p : primitives_) DrawVector3D(*p, settings, state_word);
        return true;
    }
    // Raised before compiling, so that a later FreeLists does not skip the new list.
    lists_may_exist_ = true;
    for (const Vector3DPtr& p : primitives_) DrawVector3D(*p, settings, state_word);
    return lists_.End(true);
}

void CVector3DContent::FreeLists() noexcept {
    // The flag spares a long run of appends the walk over the parts: after the first one it is
    // down until something is drawn again. Code that compiles a part's list must therefore call
    // NoteListsInUse, or that list would outlive a change.
    if (!lists_may_exist_) return;
    lists_may_exist_ = false;
    lists_.Free();
    for (const auto& part : parts_) part->Lists().Free();
}

HRESULT CVector3DContent::AppendDrawColor1(long red, long green, long blue) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Color::Create(red, green, blue, current_, out); });
}

HRESULT CVector3DContent::AppendLayer(long layer) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Layer::Create(layer, current_, out); });
}

HRESULT CVector3DContent::AppendPen(long pen) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Pen::Create(pen, current_, out); });
}

HRESULT CVector3DContent::AppendLineStipple(long factor, long pattern) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Stipple::Create(factor, pattern, current_, out); });
}

HRESULT CVector3DContent::AppendLineStyle(long style) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Stipple::CreateFromStyle(style, current_, out); });
}

HRESULT CVector3DContent::AppendLineWidth(double width) {
    return Store([&](Vector3DPtr* out) { return CVector3D_Width::Create(width, current_, out); });
}

HRESULT CVector3DContent::AppendPoint(double x, double y, double z) {
    return Store([&](Vector3DPtr* out) { return CreateVector3DPoint(x, y, z, current_, out); });
}

HRESULT CVector3DContent::AppendLine(double x1, double y1, double z1, double x2, double y2, double z2) {
    return Store([&](Vector3DPtr* out) { return CreateVector3DLine(x1, y1, z1, x2, y2, z2, current_, out); });
}

template <class T>
HRESULT CVector3DContent::AppendPrimitive(Vector3DKind kind, long count, const T* vertices, const T* normals) {
    // Comes before Store, so the bit stays set even if the array is refused.
    if (IsSurfaceKind(kind)) AddToStateMask(kStateLighting);
    return Store([&](Vector3DPtr* out) { return CreateVector3DArray<T>(kind, count, vertices, normals, current_, out); });
}

// The template body is visible only in this file, so these two instantiations are what callers
// elsewhere can link to.
template HRESULT CVector3DContent::AppendPrimitive<float>(Vector3DKind, long, const float*, const float*);
template HRESULT CVector3DContent::AppendPrimitive<double>(Vector3DKind, long, const double*, const double*);

// Moves the evaluator state from required to after: 0 is outside, 1 in a surface, 2 in a curve, 5
// in a trim of a surface. A trimmed surface runs 0, 1, 5, 1, 0; AppendEndSurface within the trim
// finds 5 instead of 1 and fails. The state moves only once the marker is stored.
HRESULT CVector3DContent::Bracket(long required, long after, Vector3DKind marker) {
    RETURN_HR_IF(E_FAIL, current_.EvaluatorState != required);
    RETURN_IF_FAILED(Store([&](Vector3DPtr* out) { return CreateVector3DMarker(marker, out); }));
    current_.EvaluatorState = after;
    return S_OK;
}

HRESULT CVector3DContent::AppendBeginCurve() { return Bracket(0, 2, Vector3DKind::BeginCurve); }

HRESULT CVector3DContent::AppendBeginSurface() {
    AddToStateMask(kStateLighting);
    return Bracket(0, 1, Vector3DKind::BeginSurface);
}

HRESULT CVector3DContent::AppendBeginTrim() { return Bracket(1, 5, Vector3DKind::BeginTrim); }
HRESULT CVector3DContent::AppendEndTrim() { return Bracket(5, 1, Vector3DKind::EndTrim); }
HRESULT CVector3DContent::AppendEndCurve() { return Bracket(2, 0, Vector3DKind::EndCurve); }
HRESULT CVector3DContent::AppendEndSurface() { return Bracket(1, 0, Vector3DKind::EndSurface); }

HRESULT CVector3DContent::AppendNurbsCurve(long no_knots, const float* knots, long stride, long no_control_points,
                                           const float* control_points, long order, VARIANT_BOOL rational) {
    // Bit 4 is what sets trim state 5 apart from surface state 1: 5 & 4 gives 4, while 1 & 4 and 2
    // & 4 give 0.
    const bool trim = (current_.EvaluatorState & 4) != 0;
    return Store([&](Vector3DPtr* out) {
        return CVector3D_NurbsCurve::Create(no_knots, knots, stride, no_control_points, control_points, order,
                                            rational, trim, current_, out);
    });
}

HRESULT CVector3DContent::AppendNurbsSurface(long no_knots_u, const float* knots_u, long no_knots_v,
                                             const float* knots_v, long stride_u, long stride_v,
                                             long no_control_points, const float* control_points, long order_u,
                                             long order_v, VARIANT_BOOL rational) {
    return Store([&](Vector3DPtr* out) {
        return CVector3D_NurbsSurface::Create(no_knots_u, knots_u, no_knots_v, knots_v, stride_u, stride_v,
                                              no_control_points, control_points, order_u, order_v, rational,
                                              current_, out);
    });
}

HRESULT CVector3DContent::StartBlock(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent,
                                     long default_color) {
    FreeLists();
    // Closed before the new part is created, so if creation fails the following appends go to the
    // top level and not into the previous part.
    open_ = nullptr;
    try {
        std::unique_ptr<CPart3D> part;
        RETURN_IF_FAILED(CPart3D::Create(name, source, visible, transparent, default_color, &part));
        parts_.push_back(std::move(part));
    } catch (...) {
        return com::CaughtHr();
    }
    // The parts are held by unique_ptr, so this pointer stays valid when parts_ grows and moves
    // its entries.
    open_ = parts_.back().get();
    // An RGB colour has a zero top byte, so no such colour equals this value and none set before
    // the part appears current within it.
    current_.Color = 0xFFFFFFFF;
    return S_OK;
}

// Without an open part the attribute is dropped and the call still succeeds.
HRESULT CVector3DContent::AppendBlockAttribute(BSTR name, BSTR value) {
    FreeLists();
    return open_ != nullptr ? open_->AddAttribute(name, value) : S_OK;
}

HRESULT CVector3DContent::EndBlock() noexcept {
    FreeLists();
    open_ = nullptr;
    return S_OK;
}

HRESULT CVector3DContent::AppendBlockBIMType(long type) noexcept {
    FreeLists();
    if (open_ != nullptr) open_->SetBimType(type);
    return S_OK;
}

HRESULT CVector3DContent::GetNumBlocks(long* count) const noexcept {
    // Null gives E_INVALIDARG here, unlike E_POINTER in GetBlockState.
    RETURN_HR_IF_NULL(E_INVALIDARG, count);
    *count = static_cast<long>(parts_.size());
    return S_OK;
}

HRESULT CVector3DContent::GetBlockInfo(long index, BSTR* name, BSTR* source, long* state, long* default_color,
                                       long* attributes) const noexcept {
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    const CPart3D& part = *parts_[static_cast<size_t>(index)];
    // Both copies are made before an out value is written: if the second fails, the first is freed
    // by its owner and the caller's variables keep their values. Release then passes the strings
    // to the caller, who must free them.
    com::UniqueBstr name_copy, source_copy;
    RETURN_HR_IF(E_OUTOFMEMORY, name != nullptr && !CopyPartString(part.Name(), &name_copy));
    RETURN_HR_IF(E_OUTOFMEMORY, source != nullptr && !CopyPartString(part.Source(), &source_copy));
    if (name != nullptr) *name = name_copy.Release();
    if (source != nullptr) *source = source_copy.Release();
    if (state != nullptr) *state = part.Visible() ? 1 : 0;
    if (default_color != nullptr) *default_color = part.DefaultColor();
    if (attributes != nullptr) *attributes = static_cast<long>(part.AttributeCount());
    return S_OK;
}

HRESULT CVector3DContent::GetBlockState(long index, long* state) const noexcept {
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    RETURN_HR_IF_NULL(E_POINTER, state);
    *state = parts_[static_cast<size_t>(index)]->Visible() ? 1 : 0;
    return S_OK;
}

HRESULT CVector3DContent::SetBlockState(long index, long state) noexcept {
    // Runs before the index check, so a refused index also costs a recompile at the next draw.
    FreeLists();
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    parts_[static_cast<size_t>(index)]->SetVisible(state != 0);
    return S_OK;
}

HRESULT CVector3DContent::GetBlockColor(long index, long* color, long* override_on) const noexcept {
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    RETURN_HR_IF(E_POINTER, color == nullptr || override_on == nullptr);
    const CPart3D& part = *parts_[static_cast<size_t>(index)];
    *color = static_cast<long>(part.OverrideColor());
    *override_on = part.ColorOverride() ? 1 : 0;
    return S_OK;
}

HRESULT CVector3DContent::SetBlockColor(long index, long color, long override_on) noexcept {
    FreeLists();
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    parts_[static_cast<size_t>(index)]->SetColor(static_cast<COLORREF>(color), override_on != 0);
    return S_OK;
}

HRESULT CVector3DContent::SetBlockDefaults(long index) noexcept {
    FreeLists();
    // A negative index means all parts here, whereas the other accessors by index refuse it.
    if (index < 0) {
        for (const auto& part : parts_) part->SetDefaults();
    } else if (static_cast<size_t>(index) < parts_.size()) {
        parts_[static_cast<size_t>(index)]->SetDefaults();
    }
    return S_OK;
}

HRESULT CVector3DContent::GetBlockAttribute(long index, long attribute, BSTR* name, BSTR* value) const noexcept {
    RETURN_HR_IF(E_INVALIDARG, index < 0);
    RETURN_HR_IF(E_FAIL, static_cast<size_t>(index) >= parts_.size());
    RETURN_HR_IF(E_POINTER, name == nullptr || value == nullptr);
    const CPart3D& part = *parts_[static_cast<size_t>(index)];
    RETURN_HR_IF(E_FAIL, attribute < 0 || static_cast<size_t>(attribute) >= part.AttributeCount());
    const auto& entry = part.Attribute(static_cast<size_t>(attribute));
    com::UniqueBstr name_copy, value_copy;
    // The second copy is tried only if the first succeeded, and neither out pointer is written
    // unless both did.
    RETURN_HR_IF(E_OUTOFMEMORY, !CopyPartString(entry.first.Get(), &name_copy) || !CopyPartString(entry.second.Get(), &value_copy));
    *name = name_copy.Release();
    *value = value_copy.Release();
    return S_OK;
}

HRESULT CVector3DContent::GetBlockTransparency(long index, double* transparency) const noexcept {
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    RETURN_HR_IF_NULL(E_POINTER, transparency);
    *transparency = parts_[static_cast<size_t>(index)]->Transparency();
    return S_OK;
}

HRESULT CVector3DContent::SetBlockTransparency(long index, double transparency) noexcept {
    FreeLists();
    RETURN_HR_IF(E_INVALIDARG, !ValidIndex(index));
    parts_[static_cast<size_t>(index)]->SetTransparency(transparency);
    return S_OK;
}
