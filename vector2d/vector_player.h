// CVectorPlayer: Draw of the 2D vector blocks. Walks a block's record stream once, as the draw
// visitor of the typed record views (vector_record_views.h), and draws it onto the device
// context that DrawInfo names: geometry and clip records through the geometry output
// (vector_geometry.h), state records through VectorStateRecords with a device output that
// makes, selects and deletes the GDI and GDI+ objects (vector_player_output.cpp). Clip polygons
// reach GDI's region code only within the device range (core/device_range.h).
//
// Written over the coordinate type C of vector_record.h; what differs between the long and the
// double block is in VectorPlayPolicy<C> and the coordinate traits: the double block maps and
// tessellates in doubles and truncates only the device points, compares polygon boxes with the
// clip rectangle in doubles, has no rounded rectangles, no vector-text option and no even-odd
// flag on its clip records, and makes its fonts from the wide LOGFONT. Both blocks are
// instantiated in vector_player.cpp. The double block's PDF page is not drawn here.
//
// Results of Draw, in the order they are checked:
//   S_OK      no entity in the stream (only state records, or nothing), nothing touched;
//   S_FALSE   the block's own "Visible" reads FALSE (before DrawInfo is looked at), or the block
//             is empty;
//   E_INVALIDARG  a DrawInfo that ReadDrawInfo refuses;
//   S_OK      "InsertionLayer" (0 or more) hidden, or the descriptor clipped to nothing (also
//             after the block's crop box narrowed it), nothing drawn;
//   S_OK      drawn; E_ABORT when a DrawProgress listener set the abort flag, after the chunk
//             in progress and the usual tear-down.
//
// The device context keeps the background colour and mode, the text alignment and colour and
// the poly fill mode the draw set. Pens, brushes, fonts, pattern bitmaps, regions and GDI+
// objects made by the draw are deleted before Draw returns; the pen, brush and font the device
// context held are selected again, and so is the clip region it had (none when it had none).
#pragma once

#include "core/attribute.h"
#include "core/pelk_events.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_render_state.h"

#include "vector2d/vector_tessellation.h"

#include <windows.h>

// The differences of the two blocks' drawing.
template <class C>
struct VectorPlayPolicy;

template <>
struct VectorPlayPolicy<LongVectorCoords> {
    static constexpr VectorBlockKind kKind = VectorBlockKind::Long;
    // The block's "TrueTypeAndVectorText" steps over the polygons of vector-text brackets.
    static constexpr bool kVectorTextOption = true;
    // The default font is made from the single-byte LOGFONT.
    static constexpr bool kWideDefaultFont = false;
};

template <>
struct VectorPlayPolicy<DoubleVectorCoords> {
    static constexpr VectorBlockKind kKind = VectorBlockKind::Double;
    static constexpr bool kVectorTextOption = false;
    static constexpr bool kWideDefaultFont = true;
};

// What the last draw read from its descriptor; refilled by every draw.
struct VectorDrawCache {
    // The NORMAL matrix terms and whether the descriptor is rotated.
    DeviceMap Map;
    // The destination clip rectangle in device pixels, edges inside.
    RECT Clip{};
};

template <class C>
class CVectorPlayer {
public:
    CVectorPlayer() = default;
    CVectorPlayer(const CVectorPlayer&) = delete;
    CVectorPlayer& operator=(const CVectorPlayer&) = delete;

    // block: the drawing block's bag; self: the block as the descriptor's ReconcileClipRects
    // takes it; events: where DrawProgress goes. DrawInfo is narrowed to the block's crop box
    // when the block's "BlockClipping" is TRUE (the default).
    HRESULT Draw(const CAttribute& block, IDispatch* self, const CVectorBlockWriter<C>& writer,
                 CProxy_IKqPelkEvents& events, IUnknown* draw_info) noexcept;

    // The render state and the draw cache of the last draw.
    const CVectorBlockCommon& Common() const noexcept { return common_; }
    const VectorDrawCache& Cache() const noexcept { return cache_; }

private:
    CVectorBlockCommon common_;
    VectorDrawCache cache_;
};

extern template class CVectorPlayer<LongVectorCoords>;
extern template class CVectorPlayer<DoubleVectorCoords>;
