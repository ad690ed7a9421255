/*
 * Holds the record-kind table and manages the memory of an append-only word stream, a chain of
 * chunks whose head lives inside the stream. Writing takes two calls: Reserve returns a place with
 * enough room, the caller fills it, and Commit makes the words count. Init has to succeed before
 * either.
 */
#include "vector2d/vector_record.h"

#include <algorithm>
#include <new>

namespace {

const VectorRecordKind kKinds[] = {
#define MORVELANE_VR_KIND(name, opcode, entity, shape, ints, coords, angles, long_only) \
    {opcode, #name, entity, VectorRecordShape::shape, ints, coords, angles, long_only},
    MORVELANE_VECTOR_RECORDS(MORVELANE_VR_KIND)
#undef MORVELANE_VR_KIND
};

}  // namespace

// Searches linearly because opcodes have gaps (19 is followed by 64) and cannot index the table.
const VectorRecordKind* FindVectorRecordKind(int32_t opcode) noexcept {
    for (const VectorRecordKind& kind : kKinds) {
        if (kind.opcode == opcode) return &kind;
    }
    return nullptr;
}

// Deletion starts behind first_, which is a member and not a heap node.
VectorRecordStream::~VectorRecordStream() {
    // Iteratively: a long chain must not recurse.
    VectorRecordChunk* chunk = first_.Next;
    while (chunk) {
        VectorRecordChunk* next = chunk->Next;
        delete chunk;
        chunk = next;
    }
}

namespace {

VectorRecordChunk* NewChunk(int32_t capacity, int32_t allocated) noexcept {
    auto* chunk = new (std::nothrow) VectorRecordChunk;
    if (chunk == nullptr) return nullptr;
    chunk->Words.reset(new (std::nothrow) uint32_t[static_cast<size_t>(allocated)]);
    if (!chunk->Words) {
        delete chunk;
        return nullptr;
    }
    chunk->Capacity = capacity;
    chunk->Allocated = allocated;
    return chunk;
}

// Makes room for `words` more words behind the used ones of a chunk within its capacity,
// doubling what it holds; false when the memory cannot be had, the chunk as it was.
bool GrowChunk(VectorRecordChunk& chunk, int64_t words) noexcept {
    const int64_t needed = chunk.Used + words;
    if (needed <= chunk.Allocated) return true;
    // With 16 words allocated, 14 used and 5 wanted, needed is 19 and doubling gives 32. The cap
    // never cuts below needed, since Reserve has already checked the capacity.
    const int64_t allocated = std::min<int64_t>(chunk.Capacity, std::max<int64_t>(needed, 2 * int64_t{chunk.Allocated}));
    std::unique_ptr<uint32_t[]> grown(new (std::nothrow) uint32_t[static_cast<size_t>(allocated)]);
    if (!grown) return false;
    std::copy(chunk.Words.get(), chunk.Words.get() + chunk.Used, grown.get());
    // The words move here, so pointers and record views into this chunk taken earlier become
    // invalid.
    chunk.Words = std::move(grown);
    chunk.Allocated = static_cast<int32_t>(allocated);
    return true;
}

}  // namespace

bool VectorRecordStream::Init() noexcept {
    // A repeated call keeps the records already written.
    if (current_) return true;
    first_.Words.reset(new (std::nothrow) uint32_t[static_cast<size_t>(kFirstChunkStartWords)]);
    if (!first_.Words) return false;
    first_.Capacity = kFirstChunkWords;
    first_.Allocated = kFirstChunkStartWords;
    current_ = &first_;
    chunk_count_ = 1;
    return true;
}

uint32_t* VectorRecordStream::Reserve(int64_t words) noexcept {
    if (current_ == nullptr || words <= 0 || words > kMaxRecordWords) return nullptr;
    // In the first chunk with 240 words used, 12 more fit exactly (240 + 12 + 4 = 256), while 13
    // open a new chunk.
    if (static_cast<int64_t>(current_->Used) + words + kChunkRoomSlack > current_->Capacity) {
        // A record of 40000 words gets a chunk of exactly that size; the slack is tested against
        // the current chunk, not the new one.
        const int32_t capacity = words > kChunkWords ? static_cast<int32_t>(words) : kChunkWords;
        VectorRecordChunk* chunk = NewChunk(capacity, capacity);
        if (chunk == nullptr) return nullptr;
        current_->Next = chunk;
        current_ = chunk;
        ++chunk_count_;
    } else if (!GrowChunk(*current_, words)) {
        return nullptr;
    }
    return current_->Words.get() + current_->Used;
}

// Without this call the next Reserve of a fitting size hands out the same place again.
void VectorRecordStream::Commit(int32_t words, bool entity) noexcept {
    current_->Used += words;
    if (entity) ++entity_count_;
}
