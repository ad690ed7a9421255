/*
 * Holds the clip planes in one ClippingState and answers the property calls from it. Setters go
 * through SetIndexed, so a negative number reaches every plane and a number past the last is
 * refused before anything changes; getters take one valid number. Nothing is drawn when a property
 * changes: the state takes effect when Process passes it to ApplyClipPlanes, or Visualize to
 * DrawClipPlanes.
 */
#include "scene3d/kq_clipping.h"

#include "render3d/vector_support3d.h"
#include "scene3d/indexed_items.h"

namespace {

// VARIANT_TRUE is -1, so a plain cast of true, which gives 1, would fail a client's comparison
// with it.
VARIANT_BOOL Vb(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A getter of one plane's field: E_POINTER first, then an invalid number writes fallback.
template <class T, class Get>
HRESULT GetPlaneField(const ClippingState& state, long n, T* out, T fallback, Get get) {
    if (out == nullptr) return E_POINTER;
    // A negative number means every plane to the setters but is invalid here, since a getter can
    // return only one value.
    if (!ValidIndex<kMaxClipPlanes>(n)) {
        *out = fallback;
        return E_INVALIDARG;
    }
    *out = get(state.Planes[n]);
    return S_OK;
}

}  // namespace

STDMETHODIMP CKqClipping::get_ClippingEnabled(VARIANT_BOOL* Enabled) {
    RETURN_HR_IF_NULL(E_POINTER, Enabled);
    *Enabled = Vb(state_.ClippingEnabled);
    return S_OK;
}

STDMETHODIMP CKqClipping::put_ClippingEnabled(VARIANT_BOOL Enabled) {
    state_.ClippingEnabled = Enabled != 0;
    return S_OK;
}

STDMETHODIMP CKqClipping::get_MaxPlanes(long* Count) {
    RETURN_HR_IF_NULL(E_POINTER, Count);
    *Count = kMaxClipPlanes;
    return S_OK;
}

STDMETHODIMP CKqClipping::get_CoordinateSpace(long Plane, KQ_COORDINATE_SPACE* Space) {
    return GetPlaneField(state_, Plane, Space, KQ_COORDINATE_MODEL,
                         [](const ClipPlane& p) { return static_cast<KQ_COORDINATE_SPACE>(p.CoordinateSpace); });
}

STDMETHODIMP CKqClipping::put_CoordinateSpace(long Plane, KQ_COORDINATE_SPACE Space) {
    // Any value but KQ_COORDINATE_DEVICE is stored as KQ_COORDINATE_MODEL rather than refused.
    const uint32_t space = Space == KQ_COORDINATE_DEVICE ? KQ_COORDINATE_DEVICE : KQ_COORDINATE_MODEL;
    return SetIndexed(state_.Planes, Plane, [space](ClipPlane& p) {
        p.CoordinateSpace = space;
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::get_Color(long Plane, long* Color) {
    return GetPlaneField(state_, Plane, Color, 0L, [](const ClipPlane& p) { return static_cast<long>(p.Color); });
}

// Only the low 24 bits are kept: 0x12345678 is stored, and read back, as 0x345678.
STDMETHODIMP CKqClipping::put_Color(long Plane, long Color) {
    // A colour set by a client never carries a contrast amount.
    const uint32_t color = static_cast<uint32_t>(Color) & 0xFFFFFF;
    return SetIndexed(state_.Planes, Plane, [color](ClipPlane& p) {
        p.Color = color;
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::get_Enabled(long Plane, VARIANT_BOOL* Enabled) {
    return GetPlaneField(state_, Plane, Enabled, static_cast<VARIANT_BOOL>(VARIANT_FALSE),
                         [](const ClipPlane& p) { return Vb(p.Enabled); });
}

STDMETHODIMP CKqClipping::put_Enabled(long Plane, VARIANT_BOOL Enabled) {
    return SetIndexed(state_.Planes, Plane, [Enabled](ClipPlane& p) {
        p.Enabled = Enabled != 0;
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::get_Transparency(long Plane, double* Transparency) {
    return GetPlaneField(state_, Plane, Transparency, 1.0, [](const ClipPlane& p) { return p.Transparency; });
}

STDMETHODIMP CKqClipping::put_Transparency(long Plane, double Transparency) {
    // Tested here because the result of SetIndexed is dropped below in favour of the one from
    // Clamp.
    RETURN_HR_IF(E_INVALIDARG, Plane >= kMaxClipPlanes);
    double value = Transparency;
    // 1.5 becomes 1 and -0.2 becomes 0, both with S_FALSE; a NaN becomes 1.
    const HRESULT held = Clamp(value, 0, 1);
    // Rounded to single precision, so 0.1 reads back as about 0.1000000015.
    const double stored = static_cast<float>(value);
    SetIndexed(state_.Planes, Plane, [stored](ClipPlane& p) {
        p.Transparency = stored;
        return S_OK;
    });
    return held;
}

STDMETHODIMP CKqClipping::get_Visible(long Plane, VARIANT_BOOL* Visible) {
    return GetPlaneField(state_, Plane, Visible, static_cast<VARIANT_BOOL>(VARIANT_FALSE),
                         [](const ClipPlane& p) { return Vb(p.Visible); });
}

STDMETHODIMP CKqClipping::put_Visible(long Plane, VARIANT_BOOL Visible) {
    return SetIndexed(state_.Planes, Plane, [Visible](ClipPlane& p) {
        p.Visible = Visible != 0;
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::GetPlaneVB(long Plane, VARIANT* Coefficients) {
    RETURN_HR_IF_NULL(E_POINTER, Coefficients);
    const bool valid = ValidIndex<kMaxClipPlanes>(Plane);
    double values[4] = {};
    if (valid) {
        const ClipPlane& p = state_.Planes[Plane];
        values[0] = p.A, values[1] = p.B, values[2] = p.C, values[3] = p.D;
    }
    // The array is made for an invalid number too, holding four zeros, so E_INVALIDARG still comes
    // with a readable result. A failure to make the array is reported first.
    RETURN_IF_FAILED(MakeDoubleArrayVariant(values, 4, Coefficients));
    return valid ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKqClipping::GetPlane(long Plane, double* A, double* B, double* C, double* D) {
    const bool valid = ValidIndex<kMaxClipPlanes>(Plane);
    const ClipPlane* p = valid ? &state_.Planes[Plane] : nullptr;
    double* const outs[4] = {A, B, C, D};
    const double values[4] = {p ? p->A : 0, p ? p->B : 0, p ? p->C : 0, p ? p->D : 0};
    // Each out pointer is optional: a null one is skipped without E_POINTER, and an invalid number
    // gives zeros in the others.
    for (int i = 0; i < 4; ++i) {
        if (outs[i]) *outs[i] = values[i];
    }
    return valid ? S_OK : E_INVALIDARG;
}

// Overrides an earlier put_Enabled: (0, 0, 1, 5) switches the plane on, (0, 0, 0, 5) switches it
// off. A plane that is to be defined but stay off needs put_Enabled after this call.
STDMETHODIMP CKqClipping::SetPlane(long Plane, double A, double B, double C, double D) {
    return SetIndexed(state_.Planes, Plane, [=](ClipPlane& p) {
        p.A = A, p.B = B, p.C = C, p.D = D;
        // D alone describes no plane.
        p.Enabled = A != 0 || B != 0 || C != 0;
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::ResetPlane(long Plane) {
    return SetIndexed(state_.Planes, Plane, [](ClipPlane& p) {
        // Replaces the whole plane, so colour, transparency, visibility and coordinate space go
        // back to their defaults along with the coefficients.
        p = ClipPlane{};
        return S_OK;
    });
}

STDMETHODIMP CKqClipping::ResetClipping() {
    // Resets the ClippingEnabled switch together with the planes, which ResetPlane leaves alone.
    state_ = ClippingState{};
    return S_OK;
}

STDMETHODIMP CKqClipping::Process() {
    ApplyClipPlanes(state_);
    return S_OK;
}

STDMETHODIMP CKqClipping::Visualize(IKqDescriptorNative* pIDescriptor) {
    RETURN_HR_IF_NULL(E_POINTER, pIDescriptor);
    DrawClipPlanes(state_, pIDescriptor);
    return S_OK;
}
