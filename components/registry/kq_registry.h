// The registry access component: KqRegistry opens keys under one of three roots, keys open
// subkeys, enumerate their subkeys or values and write values, and values report their name
// and data. It works on the Windows registry directly; every key object owns its handle.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "com/unique_variant.h"
#include "morvelane.h"

#include <string>

namespace registry {

// What OpenKey's Mode asks for: reading (1), writing (2), creating a missing key (4).
struct OpenMode {
    REGSAM access = 0;
    bool create = false;
};
// E_INVALIDARG for a mode without any of the three bits.
HRESULT ParseMode(long mode, OpenMode* out);

// Opens (or creates) parent\path and hands out a new key object named name.
HRESULT OpenKeyObject(HKEY parent, const wchar_t* path, long mode, std::wstring name, IDispatch** out);

}  // namespace registry

class CKqRegistry : public com::ObjectRoot, public com::DispatchImpl<IKqRegistry> {
public:
    using Interfaces = com::InterfaceList<IKqRegistry>;
    static constexpr bool kAggregatable = true;

    // 1 the current user, 2 the default user, 16 the local machine; anything else E_INVALIDARG.
    STDMETHOD(put_Root)(long root) override;
    // Kept as given; the system always sets -1.
    STDMETHOD(put_Flags)(long flags) override;
    STDMETHOD(OpenKey)(BSTR path, long mode, IDispatch** key) override;

private:
    HKEY root_ = HKEY_CURRENT_USER;
    // The default user's hive is a key below HKEY_USERS.
    const wchar_t* root_prefix_ = L"";
    long flags_ = -1;
};

class CKqRegistryKey : public com::ObjectRoot, public com::DispatchImpl<IKqRegistryKey> {
public:
    using Interfaces = com::InterfaceList<IKqRegistryKey>;
    static constexpr bool kAggregatable = false;

    ~CKqRegistryKey();
    // Takes ownership of key.
    void Init(HKEY key, std::wstring name) noexcept;

    // A snapshot taken at the call: the subkeys (opened for reading) or the values.
    STDMETHOD(get__NewEnum)(IUnknown** out) override;
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_EnumType)(long type) override;
    STDMETHOD(OpenKey)(BSTR name, long mode, IDispatch** key) override;
    // Integers (and VARIANT_BOOL as 1 or 0) become a DWORD, 64-bit integers a QWORD, strings
    // and anything that converts to a string a REG_SZ.
    STDMETHOD(SetValue)(BSTR name, VARIANT value, IDispatch** value_object) override;

private:
    HKEY key_ = nullptr;
    std::wstring name_;
    long enum_type_ = 1;
};

class CKqRegistryValue : public com::ObjectRoot, public com::DispatchImpl<IKqRegistryValue> {
public:
    using Interfaces = com::InterfaceList<IKqRegistryValue>;
    static constexpr bool kAggregatable = false;

    // Reads the value name of key as it is now.
    HRESULT Init(HKEY key, const std::wstring& name);

    STDMETHOD(get_Name)(BSTR* name) override;
    // A DWORD as VT_I4, a QWORD as VT_I8, strings as VT_BSTR, other data as a VT_UI1 array.
    STDMETHOD(get_Value)(VARIANT* value) override;

private:
    std::wstring name_;
    com::UniqueVariant value_;
};
