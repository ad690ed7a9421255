// libFuzzer harness for the vector record stream: the room rule of the writer and the walk of
// both readers, against a length table written here record by record, with its own count
// positions and word counts for the long and the double block.
//
// The input is a list of pieces, each written through Reserve and Commit: a record of a chosen
// kind and counts, one with a count too large to write (only its first words go in), or a run
// of raw words. Each reader's walk is then compared, record by record, with a walk by the table
// over the same chunks, both through Next and through Walk (ended after a chosen chunk); a
// reader resumed from a cursor must continue the same walk, and every typed view that Visit
// decodes must lie within its record.
#include "tests/native/fuzz/fuzz_support.h"
#include "vector2d/vector_record.h"
#include "vector2d/vector_record_views.h"

#include <algorithm>
#include <vector>

namespace {

// One row per opcode: where its counts are and how its length follows from them. A length is
// base + per0 · count0 + per1 · count1; a base of 0 means the block has no such record.
struct Row {
    int32_t opcode;
    bool entity;
    int count_word;  // the word of the first count, counted from the opcode; 0 without counts
    int counts;
    int64_t long_base, long_per0, long_per1;
    int64_t double_base, double_per0, double_per1;
};

constexpr Row kTable[] = {
    {1, true, 0, 0, 5, 0, 0, 9, 0, 0},          // line
    {2, true, 0, 0, 6, 0, 0, 10, 0, 0},         // rectangle
    {3, true, 0, 0, 8, 0, 0, 15, 0, 0},         // arc
    {4, true, 1, 1, 6, 2, 0, 10, 4, 0},         // filled polygon
    {5, true, 1, 1, 6, 2, 0, 10, 4, 0},         // polygon
    {6, true, 1, 2, 7, 1, 2, 11, 1, 4},         // filled poly-polygon: np, t
    {7, true, 1, 2, 7, 1, 2, 11, 1, 4},         // poly-polygon
    {8, true, 0, 0, 7, 0, 0, 12, 0, 0},         // ellipse
    {9, true, 0, 0, 5, 0, 0, 8, 0, 0},          // circle
    {10, true, 0, 0, 3, 0, 0, 5, 0, 0},         // point
    {11, true, 0, 0, 8, 0, 0, 0, 0, 0},         // rounded rectangle, long block only
    {12, true, 1, 1, 2, 2, 0, 2, 4, 0},         // bezier
    {13, false, 1, 1, 3, 2, 0, 2, 4, 0},        // clip start: the long block adds the even-odd flag
    {14, false, 1, 1, 3, 2, 0, 2, 4, 0},        // clip append
    {15, false, 0, 0, 1, 0, 0, 1, 0, 0},        // clip end
    {16, true, 0, 0, 8, 0, 0, 12, 0, 0},        // DIB
    {17, false, 1, 1, 2, 1, 0, 2, 1, 0},        // LOGFONT: nw
    {18, true, 1, 1, 4, 1, 0, 6, 1, 0},         // text: nw, x, y
    {19, false, 4, 1, 5, 1, 0, 5, 1, 0},        // fill pattern: index, width, height, nw
    {64, false, 0, 0, 2, 0, 0, 2, 0, 0},        // draw colour
    {65, false, 0, 0, 2, 0, 0, 2, 0, 0},        // fill colour
    {66, false, 0, 0, 2, 0, 0, 3, 0, 0},        // line width
    {67, false, 0, 0, 2, 0, 0, 2, 0, 0},        // line style
    {68, false, 0, 0, 2, 0, 0, 2, 0, 0},        // layer
    {69, false, 0, 0, 2, 0, 0, 2, 0, 0},        // pen
    {70, false, 0, 0, 1, 0, 0, 1, 0, 0},        // draw colour back
    {71, false, 0, 0, 1, 0, 0, 1, 0, 0},        // fill colour back
    {72, false, 0, 0, 2, 0, 0, 2, 0, 0},        // poly fill mode
    {73, false, 0, 0, 3, 0, 0, 3, 0, 0},        // line stipple
    {74, false, 0, 0, 2, 0, 0, 2, 0, 0},        // draw mode
    {75, false, 0, 0, 2, 0, 0, 2, 0, 0},        // line weight
    {76, false, 0, 0, 2, 0, 0, 2, 0, 0},        // line attributes
    {77, false, 1, 1, 2, 1, 0, 2, 2, 0},        // line dash
    {78, false, 0, 0, 3, 0, 0, 3, 0, 0},        // fill style
    {79, false, 0, 0, 3, 0, 0, 3, 0, 0},        // entity
    {80, false, 0, 0, 4, 0, 0, 4, 0, 0},        // entity, 64-bit handle
    {81, false, 0, 0, 1, 0, 0, 1, 0, 0},        // vector text start
    {82, false, 0, 0, 1, 0, 0, 1, 0, 0},        // vector text end
    {100, false, 0, 0, 2, 0, 0, 2, 0, 0},       // markup object
};
constexpr int kRows = sizeof kTable / sizeof kTable[0];

const Row* FindRow(int32_t opcode) {
    for (const Row& row : kTable) {
        if (row.opcode == opcode) return &row;
    }
    return nullptr;
}

// The table's length of a record of `row` with the given counts; -1 when the block has no such
// record or a count is negative.
int64_t TableWords(const Row& row, bool long_block, int64_t count0, int64_t count1) {
    const int64_t base = long_block ? row.long_base : row.double_base;
    if (base == 0 || count0 < 0 || count1 < 0) return -1;
    if (long_block) return base + row.long_per0 * count0 + row.long_per1 * count1;
    return base + row.double_per0 * count0 + row.double_per1 * count1;
}

// The table's length of the record at `at`, looking at no more than `available` words; 0 where
// a walk has to stop.
int64_t TableLength(const uint32_t* at, int64_t available, bool long_block) {
    if (available < 1) return 0;
    const Row* row = FindRow(static_cast<int32_t>(at[0]));
    if (row == nullptr) return 0;
    int64_t count[2] = {0, 0};
    if (row->counts > 0) {
        if (available < row->count_word + row->counts) return 0;
        for (int i = 0; i < row->counts; ++i) count[i] = static_cast<int32_t>(at[row->count_word + i]);
    }
    const int64_t length = TableWords(*row, long_block, count[0], count[1]);
    if (length <= 0 || length > available) return 0;
    return length;
}

struct Step {
    const uint32_t* words;
    int32_t length;
    int32_t chunk;  // the chunk's place in the chain
};

// The walk by the table: every record of every chunk in order, up to the first one the table
// cannot measure, after which nothing more is read.
std::vector<Step> TableWalk(const VectorRecordStream& stream, bool long_block, bool* stopped) {
    std::vector<Step> steps;
    *stopped = false;
    int32_t index = 0;
    for (const VectorRecordChunk* chunk = stream.First(); chunk; chunk = chunk->Next, ++index) {
        for (int32_t at = 0; at < chunk->Used;) {
            const int64_t length = TableLength(chunk->Words.get() + at, chunk->Used - at, long_block);
            if (length == 0) {
                *stopped = true;
                return steps;
            }
            steps.push_back({chunk->Words.get() + at, static_cast<int32_t>(length), index});
            at += static_cast<int32_t>(length);
        }
    }
    return steps;
}

// Checks that what a typed view points into lies within the record it was decoded from, and
// reads all of it. Records with arrays end where their last array ends.
template <class C>
struct ExtentCheck {
    const VectorRecordView& record;

    void Within(const void* from, size_t bytes) const {
        const auto* begin = reinterpret_cast<const uint8_t*>(record.Words);
        const auto* end = begin + static_cast<size_t>(record.Length) * 4;
        const auto* p = static_cast<const uint8_t*>(from);
        FUZZ_CHECK(p >= begin && p <= end && bytes <= static_cast<size_t>(end - p),
                   "a view reaches outside its record");
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < bytes; ++i) sink = sink ^ p[i];
    }
    void Ends(const void* at) const {
        FUZZ_CHECK(static_cast<const void*>(record.Words + record.Length) == at, "a view ends before its record");
    }

    template <class View>
    void operator()(const View& v) const {
        FUZZ_CHECK(View::kType == record.Opcode(), "Visit decoded another kind");
        constexpr size_t kCoord = sizeof(typename C::Coord);
        if constexpr (requires { v.Counts; }) Within(v.Counts.Words, static_cast<size_t>(v.Counts.Count) * 4);
        if constexpr (requires { v.Points; }) {
            const size_t bytes = static_cast<size_t>(v.Points.Count) * 2 * kCoord;
            Within(v.Points.Words, bytes);
            Ends(reinterpret_cast<const uint8_t*>(v.Points.Words) + bytes);
        }
        if constexpr (requires { v.Lengths; }) {
            using Dash = typename C::Dash;
            const size_t bytes = static_cast<size_t>(v.Lengths.Count) * sizeof(Dash);
            Within(v.Lengths.Words, bytes);
            Ends(reinterpret_cast<const uint8_t*>(v.Lengths.Words) + bytes);
        }
        if constexpr (requires { v.Font; }) {
            Within(v.Font.Bytes, v.Font.Size);
            Ends(v.Font.Bytes + v.Font.Size);
        }
        if constexpr (requires { v.Bits; }) {
            Within(v.Bits.Bytes, v.Bits.Size);
            Ends(v.Bits.Bytes + v.Bits.Size);
        }
        if constexpr (requires { v.Room; }) {
            Within(v.Text, v.Room * 2);
            Ends(v.Text + v.Room);
        }
    }
};

template <class C>
void CheckWalk(const VectorRecordStream& stream, size_t resume_at) {
    bool stopped = false;
    const std::vector<Step> want = TableWalk(stream, C::kLongBlock, &stopped);
    VectorRecordReader<C> reader(stream);
    VectorRecordView view;
    size_t i = 0;
    bool resumed = false;
    while (reader.Next(&view)) {
        FUZZ_CHECK(i < want.size(), "the reader walked past where the table stops");
        FUZZ_CHECK(view.Words == want[i].words && view.Length == want[i].length, "a record differs from the table");
        FUZZ_CHECK(reader.Cursor().LastLength == view.Length, "the cursor's last length");
        ++i;
        if (i == resume_at % (want.size() + 1) && !resumed) {
            resumed = true;
            VectorRecordReader<C> again(reader.Cursor());
            size_t k = i;
            while (again.Next(&view)) {
                FUZZ_CHECK(k < want.size() && view.Words == want[k].words && view.Length == want[k].length,
                           "a resumed walk differs from the table");
                ++k;
            }
            FUZZ_CHECK(k == want.size() && again.Stopped() == stopped, "a resumed walk ended elsewhere");
        }
    }
    FUZZ_CHECK(i == want.size(), "the reader stopped before the table");
    FUZZ_CHECK(reader.Stopped() == stopped, "Stopped");
    FUZZ_CHECK(!reader.Next(&view), "a finished reader went on");

    // Each measured record, with one word fewer on hand, cannot be measured; each decodes into a
    // view within its words.
    for (const Step& step : want) {
        FUZZ_CHECK(ReadVectorRecordLength<C>(step.words, step.length) == step.length, "length with exactly its words");
        FUZZ_CHECK(ReadVectorRecordLength<C>(step.words, step.length - 1) == 0, "length with a word too few");
        const VectorRecordView record{step.words, step.length};
        FUZZ_CHECK(VisitVectorRecord<C>(record, ExtentCheck<C>{record}), "Visit refused a measured record");
    }

    // Walk, told to end after the chunk numbered abort_after (never, past the last chunk).
    const int32_t abort_after = static_cast<int32_t>(resume_at % (stream.ChunkCount() + 1));
    VectorRecordReader<C> walker(stream);
    size_t k = 0;
    int32_t chunks_done = 0;
    const VectorWalkEnd end = walker.Walk(
        [&](const VectorRecordView& r) {
            FUZZ_CHECK(k < want.size() && r.Words == want[k].words && r.Length == want[k].length,
                       "Walk differs from the table");
            FUZZ_CHECK(want[k].chunk == chunks_done, "Walk called for a chunk out of turn");
            ++k;
        },
        [&] { return chunks_done++ != abort_after; });
    if (end == VectorWalkEnd::Aborted) {
        FUZZ_CHECK(chunks_done == abort_after + 1, "Walk ended at another chunk");
        size_t through = 0;
        while (through < want.size() && want[through].chunk <= abort_after) ++through;
        FUZZ_CHECK(k == through, "Walk ended before the chunk's end");
        // A reader from the cursor goes on with the next chunk.
        VectorRecordReader<C> rest(walker.Cursor());
        while (rest.Next(&view)) {
            FUZZ_CHECK(k < want.size() && view.Words == want[k].words, "the walk after an abort differs");
            ++k;
        }
        FUZZ_CHECK(k == want.size() && rest.Stopped() == stopped, "the walk after an abort ended elsewhere");
    } else {
        FUZZ_CHECK(k == want.size(), "Walk ended before the table");
        FUZZ_CHECK((end == VectorWalkEnd::Stopped) == stopped && walker.Stopped() == stopped, "how Walk ended");
        if (!stopped) FUZZ_CHECK(chunks_done == stream.ChunkCount(), "Walk missed a chunk");
    }
}

// Words for the operands that are not counts: small ones look like opcodes and counts to the
// reader of the other block, which walks the same words.
class Filler {
public:
    Filler(uint32_t seed, bool small) : state_(seed | 1), small_(small) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return small_ ? state_ % 128 : state_;
    }

private:
    uint32_t state_;
    bool small_;
};

int32_t AnyCount(FuzzInput& input) {
    const uint8_t b = input.Byte();
    if (b & 0x80) return input.I32();
    return b & 0x7F;
}

// The room rule as the stream states it, replayed beside the stream.
struct Room {
    int32_t used = 0;
    int32_t capacity = kFirstChunkWords;
    int32_t chunks = 1;
};

constexpr int64_t kMaxRecord = 70000;   // longer records are written cut off
constexpr int64_t kMaxTotal = 1 << 20;  // words per input, to bound memory

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const bool long_block = flags & 1;
    Filler filler(input.U32(), flags & 2);
    const size_t resume_at = input.Byte();

    VectorRecordStream stream;
    FUZZ_CHECK(stream.Init() && stream.HasWritePosition(), "Init");
    Room room;
    int32_t entities = 0;
    int64_t total = 0;
    std::vector<uint32_t> words;
    while (!input.Empty() && total < kMaxTotal) {
        const uint8_t head = input.Byte();
        words.clear();
        bool entity = false;
        if (head < 0xE0) {
            const int pick = head % (kRows + 1);
            const int32_t opcode = pick < kRows ? kTable[pick].opcode : input.I32();
            const Row* row = FindRow(opcode);
            const VectorRecordKind* kind = FindVectorRecordKind(opcode);
            FUZZ_CHECK((row == nullptr) == (kind == nullptr), "the opcode list differs from the table");
            const int32_t count0 = AnyCount(input);
            const int32_t count1 = AnyCount(input);
            int64_t length = 1;
            if (row != nullptr) {
                length = TableWords(*row, long_block, count0, count1);
                const int64_t module = long_block ? VectorRecordWords<LongVectorCoords>(*kind, count0, count1)
                                                  : VectorRecordWords<DoubleVectorCoords>(*kind, count0, count1);
                FUZZ_CHECK(module == length, "VectorRecordWords differs from the table");
                FUZZ_CHECK(kind->entity == row->entity, "the entity flag differs from the table");
                entity = row->entity;
            }
            // An unmeasurable record goes in as its first few words.
            if (length <= 0 || length > kMaxRecord) {
                length = 1 + (head >> 5);
                entity = false;
            }
            words.resize(static_cast<size_t>(length));
            for (auto& w : words) w = filler.Next();
            words[0] = static_cast<uint32_t>(opcode);
            if (row != nullptr && row->counts > 0 && static_cast<size_t>(row->count_word) < words.size())
                words[row->count_word] = static_cast<uint32_t>(count0);
            if (row != nullptr && row->counts > 1 && static_cast<size_t>(row->count_word + 1) < words.size())
                words[row->count_word + 1] = static_cast<uint32_t>(count1);
        } else {
            words.resize(1 + (head & 0x0F));
            for (auto& w : words) w = input.U32();
        }

        const int32_t n = static_cast<int32_t>(words.size());
        if (static_cast<int64_t>(room.used) + n + kChunkRoomSlack > room.capacity) {
            room.capacity = n > kChunkWords ? n : kChunkWords;
            room.used = 0;
            ++room.chunks;
        }
        uint32_t* at = stream.Reserve(n);
        FUZZ_CHECK(at != nullptr, "Reserve");
        FUZZ_CHECK(stream.ChunkCount() == room.chunks, "the room rule: chunk count");
        const VectorRecordChunk* last = stream.First();
        while (last->Next) last = last->Next;
        FUZZ_CHECK(last->Capacity == room.capacity && at == last->Words.get() + room.used,
                   "the room rule: where the piece goes");
        std::copy(words.begin(), words.end(), at);
        stream.Commit(n, entity);
        room.used += n;
        entities += entity;
        total += n;
        FUZZ_CHECK(last->Used == room.used && stream.EntityCount() == entities, "Commit");
    }
    FUZZ_CHECK(stream.Reserve(0) == nullptr && stream.Reserve(-1) == nullptr &&
                   stream.Reserve(kMaxRecordWords + 1) == nullptr,
               "Reserve out of range");

    CheckWalk<LongVectorCoords>(stream, resume_at);
    CheckWalk<DoubleVectorCoords>(stream, resume_at);
    return 0;
}
