// Packed DIBs handed to the raster block and back (CreateDibStorage, AppendDibData, the DIB
// handles), and Update with its packing of the pixels.
#include "raster/kq_raster_block.h"

#include "com/module.h"
#include "com/unique_variant.h"
#include "core/dib.h"

#include <wrl/client.h>

#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Checks a packed DIB of size bytes as the storage can hold it: the one DIB check, and
// uncompressed pixels.
HRESULT CheckStorableDib(const void* dib, size_t size, DibLayout* layout) noexcept {
    // Whatever the check's own error was, callers get E_INVALIDARG.
    RETURN_HR_IF(E_INVALIDARG, FAILED(CheckPackedDib(dib, size, layout)));
    // Rows are later copied by their stride without decoding, which works only for uncompressed
    // pixels.
    RETURN_HR_IF(E_INVALIDARG, layout->compression != BI_RGB);
    return S_OK;
}

}  // namespace

// Starting again drops an unfinished transfer. The current image is not touched until the last
// piece has arrived and been accepted.
HRESULT STDMETHODCALLTYPE CKqRasterBlock::CreateDibStorage(long BufferSize) {
    RETURN_HR_IF(E_INVALIDARG, BufferSize < 0);
    transfer_.Reset();
    // Set before the allocation, so that after a failed one AppendDibData reports E_OUTOFMEMORY
    // rather than E_FAIL for a transfer never started.
    transfer_open_ = true;
    transfer_expected_ = static_cast<size_t>(BufferSize);
    transfer_received_ = 0;
    // GlobalAlloc refuses a block of no bytes as movable memory would need; one byte stands in.
    transfer_.Reset(GlobalAlloc(GMEM_MOVEABLE, BufferSize > 0 ? static_cast<SIZE_T>(BufferSize) : 1));
    RETURN_HR_IF(E_OUTOFMEMORY, !transfer_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::AppendDibData(long BufferSize, BYTE* DibData) {
    RETURN_HR_IF(E_FAIL, !transfer_open_);
    // The block is missing either because its allocation failed or because an earlier piece
    // completed the transfer. Both give this result until CreateDibStorage is called again.
    RETURN_HR_IF(E_OUTOFMEMORY, !transfer_);
    RETURN_HR_IF(E_INVALIDARG, BufferSize < 0 || (BufferSize > 0 && !DibData));
    const size_t piece = static_cast<size_t>(BufferSize);
    // The subtraction cannot wrap, as the received count never passes the expected one. With 100
    // expected and 60 received, a piece of 41 is refused and changes nothing, while one of 40
    // completes the transfer.
    RETURN_HR_IF(E_FAIL, piece > transfer_expected_ - transfer_received_);
    {
        const com::GlobalLockScope lock(transfer_.Get());
        RETURN_HR_IF(E_OUTOFMEMORY, !lock.Data());
        if (piece > 0) std::memcpy(static_cast<BYTE*>(lock.Data()) + transfer_received_, DibData, piece);
    }
    transfer_received_ += piece;
    // With an expected size of 0, the first empty piece already completes the transfer and sends 0
    // bytes to the DIB check.
    if (transfer_received_ < transfer_expected_) return S_OK;

    // Complete: the transfer stays open without a block, so further pieces are refused.
    com::UniqueHGlobal block(transfer_.Release());
    // Declared after the block, so it is destroyed first: the memory is unlocked before it is
    // freed.
    const com::GlobalLockScope lock(block.Get());
    RETURN_HR_IF(E_OUTOFMEMORY, !lock.Data());
    // Passes the announced size, not that of the allocation, which may be larger.
    return StoreDib(static_cast<const BYTE*>(lock.Data()), transfer_expected_);
}

// Everything is built in local objects and moved into the members at the very end, so a failure at
// any step leaves the previous image and its compression name in place.
HRESULT CKqRasterBlock::StoreDib(const BYTE* dib, size_t size) {
    try {
        DibLayout layout;
        RETURN_IF_FAILED(CheckStorableDib(dib, size, &layout));
        const long bpp = static_cast<long>(layout.bit_count);
        // Only indexed images take their colour table along; deeper ones have no colours.
        std::vector<uint32_t> colors(bpp <= 8 ? layout.color_count : 0);
        if (!colors.empty()) std::memcpy(colors.data(), layout.colors, colors.size() * sizeof(uint32_t));

        RasterStorage next;
        RETURN_IF_FAILED(RasterHr(next.Create(layout.width, layout.height, bpp,
                                              DpiFromPelsPerMeter(layout.header.biXPelsPerMeter),
                                              DpiFromPelsPerMeter(layout.header.biYPelsPerMeter),
                                              static_cast<int32_t>(colors.size()),
                                              colors.empty() ? nullptr : colors.data())));
        com::UniqueBstr compression = com::UniqueBstr::Copy(L"None");
        RETURN_IF_NULL_ALLOC(compression.Get());

        // One-bit rows go in as kRasterWb, with their bits flipped first if the colour table calls
        // for it; deeper images use the line type the new storage names.
        const int32_t type = bpp == 1 ? kRasterWb : next.LineDataType();
        const bool invert = bpp == 1 && InvertMonoRows(colors.data(), colors.size());
        const size_t pitch = layout.stride;
        std::vector<BYTE> row(pitch);
        for (LONG r = 0; r < layout.height; ++r) {
            // Works on a copy, because the inversion must not change the caller's DIB.
            std::memcpy(row.data(), layout.Row(r), pitch);
            if (invert) {
                // Flips whole bytes, 0xF0 to 0x0F for example, and with them any padding at the
                // end of the row.
                for (BYTE& b : row) b = static_cast<BYTE>(~b);
            }
            RETURN_IF_FAILED(RasterHr(next.AddScanlines(type, r, 1, static_cast<int32_t>(pitch), row.data())));
        }
        storage_ = std::move(next);
        compression_ = std::move(compression);
        return S_OK;
    } catch (...) {
        // Allocations in here can throw, and no exception may cross the COM methods that call
        // this.
        return com::CaughtHr();
    }
}

HRESULT CKqRasterBlock::NewDibHandle(com::UniqueHGlobal* out) {
    // Run lists have no DIB pixels to hand out, so a 1-bit image held that way gives E_FAIL.
    RETURN_HR_IF(E_FAIL, storage_.Kind() != RasterStorageKind::Dib);
    // Update may have packed the pixels; they must be unpacked before they can be copied as rows.
    RETURN_IF_FAILED(RasterHr(storage_.Unpack()));
    const std::vector<uint32_t> table = storage_.DibColorTable();
    // The pixels start right after the header and the colour table: 256 colours give 40 + 1024 =
    // 1064 bytes before them.
    const size_t info_size = sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD);
    com::UniqueHGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, info_size + storage_.ImageSize()));
    RETURN_HR_IF(E_OUTOFMEMORY, !block);
    {
        // The inner scope ends the lock before the block is passed on, so the receiver gets an
        // unlocked handle.
        const com::GlobalLockScope lock(block.Get());
        RETURN_HR_IF(E_OUTOFMEMORY, !lock.Data());
        BYTE* p = static_cast<BYTE*>(lock.Data());
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = storage_.Width();
        // A positive height declares bottom-up rows, the order in which the storage keeps them, so
        // the pixels can be copied in one piece.
        header.biHeight = storage_.Height();
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(storage_.BitsPerPixel());
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(storage_.ImageSize());
        header.biClrUsed = static_cast<DWORD>(table.size());
        std::memcpy(p, &header, sizeof(header));
        if (!table.empty()) std::memcpy(p + sizeof(header), table.data(), table.size() * sizeof(RGBQUAD));
        std::memcpy(p + info_size, storage_.Pixels(), storage_.ImageSize());
    }
    *out = std::move(block);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::GetDIBHandle64(ULONGLONG* DibHandle) {
    RETURN_HR_IF(E_POINTER, !DibHandle);
    *DibHandle = 0;
    try {
        com::UniqueHGlobal block;
        // The handle is released to the caller only on success, and the caller must then free it.
        // On failure the output stays 0.
        RETURN_IF_FAILED(NewDibHandle(&block));
        *DibHandle = reinterpret_cast<ULONG_PTR>(block.Release());
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::GetDIBHandle(long* DibHandle) {
    RETURN_HR_IF(E_POINTER, !DibHandle);
    *DibHandle = 0;
    try {
        com::UniqueHGlobal block;
        RETURN_IF_FAILED(NewDibHandle(&block));
        // The long form carries only handles that SetDIBHandle's sign extension gives back.
        const LONG_PTR value = reinterpret_cast<LONG_PTR>(block.Get());
        // A handle of 0x80000000 in a 64-bit process would come back as 0xFFFFFFFF80000000 and is
        // refused, while 0x7FFF0000 passes. The block is still owned here, so a refusal frees it.
        RETURN_HR_IF(E_FAIL, value != static_cast<LONG_PTR>(static_cast<long>(value)));
        *DibHandle = static_cast<long>(reinterpret_cast<LONG_PTR>(block.Release()));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::SetDIBHandle64(ULONGLONG DibHandle) {
    const HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(DibHandle));
    // Locked before ownership is taken: if this fails, the handle remains the caller's to free.
    void* const locked = handle ? GlobalLock(handle) : nullptr;
    RETURN_HR_IF(E_FAIL, !locked);
    // From here the handle is the block's, whatever happens.
    com::UniqueHGlobal owned(handle);
    const BYTE* const dib = static_cast<const BYTE*>(locked);
    const size_t size = GlobalSize(handle);
    // The lambda gathers all its early returns in one place, so that each of them still passes the
    // GlobalUnlock below before the owner frees the handle.
    const HRESULT hr = [&]() -> HRESULT {
        RETURN_HR_IF(E_INVALIDARG, storage_.Kind() != RasterStorageKind::Dib);
        DibLayout layout;
        RETURN_IF_FAILED(CheckStorableDib(dib, size, &layout));
        // The row copy uses the storage's pitch for both sides, which relies on equal width and
        // depth. The colour table and resolution of the incoming DIB are not taken over.
        RETURN_HR_IF(E_INVALIDARG, static_cast<long>(layout.bit_count) != storage_.BitsPerPixel() ||
                                       layout.width != storage_.Width() || layout.height != storage_.Height());
        try {
            BYTE* pixels = storage_.WritablePixels();
            RETURN_HR_IF(E_FAIL, !pixels);
            const size_t pitch = storage_.Pitch();
            for (LONG r = 0; r < layout.height; ++r) {
                // Row 0 is the top line, while the storage begins with the bottom one: with a
                // height of 3, row 0 goes to offset 2 * pitch.
                std::memcpy(pixels + static_cast<size_t>(layout.height - 1 - r) * pitch, layout.Row(r), pitch);
            }
            return S_OK;
        } catch (...) {
            return com::CaughtHr();
        }
    }();
    // Must come before the return, where the owner's destructor frees the handle.
    GlobalUnlock(handle);
    return hr;
}

// The long is a handle as the 32-bit form gave it out, sign-extended.
HRESULT STDMETHODCALLTYPE CKqRasterBlock::SetDIBHandle(long DibHandle) {
    return SetDIBHandle64(static_cast<ULONGLONG>(static_cast<LONG_PTR>(DibHandle)));
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::Update() {
    try {
        // An empty block publishes nothing and fires no event, but still reaches the packing step
        // below.
        if (!storage_.Empty()) {
            bool set_clip_extents = false;
            // The result is ignored, so the preset false stands when the attribute cannot be read.
            GetBoolAttribute(L"SetClipExtents", &set_clip_extents);
            if (set_clip_extents && clip_.InUse()) {
                const ClipExtents e = clip_.FirstRegionExtents();
                const struct {
                    const wchar_t* name;
                    int32_t value;
                } clip[] = {{L"ClipMinX", e.min_x}, {L"ClipMinY", e.min_y}, {L"ClipMaxX", e.max_x}, {L"ClipMaxY", e.max_y}};
                for (const auto& c : clip) {
                    const com::UniqueVariant v = com::UniqueVariant::FromDouble(c.value);
                    OwnBag().PutAttribute(c.name, &v.Get(), 0, false);
                }
            }
            const struct {
                const wchar_t* name;
                double value;
            } crop[] = {{L"CropMinX", 0.0},
                        {L"CropMinY", 0.0},
                        {L"CropMaxX", storage_.Width() - 1.0},
                        {L"CropMaxY", storage_.Height() - 1.0}};
            // The crop bounds are inclusive pixel indices: a width of 640 gives 0 to 639. Of the
            // failures to put them, only lack of memory ends the update.
            for (const auto& c : crop) {
                const com::UniqueVariant v = com::UniqueVariant::FromDouble(c.value);
                RETURN_HR_IF(E_OUTOFMEMORY, OwnBag().PutAttribute(c.name, &v.Get(), 0, true) == E_OUTOFMEMORY);
            }
            const com::UniqueVariant bpp = com::UniqueVariant::FromLong(storage_.BitsPerPixel());
            OwnBag().PutAttribute(L"BitsPerPixel", &bpp.Get(), KQ_PROTECTED, false);
            // The variant frees the string it is given, so it gets a copy and the member keeps its
            // own.
            com::UniqueVariant compression = com::UniqueVariant::FromBstr(com::UniqueBstr::CopyBstr(compression_.Get()).Release());
            OwnBag().PutAttribute(L"Compression", &compression.Get(), KQ_PROTECTED, false);
            // A resolution of 0 is not published, which leaves the attribute as it was.
            if (storage_.DpiX() != 0) {
                const com::UniqueVariant v = com::UniqueVariant::FromDouble(storage_.DpiX());
                OwnBag().PutAttribute(L"LpiX", &v.Get(), KQ_PROTECTED, false);
            }
            if (storage_.DpiY() != 0) {
                const com::UniqueVariant v = com::UniqueVariant::FromDouble(storage_.DpiY());
                OwnBag().PutAttribute(L"LpiY", &v.Get(), KQ_PROTECTED, false);
            }
            if (storage_.PaletteEntries() != 0 && !storage_.Colors().empty()) {
                ComPtr<IKqPalette> palette;
                // Without a palette object the update goes on and merely leaves ColorTable out.
                if (SUCCEEDED(com::Module::CreateOwnInstance(CLSID_KqPalette, CLSCTX_ALL, IID_PPV_ARGS(&palette)))) {
                    const std::vector<uint32_t>& colors = storage_.Colors();
                    for (size_t i = 0; i < colors.size(); ++i) {
                        const uint32_t c = colors[i];
                        // The stored colour has red in bits 16 to 23, green in 8 to 15 and blue in
                        // 0 to 7: 0x00FF8000 becomes 255, 128, 0.
                        palette->SetColor(static_cast<long>(i), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
                    }
                    const com::UniqueVariant v = com::UniqueVariant::FromDispatch(palette.Get());
                    OwnBag().PutAttribute(L"ColorTable", &v.Get(), KQ_PROTECTED, false);
                }
            }
            // Fired after the attributes are put, so that handlers can read the new values, and
            // before the pixels are packed.
            Fire_Update(static_cast<IKqRasterBlock*>(this));
        }
        bool allow_compression = false;
        GetBoolAttribute(L"AllowRasterCompression", &allow_compression);
        // Comes last because packing changes how the pixels are held; NewDibHandle unpacks them
        // again when a DIB is asked for.
        if (allow_compression) RETURN_IF_FAILED(RasterHr(storage_.Pack()));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}
