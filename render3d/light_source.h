// One OpenGL light, the process-wide default, and how a lighting object's state is put into
// OpenGL and shown.
#pragma once

#include "gl/gl_table.h"
#include "morvelane.h"
#include "render3d/face_material.h"

#include <array>
#include <cstdint>

struct LightSource {
    GlColor Ambient{0.1f, 0.1f, 0.1f, 1};
    GlColor Diffuse{1, 1, 1, 1};
    GlColor Specular{0.5f, 0.5f, 0.5f, 1};
    std::array<float, 3> SpotDirection{0, 0, -1};
    float SpotCutoff = 45;  // degrees
    float SpotExponent = 0;
    std::array<float, 3> Attenuation{1, 0, 0};  // constant, linear, quadratic
    GlColor Position{0.5f, 0, 1, 0};             // x, y, z, w
    uint32_t CoordinateSpace = KQ_COORDINATE_DEVICE;
    float Size = 10;  // marker radius
    uint32_t Type = KQ_LIGHT_DIRECTIONAL;
    bool Enabled = false;
    bool Visible = false;

    // Puts the light into OpenGL as light (GL_LIGHT0 + n): disabled, or its colours and
    // position, then by its type the attenuation and cone, and enabled. A directional light
    // gets a cutoff of 180 and the attenuation (1, 0, 0), so that no cone of an earlier spot or
    // positional light on the same OpenGL light remains.
    void Apply(GLenum light) const noexcept;
    // The light's marker, an emissive sphere at its position (only for an enabled, visible light
    // with a size that is not directional).
    void DrawMarker(GLUquadric* quadric) const noexcept;
};

inline constexpr GlColor kDefaultGlobalAmbient{0.1f, 0.1f, 0.1f, 1};
inline constexpr int kMaxLights = 8;

// DefaultLightSource: the default light, enabled, in eye coordinates.
inline constexpr LightSource DefaultLightSource = [] {
    LightSource light;
    light.Enabled = true;
    return light;
}();

// Lighting on with the default light as GL_LIGHT0 and the other seven off.
void ApplyDefaultLighting() noexcept;
// GL_LIGHTING and GL_NORMALIZE off.
void DisableLighting() noexcept;

// The state of a lighting object, as its Process and Visualize put it into OpenGL.
struct LightingState {
    bool LightingEnabled = true;
    bool TwoSided = true;
    GlColor GlobalAmbient = kDefaultGlobalAmbient;
    std::array<LightSource, kMaxLights> Lights{};
};

// Process: off when disabled; else the light model, the DEVICE lights under an identity
// modelview, then the MODEL lights under the current one.
void ApplyLighting(const LightingState& state) noexcept;
// Visualize: the markers of the DEVICE lights under an identity modelview, then of the MODEL
// lights; the state it changes is put back afterwards.
void DrawLightMarkers(const LightingState& state) noexcept;
