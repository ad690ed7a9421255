// CSearchResultView: the view of a search's result object that a container hands one child, so
// that hits of different children never share a key. Every hit key the child reads or writes
// carries the child's key in front ("Walls/1"; a nested container adds its own in front of
// that, "Plan/Walls/1"); the box of the latest hit ("MinX", "MinY", "MaxX", "MaxY") passes
// through under its own name, for the client to read. The blocks' own numbering stays as it
// is: a block searched on its own writes its plain keys.
#pragma once

#include "core/node_bases.h"
#include "morvelane.h"

#include <wrl/client.h>

#include <string>

class CSearchResultView : public DualObject<CSearchResultView, IKqAttribute> {
public:
    static constexpr bool kAggregatable = false;

    // A view of result for the child under key (a VT_BSTR name, else a VT_I4 index), handed out
    // as IDispatch in *view. E_OUTOFMEMORY.
    static HRESULT Create(IKqAttribute* result, const VARIANT& key, Microsoft::WRL::ComPtr<IDispatch>* view) noexcept;

    // Names mapped as above; the walk, the count and the protection flag are the result's.
    // RemoveAllAttributes and putting ProtectAttributes are not a child's to do: E_NOTIMPL.
    STDMETHOD(get__EnumAttributes)(IUnknown** attributes) override;
    STDMETHOD(GetAttribute)(BSTR name, VARIANT* type, VARIANT* value) override;
    STDMETHOD(PutAttribute)(BSTR name, VARIANT value, long type) override;
    STDMETHOD(RemoveAttribute)(BSTR name) override;
    STDMETHOD(RemoveAllAttributes)() override;
    STDMETHOD(get_AttributeCount)(long* count) override;
    STDMETHOD(get_ProtectAttributes)(VARIANT_BOOL* protect) override;
    STDMETHOD(put_ProtectAttributes)(VARIANT_BOOL protect) override;

private:
    // The name in the result: the box's names unchanged, any other with the prefix in front.
    // Null when it cannot be made.
    BSTR Mapped(BSTR name) const noexcept;

    Microsoft::WRL::ComPtr<IKqAttribute> result_;
    std::wstring prefix_;  // the child's key and "/"
};
