// The sub-block list of the double block: call order, the current sub-block, what each call
// keeps, the calls without a current sub-block, and the room rule.
#include "vector2d/vector_sub_blocks.h"

#include "com/unique_bstr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using com::UniqueBstr;

// Lends the raw pointer without giving it up, so each test keeps its strings in named UniqueBstr
// objects that outlive the calls.
BSTR B(const UniqueBstr& s) { return s.Get(); }

TEST(VectorSubBlocks, ANewSubBlockIsCurrentWithItsNamesAndDefaults) {
    CVectorSubBlocks list;
    EXPECT_EQ(nullptr, list.Current());
    const UniqueBstr name = UniqueBstr::Copy(L"DOOR"), source = UniqueBstr::Copy(L"lib.dwg");
    // The two ASSERT lines stop the test here on failure, because Items()[0] below needs an
    // element.
    ASSERT_EQ(S_OK, list.Append(B(name), B(source), 3, 0x41));
    ASSERT_EQ(1u, list.Items().size());
    const VectorSubBlock& s = list.Items()[0];
    // Compares addresses: the current sub-block is the element in the list itself, not a copy, so
    // what later calls write shows up in Items().
    EXPECT_EQ(&s, list.Current());
    EXPECT_EQ(L"DOOR", s.Name);
    EXPECT_EQ(L"lib.dwg", s.Source);
    EXPECT_EQ(L"", s.Handle);
    EXPECT_EQ(3, s.DefinitionState);
    EXPECT_EQ(0x41, s.Flags);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 1, 1, 1}),
              (std::vector<double>{s.Rotation, s.InsertX, s.InsertY, s.InsertZ, s.ScaleX, s.ScaleY, s.ScaleZ}));
    // Inverted on purpose: with maximums at -DBL_MAX and minimums at DBL_MAX, any ordinary point
    // compared against them replaces both. The order here is maximums first.
    EXPECT_EQ((std::vector<double>{-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}),
              (std::vector<double>{s.MaxX, s.MaxY, s.MinX, s.MinY}))
        << "empty extents";
    EXPECT_TRUE(s.Tags.empty());
}

TEST(VectorSubBlocks, TheCallsGoToTheCurrentSubBlockOrNowhere) {
    const UniqueBstr a = UniqueBstr::Copy(L"A"), b = UniqueBstr::Copy(L"B"), tag = UniqueBstr::Copy(L"LAYER"),
                     one = UniqueBstr::Copy(L"1"), two = UniqueBstr::Copy(L"2"), handle = UniqueBstr::Copy(L"1F");
    // Each case runs its calls on a fresh list. The fields after them give the state left behind,
    // and those starting with last_ are read from the newest sub-block.
    struct Case {
        const char* what;
        std::function<void(CVectorSubBlocks&)> calls;
        size_t count;
        bool current;
        std::wstring last_handle;
        double last_rotation;
        size_t last_tags;
    };
    const Case cases[] = {
        {"extra data before any sub-block is taken and ignored",
         [&](CVectorSubBlocks& l) {
             EXPECT_EQ(S_OK, l.ExtraData(B(handle), 45, 1, 2, 3, 4, 5, 6));
             EXPECT_EQ(S_OK, l.Attribute(B(tag), B(one)));
             EXPECT_EQ(S_OK, l.End());
         },
         0, false, L"", 0, 0},
        {"extra data is kept as given",
         [&](CVectorSubBlocks& l) {
             l.Append(B(a), nullptr, 0, 0);
             EXPECT_EQ(S_OK, l.ExtraData(B(handle), 45, 1, 2, 3, -4, 5, 6));
             const VectorSubBlock& s = l.Items()[0];
             EXPECT_EQ((std::vector<double>{45, 1, 2, 3, -4, 5, 6}),
                       (std::vector<double>{s.Rotation, s.InsertX, s.InsertY, s.InsertZ, s.ScaleX, s.ScaleY, s.ScaleZ}));
         },
         1, true, L"1F", 45, 0},
        {"a tag given twice keeps its last value",
         [&](CVectorSubBlocks& l) {
             l.Append(B(a), nullptr, 0, 0);
             EXPECT_EQ(S_OK, l.Attribute(B(tag), B(one)));
             EXPECT_EQ(S_OK, l.Attribute(B(tag), B(two)));
             EXPECT_EQ(L"2", l.Items()[0].Tags.at(L"LAYER"));
         },
         1, true, L"", 0, 1},
        {"after the end the calls reach no sub-block",
         [&](CVectorSubBlocks& l) {
             l.Append(B(a), nullptr, 0, 0);
             // End only clears the current sub-block; the item stays in the list. The later calls
             // still return S_OK, and the empty handle, zero rotation and zero tags expected below
             // show that their values were dropped.
             EXPECT_EQ(S_OK, l.End());
             EXPECT_EQ(S_OK, l.Attribute(B(tag), B(one)));
             EXPECT_EQ(S_OK, l.ExtraData(B(handle), 45, 0, 0, 0, 1, 1, 1));
         },
         1, false, L"", 0, 0},
        {"the newest sub-block is the current one",
         [&](CVectorSubBlocks& l) {
             l.Append(B(a), nullptr, 0, 0);
             // No End comes between the two appends: the second one alone moves the current
             // sub-block from A to B, and A's tags stay empty.
             l.Append(B(b), nullptr, 0, 0);
             l.Attribute(B(tag), B(one));
             EXPECT_TRUE(l.Items()[0].Tags.empty());
             EXPECT_EQ(L"B", l.Current()->Name);
         },
         2, true, L"", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVectorSubBlocks list;
        c.calls(list);
        ASSERT_EQ(c.count, list.Items().size());
        EXPECT_EQ(c.current, list.Current() != nullptr);
        // An empty list has no last element, and back() on it would be undefined.
        if (c.count == 0) continue;
        const VectorSubBlock& last = list.Items().back();
        EXPECT_EQ(c.last_handle, last.Handle);
        EXPECT_EQ(c.last_rotation, last.Rotation);
        EXPECT_EQ(c.last_tags, last.Tags.size());
    }
}

TEST(VectorSubBlocks, RoomStartsAtFiftyAndGrowsByAHundredWhenTheCountReachesItLessOne) {
    struct Case {
        size_t appended;
        size_t room;
    };
    // The growth comes before the item is added. The 50th append finds 49 items, which is 50 less
    // one, and raises the room to 150; the 150th finds 149 and raises it to 250.
    const Case cases[] = {{0, 50}, {1, 50}, {49, 50}, {50, 150}, {149, 150}, {150, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appended);
        CVectorSubBlocks list;
        // Null names and sources are accepted, so the room can be tested without strings.
        for (size_t i = 0; i < c.appended; ++i) ASSERT_EQ(S_OK, list.Append(nullptr, nullptr, 0, 0));
        EXPECT_EQ(c.room, list.Room());
        // The reserved storage must match the reported room only once something has been appended;
        // an empty list may report 50 and hold no storage yet.
        EXPECT_GE(list.Items().capacity(), c.appended == 0 ? 0 : c.room);
    }
}

}  // namespace
