// KqPelk: the object a client creates first. It publishes the module's product version as
// protected attributes, keeps the filters object as its protected child "Filters", keeps GDI+
// running, and opens and saves documents through its filters.
#pragma once

#include "core/node_bases.h"

// GDI+ is started once for the module and shared by counting: root objects and documents each
// hold one count while they live. Acquire starts GDI+ when the count leaves 0 (its result is
// the start's: a refused start counts nothing); Release ends it when the count returns to 0
// after a successful start. GdiplusRunning tells whether a session is open.
HRESULT AcquireGdiplus() noexcept;
void ReleaseGdiplus() noexcept;
bool GdiplusRunning() noexcept;

class CKqPelk : public RootNode<CKqPelk, IKqPelk, NodeEvents::Answered> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHOD(OpenDocument)(VARIANT source, IDispatch** document) override;
    STDMETHOD(SaveDocument)(VARIANT target, IDispatch* document, IDispatch* descriptor) override;

private:
    HRESULT PutVersionAttributes();

    IDispatch* Filters = nullptr;  // held for the root's whole life; null when not created
    bool HoldsGdiplus = false;
};
