/*
 * Two short-lived drawables that pass their geometry on when a render pass reaches them; both
 * answer true in any case, so neither makes a pass stop and clear the queue.
 */
#include "render3d/scene_drawables.h"

#include "gl/gl_table.h"
#include "render3d/gl_state_word.h"

Cube::Cube(const CUBE& box, uint8_t red, uint8_t green, uint8_t blue) noexcept
    : DrawAble3D(kStateMaskBox), CUBE(box), Red(red), Green(green), Blue(blue) {}

bool Cube::Draw(RenderSettings3D&, uint32_t) {
    const double corners[8][3] = {{minX, minY, minZ}, {maxX, minY, minZ}, {maxX, maxY, minZ}, {minX, maxY, minZ},
                                  {minX, minY, maxZ}, {maxX, minY, maxZ}, {maxX, maxY, maxZ}, {minX, maxY, maxZ}};
    // Pairs of indices into corners: the ring at minZ, the ring at maxZ, then four uprights from i
    // to i + 4, such as 2 to 6.
    static const GLubyte kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 5, 6, 6, 7, 7, 4, 4, 5, 0, 4, 1, 5, 2, 6, 3, 7};
    gl::glColor3ub(Red, Green, Blue);
    // OpenGL keeps only the address of corners, so the draw call must come before this function
    // returns.
    gl::glVertexPointer(3, GL_DOUBLE, 0, corners);
    gl::glDrawElements(GL_LINES, 24, GL_UNSIGNED_BYTE, kEdges);
    return true;
}

// The mask lets the fill bit through, as the box's does, so that the planes are filled.
planes::planes(IKqClippingNative* clipping, IKqDescriptorNative* descriptor) noexcept
    : DrawAble3D(kStateMaskBox), clipping_(clipping), descriptor_(descriptor) {}

bool planes::Draw(RenderSettings3D&, uint32_t) {
    if (clipping_) clipping_->Visualize(descriptor_.Get());
    return true;
}
