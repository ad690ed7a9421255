/*
 * Answers a script engine's late-bound calls on the test's object. GetIDsOfNames first turns a
 * name into a number from a fixed table, then Invoke takes that number and either logs a line or
 * hands back a value. The values are read from the object's fields at the moment of the call, so
 * the test fills them in before the script runs.
 */
#include "tests/script_host/host_object.h"

#include <oleauto.h>

#include <cstdint>
#include <cstdio>

namespace test {

namespace {

// Numbering starts at 1 because 0 is DISPID_VALUE, the default member, which this object doesn't
// have.
enum HostMember : DISPID { kEcho = 1, kDc, kFolder, kSource };

struct Member {
    const wchar_t* name;
    DISPID id;
};
const Member kMembers[] = {{L"Echo", kEcho}, {L"DC", kDc}, {L"Folder", kFolder}, {L"Source", kSource}};

// An argument as text, references followed; "(no text)" for one that has none.
std::wstring ArgumentText(const VARIANT& arg) {
    VARIANT direct, text;
    VariantInit(&direct);
    VariantInit(&text);
    std::wstring out = L"(no text)";
    // VARIANT_ALPHABOOL makes a boolean read "True" instead of "-1". Null has no conversion to a
    // string, so it keeps the placeholder.
    if (SUCCEEDED(VariantCopyInd(&direct, const_cast<VARIANT*>(&arg))) &&
        SUCCEEDED(VariantChangeType(&text, &direct, VARIANT_ALPHABOOL, VT_BSTR))) {
        out.assign(text.bstrVal, SysStringLen(text.bstrVal));
    }
    VariantClear(&text);
    VariantClear(&direct);
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The explicit length means no terminator is counted, so the size fits the string exactly.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    }
    return out;
}

// Needs a non-null result; the new BSTR then belongs to the caller.
HRESULT ReturnText(VARIANT* result, const std::wstring& text) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

STDMETHODIMP HostObject::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP HostObject::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP HostObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP HostObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Only the member's own name can be known; named arguments are not.
        if (i > 0) {
            // The loop goes on after a failure so that each slot of ids gets a value.
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        for (const Member& member : kMembers) {
            if (_wcsicmp(member.name, names[i]) == 0) ids[i] = member.id;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP HostObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO*, UINT* arg_error) {
    if (params == nullptr) return E_POINTER;
    if (arg_error) *arg_error = 0;
    if (result) VariantInit(result);
    if (id == kEcho) {
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        std::wstring line;
        // The arguments arrive last first.
        for (UINT i = params->cArgs; i-- > 0;) {
            // For Echo "a", 1 the array holds 1 at index 0 and "a" at index 1: the loop starts at
            // 1, adds no space there, and ends with "a 1".
            if (i + 1 < params->cArgs) line += L' ';
            line += ArgumentText(params->rgvarg[i]);
        }
        echoes.push_back(Utf8(line));
        std::printf("script: %s\n", echoes.back().c_str());
        // Flushed at once, so the line is already out if the script later brings the process down.
        std::fflush(stdout);
        return S_OK;
    }
    if (id != kDc && id != kFolder && id != kSource) return DISP_E_MEMBERNOTFOUND;
    // Tested as a bit, since an engine may combine DISPATCH_PROPERTYGET with DISPATCH_METHOD when
    // the syntax doesn't tell them apart.
    if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result == nullptr) return S_OK;
    if (id == kDc) {
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(reinterpret_cast<intptr_t>(dc));
        return S_OK;
    }
    return ReturnText(result, id == kFolder ? folder : source);
}

}  // namespace test
