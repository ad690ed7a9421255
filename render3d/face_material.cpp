/*
 * Turns face materials into glMaterial and colour-tracking calls, and converts colours between
 * floats and COLORREF. ApplyMaterial falls back to ApplyDefaultMaterial when disabled; both use
 * TrackColor for tracked colours and ApplyFixedColors for fixed ones. PassAlphaScope sets a
 * process-wide alpha that ApplyFixedColors reads, so the scope must be open before the material is
 * applied.
 */
#include "render3d/face_material.h"

namespace {

std::optional<float> g_pass_alpha;

void ApplyFixedColors(GLenum face, const FaceMaterial& material) noexcept {
    GlColor ambient = material.Ambient;
    GlColor diffuse = material.Diffuse;
    if (const std::optional<float> alpha = PassAlphaScope::Current()) {
        ambient[3] = *alpha;
        diffuse[3] = *alpha;
    }
    gl::glMaterialfv(face, GL_AMBIENT, ambient.data());
    gl::glMaterialfv(face, GL_DIFFUSE, diffuse.data());
}

void TrackColor(GLenum face) noexcept {
    // The face and mode are chosen before enabling, because tracking copies the current colour
    // into the chosen material values at once.
    gl::glColorMaterial(face, GL_AMBIENT_AND_DIFFUSE);
    gl::glEnable(GL_COLOR_MATERIAL);
}

}  // namespace

COLORREF ColorRefOf(const GlColor& color) noexcept {
    COLORREF value = 0;
    for (int i = 0; i < 3; ++i) {
        const float scaled = color[i] * 255;
        // Outside the integer range the channel is 0 (a NaN as well).
        const long channel = scaled > -2147483648.0f && scaled < 2147483647.0f ? static_cast<long>(scaled) : 0;
        // Values past 1 wrap instead of clamping: 1.1 gives 280, and 280 & 0xFF is 24, while 0.5
        // gives 127.
        value |= static_cast<COLORREF>(channel & 0xFF) << (8 * i);
    }
    return value;
}

void SetRgb(GlColor& color, COLORREF value) noexcept {
    for (int i = 0; i < 3; ++i) color[i] = static_cast<float>((value >> (8 * i)) & 0xFF) / 255.0f;
}

void ApplyDefaultMaterial() noexcept {
    const FaceMaterial& material = DefaultFaceMaterial;
    if (material.ColorTracking) {
        TrackColor(GL_FRONT_AND_BACK);
    } else {
        gl::glDisable(GL_COLOR_MATERIAL);
        ApplyFixedColors(GL_FRONT_AND_BACK, material);
    }
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.Specular.data());
    gl::glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material.Shininess);
    gl::glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material.Emission.data());
}

void ApplyMaterial(bool enabled, const FaceMaterial& front, const FaceMaterial& back) noexcept {
    if (!enabled) {
        ApplyDefaultMaterial();
        return;
    }
    if (front.ColorTracking && back.ColorTracking) {
        TrackColor(GL_FRONT_AND_BACK);
    } else {
        // glMaterial cannot change a value that is being tracked, so tracking goes off first. At
        // most one face turns it on again below; glColorMaterial keeps a single face setting, so a
        // second call would replace the first, which is why two tracking faces are handled
        // together above.
        gl::glDisable(GL_COLOR_MATERIAL);
        const struct {
            GLenum face;
            const FaceMaterial& material;
        } faces[] = {{GL_FRONT, front}, {GL_BACK, back}};
        for (const auto& f : faces) {
            if (f.material.ColorTracking) {
                TrackColor(f.face);
            } else {
                ApplyFixedColors(f.face, f.material);
            }
        }
    }
    gl::glMaterialfv(GL_FRONT, GL_SPECULAR, front.Specular.data());
    gl::glMaterialfv(GL_BACK, GL_SPECULAR, back.Specular.data());
    gl::glMaterialf(GL_FRONT, GL_SHININESS, front.Shininess);
    gl::glMaterialf(GL_BACK, GL_SHININESS, back.Shininess);
    gl::glMaterialfv(GL_FRONT, GL_EMISSION, front.Emission.data());
    gl::glMaterialfv(GL_BACK, GL_EMISSION, back.Emission.data());
}

// Saving the outer value lets scopes nest, provided they end in reverse order.
PassAlphaScope::PassAlphaScope(float alpha) noexcept : previous_(g_pass_alpha) { g_pass_alpha = alpha; }

PassAlphaScope::~PassAlphaScope() { g_pass_alpha = previous_; }

std::optional<float> PassAlphaScope::Current() noexcept { return g_pass_alpha; }
