// KqRasterBlock: one raster image, filled by a load filter through IKqRasterBlockNative into
// its storage (RasterStorage: run lists for 1-bit images, a DIB for deeper ones), published by
// Update, snapped to run ends, saved into IKqRasterBlockSaveSink and turned by PreRotate.
//
// The block's concerns have one file each: kq_raster_block.cpp (creation, the line calls,
// clip regions, Snap, PreRotate), raster_dib_handover.cpp (packed DIBs in and out, Update),
// raster_save.cpp (Save), raster_draw.cpp (Draw, over the pictures of raster_render.h).
// AddScanline2 is not carried out (E_NOTIMPL).
#pragma once

#include "com/unique_bstr.h"
#include "com/unique_hglobal.h"
#include "core/node_bases.h"
#include "raster/raster_clip.h"
#include "raster/raster_storage.h"

class CKqRasterBlock : public LeafNode<CKqRasterBlock, IKqRasterBlock, IKqRasterBlockNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();

    // What the filler wrote, for the system's own readers.
    const RasterStorage& Storage() const noexcept { return storage_; }
    const PolyClipRegions& ClipRegions() const noexcept { return clip_; }

    // --- IKqRasterBlock, IKqRasterBlockNative, IKqVisual ---
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_TRUE without storage; a null pointer is ignored. Always S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // --- IKqPersistNative ---
    // The visible attributes, the clip regions (when started), CreateRasterStorage and one
    // AddScanline1 per line with content, then Finish, whose result is the save's. E_INVALIDARG
    // without the sink; S_FALSE when "Visible" is FALSE or the block is empty; the first
    // failing region, storage or line call ends the save with its result.
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqRasterBlockNative ---
    // Publishes the extents (CropMinX .. CropMaxY, forced, type 0), the image facts
    // (BitsPerPixel, Compression, LpiX, LpiY, ColorTable; protected, so the first Update's
    // values stay) and, with "SetClipExtents", the first clip region's bounds; fires Update.
    // Then packs the DIB pixels when "AllowRasterCompression" is TRUE. S_OK, or E_OUTOFMEMORY.
    STDMETHOD(Update)() override;
    STDMETHOD(CreateRasterStorage)(long Width, long Height, long BitsPerPixel, long DpiX, long DpiY, BSTR Compression,
                                   long NoColors, long* ColorTable) override;
    STDMETHOD(AddScanline1)(long DataType, long StartLine, long NoLines, long BytesPerLine, BYTE* Scanlines) override;
    STDMETHOD(AddScanline2)(long DataType, long StartLine, long NoLines, long BytesPerLine, BYTE* Scanlines) override;
    // A negative BufferSize: E_INVALIDARG.
    STDMETHOD(CreateDibStorage)(long BufferSize) override;
    // The last piece builds the storage from the packed DIB handed over; a DIB that fails the
    // check against the bytes handed over, or of a form the storage does not hold, gives
    // E_INVALIDARG and no storage (the previous one stays).
    STDMETHOD(AppendDibData)(long BufferSize, BYTE* DibData) override;
    STDMETHOD(PreRotate)(long Angle) override;
    STDMETHOD(GetRasterInfo)(long* DataType, long* Pitch) override;
    STDMETHOD(GetScanline1)(long DataType, long StartLine, long NoLines, long BytesPerLine, BYTE* Scanlines) override;
    STDMETHOD(StartPolyClipRegion)(long NoPoints, long* Region, long lPolys, long* pPolys, long lEvenOdd) override;
    // The 51st region: E_FAIL.
    STDMETHOD(AppendPolyClipRegion)(long NoPoints, long* Region, long lPolys, long* pPolys, long lEvenOdd) override;
    // E_FAIL when the handle does not fit in 32 bits (the block is freed again).
    STDMETHOD(GetDIBHandle)(long* DibHandle) override;
    STDMETHOD(SetDIBHandle)(long DibHandle) override;
    // Null outputs: E_POINTER.
    STDMETHOD(Snap)(long X, long Y, long SnapType, long SnapDist, long* PrimitiveType, KQ_SNAP_TYPE* ActualSnapType,
                    long* SnapX, long* SnapY) override;
    STDMETHOD(GetDIBHandle64)(ULONGLONG* DibHandle) override;
    // The pixels of a packed DIB of the storage's depth, width and height replace the stored
    // ones. A handle that cannot be locked: E_FAIL, and it stays the caller's. Otherwise the
    // block frees it; a DIB that fails the check against GlobalSize, or of another shape, or
    // a block without DIB storage: E_INVALIDARG.
    STDMETHOD(SetDIBHandle64)(ULONGLONG DibHandle) override;

private:
    // The block's own bag, for the system's puts (the interfaces' forwarders share the names).
    CAttribute& OwnBag() noexcept { return *this; }
    // Builds the storage from a complete packed DIB of size bytes.
    HRESULT StoreDib(const BYTE* dib, size_t size);
    // The packed DIB of the storage (header, colour table, rows) in a new movable block.
    HRESULT NewDibHandle(com::UniqueHGlobal* out);
    // Puts LpiX and LpiY, forced, after a quarter turn exchanged the resolutions.
    void PublishResolution();

    RasterStorage storage_;
    com::UniqueBstr compression_;
    PolyClipRegions clip_;
    // The transfer of CreateDibStorage and AppendDibData: open once started; the block goes
    // when the transfer completes.
    bool transfer_open_ = false;
    com::UniqueHGlobal transfer_;
    size_t transfer_expected_ = 0;
    size_t transfer_received_ = 0;
};

// The HRESULT of a storage result.
HRESULT RasterHr(RasterStatus status) noexcept;
