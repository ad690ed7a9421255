/*
 * Keeps a part's state and draws its primitives through cached display lists. Appending primitives
 * moves the part's centre; the explode translation is then derived from that centre and the stored
 * explode state, and drawing combines it with the current modelview matrix. The translation is not
 * refreshed by appending or drawing, so UpdateExplodeTranslation has to run after the centre,
 * model centre or distance changes. The default flags set at creation are what SetDefaults goes
 * back to.
 */
#include "scene3d/vector3d_part.h"

#include "com/hr.h"
#include "gl/gl_table.h"
#include "scene3d/vector3d_draw.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// VarBstrCmp with the user-default locale and no flags: below 0 when a sorts before b.
int Compare(BSTR a, BSTR b) noexcept {
    // VARCMP_LT, VARCMP_EQ and VARCMP_GT are 0, 1 and 2, so the subtraction gives -1, 0 or 1.
    return static_cast<int>(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0)) - static_cast<int>(VARCMP_EQ);
}

}  // namespace

bool CopyPartString(BSTR s, com::UniqueBstr* out) noexcept {
    *out = com::UniqueBstr::CopyBstr(s);
    // A null result is a failure only when there was a string to copy.
    return s == nullptr || *out;
}

HRESULT CPart3D::Create(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent, long default_color,
                        std::unique_ptr<CPart3D>* out) {
    std::unique_ptr<CPart3D> part(new (std::nothrow) CPart3D);
    RETURN_IF_NULL_ALLOC(part);
    RETURN_HR_IF(E_OUTOFMEMORY, !CopyPartString(name, &part->name_) || !CopyPartString(source, &part->source_));
    // VARIANT_TRUE is -1, so a caller passing 1 gets false.
    part->default_visible_ = visible == VARIANT_TRUE;
    part->default_transparent_ = transparent == VARIANT_TRUE;
    part->default_color_ = default_color;
    // Until SetBlockColor gives one, the override colour is the default colour.
    part->override_color_ = static_cast<COLORREF>(default_color);
    // Has to follow the default flags, which it copies into the current ones; it leaves the
    // override colour alone.
    part->SetDefaults();
    *out = std::move(part);
    return S_OK;
}

bool CPart3D::Draw(RenderSettings3D& settings, uint32_t state_word) {
    gl::glPointSize(settings.VertexSize);
    // The settings belong to the caller and serve other drawing too, so the three values changed
    // here are saved and put back at the end.
    const bool saved_override = settings.DrawColorOverride;
    const COLORREF saved_color = settings.DrawColor;
    const double saved_transparency = settings.Entry.Transparency;
    if (color_override_) {
        settings.DrawColorOverride = true;
        settings.DrawColor = override_color_;
    }
    if (transparent_) settings.Entry.Transparency = transparency_;
    // The explode matrix is loaded outside the list, so that lists follow pan and zoom and a
    // part drawn without explode uses the same list.
    const bool exploded = ComputeExplodeView();
    if (exploded) {
        gl::glMatrixMode(GL_MODELVIEW);
        gl::glPushMatrix();
        gl::glLoadMatrixd(explode_.View);
    }
    // Taken after the part's colour and transparency are in the settings, so that the key is made
    // from the values the primitives are drawn with.
    const DisplayListKey key = DisplayListKey::Of(settings, state_word);
    bool result = true;
    if (const GLuint list = lists_.Find(key, &result)) {
        gl::glCallList(list);
    } else if (!lists_.Begin(key)) {
        for (const Vector3DPtr& p : primitives_) DrawVector3D(*p, settings, state_word);
        // No list could be begun, so the primitives were drawn directly. Find was handed result as
        // well, hence it is set again here.
        result = true;
    } else {
        for (const Vector3DPtr& p : primitives_) DrawVector3D(*p, settings, state_word);
        result = lists_.End(true);
    }
    // Pops the stack of the current matrix mode, so the drawing in between must leave GL_MODELVIEW
    // selected.
    if (exploded) gl::glPopMatrix();
    settings.DrawColorOverride = saved_override;
    settings.DrawColor = saved_color;
    settings.Entry.Transparency = saved_transparency;
    return result;
}

bool CPart3D::UpdateExplodeTranslation() noexcept {
    const Explode3D identity;
    // Starting from the identity means a false return leaves no old translation behind.
    std::copy(identity.Translation, identity.Translation + 16, explode_.Translation);
    // Each axis is tested by itself. A part whose boxes are all empty still has its centre at the
    // origin and gets no translation.
    has_translation_ = std::fabs(centre_[0]) > 1e-6 || std::fabs(centre_[1]) > 1e-6 || std::fabs(centre_[2]) > 1e-6;
    if (!has_translation_) return false;
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = centre_[i] - explode_.ModelCentre[i];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) {
        const float unit = length > 0 ? d[i] / length : d[i];
        // Elements 12 to 14 hold the translation in column order. With centre x 3, model centre x
        // 1 and distance 2, the offset is 2 and the part moves by 4, away from the model centre;
        // the length test avoids dividing by zero when the two centres coincide.
        explode_.Translation[12 + i] = static_cast<double>(unit * length) * explode_.Distance;
    }
    return true;
}

bool CPart3D::ComputeExplodeView() noexcept {
    if (!explode_.ModelExplode || !has_translation_) return false;
    double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl::glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const double* t = explode_.Translation;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += modelview[k * 4 + row] * t[column * 4 + k];
            // Element (row, column) lies at column * 4 + row. The product is modelview times
            // translation, so a vertex is moved in model coordinates first and then viewed.
            explode_.View[column * 4 + row] = sum;
        }
    }
    return true;
}

// The push must not reallocate, since an exception leaving a noexcept function ends the program;
// that is why Reserve comes first. An object that is not a CVector3D_Primitive is kept in order
// but adds no box. The box is read before the pointer is moved away.
void CPart3D::Append(Vector3DPtr primitive) noexcept {
    if (const CVector3D_Primitive* p = AsVector3DPrimitive(*primitive)) box_.Add(p->OwnBox());
    primitives_.push_back(std::move(primitive));
    if (box_.Empty()) return;
    centre_[0] = static_cast<float>((box_.MinX + box_.MaxX) / 2);
    centre_[1] = static_cast<float>((box_.MinY + box_.MaxY) / 2);
    centre_[2] = static_cast<float>((box_.MinZ + box_.MaxZ) / 2);
}

void CPart3D::SetTransparency(double transparency) noexcept {
    transparency_ = transparency;
    transparent_ = transparency != 0;
}

void CPart3D::SetColor(COLORREF color, bool override_on) noexcept {
    override_color_ = color;
    color_override_ = override_on;
}

// The explode flag, model centre and distance are kept, but with has_translation_ false the part
// draws without explode until UpdateExplodeTranslation runs again.
void CPart3D::SetDefaults() noexcept {
    color_override_ = false;
    visible_ = default_visible_;
    transparent_ = default_transparent_;
    transparency_ = transparent_ ? 0.7 : 0.0;
    const Explode3D identity;
    std::copy(identity.Translation, identity.Translation + 16, explode_.Translation);
    std::copy(identity.View, identity.View + 16, explode_.View);
    has_translation_ = false;
}

HRESULT CPart3D::AddAttribute(BSTR name, BSTR value) {
    try {
        // The vector stays sorted by name, so a binary search finds either the equal name or the
        // place to insert.
        const auto at = std::lower_bound(attributes_.begin(), attributes_.end(), name,
                                         [](const auto& held, BSTR n) { return Compare(held.first.Get(), n) < 0; });
        if (at != attributes_.end() && Compare(at->first.Get(), name) == 0) return S_OK;
        // Both strings are copied before the insertion, so a failed copy leaves the map as it was.
        std::pair<com::UniqueBstr, com::UniqueBstr> entry;
        RETURN_HR_IF(E_OUTOFMEMORY, !CopyPartString(name, &entry.first) || !CopyPartString(value, &entry.second));
        attributes_.insert(at, std::move(entry));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

bool BimTypeShown(long bim_type, long display_state) noexcept {
    // BIM type and its display bit.
    static constexpr struct {
        long type;
        int bit;
    } kBits[] = {{34, 0}, {39, 1}, {40, 1}, {33, 2}, {31, 3}, {10, 4}, {41, 5},
                 {0, 6},  {4, 7},  {35, 8}, {21, 9}, {27, 10}, {5, 11}};
    if (bim_type == -1 || display_state == -1) return true;
    for (const auto& entry : kBits) {
        // Type 33 has bit 2: state 4 shows it and state 3 hides it. Types 39 and 40 share bit 1
        // and are shown or hidden together. The unsigned cast makes the shift of a negative state
        // well defined.
        if (entry.type == bim_type) return (static_cast<unsigned long>(display_state) >> entry.bit & 1u) != 0;
    }
    return true;
}
