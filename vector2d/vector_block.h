// CVectorBlockWriter: what the two 2D vector blocks share over their coordinate type C (the
// traits of vector_record.h): the record stream, the writer state, the text elements, the DIB
// table, and every Append call with its state rule, extents and result codes. The COM classes
// (CKqVectorBlock, CKqVectorBlockD) forward their native interfaces here.
//
// Results: S_OK; E_INVALIDARG for a negative count or size, a null array with a non-zero count,
// or counts beyond the total or the buffer they are given (checked first; nothing is written);
// E_FAIL when there is no write position or a new chunk cannot be had, except for the calls
// that report E_OUTOFMEMORY instead (AppendPolyFillMode, AppendPolyPolygon,
// DefineFillPattern, and the allocations of AppendTextElement and AppendDib). A call that
// fails leaves the stream and the writer state as they were.
//
// Definitions in vector_block_append.cpp, instantiated there for each coordinate type.
#pragma once

#include "com/hr.h"
#include "vector2d/vector_record.h"

#include <windows.h>

#include <limits>
#include <memory>
#include <span>
#include <vector>

// A list most blocks never fill, made on first use: while none is made it costs one pointer
// and reads as empty. The calls that add make it, and throw as std::vector's do.
template <class T>
class FirstUseVector {
public:
    size_t size() const noexcept { return list_ ? list_->size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    T& operator[](size_t i) noexcept { return (*list_)[i]; }
    const T& operator[](size_t i) const noexcept { return (*list_)[i]; }
    T* begin() noexcept { return list_ ? list_->data() : nullptr; }
    T* end() noexcept { return begin() + size(); }
    const T* begin() const noexcept { return list_ ? list_->data() : nullptr; }
    const T* end() const noexcept { return begin() + size(); }
    operator const std::vector<T>&() const noexcept { return list_ ? *list_ : Empty(); }
    operator std::span<const T>() const noexcept { return std::span<const T>(begin(), size()); }

    // The list itself, made when it is not yet.
    std::vector<T>& Made() {
        if (!list_) list_ = std::make_unique<std::vector<T>>();
        return *list_;
    }
    void push_back(const T& value) { Made().push_back(value); }
    void push_back(T&& value) { Made().push_back(std::move(value)); }
    void reserve(size_t count) { Made().reserve(count); }

private:
    static const std::vector<T>& Empty() noexcept {
        static const std::vector<T> empty;
        return empty;
    }
    std::unique_ptr<std::vector<T>> list_;
};

template <class C>
class CVectorBlockWriter {
public:
    using Coord = typename C::Coord;
    using Width = typename C::Width;
    using Dash = typename C::Dash;

    // Maxima and minima in the order the block keeps them; empty while a minimum is above its
    // maximum, as they start.
    struct Extents {
        Coord MaxX = std::numeric_limits<Coord>::lowest();
        Coord MaxY = std::numeric_limits<Coord>::lowest();
        Coord MinX = std::numeric_limits<Coord>::max();
        Coord MinY = std::numeric_limits<Coord>::max();

        bool Empty() const noexcept { return !(MaxX >= MinX && MaxY >= MinY); }
        void Grow(Coord x, Coord y) noexcept;
        void Grow(const Extents& box) noexcept;
        // Whether box overlaps these on both axes (touching counts).
        bool Meets(const Extents& box) const noexcept;
    };

    CVectorBlockWriter() = default;
    CVectorBlockWriter(const CVectorBlockWriter&) = delete;
    CVectorBlockWriter& operator=(const CVectorBlockWriter&) = delete;
    // Frees every DIB's memory.
    ~CVectorBlockWriter();

    // Makes the first chunk; false leaves the block without a write position.
    bool Init() noexcept { return Stream.Init(); }
    // Whether the extents hold no point.
    bool IsEmpty() const noexcept { return BlockExtents.Empty(); }

    // --- state ---
    HRESULT AppendDrawColor(long color) noexcept;
    HRESULT AppendDrawColorBack() noexcept;
    HRESULT AppendFillColor(long color) noexcept;
    HRESULT AppendFillColorBack() noexcept;
    HRESULT AppendLayer(long layer) noexcept;
    HRESULT AppendPen(long pen) noexcept;
    // GDI's values: 1 alternate, 2 winding; anything else E_INVALIDARG.
    HRESULT AppendPolyFillMode(long mode) noexcept;
    HRESULT AppendLineStipple(long factor, long pattern) noexcept;
    HRESULT AppendLineStyle(long style) noexcept;
    HRESULT AppendLineWidth(Width width) noexcept;
    HRESULT AppendLineWeight(long weight) noexcept;
    HRESULT AppendLineAttributes(long attributes) noexcept;
    // count 0 writes line style 0 and drops the dash list.
    HRESULT AppendLineDash(long count, const Dash* list) noexcept;
    HRESULT AppendDrawMode(long mode) noexcept;
    HRESULT AppendFillStyle(long type, long style) noexcept;
    // The pattern is a 1-bit bitmap of width x height in rows padded to 16 bits, as the
    // platform's CreateBitmap reads it: size must hold them.
    HRESULT DefineFillPattern(long index, long width, long height, long size, const BYTE* pattern) noexcept;
    HRESULT AppendEntity(long type, long handle_low, long handle_high) noexcept;
    HRESULT AppendMarkupObject(long markup_id) noexcept;
    HRESULT AppendVectorTextStart() noexcept;
    HRESULT AppendVectorTextEnd() noexcept;

    // --- geometry; arrays hold x, y pairs ---
    HRESULT AppendPoint(Coord x, Coord y) noexcept;
    HRESULT AppendLine(Coord x1, Coord y1, Coord x2, Coord y2) noexcept;
    // filled: the word as stored (the caller's VARIANT_BOOL sign-extended).
    HRESULT AppendRectangle(Coord x1, Coord y1, Coord x2, Coord y2, int32_t filled) noexcept;
    HRESULT AppendRoundedRectangle(Coord x1, Coord y1, Coord x2, Coord y2, Coord rx, Coord ry,
                                   int32_t filled) noexcept;
    HRESULT AppendCircle(Coord cx, Coord cy, Coord r, int32_t filled) noexcept;
    // rotation in degrees.
    HRESULT AppendEllipse(Coord cx, Coord cy, Coord rx, Coord ry, double rotation, int32_t filled) noexcept;
    // Angles in degrees.
    HRESULT AppendArc(Coord cx, Coord cy, Coord rx, Coord ry, double start, double span, double rotation) noexcept;
    // The arc counter-clockwise around the centre from the first point to the second, with the
    // first point's distance as its radius; a point on the centre: E_FAIL.
    HRESULT AppendArcThroughPoints(Coord cx, Coord cy, Coord x1, Coord y1, Coord x2, Coord y2) noexcept;
    // While a clip region is open the double block's box, stored and added to the extents, is
    // that of the points clamped into the clip extents (under an empty clip box: the points'
    // own box, extents unchanged); the long block stores the points' own box.
    HRESULT AppendPolygon(long count, const Coord* points, bool filled) noexcept;
    // The per-polygon counts may not add up to more than total.
    HRESULT AppendPolyPolygon(long polygons, const long* counts, long total, const Coord* points,
                              bool filled) noexcept;
    HRESULT AppendBezier(long count, const Coord* points) noexcept;
    HRESULT StartClipRegion(long count, const Coord* points, long even_odd) noexcept;
    HRESULT AppendClipRegion(long count, const Coord* points, long even_odd) noexcept;
    // Without an open region: S_OK, nothing written.
    HRESULT EndClipRegion() noexcept;
    HRESULT AppendLogFont(long size, const BYTE* font) noexcept;
    // text up to its NUL; null is the empty text.
    HRESULT AppendText(Coord x, Coord y, const wchar_t* text) noexcept;
    HRESULT AppendTextElement(Coord x1, Coord y1, Coord x2, Coord y2, double rotation, Coord height,
                              long alignment, const wchar_t* text) noexcept;
    // compress: the block allows packing (the long block's AllowRasterCompression); a DIB of
    // more than 102400 bytes is then kept LZF-packed when the packed stream fits in half its
    // size.
    HRESULT AppendDib(Coord x1, Coord y1, Coord x2, Coord y2, long size, const BYTE* dib, long rop,
                      bool compress) noexcept;

    VectorRecordStream Stream;
    FirstUseVector<VectorTextElement<C>> TextElements;
    FirstUseVector<VectorDibEntry> Dibs;

    // The writer state; -1 stands for none set yet.
    long DrawColor = -1;
    long FillColor = -1;
    long LineStyle = -1;
    Width LineWidth = -1;
    long LineWeight = 0;
    long LineAttributes = 0;
    long Layer = -1;
    long Pen = -1;
    long PolyFillMode = 1;
    long DrawMode = 13;
    // The dash list in force, kept whole (a layer group restates all of it).
    FirstUseVector<Dash> DashList;
    Extents BlockExtents;
    Extents ClipExtents;
    // The flags last, packed beside the DIB table's room.
    bool DashInForce = false;
    bool ClipOpen = false;

private:
    // Reserves words for one record of `type`, lets fill write its operands and commits it;
    // no_room is the result when the stream has no room for it.
    template <class F>
    HRESULT Emit(VectorRecordType type, int64_t words, HRESULT no_room, F&& fill) noexcept;
    // A state record of one int operand under the same-value rule.
    HRESULT EmitState(VectorRecordType type, long* current, long value, HRESULT no_room = E_FAIL) noexcept;
    HRESULT EmitClip(VectorRecordType type, long count, const Coord* points, long even_odd) noexcept;
    // The point clamped into the clip extents.
    void Clamp(Coord* x, Coord* y) const noexcept;
    // Grows the extents by an element box, clamped into the clip extents while a clip region
    // is open and left out when it does not meet them.
    void GrowClipped(const Extents& box) noexcept;
    // Room for one more DIB entry, grown as the table's rule says.
    bool RoomForDib() noexcept;
    uint32_t dib_room_ = 0;
};

// Degrees to radians, as the stream stores angles.
inline constexpr double kVectorDegToRad = 0.017453292519943295;
