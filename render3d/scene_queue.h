// The scene queue of a render context: the drawables of a drawing, each with its settings,
// rendered in three passes when the outermost drawing ends: a depth-only pre-pass for hidden-line
// removal, an opaque pass and a blended transparent pass. There is no depth sorting.
#pragma once

#include "render3d/drawable3d.h"

#include <vector>

struct SceneEntry {
    DrawAble3D* Drawable;  // not owned; null once the drawable is gone (the entry is skipped)
    RenderSettings3DPtr Settings;
    // The settings' per-entry values when the entry was queued: put back before it is drawn.
    RenderSettings3D::EntryState State;
    uint32_t Passes;  // RenderPass3D bits
};

class SceneQueue {
public:
    SceneQueue() noexcept;
    SceneQueue(const SceneQueue&) = delete;
    SceneQueue& operator=(const SceneQueue&) = delete;
    ~SceneQueue();

    // The passes of an entry with these settings: the transparent pass when the transparency is
    // not 0 (a NaN counts as not 0), else the opaque one; also the hidden-line pass for
    // HiddenLineRemoval without Shading.
    static uint32_t PassesOf(const RenderSettings3D& settings) noexcept;

    // Queues drawable with settings and the settings' per-entry values as they are now.
    // E_OUTOFMEMORY, the drawable discarded, when there is no room.
    HRESULT Enqueue(DrawAble3D* drawable, const RenderSettings3DPtr& settings) noexcept;

    // One pass over the entries that belong to pass_bit, each drawn with the forced word when
    // there is one (not 0), else with its settings' word, limited by its drawable's mask.
    // false, with the queue cleared, when a drawable answered false.
    bool RenderPass(uint32_t base_word, uint32_t pass_bit, uint32_t forced_word) noexcept;

    // Depth test on, the three passes (blending for the transparent one), then the queue
    // cleared. false as soon as a pass fails.
    bool RenderScene(uint32_t base_word) noexcept;

    // Drops every entry's settings and discards its drawable.
    void Clear() noexcept;

    const std::vector<SceneEntry>& Entries() const noexcept { return entries_; }

    // Empties the entries of drawable in every live queue, without discarding it (it is being
    // destroyed). Process-wide and unguarded like the render targets' tables: the system draws
    // and releases its blocks on one thread at a time.
    static void ForgetEverywhere(const DrawAble3D* drawable) noexcept;

private:
    std::vector<SceneEntry> entries_;
    // The live queues, linked through themselves so that joining can never fail.
    SceneQueue* previous_ = nullptr;
    SceneQueue* next_ = nullptr;
};
