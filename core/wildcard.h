// WildcardMatch: the pattern test of text search.
//
// Plain C++ with no platform header, so that it also builds natively. Code units are compared
// exactly (case-sensitively); callers that ignore case fold both strings first.
#pragma once

#include <string_view>

// True when the whole text matches the whole pattern. In the pattern '*' matches any run of
// text (the empty run too), '?' exactly one code unit, and every other code unit itself; there
// is no escape. Runs in time proportional to the product of the lengths at worst.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);
bool WildcardMatch(std::wstring_view pattern, std::wstring_view text);

// NUL-terminated forms; a null pointer counts as the empty string.
bool WildcardMatch(const char16_t* pattern, const char16_t* text);
bool WildcardMatch(const wchar_t* pattern, const wchar_t* text);
