/*
 * Carries a text search from its parameters to its recorded hits. Read fills the options from
 * which Matcher builds the text test; TextSearchResult then looks up and writes hits in the
 * caller's attribute bag, one entry per key. Attach must succeed before Holds or Record, which use
 * the bag unchecked.
 */
#include "core/text_search.h"

#include "com/hr.h"
#include "com/unique_variant.h"

#include <cwchar>

HRESULT TextSearchParams::Read(IDispatch* params, const CAttribute& own) noexcept {
    Microsoft::WRL::ComPtr<IKqAttribute> bag;
    // A null params, or one without IKqAttribute, leaves bag null, and the reads below still run.
    if (params) params->QueryInterface(IID_PPV_ARGS(&bag));
    bool direction = false;
    own.GetBoolAttribute(L"MatchWord", &MatchWord, bag.Get());
    own.GetBoolAttribute(L"MatchCase", &MatchCase, bag.Get());
    own.GetBoolAttribute(L"Direction", &direction, bag.Get());
    own.GetStringAttribute(L"Search", Pattern, bag.Get());
    return S_OK;
}

TextMatcher<wchar_t> TextSearchParams::Matcher() const {
    const BSTR p = Pattern.Get();
    // The length comes from the BSTR itself, so embedded nulls stay in the pattern; a null BSTR
    // becomes the empty pattern.
    return TextMatcher<wchar_t>(std::wstring_view(p ? p : L"", p ? SysStringLen(p) : 0), MatchCase, MatchWord);
}

void FormatSearchKey(long key, wchar_t (&out)[16]) noexcept {
    // The longest 32-bit value, -2147483648, takes 11 characters plus the terminator, so 16
    // suffice.
    std::swprintf(out, 16, L"%d", static_cast<int>(key));
}

HRESULT TextSearchResult::Attach(IDispatch* result) noexcept {
    RETURN_HR_IF_NULL(E_POINTER, result);
    RETURN_HR_IF(E_NOINTERFACE, FAILED(result->QueryInterface(IID_PPV_ARGS(&result_))));
    return S_OK;
}

bool TextSearchResult::Holds(long key) noexcept {
    FormatSearchKey(key, name_);
    com::UniqueBstr name = com::UniqueBstr::Copy(name_);
    // A key whose name cannot be allocated counts as held.
    if (!name.Get()) return true;
    com::UniqueVariant value;
    return SUCCEEDED(result_->GetAttribute(name.Get(), nullptr, value.Ptr()));
}

HRESULT TextSearchResult::Record(long key, const VARIANT& min_x, const VARIANT& min_y, const VARIANT& max_x,
                                 const VARIANT& max_y) noexcept {
    const struct {
        const wchar_t* Name;
        const VARIANT& Value;
    } box[] = {{L"MinX", min_x}, {L"MinY", min_y}, {L"MaxX", max_x}, {L"MaxY", max_y}};
    for (const auto& entry : box) {
        com::UniqueBstr name = com::UniqueBstr::Copy(entry.Name);
        RETURN_IF_NULL_ALLOC(name.Get());
        RETURN_IF_FAILED(result_->PutAttribute(name.Get(), entry.Value, 0));
    }
    // The key's entry is written last, so a failure while storing the box returns before the key
    // is marked.
    FormatSearchKey(key, name_);
    com::UniqueBstr name = com::UniqueBstr::Copy(name_);
    com::UniqueBstr found = com::UniqueBstr::Copy(L"found");
    RETURN_IF_NULL_ALLOC(name.Get());
    RETURN_IF_NULL_ALLOC(found.Get());
    VARIANT value;
    value.vt = VT_BSTR;
    // Borrowed: found still owns the string and frees it, so value must not be cleared.
    value.bstrVal = found.Get();
    return result_->PutAttribute(name.Get(), value, 0);
}

HRESULT TextSearchResult::Record(long key, long min_x, long min_y, long max_x, long max_y) noexcept {
    using V = com::UniqueVariant;
    // The temporaries live until the full expression ends, so the references stay valid throughout
    // the inner call.
    return Record(key, V::FromLong(min_x).Get(), V::FromLong(min_y).Get(), V::FromLong(max_x).Get(),
                  V::FromLong(max_y).Get());
}

HRESULT HandOutText(const std::wstring& text, BSTR* out) noexcept {
    // The caller owns the new string; on failure *out is left untouched.
    const BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    RETURN_IF_NULL_ALLOC(s);
    *out = s;
    return S_OK;
}
