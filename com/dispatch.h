// IDispatch of one dual interface, served from the type information of the module's embedded
// type library; a collection's enumerator (DISPID_NEWENUM) is handed out also to a method call. Deriving from DispatchImpl<I> instead of I gives a class I's four IDispatch
// methods; a class with several dual interfaces derives from one DispatchImpl per interface.
#pragma once

#include "com/module.h"

#include <oleauto.h>
#include <wrl/client.h>

namespace com {

template <class I>
class DispatchImpl : public I {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return Module::TypeInfo(__uuidof(I), info);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        Microsoft::WRL::ComPtr<ITypeInfo> info;
        const HRESULT hr = Module::TypeInfo(__uuidof(I), &info);
        if (FAILED(hr)) return hr;
        return DispGetIDsOfNames(info.Get(), names, count, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* arg_error) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        Microsoft::WRL::ComPtr<ITypeInfo> info;
        const HRESULT hr = Module::TypeInfo(__uuidof(I), &info);
        if (FAILED(hr)) return hr;
        // Wine: JScript's Enumerator asks for DISPID_NEWENUM as a method (DISPATCH_METHOD alone),
        // where the type library declares the enumerator as a property get; the method form is
        // answered as the get, which VBScript's For Each and compiled clients use.
        if (id == DISPID_NEWENUM && (flags & DISPATCH_METHOD) != 0) flags |= DISPATCH_PROPERTYGET;
        return DispInvoke(static_cast<I*>(this), info.Get(), id, flags, params, result, exception, arg_error);
    }
};

}  // namespace com
