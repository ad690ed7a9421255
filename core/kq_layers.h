// KqLayers: the layers of a drawing as a load filter describes them (number, name, colour,
// default and current visibility), with its own bag. Clients switch layers on and off here and
// hand the object to a draw in DrawInfo's "Layers"; blocks turn it into a LayerVisibilityMap.
#pragma once

#include "com/unique_bstr.h"
#include "core/node_bases.h"

#include <map>

class CKqLayers : public BagObject<CKqLayers, IKqLayers> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_LAYERS, L"KqLayers"); }

    // A null out gives S_OK and nothing; else an enumerator over the layer numbers (VT_I4),
    // ascending, as they are now.
    STDMETHOD(get__EnumLayers)(IUnknown** Enumerator) override;
    // Color, DefaultState and CurrentState (those given) become VT_I4 0 and VT_BOOL 0 first, so
    // a failure leaves them so; Name is touched only on success. Negative or missing Index:
    // E_FAIL.
    STDMETHOD(GetLayer)(long Index, VARIANT* Name, VARIANT* Color, VARIANT* DefaultState,
                        VARIANT* CurrentState) override;
    // Negative Index or an existing layer: E_FAIL, nothing changes. A null Name is stored as "".
    STDMETHOD(AddLayer)(long Index, BSTR Name, long Color, VARIANT_BOOL DefaultState) override;
    // The out (when given) is 0 first. Negative or missing Index: E_FAIL.
    STDMETHOD(GetState)(long Index, VARIANT_BOOL* CurrentState) override;
    // Negative Index: every layer, S_OK even with none. Missing layer: E_FAIL.
    STDMETHOD(SetState)(long Index, VARIANT_BOOL NewState) override;
    STDMETHOD(RestoreState)(long Index) override;
    // A null pointer is ignored.
    STDMETHOD(get_LayerCount)(long* Count) override;

private:
    struct LayerEntry {
        com::UniqueBstr Name;
        long Color = 0;
        // Stored exactly as given; only the readers of drawing interpret them.
        VARIANT_BOOL DefaultState = VARIANT_FALSE;
        VARIANT_BOOL CurrentState = VARIANT_FALSE;
    };

    std::map<long, LayerEntry> layers_;
};
