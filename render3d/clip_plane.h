// One user clip plane, how a clipping object's planes are put into OpenGL, and how they are
// shown: the polygon where a plane cuts a box (the tracer) in a colour that stands out against
// the background (the contrast rule). The tracer and the contrast rule are plain functions.
#pragma once

#include "gl/gl_table.h"
#include "morvelane.h"

#include <array>
#include <cstdint>

struct ClipPlane {
    bool Visible = false;
    // Red, green, blue in the low three bytes; a high byte that is not 0 is a contrast amount.
    uint32_t Color = 0x1F808080;
    double Transparency = 0.75;  // 0 opaque .. 1 invisible, for showing the plane
    uint32_t CoordinateSpace = KQ_COORDINATE_MODEL;
    // A x + B y + C z + D = 0; points where the left side is not negative stay visible.
    double A = 0, B = 0, C = 0, D = 0;
    bool Enabled = false;

    // Enabled: glClipPlane and glEnable of plane (GL_CLIP_PLANE0 + n); else glDisable.
    void Apply(GLenum plane) const noexcept;
    // The plane's polygon in cube, self-coloured with its contrast colour against background
    // (a COLORREF), with its own clip plane off while it is drawn. Only for a visible plane.
    void DrawPolygon(GLenum plane, const CUBE& cube, COLORREF background) const noexcept;
};

inline constexpr int kMaxClipPlanes = 6;

// glDisable of GL_CLIP_PLANE0 .. GL_CLIP_PLANE5.
void DisableClipPlanes() noexcept;

// The colour a plane is shown in: r, g, b and the transparency, lowered by the contrast rule
// when the colour carries a contrast amount.
struct PlaneShade {
    float Red, Green, Blue;
    double Transparency;
};
PlaneShade ContrastShade(uint32_t color, double transparency, COLORREF background) noexcept;

// Where the plane a x + b y + c z + d = 0 cuts the box: at most six points in boundary order,
// found by walking the box's faces from edge to crossed edge. Returns the number of points.
int TraceClipPolygon(double a, double b, double c, double d, const CUBE& cube, double points[6][3]) noexcept;

// The state of a clipping object, as its Process and Visualize put it into OpenGL.
struct ClippingState {
    bool ClippingEnabled = true;
    std::array<ClipPlane, kMaxClipPlanes> Planes{};
};

// Process: every plane off when disabled; else the MODEL planes under the current modelview,
// then the DEVICE planes (when there are any) under an identity modelview.
void ApplyClipPlanes(const ClippingState& state) noexcept;
// Visualize: the visible MODEL planes in the descriptor's source cube, then the visible DEVICE
// planes in its destination cube under an identity modelview, against the descriptor's
// "BackColor"; the state it changes is put back afterwards.
void DrawClipPlanes(const ClippingState& state, IKqDescriptorNative* descriptor) noexcept;
