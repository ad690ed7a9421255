/*
 * Holds drawables with a snapshot of their settings and replays them pass by pass, setting colour,
 * matrix, material, clip planes, lighting and state word before each Draw. Enqueue decides which
 * passes an entry takes part in; RenderScene runs the passes in a fixed order and leaves the queue
 * empty whatever the outcome. All live queues form one process-wide list, through which the
 * destructor of a drawable reaches the entries that still point to it.
 */
#include "render3d/scene_queue.h"

#include "render3d/clip_plane.h"
#include "render3d/face_material.h"
#include "render3d/gl_state_word.h"
#include "render3d/light_source.h"

#include <optional>

namespace {
SceneQueue* g_first_queue = nullptr;
}  // namespace

DrawAble3D::~DrawAble3D() { SceneQueue::ForgetEverywhere(this); }

SceneQueue::SceneQueue() noexcept : next_(g_first_queue) {
    if (next_ != nullptr) next_->previous_ = this;
    g_first_queue = this;
}

SceneQueue::~SceneQueue() {
    Clear();
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        g_first_queue = next_;
    }
    if (next_ != nullptr) next_->previous_ = previous_;
}

void SceneQueue::ForgetEverywhere(const DrawAble3D* drawable) noexcept {
    // Entries are set to null rather than erased, because erasing would shift the vector under a
    // RenderPass that is walking it; RenderPass and Clear test for the null.
    for (SceneQueue* queue = g_first_queue; queue != nullptr; queue = queue->next_) {
        for (SceneEntry& entry : queue->entries_) {
            if (entry.Drawable == drawable) entry.Drawable = nullptr;
        }
    }
}

uint32_t SceneQueue::PassesOf(const RenderSettings3D& settings) noexcept {
    const double t = settings.Entry.Transparency;
    uint32_t passes = t != 0 ? RENDER_PASS_TRANSPARENT : RENDER_PASS_OPAQUE;  // a NaN is not 0
    // This bit is added to the first one: transparency 0.4 with hidden-line removal and no shading
    // gives both the hidden-line and the transparent pass.
    if ((settings.Flags & kRenderHiddenLineRemoval) && !(settings.Flags & kRenderShading)) {
        passes |= RENDER_PASS_HIDDEN_LINE;
    }
    return passes;
}

// Except for a null drawable, a failure has already discarded the drawable, which for a Cube means
// deleted, so the caller must not touch it again.
HRESULT SceneQueue::Enqueue(DrawAble3D* drawable, const RenderSettings3DPtr& settings) noexcept {
    if (drawable == nullptr) return E_POINTER;
    if (!settings) {
        drawable->Discard();
        return E_POINTER;
    }
    try {
        entries_.push_back(SceneEntry{drawable, settings, settings->Entry, PassesOf(*settings)});
        return S_OK;
    } catch (...) {
        drawable->Discard();
        return E_OUTOFMEMORY;
    }
}

bool SceneQueue::RenderPass(uint32_t base_word, uint32_t pass_bit, uint32_t forced_word) noexcept {
    ClearGlErrors();
    for (const SceneEntry& entry : entries_) {
        if (entry.Drawable == nullptr || !(entry.Passes & pass_bit)) continue;
        RenderSettings3D& settings = *entry.Settings;
        // Several entries may share one settings object, so each puts its own snapshot back first;
        // the ColorInUse chosen below lasts only until the next entry does the same.
        settings.Entry = entry.State;

        // Colour step.
        if ((settings.Flags & kRenderOutlineColor) && !(settings.Flags & kRenderShading)) {
            settings.Entry.ColorInUse = settings.OutlineColor;
            settings.Flags |= kRenderMonoColor;
        }
        if ((settings.Flags & kRenderSurfaceColor) && (settings.Flags & kRenderShading)) {
            settings.Entry.ColorInUse = settings.SurfaceColor;
            settings.Flags |= kRenderMonoColor;
        }
        const COLORREF color = settings.Entry.ColorInUse;
        const uint8_t alpha = TransparencyAlpha(settings.Entry.Transparency);
        gl::glColor4ub(GetRValue(color), GetGValue(color), GetBValue(color), alpha);

        // A forced word replaces the word from the flags, but the drawable's mask still applies to
        // it.
        const uint32_t pass_word = forced_word != 0 ? forced_word : RenderFlagsToStateWord(settings.Flags);
        const uint32_t word = EffectiveStateWord(base_word, pass_word, entry.Drawable->StateMask());

        gl::glMatrixMode(GL_MODELVIEW);
        if (settings.Entry.ModelView) {
            gl::glLoadMatrixd(settings.Entry.ModelView->data());
        } else {
            gl::glLoadIdentity();
        }

        ClearGlErrors();
        if (settings.Flags & kRenderLit) {
            // Declared outside the inner if so that the scope spans whichever material call
            // follows; an alpha of 51 goes in as 0.2.
            std::optional<PassAlphaScope> pass_alpha;
            if (pass_bit == RENDER_PASS_TRANSPARENT) pass_alpha.emplace(alpha / 255.0f);
            if (settings.MaterialObject) {
                settings.MaterialObject->Process();
            } else {
                ApplyDefaultMaterial();
            }
        }
        ClearGlErrors();
        // OpenGL state carries over from entry to entry, so an entry without clipping or lighting
        // has to switch off what the one before it set.
        if (settings.ClippingObject) {
            settings.ClippingObject->Process();
        } else {
            DisableClipPlanes();
        }
        ClearGlErrors();
        if (word & kStateLighting) {
            if (settings.LightingObject) {
                settings.LightingObject->Process();
            } else {
                ApplyDefaultLighting();
            }
        } else {
            DisableLighting();
        }
        ApplyGlStateWord(word);
        if (!entry.Drawable->Draw(settings, word)) {
            // Clear empties the vector this loop walks, so the return must follow at once, without
            // another look at entry.
            Clear();
            return false;
        }
    }
    return true;
}

bool SceneQueue::RenderScene(uint32_t base_word) noexcept {
    gl::glEnable(GL_DEPTH_TEST);
    bool ok = RenderPass(base_word, RENDER_PASS_HIDDEN_LINE, kHiddenLineWord) &&
              RenderPass(base_word, RENDER_PASS_OPAQUE, 0);
    if (ok) {
        gl::glEnable(GL_BLEND);
        // The usual factors swapped: the new colour counts 1 - alpha and the picture behind it
        // alpha, so an alpha of 0.25 keeps three quarters of the new colour. This pass comes last
        // because it blends with what the opaque pass has drawn.
        gl::glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        ok = RenderPass(base_word, RENDER_PASS_TRANSPARENT, 0);
        gl::glDisable(GL_BLEND);
    }
    Clear();
    return ok;
}

void SceneQueue::Clear() noexcept {
    // The entries move to a local vector first, so entries_ is already empty while Discard runs
    // code of the drawables.
    std::vector<SceneEntry> entries;
    entries.swap(entries_);
    for (SceneEntry& entry : entries) {
        entry.Settings.reset();
        if (entry.Drawable != nullptr) entry.Drawable->Discard();
    }
}
