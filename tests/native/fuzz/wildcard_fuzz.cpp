// libFuzzer harness for WildcardMatch, against the textbook dynamic-programming matcher
// (reference_wildcard.h).
//
// The first byte chooses how the rest becomes code units: through a four-letter alphabet of
// 'a', 'b', '*' and '?' (where the interesting patterns are dense), or as raw 16-bit units,
// NULs and units above 0x7F included. The pattern and text go through every form: the
// char16_t and wchar_t views, and the NUL-terminated forms, which end at the first NUL.
#include "core/wildcard.h"
#include "tests/native/fuzz/fuzz_support.h"
#include "tests/native/fuzz/reference_wildcard.h"

#include <string>
#include <string_view>

namespace {

std::wstring Wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

void CheckAllForms(const std::u16string& pattern, const std::u16string& text) {
    const bool want = ReferenceWildcardMatch<char16_t>(pattern, text);
    FUZZ_CHECK(WildcardMatch(std::u16string_view(pattern), std::u16string_view(text)) == want, "char16_t view");
    const std::wstring wide_pattern = Wide(pattern);
    const std::wstring wide_text = Wide(text);
    FUZZ_CHECK(WildcardMatch(std::wstring_view(wide_pattern), std::wstring_view(wide_text)) == want, "wchar_t view");

    const std::u16string_view p0(pattern.c_str());
    const std::u16string_view t0(text.c_str());
    const bool want0 = ReferenceWildcardMatch<char16_t>(p0, t0);
    FUZZ_CHECK(WildcardMatch(pattern.c_str(), text.c_str()) == want0, "char16_t string");
    FUZZ_CHECK(WildcardMatch(wide_pattern.c_str(), wide_text.c_str()) == want0, "wchar_t string");
    if (p0.empty()) {
        FUZZ_CHECK(WildcardMatch(static_cast<const char16_t*>(nullptr), text.c_str()) == want0, "null pattern");
        FUZZ_CHECK(WildcardMatch(static_cast<const wchar_t*>(nullptr), wide_text.c_str()) == want0,
                   "null wide pattern");
    }
    if (t0.empty()) {
        FUZZ_CHECK(WildcardMatch(pattern.c_str(), static_cast<const char16_t*>(nullptr)) == want0, "null text");
        FUZZ_CHECK(WildcardMatch(wide_pattern.c_str(), static_cast<const wchar_t*>(nullptr)) == want0,
                   "null wide text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const bool raw = mode & 1;
    // The pattern's share of what follows, in 128ths.
    const size_t split = (mode >> 1) * input.Left() / 128;
    std::u16string pattern;
    std::u16string text;
    // The text's alphabet has 'c', which no pattern letter matches, and a '*' that only a
    // wildcard matches.
    auto unit = [&](const char16_t (&alphabet)[4]) -> char16_t {
        if (raw) return static_cast<char16_t>(input.U16());
        return alphabet[input.Byte() & 3];
    };
    static const char16_t kPatternAlphabet[] = {u'a', u'b', u'*', u'?'};
    static const char16_t kTextAlphabet[] = {u'a', u'b', u'c', u'*'};
    const size_t pattern_bytes = raw ? split & ~size_t{1} : split;
    const size_t end_of_pattern = input.Left() - pattern_bytes;
    while (input.Left() > end_of_pattern) pattern.push_back(unit(kPatternAlphabet));
    while (!input.Empty()) text.push_back(unit(kTextAlphabet));
    CheckAllForms(pattern, text);
    return 0;
}
