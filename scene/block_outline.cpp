/*
 * Maps a rectangle's four corners through the descriptor and draws them as a closed line.
 */
#include "scene/block_outline.h"

#include "com/scoped_select.h"
#include "com/unique_gdi_obj.h"

void DrawBlockOutline(HDC dc, IKqDescriptorNative* descriptor, const RECT& extent) {
    long corners[8] = {extent.left, extent.top, extent.left, extent.bottom,
                       extent.right, extent.bottom, extent.right, extent.top};
    descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, 4, corners);
    POINT outline[5];
    for (int i = 0; i < 4; ++i) outline[i] = POINT{corners[2 * i], corners[2 * i + 1]};
    // Polyline does not close a figure, so the first corner is repeated as the fifth point.
    outline[4] = outline[0];
    com::UniqueGdiObj<HPEN> red(CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
    com::ScopedSelect with_red(dc, red.Get());
    Polyline(dc, outline, 5);
}
