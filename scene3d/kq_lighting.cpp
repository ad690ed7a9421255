/*
 * Holds the lights and the global lighting switches in one LightingState, and converts between the
 * doubles and COLORREF values of the interface and the floats and GlColor values kept there.
 * Setters go through SetIndexed, where a negative number means every light; getters take one valid
 * number and share a few helpers that differ in what they write on failure. Changes stay in the
 * state until Process passes it to ApplyLighting or Visualize passes it to DrawLightMarkers. Some
 * setters also change a second field: SetColor switches the light on, and put_Type sets the fourth
 * position coordinate.
 */
#include "scene3d/kq_lighting.h"

#include "render3d/vector_support3d.h"
#include "scene3d/indexed_items.h"

namespace {

// Gives the -1 that VARIANT_TRUE stands for, where a cast of true would give 1.
VARIANT_BOOL Vb(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A getter of one light's field: E_POINTER first, then an invalid number writes fallback.
template <class T, class Get>
HRESULT GetLightField(const LightingState& state, long n, T* out, T fallback, Get get) {
    if (out == nullptr) return E_POINTER;
    if (!ValidIndex<kMaxLights>(n)) {
        *out = fallback;
        return E_INVALIDARG;
    }
    *out = get(state.Lights[n]);
    return S_OK;
}

// A getter that tests the number before the out pointer.
template <class T, class Get>
HRESULT GetLightFieldNumberFirst(const LightingState& state, long n, T* out, T fallback, Get get) {
    // The order shows only when both arguments are bad: a null pointer with light 9 gives
    // E_INVALIDARG here, but E_POINTER from GetLightField. With a valid pointer the two behave
    // alike.
    if (!ValidIndex<kMaxLights>(n)) {
        if (out) *out = fallback;
        return E_INVALIDARG;
    }
    if (out == nullptr) return E_POINTER;
    *out = get(state.Lights[n]);
    return S_OK;
}

// Three values of a light into the given outs; an invalid number writes nothing.
HRESULT GetTriple(const LightingState& state, long n, const float* (*pick)(const LightSource&), double* x, double* y,
                  double* z) {
    // On failure the caller's variables keep their old values, unlike GetTripleVB, which delivers
    // zeros.
    if (!ValidIndex<kMaxLights>(n)) return E_INVALIDARG;
    const float* values = pick(state.Lights[n]);
    double* const outs[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // A null out is skipped, so a caller can ask for just one of the three values.
        if (outs[i]) *outs[i] = values[i];
    }
    return S_OK;
}

// The same as an array; an invalid number gives three zeros.
HRESULT GetTripleVB(const LightingState& state, long n, const float* (*pick)(const LightSource&), VARIANT* target) {
    RETURN_HR_IF_NULL(E_POINTER, target);
    const bool valid = ValidIndex<kMaxLights>(n);
    double values[3] = {};
    if (valid) {
        const float* held = pick(state.Lights[n]);
        for (int i = 0; i < 3; ++i) values[i] = held[i];
    }
    // Runs for an invalid number as well, so the caller gets an array of three zeros beside
    // E_INVALIDARG; a failure to make the array takes precedence.
    RETURN_IF_FAILED(MakeDoubleArrayVariant(values, 3, target));
    return valid ? S_OK : E_INVALIDARG;
}

// These pickers return a pointer into the light they are given, so they must take it by reference:
// a copy would be gone before the helper reads the values. At least three floats must follow the
// pointer. Position has a fourth, which the getters do not hand out.
const float* AttenuationOf(const LightSource& l) { return l.Attenuation.data(); }
const float* PositionOf(const LightSource& l) { return l.Position.data(); }
const float* SpotDirectionOf(const LightSource& l) { return l.SpotDirection.data(); }

// A NaN fails the comparison and becomes 0 like a negative value: -3 gives 0, 2.5 stays 2.5. The
// caller is not told, as no S_FALSE comes of it.
float NotNegative(double value) { return value >= 0 ? static_cast<float>(value) : 0.0f; }

}  // namespace

STDMETHODIMP CKqLighting::get_LightingEnabled(VARIANT_BOOL* Enabled) {
    RETURN_HR_IF_NULL(E_POINTER, Enabled);
    *Enabled = Vb(state_.LightingEnabled);
    return S_OK;
}

STDMETHODIMP CKqLighting::put_LightingEnabled(VARIANT_BOOL Enabled) {
    // Any non-zero value counts as true, so clients passing 1 and clients passing VARIANT_TRUE get
    // the same result.
    state_.LightingEnabled = Enabled != 0;
    return S_OK;
}

STDMETHODIMP CKqLighting::get_GlobalAmbient(long* Color) {
    RETURN_HR_IF_NULL(E_POINTER, Color);
    *Color = static_cast<long>(ColorRefOf(state_.GlobalAmbient));
    return S_OK;
}

STDMETHODIMP CKqLighting::put_GlobalAmbient(long Color) {
    SetRgb(state_.GlobalAmbient, static_cast<COLORREF>(Color));
    return S_OK;
}

STDMETHODIMP CKqLighting::get_MaxLights(long* Count) {
    RETURN_HR_IF_NULL(E_POINTER, Count);
    *Count = kMaxLights;
    return S_OK;
}

STDMETHODIMP CKqLighting::get_TwoSided(VARIANT_BOOL* TwoSided) {
    RETURN_HR_IF_NULL(E_POINTER, TwoSided);
    *TwoSided = Vb(state_.TwoSided);
    return S_OK;
}

STDMETHODIMP CKqLighting::put_TwoSided(VARIANT_BOOL TwoSided) {
    state_.TwoSided = TwoSided != 0;
    return S_OK;
}

STDMETHODIMP CKqLighting::get_CoordinateSpace(long Light, KQ_COORDINATE_SPACE* Space) {
    // An invalid number reads as KQ_COORDINATE_DEVICE here, whereas the clip planes fall back to
    // KQ_COORDINATE_MODEL.
    return GetLightField(state_, Light, Space, KQ_COORDINATE_DEVICE,
                         [](const LightSource& l) { return static_cast<KQ_COORDINATE_SPACE>(l.CoordinateSpace); });
}

STDMETHODIMP CKqLighting::put_CoordinateSpace(long Light, KQ_COORDINATE_SPACE Space) {
    // Unknown values are stored as KQ_COORDINATE_MODEL, not refused, in contrast to put_Type.
    const uint32_t space = Space == KQ_COORDINATE_DEVICE ? KQ_COORDINATE_DEVICE : KQ_COORDINATE_MODEL;
    return SetIndexed(state_.Lights, Light, [space](LightSource& l) {
        l.CoordinateSpace = space;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::get_Enabled(long Light, VARIANT_BOOL* Enabled) {
    return GetLightField(state_, Light, Enabled, static_cast<VARIANT_BOOL>(VARIANT_FALSE),
                         [](const LightSource& l) { return Vb(l.Enabled); });
}

STDMETHODIMP CKqLighting::put_Enabled(long Light, VARIANT_BOOL Enabled) {
    return SetIndexed(state_.Lights, Light, [Enabled](LightSource& l) {
        l.Enabled = Enabled != 0;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::get_Size(long Light, double* Size) {
    return GetLightField(state_, Light, Size, 0.0, [](const LightSource& l) { return static_cast<double>(l.Size); });
}

STDMETHODIMP CKqLighting::put_Size(long Light, double Size) {
    const float size = NotNegative(Size);
    return SetIndexed(state_.Lights, Light, [size](LightSource& l) {
        l.Size = size;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::get_Type(long Light, KQ_LIGHT_TYPE* Type) {
    return GetLightField(state_, Light, Type, static_cast<KQ_LIGHT_TYPE>(0),
                         [](const LightSource& l) { return static_cast<KQ_LIGHT_TYPE>(l.Type); });
}

STDMETHODIMP CKqLighting::put_Type(long Light, KQ_LIGHT_TYPE Type) {
    // Checked before SetIndexed, so an unknown type changes no light, even when the number is
    // negative and would reach all of them.
    RETURN_HR_IF(E_INVALIDARG, Type != KQ_LIGHT_DIRECTIONAL && Type != KQ_LIGHT_POSITIONAL && Type != KQ_LIGHT_SPOTLIGHT);
    return SetIndexed(state_.Lights, Light, [Type](LightSource& l) {
        l.Type = Type;
        // OpenGL reads a light position with a fourth coordinate of 0 as a direction and one with
        // 1 as a point. Position (0, 0, 1) thus becomes (0, 0, 1, 0) for a directional light and
        // (0, 0, 1, 1) for the other two types. Type and this coordinate must change together.
        l.Position[3] = Type == KQ_LIGHT_DIRECTIONAL ? 0.0f : 1.0f;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::get_Visible(long Light, VARIANT_BOOL* Visible) {
    return GetLightField(state_, Light, Visible, static_cast<VARIANT_BOOL>(VARIANT_FALSE),
                         [](const LightSource& l) { return Vb(l.Visible); });
}

STDMETHODIMP CKqLighting::put_Visible(long Light, VARIANT_BOOL Visible) {
    return SetIndexed(state_.Lights, Light, [Visible](LightSource& l) {
        l.Visible = Visible != 0;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::GetAttenuation(long Light, double* Constant, double* Linear, double* Quadratic) {
    return GetTriple(state_, Light, &AttenuationOf, Constant, Linear, Quadratic);
}

STDMETHODIMP CKqLighting::GetAttenuationVB(long Light, VARIANT* Attenuation) {
    return GetTripleVB(state_, Light, &AttenuationOf, Attenuation);
}

STDMETHODIMP CKqLighting::SetAttenuation(long Light, double Constant, double Linear, double Quadratic) {
    // Each factor is held to 0 or more on its own: (1, -2, 0.5) is stored as (1, 0, 0.5) and still
    // answers S_OK.
    const std::array<float, 3> attenuation{NotNegative(Constant), NotNegative(Linear), NotNegative(Quadratic)};
    return SetIndexed(state_.Lights, Light, [&attenuation](LightSource& l) {
        l.Attenuation = attenuation;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::GetColor(long Light, KQ_LIGHT_COMPONENT Component, long* Color) {
    // The light number is tested before the pointer, as in GetLightFieldNumberFirst, so a bad
    // number with a null pointer gives E_INVALIDARG.
    if (!ValidIndex<kMaxLights>(Light)) {
        if (Color) *Color = 0;
        return E_INVALIDARG;
    }
    RETURN_HR_IF_NULL(E_POINTER, Color);
    const LightSource& l = state_.Lights[Light];
    // Compared for equality, so exactly one component must be named. A combination, which SetColor
    // accepts, matches none and ends in colour 0 with E_INVALIDARG.
    const GlColor* color = Component == KQ_LIGHT_AMBIENT    ? &l.Ambient
                           : Component == KQ_LIGHT_DIFFUSE  ? &l.Diffuse
                           : Component == KQ_LIGHT_SPECULAR ? &l.Specular
                                                            : nullptr;
    *Color = color ? static_cast<long>(ColorRefOf(*color)) : 0;
    return color ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKqLighting::SetColor(long Light, long Component, long Color) {
    // Comes before the component test, so a light past the last gives E_INVALIDARG even when no
    // component is named.
    RETURN_HR_IF(E_INVALIDARG, Light >= kMaxLights);
    // With none of the three low bits set there is nothing to colour: Component 8 answers S_FALSE
    // and, since the lambda never runs, does not switch the light on.
    RETURN_HR_IF(S_FALSE, (Component & 7) == 0);
    return SetIndexed(state_.Lights, Light, [Component, Color](LightSource& l) {
        // The tests are independent, not a chain, so one call can give several components the same
        // colour.
        if (Component & KQ_LIGHT_AMBIENT) SetRgb(l.Ambient, static_cast<COLORREF>(Color));
        if (Component & KQ_LIGHT_DIFFUSE) SetRgb(l.Diffuse, static_cast<COLORREF>(Color));
        if (Component & KQ_LIGHT_SPECULAR) SetRgb(l.Specular, static_cast<COLORREF>(Color));
        // Setting any component switches the light on. To colour a light that should stay off,
        // call put_Enabled after this.
        l.Enabled = true;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::GetPosition(long Light, double* X, double* Y, double* Z) {
    return GetTriple(state_, Light, &PositionOf, X, Y, Z);
}

STDMETHODIMP CKqLighting::GetPositionVB(long Light, VARIANT* Position) {
    return GetTripleVB(state_, Light, &PositionOf, Position);
}

STDMETHODIMP CKqLighting::SetPosition(long Light, double X, double Y, double Z) {
    return SetIndexed(state_.Lights, Light, [=](LightSource& l) {
        // The fourth coordinate is left as put_Type set it, so type and position can be set in
        // either order. Values are narrowed to float, and 0.1 reads back as about 0.1000000015.
        l.Position[0] = static_cast<float>(X), l.Position[1] = static_cast<float>(Y), l.Position[2] = static_cast<float>(Z);
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::GetSpotCutoff(long Light, double* Cutoff) {
    return GetLightFieldNumberFirst(state_, Light, Cutoff, 0.0,
                                    [](const LightSource& l) { return static_cast<double>(l.SpotCutoff); });
}

STDMETHODIMP CKqLighting::SetSpotCutoff(long Light, double Cutoff) {
    // Refused here because the result of SetIndexed is dropped below; the answer reports whether
    // the angle had to be held.
    RETURN_HR_IF(E_INVALIDARG, Light >= kMaxLights);
    double value = Cutoff;
    // 120 becomes 90 and -5 becomes 0, both with S_FALSE; a NaN becomes 90.
    const HRESULT held = Clamp(value, 0, 90);
    SetIndexed(state_.Lights, Light, [value](LightSource& l) {
        l.SpotCutoff = static_cast<float>(value);
        return S_OK;
    });
    return held;
}

STDMETHODIMP CKqLighting::GetSpotDirection(long Light, double* X, double* Y, double* Z) {
    return GetTriple(state_, Light, &SpotDirectionOf, X, Y, Z);
}

STDMETHODIMP CKqLighting::GetSpotDirectionVB(long Light, VARIANT* Direction) {
    return GetTripleVB(state_, Light, &SpotDirectionOf, Direction);
}

STDMETHODIMP CKqLighting::SetSpotDirection(long Light, double X, double Y, double Z) {
    return SetIndexed(state_.Lights, Light, [=](LightSource& l) {
        // Stored as given, without scaling to unit length: (0, 0, -2) reads back as (0, 0, -2).
        l.SpotDirection = {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)};
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::GetSpotExponent(long Light, double* Exponent) {
    return GetLightFieldNumberFirst(state_, Light, Exponent, 0.0,
                                    [](const LightSource& l) { return static_cast<double>(l.SpotExponent); });
}

STDMETHODIMP CKqLighting::SetSpotExponent(long Light, double Exponent) {
    const float exponent = NotNegative(Exponent);
    return SetIndexed(state_.Lights, Light, [exponent](LightSource& l) {
        l.SpotExponent = exponent;
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::ResetLight(long Light) {
    // Light 0 gets no special treatment here: it returns to the plain LightSource defaults, while
    // ResetLighting also switches it on.
    return SetIndexed(state_.Lights, Light, [](LightSource& l) {
        l = LightSource{};
        return S_OK;
    });
}

STDMETHODIMP CKqLighting::ResetLighting() {
    state_ = LightingState{};
    // Must follow the assignment, which replaces every light and would undo it. FinalConstruct
    // calls this method, so a reset object has the same state as a new one.
    state_.Lights[0].Enabled = true;
    return S_OK;
}

STDMETHODIMP CKqLighting::Process() {
    ApplyLighting(state_);
    return S_OK;
}

STDMETHODIMP CKqLighting::Visualize(IKqDescriptorNative* pIDescriptor) {
    // Without a descriptor the call ends before any marker is drawn.
    RETURN_HR_IF_NULL(E_POINTER, pIDescriptor);
    DrawLightMarkers(state_);
    return S_OK;
}
