// RenderTarget and CContext: what a 3D drawing draws into and the OpenGL context that draws it.
//
// One target per output device: the window of a window device context, the bitmap selected
// into a memory device context, or the shared target (device contexts without a window, and
// drawings with a rectangle but no device context). A target keeps one CContext with the
// scene queue of the running drawing. Drawings nest: every GetRenderTarget opens one and every
// EndDrawing closes one; only the outermost end renders the queue and shows it (a BitBlt of
// the target's own DIB section, StretchDIBits onto a device that takes no context, or
// SwapBuffers for a window).
//
// Memory bitmaps render into a 32-bit DIB section of the target's own with a pixel format of
// that bit count whose red is at bit 16 and blue at bit 0. Wine: the other formats of a memory
// device context write the channels in the wrong order, cannot be made current, or write
// nothing and make the next wglCreateContext hang.
//
// Targets whose window or bitmap no longer exists, or whose handle now names a bitmap or
// window of another size, are freed with their DIB section, memory device context and OpenGL
// context the next time a target is looked up, so that drawings into fresh bitmaps do not pile
// targets up. The context and device context current before the outermost drawing opened are
// current again once it has ended.
//
// Process-wide and unguarded: the system draws on one thread at a time.
#pragma once

#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "com/scoped_select.h"
#include "gl/gl_owners.h"
#include "render3d/render_settings.h"
#include "render3d/scene_queue.h"

#include <windows.h>

#include <cstdint>
#include <memory>

class RenderTarget;

class CContext {
public:
    virtual ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;

    SceneQueue& Queue() noexcept { return queue_; }
    HRESULT Enqueue(DrawAble3D* drawable, const RenderSettings3DPtr& settings) noexcept {
        return queue_.Enqueue(drawable, settings);
    }

    // The view of the running drawing, or none; Attach takes view when there is none yet.
    const ViewSettings3DPtr& View() const noexcept { return view_; }
    void AttachView(const ViewSettings3DPtr& view) noexcept {
        if (!view_) view_ = view;
    }
    // Drops the view and the projection made for it, so that the next drawing sets its own (a
    // pick's set-up leaves nothing behind).
    void ForgetView() noexcept {
        view_.reset();
        projection_set_ = false;
    }

    // Makes the context current on the drawing device context; the first time in a drawing
    // also sets the projection and, when the view's StartDrawing is set, paints the background.
    // false when wglMakeCurrent refuses.
    bool MakeCurrent() noexcept;

    // (0, 0, width, height) of the target: also read as x, y, width, height.
    const RECT& Viewport() const noexcept { return viewport_; }
    uint32_t BaseWord() const noexcept { return base_word_; }
    HGLRC Handle() const noexcept { return rc_.Get(); }
    HDC DrawingDc() const noexcept;
    // Contexts of one share group see one another's display lists; a context that shares with
    // none is a group of its own. Never 0, never reused in the process.
    uint64_t ShareGroup() const noexcept { return share_group_; }

    // The context whose MakeCurrent ran last and that is still current on this thread; none
    // when another context (or none) is current.
    static CContext* Current() noexcept;
    // The device context and context of a live context of the share group, to delete lists
    // in; false when every context of the group is gone (and its lists with it).
    static bool FindGroupMember(uint64_t group, HDC* dc, HGLRC* rc) noexcept;

    // The projection of a view on a viewport (left, top, right, bottom), after clearing GL
    // errors: orthographic by the view's clip cube (its Z range padded by one, held to the int
    // range and truncated, doubled around its middle; an empty or flat range gives -1 .. 1), or
    // the walkthrough perspective.
    static void SetProjection(const ViewSettings3D& view, const RECT& viewport) noexcept;
    // The background of a view: a plain clear with BackColor, or the gradient from 2c at the
    // top to c/2 at the bottom. base_word chooses the draw buffer.
    static void DrawBackground(const ViewSettings3D& view, uint32_t base_word) noexcept;

private:
    friend class RenderTarget;
    CContext(RenderTarget& target, uint32_t base_word) noexcept;

    RenderTarget& target_;
    SceneQueue queue_;
    gl::UniqueContext rc_;
    uint64_t share_group_ = 0;
    bool projection_set_ = false;
    uint32_t base_word_;
    ViewSettings3DPtr view_;
    RECT viewport_ = {0, 0, 0, 0};
};

class RenderTarget {
public:
    // Finds or makes the target of dc (rect: the device rectangle when dc is no GDI object)
    // and opens one drawing on it; none for an unsupported device context, or with neither a
    // device context nor a rectangle.
    static RenderTarget* Get(HDC dc, const RECT* rect = nullptr) noexcept;

    // The target's context, made on first use (none when OpenGL gives none; the next drawing
    // tries again). A size change of the target clears its queue.
    CContext* GetContext() noexcept;

    // Closes one drawing. When it was the outermost and end_drawing is set: renders the queue
    // and shows it, then resets projection and view; unset, the scene stays for the next
    // drawing. The outermost end makes the previously current context current again.
    void EndDrawing(bool end_drawing) noexcept;

    // Before something other than the scene draws on the caller's device context within the
    // running drawing (a container's flat children): for DIB targets the background painted so
    // far goes onto the device now, and the outermost end takes the device's picture back
    // under the scene before rendering it, so that both show.
    void ShareDeviceWithFlatDrawing() noexcept;

    const RECT& DeviceRect() const noexcept { return device_rect_; }
    long Width() const noexcept { return device_rect_.right - device_rect_.left; }
    long Height() const noexcept { return device_rect_.bottom - device_rect_.top; }
    bool RendersToDib() const noexcept { return to_dib_; }
    long Nesting() const noexcept { return nesting_; }
    // The device context OpenGL draws on: the own memory device context for DIB targets, the
    // caller's otherwise.
    HDC DrawingDc() const noexcept { return to_dib_ ? memory_dc_.Get() : caller_dc_; }
    // The pixels of the own DIB section (32-bit, bottom-up), or none.
    const uint32_t* DibBits() const noexcept { return bits_; }

    // How many targets the tables hold, and freeing all of them that no drawing holds (a test's
    // and a host's clean-up); the previous context stays current.
    static size_t Count() noexcept;
    static void FreeUnused() noexcept;

private:
    enum class Kind { kWindow, kBitmap, kShared };
    RenderTarget(Kind kind, HANDLE key) noexcept : kind_(kind), key_(key) {}
    friend struct TargetTables;
    friend class CContext;

    // Does the window or bitmap still exist with the target's size?
    bool StillValid() const noexcept;
    bool RebuildDib(long width, long height) noexcept;
    bool SelectPixelFormat() noexcept;
    void Present() noexcept;
    void TakeDevicePicture() noexcept;
    void Free() noexcept;

    Kind kind_;
    HANDLE key_;
    RECT device_rect_ = {0, 0, 0, 0};
    long nesting_ = 0;
    HDC caller_dc_ = nullptr;
    bool to_dib_ = false;
    // A device context that takes no pixel format or context directly: drawn into the own DIB
    // section and stretched onto the device.
    bool stretch_to_device_ = false;
    bool device_shared_ = false;
    com::UniqueDC memory_dc_;
    com::UniqueGdiObj<HBITMAP> dib_;
    com::UniqueSelection dib_selection_;
    uint32_t* bits_ = nullptr;
    long dib_width_ = 0, dib_height_ = 0;
    std::unique_ptr<CContext> context_;
    // What was current when the outermost drawing opened.
    HDC previous_dc_ = nullptr;
    HGLRC previous_rc_ = nullptr;
};

// The sequence of a drawing host (the 3D block's Draw, the container's 3D road): Open finds the
// target and context of a device context, Begin attaches the view (when the context has none)
// and makes the context current, End closes the drawing with the view's EndDrawing flag and
// drops the view. A drawing opened and not ended is closed without rendering when the scope
// ends, so that an early return never leaves a target's nesting count raised.
class Drawing3D {
public:
    Drawing3D() = default;
    Drawing3D(const Drawing3D&) = delete;
    Drawing3D& operator=(const Drawing3D&) = delete;
    ~Drawing3D() { Close(false); }

    // E_FAIL without a target or a context (a target found is closed again).
    HRESULT Open(HDC dc, const RECT* rect = nullptr) noexcept;
    // The view attached when the context has none; the context current.
    void Begin(const ViewSettings3DPtr& view) noexcept;
    // Renders when this is the outermost drawing and the view's EndDrawing is set.
    void End() noexcept { Close(view_ ? view_->EndDrawing : true); }
    // Closes without rendering (an aborted draw).
    void Abandon() noexcept { Close(false); }

    CContext* Context() const noexcept { return context_; }
    RenderTarget* Target() const noexcept { return target_; }

private:
    void Close(bool end_drawing) noexcept;

    RenderTarget* target_ = nullptr;
    CContext* context_ = nullptr;
    ViewSettings3DPtr view_;
};
