/*
 * Keeps one set of lighting values for front faces and one for back faces, and hands both to
 * ApplyMaterial, with the enabled switch, when Process runs. The other setters only change stored
 * values. Those for colours, tracking and shininess take a face mask and go through SetFaces,
 * while the matching getters take a single face and resolve it through Face. Transparency has no
 * face argument: it is written as alpha into four colours of both sides.
 */
#include "scene3d/kq_material.h"

#include "scene3d/indexed_items.h"

namespace {

// Face is deduced with its constness, so GetReflectance gets a pointer to const and SetReflectance
// a writable one from the same switch. A value equal to none of the three cases gives null.
template <class Face>
auto Reflectance(Face& face, long component) -> decltype(&face.Ambient) {
    switch (component) {
        case KQ_MATERIAL_AMBIENT: return &face.Ambient;
        case KQ_MATERIAL_DIFFUSE: return &face.Diffuse;
        case KQ_MATERIAL_SPECULAR: return &face.Specular;
        default: return nullptr;
    }
}

}  // namespace

const FaceMaterial* CKqMaterial::Face(KQ_MATERIAL_FACE face) const noexcept {
    return face == KQ_MATERIAL_FRONT ? &front_ : face == KQ_MATERIAL_BACK ? &back_ : nullptr;
}

template <class Set>
HRESULT CKqMaterial::SetFaces(long mask, Set set) noexcept {
    // S_FALSE is a success code, so a caller that tests only with FAILED will not notice that no
    // face was named. Bits other than the two faces are ignored.
    if ((mask & (KQ_MATERIAL_FRONT | KQ_MATERIAL_BACK)) == 0) return S_FALSE;
    if (mask & KQ_MATERIAL_FRONT) set(front_);
    if (mask & KQ_MATERIAL_BACK) set(back_);
    return S_OK;
}

STDMETHODIMP CKqMaterial::get_MaterialEnabled(VARIANT_BOOL* Enabled) {
    RETURN_HR_IF_NULL(E_POINTER, Enabled);
    *Enabled = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKqMaterial::put_MaterialEnabled(VARIANT_BOOL Enabled) {
    enabled_ = Enabled != 0;
    return S_OK;
}

STDMETHODIMP CKqMaterial::get_Transparency(double* Transparency) {
    RETURN_HR_IF_NULL(E_POINTER, Transparency);
    *Transparency = transparency_;
    return S_OK;
}

STDMETHODIMP CKqMaterial::put_Transparency(double Transparency) {
    double value = Transparency;
    const HRESULT held = Clamp(value, 0, 1);
    transparency_ = static_cast<float>(value);
    // Alpha is opacity, the reverse of transparency: 0.25 gives 0.75.
    const float alpha = 1 - transparency_;
    for (FaceMaterial* face : {&front_, &back_}) {
        for (GlColor* color : {&face->Ambient, &face->Diffuse, &face->Specular, &face->Emission}) (*color)[3] = alpha;
    }
    return held;
}

STDMETHODIMP CKqMaterial::GetColorTracking(KQ_MATERIAL_FACE Face, VARIANT_BOOL* Enabled) {
    RETURN_HR_IF_NULL(E_POINTER, Enabled);
    const FaceMaterial* face = this->Face(Face);
    RETURN_HR_IF_NULL(E_INVALIDARG, face);
    *Enabled = face->ColorTracking ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKqMaterial::SetColorTracking(long FaceMask, VARIANT_BOOL Enabled) {
    return SetFaces(FaceMask, [Enabled](FaceMaterial& f) { f.ColorTracking = Enabled != 0; });
}

STDMETHODIMP CKqMaterial::GetEmission(KQ_MATERIAL_FACE Face, long* Color) {
    RETURN_HR_IF_NULL(E_POINTER, Color);
    const FaceMaterial* face = this->Face(Face);
    *Color = face ? static_cast<long>(ColorRefOf(face->Emission)) : 0;
    return face ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKqMaterial::SetEmission(long FaceMask, long Color) {
    return SetFaces(FaceMask, [Color](FaceMaterial& f) { SetRgb(f.Emission, static_cast<COLORREF>(Color)); });
}

STDMETHODIMP CKqMaterial::GetReflectance(KQ_MATERIAL_FACE Face, KQ_MATERIAL_COMPONENT Component, long* Color) {
    RETURN_HR_IF_NULL(E_POINTER, Color);
    const FaceMaterial* face = this->Face(Face);
    const GlColor* color = face ? Reflectance(*face, Component) : nullptr;
    *Color = color ? static_cast<long>(ColorRefOf(*color)) : 0;
    return color ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKqMaterial::SetReflectance(long FaceMask, long ComponentMask, long Color) {
    // Tested first because SetFaces would return S_OK for a valid face even when the loop below
    // matched no component.
    RETURN_HR_IF(S_FALSE, (ComponentMask & 7) == 0);
    return SetFaces(FaceMask, [ComponentMask, Color](FaceMaterial& f) {
        for (long component : {KQ_MATERIAL_AMBIENT, KQ_MATERIAL_DIFFUSE, KQ_MATERIAL_SPECULAR}) {
            // The dereference needs no null test: the loop passes only the three constants that
            // Reflectance has cases for.
            if (ComponentMask & component) SetRgb(*Reflectance(f, component), static_cast<COLORREF>(Color));
        }
    });
}

STDMETHODIMP CKqMaterial::GetShininess(KQ_MATERIAL_FACE Face, double* Shininess) {
    RETURN_HR_IF_NULL(E_POINTER, Shininess);
    const FaceMaterial* face = this->Face(Face);
    *Shininess = face ? face->Shininess : 0;
    return face ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKqMaterial::SetShininess(long FaceMask, double Shininess) {
    double value = Shininess;
    // OpenGL accepts a shininess exponent only from 0 to 128.
    const HRESULT held = Clamp(value, 0, 128);
    const HRESULT set = SetFaces(FaceMask, [value](FaceMaterial& f) { f.Shininess = static_cast<float>(value); });
    // An empty face mask outranks the range result, since no value was stored at all.
    return set == S_FALSE ? S_FALSE : held;
}

STDMETHODIMP CKqMaterial::ResetMaterial() {
    enabled_ = true;
    transparency_ = 0;
    // Assigning the whole struct also resets colour tracking, shininess and the alpha that
    // put_Transparency wrote, which is why transparency_ is cleared with it.
    front_ = DefaultFaceMaterial;
    back_ = DefaultFaceMaterial;
    return S_OK;
}

STDMETHODIMP CKqMaterial::Process() {
    ApplyMaterial(enabled_, front_, back_);
    return S_OK;
}
