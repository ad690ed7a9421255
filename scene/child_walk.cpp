/*
 * Walks a node's children from either source: an enumerator obtained from IKqChildCollection, or a
 * key list copied from a CCollection. Begin selects the source by setting keys_ or native_, and
 * Next, Key and Fetch test native_ first. Next must succeed before Fetch is called.
 */
#include "scene/child_walk.h"

#include "com/hr.h"

using Microsoft::WRL::ComPtr;

HRESULT ChildWalk::Begin(IKqChildCollection* children) noexcept {
    children_ = nullptr;
    native_ = nullptr;
    keys_.Reset();
    RETURN_HR_IF_NULL(E_POINTER, children);
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(children->get__EnumChildren(&unknown));
    RETURN_HR_IF(E_FAIL, !unknown || FAILED(unknown.As(&keys_)));
    children_ = children;
    return S_OK;
}

HRESULT ChildWalk::Begin(const CCollection& collection) noexcept {
    children_ = nullptr;
    native_ = nullptr;
    keys_.Reset();
    try {
        collection.ChildKeys(&native_keys_);
    } catch (...) {
        return com::CaughtHr();
    }
    native_next_ = 0;
    native_ = &collection;
    return S_OK;
}

bool ChildWalk::Next() noexcept {
    child_.Reset();
    link_.Reset();
    if (native_) {
        if (native_next_ < native_keys_.size()) {
            ++native_next_;
            key_current_ = false;
            return true;
        }
        // Clearing the source makes later Next calls return false and Fetch return E_UNEXPECTED.
        native_ = nullptr;
        return false;
    }
    if (!keys_) return false;
    if (keys_->Next(1, key_.Receive(), nullptr) == S_OK) return true;
    keys_.Reset();
    children_ = nullptr;
    return false;
}

const VARIANT& ChildWalk::Key() const noexcept {
    // The VARIANT is built on the first request for a key and reused until Next clears
    // key_current_, so a walk that does not ask saves the string copy.
    if (native_ && !key_current_ && native_next_ > 0) {
        const CCollection::ChildKey& key = native_keys_[native_next_ - 1];
        key_ = key.Name.empty() ? com::UniqueVariant::FromLong(key.Index)
                                : com::UniqueVariant::FromString(key.Name.c_str());
        key_current_ = true;
    }
    return key_.Get();
}

HRESULT ChildWalk::Fetch() noexcept {
    child_.Reset();
    link_.Reset();
    if (native_) {
        RETURN_HR_IF(E_UNEXPECTED, native_next_ == 0);
        IDispatch* child = nullptr;
        IDispatch* link = nullptr;
        RETURN_HR_IF(E_FAIL, !native_->PeekChild(native_keys_[native_next_ - 1], &child, &link));
        child_ = child;
        link_ = link;
        return S_OK;
    }
    RETURN_HR_IF_NULL(E_UNEXPECTED, children_);
    com::UniqueVariant link;
    const HRESULT hr = children_->GetChild(key_.Get(), link.Ptr(), nullptr, &child_);
    // The ComPtr takes its own reference, so the link outlives the local variant.
    if (link.Type() == VT_DISPATCH) link_ = link.Get().pdispVal;
    return hr;
}
