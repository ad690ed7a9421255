/*
 * Forwards attribute calls to a shared result object, putting the child's key in front of each
 * name on the way, except for the four box names. Create fixes the target and the prefix once;
 * get, put and remove then build a temporary mapped name, pass it on and free it. Views can be
 * stacked: an inner view hands its prefixed name to the outer one, which adds its own prefix.
 */
#include "scene/search_result_view.h"

#include "com/hr.h"
#include "com/unique_bstr.h"

#include <cwchar>
#include <string_view>

namespace {

// The entries of the latest hit's box, which the client reads under these names.
bool IsBoxName(std::wstring_view name) noexcept {
    for (const wchar_t* box : {L"MinX", L"MinY", L"MaxX", L"MaxY"}) {
        // The lengths must match first, so "MinX1" is no box name; letter case is ignored, so
        // "minx" is one.
        if (name.size() == std::wcslen(box) && _wcsnicmp(name.data(), box, name.size()) == 0) return true;
    }
    return false;
}

}  // namespace

HRESULT CSearchResultView::Create(IKqAttribute* result, const VARIANT& key,
                                  Microsoft::WRL::ComPtr<IDispatch>* view) noexcept try {
    RETURN_HR_IF_NULL(E_POINTER, result);
    RETURN_HR_IF_NULL(E_POINTER, view);
    std::wstring prefix;
    if (key.vt == VT_BSTR) {
        prefix.assign(key.bstrVal ? key.bstrVal : L"", key.bstrVal ? SysStringLen(key.bstrVal) : 0);
    } else {
        // An index of 3 gives the prefix "3/", so hit "1" is stored as "3/1"; a key of any other
        // type counts as index 0.
        prefix = std::to_wstring(key.vt == VT_I4 ? key.lVal : 0);
    }
    prefix += L'/';
    Microsoft::WRL::ComPtr<IDispatch> made;
    CSearchResultView* object = nullptr;
    RETURN_IF_FAILED((com::CreateInternal<CSearchResultView, IDispatch>(made.GetAddressOf(), &object)));
    // The ComPtr member keeps the result alive as long as the view.
    object->result_ = result;
    object->prefix_ = std::move(prefix);
    *view = std::move(made);
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

// The caller owns the returned string; null makes the calling methods return E_OUTOFMEMORY.
BSTR CSearchResultView::Mapped(BSTR name) const noexcept try {
    const std::wstring_view given(name ? name : L"", name ? SysStringLen(name) : 0);
    if (IsBoxName(given)) return SysAllocStringLen(given.data(), static_cast<UINT>(given.size()));
    std::wstring full = prefix_;
    full.append(given);
    return SysAllocStringLen(full.data(), static_cast<UINT>(full.size()));
} catch (const std::bad_alloc&) {
    return nullptr;
}

STDMETHODIMP CSearchResultView::get__EnumAttributes(IUnknown** attributes) {
    // The enumerator is passed on unmapped, so it walks the whole result, other children's entries
    // included.
    return result_->get__EnumAttributes(attributes);
}

STDMETHODIMP CSearchResultView::GetAttribute(BSTR name, VARIANT* type, VARIANT* value) {
    const com::UniqueBstr mapped(Mapped(name));
    RETURN_IF_NULL_ALLOC(mapped.Get());
    return result_->GetAttribute(mapped.Get(), type, value);
}

STDMETHODIMP CSearchResultView::PutAttribute(BSTR name, VARIANT value, long type) {
    const com::UniqueBstr mapped(Mapped(name));
    RETURN_IF_NULL_ALLOC(mapped.Get());
    return result_->PutAttribute(mapped.Get(), value, type);
}

STDMETHODIMP CSearchResultView::RemoveAttribute(BSTR name) {
    const com::UniqueBstr mapped(Mapped(name));
    RETURN_IF_NULL_ALLOC(mapped.Get());
    return result_->RemoveAttribute(mapped.Get());
}

// Forwarding this would also wipe the hits of the other children sharing the result.
STDMETHODIMP CSearchResultView::RemoveAllAttributes() { return E_NOTIMPL; }

STDMETHODIMP CSearchResultView::get_AttributeCount(long* count) { return result_->get_AttributeCount(count); }

STDMETHODIMP CSearchResultView::get_ProtectAttributes(VARIANT_BOOL* protect) {
    return result_->get_ProtectAttributes(protect);
}

STDMETHODIMP CSearchResultView::put_ProtectAttributes(VARIANT_BOOL) { return E_NOTIMPL; }
