/*
 * Turns vector records into the answers given to callers: byte records, arrays of doubles, and the
 * next match of an enumeration. Visitor structs do the per-kind work. One names the kind and its
 * mask bit, one gathers the defining numbers, one tracks state during the walk, and one picks out
 * polygon points. Point queries go through the hit test and read the state it returns, while
 * enumeration keeps its own cursor, state and points between calls, so GetFirstEntity sets the
 * filter that later GetNextEntity calls reuse. Results are built in local owners first and handed
 * over once nothing more can fail.
 */
#include "vector2d/vector_enum.h"

#include "com/hr.h"
#include "com/unique_safearray.h"
#include "com/unique_variant.h"

#include <cstring>

namespace {

// Shifting the value out byte by byte gives little-endian order whatever the alignment of the
// target: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* at, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(uint8_t* at, int32_t v) noexcept { PutU32(at, static_cast<uint32_t>(v)); }
// Copies the bit pattern of the double, not its numeric value, and stores the low half first. 1.0,
// which is 0x3FF0000000000000, ends with the bytes F0 3F.
void PutF64(uint8_t* at, double v) noexcept {
    uint64_t w;
    std::memcpy(&w, &v, 8);
    PutU32(at, static_cast<uint32_t>(w));
    PutU32(at + 4, static_cast<uint32_t>(w >> 32));
}

// The kind an enumeration reports for a record and the KQ_VECTOR_ENUM bit that selects it;
// both 0 for a record it does not visit. The double block reports filled ellipses, circles and
// rectangles as their filled kinds.
template <class C>
struct EnumKindOf {
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;

    int32_t Kind = 0;
    long Bit = 0;

    // Kind is what gets reported and Bit is what the caller's mask is tested against. They are
    // separate because a filled and an unfilled shape can share one bit while reporting different
    // kinds.
    void Set(int32_t kind, long bit) noexcept {
        Kind = kind;
        Bit = bit;
    }
    void operator()(const Record<VR_POINT>&) noexcept { Set(KQ_VECTOR_POINT, KQ_ENUM_POINT); }
    void operator()(const Record<VR_LINE>&) noexcept { Set(KQ_VECTOR_LINE, KQ_ENUM_LINE); }
    void operator()(const Record<VR_POLYGON>&) noexcept { Set(KQ_VECTOR_POLYLINE, KQ_ENUM_POLYLINE); }
    void operator()(const Record<VR_POLYPOLYGON>&) noexcept { Set(KQ_VECTOR_POLY_POLYLINE, KQ_ENUM_POLY_POLYLINE); }
    void operator()(const Record<VR_POLYGON_FILLED>&) noexcept { Set(KQ_VECTOR_POLYGON, KQ_ENUM_POLYGON); }
    void operator()(const Record<VR_POLYPOLYGON_FILLED>&) noexcept {
        Set(KQ_VECTOR_POLY_POLYGON, KQ_ENUM_POLY_POLYGON);
    }
    void operator()(const Record<VR_ARC>&) noexcept { Set(KQ_VECTOR_ARC, KQ_ENUM_ARC); }
    void operator()(const Record<VR_ELLIPSE>& r) noexcept {
        // The long block reports the plain kind even when the record is filled; there the filled
        // word travels in the points array instead. The mask bit is the same either way, so
        // KQ_ENUM_ELLIPSE selects both.
        Set(!C::kLongBlock && r.Filled ? KQ_VECTOR_FILLED_ELLIPSE : KQ_VECTOR_ELLIPSE, KQ_ENUM_ELLIPSE);
    }
    void operator()(const Record<VR_CIRCLE>& r) noexcept {
        Set(!C::kLongBlock && r.Filled ? KQ_VECTOR_FILLED_CIRCLE : KQ_VECTOR_CIRCLE, KQ_ENUM_CIRCLE);
    }
    void operator()(const Record<VR_RECTANGLE>& r) noexcept {
        Set(!C::kLongBlock && r.Filled ? KQ_VECTOR_FILLED_RECTANGLE : KQ_VECTOR_RECTANGLE, KQ_ENUM_RECTANGLE);
    }
    void operator()(const Record<VR_ROUNDED_RECTANGLE>&) noexcept {
        Set(KQ_VECTOR_ROUNDED_RECTANGLE, KQ_ENUM_ROUNDED_RECTANGLE);
    }
    void operator()(const Record<VR_DIB>&) noexcept { Set(KQ_VECTOR_DIB, KQ_ENUM_DIB); }
    // Overload resolution prefers the non-template overloads above, so this takes just the record
    // types not listed there and leaves Kind and Bit as they were. A new geometry record stays
    // invisible to enumeration until it gets an overload of its own.
    template <class R>
    void operator()(const R&) noexcept {}
};

// The defining numbers of a record: up to eight scalars, or a run of points in place.
template <class C>
struct PointsOf {
    template <VectorRecordType T>
    using Record = VectorRecordOf<T, C>;
    // Add does not check this bound. The longest lists here are seven values (an arc, or a rounded
    // rectangle with four corners, two radii and the filled word), so a record with more than
    // eight numbers needs a larger array.
    static constexpr int kMaxValues = 8;

    // Set by MakeRecordPoints before the visit, as is last_word; the overloads below read both.
    bool enumeration = false;
    // The record's last word: the filled word as stored (the long block keeps the caller's
    // VARIANT_BOOL sign-extended) for the kinds that end with one.
    int32_t last_word = 0;
    // Tells a record with a run of zero points, which yields an empty array, from a record without
    // defining numbers, which yields VT_EMPTY.
    bool any = false;
    double values[kMaxValues] = {};
    int count = 0;
    VectorPointsView<C> points;

    void Add(double v) noexcept {
        values[count++] = v;
        any = true;
    }
    void Corners(const VectorCorners<C>& r) noexcept {
        Add(r.X1);
        Add(r.Y1);
        Add(r.X2);
        Add(r.Y2);
    }
    // Keeps the view instead of copying points, so the record's memory must stay valid until
    // MakeRecordPoints has filled its array. count stays 0, which is how the run is told from
    // scalars later.
    void Run(const VectorPointsView<C>& p) noexcept {
        points = p;
        any = true;
    }
    void operator()(const Record<VR_POINT>& r) noexcept {
        Add(r.X);
        Add(r.Y);
    }
    void operator()(const Record<VR_LINE>& r) noexcept { Corners(r); }
    void operator()(const Record<VR_RECTANGLE>& r) noexcept { Corners(r); }
    void operator()(const Record<VR_DIB>& r) noexcept { Corners(r); }
    void operator()(const Record<VR_ARC>& r) noexcept {
        for (double v : {double(r.Cx), double(r.Cy), double(r.Rx), double(r.Ry), double(r.Start), double(r.Span),
                         double(r.Rotation)}) {
            Add(v);
        }
    }
    // The long block adds the filled word.
    void operator()(const Record<VR_ELLIPSE>& r) noexcept {
        for (double v : {double(r.Cx), double(r.Cy), double(r.Rx), double(r.Ry), double(r.Rotation)}) Add(v);
        if constexpr (C::kLongBlock) Add(FilledWord(r));
    }
    // The long block's enumeration adds the filled word.
    void operator()(const Record<VR_CIRCLE>& r) noexcept {
        Add(r.Cx);
        Add(r.Cy);
        Add(r.R);
        // A long-block circle therefore gives three numbers from a point query and four from an
        // enumeration, whereas the ellipse above adds its filled word in both.
        if (C::kLongBlock && enumeration) Add(FilledWord(r));
    }
    void operator()(const Record<VR_ROUNDED_RECTANGLE>& r) noexcept {
        Corners(r);
        Add(r.Rx);
        Add(r.Ry);
        Add(FilledWord(r));
    }
    void operator()(const Record<VR_POLYGON_FILLED>& r) noexcept { Run(r.Points); }
    void operator()(const Record<VR_POLYGON>& r) noexcept { Run(r.Points); }
    void operator()(const Record<VR_POLYPOLYGON_FILLED>& r) noexcept { Covered(r); }
    void operator()(const Record<VR_POLYPOLYGON>& r) noexcept { Covered(r); }
    template <class R>
    void operator()(const R&) noexcept {}

private:
    // The points the counts cover, within the record's total.
    template <class R>
    void Covered(const R& r) noexcept {
        // The sum is 64 bits wide so that large counts cannot overflow it, and a negative count
        // adds nothing. Counts of 3, -2 and 4 cover 7 points: a run of 10 is cut to 7, while a run
        // of 5 stays at 5.
        int64_t sum = 0;
        for (int32_t i = 0; i < r.Counts.Count; ++i) sum += r.Counts[i] < 0 ? 0 : r.Counts[i];
        VectorPointsView<C> p = r.Points;
        if (sum < p.Count) p.Count = static_cast<int32_t>(sum);
        Run(p);
    }
    template <class R>
    double FilledWord(const R&) const noexcept {
        return static_cast<double>(last_word);
    }
};

// The enumeration walk as a visitor: state records write the cached state, and a geometry
// record matches when the mask selects its kind and the layer filter lets it through (-1: every
// layer; records before the first layer record always).
template <class C>
struct EnumVisitor {
    // A reference to the caller's position, so state records change that position directly.
    // NextEntity passes a working copy for this reason.
    VectorHitPosition<C>& At;
    long Layer;
    long Mask;
    EnumKindOf<C> Kind;
    bool Match = false;

    template <VectorRecordType T>
    void operator()(const VectorRecordOf<T, C>& r) noexcept {
        // Cleared for each record, because the same visitor serves the whole walk and a state
        // record must not inherit the match of the geometry before it.
        Match = false;
        if constexpr (VectorWalkState<C>::template kTracks<T>) {
            // The state has to take the record before the layer test, which reads the new layer
            // from it. With filter 3, a record for layer 5 hides the geometry that follows until a
            // record for layer 3 arrives.
            At.State.Take(r);
            if constexpr (T == VR_LAYER) At.LayerVisible = Layer == -1 || At.State.Layer == Layer;
        } else {
            // Starts from a blank kind, since a record type that is not enumerated leaves the
            // fields untouched and would otherwise keep the previous record's kind.
            Kind = EnumKindOf<C>{};
            Kind(r);
            Match = Kind.Kind != 0 && (Mask & Kind.Bit) != 0 && At.LayerVisible;
        }
    }
    bool Matched() const noexcept { return Match; }
};

// The points of a polygon record, for the text inside it.
template <class C>
struct PolygonOf {
    // Separates a polygon that has no points from a record that is no polygon at all.
    bool Found = false;
    VectorPointsView<C> Points;

    void operator()(const VectorRecordOf<VR_POLYGON_FILLED, C>& r) noexcept { Take(r.Points); }
    void operator()(const VectorRecordOf<VR_POLYGON, C>& r) noexcept { Take(r.Points); }
    template <class R>
    void operator()(const R&) noexcept {}
    void Take(const VectorPointsView<C>& p) noexcept {
        Found = true;
        Points = p;
    }
};

// Copies the walk's state and leaves the snap fields at 0 for the caller to fill. W is the type
// the width passes through before it is stored as a double.
template <class C, class W>
EntityInfoFields FieldsOf(const VectorWalkState<C>& s, int32_t primitive) noexcept {
    EntityInfoFields f;
    f.PrimitiveType = primitive;
    f.EntityType = s.EntityType;
    f.HandleLow = s.HandleLow;
    f.HandleHigh = s.HandleHigh;
    f.Layer = s.Layer;
    f.DrawColor = s.DrawColor;
    f.FillColor = s.FillColor;
    f.Pen = s.Pen;
    f.Style = s.Style;
    f.Width = static_cast<W>(s.Width);
    f.LineWeight = s.LineWeight;
    return f;
}

}  // namespace

// Fields are written one at a time because the struct's own layout may contain padding. The
// offsets are contiguous: Width starts at 60, which is not a multiple of 8, and LineWeight fills
// bytes 68 to 71, ending the 72 bytes. Changing one width shifts everything after it.
void PackEntityInfoRecord(const EntityInfoFields& f, uint8_t (&b)[kEntityInfoRecordBytes]) noexcept {
    PutU32(b + 0, 1);
    PutI32(b + 4, f.PrimitiveType);
    PutI32(b + 8, f.EntityType);
    PutI32(b + 12, f.HandleLow);
    PutI32(b + 16, f.HandleHigh);
    PutI32(b + 20, f.SnapType);
    PutF64(b + 24, f.SnapX);
    PutF64(b + 32, f.SnapY);
    PutI32(b + 40, f.Layer);
    PutI32(b + 44, f.DrawColor);
    PutI32(b + 48, f.FillColor);
    PutI32(b + 52, f.Pen);
    PutI32(b + 56, f.Style);
    PutF64(b + 60, f.Width);
    PutI32(b + 68, f.LineWeight);
}

HRESULT MakeEntityInfoRecord(const EntityInfoFields& fields, VARIANT* out) noexcept {
    VariantInit(out);
    com::UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, kEntityInfoRecordBytes));
    RETURN_IF_NULL_ALLOC(array.Get());
    {
        // The inner block ends the lock before the array is released to the VARIANT; a SAFEARRAY
        // that is still locked cannot be destroyed by its new owner.
        com::SafeArrayLockScope lock(array.Get());
        RETURN_IF_FAILED(lock.Result());
        uint8_t bytes[kEntityInfoRecordBytes];
        PackEntityInfoRecord(fields, bytes);
        std::memcpy(lock.Data(), bytes, kEntityInfoRecordBytes);
    }
    // The type is set only after every step that can fail, so an early return leaves the VARIANT
    // empty as initialised.
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array.Release();
    return S_OK;
}

template <class C>
HRESULT MakeRecordPoints(const VectorRecordView& r, bool enumeration, VARIANT* out) noexcept {
    VariantInit(out);
    PointsOf<C> of;
    of.enumeration = enumeration;
    // Reads the final word whatever the record kind, so the record must have at least one word.
    // Only the overloads for kinds that end with the filled word use it.
    of.last_word = static_cast<int32_t>(r.Words[r.Length - 1]);
    VisitVectorRecord<C>(r, of);
    if (!of.any) return S_OK;
    // Scalars win when present; otherwise each point takes two elements, so a run of 5 points
    // gives 10 doubles. A run of none gives a valid array of zero elements, and the lock below is
    // skipped.
    const ULONG count = of.count > 0 ? static_cast<ULONG>(of.count) : 2 * static_cast<ULONG>(of.points.Count);
    com::UniqueSafeArray array(SafeArrayCreateVector(VT_R8, 0, count));
    RETURN_IF_NULL_ALLOC(array.Get());
    if (count > 0) {
        com::SafeArrayLockScope lock(array.Get());
        RETURN_IF_FAILED(lock.Result());
        auto* values = static_cast<double*>(lock.Data());
        if (of.count > 0) {
            std::memcpy(values, of.values, sizeof(double) * static_cast<size_t>(of.count));
        } else {
            for (int32_t i = 0; i < of.points.Count; ++i) {
                // Points are interleaved as X0, Y0, X1, Y1, each converted to double from the
                // block's coordinate type.
                values[2 * i] = static_cast<double>(of.points.X(i));
                values[2 * i + 1] = static_cast<double>(of.points.Y(i));
            }
        }
    }
    out->vt = VT_ARRAY | VT_R8;
    out->parray = array.Release();
    return S_OK;
}

template HRESULT MakeRecordPoints<LongVectorCoords>(const VectorRecordView&, bool, VARIANT*) noexcept;
template HRESULT MakeRecordPoints<DoubleVectorCoords>(const VectorRecordView&, bool, VARIANT*) noexcept;

// --- entity information -------------------------------------------------------------------

namespace {

// The shared front of both information calls. VectorHitEntry can refuse the block before any
// record is read, and the default position makes the test begin at the start of the stream.
template <class C>
HRESULT InfoHit(const CAttribute& block, const VectorRecordStream& stream, const LayerVisibilityMap& layers, double x,
                double y, double snap_dist, VectorHitResult<C>* hit) noexcept {
    RETURN_IF_FAILED(VectorHitEntry(block, kHitSnapNearest));
    VectorHitQuery query;
    query.Mode = HIT_TEST_INFO;
    query.Point = HitXY{x, y};
    query.SnapType = kHitSnapNearest;
    query.SnapDist = snap_dist;
    return VectorHitTest<C>(stream, layers, query, VectorHitPosition<C>{}, hit);
}

}  // namespace

template <class C>
template <class W>
HRESULT CVectorEntityQueries<C>::EntityInfo(const CAttribute& block, const VectorRecordStream& stream,
                                            const LayerVisibilityMap& layers, double x, double y, double snap_dist,
                                            long* primitive_type, long* layer, long* draw_color, long* fill_color,
                                            long* pen, long* style, W* width, VARIANT* points) noexcept {
    if (!primitive_type || !layer || !draw_color || !fill_color || !pen || !style || !width) return E_POINTER;
    VectorHitResult<C> hit;
    RETURN_IF_FAILED(InfoHit<C>(block, stream, layers, x, y, snap_dist, &hit));
    if (points) {
        // The array is built before any output is touched, so running out of memory leaves the
        // caller's values as they were. VariantClear then frees the old content, which means the
        // caller must pass an initialised VARIANT.
        com::UniqueVariant made;
        RETURN_IF_FAILED(MakeRecordPoints<C>(hit.Record, false, made.Ptr()));
        VariantClear(points);
        made.Release(points);
    }
    const VectorWalkState<C>& s = hit.Next.State;
    *primitive_type = hit.PrimitiveType;
    *layer = s.Layer;
    *draw_color = s.DrawColor;
    *fill_color = s.FillColor;
    *pen = s.Pen;
    *style = s.Style;
    *width = static_cast<W>(s.Width);
    return S_OK;
}

template <class C>
HRESULT CVectorEntityQueries<C>::EntityInfoEx(const CAttribute& block, const VectorRecordStream& stream,
                                              const LayerVisibilityMap& layers, double x, double y, double snap_dist,
                                              VARIANT* info, VARIANT* points) noexcept {
    if (!info || !points) return E_POINTER;
    VectorHitResult<C> hit;
    RETURN_IF_FAILED(InfoHit<C>(block, stream, layers, x, y, snap_dist, &hit));
    EntityInfoFields fields = FieldsOf<C, double>(hit.Next.State, hit.PrimitiveType);
    // Without a snap, the type and both coordinates keep their zeros.
    if (hit.Snapped) {
        fields.SnapType = hit.Snap.Type;
        fields.SnapX = hit.Snap.Point.X;
        fields.SnapY = hit.Snap.Point.Y;
        if constexpr (C::kLongBlock) {
            // The long block has integer coordinates, so the fraction is dropped towards zero:
            // 12.7 becomes 12 and -12.7 becomes -12.
            fields.SnapX = std::trunc(fields.SnapX);
            fields.SnapY = std::trunc(fields.SnapY);
        }
    }
    // Both results exist before either output is cleared, so a failure on the second cannot leave
    // the caller with one new and one old value.
    com::UniqueVariant record, made;
    RETURN_IF_FAILED(MakeEntityInfoRecord(fields, record.Ptr()));
    RETURN_IF_FAILED(MakeRecordPoints<C>(hit.Record, false, made.Ptr()));
    VariantClear(info);
    record.Release(info);
    VariantClear(points);
    made.Release(points);
    return S_OK;
}

// --- enumeration ----------------------------------------------------------------------------

template <class C>
VectorHitPosition<C> CVectorEntityQueries<C>::Start() noexcept {
    // The cached record starts zeroed: every state field 0.
    VectorHitPosition<C> p;
    // These three are set explicitly on top of the default position. An enumerated entity with no
    // entity record before it thus reports type 0, where EntityInfoEx reports -1.
    p.State.Pen = 0;
    p.State.LineWeight = 0;
    p.State.EntityType = 0;
    return p;
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetFirstEntity(const VectorRecordStream& stream, long mask, long layer,
                                                long* position) noexcept {
    if (!position) return E_POINTER;
    // The filter and the restart take effect even if the search then finds nothing. In that case
    // GetEntityInfo returns a record with primitive type 0 and no points.
    mask_ = mask;
    layer_ = layer;
    points_.Reset();
    at_ = Start();
    primitive_ = 0;
    *position = 0;
    return NextEntity(stream, position);
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetNextEntity(const VectorRecordStream& stream, long* position) noexcept {
    if (!position) return E_POINTER;
    *position = 0;
    // The incoming position is overwritten, not read; the place comes from at_. Without an earlier
    // GetFirstEntity the defaults of -1 select every layer and every kind that has a bit.
    return NextEntity(stream, position);
}

template <class C>
HRESULT CVectorEntityQueries<C>::NextEntity(const VectorRecordStream& stream, long* position) noexcept {
    // A walk that finds nothing leaves the enumeration where it was.
    VectorHitPosition<C> at = at_;
    // A cursor without a chunk means nothing has been found yet, so reading begins at the start of
    // the stream; otherwise it resumes behind the last match.
    VectorRecordReader<C> reader = at.Cursor.Chunk ? VectorRecordReader<C>(at.Cursor) : VectorRecordReader<C>(stream);
    EnumVisitor<C> visitor{at, layer_, mask_, {}, false};
    VectorRecordView r;
    while (reader.Next(&r)) {
        // State records count too: with a layer record, a colour record and a line, the line has
        // position 3. GetTextInsideEntity counts the same way and the two must stay in step.
        ++at.Ordinal;
        VisitVectorRecord<C>(r, visitor);
        if (!visitor.Matched()) continue;
        // Positions are longs; a stream of more records than that enumerates no further.
        if (at.Ordinal > LONG_MAX) return E_FAIL;
        com::UniqueVariant made;
        // Done before anything is committed. If it fails, at_ still names the previous entity and
        // the next call comes back to this same record.
        RETURN_IF_FAILED(MakeRecordPoints<C>(r, true, made.Ptr()));
        points_ = std::move(made);
        // The cursor now stands behind the matched record. Cursor, state and ordinal are stored
        // together in at_, since resuming with one of them out of step would give wrong layers or
        // positions.
        at.Cursor = reader.Cursor();
        at_ = at;
        primitive_ = visitor.Kind.Kind;
        *position = static_cast<long>(at.Ordinal);
        return S_OK;
    }
    return E_FAIL;
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetEntityInfo(VARIANT* info, VARIANT* points) noexcept {
    if (!info || !points) return E_POINTER;
    com::UniqueVariant record;
    // Built first because it can fail; until it succeeds, the cached points stay here and the call
    // can be repeated.
    RETURN_IF_FAILED(MakeEntityInfoRecord(FieldsOf<C, double>(at_.State, primitive_), record.Ptr()));
    VariantClear(info);
    record.Release(info);
    VariantClear(points);
    points_.Release(points);
    return S_OK;
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetTextInsideEntity(const CVectorBlockWriter<C>& writer, long position, long layer,
                                                     BSTR* text) noexcept {
    if (!text) return E_POINTER;
    RETURN_HR_IF(E_INVALIDARG, position <= 0);
    VectorRecordReader<C> reader(writer.Stream);
    VectorRecordView r;
    bool found = false;
    // Walks from the first record, so the cost grows with the position. After the break, r still
    // holds the record that was asked for.
    for (long ordinal = 1; reader.Next(&r); ++ordinal) {
        if (ordinal == position) {
            found = true;
            break;
        }
    }
    RETURN_HR_IF(E_INVALIDARG, !found);
    PolygonOf<C> polygon;
    VisitVectorRecord<C>(r, polygon);
    // Poly-polygons are not accepted here, only the filled and unfilled single polygon.
    RETURN_HR_IF(E_FAIL, !polygon.Found);
    const auto point = [&polygon](size_t i) { return PointOf(polygon.Points, static_cast<int32_t>(i)); };
    const size_t n = static_cast<size_t>(polygon.Points.Count);
    for (const VectorTextElement<C>& element : writer.TextElements) {
        // This test uses 1 as the wildcard, unlike the enumeration's layer filter, where it is -1.
        if (layer != 1 && layer != element.Layer) continue;
        // One corner decides: text that starts inside and runs out of the polygon is found, while
        // text that starts outside and reaches in is not.
        const HitXY corner{static_cast<double>(element.X1), static_cast<double>(element.Y1)};
        if (!PointInPolygon(corner, n, point)) continue;
        // The length is passed explicitly, so embedded nulls survive and an empty text gives a
        // zero-length string instead of a failure. The caller owns the result and frees it with
        // SysFreeString.
        const BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(element.Text.data()),
                                            static_cast<UINT>(element.Text.size()));
        RETURN_IF_NULL_ALLOC(copy);
        *text = copy;
        return S_OK;
    }
    return E_FAIL;
}

template class CVectorEntityQueries<LongVectorCoords>;
template class CVectorEntityQueries<DoubleVectorCoords>;
// Instantiating the class does not instantiate its member templates, so EntityInfo needs a line
// for each width type it is called with.
template HRESULT CVectorEntityQueries<LongVectorCoords>::EntityInfo<long>(
    const CAttribute&, const VectorRecordStream&, const LayerVisibilityMap&, double, double, double, long*, long*,
    long*, long*, long*, long*, long*, VARIANT*) noexcept;
template HRESULT CVectorEntityQueries<DoubleVectorCoords>::EntityInfo<double>(
    const CAttribute&, const VectorRecordStream&, const LayerVisibilityMap&, double, double, double, long*, long*,
    long*, long*, long*, long*, double*, VARIANT*) noexcept;
