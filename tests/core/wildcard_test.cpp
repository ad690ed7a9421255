// WildcardMatch: the documented cases, code units, null strings, agreement with a plain
// backtracking matcher on every short pattern, and patterns that make backtracking explode.
#include "core/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The matcher's definition, run literally: after a '*', skip further '*' and take one text
// character per '?', then try the rest at every text position where the next pattern character
// occurs. Exponential in the worst case; fine for short strings.
bool Backtracking(const char16_t* p, const char16_t* t) {
    while (*p) {
        if (*p == u'*') {
            while (*p == u'*' || *p == u'?') {
                if (*p == u'?') {
                    if (!*t) return false;
                    ++t;
                }
                ++p;
            }
            if (!*p) return true;
            for (; *t; ++t) {
                if (*t == *p && Backtracking(p, t)) return true;
            }
            return false;
        }
        if (!*t) return false;
        if (*p != u'?' && *p != *t) return false;
        ++p;
        ++t;
    }
    return !*t;
}

TEST(WildcardTest, Cases) {
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        bool result;
    };
    const Case cases[] = {
        {u"*", u"", true},
        {u"a*c", u"abc", true},
        {u"a*c", u"ac", true},
        {u"a?c", u"abc", true},
        {u"*b*", u"abc", true},
        {u"**", u"x", true},
        {u"?", u"", false},
        {u"", u"a", false},
        {u"a?c", u"ac", false},
        {u"abc", u"ABC", false},
        {u"a*d", u"abc", false},
        {u"", u"", true},
        {u"abc", u"abc", true},
        {u"ab", u"abc", false},
        {u"abc", u"ab", false},
        {u"*c", u"abcc", true},
        {u"*c", u"abcd", false},
        {u"a*", u"a", true},
        {u"*?", u"", false},
        {u"*?", u"a", true},
        {u"?*?", u"a", false},
        {u"?*?", u"ab", true},
        {u"a***b", u"ab", true},
        {u"*a*b*c*", u"xaybzc", true},
        {u"*a*b*c*", u"xcybza", false},
        {u"a*b*a", u"abba", true},
        {u"a*ba", u"abab", false},
        {u"*ab", u"aab", true},
        // '*' and '?' in the text are plain characters.
        {u"?", u"*", true},
        {u"*", u"*?", true},
        {u"a", u"*", false},
        {u"\u00e9*", u"\u00e9t\u00e9", true},
        // Code units, not characters: a surrogate pair is two.
        {u"?", u"\U0001F600", false},
        {u"??", u"\U0001F600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << std::u16string(c.pattern).size() << " units #"
                                        << (&c - cases));
        EXPECT_EQ(c.result, WildcardMatch(c.pattern, c.text));
        EXPECT_EQ(c.result, Backtracking(c.pattern, c.text));
    }
}

TEST(WildcardTest, WideStringsAndNulls) {
    EXPECT_TRUE(WildcardMatch(L"Gr*t?", L"Greets"));
    EXPECT_FALSE(WildcardMatch(L"gr*", L"Greets"));
    EXPECT_TRUE(WildcardMatch(static_cast<const wchar_t*>(nullptr), static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(WildcardMatch(u"*", static_cast<const char16_t*>(nullptr)));
    EXPECT_FALSE(WildcardMatch(u"?", static_cast<const char16_t*>(nullptr)));
    EXPECT_FALSE(WildcardMatch(static_cast<const char16_t*>(nullptr), u"a"));
    // The sized forms see past a NUL.
    EXPECT_TRUE(WildcardMatch(std::u16string_view(u"a\0b", 3), std::u16string_view(u"a\0b", 3)));
    EXPECT_FALSE(WildcardMatch(std::u16string_view(u"a\0b", 3), std::u16string_view(u"a\0c", 3)));
}

// Every pattern over {a, b, *, ?} up to 6 units against every text over {a, b, *} up to 6.
TEST(WildcardTest, AgreesWithBacktrackingOnAllShortStrings) {
    auto all = [](const std::u16string& alphabet, size_t max) {
        std::vector<std::u16string> out{u""};
        for (size_t start = 0; start < out.size(); ++start) {
            if (out[start].size() == max) continue;
            for (char16_t c : alphabet) out.push_back(out[start] + c);
        }
        return out;
    };
    const auto patterns = all(u"ab*?", 6);
    const auto texts = all(u"ab*", 6);
    int mismatches = 0;
    for (const auto& p : patterns) {
        for (const auto& t : texts) {
            const bool expected = Backtracking(p.c_str(), t.c_str());
            if (WildcardMatch(p.c_str(), t.c_str()) != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "pattern " << std::string(p.begin(), p.end()) << " text "
                              << std::string(t.begin(), t.end()) << " expected " << expected;
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

TEST(WildcardTest, PathologicalPatternsFinishQuickly) {
    struct Case {
        const char* label;
        std::u16string pattern;
        std::u16string text;
        bool result;
    };
    std::u16string stars;
    for (int i = 0; i < 30; ++i) stars += u"*a";
    const std::u16string as(20000, u'a');
    const Case cases[] = {
        {"no b at the end", stars + u"*b", as, false},
        {"b at the end", stars + u"*b", as + u"b", true},
        {"question marks", stars + u"?*?b", as + u"ab", true},
        {"too few a", stars + u"*b", std::u16string(29, u'a') + u"b", false},
        {"long literal tail", u"*" + std::u16string(200, u'a') + u"b", as, false},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.result, WildcardMatch(c.pattern, c.text));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // About 10^7 steps in all; a backtracking matcher would not finish in a lifetime.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
