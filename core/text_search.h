// The text search convention that every searchable node follows (2D vector blocks, and text,
// table and meta blocks and containers): the parameter object, the result object and find
// next.
//
// Parameters: an object answering IKqAttribute with "Search" (VT_BSTR, the pattern, default
// empty), "MatchCase" and "MatchWord" (VT_BOOL, default FALSE; only VARIANT_TRUE counts) and
// "Direction" (read and ignored: searches run forward), each read with the typed readers so
// that a missing entry or one of another type keeps the default. Without a parameter object,
// or when it answers no IKqAttribute, the names are read from the searching node's own bag.
//
// Result: an object answering IKqAttribute that collects one entry per hit ever found into it,
// named by the hit's key (the decimal text of a number that identifies the hit within its
// node) with the value "found", and the box of the latest hit under "MinX", "MinY", "MaxX",
// "MaxY", all with attribute type 0. A search reports the first matching hit whose key the
// result does not hold yet, so repeated calls walk the hits; a client starts anew with an
// empty result object.
#pragma once

#include "com/unique_bstr.h"
#include "core/attribute.h"
#include "core/text_match.h"

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <string_view>

struct TextSearchParams {
    com::UniqueBstr Pattern;
    bool MatchCase = false;
    bool MatchWord = false;

    // Reads the parameters from params' IKqAttribute, or from own when it has none. S_OK.
    HRESULT Read(IDispatch* params, const CAttribute& own) noexcept;
    // The matcher of these parameters; throws std::bad_alloc.
    TextMatcher<wchar_t> Matcher() const;
};

class TextSearchResult {
public:
    // E_POINTER for a null result object, E_NOINTERFACE for one that answers no IKqAttribute:
    // a hit could not be recorded in it.
    HRESULT Attach(IDispatch* result) noexcept;

    // Whether the result already holds the key; a key name that cannot be made counts as held,
    // so that a search ends rather than reporting a hit twice.
    bool Holds(long key) noexcept;
    // Puts the box, then the key with "found". The box values are VT_I4 or VT_R8 as the node's
    // coordinates are.
    HRESULT Record(long key, const VARIANT& min_x, const VARIANT& min_y, const VARIANT& max_x,
                   const VARIANT& max_y) noexcept;
    // The same with a box of longs (VT_I4).
    HRESULT Record(long key, long min_x, long min_y, long max_x, long max_y) noexcept;

private:
    Microsoft::WRL::ComPtr<IKqAttribute> result_;
    wchar_t name_[16] = {};
};

// The decimal text of a key, as "%d" formats a signed 32-bit number.
void FormatSearchKey(long key, wchar_t (&out)[16]) noexcept;

// A BSTR's characters, embedded NULs included; empty for null.
inline std::wstring_view BstrView(BSTR text) noexcept {
    return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// Hands extracted text out as a new BSTR in *out: S_OK, or E_OUTOFMEMORY with *out untouched.
HRESULT HandOutText(const std::wstring& text, BSTR* out) noexcept;
