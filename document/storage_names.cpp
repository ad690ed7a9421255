#include "document/storage_names.h"

#include <cwctype>

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "\\.\", "\\?\" and "\??\" with either separator.
bool InDeviceNamespace(const std::wstring& name) {
    if (name.size() < 4 || !IsSeparator(name[0]) || !IsSeparator(name[3])) return false;
    if (name[1] == L'?' && name[2] == L'?') return true;
    if (!IsSeparator(name[1])) return false;
    if (name[2] == L'.') return true;
    if (name[2] != L'?') return false;
    // The long-path forms "\\?\C:\..." and "\\?\UNC\server\..." name files.
    const std::wstring rest = name.substr(4);
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':' && (rest.size() == 2 || IsSeparator(rest[2])))
        return false;
    if (rest.size() >= 4 && std::towupper(rest[0]) == L'U' && std::towupper(rest[1]) == L'N' &&
        std::towupper(rest[2]) == L'C' && IsSeparator(rest[3]))
        return false;
    return true;
}

// Windows: the base of a reserved name is matched without its extension, stream suffix and
// trailing spaces and dots, case-insensitively.
bool IsReservedBase(std::wstring base) {
    const size_t cut = base.find_first_of(L".:");
    if (cut != std::wstring::npos) base.resize(cut);
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* reserved : kPlain)
        if (base == reserved) return true;
    if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

std::wstring WithoutUserInfo(const wchar_t* name) {
    if (name == nullptr) return std::wstring();
    std::wstring text(name);
    const size_t scheme_end = text.find(L"://");
    if (scheme_end == std::wstring::npos) return text;
    const size_t authority = scheme_end + 3;
    size_t authority_end = text.find_first_of(L"/?#\\", authority);
    if (authority_end == std::wstring::npos) authority_end = text.size();
    const size_t at = text.rfind(L'@', authority_end == 0 ? 0 : authority_end - 1);
    if (at == std::wstring::npos || at < authority) return text;
    text.erase(authority, at + 1 - authority);
    return text;
}

bool IsDevicePath(const wchar_t* name) {
    if (name == nullptr) return false;
    const std::wstring text(name);
    if (InDeviceNamespace(text)) return true;
    // The last component follows the last separator, or a drive's colon ("C:aux").
    size_t start = text.find_last_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    if (start == 0 && text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':') start = 2;
    return IsReservedBase(text.substr(start));
}
