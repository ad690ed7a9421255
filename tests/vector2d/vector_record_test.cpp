// The record stream: the word counts of every record kind in both blocks, the payload sizes,
// the room rule of the chunks, and the reader's walk and its stop at what it cannot measure.
#include "vector2d/vector_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Meant for listed opcodes only, since the pointer is dereferenced whatever the check says.
const VectorRecordKind& KindOf(VectorRecordType type) {
    const VectorRecordKind* kind = FindVectorRecordKind(type);
    EXPECT_NE(nullptr, kind);
    return *kind;
}

// One row of the table. The expected sizes are written as sums, with the part that depends on the
// counts apart from the fixed words. A coordinate takes one word in the long block and two in the
// double block, so a point costs 2 or 4: a polygon of 3 points has 2 * 3 + 6 = 12 words or 4 * 3 +
// 10 = 22.
struct WordsCase {
    VectorRecordType type;
    int64_t count0;  // n, np or nw
    int64_t count1;  // t
    int64_t long_words;
    int64_t double_words;  // -1: the double block has no such record
    bool entity;
};

// n = 3 points, np = 2 polygons with t = 5 points, nw = 4 payload words.
const WordsCase kWords[] = {
    {VR_LINE, 0, 0, 5, 9, true},
    {VR_RECTANGLE, 0, 0, 6, 10, true},
    {VR_ARC, 0, 0, 8, 15, true},
    {VR_POLYGON_FILLED, 3, 0, 2 * 3 + 6, 4 * 3 + 10, true},
    {VR_POLYGON, 3, 0, 2 * 3 + 6, 4 * 3 + 10, true},
    {VR_POLYGON, 0, 0, 6, 10, true},
    {VR_POLYPOLYGON_FILLED, 2, 5, 2 + 2 * 5 + 7, 2 + 4 * 5 + 11, true},
    {VR_POLYPOLYGON, 2, 5, 2 + 2 * 5 + 7, 2 + 4 * 5 + 11, true},
    {VR_ELLIPSE, 0, 0, 7, 12, true},
    {VR_CIRCLE, 0, 0, 5, 8, true},
    {VR_POINT, 0, 0, 3, 5, true},
    {VR_ROUNDED_RECTANGLE, 0, 0, 8, -1, true},
    {VR_BEZIER, 3, 0, 2 * 3 + 2, 4 * 3 + 2, true},
    {VR_CLIP_START, 3, 0, 2 * 3 + 3, 4 * 3 + 2, false},
    {VR_CLIP_APPEND, 3, 0, 2 * 3 + 3, 4 * 3 + 2, false},
    {VR_CLIP_END, 0, 0, 1, 1, false},
    {VR_DIB, 0, 0, 8, 12, true},
    {VR_LOGFONT, 4, 0, 4 + 2, 4 + 2, false},
    {VR_TEXT, 4, 0, 4 + 4, 4 + 6, true},
    {VR_FILL_PATTERN, 4, 0, 4 + 5, 4 + 5, false},
    {VR_DRAW_COLOR, 0, 0, 2, 2, false},
    {VR_FILL_COLOR, 0, 0, 2, 2, false},
    {VR_LINE_WIDTH, 0, 0, 2, 3, false},
    {VR_LINE_STYLE, 0, 0, 2, 2, false},
    {VR_LAYER, 0, 0, 2, 2, false},
    {VR_PEN, 0, 0, 2, 2, false},
    {VR_DRAW_COLOR_BACK, 0, 0, 1, 1, false},
    {VR_FILL_COLOR_BACK, 0, 0, 1, 1, false},
    {VR_POLY_FILL_MODE, 0, 0, 2, 2, false},
    {VR_LINE_STIPPLE, 0, 0, 3, 3, false},
    {VR_DRAW_MODE, 0, 0, 2, 2, false},
    {VR_LINE_WEIGHT, 0, 0, 2, 2, false},
    {VR_LINE_ATTRIBUTES, 0, 0, 2, 2, false},
    {VR_LINE_DASH, 3, 0, 3 + 2, 2 * 3 + 2, false},
    {VR_FILL_STYLE, 0, 0, 3, 3, false},
    {VR_ENTITY, 0, 0, 3, 3, false},
    {VR_ENTITY64, 0, 0, 4, 4, false},
    {VR_VECTOR_TEXT_START, 0, 0, 1, 1, false},
    {VR_VECTOR_TEXT_END, 0, 0, 1, 1, false},
    {VR_MARKUP_OBJECT, 0, 0, 2, 2, false},
};

// Checks each row against the kind found by its opcode, then guards the table itself: a kind added
// within the scanned opcodes changes the count of 39 and so calls for a new row here.
TEST(VectorRecordKinds, WordCountsOfEveryKindInBothBlocks) {
    for (const WordsCase& c : kWords) {
        const VectorRecordKind& kind = KindOf(c.type);
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(c.long_words, VectorRecordWords<LongVectorCoords>(kind, c.count0, c.count1));
        EXPECT_EQ(c.double_words, VectorRecordWords<DoubleVectorCoords>(kind, c.count0, c.count1));
        EXPECT_EQ(c.entity, kind.entity);
        // A negative count gives -1 even for kinds of fixed length, which take no count at all.
        EXPECT_EQ(-1, VectorRecordWords<LongVectorCoords>(kind, -1, 0));
    }
    int kinds = 0;
    for (int32_t opcode = -10; opcode < 300; ++opcode) kinds += FindVectorRecordKind(opcode) != nullptr;
    EXPECT_EQ(39, kinds);
    EXPECT_EQ(std::size(kWords), 40u) << "every kind has a row (VR_POLYGON two)";
}

// Lookup must fail in the gaps between opcodes as well as outside them: 99 and 101 are unknown
// although 100 between them is a kind.
TEST(VectorRecordKinds, OpcodesOutsideTheListAreUnknown) {
    for (int32_t opcode : {0, 20, 63, 83, 99, 101, -1}) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(nullptr, FindVectorRecordKind(opcode));
    }
    EXPECT_EQ(100, KindOf(VR_MARKUP_OBJECT).opcode);
}

// Text is counted in 16-bit units with room for a NUL, two to a word: 2 units and the NUL need 2
// words. Structures are counted in bytes and get units / 4 + 1 words, so an exact multiple of 4
// still gains one: 4 bytes take 2 words and 60 take 16.
TEST(VectorRecordKinds, PayloadWordCounts) {
    struct Case {
        int64_t units;
        int64_t text_words;
        int64_t struct_words;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 2, 1}, {4, 3, 2}, {60, 31, 16}, {92, 47, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(c.text_words, TextPayloadWords(c.units));
        EXPECT_EQ(c.struct_words, StructPayloadWords(c.units));
    }
}

// Writes one record of `words` words whose opcode is type and whose count operand (when the
// kind has one) makes it that long; the rest zeros.
void WriteRaw(VectorRecordStream& s, const std::vector<uint32_t>& record, bool entity = false) {
    // Asked for anew for every record, because making room may enlarge the chunk's memory or start
    // another chunk.
    uint32_t* at = s.Reserve(static_cast<int64_t>(record.size()));
    ASSERT_NE(nullptr, at);
    for (size_t i = 0; i < record.size(); ++i) at[i] = record[i];
    // The record counts as used only from here on, so the length must be the one reserved and the
    // words must already be filled in. The entity flag decides whether EntityCount goes up.
    s.Commit(static_cast<int32_t>(record.size()), entity);
}

std::vector<uint32_t> DrawColor(uint32_t color) { return {VR_DRAW_COLOR, color}; }

// A VR_LINE_DASH of the long block with n zero lengths: n + 2 words.
std::vector<uint32_t> Dash(uint32_t n) {
    std::vector<uint32_t> r(n + 2, 0);
    r[0] = VR_LINE_DASH;
    r[1] = n;
    return r;
}

// Sizes come back in list order. The used counts are appended to what the caller's vector already
// holds, so clear it before using it again.
std::vector<int32_t> ChunkSizes(const VectorRecordStream& s, std::vector<int32_t>* used = nullptr) {
    std::vector<int32_t> sizes;
    for (const VectorRecordChunk* c = s.First(); c; c = c->Next) {
        sizes.push_back(c->Capacity);
        if (used) used->push_back(c->Used);
    }
    return sizes;
}

TEST(VectorRecordStream, FirstChunkHolds256Words) {
    VectorRecordStream s;
    EXPECT_FALSE(s.HasWritePosition());
    EXPECT_EQ(nullptr, s.Reserve(2)) << "no write position before Init";
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(std::vector<int32_t>{256}, ChunkSizes(s));
    EXPECT_EQ(1, s.ChunkCount());
    EXPECT_EQ(0, s.EntityCount());
}

// A record goes into the current chunk only if used + length + 4 is at most the capacity.
// Otherwise a new chunk is linked and the rest of the old one stays empty.
TEST(VectorRecordStream, RoomRuleKeepsFourWordsFree) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    WriteRaw(s, Dash(250));  // 252 words
    WriteRaw(s, DrawColor(7));  // 252 + 2 + 4 > 256
    std::vector<int32_t> used;
    EXPECT_EQ((std::vector<int32_t>{256, 32768}), ChunkSizes(s, &used));
    EXPECT_EQ((std::vector<int32_t>{252, 2}), used);
    EXPECT_EQ(2, s.ChunkCount());

    // The same rule from the other side of the limit. The chunk ends with 252 words used, the most
    // this rule lets into 256.
    VectorRecordStream t;
    ASSERT_TRUE(t.Init());
    WriteRaw(t, Dash(248));  // 250 words: 250 + 2 + 4 = 256 still fits
    WriteRaw(t, DrawColor(7));
    used.clear();
    EXPECT_EQ(std::vector<int32_t>{256}, ChunkSizes(t, &used));
    EXPECT_EQ(std::vector<int32_t>{252}, used);
}

// Capacity is the limit for the room rule and Allocated the memory held so far. The first chunk
// has a capacity of 256 from the start but memory for only 16 words, so its contents must survive
// each enlargement.
TEST(VectorRecordStream, TheFirstChunkGrowsInMemoryAsRecordsArriveAndKeepsThem) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(16, s.First()->Allocated);
    std::vector<uint32_t> expected;
    // 126 colour records of 2 words: 252 words, every one kept through each growth.
    for (uint32_t i = 0; i < 126; ++i) {
        const std::vector<uint32_t> record = DrawColor(i);
        WriteRaw(s, record);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(1, s.ChunkCount());
    EXPECT_EQ(256, s.First()->Allocated) << "never more than the room rule's 256 words";
    ASSERT_EQ(252, s.First()->Used);
    EXPECT_EQ(expected, std::vector<uint32_t>(s.First()->Words.get(), s.First()->Words.get() + 252));
    // 252 + 2 + 4 is 258, over the limit, so this record opens the second chunk and does not
    // enlarge the first.
    WriteRaw(s, DrawColor(7));
    EXPECT_EQ((std::vector<int32_t>{256, 32768}), ChunkSizes(s));
    EXPECT_EQ(32768, s.First()->Next->Allocated) << "later chunks are made whole";
}

// The four spare words are not asked of a record that opens a chunk: 32768 words fill a chunk of
// 32768 completely. The first chunk, passed over while still empty, stays in the list with 0 words
// used.
TEST(VectorRecordStream, LongRecordsGetChunksOfTheirOwnSize) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    WriteRaw(s, Dash(32766));  // 32768 words: a new chunk although the first is empty
    WriteRaw(s, Dash(40000));  // 40002 words: a chunk sized exactly for it, which it fills
    WriteRaw(s, DrawColor(1));
    std::vector<int32_t> used;
    EXPECT_EQ((std::vector<int32_t>{256, 32768, 40002, 32768}), ChunkSizes(s, &used));
    EXPECT_EQ((std::vector<int32_t>{0, 32768, 40002, 2}), used);
    EXPECT_EQ(4, s.ChunkCount());
}

// The length is a 64-bit number, so that a size computed from large counts arrives whole and can
// be refused, not cut down to a small one that would seem to fit.
TEST(VectorRecordStream, RefusesLengthsOutOfRange) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(nullptr, s.Reserve(0));
    EXPECT_EQ(nullptr, s.Reserve(-5));
    EXPECT_EQ(nullptr, s.Reserve(int64_t{1} << 40));
    EXPECT_EQ(1, s.ChunkCount()) << "nothing linked";
}

TEST(VectorRecordReader, WalksEveryRecordAcrossChunks) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    WriteRaw(s, {VR_POINT, 1, 2}, true);
    // 3 + 252 + 4 is 259, over the first chunk's 256, so this record opens the second chunk and
    // the walk has to cross over.
    WriteRaw(s, Dash(250));
    WriteRaw(s, {VR_LINE, 1, 2, 3, 4}, true);
    WriteRaw(s, {VR_CLIP_END});
    EXPECT_EQ(2, s.EntityCount());

    VectorRecordReader<LongVectorCoords> reader(s);
    VectorRecordView r;
    std::vector<std::pair<int32_t, int32_t>> seen;
    while (reader.Next(&r)) seen.emplace_back(r.Opcode(), r.Length);
    // Next returns false both at the end and at a bad record; Stopped tells the two apart.
    EXPECT_FALSE(reader.Stopped());
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{VR_POINT, 3}, {VR_LINE_DASH, 252}, {VR_LINE, 5}, {VR_CLIP_END, 1}}),
              seen);
}

// The cursor remembers the record just read and its length, so a reader made from it goes on with
// the following record and does not repeat that one.
TEST(VectorRecordReader, ResumesFromACursor) {
    VectorRecordStream s;
    ASSERT_TRUE(s.Init());
    WriteRaw(s, {VR_POINT, 1, 2});
    WriteRaw(s, {VR_PEN, 9});
    WriteRaw(s, {VR_POINT, 3, 4});
    VectorRecordReader<LongVectorCoords> first(s);
    VectorRecordView r;
    ASSERT_TRUE(first.Next(&r));
    EXPECT_EQ(3, first.Cursor().LastLength);
    VectorRecordReader<LongVectorCoords> resumed(first.Cursor());
    ASSERT_TRUE(resumed.Next(&r));
    EXPECT_EQ(VR_PEN, r.Opcode());
    // Operands are numbered from the word after the opcode, so operand 0 is the record's second
    // word.
    EXPECT_EQ(9, r.I32(0));
}

// A record's length follows from its opcode and counts alone, so once it cannot be worked out
// there is no way to find the next one. The good record after the bad one must therefore not be
// returned.
TEST(VectorRecordReader, StopsAtWhatItCannotMeasure) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
    };
    // Measured in the double block. The bezier with 100 points would need 4 * 100 + 2 = 402 words,
    // and the pattern with 50 payload words 50 + 5 = 55, both far past the few words written. The
    // word 0xFFFFFFFF reads as a count of -1.
    const Case cases[] = {
        {"unknown opcode", {55, 1, 2}},
        {"negative count", {VR_POLYGON, 0xFFFFFFFFu, 0, 0, 0, 0}},
        {"count past the chunk's used words", {VR_BEZIER, 100, 1, 2}},
        {"payload count past the used words", {VR_FILL_PATTERN, 0, 8, 8, 50}},
        {"rounded rectangle in the double block", {VR_ROUNDED_RECTANGLE, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorRecordStream s;
        ASSERT_TRUE(s.Init());
        WriteRaw(s, {VR_PEN, 1});
        WriteRaw(s, c.bad);
        WriteRaw(s, {VR_PEN, 2});
        VectorRecordReader<DoubleVectorCoords> reader(s);
        VectorRecordView r;
        ASSERT_TRUE(reader.Next(&r));
        EXPECT_EQ(VR_PEN, r.Opcode());
        EXPECT_FALSE(reader.Next(&r));
        EXPECT_TRUE(reader.Stopped());
        EXPECT_FALSE(reader.Next(&r)) << "a stopped walk stays stopped";
    }
}

TEST(VectorRecordWriter, DoublesLowWordFirstAndPayloadsZeroPadded) {
    // Filled with ones so that written zeros show, and so that the last word proves that nothing
    // was written past the fifth.
    uint32_t words[6] = {1, 1, 1, 1, 1, 1};
    VectorRecordWriter w(words);
    w.F64(1.0);  // 0x3FF0000000000000
    const char16_t text[] = u"ab";
    // Copies 4 bytes into a field of 2 words. The letters 0x0061 and 0x0062 share the first word,
    // the earlier one in its low half, and the second is filled with zeros.
    w.Bytes(text, 4, 2);
    w.F32(1.0f);
    EXPECT_EQ(5, w.Written());
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0x3FF00000u, words[1]);
    EXPECT_EQ(0x00620061u, words[2]);
    EXPECT_EQ(0u, words[3]) << "the NUL and the rest of the last word";
    EXPECT_EQ(0x3F800000u, words[4]);
    EXPECT_EQ(1u, words[5]);
    // The double begins at the second word, so it is aligned for 32-bit words but not necessarily
    // for a double. It has to be put together from its two halves.
    const uint32_t record[] = {VR_LINE_WIDTH, words[0], words[1]};
    const VectorRecordView view{record, 3};
    EXPECT_EQ(1.0, view.F64(0)) << "read back unaligned";
}

}  // namespace
