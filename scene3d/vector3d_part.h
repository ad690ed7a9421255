// CPart3D: one named part of a 3D vector block (the block's interface calls parts blocks). It
// owns the primitives appended while it is open, keeps its name, source, BIM type, visibility,
// colour override, transparency and attribute map, the centre of its primitives' boxes, and the
// explode state its drawing sets. It is a drawable of its own, whose state mask always lets it
// be lit (0xA8140000); drawing it draws its primitives in order.
#pragma once

#include "com/unique_bstr.h"
#include "render3d/display_list.h"
#include "render3d/drawable3d.h"
#include "scene3d/vector3d_extents.h"
#include "scene3d/vector3d_primitive.h"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

// A copy of a part's string; false when it cannot be made (a null string copies as null).
bool CopyPartString(BSTR s, com::UniqueBstr* out) noexcept;

// The explode state of a part, set by its drawing: the model-explode flag, the model centre and
// the distance; the explode translation and view matrices in OpenGL column order.
struct Explode3D {
    bool ModelExplode = false;
    float ModelCentre[3] = {};
    double Distance = 0.0;
    double Translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double View[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The BIM display filter: whether a part of BIM type bim_type is drawn and picked under the
// view's IfcDisplayState. Shown when the type is -1, when the state is -1, when the type has no
// display bit, or when its bit is set in the state.
bool BimTypeShown(long bim_type, long display_state) noexcept;

class CPart3D : public DrawAble3D {
public:
    static constexpr uint32_t kStateMask = 0xA8140000;
    ~CPart3D() = default;

    // glPointSize with the settings' VertexSize; the part's colour override and transparency
    // put in the settings (and put back afterwards); under the explode view matrix when there
    // is one, the part's list for these keys called, or compiled from its primitives. false
    // when compiling the list raised a GL error.
    bool Draw(RenderSettings3D& settings, uint32_t state_word) override;

    // The explode translation from the explode state the drawing stored: false, and none, when
    // the part's centre lies within 1e-6 of the origin.
    bool UpdateExplodeTranslation() noexcept;
    // With model explode on and a translation: the current modelview matrix times the
    // translation, into the explode view matrix; false otherwise.
    bool ComputeExplodeView() noexcept;

    // The lists the part's drawing compiled; freed by whoever changes the part.
    DisplayListChain& Lists() noexcept { return lists_; }

    // A part as StartBlock makes it: a flag is set only by exactly VARIANT_TRUE; a part that
    // starts transparent has the transparency 0.7. E_OUTOFMEMORY when a string cannot be copied.
    static HRESULT Create(BSTR name, BSTR source, VARIANT_BOOL visible, VARIANT_BOOL transparent, long default_color,
                          std::unique_ptr<CPart3D>* out);

    // Room for one more primitive, so that a built primitive is never lost to a full list.
    void Reserve() {
        if (primitives_.size() == primitives_.capacity()) primitives_.reserve(primitives_.empty() ? 16 : 2 * primitives_.size());
    }
    // Appends a primitive (after Reserve) and recomputes the centre.
    void Append(Vector3DPtr primitive) noexcept;
    const std::vector<Vector3DPtr>& Primitives() const noexcept { return primitives_; }

    BSTR Name() const noexcept { return name_.Get(); }
    BSTR Source() const noexcept { return source_.Get(); }
    long DefaultColor() const noexcept { return default_color_; }
    long BimType() const noexcept { return bim_type_; }
    void SetBimType(long type) noexcept { bim_type_ = type; }

    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible) noexcept { visible_ = visible; }
    bool Transparent() const noexcept { return transparent_; }
    double Transparency() const noexcept { return transparency_; }
    // Sets the transparency and makes the part transparent when it is not 0.
    void SetTransparency(double transparency) noexcept;
    bool ColorOverride() const noexcept { return color_override_; }
    COLORREF OverrideColor() const noexcept { return override_color_; }
    void SetColor(COLORREF color, bool override_on) noexcept;
    // Override off, visibility and transparency back to their start values, both explode
    // matrices the identity.
    void SetDefaults() noexcept;

    // The attribute map in the order of VarBstrCmp with the user-default locale (case-
    // sensitive); a name is kept once with its first value. E_OUTOFMEMORY when a copy fails.
    HRESULT AddAttribute(BSTR name, BSTR value);
    size_t AttributeCount() const noexcept { return attributes_.size(); }
    const std::pair<com::UniqueBstr, com::UniqueBstr>& Attribute(size_t i) const noexcept { return attributes_[i]; }

    // The middle of the union of its primitives' own boxes; (0, 0, 0) while that is empty.
    const float* Centre() const noexcept { return centre_; }

    Explode3D& Explode() noexcept { return explode_; }
    const Explode3D& Explode() const noexcept { return explode_; }

private:
    CPart3D() noexcept : DrawAble3D(kStateMask) {}

    std::vector<Vector3DPtr> primitives_;
    com::UniqueBstr name_;
    com::UniqueBstr source_;
    long bim_type_ = -1;
    bool visible_ = false;
    bool transparent_ = false;
    bool default_visible_ = false;
    bool default_transparent_ = false;
    bool color_override_ = false;
    COLORREF override_color_ = 0;
    long default_color_ = 0;
    double transparency_ = 0.0;
    std::vector<std::pair<com::UniqueBstr, com::UniqueBstr>> attributes_;
    CVector3D_Extents box_;
    float centre_[3] = {};
    Explode3D explode_;
    bool has_translation_ = false;
    DisplayListChain lists_;
};
