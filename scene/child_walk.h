// ChildWalk: the one walk over a node's children. Keys come in the order of the node's key
// enumeration, from a snapshot taken at Begin (_EnumChildren); each child is fetched with its
// link descriptor (GetChild) when the walker asks for it. Container drawing, the container
// queries and the tree save walk through it, each deciding what a child that cannot be fetched
// or does not answer the interface it needs means to it:
//
//   ChildWalk walk;
//   RETURN_IF_FAILED(walk.Begin(children));
//   while (walk.Next()) {
//       if (FAILED(walk.Fetch())) continue;                // the save fails instead
//       ComPtr<IKqVectorBlockNative> block;
//       if (!walk.As(&block)) continue;
//       ... ask block, mapping through walk.Link() ...
//   }
#pragma once

#include "com/unique_variant.h"
#include "core/collection.h"
#include "morvelane.h"

#include <wrl/client.h>

#include <vector>

class ChildWalk {
public:
    ChildWalk() = default;
    ChildWalk(const ChildWalk&) = delete;
    ChildWalk& operator=(const ChildWalk&) = delete;

    // Takes the snapshot of children's keys: the enumeration's failure, or E_FAIL when it
    // gives no IEnumVARIANT.
    HRESULT Begin(IKqChildCollection* children) noexcept;
    // The same walk over a collection of this module, read directly: the same keys in the same
    // order, each child found under its key when it is fetched, without VARIANT keys or an
    // enumerator object (a container's draw walks every child of every container).
    HRESULT Begin(const CCollection& collection) noexcept;
    // Steps to the next key, dropping the child fetched for the last one; false after the last
    // key (and before a successful Begin).
    bool Next() noexcept;
    // The current key: a VT_BSTR name, else a VT_I4 index.
    const VARIANT& Key() const noexcept;

    // Fetches the child under the current key with its link descriptor: GetChild's result
    // (E_FAIL when no child has the key any more); E_UNEXPECTED when there is no current key
    // (before Begin, after the last key).
    HRESULT Fetch() noexcept;
    // The fetched child, null before a successful Fetch.
    IDispatch* Child() const noexcept { return child_.Get(); }
    // The fetched child's link descriptor when GetChild gave an object, else null.
    IDispatch* Link() const noexcept { return link_.Get(); }
    // The fetched child asked for an interface, as ComPtr::As takes it (&ptr); false when no
    // child was fetched (out untouched) or the child does not answer it.
    template <class Out>
    bool As(Out out) const noexcept {
        return child_ && SUCCEEDED(child_.As(out));
    }

private:
    // Not held: the walk lives inside the node's call.
    IKqChildCollection* children_ = nullptr;
    const CCollection* native_ = nullptr;
    Microsoft::WRL::ComPtr<IEnumVARIANT> keys_;
    std::vector<CCollection::ChildKey> native_keys_;
    size_t native_next_ = 0;  // one past the current native key
    // The current key; a native walk writes it only when Key() is asked.
    mutable com::UniqueVariant key_;
    mutable bool key_current_ = false;
    Microsoft::WRL::ComPtr<IDispatch> child_;
    Microsoft::WRL::ComPtr<IDispatch> link_;
};
