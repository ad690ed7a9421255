// VectorRecordStream: the append-only, chunked record stream in which both 2D vector blocks
// keep their drawing, with the lists kept beside it (VectorTextElement, VectorDibEntry).
//
// Plain C++ with no platform header, so that it also builds natively (tools/native-check).
//
// The unit is the 32-bit little-endian word. A record is one opcode word followed by its
// operands, with no length field: the length follows from the opcode and, for variable
// records, from their count operands. Coordinates take one word (int32) in the long block and
// two (a double, low word first, unaligned) in the double block; everything else is the same
// in both, apart from the few differences that the coordinate traits name.
//
// One list of record kinds, MORVELANE_VECTOR_RECORDS, drives the opcodes, the entity flags and
// the word counts of the writer and of every reader, and the one Visit of the typed record
// views (vector_record_views.h) through which readers decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The shape of a record kind: how its length follows from its operands.
//   Fixed        1 + ints + coords + angles words (no count).
//   Width        1 + one line width (int32 long, double double).
//   Polygon      n, ints - 1 more ints, coords, then n points.
//   PolyPolygon  np, t, coords, np counts, t points.
//   Points       n, then n points.
//   Clip         n, the even-odd flag where the block has one, then n points.
//   Payload      ints (the last of them the payload's word count nw), coords, nw words.
//   Dash         n, then n dash lengths (int32 long, double double).
enum class VectorRecordShape { Fixed, Width, Polygon, PolyPolygon, Points, Clip, Payload, Dash };

// X(name, opcode, counts as entity, shape, int operands, coordinate operands, angle operands,
//   long block only)
#define MORVELANE_VECTOR_RECORDS(X)                                       \
    X(VR_LINE, 1, true, Fixed, 0, 4, 0, false)                            \
    X(VR_RECTANGLE, 2, true, Fixed, 1, 4, 0, false)                       \
    X(VR_ARC, 3, true, Fixed, 0, 4, 3, false)                             \
    X(VR_POLYGON_FILLED, 4, true, Polygon, 1, 4, 0, false)                \
    X(VR_POLYGON, 5, true, Polygon, 1, 4, 0, false)                       \
    X(VR_POLYPOLYGON_FILLED, 6, true, PolyPolygon, 2, 4, 0, false)        \
    X(VR_POLYPOLYGON, 7, true, PolyPolygon, 2, 4, 0, false)               \
    X(VR_ELLIPSE, 8, true, Fixed, 1, 4, 1, false)                         \
    X(VR_CIRCLE, 9, true, Fixed, 1, 3, 0, false)                          \
    X(VR_POINT, 10, true, Fixed, 0, 2, 0, false)                          \
    X(VR_ROUNDED_RECTANGLE, 11, true, Fixed, 1, 6, 0, true)               \
    X(VR_BEZIER, 12, true, Points, 1, 0, 0, false)                        \
    X(VR_CLIP_START, 13, false, Clip, 1, 0, 0, false)                     \
    X(VR_CLIP_APPEND, 14, false, Clip, 1, 0, 0, false)                    \
    X(VR_CLIP_END, 15, false, Fixed, 0, 0, 0, false)                      \
    X(VR_DIB, 16, true, Fixed, 3, 4, 0, false)                            \
    X(VR_LOGFONT, 17, false, Payload, 1, 0, 0, false)                     \
    X(VR_TEXT, 18, true, Payload, 1, 2, 0, false)                         \
    X(VR_FILL_PATTERN, 19, false, Payload, 4, 0, 0, false)                \
    X(VR_DRAW_COLOR, 64, false, Fixed, 1, 0, 0, false)                    \
    X(VR_FILL_COLOR, 65, false, Fixed, 1, 0, 0, false)                    \
    X(VR_LINE_WIDTH, 66, false, Width, 0, 0, 0, false)                    \
    X(VR_LINE_STYLE, 67, false, Fixed, 1, 0, 0, false)                    \
    X(VR_LAYER, 68, false, Fixed, 1, 0, 0, false)                         \
    X(VR_PEN, 69, false, Fixed, 1, 0, 0, false)                           \
    X(VR_DRAW_COLOR_BACK, 70, false, Fixed, 0, 0, 0, false)               \
    X(VR_FILL_COLOR_BACK, 71, false, Fixed, 0, 0, 0, false)               \
    X(VR_POLY_FILL_MODE, 72, false, Fixed, 1, 0, 0, false)                \
    X(VR_LINE_STIPPLE, 73, false, Fixed, 2, 0, 0, false)                  \
    X(VR_DRAW_MODE, 74, false, Fixed, 1, 0, 0, false)                     \
    X(VR_LINE_WEIGHT, 75, false, Fixed, 1, 0, 0, false)                   \
    X(VR_LINE_ATTRIBUTES, 76, false, Fixed, 1, 0, 0, false)               \
    X(VR_LINE_DASH, 77, false, Dash, 1, 0, 0, false)                      \
    X(VR_FILL_STYLE, 78, false, Fixed, 2, 0, 0, false)                    \
    X(VR_ENTITY, 79, false, Fixed, 2, 0, 0, false)                        \
    X(VR_ENTITY64, 80, false, Fixed, 3, 0, 0, false)                      \
    X(VR_VECTOR_TEXT_START, 81, false, Fixed, 0, 0, 0, false)             \
    X(VR_VECTOR_TEXT_END, 82, false, Fixed, 0, 0, 0, false)               \
    X(VR_MARKUP_OBJECT, 100, false, Fixed, 1, 0, 0, false)

enum VectorRecordType : int32_t {
#define MORVELANE_VR_ENUM(name, opcode, entity, shape, ints, coords, angles, long_only) name = opcode,
    MORVELANE_VECTOR_RECORDS(MORVELANE_VR_ENUM)
#undef MORVELANE_VR_ENUM
};

// What the list says about one record kind.
struct VectorRecordKind {
    int32_t opcode;
    const char* name;
    bool entity;
    VectorRecordShape shape;
    int32_t ints;
    int32_t coords;
    int32_t angles;
    bool long_only;
};

// The kind of an opcode, or null for an opcode outside the list.
const VectorRecordKind* FindVectorRecordKind(int32_t opcode) noexcept;

// The coordinate traits of the two blocks: the operand types and the layout differences.
struct LongVectorCoords {
    using Coord = int32_t;
    using Angle = float;   // radians
    using Width = int32_t;
    using Dash = int32_t;
    static constexpr bool kLongBlock = true;
    static constexpr bool kClipEvenOdd = true;  // clip records carry the even-odd flag
};
struct DoubleVectorCoords {
    using Coord = double;
    using Angle = double;  // radians
    using Width = double;
    using Dash = double;
    static constexpr bool kLongBlock = false;
    static constexpr bool kClipEvenOdd = false;
};

// Words that a value of T takes in the stream.
template <class T>
inline constexpr int32_t kWordsOf = static_cast<int32_t>(sizeof(T) / 4);

// The stream's limits: no record or count is let past these, so that every length fits in
// the chunks' signed 32-bit counters.
inline constexpr int32_t kFirstChunkWords = 256;
// What the first chunk holds in memory when it is made.
inline constexpr int32_t kFirstChunkStartWords = 16;
inline constexpr int32_t kChunkWords = 32768;
inline constexpr int32_t kChunkRoomSlack = 4;
inline constexpr int64_t kMaxRecordWords = INT32_MAX - kChunkRoomSlack;

// Payload word counts. A LOGFONT or a fill pattern of `bytes` bytes takes floor((bytes + 4) / 4)
// words; a text of `length` UTF-16 units takes the fewest words that hold it with its NUL.
constexpr int64_t StructPayloadWords(int64_t bytes) { return (bytes + 4) / 4; }
constexpr int64_t TextPayloadWords(int64_t length) { return (2 * (length + 1) + 3) / 4; }

// The length in words of a record of the given kind in a block with coordinates C, from its
// count operands in order (n; np then t; nw). -1 for a kind the block does not have or a
// negative count.
template <class C>
int64_t VectorRecordWords(const VectorRecordKind& kind, int64_t count0 = 0, int64_t count1 = 0) noexcept {
    if (kind.long_only && !C::kLongBlock) return -1;
    if (count0 < 0 || count1 < 0) return -1;
    const int64_t coord = kWordsOf<typename C::Coord>;
    const int64_t fixed = 1 + kind.ints + kind.coords * coord + kind.angles * kWordsOf<typename C::Angle>;
    switch (kind.shape) {
        case VectorRecordShape::Fixed: return fixed;
        case VectorRecordShape::Width: return fixed + kWordsOf<typename C::Width>;
        case VectorRecordShape::Polygon:
        case VectorRecordShape::Points: return fixed + 2 * coord * count0;
        case VectorRecordShape::Clip: return fixed + (C::kClipEvenOdd ? 1 : 0) + 2 * coord * count0;
        case VectorRecordShape::PolyPolygon: return fixed + count0 + 2 * coord * count1;
        case VectorRecordShape::Payload: return fixed + count0;
        case VectorRecordShape::Dash: return fixed + kWordsOf<typename C::Dash> * count0;
    }
    return -1;
}

// How the length of one record kind follows from its words, as VectorRecordWords gives it:
// Fixed words, plus PerCount[i] for each unit of the count operand at word 1 + First + i.
// Fixed is 0 for an opcode outside the list or one the block does not have.
struct VectorRecordLayout {
    int32_t Fixed = 0;
    int32_t First = 0;
    int32_t Counts = 0;
    int32_t PerCount[2] = {0, 0};
};

// Opcodes from 0 up to this bound have a row in the layout table; none above it is in the list.
inline constexpr int32_t kVectorOpcodeBound = 128;

template <class C>
constexpr VectorRecordLayout VectorRecordLayoutOf(VectorRecordShape shape, int32_t ints, int32_t coords,
                                                  int32_t angles, bool long_only) noexcept {
    VectorRecordLayout l;
    if (long_only && !C::kLongBlock) return l;
    const int32_t coord = kWordsOf<typename C::Coord>;
    l.Fixed = 1 + ints + coords * coord + angles * kWordsOf<typename C::Angle>;
    switch (shape) {
        case VectorRecordShape::Fixed: break;
        case VectorRecordShape::Width: l.Fixed += kWordsOf<typename C::Width>; break;
        case VectorRecordShape::Polygon:
        case VectorRecordShape::Points: l.Counts = 1, l.PerCount[0] = 2 * coord; break;
        case VectorRecordShape::Clip:
            l.Fixed += C::kClipEvenOdd ? 1 : 0;
            l.Counts = 1, l.PerCount[0] = 2 * coord;
            break;
        case VectorRecordShape::PolyPolygon: l.Counts = 2, l.PerCount[0] = 1, l.PerCount[1] = 2 * coord; break;
        case VectorRecordShape::Payload: l.First = ints - 1, l.Counts = 1, l.PerCount[0] = 1; break;
        case VectorRecordShape::Dash: l.Counts = 1, l.PerCount[0] = kWordsOf<typename C::Dash>; break;
    }
    return l;
}

// The layout of every opcode below kVectorOpcodeBound, from the list.
template <class C>
struct VectorRecordLayouts {
    VectorRecordLayout ByOpcode[kVectorOpcodeBound];

    constexpr VectorRecordLayouts() noexcept : ByOpcode{} {
#define MORVELANE_VR_LAYOUT(name, opcode, entity, shape, ints, coords, angles, long_only) \
    static_assert(opcode >= 0 && opcode < kVectorOpcodeBound, "an opcode outside the layout table"); \
    ByOpcode[opcode] = VectorRecordLayoutOf<C>(VectorRecordShape::shape, ints, coords, angles, long_only);
        MORVELANE_VECTOR_RECORDS(MORVELANE_VR_LAYOUT)
#undef MORVELANE_VR_LAYOUT
    }
};
template <class C>
inline constexpr VectorRecordLayouts<C> kVectorRecordLayouts{};

// Reads the length of the record at `at` from its opcode and count operands, looking at no
// more than `available` words. 0 for an opcode outside the list (or one the block does not
// have), a negative count, or a record longer than `available`: a walk stops there, because
// nothing tells where such a record ends. Inline and table-driven: every reader measures every
// record through it.
template <class C>
inline int64_t ReadVectorRecordLength(const uint32_t* at, int64_t available) noexcept {
    if (available < 1 || at[0] >= static_cast<uint32_t>(kVectorOpcodeBound)) return 0;
    const VectorRecordLayout& layout = kVectorRecordLayouts<C>.ByOpcode[at[0]];
    if (layout.Fixed == 0) return 0;
    int64_t length = layout.Fixed;
    if (layout.Counts > 0) {
        if (available < 1 + layout.First + layout.Counts) return 0;
        for (int32_t i = 0; i < layout.Counts; ++i) {
            const int64_t count = static_cast<int32_t>(at[1 + layout.First + i]);
            if (count < 0) return 0;
            length += layout.PerCount[i] * count;
        }
    }
    return length > available ? 0 : length;
}

// One node of the chain.
struct VectorRecordChunk {
    int32_t Used = 0;
    // The words the room rule counts with.
    int32_t Capacity = 0;
    // The words Words holds: the first chunk's grow up to its Capacity as records arrive, since
    // most blocks hold a few records; every later chunk is allocated whole.
    int32_t Allocated = 0;
    VectorRecordChunk* Next = nullptr;
    std::unique_ptr<uint32_t[]> Words;
};

class VectorRecordStream {
public:
    VectorRecordStream() = default;
    VectorRecordStream(const VectorRecordStream&) = delete;
    VectorRecordStream& operator=(const VectorRecordStream&) = delete;
    ~VectorRecordStream();

    // Makes the first chunk of 256 words; false when it cannot be made, which leaves the stream
    // without a write position (every write then fails).
    bool Init() noexcept;
    bool HasWritePosition() const noexcept { return current_ != nullptr; }

    // The room rule: when Used + words + 4 exceeds the current chunk's capacity, a new chunk of
    // max(words, 32768) words is linked behind it and becomes current. Returns where the
    // record (or a group of records placed as one unit) is to be written, or null when there
    // is no write position, the length is out of range or the new chunk cannot be had; the
    // stream is then as it was. Nothing counts until Commit.
    uint32_t* Reserve(int64_t words) noexcept;
    // Takes the words just written at the reserved place into the current chunk; an entity
    // record also counts one entity.
    void Commit(int32_t words, bool entity) noexcept;

    const VectorRecordChunk* First() const noexcept { return current_ ? &first_ : nullptr; }
    int32_t ChunkCount() const noexcept { return chunk_count_; }
    int32_t EntityCount() const noexcept { return entity_count_; }

private:
    // The first chunk lives in the stream, which owns the chain behind it; most blocks never
    // need a second.
    VectorRecordChunk first_;
    VectorRecordChunk* current_ = nullptr;  // the last chunk; null before Init
    int32_t chunk_count_ = 0;
    int32_t entity_count_ = 0;
};

// Writes one record's operands at a reserved place. Doubles are stored low word first.
class VectorRecordWriter {
public:
    explicit VectorRecordWriter(uint32_t* at) noexcept : at_(at), start_(at) {}

    void I32(int32_t v) noexcept { *at_++ = static_cast<uint32_t>(v); }
    void U32(uint32_t v) noexcept { *at_++ = v; }
    void F32(float v) noexcept {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        *at_++ = w;
    }
    void F64(double v) noexcept {
        uint64_t w;
        std::memcpy(&w, &v, 8);
        *at_++ = static_cast<uint32_t>(w);
        *at_++ = static_cast<uint32_t>(w >> 32);
    }
    void Value(int32_t v) noexcept { I32(v); }
    void Value(float v) noexcept { F32(v); }
    void Value(double v) noexcept { F64(v); }
    // `bytes` bytes then zeros up to the end of `words` words.
    void Bytes(const void* data, size_t bytes, int64_t words) noexcept {
        const size_t total = static_cast<size_t>(words) * 4;
        std::memset(at_, 0, total);
        if (bytes) std::memcpy(at_, data, bytes);
        at_ += words;
    }

    int64_t Written() const noexcept { return at_ - start_; }

private:
    uint32_t* at_;
    const uint32_t* start_;
};

// One record as a reader sees it: its words in place (opcode first) and its length.
struct VectorRecordView {
    const uint32_t* Words = nullptr;
    int32_t Length = 0;

    int32_t Opcode() const noexcept { return static_cast<int32_t>(Words[0]); }
    // The operand words start after the opcode; `word` counts from the first operand.
    int32_t I32(int32_t word) const noexcept { return static_cast<int32_t>(Words[1 + word]); }
    uint32_t U32(int32_t word) const noexcept { return Words[1 + word]; }
    float F32(int32_t word) const noexcept {
        float v;
        std::memcpy(&v, &Words[1 + word], 4);
        return v;
    }
    double F64(int32_t word) const noexcept {
        const uint64_t w = static_cast<uint64_t>(Words[1 + word]) | static_cast<uint64_t>(Words[2 + word]) << 32;
        double v;
        std::memcpy(&v, &w, 8);
        return v;
    }
    template <class T>
    T Value(int32_t word) const noexcept {
        if constexpr (std::is_same_v<T, int32_t>) return I32(word);
        else if constexpr (std::is_same_v<T, float>) return F32(word);
        else return F64(word);
    }
};

// Where a walk stands: the chunk, the words remaining in it from the next record on, and the
// length of the last record read, so that a walk can resume after a hit.
struct RecordCursor {
    const VectorRecordChunk* Chunk = nullptr;
    int32_t Remaining = 0;
    int32_t LastLength = 0;
};

// How a walk ended: after the last record, at a record it could not measure, or because the
// per-chunk callback asked it to stop.
enum class VectorWalkEnd { Done, Stopped, Aborted };

// Walks a stream from its first record (or from a cursor) to its last. Every reader walks
// through this, so that all of them stop alike at a record they cannot measure.
template <class C>
class VectorRecordReader {
public:
    explicit VectorRecordReader(const VectorRecordStream& stream) noexcept {
        cursor_.Chunk = stream.First();
        cursor_.Remaining = cursor_.Chunk ? cursor_.Chunk->Used : 0;
    }
    VectorRecordReader(const RecordCursor& from) noexcept : cursor_(from) {}

    // The next record, or false after the last one or at a record that cannot be measured (an
    // unknown opcode or a malformed count); Stopped() tells the second case.
    bool Next(VectorRecordView* record) noexcept {
        for (;;) {
            if (cursor_.Chunk == nullptr) return false;
            if (cursor_.Remaining > 0) break;
            cursor_.Chunk = cursor_.Chunk->Next;
            cursor_.Remaining = cursor_.Chunk ? cursor_.Chunk->Used : 0;
        }
        const uint32_t* at = cursor_.Chunk->Words.get() + (cursor_.Chunk->Used - cursor_.Remaining);
        const int64_t length = ReadVectorRecordLength<C>(at, cursor_.Remaining);
        if (length <= 0) {
            stopped_ = true;
            cursor_.Chunk = nullptr;
            return false;
        }
        record->Words = at;
        record->Length = static_cast<int32_t>(length);
        cursor_.Remaining -= record->Length;
        cursor_.LastLength = record->Length;
        return true;
    }

    // Calls on_record(view) for every record in order, and on_chunk() after the last record of
    // every chunk (an empty chunk included); on_chunk returning false ends the walk there. A
    // record that cannot be measured ends it without a call for its chunk. An on_record that
    // returns bool ends the walk by returning false, the cursor just after that record, as
    // Next leaves it.
    template <class OnRecord, class OnChunk>
    VectorWalkEnd Walk(OnRecord&& on_record, OnChunk&& on_chunk) {
        while (cursor_.Chunk != nullptr) {
            const uint32_t* at = cursor_.Chunk->Words.get() + (cursor_.Chunk->Used - cursor_.Remaining);
            while (cursor_.Remaining > 0) {
                const int64_t length = ReadVectorRecordLength<C>(at, cursor_.Remaining);
                if (length <= 0) {
                    stopped_ = true;
                    cursor_.Chunk = nullptr;
                    return VectorWalkEnd::Stopped;
                }
                const VectorRecordView record{at, static_cast<int32_t>(length)};
                cursor_.Remaining -= record.Length;
                cursor_.LastLength = record.Length;
                at += length;
                if constexpr (std::is_same_v<decltype(on_record(record)), bool>) {
                    if (!on_record(record)) return VectorWalkEnd::Aborted;
                } else {
                    on_record(record);
                }
            }
            cursor_.Chunk = cursor_.Chunk->Next;
            cursor_.Remaining = cursor_.Chunk ? cursor_.Chunk->Used : 0;
            if (!on_chunk()) return VectorWalkEnd::Aborted;
        }
        return VectorWalkEnd::Done;
    }

    bool Stopped() const noexcept { return stopped_; }
    const RecordCursor& Cursor() const noexcept { return cursor_; }

private:
    RecordCursor cursor_;
    bool stopped_ = false;
};

// A text element of a block, kept beside the stream in call order for text queries and the
// save replay.
template <class C>
struct VectorTextElement {
    typename C::Coord X1{}, Y1{}, X2{}, Y2{};
    double Rotation = 0;  // as given
    typename C::Coord Height{};
    int32_t Alignment = 0;
    int32_t Layer = -1;  // the writer's layer when the element was appended
    std::u16string Text;
};

// One DIB of a block's table. Memory is the platform's movable global memory handle holding
// the bytes, which the block allocates and frees; the stream code never touches it.
struct VectorDibEntry {
    void* Memory = nullptr;
    uint8_t Packed = 0;      // 1: the bytes are an LZF stream
    int32_t PackedSize = 0;  // the LZF stream's length
    int32_t Size = 0;        // the length of the unpacked DIB
};
