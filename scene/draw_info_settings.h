// DrawInfoSettings: what every block kind reads from DrawInfo at the start of its Draw, read in
// one place: the descriptor, the device context, the background colour, the layer map, the pen
// table and the raster settings (scaling, halftone, transparent colour). A block's own render
// state derives from it and reads its further keys with the same DrawInfoReader after Read:
//
//   struct CRasterDrawParams : DrawInfoSettings {
//       HRESULT ReadDrawInfo(const CAttribute& block, IUnknown* draw_info) noexcept {
//           Microsoft::WRL::ComPtr<IKqAttribute> attributes;
//           RETURN_IF_FAILED(Read(block, draw_info, &attributes));
//           const DrawInfoReader read(block, attributes.Get());
//           read.Bool(L"AllowDithering", AllowDithering);
//           return S_OK;
//       }
//       bool AllowDithering = true;
//   };
//
// The descriptor, the pen table and the layer map stay held after a draw until the next Read
// or Reset, or the settings' destruction.
#pragma once

#include "core/attribute.h"
#include "core/layer_visibility.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstdint>

struct DrawInfoSettings {
    DrawInfoSettings() noexcept { Reset(); }
    DrawInfoSettings(const DrawInfoSettings&) = delete;
    DrawInfoSettings& operator=(const DrawInfoSettings&) = delete;

    // The reset values; releases the descriptor and the pen table and empties the layer map.
    void Reset() noexcept;

    // Resets, then fills the settings from draw_info; block is the drawing block's own bag (its
    // "Layers", and the readers' conversions). E_INVALIDARG, with the settings reset, for a
    // DrawInfo that is no descriptor (IKqDescriptorNative), has no IKqAttribute or no readable
    // "HDC", or names device context 0. Every other key that is missing or of another type keeps its reset value. "Layers"
    // fills the layer map only when DrawInfo carries a layers object: the block's own layers
    // alone hide nothing. *attributes (when given) receives DrawInfo's IKqAttribute, for the
    // block's further keys.
    HRESULT Read(const CAttribute& block, IUnknown* draw_info,
                 Microsoft::WRL::ComPtr<IKqAttribute>* attributes = nullptr) noexcept;

    // The device context drawn into ("HDC"; the full handle, read by ReadHdcAttribute).
    HDC Hdc = nullptr;
    COLORREF BackColor = 0xFFFFFF;
    int32_t RasterScaling = 0;
    bool Halftone = false;
    COLORREF TransparentColor = 0xFFFFFF;
    // Presence, not value: a TransparentColor of 0xFFFFFF read from DrawInfo sets it too.
    bool TransparentColorSet = false;

    LayerVisibilityMap Layers;
    Microsoft::WRL::ComPtr<IKqPenTable> PenTable;
    Microsoft::WRL::ComPtr<IKqDescriptorNative> Descriptor;
};

// The typed readers of the block's bag, reading from DrawInfo's attributes into a settings
// field; a failed read leaves the field as it was and answers false.
class DrawInfoReader {
public:
    DrawInfoReader(const CAttribute& block, IKqAttribute* draw_info) noexcept : block_(block), draw_info_(draw_info) {}

    bool Bool(const wchar_t* name, bool& field) const noexcept {
        return SUCCEEDED(block_.GetBoolAttribute(name, &field, draw_info_));
    }
    bool Integer(const wchar_t* name, int32_t& field) const noexcept {
        long value = 0;
        if (FAILED(block_.GetIntegerAttribute(name, &value, draw_info_))) return false;
        field = static_cast<int32_t>(value);
        return true;
    }
    bool Color(const wchar_t* name, COLORREF& field) const noexcept {
        long value = 0;
        if (FAILED(block_.GetIntegerAttribute(name, &value, draw_info_))) return false;
        field = static_cast<COLORREF>(value);
        return true;
    }
    bool Number(const wchar_t* name, double& field) const noexcept {
        return SUCCEEDED(block_.GetNumberAttribute(name, &field, draw_info_));
    }
    // The object under name asked for I, or null.
    template <class I>
    Microsoft::WRL::ComPtr<I> Object(const wchar_t* name) const noexcept {
        Microsoft::WRL::ComPtr<IUnknown> object;
        Microsoft::WRL::ComPtr<I> wanted;
        if (SUCCEEDED(block_.GetObjectAttribute(name, &object, draw_info_)) && object) object.As(&wanted);
        return wanted;
    }

private:
    const CAttribute& block_;
    IKqAttribute* draw_info_;
};
