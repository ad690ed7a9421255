// TextMatcher: the text test of every text search (2D vector blocks, text, table and meta
// blocks), after the search convention's parameters (text_search.h) have been read.
//
// Plain C++ with no platform header, so that it also builds natively. Without MatchCase both
// pattern and text are folded to lower case first, the letters A to Z only. A pattern holding
// '*' or '?' is a wildcard pattern (WildcardMatch). With MatchWord the text is split into words
// at spaces and tabs, and it matches when a word equals the pattern, or a wildcard pattern
// matches a whole word; an empty pattern then matches nothing. Without MatchWord a wildcard
// pattern must match the whole text, and any other pattern matches where it occurs in the
// text: the empty pattern occurs in every text.
#pragma once

#include <string>
#include <string_view>

// Ch is char16_t or wchar_t (the platform's 16-bit OLECHAR).
template <class Ch>
class TextMatcher {
public:
    using View = std::basic_string_view<Ch>;

    // Throws std::bad_alloc when the folded pattern cannot be had.
    TextMatcher(View pattern, bool match_case, bool match_word);

    // Folds into a buffer kept between calls, which grows (and may throw std::bad_alloc) only
    // for a text longer than any before.
    bool Matches(View text);

    bool Wildcard() const noexcept { return wildcard_; }
    // Where the latest match of a pattern without wildcards starts in its text (the first
    // occurrence, or the first equal word); npos after a wildcard match or no match.
    size_t Position() const noexcept { return position_; }

private:
    bool Test(View text);

    std::basic_string<Ch> pattern_;
    std::basic_string<Ch> folded_;
    bool match_case_;
    bool match_word_;
    bool wildcard_;
    size_t position_ = View::npos;
};

// A to Z folded to a to z; every other code unit as it is.
template <class Ch>
constexpr Ch FoldAsciiCase(Ch c) noexcept {
    return (c >= Ch('A') && c <= Ch('Z')) ? static_cast<Ch>(c - Ch('A') + Ch('a')) : c;
}

extern template class TextMatcher<char16_t>;
extern template class TextMatcher<wchar_t>;
