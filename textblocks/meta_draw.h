// Playing a meta block's metafile into the device context of one draw: the draw settings read
// from DrawInfo (CMetaDrawInfo), the fill-back polygon, and the WMF and EMF roads, plain and
// under a rotated or projected descriptor.
#pragma once

#include "core/attribute.h"
#include "core/layer_visibility.h"
#include "morvelane.h"
#include "textblocks/meta_storage.h"

#include <windows.h>
#include <wrl/client.h>

struct CMetaDrawInfo {
    HDC Dc = nullptr;
    bool Rotated = false;
    bool Projected = false;
    bool HasFillBackColor = false;
    COLORREF FillBackColor = 0;
    // The extent mapped by the descriptor.
    RECT Destination{1, 1, -1, -1};
    // DrawInfo's destination clip rectangle, right and bottom inclusive.
    RECT ClipRect{1, 1, -1, -1};
    Microsoft::WRL::ComPtr<IKqDescriptorNative> Descriptor;
    LayerVisibilityMap Layers;
    // Whether DrawInfo carried a layers object (the map is built only then).
    bool HasLayers = false;

    // Fills the settings from DrawInfo for a block with the given extent. E_INVALIDARG when
    // DrawInfo answers no IKqDescriptorNative or has no readable "HDC".
    HRESULT Read(IUnknown* draw_info, const CAttribute& block, const RECT& extent);
};

// Draws the storage's metafile as read by info, with the block's IDispatch for the clip
// reconciliation. The caller checked completeness, visibility and layer. S_OK when nothing could
// be drawn (no saved device state, no metafile handle); S_FALSE for a WMF under a rotated or
// projected descriptor, which gets its red outline instead.
HRESULT DrawMetafile(CMetaStorage& storage, const CMetaDrawInfo& info, IDispatch* self);
