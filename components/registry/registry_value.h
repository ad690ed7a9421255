// A registry value as the registry component hands it out: its name and its data, read when the
// value object is made.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "com/unique_variant.h"
#include "morvelane.h"

#include <string>

namespace registry {

inline HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A new value object for the value name of key, as it is now.
HRESULT NewValue(HKEY key, const std::wstring& name, IDispatch** out);

}  // namespace registry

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
