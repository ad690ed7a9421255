// The material of one face, the process-wide default, and how a material object's state is put
// into OpenGL. The colour of the transparent pass reaches a material through PassAlphaScope.
#pragma once

#include "gl/gl_table.h"

#include <windows.h>

#include <array>
#include <optional>

using GlColor = std::array<float, 4>;  // r, g, b, a

// A colour as clients see it: trunc(c x 255) AND 255 per channel, red in the low byte.
COLORREF ColorRefOf(const GlColor& color) noexcept;
// Red, green and blue from a COLORREF, each byte / 255; alpha untouched.
void SetRgb(GlColor& color, COLORREF value) noexcept;

struct FaceMaterial {
    GlColor Ambient{0.2f, 0.2f, 0.2f, 1};
    GlColor Diffuse{0.8f, 0.8f, 0.8f, 1};
    GlColor Specular{0.5f, 0.5f, 0.5f, 1};
    GlColor Emission{0, 0, 0, 1};
    float Shininess = 64;
    bool ColorTracking = true;
};

// DefaultFaceMaterial: the values above, for every face of the default material.
inline constexpr FaceMaterial DefaultFaceMaterial{};

// The default material: colour tracking on both faces, the default specular, shininess and
// emission.
void ApplyDefaultMaterial() noexcept;

// A material object's Process: the default material when it is disabled; else colour tracking
// for both faces, or per face tracking or fixed ambient and diffuse, then specular, shininess
// and emission of each face. A face whose fixed colours are applied while a pass alpha is in
// force takes that alpha for its ambient and diffuse: the transparent pass blends with
// (1 - alpha, alpha), so the material's own alpha would draw an opaque material invisible.
void ApplyMaterial(bool enabled, const FaceMaterial& front, const FaceMaterial& back) noexcept;

// The alpha of the entry being drawn in the transparent pass, for the life of the scope.
class PassAlphaScope {
public:
    explicit PassAlphaScope(float alpha) noexcept;
    PassAlphaScope(const PassAlphaScope&) = delete;
    PassAlphaScope& operator=(const PassAlphaScope&) = delete;
    ~PassAlphaScope();

    static std::optional<float> Current() noexcept;

private:
    std::optional<float> previous_;
};
