#include "scene/child_walk.h"

#include "com/hr.h"

using Microsoft::WRL::ComPtr;

HRESULT ChildWalk::Begin(IKqChildCollection* children) noexcept {
    children_ = nullptr;
    keys_.Reset();
    RETURN_HR_IF_NULL(E_POINTER, children);
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(children->get__EnumChildren(&unknown));
    RETURN_HR_IF(E_FAIL, !unknown || FAILED(unknown.As(&keys_)));
    children_ = children;
    return S_OK;
}

bool ChildWalk::Next() noexcept {
    child_.Reset();
    link_.Reset();
    if (!keys_) return false;
    if (keys_->Next(1, key_.Receive(), nullptr) == S_OK) return true;
    keys_.Reset();
    return false;
}

HRESULT ChildWalk::Fetch() noexcept {
    child_.Reset();
    link_.Reset();
    RETURN_HR_IF_NULL(E_UNEXPECTED, children_);
    return children_->GetChild(key_.Get(), link_.Ptr(), nullptr, &child_);
}
