// The metafile of a meta block: the bytes a load filter announces and hands over in pieces, the
// extent and mapping mode they are played in, and the GDI handle made from them on first use.
#pragma once

#include "com/unique_metafile.h"

#include <windows.h>

#include <cstdint>
#include <memory>

class CMetaStorage {
public:
    CMetaStorage() = default;
    CMetaStorage(const CMetaStorage&) = delete;
    CMetaStorage& operator=(const CMetaStorage&) = delete;

    // Frees the bytes and the handle; sizes, mode and flags become 0, the extent (0, 0, 0, 0).
    void Clear() noexcept;
    // Clears, then holds a buffer of buffer_size bytes for the given (normalized) extent.
    // E_FAIL when the buffer cannot be had (the storage stays cleared). The caller checks the
    // arguments.
    HRESULT Create(long buffer_size, const RECT& extent, long map_mode, bool enhanced) noexcept;
    // Copies size bytes behind those received. S_FALSE for no bytes, E_FAIL (nothing added)
    // when they would pass the announced size.
    HRESULT Append(long size, const BYTE* data) noexcept;

    bool HasData() const noexcept { return data_ != nullptr; }
    bool Complete() const noexcept { return complete_; }
    bool Enhanced() const noexcept { return enhanced_; }
    long MapMode() const noexcept { return map_mode_; }
    long BufferSize() const noexcept { return buffer_size_; }
    const BYTE* Data() const noexcept { return data_.get(); }
    const RECT& Extent() const noexcept { return extent_; }
    bool HasMetafile() const noexcept { return emf_ || wmf_; }

    // The handle over all announced bytes, made on first use; null when the bytes are no
    // well-formed metafile of the announced kind or GDI cannot take them.
    HENHMETAFILE Emf() noexcept;
    HMETAFILE Wmf() noexcept;

private:
    long buffer_size_ = 0;
    long received_ = 0;
    std::unique_ptr<BYTE[]> data_;
    com::UniqueEnhMetaFile emf_;
    com::UniqueMetaFile wmf_;
    long map_mode_ = 0;
    bool enhanced_ = false;
    RECT extent_{1, 1, -1, -1};
    bool complete_ = false;
};
