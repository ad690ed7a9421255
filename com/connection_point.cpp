/*
 * Keeps the sinks connected to one outgoing interface in numbered slots and hands out cookies that
 * identify them. Advise fills a slot, Unadvise clears it, and EnumConnections and HasListeners
 * scan the slots, skipping empty ones. Reference counts go to the owning container, so a client
 * holding a point keeps its owner alive.
 */
#include "com/connection_point.h"

#include "com/enum_snapshot.h"

#include <utility>

namespace com {

HRESULT STDMETHODCALLTYPE ConnectionPoint::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = *iid_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (out == nullptr) return E_POINTER;
    *out = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    Microsoft::WRL::ComPtr<IUnknown> held;
    // The pointer kept is the one returned for *iid_, though typed IUnknown; Listeners relies on
    // this when it casts a slot straight to the sink type.
    if (FAILED(sink->QueryInterface(*iid_, reinterpret_cast<void**>(held.GetAddressOf()))) || !held) {
        return CONNECT_E_CANNOTCONNECT;
    }
    try {
        for (size_t i = 0; i < SlotCount(); ++i) {
            // Cookies are reused: after cookies 1, 2 and 3, Unadvise(2) empties slot 1 and the
            // next Advise returns 2 again.
            if (!Slot(i)) {
                Slot(i) = std::move(held);
                *cookie = static_cast<DWORD>(i + 1);
                return S_OK;
            }
        }
        more_slots_.push_back(std::move(held));
    } catch (...) {
        return CaughtHr();
    }
    *cookie = static_cast<DWORD>(SlotCount());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Unadvise(DWORD cookie) {
    // Zero must be rejected before the subtraction, and the upper bound before Slot indexes the
    // vector.
    if (cookie == 0 || cookie > SlotCount() || Slot(cookie - 1) == nullptr) return CONNECT_E_NOCONNECTION;
    // Out of the slot before the release: the sink's release may re-enter this point.
    const Microsoft::WRL::ComPtr<IUnknown> sink = std::move(Slot(cookie - 1));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        ConnectionEnum::Items items;
        for (size_t i = 0; i < SlotCount(); ++i) {
            // The cookie comes from the slot index, not the position in the list: with slots 0 and
            // 2 filled, the cookies are 1 and 3.
            if (Slot(i)) items.push_back({Slot(i), static_cast<DWORD>(i + 1)});
        }
        return ConnectionEnum::Create(std::move(items), out);
    } catch (...) {
        return CaughtHr();
    }
}

bool ConnectionPoint::HasListeners() const noexcept {
    for (size_t i = 0; i < SlotCount(); ++i) {
        if (Slot(i)) return true;
    }
    return false;
}

HRESULT EnumPoints(ConnectionPoint* points, size_t count, IEnumConnectionPoints** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        ConnectionPointEnum::Items items;
        // Items point into the caller's array, so it must stay in place while they are used.
        for (size_t i = 0; i < count; ++i) items.emplace_back(&points[i]);
        return ConnectionPointEnum::Create(std::move(items), out);
    } catch (...) {
        return CaughtHr();
    }
}

}  // namespace com
