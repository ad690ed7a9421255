// A filters object for the document tests that stands where the system's own will: it answers
// IKqFilters, runs the one load filter it is given by ProgID (Load on the data object and the
// document; S_OK accepts) and hands out the one save filter it is given for its format.
#pragma once

#include "com/object.h"
#include "morvelane.h"

#include <windows.h>
#include <wrl/client.h>

#include <string>

namespace test {

// Resolves filters from two configured ProgIDs, so a test decides which COM class a document load
// or save meets. A load call creates the class, runs its Load at once with this object as the
// filters argument, and hands the filter back when Load returned exactly S_OK. A save call matches
// the format name and creates the class without running it. The public fields are the
// configuration and are read at call time, so a test may change them between calls.
class FakeFilters : public com::ObjectRoot, public IKqFilters {
public:
    using Interfaces = com::InterfaceList<IKqFilters>;
    static constexpr bool kAggregatable = false;

    // A new fake, held by holder; object is the fake itself for the test to set up.
    static HRESULT Create(Microsoft::WRL::ComPtr<IKqFilters>& holder, FakeFilters** object) {
        return com::CreateInternal<FakeFilters, IKqFilters>(holder.ReleaseAndGetAddressOf(), object);
    }

    // While this is empty, LocateFilter answers E_FAIL before it looks up a class.
    std::wstring LoadProgId;
    std::wstring SaveProgId;
    std::wstring SaveFormat = L"Text";
    KQ_STORAGE_TYPE SaveStorageType = KQ_STORAGE_STREAM;
    // Counts calls to LocateFilter, including those refused for a null filter pointer, because the
    // increment comes before that check.
    long LocateCalls = 0;

    STDMETHOD(LocateFilter)(IKqDataObject* data, IKqDocument* document, IUnknown** filter) override {
        ++LocateCalls;
        if (filter == nullptr) return E_POINTER;
        *filter = nullptr;
        CLSID clsid;
        // The empty check comes first, so CLSIDFromProgID is not asked about an unset name. A
        // missing ProgID, an unregistered one and a failed creation look the same to the caller.
        if (LoadProgId.empty() || FAILED(CLSIDFromProgID(LoadProgId.c_str(), &clsid))) return E_FAIL;
        Microsoft::WRL::ComPtr<IKqLoadFilter> load;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&load)))) return E_FAIL;
        HRESULT hr = E_FAIL;
        // An exception from the filter is turned into E_FAIL here, because a C++ exception must
        // not cross a COM method.
        try {
            hr = load->Load(data, document, this);
        } catch (...) {
            hr = E_FAIL;
        }
        // S_FALSE is a success code, but it does not accept the document: anything other than S_OK
        // becomes E_FAIL, and load releases the filter on return.
        if (hr != S_OK) return E_FAIL;
        // CopyTo gives the caller a reference of its own, so the filter that ran outlives the
        // local pointer.
        return load.CopyTo(IID_IUnknown, reinterpret_cast<void**>(filter));
    }
    // The order of the checks decides the code: a null pointer gives E_POINTER, an empty format
    // E_INVALIDARG, and an unknown format or unset ProgID E_FAIL.
    STDMETHOD(LocateSaveFilter)(BSTR format, KQ_STORAGE_TYPE* type, IUnknown** filter) override {
        if (filter == nullptr || type == nullptr) return E_POINTER;
        *filter = nullptr;
        if (format == nullptr) return E_POINTER;
        if (format[0] == L'\0') return E_INVALIDARG;
        // Case is ignored, so TEXT finds the default format Text.
        if (_wcsicmp(format, SaveFormat.c_str()) != 0) return E_FAIL;
        CLSID clsid;
        if (SaveProgId.empty() || FAILED(CLSIDFromProgID(SaveProgId.c_str(), &clsid))) return E_FAIL;
        *type = SaveStorageType;
        // The storage type is already written at this point, so a failed creation leaves it set
        // while the filter stays null. Unlike in LocateFilter, the HRESULT of the creation reaches
        // the caller unchanged.
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(filter));
    }

    // Nothing else is asked of it.
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHOD(get_Attributes)(IDispatch**) override { return E_NOTIMPL; }
    STDMETHOD(get_AttributeCount)(long*) override { return E_NOTIMPL; }
    STDMETHOD(get_ProtectAttributes)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_ProtectAttributes)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(GetAttribute)(BSTR, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(PutAttribute)(BSTR, VARIANT, long) override { return E_NOTIMPL; }
    STDMETHOD(RemoveAttribute)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(RemoveAllAttributes)() override { return E_NOTIMPL; }
    STDMETHOD(get__EnumChildren)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(GetChild)(VARIANT, VARIANT*, VARIANT*, IDispatch**) override { return E_NOTIMPL; }
    STDMETHOD(AddChild)(VARIANT, IDispatch*, VARIANT_BOOL, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(CreateChild)(VARIANT, VARIANT, VARIANT_BOOL, VARIANT*, IDispatch**) override { return E_NOTIMPL; }
    STDMETHOD(RemoveChild)(VARIANT) override { return E_NOTIMPL; }
    STDMETHOD(RemoveAllChildren)() override { return E_NOTIMPL; }
    STDMETHOD(get_ChildCount)(long*) override { return E_NOTIMPL; }
    STDMETHOD(get_ProtectChildren)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_ProtectChildren)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(Update)() override { return E_NOTIMPL; }
    STDMETHOD(RegisterFilterExtensions)(IDispatch*) override { return E_NOTIMPL; }
    STDMETHOD(get_FilterMainKey)(long*) override { return E_NOTIMPL; }
    STDMETHOD(put_FilterMainKey)(long) override { return E_NOTIMPL; }
    STDMETHOD(get_FilterBaseKey)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(put_FilterBaseKey)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(ShowFilterSetup)(long, long, long, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(ShowFilterSetup2)(long, long, long, BSTR, long) override { return E_NOTIMPL; }
    STDMETHOD(ShowFilterSetup3)(long, long, long, BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(LoadFilterSettings)() override { return E_NOTIMPL; }
    STDMETHOD(SaveFilterSettings)() override { return E_NOTIMPL; }
    STDMETHOD(GetFilterSet)(long, IDispatch**) override { return E_NOTIMPL; }
    STDMETHOD(GetSaveFilters)(IDispatch*, long, IDispatch**) override { return E_NOTIMPL; }
};

}  // namespace test
