// The Append calls of the 2D vector blocks: the records they write, the same-value rule of the
// state calls, the layer group, the extents and clip extents, the text elements and the DIB
// table.
#include "vector2d/vector_block.h"

#include "com/unique_hglobal.h"
#include "core/lzf.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>
#include <utility>

namespace {

// Turns the radian angles of AppendArcThroughPoints back into the degrees that AppendArc takes.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kTwoPi = 6.283185307179586;
// A DIB above this size may be packed.
constexpr long kPackThreshold = 102400;

// The lookup result is dereferenced without a test, so a type passed here needs an entry in the
// record kind table.
const VectorRecordKind& Kind(VectorRecordType type) noexcept { return *FindVectorRecordKind(type); }

// A double to a long coordinate, truncated toward zero; NaN or a value outside the range gives
// INT32_MIN, as every double-to-long conversion of the system does.
int32_t TruncToCoord(double v) noexcept {
    // The test is negated so that NaN, which fails both comparisons, takes this branch too. The
    // upper bound is exclusive: 2147483647.9 still truncates to 2147483647, while 2147483648.0 has
    // no 32-bit value.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Sums and differences of long coordinates, held to the coordinate range.
int32_t Saturate(int64_t v) noexcept {
    // The clamp runs in 64 bits before the narrowing: 2147483000 + 1000 gives 2147483647 instead
    // of wrapping to a negative coordinate.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a + b for sign 1 and a - b for sign -1, used to find the two corners of a circle's or ellipse's
// box.
template <class Coord>
Coord Offset(Coord a, Coord b, int sign) noexcept {
    if constexpr (std::is_same_v<Coord, int32_t>) {
        // Both operands are widened before the arithmetic, so neither the product nor the sum can
        // overflow; Saturate then brings the result back into range.
        return Saturate(static_cast<int64_t>(a) + sign * static_cast<int64_t>(b));
    } else {
        return a + sign * b;
    }
}

// Reads coordinate i of a caller's array, counted in single coordinates and not in points.
template <class Coord>
Coord Load(const Coord* array, size_t i) noexcept {
    Coord v;
    // Copied byte by byte, so the caller's array need not be aligned for Coord.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(array) + i * sizeof(Coord), sizeof(Coord));
    return v;
}

// The bounding box of count points.
template <class Extents, class Coord>
Extents BoxOf(long count, const Coord* points) noexcept {
    Extents box;
    // Point i has its x at 2 * i and its y right after it. With count 0 the loop does not run and
    // the box keeps its inverted starting values, which Empty reports as empty.
    for (long i = 0; i < count; ++i) box.Grow(Load(points, 2 * i), Load(points, 2 * i + 1));
    return box;
}

// The checks every array argument gets: a negative count, or a null array with a non-zero
// count, is refused.
bool BadArray(long count, const void* array) noexcept { return count < 0 || (count > 0 && array == nullptr); }

// Bytes of a 1-bit bitmap of width x height with rows padded to 16 bits.
int64_t PatternBytes(long width, long height) noexcept {
    // A width of 17 takes (17 + 15) / 16 = 2 words, so 4 bytes a row and 12 bytes for 3 rows. The
    // 64-bit product holds the largest width and height a long can carry. Callers rule out
    // negative sizes first.
    return (static_cast<int64_t>(width) + 15) / 16 * 2 * height;
}

}  // namespace

// The starting maxima are the lowest value and the minima the highest, so the first point replaces
// all four bounds and needs no special case.
template <class C>
void CVectorBlockWriter<C>::Extents::Grow(Coord x, Coord y) noexcept {
    // The stored bound comes first in these calls on purpose: std::max and std::min return their
    // first argument when the comparison is false, so a NaN coordinate leaves the bound as it was.
    MaxX = std::max(MaxX, x);
    MaxY = std::max(MaxY, y);
    MinX = std::min(MinX, x);
    MinY = std::min(MinY, y);
}

// A box still in its starting state changes nothing here, which lets callers pass the box of zero
// points without testing for it.
template <class C>
void CVectorBlockWriter<C>::Extents::Grow(const Extents& box) noexcept {
    MaxX = std::max(MaxX, box.MaxX);
    MaxY = std::max(MaxY, box.MaxY);
    MinX = std::min(MinX, box.MinX);
    MinY = std::min(MinY, box.MinY);
}

template <class C>
bool CVectorBlockWriter<C>::Extents::Meets(const Extents& box) const noexcept {
    // Ranges 0..10 and 10..20 meet, since 10 >= 10. A clip box without points has its minima at
    // the top of the range and its maxima at the bottom, so ordinary coordinates fail the test;
    // GrowClipped relies on that before it clamps.
    return box.MaxX >= MinX && box.MinX <= MaxX && box.MaxY >= MinY && box.MinY <= MaxY;
}

template <class C>
CVectorBlockWriter<C>::~CVectorBlockWriter() {
    // The table holds the entries' memory; each is freed through its owner here.
    for (VectorDibEntry& entry : Dibs) com::UniqueHGlobal(std::exchange(entry.Memory, nullptr));
}

// Writes one record in two steps: words are reserved, filled in place, then committed. The count
// in words includes the type word, so a record without operands asks for 1. fill has no way to
// report failure and must stay within the reservation; callers change their own state after this
// has succeeded.
template <class C>
template <class F>
HRESULT CVectorBlockWriter<C>::Emit(VectorRecordType type, int64_t words, HRESULT no_room, F&& fill) noexcept {
    uint32_t* at = Stream.Reserve(words);
    if (at == nullptr) return no_room;
    VectorRecordWriter w(at);
    w.I32(type);
    fill(w);
    // Commit gets the number of words written, not the number reserved, along with the kind's
    // entity flag.
    Stream.Commit(static_cast<int32_t>(w.Written()), Kind(type).entity);
    return S_OK;
}

// The same-value rule: a value equal to the one in force succeeds without a record. The starting
// values count as in force, so AppendLineWeight(0) on a new block writes nothing, and neither does
// AppendDrawColor(-1).
template <class C>
HRESULT CVectorBlockWriter<C>::EmitState(VectorRecordType type, long* current, long value, HRESULT no_room) noexcept {
    if (*current == value) return S_OK;
    // A failure returns before *current is changed, so the same call made again is not mistaken
    // for a repeat.
    RETURN_IF_FAILED(Emit(type, VectorRecordWords<C>(Kind(type)), no_room, [&](VectorRecordWriter& w) { w.I32(value); }));
    *current = value;
    return S_OK;
}

// The lower bound is applied first, then the upper: in a clip range of 0..100, 150 becomes 100 and
// -5 becomes 0. An empty clip box would send each number to the lowest value of the type, so
// callers test Empty or Meets beforehand.
template <class C>
void CVectorBlockWriter<C>::Clamp(Coord* x, Coord* y) const noexcept {
    *x = std::min(std::max(*x, ClipExtents.MinX), ClipExtents.MaxX);
    *y = std::min(std::max(*y, ClipExtents.MinY), ClipExtents.MaxY);
}

template <class C>
void CVectorBlockWriter<C>::GrowClipped(const Extents& box) noexcept {
    if (!ClipOpen) {
        BlockExtents.Grow(box);
        return;
    }
    // Without this test a box at x 200..300 beside a clip range of 0..100 would collapse onto the
    // edge at 100 and grow the extents by a place the element does not reach.
    if (!ClipExtents.Meets(box)) return;
    Extents clamped = box;
    // Since the boxes meet, clamping the two corners gives their intersection: 50..300 in a clip
    // range of 0..100 becomes 50..100.
    Clamp(&clamped.MinX, &clamped.MinY);
    Clamp(&clamped.MaxX, &clamped.MaxY);
    BlockExtents.Grow(clamped);
}

// --- state ----------------------------------------------------------------------------------

template <class C>
HRESULT CVectorBlockWriter<C>::AppendDrawColor(long color) noexcept {
    return EmitState(VR_DRAW_COLOR, &DrawColor, color);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendDrawColorBack() noexcept {
    RETURN_IF_FAILED(Emit(VR_DRAW_COLOR_BACK, 1, E_FAIL, [](VectorRecordWriter&) {}));
    // Forgets the colour, so that the next AppendDrawColor writes its record even when it names
    // the colour set before this call.
    DrawColor = -1;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendFillColor(long color) noexcept {
    return EmitState(VR_FILL_COLOR, &FillColor, color);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendFillColorBack() noexcept {
    RETURN_IF_FAILED(Emit(VR_FILL_COLOR_BACK, 1, E_FAIL, [](VectorRecordWriter&) {}));
    // As with the draw colour, the next AppendFillColor must not be taken for a repeat of the
    // colour set earlier.
    FillColor = -1;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLayer(long layer) noexcept {
    if (Layer == layer) return S_OK;
    // The layer record and the whole current state, as one unit in one chunk, so that a
    // renderer that skipped a hidden layer's state is whole again at the next visible one.
    const VectorRecordKind& dash = Kind(VR_LINE_DASH);
    // Either the dash list or the line style is restated, whichever DashInForce selects. The flag
    // is set only for a non-empty list, so the dash record here has at least one entry.
    const int64_t restated_style = DashInForce ? VectorRecordWords<C>(dash, static_cast<int64_t>(DashList.size()))
                                               : VectorRecordWords<C>(Kind(VR_LINE_STYLE));
    // This sum has to match the writes below record for record: a record added to the group needs
    // its words here too, or the writer would run past the reservation.
    const int64_t words = VectorRecordWords<C>(Kind(VR_LAYER)) + VectorRecordWords<C>(Kind(VR_DRAW_COLOR)) +
                          VectorRecordWords<C>(Kind(VR_FILL_COLOR)) + VectorRecordWords<C>(Kind(VR_LINE_WIDTH)) +
                          VectorRecordWords<C>(Kind(VR_LINE_WEIGHT)) + restated_style +
                          VectorRecordWords<C>(Kind(VR_PEN)) + VectorRecordWords<C>(Kind(VR_DRAW_MODE)) +
                          VectorRecordWords<C>(Kind(VR_LINE_ATTRIBUTES));
    uint32_t* at = Stream.Reserve(words);
    // Layer is still the old one here, so a repeated call tries the whole group again.
    if (at == nullptr) return E_FAIL;
    VectorRecordWriter w(at);
    w.I32(VR_LAYER);
    w.I32(layer);
    w.I32(VR_DRAW_COLOR);
    w.I32(DrawColor);
    w.I32(VR_FILL_COLOR);
    w.I32(FillColor);
    w.I32(VR_LINE_WIDTH);
    // Written through Value because the width's type depends on the coordinate type; the other
    // scalar states are plain 32-bit words.
    w.Value(LineWidth);
    w.I32(VR_LINE_WEIGHT);
    w.I32(LineWeight);
    if (DashInForce) {
        w.I32(VR_LINE_DASH);
        w.I32(static_cast<int32_t>(DashList.size()));
        for (Dash d : DashList) w.Value(d);
    } else {
        w.I32(VR_LINE_STYLE);
        w.I32(LineStyle);
    }
    w.I32(VR_PEN);
    w.I32(Pen);
    w.I32(VR_DRAW_MODE);
    w.I32(DrawMode);
    w.I32(VR_LINE_ATTRIBUTES);
    w.I32(LineAttributes);
    // The group is committed as a whole and not counted as an entity.
    Stream.Commit(static_cast<int32_t>(w.Written()), false);
    // AppendTextElement also reads this field, to tag its element with the layer in force.
    Layer = layer;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendPen(long pen) noexcept {
    return EmitState(VR_PEN, &Pen, pen);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendPolyFillMode(long mode) noexcept {
    if (mode != 1 && mode != 2) return E_INVALIDARG;
    // The mode starts as 1, so asking for 1 on a new block succeeds without a record.
    return EmitState(VR_POLY_FILL_MODE, &PolyFillMode, mode, E_OUTOFMEMORY);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineStipple(long factor, long pattern) noexcept {
    // Not under the same-value rule: a repeated factor and pattern are written again.
    RETURN_IF_FAILED(Emit(VR_LINE_STIPPLE, VectorRecordWords<C>(Kind(VR_LINE_STIPPLE)), E_FAIL,
                          [&](VectorRecordWriter& w) {
                              w.I32(factor);
                              w.U32(static_cast<uint32_t>(pattern));
                          }));
    // From here a layer group restates LineStyle instead of the dash list. The list keeps its
    // entries, but they are not read while the flag is off.
    DashInForce = false;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineStyle(long style) noexcept {
    // A repeat writes nothing and changes nothing, the dash list in force included.
    if (LineStyle == style) return S_OK;
    RETURN_IF_FAILED(EmitState(VR_LINE_STYLE, &LineStyle, style));
    // EmitState returns S_OK for a repeat as well, so it alone could not tell whether to clear the
    // flag; the test at the top ensures that a record was written by now. While a dash list is in
    // force LineStyle is -1, so a real style is not taken for a repeat.
    DashInForce = false;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineWidth(Width width) noexcept {
    // The same-value rule spelled out for Width, since EmitState works on a long. The comparison
    // is exact, with no tolerance.
    if (LineWidth == width) return S_OK;
    RETURN_IF_FAILED(Emit(VR_LINE_WIDTH, VectorRecordWords<C>(Kind(VR_LINE_WIDTH)), E_FAIL,
                          [&](VectorRecordWriter& w) { w.Value(width); }));
    LineWidth = width;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineWeight(long weight) noexcept {
    return EmitState(VR_LINE_WEIGHT, &LineWeight, weight);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineAttributes(long attributes) noexcept {
    return EmitState(VR_LINE_ATTRIBUTES, &LineAttributes, attributes);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLineDash(long count, const Dash* list) noexcept {
    if (BadArray(count, list)) return E_INVALIDARG;
    // Going back from a dash list writes style 0 directly and not through AppendLineStyle, so the
    // record appears whatever LineStyle holds.
    if (count == 0) {
        RETURN_IF_FAILED(Emit(VR_LINE_STYLE, VectorRecordWords<C>(Kind(VR_LINE_STYLE)), E_FAIL,
                              [](VectorRecordWriter& w) { w.I32(0); }));
        DashInForce = false;
        // With no style on record, the next AppendLineStyle writes even when it asks for 0.
        LineStyle = -1;
        return S_OK;
    }
    // The order keeps a failing call without effect: the copy and the list object are allocated
    // first, then the record is written, and the state is taken over last by a swap that cannot
    // throw.
    std::vector<Dash> saved;
    try {
        saved.resize(static_cast<size_t>(count));
        DashList.Made();  // made before the record, so that taking the list cannot fail after it
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Goes through Load because the caller's list may be unaligned.
    for (long i = 0; i < count; ++i) saved[i] = Load(list, i);
    RETURN_IF_FAILED(Emit(VR_LINE_DASH, VectorRecordWords<C>(Kind(VR_LINE_DASH), count), E_FAIL,
                          [&](VectorRecordWriter& w) {
                              w.I32(count);
                              for (Dash d : saved) w.Value(d);
                          }));
    // The previous list moves into saved and is freed on return.
    DashList.Made().swap(saved);
    DashInForce = true;
    // Makes the next line style count as new: style 2, then a dash list, then style 2 again writes
    // three records.
    LineStyle = -1;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendDrawMode(long mode) noexcept {
    // The mode starts as 13, so a first call with 13 writes nothing.
    return EmitState(VR_DRAW_MODE, &DrawMode, mode);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendFillStyle(long type, long style) noexcept {
    // No fill style is kept in the writer state, so a repeated call writes another record.
    return Emit(VR_FILL_STYLE, VectorRecordWords<C>(Kind(VR_FILL_STYLE)), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(type);
        w.I32(style);
    });
}

template <class C>
HRESULT CVectorBlockWriter<C>::DefineFillPattern(long index, long width, long height, long size,
                                                 const BYTE* pattern) noexcept {
    // The sign tests come first, so PatternBytes sees no negative size. A 17 x 3 pattern needs 12
    // bytes; a larger size is accepted, and the bytes beyond the rows are stored with the rest.
    if (width < 0 || height < 0 || BadArray(size, pattern) || PatternBytes(width, height) > size) {
        return E_INVALIDARG;
    }
    const int64_t payload = StructPayloadWords(size);
    return Emit(VR_FILL_PATTERN, VectorRecordWords<C>(Kind(VR_FILL_PATTERN), payload), E_OUTOFMEMORY,
                [&](VectorRecordWriter& w) {
                    w.I32(index);
                    w.I32(width);
                    w.I32(height);
                    // The record holds the length in payload words; the byte size itself is not
                    // written.
                    w.I32(static_cast<int32_t>(payload));
                    w.Bytes(pattern, static_cast<size_t>(size), payload);
                });
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendEntity(long type, long handle_low, long handle_high) noexcept {
    // A handle whose high half is 0 takes the shorter record with the low half alone.
    if (handle_high != 0) {
        return Emit(VR_ENTITY64, VectorRecordWords<C>(Kind(VR_ENTITY64)), E_FAIL, [&](VectorRecordWriter& w) {
            w.I32(type);
            w.I32(handle_low);
            w.I32(handle_high);
        });
    }
    return Emit(VR_ENTITY, VectorRecordWords<C>(Kind(VR_ENTITY)), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(type);
        w.I32(handle_low);
    });
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendMarkupObject(long markup_id) noexcept {
    return Emit(VR_MARKUP_OBJECT, VectorRecordWords<C>(Kind(VR_MARKUP_OBJECT)), E_FAIL,
                [&](VectorRecordWriter& w) { w.I32(markup_id); });
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendVectorTextStart() noexcept {
    RETURN_IF_FAILED(Emit(VR_VECTOR_TEXT_START, 1, E_FAIL, [](VectorRecordWriter&) {}));
    // A pen set before the text is forgotten, so the next AppendPen writes its record even when it
    // repeats that pen.
    Pen = -1;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendVectorTextEnd() noexcept {
    return Emit(VR_VECTOR_TEXT_END, 1, E_FAIL, [](VectorRecordWriter&) {});
}

// --- geometry -------------------------------------------------------------------------------

template <class C>
HRESULT CVectorBlockWriter<C>::AppendPoint(Coord x, Coord y) noexcept {
    RETURN_IF_FAILED(Emit(VR_POINT, VectorRecordWords<C>(Kind(VR_POINT)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(x);
        w.Value(y);
    }));
    // Done after the record is committed, so a failed write leaves the extents alone. The point
    // counts as given, also while a clip region is open.
    BlockExtents.Grow(x, y);
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLine(Coord x1, Coord y1, Coord x2, Coord y2) noexcept {
    RETURN_IF_FAILED(Emit(VR_LINE, VectorRecordWords<C>(Kind(VR_LINE)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(x1);
        w.Value(y1);
        w.Value(x2);
        w.Value(y2);
    }));
    // Clamping affects the extents alone; the record already holds the line as given. With a clip
    // range of 0..100, a line from x 50 to 150 grows the extents to 100. A line wholly outside
    // still adds the points of the clip box its ends are clamped to.
    if (ClipOpen) {
        // Points clamped into an empty clip box would land on its inverted corners.
        if (ClipExtents.Empty()) return S_OK;
        Clamp(&x1, &y1);
        Clamp(&x2, &y2);
    }
    BlockExtents.Grow(x1, y1);
    BlockExtents.Grow(x2, y2);
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendRectangle(Coord x1, Coord y1, Coord x2, Coord y2, int32_t filled) noexcept {
    RETURN_IF_FAILED(Emit(VR_RECTANGLE, VectorRecordWords<C>(Kind(VR_RECTANGLE)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(x1);
        w.Value(y1);
        w.Value(x2);
        w.Value(y2);
        w.I32(filled);
    }));
    // The corners may come in any order, since Grow sorts out minima and maxima.
    BlockExtents.Grow(x1, y1);
    BlockExtents.Grow(x2, y2);
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendRoundedRectangle(Coord x1, Coord y1, Coord x2, Coord y2, Coord rx, Coord ry,
                                                      int32_t filled) noexcept {
    const int64_t words = VectorRecordWords<C>(Kind(VR_ROUNDED_RECTANGLE));
    // A negative word count means that the record has no form for this coordinate type; it has to
    // be caught before Emit passes it to Reserve.
    if (words < 0) return E_NOTIMPL;
    RETURN_IF_FAILED(Emit(VR_ROUNDED_RECTANGLE, words, E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(x1);
        w.Value(y1);
        w.Value(x2);
        w.Value(y2);
        w.Value(rx);
        w.Value(ry);
        w.I32(filled);
    }));
    BlockExtents.Grow(x1, y1);
    BlockExtents.Grow(x2, y2);
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendCircle(Coord cx, Coord cy, Coord r, int32_t filled) noexcept {
    RETURN_IF_FAILED(Emit(VR_CIRCLE, VectorRecordWords<C>(Kind(VR_CIRCLE)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(cx);
        w.Value(cy);
        w.Value(r);
        w.I32(filled);
    }));
    // Two opposite corners are enough: centre 10 and radius 4 give 6..14. A negative radius swaps
    // the corners and gives the same box. Long coordinates saturate here instead of wrapping.
    BlockExtents.Grow(Offset(cx, r, -1), Offset(cy, r, -1));
    BlockExtents.Grow(Offset(cx, r, 1), Offset(cy, r, 1));
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendEllipse(Coord cx, Coord cy, Coord rx, Coord ry, double rotation,
                                             int32_t filled) noexcept {
    // Stored rounded to single precision in both blocks.
    const float radians = static_cast<float>(rotation * kVectorDegToRad);
    RETURN_IF_FAILED(Emit(VR_ELLIPSE, VectorRecordWords<C>(Kind(VR_ELLIPSE)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(cx);
        w.Value(cy);
        w.Value(rx);
        w.Value(ry);
        // The single-precision value is converted to the block's own angle type, so a wider type
        // gains no digits from it.
        w.Value(static_cast<typename C::Angle>(radians));
        w.I32(filled);
    }));
    BlockExtents.Grow(Offset(cx, rx, -1), Offset(cy, ry, -1));
    BlockExtents.Grow(Offset(cx, rx, 1), Offset(cy, ry, 1));
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendArc(Coord cx, Coord cy, Coord rx, Coord ry, double start, double span,
                                         double rotation) noexcept {
    const double a = start * kVectorDegToRad;
    const double s = span * kVectorDegToRad;
    const double r = rotation * kVectorDegToRad;
    using Angle = typename C::Angle;
    RETURN_IF_FAILED(Emit(VR_ARC, VectorRecordWords<C>(Kind(VR_ARC)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(cx);
        w.Value(cy);
        w.Value(rx);
        w.Value(ry);
        w.Value(static_cast<Angle>(a));
        w.Value(static_cast<Angle>(s));
        w.Value(static_cast<Angle>(r));
    }));

    // The element box from samples every 5 degrees or less, both ends included.
    const double steps = std::trunc(std::fabs(s) / (5.0 * kVectorDegToRad));
    // At least one step keeps the division by k defined: a span of 3 degrees, or a NaN, gives 1.
    // The upper limit bounds the loop and keeps the conversion to long in range for huge spans.
    const long k = steps >= 1.0 ? (steps > 100000.0 ? 100000 : static_cast<long>(steps)) : 1;
    const double cos_r = std::cos(r), sin_r = std::sin(r);
    Extents box;
    for (long i = 0; i <= k; ++i) {
        // Computed from i and not by adding up steps, so rounding errors do not accumulate towards
        // the end of the arc. A negative span walks the other way round.
        const double angle = a + i * s / k;
        double x = static_cast<double>(rx) * std::cos(angle);
        double y = static_cast<double>(ry) * std::sin(angle);
        if (r != 0.0) {
            // Rotation happens around the origin, before the centre is added. The new x is held in
            // xr because the line for y still needs the old one. With a rotation of 90 degrees the
            // sample (10, 0) becomes (0, 10).
            const double xr = x * cos_r - y * sin_r;
            y = x * sin_r + y * cos_r;
            x = xr;
        }
        if constexpr (C::kLongBlock) {
            // The sum is formed in double, so it cannot overflow as an integer; 12.7 then becomes
            // 12.
            box.Grow(TruncToCoord(cx + x), TruncToCoord(cy + y));
        } else {
            box.Grow(cx + x, cy + y);
        }
    }
    // The long block limits the box to an open clip region; the double block adds it whole.
    if constexpr (C::kLongBlock) {
        GrowClipped(box);
    } else {
        BlockExtents.Grow(box);
    }
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendArcThroughPoints(Coord cx, Coord cy, Coord x1, Coord y1, Coord x2,
                                                      Coord y2) noexcept {
    // The differences are taken in double, so far-apart long coordinates cannot overflow.
    const double dx1 = static_cast<double>(x1) - cx, dy1 = static_cast<double>(y1) - cy;
    const double dx2 = static_cast<double>(x2) - cx, dy2 = static_cast<double>(y2) - cy;
    // A point on the centre has no direction, so the call is refused before a record is written.
    if ((dx1 == 0 && dy1 == 0) || (dx2 == 0 && dy2 == 0)) return E_FAIL;
    // The fraction is dropped for both coordinate types: an offset of (3, 4) gives 5, and (2, 3)
    // gives 3. The second point contributes its direction alone.
    const double radius = std::trunc(std::sqrt(dx1 * dx1 + dy1 * dy1));
    double a1 = std::atan2(dy1, dx1);
    double a2 = std::atan2(dy2, dx2);
    // atan2 returns angles from -pi to pi; negative ones are moved up a full turn so that the two
    // can be compared below.
    if (a1 < 0) a1 += kTwoPi;
    if (a2 < 0) a2 += kTwoPi;
    // When the end angle is the smaller one, the arc passes through angle 0: from 350 to 10
    // degrees is (360 - 350) + 10 = 20. Equal angles give a span of 0, not a full turn.
    const double span = a1 <= a2 ? a2 - a1 : (kTwoPi - a1) + a2;
    Coord r;
    if constexpr (C::kLongBlock) {
        r = TruncToCoord(radius);
    } else {
        r = radius;
    }
    // AppendArc writes the record and grows the extents, so its result is the result here.
    return AppendArc(cx, cy, r, r, a1 * kRadToDeg, span * kRadToDeg, 0.0);
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendPolygon(long count, const Coord* points, bool filled) noexcept {
    if (BadArray(count, points)) return E_INVALIDARG;
    // Needed before the record is written, as the box is stored ahead of the points.
    Extents box = BoxOf<Extents>(count, points);
    // The double block's box, in the record and in the extents, is that of the points clamped
    // into an open clip region (clamping each point clamps the box's corners). An empty clip
    // box would put its inverted corners there: the record then keeps the points' own box
    // and the extents stay as they are.
    [[maybe_unused]] bool grow = true;
    if constexpr (!C::kLongBlock) {
        // A polygon without points is left out: its box holds the inverted starting values, and
        // clamping would turn them into real clip corners that could grow the extents.
        if (ClipOpen && count > 0) {
            if (ClipExtents.Empty()) {
                grow = false;
            } else {
                Clamp(&box.MinX, &box.MinY);
                Clamp(&box.MaxX, &box.MaxY);
            }
        }
    }
    const VectorRecordType type = filled ? VR_POLYGON_FILLED : VR_POLYGON;
    RETURN_IF_FAILED(Emit(type, VectorRecordWords<C>(Kind(type), count), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(count);
        w.Value(box.MinX);
        w.Value(box.MinY);
        w.Value(box.MaxX);
        w.Value(box.MaxY);
        // The points go in as the caller gave them; clamping changes the box, not the points.
        w.Bytes(points, static_cast<size_t>(count) * 2 * sizeof(Coord), static_cast<int64_t>(count) * 2 * kWordsOf<Coord>);
    }));
    if constexpr (C::kLongBlock) {
        GrowClipped(box);
    } else if (grow) {
        BlockExtents.Grow(box);
    }
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendPolyPolygon(long polygons, const long* counts, long total, const Coord* points,
                                                 bool filled) noexcept {
    if (BadArray(polygons, counts) || BadArray(total, points)) return E_INVALIDARG;
    // Summed in 64 bits, so two counts of 2000000000 add up to 4000000000 and are refused instead
    // of wrapping to a value that might pass.
    int64_t sum = 0;
    for (long i = 0; i < polygons; ++i) {
        if (counts[i] < 0) return E_INVALIDARG;
        sum += counts[i];
    }
    // A smaller sum is accepted: counts 3 and 4 with a total of 10 store all 10 points, and the
    // box covers the three unassigned ones too.
    if (sum > total) return E_INVALIDARG;
    const Extents box = BoxOf<Extents>(total, points);
    const VectorRecordType type = filled ? VR_POLYPOLYGON_FILLED : VR_POLYPOLYGON;
    RETURN_IF_FAILED(Emit(type, VectorRecordWords<C>(Kind(type), polygons, total), E_OUTOFMEMORY,
                          [&](VectorRecordWriter& w) {
                              w.I32(polygons);
                              w.I32(total);
                              w.Value(box.MinX);
                              w.Value(box.MinY);
                              w.Value(box.MaxX);
                              w.Value(box.MaxY);
                              for (long i = 0; i < polygons; ++i) w.I32(counts[i]);
                              w.Bytes(points, static_cast<size_t>(total) * 2 * sizeof(Coord),
                                      static_cast<int64_t>(total) * 2 * kWordsOf<Coord>);
                          }));
    BlockExtents.Grow(box);
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendBezier(long count, const Coord* points) noexcept {
    if (BadArray(count, points)) return E_INVALIDARG;
    RETURN_IF_FAILED(Emit(VR_BEZIER, VectorRecordWords<C>(Kind(VR_BEZIER), count), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(count);
        w.Bytes(points, static_cast<size_t>(count) * 2 * sizeof(Coord), static_cast<int64_t>(count) * 2 * kWordsOf<Coord>);
    }));
    // A Bezier curve stays within the convex hull of its control points, so their box contains the
    // curve. With count 0 the box is empty and changes nothing.
    BlockExtents.Grow(BoxOf<Extents>(count, points));
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::EmitClip(VectorRecordType type, long count, const Coord* points,
                                        long even_odd) noexcept {
    return Emit(type, VectorRecordWords<C>(Kind(type), count), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(count);
        // The word is written just for coordinate types whose clip records carry it; for others
        // the argument is ignored. The kind table's word count has to agree with this.
        if constexpr (C::kClipEvenOdd) w.I32(even_odd);
        w.Bytes(points, static_cast<size_t>(count) * 2 * sizeof(Coord), static_cast<int64_t>(count) * 2 * kWordsOf<Coord>);
    });
}

template <class C>
HRESULT CVectorBlockWriter<C>::StartClipRegion(long count, const Coord* points, long even_odd) noexcept {
    if (BadArray(count, points)) return E_INVALIDARG;
    RETURN_IF_FAILED(EmitClip(VR_CLIP_START, count, points, even_odd));
    // Replaces the earlier box, even when a region is still open. With count 0 the clip box is
    // empty while ClipOpen is true, the case that AppendLine and AppendPolygon test for.
    ClipExtents = BoxOf<Extents>(count, points);
    ClipOpen = true;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendClipRegion(long count, const Coord* points, long even_odd) noexcept {
    if (BadArray(count, points)) return E_INVALIDARG;
    RETURN_IF_FAILED(EmitClip(VR_CLIP_APPEND, count, points, even_odd));
    // The clip box spans the regions together: x ranges 0..10 and 50..60 give 0..60, so the gap
    // between them counts as inside for the extents.
    ClipExtents.Grow(BoxOf<Extents>(count, points));
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::EndClipRegion() noexcept {
    if constexpr (C::kLongBlock) {
        if (!ClipOpen) return S_OK;
    }
    RETURN_IF_FAILED(Emit(VR_CLIP_END, 1, E_FAIL, [](VectorRecordWriter&) {}));
    // ClipExtents keeps its last values; the extents code consults them only while ClipOpen is
    // set, and StartClipRegion replaces them.
    ClipOpen = false;
    return S_OK;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendLogFont(long size, const BYTE* font) noexcept {
    if (BadArray(size, font)) return E_INVALIDARG;
    // The font bytes are stored uninterpreted. As with fill patterns, the record carries the
    // payload length in words and not the byte size.
    const int64_t payload = StructPayloadWords(size);
    return Emit(VR_LOGFONT, VectorRecordWords<C>(Kind(VR_LOGFONT), payload), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(static_cast<int32_t>(payload));
        w.Bytes(font, static_cast<size_t>(size), payload);
    });
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendText(Coord x, Coord y, const wchar_t* text) noexcept {
    static_assert(sizeof(wchar_t) == 2, "UTF-16 text");
    const size_t length = text ? std::wcslen(text) : 0;
    const int64_t payload = TextPayloadWords(static_cast<int64_t>(length));
    RETURN_IF_FAILED(Emit(VR_TEXT, VectorRecordWords<C>(Kind(VR_TEXT), payload), E_FAIL, [&](VectorRecordWriter& w) {
        w.I32(static_cast<int32_t>(payload));
        w.Value(x);
        w.Value(y);
        // Two bytes for each UTF-16 unit, which the static_assert above guarantees; the length
        // excludes the terminating NUL.
        w.Bytes(text, length * 2, payload);
    }));
    // Just the text's position enters the extents; its drawn size is not computed here.
    BlockExtents.Grow(x, y);
    return S_OK;
}

// Adds to the TextElements list alone: no record is written and the extents do not change. The
// element is complete before it is pushed, so an exception at any step leaves the list as it was.
template <class C>
HRESULT CVectorBlockWriter<C>::AppendTextElement(Coord x1, Coord y1, Coord x2, Coord y2, double rotation,
                                                 Coord height, long alignment, const wchar_t* text) noexcept {
    try {
        VectorTextElement<C> element;
        element.X1 = x1;
        element.Y1 = y1;
        element.X2 = x2;
        element.Y2 = y2;
        element.Rotation = rotation;
        element.Height = height;
        element.Alignment = alignment;
        // Taken at the time of the call, so a later AppendLayer does not move the element; -1 when
        // no layer has been set.
        element.Layer = Layer;
        const size_t length = text ? std::wcslen(text) : 0;
        element.Text.resize(length);
        if (length) std::memcpy(element.Text.data(), text, length * 2);
        TextElements.push_back(std::move(element));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

template <class C>
bool CVectorBlockWriter<C>::RoomForDib() noexcept {
    if (dib_room_ == 0) dib_room_ = 50;
    // The room starts at 50 and goes up by 100 when one more entry would reach it: with 49 entries
    // it becomes 150, with 149 it becomes 250. After a successful reserve there is thus space for
    // at least one more entry, which AppendDib depends on.
    if (Dibs.size() + 1 >= dib_room_) dib_room_ += 100;
    try {
        Dibs.reserve(dib_room_);
    } catch (...) {
        return false;
    }
    return true;
}

template <class C>
HRESULT CVectorBlockWriter<C>::AppendDib(Coord x1, Coord y1, Coord x2, Coord y2, long size, const BYTE* dib,
                                         long rop, bool compress) noexcept {
    if (BadArray(size, dib)) return E_INVALIDARG;
    // Tested before memory is allocated or the bitmap packed, so a block without a write position
    // costs no work.
    if (!Stream.HasWritePosition()) return E_FAIL;
    if (!RoomForDib()) return E_OUTOFMEMORY;

    VectorDibEntry entry;
    entry.Size = size;
    std::unique_ptr<uint8_t[]> packed;
    uint32_t packed_length = 0;
    if (C::kLongBlock && compress && size > kPackThreshold) {
        // Half the size is the whole output buffer, so a stream that would not fit makes
        // LzfCompress fail. For 204800 bytes the limit is 102400. On success the variable holds
        // the packed length.
        packed_length = static_cast<uint32_t>(size / 2);
        packed.reset(new (std::nothrow) uint8_t[packed_length]);
        if (!packed) return E_OUTOFMEMORY;
        // Not fitting is no error: the bitmap is then kept unpacked.
        if (LzfCompress(dib, static_cast<uint32_t>(size), packed.get(), &packed_length) != LzfOk) packed.reset();
    }
    const BYTE* bytes = packed ? packed.get() : dib;
    const size_t length = packed ? packed_length : static_cast<size_t>(size);
    // Zero bytes still get memory of their own, so that every entry has a handle to lock.
    com::UniqueHGlobal memory(GlobalAlloc(GHND, length ? length : 1));
    if (!memory) return E_OUTOFMEMORY;
    {
        const com::GlobalLockScope lock(memory.Get());
        if (lock.Data() == nullptr) return E_OUTOFMEMORY;
        if (length) std::memcpy(lock.Data(), bytes, length);
    }
    // Size keeps the unpacked length in either case; these two fields tell a reader that the
    // memory holds a packed stream and how long it is.
    if (packed) {
        entry.Packed = 1;
        entry.PackedSize = static_cast<int32_t>(packed_length);
    }

    // The position the entry will get from push_back below; nothing may be added to the table in
    // between, or the record would point at another bitmap.
    const int32_t index = static_cast<int32_t>(Dibs.size());
    const HRESULT hr = Emit(VR_DIB, VectorRecordWords<C>(Kind(VR_DIB)), E_FAIL, [&](VectorRecordWriter& w) {
        w.Value(x1);
        w.Value(y1);
        w.Value(x2);
        w.Value(y2);
        w.I32(rop);
        w.I32(size);
        w.I32(index);
    });
    // The handle is still owned by memory here, so it is freed on return and the table stays
    // unchanged.
    if (FAILED(hr)) return hr;
    // Ownership passes to the table only once the record is committed; from then on the destructor
    // frees the handle. The push cannot reallocate, so it cannot throw between the two.
    entry.Memory = memory.Release();
    Dibs.push_back(entry);  // room reserved above
    // The whole rectangle counts, whether or not a clip region is open.
    BlockExtents.Grow(x1, y1);
    BlockExtents.Grow(x2, y2);
    return S_OK;
}

// The definitions live in a source file, so other sources link against these two instantiations; a
// further coordinate type needs its own line here.
template class CVectorBlockWriter<LongVectorCoords>;
template class CVectorBlockWriter<DoubleVectorCoords>;
