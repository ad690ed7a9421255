// LayerVisibilityMap: which layers a block draws (or hit-tests) in one draw, built from the
// KqLayers objects a block finds on itself and on DrawInfo. A layer that is not in the map is
// visible.
#pragma once

#include "core/attribute.h"

#include <map>

using LayerVisibilityMap = std::map<long, bool>;

// Fills map from the "Layers" object of the block's own bag, then from the one DrawInfo
// carries; DrawInfo's states replace the block's for the same layer. The map is not cleared
// first. From the block only a VT_DISPATCH value counts, and only VARIANT_TRUE shows a layer;
// from DrawInfo a VT_DISPATCH or VT_UNKNOWN value counts, and any non-zero state shows it. A
// missing "Layers", a value of another type or an object that is no IKqLayers skips that side.
// A layer whose GetState fails is left out. Allocation failures leave the layers recorded so far.
void LoadLayerVisibility(LayerVisibilityMap& map, IKqAttribute* draw_info, const CAttribute& block);

// The layers object that draw_info carries under "Layers" (VT_DISPATCH or VT_UNKNOWN answering
// IKqLayers), or null.
HRESULT DrawInfoLayers(IKqAttribute* draw_info, IKqLayers** layers);

// The stored value for layer, true when the map does not hold it.
bool IsLayerVisible(const LayerVisibilityMap& map, long layer);
