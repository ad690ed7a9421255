// The temporary drawables a container queues for one rendering: its box and its clipping
// planes. Each deletes itself when the queue discards it; make them with new (std::nothrow).
#pragma once

#include "render3d/drawable3d.h"

// A box drawn as its 12 edges in one colour.
class Cube final : public DrawAble3D, public CUBE {
public:
    Cube(const CUBE& box, uint8_t red, uint8_t green, uint8_t blue) noexcept;

    // glColor3ub, then the edges as GL_LINES over a vertex array of the 8 corners: 0 to 3 are
    // (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY) at minZ, 4 to 7 the same at maxZ.
    bool Draw(RenderSettings3D& settings, uint32_t state_word) override;
    void Discard() noexcept override { delete this; }

    uint8_t Red, Green, Blue;

private:
    ~Cube() = default;
};

// The visible planes of a clipping object, shown where they cut the descriptor's cubes.
class planes final : public DrawAble3D {
public:
    planes(IKqClippingNative* clipping, IKqDescriptorNative* descriptor) noexcept;

    // The clipping object's Visualize with the descriptor, when there is one; true.
    bool Draw(RenderSettings3D& settings, uint32_t state_word) override;
    void Discard() noexcept override { delete this; }

private:
    ~planes() = default;

    Microsoft::WRL::ComPtr<IKqClippingNative> clipping_;
    Microsoft::WRL::ComPtr<IKqDescriptorNative> descriptor_;
};
