// DrawAble3D: what a 3D drawing queues. Its state mask limits the state-word bits a drawable
// decides (render3d/gl_state_word.h).
#pragma once

#include "render3d/render_settings.h"

#include <cstdint>

class DrawAble3D {
public:
    explicit DrawAble3D(uint32_t state_mask) noexcept : state_mask_(state_mask) {}
    DrawAble3D(const DrawAble3D&) = delete;
    DrawAble3D& operator=(const DrawAble3D&) = delete;

    // Draws with the entry's settings and state word; false stops the pass and the rendering.
    virtual bool Draw(RenderSettings3D& settings, uint32_t state_word) = 0;
    // Called for every entry when a queue is cleared: a temporary drawable deletes itself; a
    // block's or a part's does nothing (the queue does not own them; a drawable that goes takes
    // its entries out of every queue, see ~DrawAble3D).
    virtual void Discard() noexcept {}

    uint32_t StateMask() const noexcept { return state_mask_; }
    void AddToStateMask(uint32_t bits) noexcept { state_mask_ |= bits; }

protected:
    // Takes the drawable's entries out of every scene queue (render3d/scene_queue.cpp), so that a
    // block released between a drawing whose end does not render and the one that does leaves
    // nothing behind that points at it.
    ~DrawAble3D();

private:
    uint32_t state_mask_;
};
