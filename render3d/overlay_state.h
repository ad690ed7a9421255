// The state the clip-plane polygons and the light markers are drawn in, over a scene entry's
// own: self-lit through emission, filled, smooth, blended over what is there, without depth
// writes. Everything it changes is pushed first and popped at the end, the blend function and
// the depth mask included, so later transparent entries of the pass blend as before.
#pragma once

class OverlayStateScope {
public:
    // disable_clip_planes: the user clip planes off as well (the light markers).
    explicit OverlayStateScope(bool disable_clip_planes) noexcept;
    OverlayStateScope(const OverlayStateScope&) = delete;
    OverlayStateScope& operator=(const OverlayStateScope&) = delete;
    ~OverlayStateScope();
};
