// Metafile framing and the text of EMF text records, on metafiles recorded by GDI and on
// damaged copies of them.
#include "tests/support/dib_builder.h"
#include "tests/support/metafile_bits.h"
#include "textblocks/metafile_records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An EMF with a wide and an ANSI text record, then a line.
std::vector<uint8_t> TextEmf() {
    // The later tests rely on "Kitchen" being the first text record: seven characters, 14 bytes of
    // UTF-16, which leaves room to overwrite it with shorter text.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ExtTextOutW(dc, 10, 20, 0, nullptr, L"Kitchen", 7, nullptr);
    ExtTextOutA(dc, 30, 40, 0, nullptr, "Hall", 4, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 50, 50);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

// A memory WMF starts with an 18-byte header, so its first record begins at offset 18, where the
// framing test writes its damaged sizes.
std::vector<uint8_t> WmfBytes() {
    HDC dc = CreateMetaFileW(nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 50, 50);
    return test::WmfBits(CloseMetaFile(dc));
}

// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. Nothing
// is checked here: the caller must keep at + 4 within the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Owns a widened copy of the characters, so it stays usable after the record bytes are gone.
struct Text {
    std::wstring text;
    bool wide;
};

// Walks the records by the size stored four bytes into each one and offers them all to
// ReadEmfTextRecord, which turns down those without text. The sizes are trusted here, so the bytes
// should have passed CheckEmfRecords first.
std::vector<Text> Texts(const std::vector<uint8_t>& emf) {
    std::vector<Text> texts;
    for (size_t at = 0; at + 8 <= emf.size();) {
        const uint32_t size = U32At(emf, at + 4);
        EmfTextRecord r;
        if (ReadEmfTextRecord(emf.data() + at, size, &r)) {
            std::wstring t;
            for (uint32_t i = 0; i < r.Chars; ++i) {
                // Text points at bytes, so an ANSI character sits at i and a wide one at 2 * i.
                // ANSI bytes are widened by value without a code page, which is enough for plain
                // ASCII such as "Hall".
                uint16_t c = r.Text[i];
                if (r.Wide) std::memcpy(&c, r.Text + 2 * i, 2);
                t.push_back(static_cast<wchar_t>(c));
            }
            texts.push_back({t, r.Wide});
        }
        // A size of zero would leave the offset where it is and repeat the same record forever.
        if (size == 0) break;
        at += size;
    }
    return texts;
}

// The offset of the first text record of TextEmf.
size_t FirstTextRecord(const std::vector<uint8_t>& emf) {
    // Zero can stand for "not found" because offset 0 holds the header record. The walk needs
    // non-zero record sizes, as GDI writes them, so it is run on undamaged bytes.
    for (size_t at = 0; at + 8 <= emf.size(); at += U32At(emf, at + 4)) {
        const uint32_t type = U32At(emf, at);
        if (type == kEmrExtTextOutW || type == kEmrExtTextOutA) return at;
    }
    return 0;
}

TEST(MetafileRecordsTest, TextRecordsOfARecordedEmfGiveTheirTextsInOrder) {
    const std::vector<uint8_t> emf = TextEmf();
    ASSERT_TRUE(CheckEmfRecords(emf.data(), emf.size()));
    const std::vector<Text> texts = Texts(emf);
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(L"Kitchen", texts[0].text);
    EXPECT_TRUE(texts[0].wide);
    EXPECT_EQ(L"Hall", texts[1].text);
    // Wine: ExtTextOutA into a metafile is recorded as EMR_EXTTEXTOUTW.
}

TEST(MetafileRecordsTest, AnAnsiTextRecordGivesItsBytes) {
    std::vector<uint8_t> emf = TextEmf();
    const size_t at = FirstTextRecord(emf);
    ASSERT_NE(0u, at);
    // Changing the type is enough to make an ANSI record, since both kinds share one layout: the
    // character count at 44 and the string offset, counted from the start of the record, at 48.
    // The five new bytes fit in the 14 that "Kitchen" took, and 0xE9 shows that bytes above ASCII
    // come back unchanged.
    PutU32(emf, at, kEmrExtTextOutA);
    std::memcpy(emf.data() + at + U32At(emf, at + 48), "Bath\xe9", 5);
    PutU32(emf, at + 44, 5);
    EmfTextRecord r;
    ASSERT_TRUE(ReadEmfTextRecord(emf.data() + at, U32At(emf, at + 4), &r));
    EXPECT_FALSE(r.Wide);
    EXPECT_EQ(5u, r.Chars);
    EXPECT_EQ(0, std::memcmp(r.Text, "Bath\xe9", 5));
}

TEST(MetafileRecordsTest, TextRecordsWhoseTextLeavesTheRecordAreNotRead) {
    const std::vector<uint8_t> emf = TextEmf();
    const size_t at = FirstTextRecord(emf);
    ASSERT_NE(0u, at);
    const uint32_t size = U32At(emf, at + 4);
    // The field is a byte offset into the record: 44 for the character count, 48 for the string
    // offset. If 24 bytes follow the string offset, they hold 12 wide characters and the case that
    // is one too long asks for 13. The offset 0xFFFFFFFE plus 14 bytes of text would wrap to 12 in
    // 32 bits and look as if it were inside, so the check must not wrap.
    struct Case {
        const char* label;
        size_t field;
        uint32_t value;
        bool readable;
    } cases[] = {
        {"as recorded", 44, 7, true},
        {"no characters", 44, 0, false},
        {"more characters than the record holds", 44, size, false},
        {"characters reaching past the end by one", 44, (size - U32At(emf, at + 48)) / 2 + 1, false},
        {"string offset past the record", 48, size + 2, false},
        {"string offset near 4 GiB", 48, 0xFFFFFFFE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The copy holds this one record and nothing after it, so the end of the buffer is the end
        // of the record.
        std::vector<uint8_t> copy(emf.begin() + static_cast<long>(at), emf.begin() + static_cast<long>(at + size));
        PutU32(copy, c.field, c.value);
        EmfTextRecord r;
        EXPECT_EQ(c.readable, ReadEmfTextRecord(copy.data(), copy.size(), &r));
    }
    EmfTextRecord r;
    // The fixed part of a text record takes 76 bytes, so 75 is the longest length that must fail
    // for that reason alone.
    EXPECT_FALSE(ReadEmfTextRecord(emf.data() + at, 75, &r)) << "shorter than the fixed part";
    EXPECT_FALSE(ReadEmfTextRecord(emf.data(), U32At(emf, 4), &r)) << "the header is no text record";
    EXPECT_FALSE(ReadEmfTextRecord(nullptr, 100, &r));
}

TEST(MetafileRecordsTest, EmfFramingRefusesRecordsOutsideTheirBytes) {
    const std::vector<uint8_t> emf = TextEmf();
    // The header's own size is the offset of the record after it, whose size field then lies at
    // second + 4.
    const size_t second = U32At(emf, 4);
    // Offsets 40 and 48 are the signature and nBytes in the EMF header. The last case gives the
    // second record the size of the whole file, so it would end past the buffer by the length of
    // the header.
    struct Case {
        const char* label;
        size_t field;
        uint32_t value;
    } cases[] = {
        {"not a header record", 0, 2},
        {"no signature", 40, 0x12345678},
        {"nBytes past the buffer", 48, static_cast<uint32_t>(emf.size() + 4)},
        {"a record of size 0", second + 4, 0},
        {"a record size not in steps of 4", second + 4, U32At(emf, second + 4) + 2},
        {"a record past the end", second + 4, static_cast<uint32_t>(emf.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case keeps the damage to a single field, so a refusal can be put
        // down to that field.
        std::vector<uint8_t> copy = emf;
        PutU32(copy, c.field, c.value);
        EXPECT_FALSE(CheckEmfRecords(copy.data(), copy.size()));
    }
    // An end record without a palette is 20 bytes long, so the cut falls between records and those
    // before it stay whole.
    std::vector<uint8_t> cut(emf.begin(), emf.end() - 20);
    EXPECT_FALSE(CheckEmfRecords(cut.data(), cut.size())) << "the end record cut off";
    // Forty bytes stop just before the signature.
    EXPECT_FALSE(CheckEmfRecords(emf.data(), 40));
    const std::vector<uint8_t> wmf = WmfBytes();
    EXPECT_FALSE(CheckEmfRecords(wmf.data(), wmf.size()));
}

TEST(MetafileRecordsTest, WmfFramingRefusesRecordsOutsideTheirBytes) {
    const std::vector<uint8_t> wmf = WmfBytes();
    ASSERT_TRUE(CheckWmfRecords(wmf.data(), wmf.size()));
    std::vector<uint8_t> bad_type = wmf;
    // The type in a WMF header is 1 for memory or 2 for disk.
    bad_type[0] = 3;
    EXPECT_FALSE(CheckWmfRecords(bad_type.data(), bad_type.size()));
    std::vector<uint8_t> long_record = wmf;
    // WMF record sizes count 16-bit words, so the byte size of the file written here claims twice
    // the file's length.
    PutU32(long_record, 18, static_cast<uint32_t>(wmf.size()));
    EXPECT_FALSE(CheckWmfRecords(long_record.data(), long_record.size()));
    std::vector<uint8_t> short_record = wmf;
    // A record needs at least three words, two for its size and one for its function. Two words
    // would end it before its function number.
    PutU32(short_record, 18, 2);
    EXPECT_FALSE(CheckWmfRecords(short_record.data(), short_record.size()));
    // The end record is just those three words, so dropping six bytes removes it and leaves the
    // earlier records whole.
    std::vector<uint8_t> no_end(wmf.begin(), wmf.end() - 6);
    EXPECT_FALSE(CheckWmfRecords(no_end.data(), no_end.size()));
    const std::vector<uint8_t> emf = TextEmf();
    EXPECT_FALSE(CheckWmfRecords(emf.data(), emf.size()));
}

// Every truncation of both kinds, read from a buffer that ends at a page nobody may touch.
TEST(MetafileRecordsTest, TruncatedMetafilesAreRefusedWithoutReadingPastTheirBytes) {
    const std::vector<uint8_t> emf = TextEmf();
    const std::vector<uint8_t> wmf = WmfBytes();
    // The loop stops one short of the full size, because the complete metafile is the one length
    // that is accepted. Starting at 0 includes the empty buffer.
    for (size_t n = 0; n < emf.size(); ++n) {
        test::GuardedBuffer guarded(std::vector<BYTE>(emf.begin(), emf.begin() + static_cast<long>(n)));
        EXPECT_FALSE(CheckEmfRecords(guarded.Data(), n)) << n;
    }
    for (size_t n = 0; n < wmf.size(); ++n) {
        test::GuardedBuffer guarded(std::vector<BYTE>(wmf.begin(), wmf.begin() + static_cast<long>(n)));
        EXPECT_FALSE(CheckWmfRecords(guarded.Data(), n)) << n;
    }
}

}  // namespace
