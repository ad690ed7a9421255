// An in-process script host for tests: the platform's VBScript or JScript engine (by its
// ProgID) runs a script file with named items of the test's own, so that the script calls the server in the
// test's process and can be handed what does not cross processes (a device context).
//
//   test::HostObject host;
//   test::ScriptSite site;
//   site.AddItem(L"Host", &host);
//   EXPECT_EQ(S_OK, site.RunFile(L"Z:\\...\\road_test.vbs"));
//   EXPECT_TRUE(site.errors.empty());
//
// OnScriptError records each error with its line and text and reports it as a test failure.
// Lives on the test's stack; refs counts who holds it.
#pragma once

#include <windows.h>
#include <activscp.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

class ScriptSite : public IActiveScriptSite {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    STDMETHOD(GetLCID)(LCID* lcid) override;
    // The named item's IUnknown; no type information (TYPE_E_ELEMENTNOTFOUND when only that
    // is asked for).
    STDMETHOD(GetItemInfo)(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
    STDMETHOD(GetDocVersionString)(BSTR* version) override;
    STDMETHOD(OnScriptTerminate)(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHOD(OnStateChange)(SCRIPTSTATE) override { return S_OK; }
    STDMETHOD(OnScriptError)(IActiveScriptError* error) override;
    STDMETHOD(OnEnterScript)() override { return S_OK; }
    STDMETHOD(OnLeaveScript)() override { return S_OK; }

    // A visible named item; the item is not held here, the engine holds it while it runs.
    void AddItem(const wchar_t* name, IDispatch* item) { items_.emplace_back(name, item); }

    // Reads the file (UTF-8 or ANSI text), runs it to its end in a new engine of its language
    // (JScript for a name ending in ".js", else VBScript) and closes the engine. The engine's
    // failure (its creation, a parse or run error: the error is then in errors), or E_FAIL when
    // the file cannot be read.
    HRESULT RunFile(const std::wstring& path);
    // The same for script text in the language of the engine's ProgID.
    HRESULT Run(const std::wstring& code, const wchar_t* language = L"VBScript");

    ULONG refs = 0;
    // "line N, column C: description (0x80XXXXXX)" per error, lines counted from 1.
    std::vector<std::string> errors;

private:
    std::vector<std::pair<std::wstring, IDispatch*>> items_;
};

}  // namespace test
