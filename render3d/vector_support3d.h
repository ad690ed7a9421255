// CVectorSupport3D: what the 3D block and the container share for every 3D draw and pick, as a
// member over the node's own bag: the render and view settings read from DrawInfo (or SnapInfo)
// and the bag, and the modelview matrix of the drawing. MakeDoubleArrayVariant, beside it,
// hands arrays of doubles to scripting clients.
#pragma once

#include "core/attribute.h"
#include "render3d/render_settings.h"

class CVectorSupport3D {
public:
    // bag: the node's own attributes, for the keys read from there; it outlives this object.
    explicit CVectorSupport3D(const CAttribute& bag) noexcept : bag_(bag) {}

    // New settings with their start values, then ReadRenderSettings. E_OUTOFMEMORY.
    HRESULT MakeRenderSettings(IUnknown* draw_info, RenderSettings3DPtr* settings) const noexcept;
    // Reads the keys into settings, then computes the flags. With a DrawInfo (that answers
    // IKqAttribute) each key is read from it alone, except "Transparency" (from the bag when
    // DrawInfo has none) and "DrawColorOverride" and "DrawColor" (always from the bag); without
    // one, from the bag. A missing key or one of another type keeps the value. E_OUTOFMEMORY
    // when a key's name cannot be made.
    HRESULT ReadRenderSettings(RenderSettings3D& settings, IUnknown* draw_info) const noexcept;

    // New view settings of a drawing of drawn: DrawInfo's destination cube reconciled with the
    // drawn object (DrawInfo's cubes are as before afterwards), then ReadViewSettings.
    // E_NOINTERFACE and no view for a DrawInfo that is no descriptor; E_OUTOFMEMORY.
    HRESULT MakeViewSettings(IUnknown* draw_info, IDispatch* drawn, ViewSettings3DPtr* view) const noexcept;
    // The clip cube, then "HDC" (any integer type, 64-bit ones whole); when that cannot be read
    // the other keys are not read. Then "BackColor", "StartDrawing", "EndDrawing",
    // "GradientBackground", "IfcDisplayState", "WalkthroughMode", "TranslationX" .. "RotationY".
    HRESULT ReadViewSettings(IKqDescriptorNative* draw_info, ViewSettings3D& view) const noexcept;

    // DrawInfo's matrix (row by row) in OpenGL's column order. E_NOINTERFACE for a DrawInfo that
    // is no descriptor; the descriptor's failure.
    static HRESULT GetModelViewMatrix(IUnknown* draw_info, GlMatrix* matrix) noexcept;

private:
    const CAttribute& bag_;
};

// Replaces target with an array of the values: of VT_R8 when target held a value of a type t
// that is not VT_EMPTY and (t AND 12) is not 12, else of VARIANTs each holding a VT_R8. The array
// is handed back unlocked. E_POINTER for a null target; E_OUTOFMEMORY when the array cannot be
// made (target then empty); the failure of locking the array.
HRESULT MakeDoubleArrayVariant(const double* values, long count, VARIANT* target) noexcept;
