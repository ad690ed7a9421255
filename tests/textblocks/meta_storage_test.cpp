// The meta block's storage: announcing, filling in pieces, clearing, and the handles made from
// the bytes.
#include "textblocks/meta_storage.h"

#include "tests/support/metafile_bits.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// Both a null reference DC and a null file name are passed, so GDI records against the screen into
// memory. CloseEnhMetaFile must run before EmfBits, because it ends the recording and yields the
// handle the bytes are taken from.
std::vector<BYTE> LineEmf() {
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 50, 50);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

TEST(MetaStorageTest, PiecesFillTheAnnouncedSizeAndNoMore) {
    CMetaStorage storage;
    ASSERT_EQ(S_OK, storage.Create(25, RECT{0, 0, 100, 50}, MM_TEXT, true));
    const BYTE ten[10] = {};
    EXPECT_EQ(S_OK, storage.Append(10, ten));
    EXPECT_EQ(S_OK, storage.Append(10, ten));
    // The two pieces so far make 20 of 25 bytes, so ten more would reach 30. The refusal leaves
    // the count at 20, which is why the five bytes below complete it exactly.
    EXPECT_EQ(E_FAIL, storage.Append(10, ten)) << "past the announced size: nothing added";
    EXPECT_FALSE(storage.Complete());
    EXPECT_EQ(S_OK, storage.Append(5, ten));
    EXPECT_TRUE(storage.Complete());
    EXPECT_EQ(S_FALSE, storage.Append(0, ten));
    // Three bytes would also go past the full 25, so S_FALSE here shows that a null piece is
    // answered before the size is checked. One real byte, below, gets E_FAIL.
    EXPECT_EQ(S_FALSE, storage.Append(3, nullptr));
    EXPECT_EQ(E_FAIL, storage.Append(1, ten));
}

TEST(MetaStorageTest, WithoutAnAnnouncementEveryPieceFails) {
    CMetaStorage storage;
    const BYTE one[1] = {};
    EXPECT_EQ(E_FAIL, storage.Append(1, one));
    EXPECT_FALSE(storage.HasData());
    EXPECT_EQ(nullptr, storage.Emf());
}

TEST(MetaStorageTest, AHandleIsMadeOnceFromWellFormedBytesOnly) {
    const std::vector<BYTE> emf = LineEmf();
    CMetaStorage storage;
    ASSERT_EQ(S_OK, storage.Create(static_cast<long>(emf.size()), RECT{0, 0, 50, 50}, MM_TEXT, true));
    ASSERT_EQ(S_OK, storage.Append(static_cast<long>(emf.size()), emf.data()));
    HENHMETAFILE first = storage.Emf();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, storage.Emf());
    // The last argument of Create chose EMF, and the storage answers for that kind alone.
    EXPECT_EQ(nullptr, storage.Wmf()) << "the bytes are an EMF";
    storage.Clear();
    EXPECT_FALSE(storage.HasMetafile());
    EXPECT_EQ(0, storage.BufferSize());
    EXPECT_EQ(0, storage.Extent().right);

    // The garbage has the size of the real EMF, so its length cannot give it away. Append takes
    // any bytes, and they are judged when the handle is asked for.
    std::vector<BYTE> garbage(emf.size(), 0x5A);
    ASSERT_EQ(S_OK, storage.Create(static_cast<long>(garbage.size()), RECT{0, 0, 1, 1}, MM_TEXT, true));
    ASSERT_EQ(S_OK, storage.Append(static_cast<long>(garbage.size()), garbage.data()));
    EXPECT_EQ(nullptr, storage.Emf());
    // Create is called here over a full buffer without a Clear. It starts a new announcement,
    // since the whole EMF can then be appended again.
    ASSERT_EQ(S_OK, storage.Create(static_cast<long>(emf.size()), RECT{0, 0, 1, 1}, MM_TEXT, false));
    ASSERT_EQ(S_OK, storage.Append(static_cast<long>(emf.size()), emf.data()));
    EXPECT_EQ(nullptr, storage.Wmf()) << "EMF bytes announced as a WMF";
}

}  // namespace
