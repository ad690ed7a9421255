// The registry access component's class: KqRegistry opens keys (registry_key.h) under one of
// three roots, on the Windows registry directly.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "morvelane.h"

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
