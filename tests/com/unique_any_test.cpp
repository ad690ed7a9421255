// The one owner template and its aliases, the saved device context state and the scoped
// selection.
#include "com/unique_any.h"

#include "com/scoped_select.h"
#include "com/unique_bstr.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_hglobal.h"
#include "com/unique_safearray.h"
#include "tests/support/gdi_objects.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The handles closed so far, in order. It is shared by the LogClose owners, so a test clears it
// before use.
std::vector<int> closed;

struct LogClose {
    void operator()(int h) const noexcept { closed.push_back(h); }
};
using Owner = com::UniqueAny<int, LogClose>;

// Follows handles 1 to 5 through move, reset, assignment, Receive and Release, comparing the log
// after the steps that may close something.
TEST(UniqueAny, ClosesWhatItHoldsExactlyOnce) {
    closed.clear();
    {
        Owner a(1);
        Owner b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(1, b.Get());
        b.Reset(1);
        EXPECT_EQ(std::vector<int>{}, closed) << "resetting to the same handle keeps it";
        b.Reset(2);
        EXPECT_EQ(std::vector<int>{1}, closed);
        Owner c(3);
        c = std::move(b);
        // Assignment closes the 3 that c held and takes over 2 from b without closing it.
        EXPECT_EQ((std::vector<int>{1, 3}), closed);
        *c.Receive() = 4;
        // Receive closed the 2 before giving out the address, so the 4 written through it
        // overwrites no open handle.
        EXPECT_EQ((std::vector<int>{1, 3, 2}), closed);
        Owner d(5);
        EXPECT_EQ(5, d.Release());
        EXPECT_FALSE(d);
        EXPECT_EQ(4, c.Get());
    }
    // Leaving the block adds only the 4 from c: a and b were moved from, and d gave up its 5.
    EXPECT_EQ((std::vector<int>{1, 3, 2, 4}), closed) << "the released handle is the caller's";
}

// A closer with state: it names the log it writes to, as ReleaseDC names its window.
struct TaggedClose {
    // A default that no test uses as a tag, so a closer that lost its state in a move would show
    // up in the log as '?'.
    char tag = '?';
    void operator()(int h) const noexcept { tagged.push_back({tag, h}); }
    static inline std::vector<std::pair<char, int>> tagged;
};
using TaggedOwner = com::UniqueAny<int, TaggedClose>;

TEST(UniqueAny, AClosersStateTravelsWithItsHandle) {
    TaggedClose::tagged.clear();
    {
        TaggedOwner a(1, TaggedClose{'a'});
        TaggedOwner b(std::move(a));
        EXPECT_EQ('a', b.Closer().tag);
        // A reset without a closer keeps the present one: 1 is closed under 'a', and 2 is held
        // under 'a' as well.
        b.Reset(2);
        TaggedOwner c(3, TaggedClose{'c'});
        c = std::move(b);
        EXPECT_EQ('a', c.Closer().tag) << "the moved closer replaces the one the handle had";
        // The old handle goes with the old closer, so 2 is logged under 'a'; 'd' applies from
        // handle 4 on.
        c.Reset(4, TaggedClose{'d'});
        TaggedOwner e(5, TaggedClose{'e'});
        EXPECT_EQ(5, e.Release());
    }
    // The pair 'c', 3 comes from the assignment, which closed c's handle with c's own closer
    // before taking b's. Handle 5 is absent because e released it.
    const std::vector<std::pair<char, int>> expected = {{'a', 1}, {'c', 3}, {'a', 2}, {'d', 4}};
    EXPECT_EQ(expected, TaggedClose::tagged);
    static_assert(sizeof(Owner) == sizeof(int), "a stateless closer takes no room");
}

TEST(UniqueAny, AWindowDCGoesBackToItsWindow) {
    // Wine: the first GetDC of a window makes the cached device context that later ones reuse.
    (void)com::WindowDC(nullptr);
    // Counted after the warm-up call above; otherwise the cached device context would look like a
    // leak.
    const long before = test::GdiObjectCount();
    {
        const com::UniqueWindowDC screen = com::WindowDC(nullptr);
        ASSERT_TRUE(screen);
        // A null window stands for the whole screen, and ReleaseDC must be given that same null.
        EXPECT_EQ(nullptr, screen.Closer().window);
        EXPECT_NE(0, GetDeviceCaps(screen.Get(), LOGPIXELSY));
    }
    EXPECT_EQ(before, test::GdiObjectCount());
}

TEST(UniqueAny, TheAliasesFreeTheirHandles) {
    const long before = test::GdiObjectCount();
    {
        com::UniqueGdiObj<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));
        com::UniqueDC dc(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(brush);
        ASSERT_TRUE(dc);
        EXPECT_EQ(before + 2, test::GdiObjectCount());
        // An explicit reset frees the brush at once, while the device context waits for the end of
        // the block.
        brush.Reset();
        EXPECT_EQ(before + 1, test::GdiObjectCount());
    }
    EXPECT_EQ(before, test::GdiObjectCount());

    com::UniqueHGlobal memory(GlobalAlloc(GHND, 16));
    ASSERT_TRUE(memory);
    {
        // The lock has its own block so that it is undone before the memory is released and freed
        // below.
        const com::GlobalLockScope lock(memory.Get());
        ASSERT_NE(nullptr, lock.Data());
        EXPECT_EQ(16u, lock.Size());
    }
    const HGLOBAL handle = memory.Release();
    // GlobalFree returns null on success and the handle itself on failure, so null shows that
    // Release had not freed the block.
    EXPECT_EQ(nullptr, GlobalFree(handle)) << "still allocated after Release";

    com::UniqueBstr text = com::UniqueBstr::Copy(L"abc");
    EXPECT_EQ(3u, text.Length());
    com::UniqueBstr moved(std::move(text));
    EXPECT_FALSE(text);
    EXPECT_EQ(3u, moved.Length());

    com::UniqueSafeArray array(SafeArrayCreateVector(VT_I4, 0, 4));
    ASSERT_TRUE(array);
    {
        // The scope must end before the Reset below, because SafeArrayDestroy refuses an array
        // that is still locked.
        const com::SafeArrayLockScope lock(array.Get());
        EXPECT_TRUE(lock.Ok());
    }
    array.Reset();
    EXPECT_FALSE(array);
}

// What a device context holds inside and after the scopes.
struct DcState {
    HGDIOBJ pen;
    COLORREF back;
    int clip;  // GetClipRgn's answer: 1 with a clip region, 0 without
};

DcState StateOf(HDC dc) {
    // GetClipRgn copies into a region that already exists, so an empty one is made to receive the
    // answer and is freed on return.
    const com::UniqueGdiObj<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    return DcState{GetCurrentObject(dc, OBJ_PEN), GetBkColor(dc), GetClipRgn(dc, region.Get())};
}

TEST(ScopedSaveDC, PutsTheDeviceContextBackAtTheEndOrAtRestore) {
    const com::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const DcState start = StateOf(dc.Get());
    // Declared after dc and so destroyed before it. That works because the saved state has by then
    // put the old pen back; a pen still selected could not be deleted.
    const com::UniqueGdiObj<HPEN> pen(CreatePen(PS_SOLID, 3, RGB(255, 0, 0)));
    const com::UniqueGdiObj<HRGN> region(CreateRectRgn(0, 0, 5, 5));
    // The same changes run twice: first undone by the destructor, then by Restore inside the
    // block.
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "restored early" : "restored at the end");
        {
            com::ScopedSaveDC saved(dc.Get());
            ASSERT_TRUE(saved);
            SelectObject(dc.Get(), pen.Get());
            SetBkColor(dc.Get(), RGB(1, 2, 3));
            SelectClipRgn(dc.Get(), region.Get());
            const DcState inside = StateOf(dc.Get());
            EXPECT_EQ(pen.Get(), inside.pen);
            EXPECT_EQ(1, inside.clip);
            if (early) {
                saved.Restore();
                EXPECT_EQ(start.pen, StateOf(dc.Get()).pen);
                // A change made after the early restore. If the destructor restored a second time,
                // this colour would be lost and the check after the block would find the starting
                // one.
                SetBkColor(dc.Get(), RGB(4, 5, 6));
            }
        }
        const DcState after = StateOf(dc.Get());
        EXPECT_EQ(start.pen, after.pen);
        EXPECT_EQ(start.clip, after.clip);
        EXPECT_EQ(early ? RGB(4, 5, 6) : start.back, after.back) << "an early restore is not repeated";
        // Resets the one property the early round leaves changed, so that no round passes its
        // colour on.
        SetBkColor(dc.Get(), start.back);
    }
    com::ScopedSaveDC none(nullptr);
    EXPECT_FALSE(none);
}

TEST(ScopedSelect, PutsThePreviousObjectBackOnce) {
    const com::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_BRUSH);
    const com::UniqueGdiObj<HBRUSH> first(CreateSolidBrush(RGB(1, 1, 1)));
    const com::UniqueGdiObj<HBRUSH> second(CreateSolidBrush(RGB(2, 2, 2)));
    {
        com::ScopedSelect outer(dc.Get(), first.Get());
        ASSERT_TRUE(outer);
        EXPECT_EQ(first.Get(), GetCurrentObject(dc.Get(), OBJ_BRUSH));
        outer.Restore();
        EXPECT_EQ(original, GetCurrentObject(dc.Get(), OBJ_BRUSH));
        // Selected after the restore as a marker: a destructor that restored again would put the
        // original brush in its place.
        SelectObject(dc.Get(), second.Get());
    }
    EXPECT_EQ(second.Get(), GetCurrentObject(dc.Get(), OBJ_BRUSH)) << "restored once only";
    // The brushes are destroyed before dc, and a brush cannot be deleted while it is selected, so
    // second is taken out first.
    SelectObject(dc.Get(), original);
    // SelectObject fails for a null object, which leaves the scope false with no previous object
    // to put back.
    const com::ScopedSelect failed(dc.Get(), nullptr);
    EXPECT_FALSE(failed);
}

}  // namespace
