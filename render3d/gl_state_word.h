// The OpenGL state word: one 32-bit word per scene entry that says how its drawable is drawn,
// made from the render flags of its settings, limited by the drawable's state mask, and put
// into OpenGL before the drawable draws. Plain functions, tested as tables.
#pragma once

#include <cstdint>

// RenderFlags3D: what the render settings asked for, computed once when they are read.
inline constexpr uint32_t kRenderShading = 0x1;
inline constexpr uint32_t kRenderLit = 0x2;  // Lighting with Shading
inline constexpr uint32_t kRenderTesselation = 0x4;
inline constexpr uint32_t kRenderHiddenLineRemoval = 0x8;
inline constexpr uint32_t kRenderDrawOutlines = 0x10;
inline constexpr uint32_t kRenderDrawVertices = 0x20;
inline constexpr uint32_t kRenderMonoColor = 0x40;  // also set when an outline or surface colour is applied
inline constexpr uint32_t kRenderOutlineColor = 0x80;
inline constexpr uint32_t kRenderSurfaceColor = 0x100;
inline constexpr uint32_t kRenderAllLayers = 0x200;  // always
inline constexpr uint32_t kRenderDepthOnly = 0x1000;  // only in the hidden-line pass's forced flags
inline constexpr uint32_t kRenderSmoothShading = 0x10000;

// RenderPass3D: the passes an entry is drawn in.
inline constexpr uint32_t RENDER_PASS_HIDDEN_LINE = 0x1000;
inline constexpr uint32_t RENDER_PASS_OPAQUE = 0x2000;
inline constexpr uint32_t RENDER_PASS_TRANSPARENT = 0x4000;

// GlStateWord bits.
inline constexpr uint32_t kStateColorSkip = 0x10;         // colour primitives do nothing
inline constexpr uint32_t kStateDrawBuffer = 0x100;       // colour writes on (else GL_NONE)
inline constexpr uint32_t kStateDepthWrite = 0x200;
inline constexpr uint32_t kStateDoubleBuffer = 0x400;     // the target's: GL_BACK, else GL_FRONT
inline constexpr uint32_t kStateSmooth = 0x1000;          // GL_SMOOTH, else GL_FLAT
inline constexpr uint32_t kStateFilledArrays = 0x10000;   // surfaces draw their filled arrays
inline constexpr uint32_t kStateLineMode = 0x20000;       // polygon mode GL_LINE
inline constexpr uint32_t kStateVertexArray = 0x40000;
inline constexpr uint32_t kStateColorArray = 0x80000;
inline constexpr uint32_t kStateNormalArray = 0x100000;
inline constexpr uint32_t kStateOutlineStrip = 0x400000;  // surfaces also draw a GL_LINE_STRIP
inline constexpr uint32_t kStatePoints = 0x800000;        // surfaces also draw GL_POINTS
inline constexpr uint32_t kStateLighting = 0x08000000;
inline constexpr uint32_t kStateCullBack = 0x10000000;
inline constexpr uint32_t kStateFillMode = 0x20000000;    // polygon mode GL_FILL (without 0x20000)
inline constexpr uint32_t kStatePolygonOffset = 0x40000000;

// The bits a drawable's state mask decides (the others always pass), and the masks of the
// drawables: a 3D block (plus kStateLighting once it holds a surface), a part, the box and the
// clip-plane drawables.
inline constexpr uint32_t kStateMaskDecided = 0xA8340000;
inline constexpr uint32_t kStateMaskBlock = 0xA0140000;
inline constexpr uint32_t kStateMaskPart = 0xA8140000;
inline constexpr uint32_t kStateMaskBox = 0xA0040000;

// The word for render flags.
constexpr uint32_t RenderFlagsToStateWord(uint32_t flags) noexcept {
    const bool depth_only = (flags & kRenderDepthOnly) != 0;
    const bool lit = (flags & kRenderLit) != 0;
    const bool outlines = (flags & kRenderDrawOutlines) != 0;
    const bool vertices = (flags & kRenderDrawVertices) != 0;
    uint32_t word = kStateVertexArray | kStateDepthWrite;
    word |= depth_only ? kStatePolygonOffset : kStateDrawBuffer;
    if (lit && !depth_only) word |= kStateLighting | kStateNormalArray;
    if (!outlines && !vertices) word |= kStateFilledArrays;
    if (vertices) word |= kStatePoints;
    if (outlines) word |= kStateOutlineStrip;
    if (flags & kRenderSmoothShading) word |= kStateSmooth;
    word |= (flags & kRenderShading) ? kStateFillMode : kStateLineMode;
    if (flags & (kRenderMonoColor | kRenderOutlineColor | kRenderSurfaceColor)) word |= kStateColorSkip;
    return word;
}


// The word an entry is drawn with: (the context's base word OR the pass's word) limited by the
// drawable's mask.
constexpr uint32_t EffectiveStateWord(uint32_t base, uint32_t pass_word, uint32_t mask) noexcept {
    return (base | pass_word) & (mask | ~kStateMaskDecided);
}

// The forced word of the hidden-line pass: the depth buffer only (0x60050210).
inline constexpr uint32_t kHiddenLineWord = RenderFlagsToStateWord(kRenderDepthOnly | kRenderMonoColor | kRenderShading);

// Puts a word into the current context: client arrays, polygon mode (GL_LINE, else GL_FILL,
// else as it was), culling, draw buffer, depth writes, polygon offset, shade model.
void ApplyGlStateWord(uint32_t word) noexcept;

// glEnd, then glGetError until it answers no error, at most 26 reads.
void ClearGlErrors() noexcept;
