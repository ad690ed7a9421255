// The text rules of the filters object, tested directly: extension and save-format lists, the
// extension of a source's name, filter names and priorities.
#include "document/filter_names.h"

#include "tests/support/com_test.h"

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::wstring>;

// Pins down the pure text functions behind the choice of a filter, with tables of inputs and exact
// results. The tests share no state and need no fixture; most loop over a local table and trace
// the input, so that a failure names its row. The expected lists compare order as well as content.
TEST(FilterNamesTest, ExtensionListsGiveTheirItemsLoweredAndTheTextAfterTheLastDot) {
    struct Case {
        const wchar_t* text;
        Items items;
    };
    // An item starts after "*." and runs to a semicolon, comma or space. If it has a dot inside,
    // the text after the last dot follows as a second item, so *.tar.gz gives tar.gz and then gz.
    // Text without "*." is skipped, a bare "*." gives an empty item, and the non-ASCII capital is
    // not lowered.
    const Case cases[] = {
        {L"*.DWG;*.dxf *.Dwf", {L"dwg", L"dxf", L"dwf"}},
        {L"dwg", {}},
        {L"*.tar.gz", {L"tar.gz", L"gz"}},
        {L"*.TAR.GZ,*.x", {L"tar.gz", L"gz", L"x"}},
        {L"*.;*.a", {L"", L"a"}},
        {L"text *.png, more", {L"png"}},
        {L"*.\u00c4BC", {L"\u00c4bc"}},
        {L"", {}},
        {L"*.", {L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.text));
        EXPECT_EQ(c.items, filters::ExtensionItems(c.text));
    }
}

TEST(FilterNamesTest, SaveFormatListsAreCutTrimmedAndLowered) {
    struct Case {
        const wchar_t* text;
        Items items;
    };
    // Commas and semicolons cut, spaces do not: Adobe PDF keeps its inner space and loses the
    // outer ones. Pieces that are empty after trimming are dropped.
    const Case cases[] = {
        {L"PDF, Tiff", {L"pdf", L"tiff"}},
        {L"a;;b", {L"a", L"b"}},
        {L" Adobe PDF ;x", {L"adobe pdf", L"x"}},
        {L" , ;", {}},
        {L"DWG", {L"dwg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.text));
        EXPECT_EQ(c.items, filters::SaveFormatItems(c.text));
    }
    // A single name is trimmed and lowered like the list items, so the two can be compared
    // directly.
    EXPECT_EQ(L"tiff", filters::SaveFormatKey(L"  TIFF "));
    EXPECT_EQ(L"", filters::SaveFormatKey(L"   "));
}

TEST(FilterNamesTest, TheExtensionOfANameFollowsItsLastDotAndTheHttpRules) {
    struct Case {
        const wchar_t* name;
        const wchar_t* extension;
    };
    // The last dot counts even inside a folder name, which is why plans.old\house gives old\house.
    // An HTTP name with nothing after the host gives HTM; with a closing slash, the host without
    // dots still does and the one with dots gives nothing. The case of the extension is kept.
    const Case cases[] = {
        {L"C:\\plans\\house.DWG", L"DWG"},
        {L"C:\\plans.old\\house", L"old\\house"},
        {L"C:\\plans\\house", L""},
        {L"http://server", L"HTM"},
        {L"https://server.example.com", L"HTM"},
        {L"HTTP://server.example.com/", L""},
        {L"http://server/", L"HTM"},
        {L"http://server.example.com/plans/house.dwg", L"dwg"},
        {L"http://server.example.com/plans/house", L""},
        {L"http://a/x.dwg", L"dwg"},
        {L"https://b/y.DXF", L"DXF"},
        {L"ftp://server/house.dwf", L"dwf"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.name));
        EXPECT_EQ(c.extension, filters::ExtensionOfName(c.name));
    }
}

TEST(FilterNamesTest, TheFilterNameIsTheTextAfterTheLastDot) {
    EXPECT_EQ(L"KqFilterText", filters::FilterNameOf(L"KqFilter_Text.KqFilterText"));
    EXPECT_EQ(L"c", filters::FilterNameOf(L"a.b.c"));
    EXPECT_EQ(L"", filters::FilterNameOf(L"NoDot"));
    EXPECT_EQ(L"", filters::FilterNameOf(L"Trailing."));
}

TEST(FilterNamesTest, OnlyIntegerPrioritiesCountAndEverythingElseIsOne) {
    struct Case {
        const char* label;
        VARTYPE vt;
        LONGLONG value;
        long priority;
    };
    // The large I8 value has 32 low zero bits, so cutting it to a long would give priority 0; the
    // expected 1 shows that a value out of range is not cut.
    const Case cases[] = {
        {"I4 0", VT_I4, 0, 0},   {"I4 2", VT_I4, 2, 2},        {"I4 -5", VT_I4, -5, -5},
        {"I2 2", VT_I2, 2, 2},   {"UI1 0", VT_UI1, 0, 0},      {"I8 2", VT_I8, 2, 2},
        {"I8 big", VT_I8, 0x100000000LL, 1},                   {"R8", VT_R8, 0, 1},
        {"EMPTY", VT_EMPTY, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        switch (c.vt) {
            case VT_I4: v.lVal = static_cast<LONG>(c.value); break;
            case VT_I2: v.iVal = static_cast<SHORT>(c.value); break;
            case VT_UI1: v.bVal = static_cast<BYTE>(c.value); break;
            case VT_I8: v.llVal = c.value; break;
            case VT_R8: v.dblVal = 0.0; break;
            default: break;
        }
        EXPECT_EQ(c.priority, filters::PriorityOf(v));
    }
    // The string "0" is not converted to a number, so it counts as 1 and not as 0.
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"0");
    EXPECT_EQ(1, filters::PriorityOf(text));
    VariantClear(&text);
}

}  // namespace
