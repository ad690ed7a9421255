/*
 * Keeps one drawing surface with its OpenGL context per window or bitmap, plus a shared one for
 * everything else, and reuses them between drawings. A drawing runs from RenderTarget::Get through
 * GetContext, AttachView and MakeCurrent to EndDrawing; Drawing3D wraps that path. Calls nest:
 * each successful Get needs one EndDrawing, and the outermost one renders the queued scene,
 * presents it and makes the earlier context current again. The first MakeCurrent of a drawing also
 * sets the projection and paints the background. The tables, the list of live contexts and the
 * current-context pointer are shared state without locks.
 */
#include "render3d/render_target.h"

#include "com/hr.h"
#include "render3d/gl_state_word.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <new>
#include <vector>

namespace {

// The live contexts, for finding a context of a share group to delete lists in.
std::vector<CContext*>& LiveContexts() {
    static std::vector<CContext*> live;
    return live;
}
CContext* g_current = nullptr;
uint64_t g_next_group = 1;

// z held to the int range and truncated toward zero; a NaN gives 0.
long TruncatedDepth(double z) noexcept {
    // Has to come before the clamp, which lets a NaN through, and converting a NaN to an integer
    // is undefined. Otherwise 11.7 gives 11, and 1e12 gives 2147483647.
    if (std::isnan(z)) return 0;
    return static_cast<long>(std::clamp(z, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// One further from 0: +1 for a non-negative difference, -1 for a negative one.
float Widened(long difference) noexcept {
    // Keeps the aspect ratio's divisor away from 0: a height of 0 counts as 1, and 640 by 480
    // becomes 641 / 481.
    return static_cast<float>(difference >= 0 ? difference + 1 : difference - 1);
}

}  // namespace

// --- CContext ---

CContext::CContext(RenderTarget& target, uint32_t base_word) noexcept : target_(target), base_word_(base_word) {}

CContext::~CContext() {
    // The queue is emptied while this context is still listed and its handle still exists, so
    // entries are released before the context they were queued in goes away.
    queue_.Clear();
    auto& live = LiveContexts();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (g_current == this) g_current = nullptr;
    // The context is released from the thread before rc_ goes, so that no handle about to be freed
    // stays current.
    if (rc_ && gl::wglGetCurrentContext() == rc_.Get()) gl::wglMakeCurrent(nullptr, nullptr);
}

HDC CContext::DrawingDc() const noexcept { return target_.DrawingDc(); }

CContext* CContext::Current() noexcept {
    // EndDrawing and Free switch contexts through wglMakeCurrent without touching g_current, so
    // the pointer counts only while its handle really is the thread's current one.
    if (g_current == nullptr || !g_current->rc_ || gl::wglGetCurrentContext() != g_current->rc_.Get()) return nullptr;
    return g_current;
}

bool CContext::FindGroupMember(uint64_t group, HDC* dc, HGLRC* rc) noexcept {
    // Contexts of one group share their display lists, so whichever member is found first will do.
    // On false, dc and rc are left as they were.
    for (CContext* context : LiveContexts()) {
        if (context->share_group_ == group && context->rc_) {
            *dc = context->DrawingDc();
            *rc = context->rc_.Get();
            return true;
        }
    }
    return false;
}

bool CContext::MakeCurrent() noexcept {
    if (!gl::wglMakeCurrent(DrawingDc(), rc_.Get())) return false;
    g_current = this;
    // Runs once until projection_set_ is cleared again, by a rendering EndDrawing or a change of
    // size. A nested MakeCurrent therefore does not wipe what the drawing has done so far.
    if (!projection_set_) {
        static const ViewSettings3D kDefaultView;
        const ViewSettings3D& view = view_ ? *view_ : kDefaultView;
        SetProjection(view, viewport_);
        if (view.StartDrawing) DrawBackground(view, base_word_);
        projection_set_ = true;
    }
    return true;
}

void CContext::SetProjection(const ViewSettings3D& view, const RECT& viewport) noexcept {
    ClearGlErrors();
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    // GetContext stores the viewport with left and top 0, so right and bottom serve as width and
    // height here.
    gl::glViewport(viewport.left, 0, viewport.right, viewport.bottom);
    if (!view.WalkthroughMode) {
        long z0 = TruncatedDepth(view.ClipCube.minZ - 1);
        long z1 = TruncatedDepth(view.ClipCube.maxZ + 1);
        if (z0 >= z1) {
            // An empty clip cube: a depth range all the same, so that near never equals far.
            z0 = -1;
            z1 = 1;
        }
        // The depth range is doubled about its centre. For minZ 0 and maxZ 10, z0 is -1, z1 is 11
        // and c is 5, so near becomes -17 and far 7: z from -7 to 17 is visible, with the greatest
        // z nearest to the viewer. Passing bottom before top makes y grow downwards, as in device
        // coordinates.
        const double c = (static_cast<double>(z0) + z1) / 2;
        gl::glOrtho(viewport.left, viewport.right, viewport.bottom, viewport.top, -((z1 - c) * 2 + c),
                    -((z0 - c) * 2 + c));
        return;
    }
    // Applied ahead of the perspective, this turns the finished picture's y axis over. The
    // rotations and the translation that follow are part of the projection matrix too, so the
    // modelview stays free for the drawables.
    gl::glScalef(1, -1, 1);
    const float aspect = Widened(viewport.right - viewport.left) / Widened(viewport.bottom - viewport.top);
    gl::gluPerspective(45, aspect, 1, 1000);
    gl::glRotatef(view.RotationX, 1, 0, 0);
    gl::glRotatef(view.RotationY, 0, 1, 0);
    gl::glTranslatef(view.TranslationX, view.TranslationY, view.TranslationZ);
}

void CContext::DrawBackground(const ViewSettings3D& view, uint32_t base_word) noexcept {
    ClearGlErrors();
    const float r = GetRValue(view.BackColor) / 255.0f;
    const float g = GetGValue(view.BackColor) / 255.0f;
    const float b = GetBValue(view.BackColor) / 255.0f;
    // A DIB section is drawn with a single buffer, so its picture goes to the front one.
    const GLenum buffer = (base_word & kStateDoubleBuffer) ? GL_BACK : GL_FRONT;
    if (!view.GradientBackground) {
        gl::glClearColor(r, g, b, 1);
        gl::glDrawBuffer(buffer);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    gl::glDrawBuffer(buffer);
    const bool lighting = gl::glIsEnabled(GL_LIGHTING) != GL_FALSE;
    // Lighting, polygon mode and depth test would each alter the gradient polygon. Each is noted
    // first and put back at the end, because the context lives on for the scene.
    if (lighting) gl::glDisable(GL_LIGHTING);
    GLint polygon_modes[2] = {GL_FILL, GL_FILL};
    gl::glGetIntegerv(GL_POLYGON_MODE, polygon_modes);
    gl::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const bool depth = gl::glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    if (depth) gl::glDisable(GL_DEPTH_TEST);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint matrix_mode = GL_MODELVIEW;
    gl::glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_PROJECTION);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    GLint shade_model = GL_SMOOTH;
    gl::glGetIntegerv(GL_SHADE_MODEL, &shade_model);
    gl::glShadeModel(GL_SMOOTH);
    gl::glBegin(GL_POLYGON);
    // The gradient runs from twice the background colour at the top to half of it at the bottom: a
    // component of 100 goes from 200 to 50, while 200 is cut to 255 at the top. With both matrices
    // at identity, the corners at -1 and 1 fill the viewport.
    gl::glColor3f(2 * r, 2 * g, 2 * b);
    gl::glVertex2d(-1, 1);
    gl::glVertex2d(1, 1);
    gl::glColor3f(r / 2, g / 2, b / 2);
    gl::glVertex2d(1, -1);
    gl::glVertex2d(-1, -1);
    gl::glEnd();
    gl::glShadeModel(static_cast<GLenum>(shade_model));
    // The projection is still the current mode here, so its stack is popped first and the
    // modelview's after the switch.
    gl::glPopMatrix();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPopMatrix();
    gl::glMatrixMode(static_cast<GLenum>(matrix_mode));
    gl::glPolygonMode(GL_FRONT, static_cast<GLenum>(polygon_modes[0]));
    gl::glPolygonMode(GL_BACK, static_cast<GLenum>(polygon_modes[1]));
    if (depth) gl::glEnable(GL_DEPTH_TEST);
    if (lighting) gl::glEnable(GL_LIGHTING);
    gl::glClear(GL_DEPTH_BUFFER_BIT);
}

// --- RenderTarget ---

struct TargetTables {
    std::map<HWND, std::unique_ptr<RenderTarget>> windows;
    std::map<HBITMAP, std::unique_ptr<RenderTarget>> bitmaps;
    std::unique_ptr<RenderTarget> shared;

    // Never destroyed: freeing contexts while the process ends would call into OpenGL after
    // it may have gone.
    static TargetTables& Get() {
        static TargetTables* tables = new TargetTables;
        return *tables;
    }

    // Frees the targets no drawing holds whose window or bitmap is gone or changed size.
    template <class Map>
    static void Sweep(Map& map, bool all) noexcept {
        for (auto it = map.begin(); it != map.end();) {
            // Get creates the map slot before the target, so a failed allocation leaves an empty
            // slot, which is dropped here.
            if (!it->second) {
                it = map.erase(it);
                continue;
            }
            RenderTarget& target = *it->second;
            // A target inside a drawing is kept even when its window or bitmap is gone, since
            // callers still hold a pointer to it. With all set, valid targets go as well.
            if (target.nesting_ == 0 && (all || !target.StillValid())) {
                target.Free();
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    }
};

bool RenderTarget::StillValid() const noexcept {
    switch (kind_) {
    case Kind::kWindow:
        return IsWindow(static_cast<HWND>(key_)) != FALSE;
    case Kind::kBitmap: {
        // The handle may have been deleted, or reused for another kind of object or another size,
        // so kind and size are both compared.
        if (GetObjectType(key_) != OBJ_BITMAP) return false;
        BITMAP bm{};
        if (GetObjectW(key_, sizeof bm, &bm) == 0) return false;
        return bm.bmWidth == Width() && bm.bmHeight == Height();
    }
    case Kind::kShared:
        return true;
    }
    return true;
}

RenderTarget* RenderTarget::Get(HDC dc, const RECT* rect) noexcept {
    try {
        TargetTables& tables = TargetTables::Get();
        // Sweeping comes before the lookup, so a handle that now names a bitmap of another size
        // finds no outdated target.
        TargetTables::Sweep(tables.windows, false);
        TargetTables::Sweep(tables.bitmaps, false);

        const DWORD type = dc != nullptr ? GetObjectType(dc) : 0;
        std::unique_ptr<RenderTarget>* slot = nullptr;
        Kind kind = Kind::kShared;
        HANDLE key = nullptr;
        RECT device = {0, 0, 0, 0};
        bool to_dib = false;
        // Type 0 stands for a null dc and also for a handle GDI does not recognise. Both draw into
        // the shared DIB section at the size of rect, and dc is set to null so that Present copies
        // nothing.
        if (type == 0) {
            if (rect == nullptr) return nullptr;
            slot = &tables.shared;
            device = *rect;
            to_dib = true;
            dc = nullptr;
        } else if (type == OBJ_DC) {
            if (HWND window = WindowFromDC(dc)) {
                slot = &tables.windows[window];
                kind = Kind::kWindow;
                key = window;
                if (!GetClientRect(window, &device)) device = {0, 0, 0, 0};
            } else {
                // A device context without a window, such as a printer's, takes its size in pixels
                // from the device.
                slot = &tables.shared;
                device = {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
            }
        } else if (type == OBJ_MEMDC) {
            HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
            BITMAP bm{};
            if (bitmap == nullptr || GetObjectW(bitmap, sizeof bm, &bm) == 0) return nullptr;
            slot = &tables.bitmaps[bitmap];
            kind = Kind::kBitmap;
            key = bitmap;
            device = {0, 0, bm.bmWidth, bm.bmHeight};
            to_dib = true;
        } else {
            return nullptr;
        }

        if (!*slot) {
            slot->reset(new (std::nothrow) RenderTarget(kind, key));
            if (!*slot) return nullptr;
        }
        RenderTarget& target = **slot;
        if (target.nesting_ == 0) {
            // The shared target serves devices of several kinds: a change of road, or a new
            // device context drawn directly, needs a context of its own.
            const bool road_changed = target.kind_ == Kind::kShared && target.context_ &&
                                      (to_dib != (target.to_dib_ && !target.stretch_to_device_) ||
                                       (!to_dib && dc != target.caller_dc_));
            if (road_changed) target.Free();
            // Without a context to keep, the fallback is forgotten and GetContext tries the device
            // directly again.
            if (target.kind_ == Kind::kShared && (road_changed || !target.context_)) target.stretch_to_device_ = false;
            // Recorded at the outermost Get only; a nested one would note this target's own
            // context. It follows Free, which may have ended the context that was current.
            target.previous_dc_ = gl::wglGetCurrentDC();
            target.previous_rc_ = gl::wglGetCurrentContext();
        }
        target.to_dib_ = to_dib || target.stretch_to_device_;
        target.caller_dc_ = dc;
        // Worked out before device_rect_ takes the new size, or the change would go unnoticed.
        const bool resized = device.right - device.left != target.Width() || device.bottom - device.top != target.Height();
        target.device_rect_ = device;
        if (target.to_dib_ && (resized || !target.dib_)) {
            // A new size needs a new DIB section, and a new context on a new memory device
            // context with it.
            target.context_.reset();
            if (!target.RebuildDib(target.Width(), target.Height())) target.to_dib_ = to_dib;
        }
        // Counted on success only, so a caller that got null must not call EndDrawing.
        ++target.nesting_;
        return &target;
    } catch (...) {
        return nullptr;
    }
}

bool RenderTarget::RebuildDib(long width, long height) noexcept {
    // The old bitmap leaves the old memory device context before either is replaced; a bitmap that
    // is still selected cannot be deleted.
    dib_selection_.Reset();
    dib_.Reset();
    bits_ = nullptr;
    memory_dc_.Reset(CreateCompatibleDC(nullptr));
    if (!memory_dc_) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(width, 1L);
    // A positive height stores the bottom row first, the row order OpenGL uses, so glDrawPixels
    // can read bits_ directly. The minimum of 1 is there because CreateDIBSection refuses an empty
    // size.
    info.bmiHeader.biHeight = std::max(height, 1L);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_.Reset(CreateDIBSection(memory_dc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib_) return false;
    const HGDIOBJ previous = SelectObject(memory_dc_.Get(), dib_.Get());
    if (previous == nullptr || previous == HGDI_ERROR) {
        dib_.Reset();
        return false;
    }
    dib_selection_.Reset(previous, com::SelectBack{memory_dc_.Get()});
    bits_ = static_cast<uint32_t*>(bits);
    dib_width_ = info.bmiHeader.biWidth;
    dib_height_ = info.bmiHeader.biHeight;
    return true;
}

bool RenderTarget::SelectPixelFormat() noexcept {
    const HDC dc = DrawingDc();
    if (dc == nullptr) return false;
    if (to_dib_) {
        // The 32-bit formats of the DIB section's bit count first, then 24 colour bits with
        // alpha, each with red at bit 16 and blue at bit 0 and a depth buffer.
        PIXELFORMATDESCRIPTOR pfd{};
        // The return value is the highest format index; indexes start at 1, and 0 means failure,
        // in which case the loops do not run.
        const int count = gl::DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
        for (int colour_bits : {32, 24}) {
            for (int i = 1; i <= count; ++i) {
                if (gl::DescribePixelFormat(dc, i, sizeof pfd, &pfd) == 0) continue;
                const DWORD wanted = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP;
                if ((pfd.dwFlags & wanted) == wanted && pfd.iPixelType == PFD_TYPE_RGBA &&
                    pfd.cColorBits == colour_bits && pfd.cRedShift == 16 && pfd.cBlueShift == 0 &&
                    pfd.cDepthBits >= 16) {
                    // The first match decides: if it cannot be set, no other format is tried.
                    return gl::SetPixelFormat(dc, i, &pfd) != FALSE;
                }
            }
        }
        return false;
    }
    // Windows lets a window's pixel format be set only once, so one that is already there has to
    // be accepted.
    if (gl::GetPixelFormat(dc) != 0) return true;  // a window keeps the format it was given
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cAccumBits = 8;
    pfd.cDepthBits = 16;
    pfd.cStencilBits = 8;
    pfd.cAuxBuffers = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = gl::ChoosePixelFormat(dc, &pfd);
    return format != 0 && gl::SetPixelFormat(dc, format, &pfd) != FALSE;
}

CContext* RenderTarget::GetContext() noexcept {
    if (!context_) {
        // Noted before anything new is made, as the partner for sharing display lists.
        const HGLRC remembered = gl::wglGetCurrentContext();
        const CContext* remembered_ours = CContext::Current();
        std::unique_ptr<CContext> context(new (std::nothrow) CContext(*this, to_dib_ ? 0 : kStateDoubleBuffer));
        if (!context) return nullptr;
        bool made = SelectPixelFormat();
        if (made) context->rc_.Reset(gl::wglCreateContext(DrawingDc()));
        if (!context->rc_ && kind_ == Kind::kShared && !to_dib_ && caller_dc_ != nullptr) {
            // A printer or display device context that takes no context: draw into a DIB
            // section of the device's size and stretch it onto the device.
            stretch_to_device_ = true;
            to_dib_ = true;
            // The DIB section has no back buffer, so the double-buffer bit set at construction has
            // to go.
            context->base_word_ = 0;
            if (RebuildDib(Width(), Height()) && SelectPixelFormat()) context->rc_.Reset(gl::wglCreateContext(DrawingDc()));
        }
        if (!context->rc_) {
            // Both flags go back, so a later call tries the device directly again and not a DIB
            // section that failed.
            if (stretch_to_device_) {
                stretch_to_device_ = false;
                to_dib_ = false;
            }
            return nullptr;
        }
        // wglShareLists wants the new context without lists of its own, so sharing comes right
        // after creation. A context of ours passes on its group number; a foreign one, or a failed
        // share, starts a new group.
        if (remembered != nullptr && gl::wglShareLists(remembered, context->rc_.Get())) {
            context->share_group_ = remembered_ours != nullptr ? remembered_ours->share_group_ : g_next_group++;
        } else {
            context->share_group_ = g_next_group++;
        }
        try {
            LiveContexts().push_back(context.get());
        } catch (...) {
            return nullptr;
        }
        // Stored last: on each earlier return the local pointer frees the unfinished context, and
        // context_ stays null for the next try.
        context_ = std::move(context);
    }
    // Holds after a change of size. Entries queued for the old size are dropped, and the next
    // MakeCurrent sets the projection and paints the background again.
    if (context_->viewport_.right != Width() || context_->viewport_.bottom != Height()) {
        context_->queue_.Clear();
        context_->viewport_ = {0, 0, Width(), Height()};
        context_->projection_set_ = false;
    }
    return context_.get();
}

void RenderTarget::Present() noexcept {
    if (to_dib_) {
        // GDI reads the section's memory directly, so every OpenGL command has to be finished
        // first. Without a caller's device context the picture simply stays in the section.
        gl::glFinish();
        if (caller_dc_ == nullptr) return;
        if (stretch_to_device_) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = dib_width_;
            info.bmiHeader.biHeight = dib_height_;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            StretchDIBits(caller_dc_, 0, 0, Width(), Height(), 0, 0, Width(), Height(), bits_, &info, DIB_RGB_COLORS,
                          SRCCOPY);
        } else {
            BitBlt(caller_dc_, 0, 0, Width(), Height(), memory_dc_.Get(), 0, 0, SRCCOPY);
        }
        return;
    }
    gl::glFlush();
    gl::SwapBuffers(caller_dc_);
}

void RenderTarget::ShareDeviceWithFlatDrawing() noexcept {
    // Puts the picture so far onto the device, so that flat drawing made there lands on top of the
    // background. device_shared_ keeps a second call from copying over that drawing, and makes a
    // rendering EndDrawing fetch the result back.
    if (!to_dib_ || stretch_to_device_ || device_shared_ || !context_ || caller_dc_ == nullptr) return;
    if (!context_->MakeCurrent()) return;
    gl::glFinish();
    BitBlt(caller_dc_, 0, 0, Width(), Height(), memory_dc_.Get(), 0, 0, SRCCOPY);
    device_shared_ = true;
}

void RenderTarget::TakeDevicePicture() noexcept {
    // The device's picture through the own DIB section into the colour buffer, under the
    // scene: the depth buffer stays as the background left it.
    gl::glFinish();
    BitBlt(memory_dc_.Get(), 0, 0, Width(), Height(), caller_dc_, 0, 0, SRCCOPY);
    // GDI batches its calls; without the flush, bits_ could be read before the copy has arrived.
    GdiFlush();
    GLint matrix_mode = GL_MODELVIEW;
    gl::glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
    gl::glMatrixMode(GL_PROJECTION);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    const bool depth = gl::glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    if (depth) gl::glDisable(GL_DEPTH_TEST);
    gl::glDepthMask(GL_FALSE);
    // With both matrices at identity this is the lower left corner, where the bottom-up rows of
    // the section begin.
    gl::glRasterPos2i(-1, -1);
    // BGRA is the byte order of a 32-bit BI_RGB section, and its rows need no padding, so the
    // pixels go over unchanged.
    gl::glDrawPixels(dib_width_, dib_height_, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bits_);
    gl::glDepthMask(GL_TRUE);
    if (depth) gl::glEnable(GL_DEPTH_TEST);
    gl::glPopMatrix();
    gl::glMatrixMode(GL_PROJECTION);
    gl::glPopMatrix();
    gl::glMatrixMode(static_cast<GLenum>(matrix_mode));
}

void RenderTarget::EndDrawing(bool end_drawing) noexcept {
    if (nesting_ > 0) --nesting_;
    // Inner drawings end here; their queued entries wait for the outermost one to render them.
    if (nesting_ != 0) return;
    if (end_drawing && context_) {
        if (!to_dib_) context_->base_word_ |= kStateDoubleBuffer;
        // MakeCurrent comes first because it may still paint the background, which would otherwise
        // cover the picture taken from the device.
        if (device_shared_ && context_->MakeCurrent()) TakeDevicePicture();
        device_shared_ = false;
        if (context_->MakeCurrent()) {
            // Nothing is copied or swapped unless RenderScene answers true.
            if (context_->queue_.RenderScene(context_->base_word_)) Present();
        } else {
            // The entries belong to this drawing and must not turn up in the next one.
            context_->queue_.Clear();
        }
        // Makes the next drawing set its own projection and background, and lets go of this
        // drawing's view.
        context_->projection_set_ = false;
        context_->view_.reset();
    }
    // The device context is compared too, since one OpenGL context can be current on different
    // ones. If none was current before, the call with nulls releases this target's.
    if (gl::wglGetCurrentContext() != previous_rc_ || (previous_rc_ != nullptr && gl::wglGetCurrentDC() != previous_dc_)) {
        gl::wglMakeCurrent(previous_rc_ != nullptr ? previous_dc_ : nullptr, previous_rc_);
    }
}

void RenderTarget::Free() noexcept {
    const HGLRC current = gl::wglGetCurrentContext();
    const HDC current_dc = gl::wglGetCurrentDC();
    // Decided before the reset, after which the handle is gone. If another context was current, it
    // is made current again should the clean-up have changed that; the target's own is not brought
    // back.
    const bool ours_current = context_ && current == context_->Handle();
    context_.reset();
    if (!ours_current && current != nullptr && gl::wglGetCurrentContext() != current) gl::wglMakeCurrent(current_dc, current);
    // The context has already gone, so the bitmap can be deselected and freed, and the memory
    // device context last of all.
    dib_selection_.Reset();
    dib_.Reset();
    bits_ = nullptr;
    memory_dc_.Reset();
}

size_t RenderTarget::Count() noexcept {
    TargetTables& tables = TargetTables::Get();
    return tables.windows.size() + tables.bitmaps.size() + (tables.shared ? 1 : 0);
}

void RenderTarget::FreeUnused() noexcept {
    TargetTables& tables = TargetTables::Get();
    TargetTables::Sweep(tables.windows, true);
    TargetTables::Sweep(tables.bitmaps, true);
    // The shared target is outside the two maps, so the sweeps do not reach it. Like the others,
    // it stays while a drawing holds it.
    if (tables.shared && tables.shared->nesting_ == 0) {
        tables.shared->Free();
        tables.shared.reset();
    }
}

// --- Drawing3D ---

HRESULT Drawing3D::Open(HDC dc, const RECT* rect) noexcept {
    // Ends a drawing still open from an earlier Open, without rendering, so its nesting count is
    // given back.
    Close(false);
    RenderTarget* target = RenderTarget::Get(dc, rect);
    RETURN_HR_IF_NULL(E_FAIL, target);
    // Stored before the context is asked for: if that fails, Close still finds the target and ends
    // the drawing Get began.
    target_ = target;
    context_ = target->GetContext();
    RETURN_HR_IF_NULL(E_FAIL, context_);
    return S_OK;
}

void Drawing3D::Begin(const ViewSettings3DPtr& view) noexcept {
    view_ = view;
    if (context_ == nullptr) return;
    // Attached before MakeCurrent, which reads the view for the projection and the background.
    context_->AttachView(view);
    context_->MakeCurrent();
}

void Drawing3D::Close(bool end_drawing) noexcept {
    // The member is cleared before EndDrawing runs, so a second Close finds null and does not
    // lower the nesting count again.
    RenderTarget* target = std::exchange(target_, nullptr);
    view_.reset();
    if (target != nullptr) target->EndDrawing(end_drawing);
}
