/*
 * Looks the server up by module name among those already loaded, so asking whether it can unload
 * does not load it, and narrows wide text for failure messages.
 */
#include "tests/support/com_test.h"

namespace test {

namespace {
// Holds the pointer, not a copy of the text, so the string must outlive the run.
const char* objects_allowed_after_run = nullptr;
}  // namespace

void AllowObjectsAfterRun(const char* reason) { objects_allowed_after_run = reason; }
const char* ObjectsAllowedAfterRun() { return objects_allowed_after_run; }

HMODULE ServerModule() { return GetModuleHandleW(L"Morvelane.dll"); }

HRESULT CanUnloadNow() {
    if (ServerModule() == nullptr) return S_OK;
    const auto can_unload = ServerExport<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow");
    return can_unload ? can_unload() : E_FAIL;
}

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    // A code unit from 0x80 up becomes '?', so a surrogate pair gives two.
    for (; *text; ++text) out += (*text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

}  // namespace test
