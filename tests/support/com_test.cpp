/*
 * Finds the loaded server by its module name, without loading it or adding a reference, asks it
 * whether it can unload, and turns wide text into ASCII.
 */
#include "tests/support/com_test.h"

namespace test {

HMODULE ServerModule() { return GetModuleHandleW(L"Morvelane.dll"); }

HRESULT CanUnloadNow() {
    if (ServerModule() == nullptr) return S_OK;
    const auto can_unload = ServerExport<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow");
    return can_unload ? can_unload() : E_FAIL;
}

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    // Each code unit outside ASCII becomes one '?', so a surrogate pair gives two.
    for (; *text; ++text) out += (*text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

}  // namespace test
