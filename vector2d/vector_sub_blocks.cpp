/*
 * Collects sub-block descriptions in a vector, with an index marking the entry that later calls
 * fill in. Append moves the index to its new entry, Attribute and ExtraData write there, and End
 * clears it while the entries stay. Exceptions become E_OUTOFMEMORY.
 */
#include "vector2d/vector_sub_blocks.h"

#include <new>
#include <utility>

namespace {

// A BSTR's text with its length prefix, embedded NULs included; null is the empty text.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

}  // namespace

HRESULT CVectorSubBlocks::Append(BSTR name, BSTR source, long definition_state, long flags) noexcept {
    try {
        VectorSubBlock block;
        block.Name = Text(name);
        block.Source = Text(source);
        block.DefinitionState = definition_state;
        block.Flags = flags;
        // With 49 entries and room 50, 50 >= 50 raises the room to 150. room_ changes only after
        // reserve succeeds, so a failed reserve is tried again at the next Append.
        size_t room = room_;
        if (items_.size() + 1 >= room) room += 100;
        items_.reserve(room);
        room_ = room;
        items_.push_back(std::move(block));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    current_ = static_cast<long>(items_.size()) - 1;
    return S_OK;
}

HRESULT CVectorSubBlocks::End() noexcept {
    current_ = -1;
    return S_OK;
}

// The pointer goes stale once a later Append reallocates the vector.
const VectorSubBlock* CVectorSubBlocks::Current() const noexcept {
    return current_ < 0 ? nullptr : &items_[static_cast<size_t>(current_)];
}

HRESULT CVectorSubBlocks::Attribute(BSTR tag, BSTR value) noexcept {
    if (current_ < 0) return S_OK;
    try {
        items_[static_cast<size_t>(current_)].Tags[Text(tag)] = Text(value);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CVectorSubBlocks::ExtraData(BSTR handle, double rotation, double insert_x, double insert_y,
                                    double insert_z, double scale_x, double scale_y, double scale_z) noexcept {
    if (current_ < 0) return S_OK;
    VectorSubBlock& block = items_[static_cast<size_t>(current_)];
    // The copy that can throw comes first, so a failure leaves the placement values unchanged.
    try {
        block.Handle = Text(handle);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    block.Rotation = rotation;
    block.InsertX = insert_x;
    block.InsertY = insert_y;
    block.InsertZ = insert_z;
    block.ScaleX = scale_x;
    block.ScaleY = scale_y;
    block.ScaleZ = scale_z;
    return S_OK;
}
