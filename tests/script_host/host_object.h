// The object a hosted script reaches as its named item "Host": what cscript cannot give a
// script running in a process of its own, a device context of the test process to draw into.
//
//   Host.Echo a, b, ...   the arguments as text, joined by spaces: one line of the log
//   Host.DC               the device context as a long (GDI handles carry 32 significant bits)
//   Host.Folder           the test's scratch folder
//   Host.Source           the file the script is to open
//
// Lives on the test's stack; refs counts who holds it, so the test can check that the script
// engine let it go.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace test {

class HostObject : public IDispatch {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    // No type information: names are resolved by GetIDsOfNames only.
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override;
    // Case-insensitive, as the script's names are; DISP_E_UNKNOWNNAME for any other name.
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    // Echo as a method, the others as read-only properties; DISP_E_MEMBERNOTFOUND otherwise.
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT* arg_error) override;

    ULONG refs = 0;
    HDC dc = nullptr;
    std::wstring folder;
    std::wstring source;
    // Every Echo line, in order (UTF-8).
    std::vector<std::string> echoes;
};

}  // namespace test
