// Enumerators over a snapshot taken when they are made: the source may change while a client
// walks them. One template serves IEnumVARIANT, IEnumConnections and IEnumConnectionPoints;
// clones share the snapshot and copy the position.
#pragma once

#include "com/hr.h"
#include "com/object.h"
#include "com/unique_variant.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <memory>
#include <vector>

namespace com {

// Stored is what the snapshot owns; Out is what Next hands to the client.
template <class IEnum, class Out, class Stored, class Traits>
class SnapshotEnum : public ObjectRoot, public IEnum {
public:
    using Interfaces = InterfaceList<IEnum>;
    // CreateInstance tests this at compile time, so a request with an outer object gets
    // CLASS_E_NOAGGREGATION.
    static constexpr bool kAggregatable = false;
    using Items = std::vector<Stored>;

    // Must run before a client gets to call the object: Next, Skip and Clone read items_ without a
    // null check. It cannot fail, so Create and Clone run it last and need no cleanup after it.
    // position must not exceed the item count, because Skip subtracts it.
    void Init(std::shared_ptr<const Items> items, size_t position) noexcept {
        items_ = std::move(items);
        position_ = position;
    }

    // Copies from the current position until count elements are written or the snapshot ends. With
    // 5 items and position 3, Next(4) writes two elements, sets fetched to 2, stops at position 5
    // and returns S_FALSE. fetched may be null whatever the count.
    STDMETHOD(Next)(ULONG count, Out* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (count == 0) return S_OK;
        if (out == nullptr) return E_POINTER;
        ULONG done = 0;
        while (done < count && position_ < items_->size()) {
            const HRESULT hr = Traits::Copy(&out[done], (*items_)[position_]);
            if (FAILED(hr)) {
                // A failed copy takes back what this call wrote: the elements before the failing
                // one are cleared and fetched keeps its 0 from entry, so the client has nothing to
                // release.
                for (ULONG i = 0; i < done; ++i) Traits::Clear(&out[i]);
                return hr;
            }
            ++done;
            ++position_;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override {
        const size_t left = items_->size() - position_;
        // Comparing with the remainder before adding keeps position_ from passing the end. At
        // position 3 of 5, Skip(2) reaches 5 with S_OK; Skip(3) also stops at 5 but returns
        // S_FALSE.
        if (count > left) {
            position_ = items_->size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    STDMETHOD(Reset)() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHOD(Clone)(IEnum** out) override {
        if (out == nullptr) return E_POINTER;
        SnapshotEnum* clone = nullptr;
        RETURN_IF_FAILED((CreateInternal<SnapshotEnum, IEnum>(out, &clone)));
        clone->Init(items_, position_);
        return S_OK;
    }

    // Makes an enumerator over items, positioned at the start.
    static HRESULT Create(Items items, IEnum** out) noexcept {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        try {
            // The items become const here, which lets clones share them. This allocation can
            // throw, and it comes before the object is made, so a failure leaves out null.
            auto shared = std::make_shared<const Items>(std::move(items));
            SnapshotEnum* object = nullptr;
            RETURN_IF_FAILED((CreateInternal<SnapshotEnum, IEnum>(out, &object)));
            object->Init(std::move(shared), 0);
            return S_OK;
        } catch (...) {
            return CaughtHr();
        }
    }

private:
    std::shared_ptr<const Items> items_;
    size_t position_ = 0;
};

struct VariantEnumTraits {
    static HRESULT Copy(VARIANT* out, const UniqueVariant& item) noexcept {
        // VariantCopy clears its destination first, and the client's element may be uninitialized
        // memory, so it has to be a valid empty VARIANT by then.
        VariantInit(out);
        return VariantCopy(out, const_cast<VARIANT*>(&item.Get()));
    }
    static void Clear(VARIANT* out) noexcept { VariantClear(out); }
};
using VariantEnum = SnapshotEnum<IEnumVARIANT, VARIANT, UniqueVariant, VariantEnumTraits>;

struct ConnectionItem {
    Microsoft::WRL::ComPtr<IUnknown> sink;
    DWORD cookie;
};
struct ConnectionEnumTraits {
    static HRESULT Copy(CONNECTDATA* out, const ConnectionItem& item) noexcept {
        out->pUnk = item.sink.Get();
        // This reference belongs to the client; the snapshot keeps its own for later passes and
        // clones.
        if (out->pUnk) out->pUnk->AddRef();
        out->dwCookie = item.cookie;
        return S_OK;
    }
    static void Clear(CONNECTDATA* out) noexcept {
        if (out->pUnk) out->pUnk->Release();
        out->pUnk = nullptr;
    }
};
using ConnectionEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, ConnectionItem, ConnectionEnumTraits>;

struct ConnectionPointEnumTraits {
    static HRESULT Copy(IConnectionPoint** out, const Microsoft::WRL::ComPtr<IConnectionPoint>& item) noexcept {
        *out = item.Get();
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    static void Clear(IConnectionPoint** out) noexcept {
        if (*out) (*out)->Release();
        *out = nullptr;
    }
};
using ConnectionPointEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*,
                                          Microsoft::WRL::ComPtr<IConnectionPoint>, ConnectionPointEnumTraits>;

// An IEnumVARIANT over items, handed out as IUnknown (the form of every _Enum property).
inline HRESULT CreateEnumVariant(std::vector<UniqueVariant> items, IUnknown** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The reference that Create gives passes on to out, so no AddRef follows.
    IEnumVARIANT* e = nullptr;
    RETURN_IF_FAILED(VariantEnum::Create(std::move(items), &e));
    *out = e;
    return S_OK;
}

}  // namespace com
