// The 3D road of a container's Draw, for containers whose extents are 3D: a drawing opened on
// the render target of the caller's device context before the children draw (so that their own
// ends only close nested drawings), and after them the crop and media cubes and the clipping
// planes queued, the drawing ended (which renders the whole scene when it is the outermost one)
// and the context's viewport kept for picking.
#pragma once

#include "render3d/render_target.h"
#include "scene/kq_container.h"

class Container3DDrawing {
public:
    Container3DDrawing() = default;
    Container3DDrawing(const Container3DDrawing&) = delete;
    Container3DDrawing& operator=(const Container3DDrawing&) = delete;

    // View settings, target and context of device, the view attached, the context current, the
    // render settings. E_FAIL without a target or context; the view's or settings' failure.
    HRESULT Begin(CKqContainer& container, IDispatch* draw_info, HDC device) noexcept;
    // Before a child without 3D extents draws on the device: see
    // RenderTarget::ShareDeviceWithFlatDrawing.
    void BeforeFlatChild() noexcept;
    // The frames this container owns and the clipping planes queued, the drawing ended, and
    // the viewport kept in the container's LastViewport3D.
    void End(CKqContainer& container, IDispatch* draw_info, const ExtentSettings& extents, bool owns_frames) noexcept;

private:
    // A drawing still open (Draw left early) is closed without rendering.
    Drawing3D drawing_;
    RenderSettings3DPtr settings_;
};
