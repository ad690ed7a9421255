/*
 * Cuts extension and save-format lists into lowered items, takes the text after the last dot of a
 * ProgID or storage name, and reads a number out of a VARIANT. The functions share no state, and
 * text without a match gives an empty string or vector, not an error. SaveFormatItems runs each
 * piece through SaveFormatKey, so a stored format and one being looked up are normalised alike.
 */
#include "document/filter_names.h"

namespace filters {

namespace {

bool IsExtensionDelimiter(wchar_t c) { return c == L',' || c == L';' || c == L' '; }

}  // namespace

std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::vector<std::wstring> ExtensionItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t position = 0;
    for (;;) {
        const size_t star = text.find(L"*.", position);
        if (star == std::wstring::npos) break;
        const size_t begin = star + 2;
        size_t end = begin;
        while (end < text.size() && !IsExtensionDelimiter(text[end])) ++end;
        std::wstring item = LowerAscii(text.substr(begin, end - begin));
        const size_t dot = item.rfind(L'.');
        // Taken before item is moved from below. "tar.gz" gives "gz" as a second item; "dwg" and
        // "abc." give none.
        std::wstring last = dot == std::wstring::npos ? std::wstring() : item.substr(dot + 1);
        items.push_back(std::move(item));
        if (!last.empty()) items.push_back(std::move(last));
        if (end >= text.size()) break;
        // Steps over the delimiter: in "*.DWG;*.dxf" the first item ends at 5, so the next search
        // starts at 6.
        position = end + 1;
    }
    return items;
}

std::wstring SaveFormatKey(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return std::wstring();
    const size_t last = text.find_last_not_of(L' ');
    return LowerAscii(text.substr(first, last - first + 1));
}

std::vector<std::wstring> SaveFormatItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find_first_of(L",;", begin);
        std::wstring item = SaveFormatKey(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
        if (!item.empty()) items.push_back(std::move(item));
        if (end == std::wstring::npos) break;
        // After a trailing delimiter begin equals the text's size, which substr still accepts; the
        // empty piece is dropped and the loop ends.
        begin = end + 1;
    }
    return items;
}

std::wstring FilterNameOf(const std::wstring& prog_id) {
    const size_t dot = prog_id.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : prog_id.substr(dot + 1);
}

std::wstring ExtensionOfName(const std::wstring& name) {
    const std::wstring lower = LowerAscii(name);
    const size_t dot = name.rfind(L'.');
    size_t scheme = 0;
    if (lower.compare(0, 7, L"http://") == 0) scheme = 7;
    if (lower.compare(0, 8, L"https://") == 0) scheme = 8;
    if (scheme != 0) {
        // The scheme's two slashes end at scheme - 1: a last slash there has no path after
        // the host.
        const size_t slash = name.rfind(L'/');
        if (slash < scheme || dot == std::wstring::npos) return L"HTM";
        return dot > slash ? name.substr(dot + 1) : std::wstring();
    }
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

long PriorityOf(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4: return value.lVal;
        case VT_I2: return value.iVal;
        case VT_UI1: return value.bVal;
        case VT_I8:
            // long has 32 bits on Windows: 4294967296 would be cut to 0, so values out of range
            // give 1 instead.
            if (value.llVal >= -2147483647LL - 1 && value.llVal <= 2147483647LL) return static_cast<long>(value.llVal);
            return 1;
        default: return 1;
    }
}

}  // namespace filters
