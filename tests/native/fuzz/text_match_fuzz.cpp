// libFuzzer harness for TextMatcher, against the search rules written out here: ASCII letters
// folded unless the case matters, '*' or '?' making a wildcard pattern, words as the non-empty
// runs between spaces and tabs, occurrence by a plain scan, and wildcards by the
// dynamic-programming matcher of reference_wildcard.h; the position of a match without
// wildcards is checked too.
//
// The first byte holds MatchCase, MatchWord and whether the units come raw (16 bits each) or
// from small alphabets in which letters of both cases, blanks and wildcards are dense. Then a
// pattern and up to eight texts, each a length and its units, all tried with one matcher in
// both code-unit types, so that its folding buffer is reused and grown.
#include "core/text_match.h"
#include "tests/native/fuzz/fuzz_support.h"
#include "tests/native/fuzz/reference_wildcard.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using Text = std::u16string;

Text Folded(Text s, bool match_case) {
    if (match_case) return s;
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return s;
}

constexpr size_t kNone = Text::npos;

// Where pattern first occurs in text, or kNone.
size_t Occurrence(std::u16string_view pattern, std::u16string_view text) {
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        if (text.substr(at, pattern.size()) == pattern) return at;
    }
    return kNone;
}

struct Word {
    Text text;
    size_t at;
};

std::vector<Word> Words(const Text& text) {
    std::vector<Word> words;
    Word word{{}, 0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' || text[i] == u'\t') {
            if (!word.text.empty()) words.push_back(word);
            word = {{}, i + 1};
        } else {
            word.text.push_back(text[i]);
        }
    }
    if (!word.text.empty()) words.push_back(word);
    return words;
}

// Whether the text matches, and where a pattern without wildcards matched (else kNone).
bool ReferenceMatches(const Text& raw_pattern, const Text& raw_text, bool match_case, bool match_word,
                      size_t* position) {
    const bool wildcard = raw_pattern.find_first_of(u"*?") != Text::npos;
    const Text pattern = Folded(raw_pattern, match_case);
    const Text text = Folded(raw_text, match_case);
    *position = kNone;
    if (!match_word) {
        if (wildcard) return ReferenceWildcardMatch<char16_t>(pattern, text);
        *position = Occurrence(pattern, text);
        return *position != kNone;
    }
    for (const Word& word : Words(text)) {
        if (wildcard ? ReferenceWildcardMatch<char16_t>(pattern, word.text) : word.text == pattern) {
            if (!wildcard) *position = word.at;
            return true;
        }
    }
    return false;
}

char16_t Unit(FuzzInput& input, bool raw, bool in_pattern) {
    if (raw) return static_cast<char16_t>(input.U16());
    static const char16_t kPattern[] = {u'a', u'A', u'b', u'*', u'?', u' ', u'B', u'Z'};
    static const char16_t kText[] = {u'a', u'A', u'b', u'B', u' ', u'\t', u'*', u'z'};
    return (in_pattern ? kPattern : kText)[input.Byte() & 7];
}

Text AnyText(FuzzInput& input, bool raw, bool in_pattern) {
    Text s(input.Byte() % 40, u'\0');
    for (char16_t& c : s) c = Unit(input, raw, in_pattern);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const bool match_case = flags & 1;
    const bool match_word = flags & 2;
    const bool raw = flags & 4;
    const Text pattern = AnyText(input, raw, true);
    const std::wstring wide_pattern(pattern.begin(), pattern.end());
    TextMatcher<char16_t> matcher(pattern, match_case, match_word);
    TextMatcher<wchar_t> wide_matcher(wide_pattern, match_case, match_word);
    const bool wildcard = pattern.find_first_of(u"*?") != Text::npos;
    FUZZ_CHECK(matcher.Wildcard() == wildcard && wide_matcher.Wildcard() == wildcard, "Wildcard");
    for (int i = 0; i < 8 && !input.Empty(); ++i) {
        const Text text = AnyText(input, raw, false);
        size_t position = kNone;
        const bool want = ReferenceMatches(pattern, text, match_case, match_word, &position);
        FUZZ_CHECK(matcher.Matches(text) == want && matcher.Position() == position, "Matches");
        FUZZ_CHECK(wide_matcher.Matches(std::wstring(text.begin(), text.end())) == want &&
                       wide_matcher.Position() == position,
                   "Matches, wchar_t");
    }
    return 0;
}
