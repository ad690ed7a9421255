// The tree's child-to-parent events: the event source every firing class carries, and the
// relays most listeners share.
#pragma once

#include "com/connection_point.h"
#include "morvelane.h"

// The listener list of _IKqPelkEvents, reached through the class's IConnectionPointContainer.
class CProxy_IKqPelkEvents : public com::ConnectionPoints<1> {
public:
    CProxy_IKqPelkEvents() : ConnectionPoints({&IID__IKqPelkEvents}) {}

    // Calls every listener in slot order, each with its flag cleared first and a reference
    // held during its call; the flag reports TRUE when any listener set it. Null Abort:
    // E_POINTER. The result is the last listener's, S_OK without listeners.
    HRESULT Fire_DrawProgress(long progress, long entity_count, VARIANT_BOOL* abort);
    HRESULT Fire_SaveProgress(long progress, long entity_count, VARIANT_BOOL* abort);
    // The last listener's result; S_FALSE without listeners.
    HRESULT Fire_Update(IDispatch* child);
};

// The shared listener: progress is fired on to the listener's own listeners unchanged (S_OK
// always); Update is not relayed (S_FALSE).
template <class Derived>
class PelkEventsRelay : public _IKqPelkEvents {
public:
    STDMETHOD(DrawProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override {
        static_cast<Derived*>(this)->Fire_DrawProgress(progress, entity_count, abort);
        return S_OK;
    }
    STDMETHOD(Update)(IDispatch*) override { return S_FALSE; }
    STDMETHOD(SaveProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override {
        static_cast<Derived*>(this)->Fire_SaveProgress(progress, entity_count, abort);
        return S_OK;
    }
};
