/*
 * Implements the parts of a raster block that create its storage, move scan lines in and out, keep
 * clip regions, snap and rotate. The methods are thin COM wrappers: they adapt pointers and
 * integer types, hand the work to storage_ or clip_, and translate the status that comes back into
 * an HRESULT. CreateRasterStorage sets up the storage the line calls work on. PreRotate turns that
 * storage in place and then republishes the attributes derived from it.
 */
#include "raster/kq_raster_block.h"

#include "com/unique_variant.h"
#include "raster/raster_draw.h"

// DataType values from callers reach the storage as plain integers with no translation, so the two
// enumerations must agree number for number.
static_assert(int{kRasterBw} == int{KQ_RASTER_BW} && int{kRasterWb} == int{KQ_RASTER_WB} && int{kRasterRlc16} == int{KQ_RASTER_RLC_16} &&
                  int{kRasterRlc32} == int{KQ_RASTER_RLC_32} && int{kRasterIndex2} == int{KQ_RASTER_INDEX_2} &&
                  int{kRasterIndex4} == int{KQ_RASTER_INDEX_4} && int{kRasterIndex8} == int{KQ_RASTER_INDEX_8} &&
                  int{kRasterRgb} == int{KQ_RASTER_RGB} && int{kRasterRgba} == int{KQ_RASTER_RGBA},
              "the storage's data types are the type library's");
// The casts between long and the 32-bit types in this code reinterpret whole arrays in place. With
// a 64-bit long, each element would be read as two.
static_assert(sizeof(long) == sizeof(int32_t) && sizeof(long) == sizeof(uint32_t), "LLP64");

namespace {

// The primitive type a raster snap reports: a line (the run's edge).
constexpr long kVectorLine = 2;

HRESULT ClipHr(PolyClipRegions::Result result) noexcept {
    switch (result) {
    case PolyClipRegions::Result::Ok:
        return S_OK;
    case PolyClipRegions::Result::InvalidArgument:
        return E_INVALIDARG;
    // A full region table has no HRESULT of its own, so the caller sees the general failure; the
    // 51st region ends here.
    case PolyClipRegions::Result::TableFull:
        return E_FAIL;
    }
    return E_FAIL;
}

// Reinterprets without copying, so the result lives only as long as the caller's array, and null
// stays null.
const int32_t* Longs(const long* p) noexcept { return reinterpret_cast<const int32_t*>(p); }

}  // namespace

HRESULT RasterHr(RasterStatus status) noexcept {
    switch (status) {
    case RasterStatus::Ok:
        return S_OK;
    case RasterStatus::InvalidArgument:
        return E_INVALIDARG;
    case RasterStatus::Fail:
        return E_FAIL;
    case RasterStatus::NotImplemented:
        return E_NOTIMPL;
    case RasterStatus::OutOfMemory:
        return E_OUTOFMEMORY;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return E_FAIL;
}

HRESULT CKqRasterBlock::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_RASTER_BLOCK, L"KqRasterBlock"));
    PutHiddenBool(*this, L"DirectionX", true);
    PutHiddenBool(*this, L"DirectionY", false);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::IsEmpty(VARIANT_BOOL* Empty) {
    if (Empty) *Empty = storage_.Empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::Draw(IDispatch* DrawInfo) { return DrawRasterBlock(*this, storage_, DrawInfo); }

HRESULT STDMETHODCALLTYPE CKqRasterBlock::CreateRasterStorage(long Width, long Height, long BitsPerPixel, long DpiX,
                                                              long DpiY, BSTR Compression, long NoColors,
                                                              long* ColorTable) {
    try {
        // The text is copied before the storage is touched, so running out of memory here leaves
        // the block as it was.
        com::UniqueBstr compression;
        if (Compression) {
            compression = com::UniqueBstr::CopyBstr(Compression);
            RETURN_IF_NULL_ALLOC(compression.Get());
        }
        RETURN_IF_FAILED(RasterHr(storage_.Create(Width, Height, BitsPerPixel, DpiX, DpiY, NoColors,
                                                  reinterpret_cast<const uint32_t*>(ColorTable))));
        // Replaced only once Create has succeeded, so a refused call keeps the earlier text. A
        // null Compression leaves the local empty, which clears it.
        compression_ = std::move(compression);
        return S_OK;
    } catch (...) {
        // Exceptions must not cross the COM boundary, so they are turned into an HRESULT here.
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::AddScanline1(long DataType, long StartLine, long NoLines, long BytesPerLine,
                                                       BYTE* Scanlines) {
    try {
        return RasterHr(storage_.AddScanlines(DataType, StartLine, NoLines, BytesPerLine, Scanlines));
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::AddScanline2(long, long, long, long, BYTE*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CKqRasterBlock::GetScanline1(long DataType, long StartLine, long NoLines, long BytesPerLine,
                                                       BYTE* Scanlines) {
    try {
        return RasterHr(storage_.GetScanlines(DataType, StartLine, NoLines, BytesPerLine, Scanlines));
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::GetRasterInfo(long* DataType, long* Pitch) {
    RETURN_HR_IF(E_POINTER, !DataType || !Pitch);
    // The caller's DataType is an input as well: it seeds type before the storage answers. Both
    // outputs are written only on success.
    int32_t type = *DataType, pitch = 0;
    RETURN_IF_FAILED(RasterHr(storage_.GetInfo(&type, &pitch)));
    *DataType = type;
    *Pitch = pitch;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::StartPolyClipRegion(long NoPoints, long* Region, long lPolys, long* pPolys,
                                                              long lEvenOdd) {
    try {
        return ClipHr(clip_.Start(NoPoints, Longs(Region), lPolys, Longs(pPolys), lEvenOdd));
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::AppendPolyClipRegion(long NoPoints, long* Region, long lPolys,
                                                               long* pPolys, long lEvenOdd) {
    try {
        return ClipHr(clip_.Append(NoPoints, Longs(Region), lPolys, Longs(pPolys), lEvenOdd));
    } catch (...) {
        return com::CaughtHr();
    }
}

// Only X is moved; Y comes back unchanged, because snapping runs along one scan line. If the
// storage finds 117 for the point (120, 40), the result is (117, 40). On failure the outputs stay
// untouched.
HRESULT STDMETHODCALLTYPE CKqRasterBlock::Snap(long X, long Y, long SnapType, long SnapDist, long* PrimitiveType,
                                               KQ_SNAP_TYPE* ActualSnapType, long* SnapX, long* SnapY) {
    RETURN_HR_IF(E_POINTER, !PrimitiveType || !ActualSnapType || !SnapX || !SnapY);
    int32_t x = 0;
    RETURN_IF_FAILED(RasterHr(storage_.Snap(X, Y, SnapType, SnapDist, &x)));
    *PrimitiveType = kVectorLine;
    *ActualSnapType = KQ_SNAP_ENDPOINT;
    *SnapX = x;
    *SnapY = Y;
    return S_OK;
}

// Reads the resolutions after the storage has turned: an image of 300 by 200 dpi then publishes
// LpiX 200 and LpiY 300.
void CKqRasterBlock::PublishResolution() {
    const struct {
        const wchar_t* name;
        long dpi;
    } lpi[] = {{L"LpiX", storage_.DpiX()}, {L"LpiY", storage_.DpiY()}};
    for (const auto& l : lpi) {
        if (l.dpi == 0) {
            // A resolution of zero means there is no value to publish, so an attribute left from
            // before the turn has to go.
            OwnBag().RemoveAttribute(l.name, true);
            continue;
        }
        const com::UniqueVariant v = com::UniqueVariant::FromDouble(l.dpi);
        // Update publishes these attributes as protected, so its later puts do not replace them;
        // the forced put here is what lets the exchanged values in.
        OwnBag().PutAttribute(l.name, &v.Get(), KQ_PROTECTED, true);
    }
}

HRESULT STDMETHODCALLTYPE CKqRasterBlock::PreRotate(long Angle) {
    try {
        RETURN_IF_FAILED(RasterHr(storage_.Rotate(Angle)));
        // With no image there are no attributes to refresh, so Update is not run.
        if (storage_.Empty()) return S_OK;
        // A half turn keeps each resolution on its own axis. For other accepted angles the values
        // are put before Update, so that they are already current when it fires.
        if (Angle != 180) PublishResolution();
        Update();
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}
