/*
 * Finds the listing filter's file extension by walking the subkeys of the filters' registry key
 * until one carries the wanted ProgID, ignoring case. The first pattern in that entry's Extension
 * value gives the result. A search that finds nothing usable returns an empty string, which
 * callers must check.
 */
#include "tests/script_host/listing_extension.h"

#include <windows.h>

namespace test {
namespace {

constexpr wchar_t kListingProgId[] = L"KqListingFilters.KqListingFilter";
constexpr wchar_t kFilterRegistry[] = L"Software\\Corvanta\\KqFilters";

}  // namespace

std::wstring RegisteredListingExtension() {
    HKEY filters = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFilterRegistry, 0, KEY_READ, &filters) != ERROR_SUCCESS) return L"";
    std::wstring extension;
    wchar_t subkey[256];
    for (DWORD i = 0; extension.empty(); ++i) {
        // RegEnumKeyExW overwrites length with the name's length, so it is reset each turn.
        DWORD length = ARRAYSIZE(subkey);
        if (RegEnumKeyExW(filters, i, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t text[256] = {};
        DWORD size = sizeof text - sizeof(wchar_t);
        if (RegGetValueW(filters, subkey, L"ProgID", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS ||
            _wcsicmp(text, kListingProgId) != 0) {
            continue;
        }
        size = sizeof text - sizeof(wchar_t);
        if (RegGetValueW(filters, subkey, L"Extension", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) break;
        const std::wstring items(text);
        const size_t end = items.find_first_of(L",; ");
        const std::wstring first = items.substr(0, end);
        // From "*.mvl;*.txt", end is 5 and first is "*.mvl", giving ".mvl"; a bare "*." is
        // refused.
        if (first.size() > 2 && first[0] == L'*' && first[1] == L'.') extension = first.substr(1);
    }
    RegCloseKey(filters);
    return extension;
}


}  // namespace test
