// The records of one 3D draw: RenderSettings3D travels with each drawable the draw queues and
// steers how it is drawn; ViewSettings3D describes the whole drawing (background, projection,
// when to start and when to render). Both are shared: a scene entry holds its settings, the
// render context holds the view of the running drawing.
#pragma once

#include "gl/gl_owners.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// A 4x4 matrix in OpenGL's column order.
using GlMatrix = std::array<double, 16>;

struct RenderSettings3D {
    bool Shading = true;
    bool Lighting = true;  // effective only with Shading
    bool Tesselation = false;
    bool HiddenLineRemoval = false;
    bool DrawOutlines = false;
    bool DrawVertices = false;
    float VertexSize = 1.0f;
    // Colour overrides, each present only when read.
    COLORREF MonoColor = 0;
    bool MonoColorSet = false;
    COLORREF OutlineColor = 0;
    bool OutlineColorSet = false;
    COLORREF SurfaceColor = 0;
    bool SurfaceColorSet = false;
    bool SmoothShading = true;
    // Colour primitives draw DrawColor instead of their own.
    bool DrawColorOverride = false;
    COLORREF DrawColor = 0xFFC0C0;
    // Set only when UsePenTable is TRUE.
    Microsoft::WRL::ComPtr<IKqPenTable> PenTable;
    Microsoft::WRL::ComPtr<IKqClippingNative> ClippingObject;
    Microsoft::WRL::ComPtr<IKqLightingNative> LightingObject;
    Microsoft::WRL::ComPtr<IKqMaterialNative> MaterialObject;
    // RenderFlags3D (render3d/gl_state_word.h), computed once the keys are read.
    uint32_t Flags = 0;

    // What an enqueue may change between the drawables of one draw (a part's transparency and
    // colour, its explode matrix): each scene entry keeps its own copy and puts it back here
    // before its drawable is drawn.
    struct EntryState {
        double Transparency = 0.0;  // 0 opaque .. 1 invisible
        COLORREF ColorInUse = 0;    // applied at the start of the entry
        uint32_t PenColorInForce = 0xFFFFFFFF;  // last colour of a pen primitive; none
        std::optional<GlMatrix> ModelView;      // none: identity
        // The longest edge of a NURBS sample in model units, from the drawn block's extents;
        // 0 or less: each curve or surface takes its share of its own control points' box.
        double NurbsSamplingEdge = 0.0;
    };
    EntryState Entry;

    // Open between a NURBS begin marker and its end within one drawable's drawing.
    gl::UniqueNurbsRenderer Nurbs;

    // The flags from the fields; the colour in use becomes the MonoColor value.
    void ComputeFlags() noexcept;
};

struct ViewSettings3D {
    HDC Hdc = nullptr;
    bool StartDrawing = true;  // clear and paint the background at the first use in a drawing
    bool EndDrawing = true;    // render the scene when the outermost drawing ends
    // The destination clip cube after reconciliation with the drawn object; empty at start.
    CUBE ClipCube = {1, -1, 1, -1, 1, -1};
    COLORREF BackColor = 0;
    bool GradientBackground = false;
    long IfcDisplayState = -1;  // all shown
    bool WalkthroughMode = false;
    float TranslationX = 0, TranslationY = 0, TranslationZ = 0;
    float RotationX = 0, RotationY = 0;  // degrees
    // The descriptor the view was read from.
    Microsoft::WRL::ComPtr<IKqDescriptorNative> Descriptor;
};

using RenderSettings3DPtr = std::shared_ptr<RenderSettings3D>;
using ViewSettings3DPtr = std::shared_ptr<ViewSettings3D>;

// An alpha byte for a transparency: held to [0, 1] first, NaN counting as 1 (invisible), then
// the low 8 bits of the truncated product with 255.
uint8_t TransparencyAlpha(double transparency) noexcept;
