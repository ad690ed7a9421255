/*
 * Runs script text in a fresh engine inside the calling process and turns script errors into test
 * failures. RunFile decodes a file and picks the language, Run takes the engine through its
 * start-up, and during the run the engine calls back into the same object for named items and
 * errors. Items must be added before the run and stay alive until it returns, since only raw
 * pointers to them are kept.
 */
#include "tests/script_host/script_site.h"

#include "com/hr.h"
#include "tests/support/com_test.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace test {

namespace {

// Conversion is strict: bytes that are invalid in the code page give an empty string, which
// RunFile takes as the cue to try ANSI after UTF-8. Empty input gives the same result.
std::wstring Widen(const std::string& bytes, UINT code_page) {
    if (bytes.empty()) return std::wstring();
    const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring out(size, L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                        size);
    return out;
}

// Ends the engine whatever happened, so that it lets the site and the named items go.
struct EngineCloser {
    ~EngineCloser() {
        // Run declares its closer after the ComPtr, so this happens on every later return while
        // the engine is still referenced.
        if (engine) engine->Close();
    }
    IActiveScript* engine;
};

}  // namespace

STDMETHODIMP ScriptSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite)) {
        *out = static_cast<IActiveScriptSite*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ScriptSite::GetLCID(LCID* lcid) {
    if (lcid == nullptr) return E_POINTER;
    // None of the host's own: the engine takes its default.
    return E_NOTIMPL;
}

STDMETHODIMP ScriptSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    if (mask & SCRIPTINFO_IUNKNOWN) {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
    }
    if (mask & SCRIPTINFO_ITYPEINFO) {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
    }
    for (const auto& [item_name, object] : items_) {
        if (name == nullptr || _wcsicmp(item_name.c_str(), name) != 0) continue;
        // A request for both kinds gets the item and a null type information pointer, and still
        // succeeds.
        if ((mask & SCRIPTINFO_IUNKNOWN) == 0) return TYPE_E_ELEMENTNOTFOUND;
        *item = object;
        object->AddRef();
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP ScriptSite::GetDocVersionString(BSTR* version) {
    if (version) *version = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptSite::OnScriptError(IActiveScriptError* error) {
    if (error == nullptr) return E_POINTER;
    EXCEPINFO info = {};
    error->GetExceptionInfo(&info);
    // Some engines fill the exception lazily.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetSourcePosition(&context, &line, &column);
    // An EXCEPINFO carries its error in either scode or wCode, so wCode serves when scode is 0.
    const HRESULT code = info.scode ? info.scode : static_cast<HRESULT>(info.wCode);
    char text[64];
    std::snprintf(text, sizeof text, " (0x%08lx)", static_cast<unsigned long>(code));
    const std::string message = "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) +
                                ": " + Narrow(info.bstrDescription ? info.bstrDescription : L"(no description)") +
                                text;
    errors.push_back(message);
    // The strings belong to the caller once filled in; message already holds its own copy of the
    // description.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    ADD_FAILURE() << "script error at " << message;
    return S_OK;
}

HRESULT ScriptSite::RunFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return E_FAIL;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // Left in, the UTF-8 byte order mark would reach the engine as a character of the script.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::wstring code = Widen(text, CP_UTF8);
    if (code.empty()) code = Widen(text, CP_ACP);
    // An empty file ends here too, as does one holding only the mark.
    if (code.empty()) return E_FAIL;
    const bool jscript = path.size() > 3 && _wcsicmp(path.c_str() + path.size() - 3, L".js") == 0;
    return Run(code, jscript ? L"JScript" : L"VBScript");
}

HRESULT ScriptSite::Run(const std::wstring& code, const wchar_t* language) {
    CLSID clsid;
    RETURN_IF_FAILED(CLSIDFromProgID(language, &clsid));
    Microsoft::WRL::ComPtr<IActiveScript> engine;
    RETURN_IF_FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&engine)));
    EngineCloser closer{engine.Get()};
    Microsoft::WRL::ComPtr<IActiveScriptParse> parse;
    RETURN_IF_FAILED(engine.As(&parse));
    RETURN_IF_FAILED(engine->SetScriptSite(this));
    RETURN_IF_FAILED(parse->InitNew());
    // Only names are passed here. The engine fetches the objects through GetItemInfo, so the site
    // has to be set first and the names have to be known before the text runs.
    for (const auto& item : items_) RETURN_IF_FAILED(engine->AddNamedItem(item.first.c_str(), SCRIPTITEM_ISVISIBLE));
    // Started, the engine runs the text as it is parsed, to its end.
    RETURN_IF_FAILED(engine->SetScriptState(SCRIPTSTATE_STARTED));
    EXCEPINFO info = {};
    const HRESULT hr =
        parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

}  // namespace test
