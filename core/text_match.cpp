/*
 * Tests texts against one pattern that the constructor folds and classifies once. Matches folds
 * each text the same way when case is ignored, then Test picks substring, wildcard or word
 * comparison and records the position.
 */
#include "core/text_match.h"

#include "core/wildcard.h"

template <class Ch>
TextMatcher<Ch>::TextMatcher(View pattern, bool match_case, bool match_word)
    : pattern_(pattern), match_case_(match_case), match_word_(match_word), wildcard_(false) {
    for (Ch& c : pattern_) {
        if (c == Ch('*') || c == Ch('?')) wildcard_ = true;
        if (!match_case_) c = FoldAsciiCase(c);
    }
}

template <class Ch>
bool TextMatcher<Ch>::Matches(View text) {
    if (match_case_) return Test(text);
    // Folding replaces code units one for one, so a position found in the folded copy also holds
    // in the caller's text.
    folded_.assign(text);
    for (Ch& c : folded_) c = FoldAsciiCase(c);
    return Test(View(folded_));
}

template <class Ch>
bool TextMatcher<Ch>::Test(View text) {
    const View pattern(pattern_);
    position_ = View::npos;
    if (!match_word_) {
        if (wildcard_) return WildcardMatch(pattern, text);
        position_ = text.find(pattern);
        return position_ != View::npos;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != Ch(' ') && text[end] != Ch('\t')) ++end;
        if (end > start) {
            const View word = text.substr(start, end - start);
            if (wildcard_ ? WildcardMatch(pattern, word) : word == pattern) {
                if (!wildcard_) position_ = start;
                return true;
            }
        }
        // Steps over the separator. For "ab cd" and pattern "cd", the word at 0 fails, start
        // becomes 3 and the next word matches there. Adjacent separators give end == start, which
        // is skipped above.
        start = end + 1;
    }
    return false;
}

template class TextMatcher<char16_t>;
template class TextMatcher<wchar_t>;
