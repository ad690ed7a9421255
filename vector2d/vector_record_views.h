// Typed views of the vector records and the one Visit that decodes a record and hands its view
// to a visitor.
//
// VectorRecordOf<type, C> names the operands of one record kind in a block with coordinates C;
// Decode reads them from a measured record (VectorRecordReader guarantees the words are
// there). Arrays stay in the stream and are read through small views, so that decoding
// copies nothing but scalars. VisitVectorRecord switches once, over MORVELANE_VECTOR_RECORDS:
// a reader (draw, hit test, bounds, enumeration, save) is a visitor with one call operator per
// kind it cares about and a catch-all for the rest, and never decodes a word itself.
//
// Plain C++ with no platform header, like vector_record.h.
#pragma once

#include "vector2d/vector_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A value of T stored from `at` on, low word first.
template <class T>
T LoadVectorWord(const uint32_t* at) noexcept {
    T v;
    std::memcpy(&v, at, sizeof(T));
    return v;
}

// Count points stored as x, y coordinate pairs.
template <class C>
struct VectorPointsView {
    using Coord = typename C::Coord;
    static constexpr int32_t kCoordWords = kWordsOf<Coord>;

    const uint32_t* Words = nullptr;  // the first x
    int32_t Count = 0;

    Coord X(int32_t i) const noexcept { return LoadVectorWord<Coord>(Words + 2 * i * kCoordWords); }
    Coord Y(int32_t i) const noexcept { return LoadVectorWord<Coord>(Words + (2 * i + 1) * kCoordWords); }
    // The long block's points as Count pairs of int32 in place.
    const int32_t* Pairs() const noexcept {
        static_assert(C::kLongBlock, "only the long block stores its points as int32 pairs");
        return reinterpret_cast<const int32_t*>(Words);
    }
};

// Count values of T stored one after the other.
template <class T>
struct VectorValuesView {
    const uint32_t* Words = nullptr;
    int32_t Count = 0;

    T operator[](int32_t i) const noexcept { return LoadVectorWord<T>(Words + i * kWordsOf<T>); }
};

// Reads the operands of a record in order, from the first after the opcode.
template <class C>
class VectorOperandReader {
public:
    explicit VectorOperandReader(const VectorRecordView& r) noexcept : at_(r.Words + 1) {}

    int32_t I32() noexcept { return static_cast<int32_t>(*at_++); }
    uint32_t U32() noexcept { return *at_++; }
    typename C::Coord Coord() noexcept { return Take<typename C::Coord>(); }
    typename C::Angle Angle() noexcept { return Take<typename C::Angle>(); }
    template <class T>
    T Take() noexcept {
        const T v = LoadVectorWord<T>(at_);
        at_ += kWordsOf<T>;
        return v;
    }
    VectorPointsView<C> Points(int32_t n) noexcept {
        const VectorPointsView<C> v{at_, n < 0 ? 0 : n};
        at_ += 2 * static_cast<int64_t>(v.Count) * kWordsOf<typename C::Coord>;
        return v;
    }
    template <class T>
    VectorValuesView<T> Values(int32_t n) noexcept {
        const VectorValuesView<T> v{at_, n < 0 ? 0 : n};
        at_ += static_cast<int64_t>(v.Count) * kWordsOf<T>;
        return v;
    }
    const uint32_t* Here() const noexcept { return at_; }

private:
    const uint32_t* at_;
};

// The typed view of one record kind; specialised for every kind below.
template <VectorRecordType T, class C>
struct VectorRecordOf;

// What every view shares: its kind, and Decode through the view's Read of the operands in order.
template <VectorRecordType T, class C>
struct VectorRecordBase {
    static constexpr VectorRecordType kType = T;
    static VectorRecordOf<T, C> Decode(const VectorRecordView& r) noexcept {
        VectorOperandReader<C> in(r);
        VectorRecordOf<T, C> out;
        out.Read(in);
        return out;
    }
};

// The head of one kind's view.
#define MORVELANE_VR_VIEW(type) \
    template <class C>          \
    struct VectorRecordOf<type, C> : VectorRecordBase<type, C>

// A record without operands.
template <VectorRecordType T, class C>
struct VectorEmptyRecord : VectorRecordBase<T, C> {
    void Read(VectorOperandReader<C>&) noexcept {}
};

// A record of one 32-bit operand, named Value.
template <VectorRecordType T, class C, class V = int32_t>
struct VectorValueRecord : VectorRecordBase<T, C> {
    V Value{};
    void Read(VectorOperandReader<C>& in) noexcept { Value = static_cast<V>(in.U32()); }
};

// Two model corners: the line, the rectangle, the DIB's box, and the bounding box that
// polygon records carry (X1, Y1 the minimum there).
template <class C>
struct VectorCorners {
    typename C::Coord X1{}, Y1{}, X2{}, Y2{};
    void ReadCorners(VectorOperandReader<C>& in) noexcept {
        X1 = in.Coord();
        Y1 = in.Coord();
        X2 = in.Coord();
        Y2 = in.Coord();
    }
};

MORVELANE_VR_VIEW(VR_LINE), VectorCorners<C> {
    void Read(VectorOperandReader<C>& in) noexcept { this->ReadCorners(in); }
};

MORVELANE_VR_VIEW(VR_RECTANGLE), VectorCorners<C> {
    bool Filled = false;
    void Read(VectorOperandReader<C>& in) noexcept {
        this->ReadCorners(in);
        Filled = in.I32() != 0;
    }
};

MORVELANE_VR_VIEW(VR_ROUNDED_RECTANGLE), VectorCorners<C> {
    typename C::Coord Rx{}, Ry{};
    bool Filled = false;
    void Read(VectorOperandReader<C>& in) noexcept {
        this->ReadCorners(in);
        Rx = in.Coord();
        Ry = in.Coord();
        Filled = in.I32() != 0;
    }
};

// Arc angles are radians: a start, a signed span and the rotation of the axes.
MORVELANE_VR_VIEW(VR_ARC) {
    typename C::Coord Cx{}, Cy{}, Rx{}, Ry{};
    typename C::Angle Start{}, Span{}, Rotation{};
    void Read(VectorOperandReader<C>& in) noexcept {
        Cx = in.Coord();
        Cy = in.Coord();
        Rx = in.Coord();
        Ry = in.Coord();
        Start = in.Angle();
        Span = in.Angle();
        Rotation = in.Angle();
    }
};

MORVELANE_VR_VIEW(VR_ELLIPSE) {
    typename C::Coord Cx{}, Cy{}, Rx{}, Ry{};
    typename C::Angle Rotation{};
    bool Filled = false;
    void Read(VectorOperandReader<C>& in) noexcept {
        Cx = in.Coord();
        Cy = in.Coord();
        Rx = in.Coord();
        Ry = in.Coord();
        Rotation = in.Angle();
        Filled = in.I32() != 0;
    }
};

MORVELANE_VR_VIEW(VR_CIRCLE) {
    typename C::Coord Cx{}, Cy{}, R{};
    bool Filled = false;
    void Read(VectorOperandReader<C>& in) noexcept {
        Cx = in.Coord();
        Cy = in.Coord();
        R = in.Coord();
        Filled = in.I32() != 0;
    }
};

MORVELANE_VR_VIEW(VR_POINT) {
    typename C::Coord X{}, Y{};
    void Read(VectorOperandReader<C>& in) noexcept {
        X = in.Coord();
        Y = in.Coord();
    }
};

// A polygon: its points and the bounding box the writer recorded.
template <VectorRecordType T, class C>
struct VectorPolygonRecord : VectorRecordBase<T, C> {
    static constexpr bool kFilled = T == VR_POLYGON_FILLED;
    VectorCorners<C> Box;
    VectorPointsView<C> Points;
    void Read(VectorOperandReader<C>& in) noexcept {
        const int32_t n = in.I32();
        Box.ReadCorners(in);
        Points = in.Points(n);
    }
};
template <class C>
struct VectorRecordOf<VR_POLYGON_FILLED, C> : VectorPolygonRecord<VR_POLYGON_FILLED, C> {};
template <class C>
struct VectorRecordOf<VR_POLYGON, C> : VectorPolygonRecord<VR_POLYGON, C> {};

// A poly-polygon: Counts.Count polygons of Counts[i] points each, Points holding them all.
template <VectorRecordType T, class C>
struct VectorPolyPolygonRecord : VectorRecordBase<T, C> {
    static constexpr bool kFilled = T == VR_POLYPOLYGON_FILLED;
    VectorCorners<C> Box;
    VectorValuesView<int32_t> Counts;
    VectorPointsView<C> Points;
    void Read(VectorOperandReader<C>& in) noexcept {
        const int32_t polygons = in.I32();
        const int32_t total = in.I32();
        Box.ReadCorners(in);
        Counts = in.template Values<int32_t>(polygons);
        Points = in.Points(total);
    }
};
template <class C>
struct VectorRecordOf<VR_POLYPOLYGON_FILLED, C> : VectorPolyPolygonRecord<VR_POLYPOLYGON_FILLED, C> {};
template <class C>
struct VectorRecordOf<VR_POLYPOLYGON, C> : VectorPolyPolygonRecord<VR_POLYPOLYGON, C> {};

MORVELANE_VR_VIEW(VR_BEZIER) {
    VectorPointsView<C> Points;
    void Read(VectorOperandReader<C>& in) noexcept { Points = in.Points(in.I32()); }
};

// A clip polygon; EvenOdd is always false in a block whose clip records have no flag.
template <VectorRecordType T, class C>
struct VectorClipRecord : VectorRecordBase<T, C> {
    bool EvenOdd = false;
    VectorPointsView<C> Points;
    void Read(VectorOperandReader<C>& in) noexcept {
        const int32_t n = in.I32();
        if constexpr (C::kClipEvenOdd) EvenOdd = in.I32() != 0;
        Points = in.Points(n);
    }
};
template <class C>
struct VectorRecordOf<VR_CLIP_START, C> : VectorClipRecord<VR_CLIP_START, C> {};
template <class C>
struct VectorRecordOf<VR_CLIP_APPEND, C> : VectorClipRecord<VR_CLIP_APPEND, C> {};
template <class C>
struct VectorRecordOf<VR_CLIP_END, C> : VectorEmptyRecord<VR_CLIP_END, C> {};

// A bitmap of the block's DIB table placed into a model box; Size is what the writer recorded.
MORVELANE_VR_VIEW(VR_DIB), VectorCorners<C> {
    uint32_t Rop = 0;
    int32_t Size = 0;
    int32_t Index = -1;
    void Read(VectorOperandReader<C>& in) noexcept {
        this->ReadCorners(in);
        Rop = in.U32();
        Size = in.I32();
        Index = in.I32();
    }
};

// A payload of whole words, as bytes.
struct VectorPayloadView {
    const uint8_t* Bytes = nullptr;
    size_t Size = 0;
};

template <class C>
VectorPayloadView ReadVectorPayload(VectorOperandReader<C>& in, int32_t words) noexcept {
    return {reinterpret_cast<const uint8_t*>(in.Here()), static_cast<size_t>(words < 0 ? 0 : words) * 4};
}

MORVELANE_VR_VIEW(VR_LOGFONT) {
    VectorPayloadView Font;
    void Read(VectorOperandReader<C>& in) noexcept { Font = ReadVectorPayload(in, in.I32()); }
};

// A text at a model point: Room UTF-16 units from Text on, the text ending at the first NUL.
MORVELANE_VR_VIEW(VR_TEXT) {
    typename C::Coord X{}, Y{};
    const char16_t* Text = nullptr;
    size_t Room = 0;
    void Read(VectorOperandReader<C>& in) noexcept {
        const int32_t words = in.I32();
        X = in.Coord();
        Y = in.Coord();
        Text = reinterpret_cast<const char16_t*>(in.Here());
        Room = static_cast<size_t>(words < 0 ? 0 : words) * 2;
    }
};

MORVELANE_VR_VIEW(VR_FILL_PATTERN) {
    int32_t Slot = 0, Width = 0, Height = 0;
    VectorPayloadView Bits;
    void Read(VectorOperandReader<C>& in) noexcept {
        Slot = in.I32();
        Width = in.I32();
        Height = in.I32();
        Bits = ReadVectorPayload(in, in.I32());
    }
};

template <class C>
struct VectorRecordOf<VR_DRAW_COLOR, C> : VectorValueRecord<VR_DRAW_COLOR, C, uint32_t> {};
template <class C>
struct VectorRecordOf<VR_FILL_COLOR, C> : VectorValueRecord<VR_FILL_COLOR, C, uint32_t> {};
template <class C>
struct VectorRecordOf<VR_LINE_STYLE, C> : VectorValueRecord<VR_LINE_STYLE, C> {};
template <class C>
struct VectorRecordOf<VR_LAYER, C> : VectorValueRecord<VR_LAYER, C> {};
template <class C>
struct VectorRecordOf<VR_PEN, C> : VectorValueRecord<VR_PEN, C> {};
template <class C>
struct VectorRecordOf<VR_POLY_FILL_MODE, C> : VectorValueRecord<VR_POLY_FILL_MODE, C> {};
template <class C>
struct VectorRecordOf<VR_DRAW_MODE, C> : VectorValueRecord<VR_DRAW_MODE, C> {};
template <class C>
struct VectorRecordOf<VR_LINE_WEIGHT, C> : VectorValueRecord<VR_LINE_WEIGHT, C> {};
template <class C>
struct VectorRecordOf<VR_LINE_ATTRIBUTES, C> : VectorValueRecord<VR_LINE_ATTRIBUTES, C> {};
template <class C>
struct VectorRecordOf<VR_MARKUP_OBJECT, C> : VectorValueRecord<VR_MARKUP_OBJECT, C> {};
template <class C>
struct VectorRecordOf<VR_DRAW_COLOR_BACK, C> : VectorEmptyRecord<VR_DRAW_COLOR_BACK, C> {};
template <class C>
struct VectorRecordOf<VR_FILL_COLOR_BACK, C> : VectorEmptyRecord<VR_FILL_COLOR_BACK, C> {};
template <class C>
struct VectorRecordOf<VR_VECTOR_TEXT_START, C> : VectorEmptyRecord<VR_VECTOR_TEXT_START, C> {};
template <class C>
struct VectorRecordOf<VR_VECTOR_TEXT_END, C> : VectorEmptyRecord<VR_VECTOR_TEXT_END, C> {};

MORVELANE_VR_VIEW(VR_LINE_WIDTH) {
    typename C::Width Width{};
    void Read(VectorOperandReader<C>& in) noexcept { Width = in.template Take<typename C::Width>(); }
};

MORVELANE_VR_VIEW(VR_LINE_STIPPLE) {
    int32_t Factor = 0;
    uint32_t Pattern = 0;
    void Read(VectorOperandReader<C>& in) noexcept {
        Factor = in.I32();
        Pattern = in.U32();
    }
};

MORVELANE_VR_VIEW(VR_LINE_DASH) {
    VectorValuesView<typename C::Dash> Lengths;
    void Read(VectorOperandReader<C>& in) noexcept { Lengths = in.template Values<typename C::Dash>(in.I32()); }
};

MORVELANE_VR_VIEW(VR_FILL_STYLE) {
    int32_t Type = 0, Style = 0;
    void Read(VectorOperandReader<C>& in) noexcept {
        Type = in.I32();
        Style = in.I32();
    }
};

// An entity bracket: the entity's type and handle (the 64-bit record with its high word).
template <VectorRecordType T, class C>
struct VectorEntityRecord : VectorRecordBase<T, C> {
    int32_t Type = 0;
    uint64_t Handle = 0;
    void Read(VectorOperandReader<C>& in) noexcept {
        Type = in.I32();
        Handle = in.U32();
        if constexpr (T == VR_ENTITY64) Handle |= static_cast<uint64_t>(in.U32()) << 32;
    }
};
template <class C>
struct VectorRecordOf<VR_ENTITY, C> : VectorEntityRecord<VR_ENTITY, C> {};
template <class C>
struct VectorRecordOf<VR_ENTITY64, C> : VectorEntityRecord<VR_ENTITY64, C> {};

#undef MORVELANE_VR_VIEW

// Decodes the record r of a block with coordinates C and calls visitor(view) with its typed
// view; the visitor's result is not used. False, with no call, for an opcode the block does
// not have, which a record measured by the block's reader never has.
template <class C, class Visitor>
bool VisitVectorRecord(const VectorRecordView& r, Visitor&& visitor) noexcept {
    switch (r.Opcode()) {
#define MORVELANE_VR_VISIT(name, opcode, entity, shape, ints, coords, angles, long_only) \
    case name:                                                                           \
        if constexpr (!(long_only) || C::kLongBlock) {                                   \
            visitor(VectorRecordOf<name, C>::Decode(r));                                 \
            return true;                                                                 \
        }                                                                                \
        return false;
        MORVELANE_VECTOR_RECORDS(MORVELANE_VR_VISIT)
#undef MORVELANE_VR_VISIT
        default: return false;
    }
}

// Walks the stream with a visitor (see VectorRecordReader::Walk for on_chunk).
template <class C, class Visitor, class OnChunk>
VectorWalkEnd VisitVectorRecords(const VectorRecordStream& stream, Visitor&& visitor, OnChunk&& on_chunk) noexcept {
    VectorRecordReader<C> reader(stream);
    return reader.Walk([&visitor](const VectorRecordView& r) { VisitVectorRecord<C>(r, visitor); }, on_chunk);
}
template <class C, class Visitor>
VectorWalkEnd VisitVectorRecords(const VectorRecordStream& stream, Visitor&& visitor) noexcept {
    return VisitVectorRecords<C>(stream, visitor, [] { return true; });
}
