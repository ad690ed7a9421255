#include "core/wildcard.h"

#include <cstddef>

namespace {

// Greedy matching with a single resume point. Only the most recent '*' ever needs to be
// retried: whatever an earlier '*' would additionally absorb, the later one can absorb as well,
// so retrying the earlier ones (the exponential part of a recursive matcher) never finds a
// match the later one misses. Each retry advances the text start of the last '*' by one, which
// bounds the work by pattern length times text length.
template <class Char>
bool Match(std::basic_string_view<Char> pattern, std::basic_string_view<Char> text) {
    constexpr Char kAny = static_cast<Char>('*');
    constexpr Char kOne = static_cast<Char>('?');
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t p = 0;
    size_t t = 0;
    size_t star = kNone;  // pattern index just after the last '*' seen
    size_t resume = 0;    // text index at which that '*' currently stops
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == kAny) {
            while (p < pattern.size() && pattern[p] == kAny) ++p;
            star = p;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == kOne || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != kNone) {
            p = star;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == kAny) ++p;
    return p == pattern.size();
}

template <class Char>
std::basic_string_view<Char> View(const Char* s) {
    return s ? std::basic_string_view<Char>(s) : std::basic_string_view<Char>();
}

}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) { return Match(pattern, text); }

bool WildcardMatch(std::wstring_view pattern, std::wstring_view text) { return Match(pattern, text); }

bool WildcardMatch(const char16_t* pattern, const char16_t* text) { return Match(View(pattern), View(text)); }

bool WildcardMatch(const wchar_t* pattern, const wchar_t* text) { return Match(View(pattern), View(text)); }
