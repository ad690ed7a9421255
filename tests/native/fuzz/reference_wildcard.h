// The textbook dynamic-programming wildcard matcher, the reference of the wildcard and text
// match harnesses: after each pattern unit, which text prefixes the pattern so far matches.
#pragma once

#include <string_view>
#include <vector>

template <class Ch>
bool ReferenceWildcardMatch(std::basic_string_view<Ch> pattern, std::basic_string_view<Ch> text) {
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (const Ch p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        if (p == Ch('*')) {
            next[0] = row[0];
            for (size_t j = 1; j <= text.size(); ++j) next[j] = row[j] || next[j - 1];
        } else {
            for (size_t j = 1; j <= text.size(); ++j) next[j] = row[j - 1] && (p == Ch('?') || p == text[j - 1]);
        }
        row.swap(next);
    }
    return row[text.size()] != 0;
}
