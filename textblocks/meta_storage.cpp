/*
 * Collects a metafile's bytes piece by piece and turns them into a GDI handle on demand. Create
 * must come first, since Append and both handle getters need its buffer. Append fills that buffer
 * in order; Emf or Wmf, whichever matches the enhanced flag, checks the records before GDI gets
 * them.
 */
#include "textblocks/meta_storage.h"

#include "textblocks/metafile_records.h"

#include <cstring>
#include <new>

void CMetaStorage::Clear() noexcept {
    data_.reset();
    emf_.Reset();
    wmf_.Reset();
    buffer_size_ = 0;
    received_ = 0;
    map_mode_ = 0;
    enhanced_ = false;
    complete_ = false;
    extent_ = RECT{0, 0, 0, 0};
}

HRESULT CMetaStorage::Create(long buffer_size, const RECT& extent, long map_mode, bool enhanced) noexcept {
    Clear();
    // Zeroed, so that bytes not received yet read as nothing rather than as leftovers.
    data_.reset(new (std::nothrow) BYTE[static_cast<size_t>(buffer_size)]());
    if (!data_) return E_FAIL;
    extent_ = extent;
    map_mode_ = map_mode;
    buffer_size_ = buffer_size;
    enhanced_ = enhanced;
    return S_OK;
}

HRESULT CMetaStorage::Append(long size, const BYTE* data) noexcept {
    if (size < 1 || data == nullptr) return S_FALSE;
    // Comparing with the room left avoids a sum that could overflow: with 100 bytes announced and
    // 60 received, 40 more fit and 41 fail.
    if (!data_ || size > buffer_size_ - received_) return E_FAIL;
    std::memcpy(data_.get() + received_, data, static_cast<size_t>(size));
    received_ += size;
    complete_ = received_ == buffer_size_;
    return S_OK;
}

HENHMETAFILE CMetaStorage::Emf() noexcept {
    if (!enhanced_ || !data_) return nullptr;
    // A failed check or conversion leaves emf_ empty, so the next call tries again; a handle once
    // made is kept until Clear.
    if (!emf_ && CheckEmfRecords(data_.get(), static_cast<size_t>(buffer_size_)))
        emf_.Reset(SetEnhMetaFileBits(static_cast<UINT>(buffer_size_), data_.get()));
    return emf_.Get();
}

HMETAFILE CMetaStorage::Wmf() noexcept {
    if (enhanced_ || !data_) return nullptr;
    if (!wmf_ && CheckWmfRecords(data_.get(), static_cast<size_t>(buffer_size_)))
        wmf_.Reset(SetMetaFileBitsEx(static_cast<UINT>(buffer_size_), data_.get()));
    return wmf_.Get();
}
