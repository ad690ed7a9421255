// An open registry key of the registry component: it opens subkeys, enumerates its subkeys or
// its values, and writes values. Each key object owns its handle.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "com/unique_reg_key.h"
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

class CKqRegistryKey : public com::ObjectRoot, public com::DispatchImpl<IKqRegistryKey> {
public:
    using Interfaces = com::InterfaceList<IKqRegistryKey>;
    static constexpr bool kAggregatable = false;

    void Init(com::UniqueRegKey key, std::wstring name) noexcept;

    // A snapshot taken at the call: the subkeys (opened for reading) or the values.
    STDMETHOD(get__NewEnum)(IUnknown** out) override;
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_EnumType)(long type) override;
    STDMETHOD(OpenKey)(BSTR name, long mode, IDispatch** key) override;
    // Integers (and VARIANT_BOOL as 1 or 0) become a DWORD, 64-bit integers a QWORD, strings
    // and anything that converts to a string a REG_SZ.
    STDMETHOD(SetValue)(BSTR name, VARIANT value, IDispatch** value_object) override;

private:
    com::UniqueRegKey key_;
    std::wstring name_;
    long enum_type_ = 1;
};

