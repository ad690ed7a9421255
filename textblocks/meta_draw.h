// Playing a meta block's metafile into the device context of one draw: the draw settings read
// from DrawInfo (CMetaDrawInfo), the fill-back polygon, and the WMF and EMF roads, plain and
// under a rotated or projected descriptor.
#pragma once

#include "core/attribute.h"
#include "morvelane.h"
#include "scene/block_draw_entry.h"
#include "scene/draw_info_settings.h"
#include "textblocks/meta_storage.h"

#include <windows.h>

// The settings every block reads (the device context, the descriptor, the layer map among
// them), and the meta block's own.
struct CMetaDrawInfo : DrawInfoSettings {
    bool Rotated = false;
    bool Projected = false;
    bool HasFillBackColor = false;
    COLORREF FillBackColor = 0;
    // The extent mapped by the descriptor.
    RECT Destination{1, 1, -1, -1};
    // DrawInfo's destination clip rectangle, right and bottom inclusive, as it was before the
    // block narrowed it.
    RECT ClipRect{1, 1, -1, -1};

    // Fills the settings from DrawInfo for a block with the given extent (DrawInfoSettings::Read
    // with its results, then the meta block's own). E_INVALIDARG when DrawInfo answers no
    // IKqDescriptorNative or has no readable "HDC".
    HRESULT ReadDrawInfo(const CAttribute& block, IUnknown* draw_info, const RECT& extent) noexcept;
};

// Draws the storage's metafile as read by info; entry narrows DrawInfo's clip rectangles to the
// block for the play. The caller checked completeness, visibility and layer. S_OK when nothing
// could be drawn (no saved device state, no metafile handle); S_FALSE for a WMF under a rotated
// or projected descriptor, which gets its red outline instead.
HRESULT DrawMetafile(CMetaStorage& storage, const CMetaDrawInfo& info, BlockDrawEntry& entry);
