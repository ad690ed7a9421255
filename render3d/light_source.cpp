/*
 * Sets up OpenGL lighting from a lighting state or from the default light, and draws spheres where
 * the lights are. ApplyLighting and DrawLightMarkers both walk the lights through ForEachSpace,
 * which puts the right modelview in place before each light is handled. The caller's modelview
 * must therefore already be loaded when either is called, and the matrix mode is left at
 * GL_MODELVIEW once the lights have been walked.
 */
#include "render3d/light_source.h"

#include "gl/gl_owners.h"
#include "render3d/overlay_state.h"

namespace {

void ApplyLightModel(bool two_sided, const GlColor& ambient) noexcept {
    gl::glEnable(GL_LIGHTING);
    // Normals are brought back to unit length after the modelview, since a scaling in it would
    // otherwise change the brightness.
    gl::glEnable(GL_NORMALIZE);
    gl::glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    gl::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, two_sided ? 1 : 0);
    gl::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
}

// Calls draw(light, n) for the DEVICE lights under an identity modelview, then for the MODEL
// lights under the current one.
template <class Draw>
void ForEachSpace(const std::array<LightSource, kMaxLights>& lights, Draw draw) noexcept {
    // OpenGL transforms a light's position and spot direction by the modelview current at the
    // glLightfv call, so the matrix has to be right before draw runs. The index stays the light's
    // own in both loops: with a MODEL light at 0 and a DEVICE light at 3, the one at 3 is handled
    // first and is still GL_LIGHT3.
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    for (int n = 0; n < kMaxLights; ++n) {
        if (lights[n].CoordinateSpace == KQ_COORDINATE_DEVICE) draw(lights[n], n);
    }
    gl::glPopMatrix();
    for (int n = 0; n < kMaxLights; ++n) {
        if (lights[n].CoordinateSpace != KQ_COORDINATE_DEVICE) draw(lights[n], n);
    }
}

}  // namespace

void LightSource::Apply(GLenum light) const noexcept {
    if (!Enabled) {
        gl::glDisable(light);
        return;
    }
    gl::glLightfv(light, GL_AMBIENT, Ambient.data());
    gl::glLightfv(light, GL_DIFFUSE, Diffuse.data());
    gl::glLightfv(light, GL_SPECULAR, Specular.data());
    gl::glLightfv(light, GL_POSITION, Position.data());
    const bool directional = Type == KQ_LIGHT_DIRECTIONAL;
    const std::array<float, 3> attenuation = directional ? std::array<float, 3>{1, 0, 0} : Attenuation;
    gl::glLightf(light, GL_CONSTANT_ATTENUATION, attenuation[0]);
    gl::glLightf(light, GL_LINEAR_ATTENUATION, attenuation[1]);
    gl::glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation[2]);
    if (Type == KQ_LIGHT_SPOTLIGHT) {
        gl::glLightfv(light, GL_SPOT_DIRECTION, SpotDirection.data());
        gl::glLightf(light, GL_SPOT_CUTOFF, SpotCutoff);
        gl::glLightf(light, GL_SPOT_EXPONENT, SpotExponent);
    } else {
        gl::glLightf(light, GL_SPOT_CUTOFF, 180);
    }
    gl::glEnable(light);
}

void LightSource::DrawMarker(GLUquadric* quadric) const noexcept {
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!Enabled || !Visible || !(Size > 0) || Type == KQ_LIGHT_DIRECTIONAL) return;
    GlColor color{};
    // The marker shows the mean of the three colours: the default 0.1, 1 and 0.5 give 1.6 / 3,
    // about 0.53 per channel.
    for (int i = 0; i < 3; ++i) color[i] = (Ambient[i] + Diffuse[i] + Specular[i]) / 3;
    color[3] = 1;
    const GlColor black{0, 0, 0, 1};
    // With the reflected colours black, only the emission is left, so the sphere looks the same
    // however it is lit.
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black.data());
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black.data());
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black.data());
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, color.data());
    gl::glPushMatrix();
    gl::glTranslated(Position[0], Position[1], Position[2]);
    // gluNewQuadric answers null when memory runs out; the marker is then left out.
    if (quadric) gl::gluSphere(quadric, Size, 25, 25);
    gl::glPopMatrix();
}

void ApplyDefaultLighting() noexcept {
    ApplyLightModel(true, kDefaultGlobalAmbient);
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    DefaultLightSource.Apply(GL_LIGHT0);
    gl::glPopMatrix();
    // Lights enabled by an earlier lighting state would otherwise go on shining beside the default
    // one.
    for (int n = 1; n < kMaxLights; ++n) gl::glDisable(GL_LIGHT0 + n);
}

void DisableLighting() noexcept {
    gl::glDisable(GL_LIGHTING);
    gl::glDisable(GL_NORMALIZE);
}

void ApplyLighting(const LightingState& state) noexcept {
    if (!state.LightingEnabled) {
        DisableLighting();
        return;
    }
    ApplyLightModel(state.TwoSided, state.GlobalAmbient);
    ForEachSpace(state.Lights, [](const LightSource& light, int n) { light.Apply(GL_LIGHT0 + n); });
}

void DrawLightMarkers(const LightingState& state) noexcept {
    if (!state.LightingEnabled) return;
    const OverlayStateScope overlay(true);
    {
        gl::UniqueQuadric quadric(gl::gluNewQuadric());
        ForEachSpace(state.Lights, [&quadric](const LightSource& light, int) { light.DrawMarker(quadric.Get()); });
    }
}
