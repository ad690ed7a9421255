/*
 * Packs the switches of one draw into a flag word and turns a transparency into a byte;
 * ComputeFlags has to run again after a field it reads has changed.
 */
#include "render3d/render_settings.h"

#include "render3d/gl_state_word.h"

#include <cmath>

void RenderSettings3D::ComputeFlags() noexcept {
    uint32_t flags = kRenderAllLayers;
    if (Shading) flags |= kRenderShading;
    if (Lighting && Shading) flags |= kRenderLit;
    if (Tesselation) flags |= kRenderTesselation;
    if (HiddenLineRemoval) flags |= kRenderHiddenLineRemoval;
    if (DrawOutlines) flags |= kRenderDrawOutlines;
    if (DrawVertices) flags |= kRenderDrawVertices;
    if (MonoColorSet) flags |= kRenderMonoColor;
    if (OutlineColorSet) flags |= kRenderOutlineColor;
    if (SurfaceColorSet) flags |= kRenderSurfaceColor;
    if (SmoothShading) flags |= kRenderSmoothShading;
    Flags = flags;
    // Copied whether or not MonoColorSet is true, so without an override this is MonoColor's
    // default.
    Entry.ColorInUse = MonoColor;
}

uint8_t TransparencyAlpha(double transparency) noexcept {
    // A NaN or a value outside [0, 1] would make the conversion undefined.
    double t = std::isnan(transparency) ? 1.0 : transparency;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    // Truncates instead of rounding: 0.5 gives 127 and 0.999 gives 254.
    return static_cast<uint8_t>(static_cast<int>(t * 255) & 0xFF);
}
