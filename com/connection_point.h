// Connection points for outgoing interfaces. A class that fires events derives from
// ConnectionPoints<N> and lists its N outgoing interfaces; each point lives inside its owner
// and counts its references on the owner.
#pragma once

#include "com/hr.h"

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <array>
#include <vector>

namespace com {

class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint() = default;
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // owner is not held: the point is part of it.
    void Init(IConnectionPointContainer* owner, const IID& iid) noexcept {
        owner_ = owner;
        iid_ = &iid;
    }
    const IID& Iid() const noexcept { return *iid_; }

    STDMETHOD(QueryInterface)(REFIID riid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return owner_->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner_->Release(); }

    STDMETHOD(GetConnectionInterface)(IID* iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** out) override;
    // Fills the first free slot or appends one; the cookie is the slot number plus one.
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
    // Empties the slot; empty slots stay in the list.
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections** out) override;

    // The listeners in slot order, each with a reference, for one firing to walk: a listener
    // may advise, unadvise or release objects while it is called.
    template <class Sink>
    std::vector<Microsoft::WRL::ComPtr<Sink>> Listeners() const {
        std::vector<Microsoft::WRL::ComPtr<Sink>> result;
        result.reserve(SlotCount());
        for (size_t i = 0; i < SlotCount(); ++i) {
            if (const Microsoft::WRL::ComPtr<IUnknown>& slot = Slot(i)) result.emplace_back(static_cast<Sink*>(slot.Get()));
        }
        return result;
    }
    bool HasListeners() const noexcept;

private:
    IConnectionPointContainer* owner_ = nullptr;
    const IID* iid_ = &IID_NULL;
    // Slot i, the first of which is always there.
    size_t SlotCount() const noexcept { return 1 + more_slots_.size(); }
    Microsoft::WRL::ComPtr<IUnknown>& Slot(size_t i) noexcept { return i == 0 ? first_slot_ : more_slots_[i - 1]; }
    const Microsoft::WRL::ComPtr<IUnknown>& Slot(size_t i) const noexcept {
        return i == 0 ? first_slot_ : more_slots_[i - 1];
    }

    // Each filled slot holds the sink as the outgoing interface. Most points have one
    // listener at the most: the first slot is kept inline.
    Microsoft::WRL::ComPtr<IUnknown> first_slot_;
    std::vector<Microsoft::WRL::ComPtr<IUnknown>> more_slots_;
};

template <size_t N>
class ConnectionPoints : public IConnectionPointContainer {
public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** out) override;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        for (ConnectionPoint& point : points_) {
            if (IsEqualIID(point.Iid(), riid)) {
                *out = &point;
                point.AddRef();
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    ConnectionPoint& Point(size_t i) noexcept { return points_[i]; }

protected:
    explicit ConnectionPoints(const std::array<const IID*, N>& iids) noexcept {
        for (size_t i = 0; i < N; ++i) points_[i].Init(this, *iids[i]);
    }

private:
    std::array<ConnectionPoint, N> points_;
};

// Makes the enumerator of a container's points.
HRESULT EnumPoints(ConnectionPoint* points, size_t count, IEnumConnectionPoints** out) noexcept;

template <size_t N>
HRESULT STDMETHODCALLTYPE ConnectionPoints<N>::EnumConnectionPoints(IEnumConnectionPoints** out) {
    return EnumPoints(points_.data(), N, out);
}

}  // namespace com
