// The VR_DIB records of both 2D vector blocks: one bitmap of the block's DIB table placed into a
// model rectangle (DrawDibRecord), and the rotated copy that a rotating or projecting mapping
// draws (RotateDib).
//
// Every DIB reaching this code may come from an outside filter: each one is checked against
// the bytes it lies in (CheckPackedDib) before anything else reads it, and GDI is only ever
// handed a header rebuilt from the checked layout. A packed entry is unpacked through
// LzfDecompress into a buffer of exactly its Size bytes and is not drawn unless the stream
// fills it exactly. Copies made on the way live only for the call.
#pragma once

#include "vector2d/vector_record.h"
#include "vector2d/vector_record_views.h"
#include "vector2d/vector_render_state.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

// The value of the type library's KQ_RASTER_SCALE_TO_GRAY in the RasterScaling setting
// (KQ_RASTER_SCALE_NORMAL 0, KQ_RASTER_PRESERVE_BLACK 1). The library does not carry the
// enumeration yet.
inline constexpr int32_t kRasterScaleToGray = 2;

// The operands of one VR_DIB record: the model corners, the raster operation, the size the
// writer recorded and the index into the block's DIB table.
struct DibRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    DWORD Rop = SRCCOPY;
    int32_t Size = 0;
    int32_t Index = -1;
};

// The operands of a VR_DIB record of a block with coordinates C, from its typed view or from
// the record itself.
template <class C>
DibRecord ReadDibRecord(const VectorRecordOf<VR_DIB, C>& record) noexcept {
    DibRecord out;
    out.X1 = static_cast<double>(record.X1);
    out.Y1 = static_cast<double>(record.Y1);
    out.X2 = static_cast<double>(record.X2);
    out.Y2 = static_cast<double>(record.Y2);
    out.Rop = record.Rop;
    out.Size = record.Size;
    out.Index = record.Index;
    return out;
}
template <class C>
DibRecord ReadDibRecord(const VectorRecordView& record) noexcept {
    return ReadDibRecord<C>(VectorRecordOf<VR_DIB, C>::Decode(record));
}

// What the renderer hands over for every VR_DIB record of one draw. Nothing here is owned.
struct DibRecordContext {
    // The device context drawn into.
    HDC Dc = nullptr;
    // The draw's descriptor: its scaling, projection and KQ_MATRIX_NORMAL transforms.
    IKqDescriptorNative* Descriptor = nullptr;
    // The destination clip rectangle in device pixels, edges inside.
    RECT Clip{};
    // The draw cache's rotated flag.
    bool Rotated = false;
    // The render state: BackColor, TransparentColor with TransparentColorSet,
    // AllowTransparentRaster, Halftone and RasterScaling are read.
    const CVectorBlockCommon* State = nullptr;
    // The block's DIB table; the record's Index selects the entry.
    std::span<const VectorDibEntry> Dibs;
};

// Draws one VR_DIB record. The record's Size operand is not used: the table entry's sizes
// describe the memory. Every GDI object made on the way is deleted before the call returns,
// and nothing is left selected; the device context keeps the stretch mode set here.
// Results (the renderer goes on whatever they are; GDI's own results are not examined):
//   S_OK          drawn;
//   S_FALSE       nothing to draw: the mapping gives a single pixel (or, rotated, less than 2
//                 pixels each way) or misses the clip rectangle, or a size beyond the device's
//                 integer range;
//   E_INVALIDARG  a null device context, descriptor or state, an index outside the table, an
//                 entry whose sizes do not fit its memory, a packed entry that does not unpack
//                 to exactly Size bytes, or a DIB that fails the check;
//   E_FAIL        the entry's memory cannot be locked, or a rotation that gives no bitmap (a
//                 compressed DIB or one with a larger header);
//   E_OUTOFMEMORY, or a descriptor failure as the descriptor reports it.
HRESULT DrawDibRecord(const DibRecordContext& context, const DibRecord& record) noexcept;

// The packed DIB dib of size bytes rotated by angle degrees into a new packed DIB of width x
// height pixels (GetRotatedExtent gives the size that holds the whole image), bottom-up, with
// the source's 40-byte header and colour table. Each new pixel takes the nearest source pixel
// under it; pixels outside the source take the background: the colour-table entry nearest
// back_color at 1, 4 and 8 bits per pixel, white at 16 and 24 bits, four 0xFF bytes at 32.
// Null dib or out: E_POINTER. E_INVALIDARG for a DIB that fails the check, one that is not
// BI_RGB or whose header is not 40 bytes, and a width or height below 1. E_OUTOFMEMORY,
// also when the new DIB could not be described (more than 2^31 bytes of rows).
HRESULT RotateDib(const void* dib, size_t size, double angle, LONG width, LONG height, COLORREF back_color,
                  std::vector<BYTE>* out) noexcept;
