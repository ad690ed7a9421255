// The in-place BSTR of [in] names: what SysStringLen and the characters read, short and long.
#include "com/in_bstr.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>

namespace {

TEST(InBstr, ReadsAsTheStringItCopies) {
    // Must outlive the cases, since the last one keeps a pointer into its buffer.
    const std::wstring long_name(200, L'n');
    const struct Case {
        const char* label;
        const wchar_t* text;
    } cases[] = {
        {"empty", L""},
        {"a name", L"CropMinX"},
        {"63 characters, the most in place", L"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk"},
        {"64 characters, allocated", L"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl"},
        {"200 characters", long_name.c_str()},
    };
    // The lengths 63 and 64 stand on either side of the limit, so both ways of holding the text
    // meet the same checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const com::InBstr b(c.text);
        ASSERT_NE(nullptr, b.Get());
        const size_t length = std::wcslen(c.text);
        EXPECT_EQ(length, SysStringLen(b.Get()));
        // The byte length leaves out the terminator: 63 characters of two bytes give 126.
        EXPECT_EQ(length * sizeof(wchar_t), SysStringByteLen(b.Get()));
        // Built from the stored length rather than up to a terminator, so a wrong length prefix
        // would show.
        EXPECT_EQ(std::wstring(c.text), std::wstring(b.Get(), SysStringLen(b.Get())));
        EXPECT_EQ(L'\0', b.Get()[length]);
        // A copy through the allocator reads the same.
        BSTR copy = SysAllocStringLen(b.Get(), SysStringLen(b.Get()));
        EXPECT_EQ(0, std::wcscmp(c.text, copy));
        SysFreeString(copy);
    }
}

TEST(InBstr, NullTextGivesNull) {
    // Null stays null and doesn't turn into an empty string.
    const com::InBstr b(nullptr);
    EXPECT_EQ(nullptr, b.Get());
}

}  // namespace
