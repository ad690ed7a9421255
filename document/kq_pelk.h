// KqPelk: the object a client creates first. It publishes the module's product version as
// protected attributes, keeps the filters object as its protected child "Filters", keeps GDI+
// running, and opens and saves documents through its filters.
#pragma once

#include "core/gdiplus_use.h"
#include "core/node_bases.h"

#include <wrl/client.h>

class CKqPelk : public RootNode<CKqPelk, IKqPelk, NodeEvents::Answered> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHOD(OpenDocument)(VARIANT source, IDispatch** document) override;
    STDMETHOD(SaveDocument)(VARIANT target, IDispatch* document, IDispatch* descriptor) override;

private:
    HRESULT PutVersionAttributes();

    Microsoft::WRL::ComPtr<IDispatch> filters_;  // held for the root's whole life; null when not created
    GdiplusUse gdiplus_;
};
