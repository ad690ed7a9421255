// ISupportErrorInfo that names one primary interface. The system never sets an error object;
// it only answers which interface would carry one.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace com {

template <class Primary>
class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return IsEqualIID(riid, __uuidof(Primary)) ? S_OK : S_FALSE;
    }
};

}  // namespace com
