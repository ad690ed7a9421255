#include "vector2d/vector_enum.h"

#include "com/hr.h"
#include "com/unique_safearray.h"
#include "com/unique_variant.h"

#include <cstring>

namespace {

void PutU32(uint8_t* at, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(uint8_t* at, int32_t v) noexcept { PutU32(at, static_cast<uint32_t>(v)); }
void PutF64(uint8_t* at, double v) noexcept {
    uint64_t w;
    std::memcpy(&w, &v, 8);
    PutU32(at, static_cast<uint32_t>(w));
    PutU32(at + 4, static_cast<uint32_t>(w >> 32));
}

// Room for the numbers of any fixed record; polygons size their arrays from their counts.
constexpr int kFixedValues = 8;

// The kind an enumeration reports for a record, and the mask bit that selects it; 0 for a
// record it does not visit.
template <class C>
int32_t EnumKind(const VectorRecordView& r, long* bit) noexcept {
    using F = VectorFields<C>;
    switch (r.Opcode()) {
        case VR_POINT: *bit = 1; return KQ_VECTOR_POINT;
        case VR_LINE: *bit = 2; return KQ_VECTOR_LINE;
        case VR_POLYGON: *bit = 4; return KQ_VECTOR_POLYLINE;
        case VR_POLYPOLYGON: *bit = 8; return KQ_VECTOR_POLY_POLYLINE;
        case VR_POLYGON_FILLED: *bit = 16; return KQ_VECTOR_POLYGON;
        case VR_POLYPOLYGON_FILLED: *bit = 32; return KQ_VECTOR_POLY_POLYGON;
        case VR_ARC: *bit = 64; return KQ_VECTOR_ARC;
        case VR_ELLIPSE:
            *bit = 128;
            return !C::kLongBlock && F::Int(r, 4, 1, 0) != 0 ? KQ_VECTOR_FILLED_ELLIPSE : KQ_VECTOR_ELLIPSE;
        case VR_CIRCLE:
            *bit = 256;
            return !C::kLongBlock && F::Int(r, 3, 0, 0) != 0 ? KQ_VECTOR_FILLED_CIRCLE : KQ_VECTOR_CIRCLE;
        case VR_RECTANGLE:
            *bit = 512;
            return !C::kLongBlock && F::Int(r, 4, 0, 0) != 0 ? KQ_VECTOR_FILLED_RECTANGLE : KQ_VECTOR_RECTANGLE;
        case VR_ROUNDED_RECTANGLE: *bit = 1024; return KQ_VECTOR_ROUNDED_RECTANGLE;
        case VR_DIB: *bit = 2048; return KQ_VECTOR_DIB;
        default: *bit = 0; return 0;
    }
}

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
        com::SafeArrayLockScope lock(array.Get());
        RETURN_IF_FAILED(lock.Result());
        uint8_t bytes[kEntityInfoRecordBytes];
        PackEntityInfoRecord(fields, bytes);
        std::memcpy(lock.Data(), bytes, kEntityInfoRecordBytes);
    }
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array.Release();
    return S_OK;
}

template <class C>
HRESULT MakeRecordPoints(const VectorRecordView& r, bool enumeration, VARIANT* out) noexcept {
    using F = VectorFields<C>;
    VariantInit(out);
    double fixed[kFixedValues];
    int n = 0;
    // Polygons: the run of points from operand word `at`.
    int32_t at = 0, points = 0;
    switch (r.Opcode()) {
        case VR_POINT:
            for (int i = 0; i < 2; ++i) fixed[n++] = F::Coord(r, i);
            break;
        case VR_LINE:
        case VR_RECTANGLE:
        case VR_DIB:
            for (int i = 0; i < 4; ++i) fixed[n++] = F::Coord(r, i);
            break;
        case VR_ARC:
            for (int i = 0; i < 4; ++i) fixed[n++] = F::Coord(r, i);
            for (int i = 0; i < 3; ++i) fixed[n++] = F::Angle(r, 4, i);
            break;
        case VR_ELLIPSE:
            for (int i = 0; i < 4; ++i) fixed[n++] = F::Coord(r, i);
            fixed[n++] = F::Angle(r, 4, 0);
            if constexpr (C::kLongBlock) fixed[n++] = F::Int(r, 4, 1, 0);
            break;
        case VR_CIRCLE:
            for (int i = 0; i < 3; ++i) fixed[n++] = F::Coord(r, i);
            if (C::kLongBlock && enumeration) fixed[n++] = F::Int(r, 3, 0, 0);
            break;
        case VR_ROUNDED_RECTANGLE:
            for (int i = 0; i < 6; ++i) fixed[n++] = F::Coord(r, i);
            fixed[n++] = F::Int(r, 6, 0, 0);
            break;
        case VR_POLYGON_FILLED:
        case VR_POLYGON:
            at = F::kPolygonPoints;
            points = r.I32(0);
            break;
        case VR_POLYPOLYGON_FILLED:
        case VR_POLYPOLYGON: {
            // The points the counts cover, within the record's total.
            at = F::PolyPolygonPoints(r);
            int64_t sum = 0;
            for (int32_t i = 0; i < r.I32(0); ++i) sum += r.I32(F::kPolyPolygonCounts + i);
            points = sum < 0 ? 0 : (sum > r.I32(1) ? r.I32(1) : static_cast<int32_t>(sum));
            break;
        }
        default: return S_OK;
    }
    const ULONG count = n > 0 ? static_cast<ULONG>(n) : 2 * static_cast<ULONG>(points < 0 ? 0 : points);
    com::UniqueSafeArray array(SafeArrayCreateVector(VT_R8, 0, count));
    RETURN_IF_NULL_ALLOC(array.Get());
    if (count > 0) {
        com::SafeArrayLockScope lock(array.Get());
        RETURN_IF_FAILED(lock.Result());
        auto* values = static_cast<double*>(lock.Data());
        if (n > 0) {
            std::memcpy(values, fixed, sizeof(double) * static_cast<size_t>(n));
        } else {
            for (ULONG i = 0; i < count; ++i) values[i] = F::Coord(r, static_cast<int32_t>(i), at);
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
    if (hit.Snapped) {
        fields.SnapType = hit.Snap.Type;
        fields.SnapX = hit.Snap.Point.X;
        fields.SnapY = hit.Snap.Point.Y;
        if constexpr (C::kLongBlock) {
            fields.SnapX = std::trunc(fields.SnapX);
            fields.SnapY = std::trunc(fields.SnapY);
        }
    }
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
    p.State.Pen = 0;
    p.State.LineWeight = 0;
    p.State.EntityType = 0;
    return p;
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetFirstEntity(const VectorRecordStream& stream, long mask, long layer,
                                                long* position) noexcept {
    if (!position) return E_POINTER;
    mask_ = mask;
    layer_ = layer;
    VariantClear(&points_);
    at_ = Start();
    primitive_ = 0;
    *position = 0;
    return NextEntity(stream, position);
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetNextEntity(const VectorRecordStream& stream, long* position) noexcept {
    if (!position) return E_POINTER;
    *position = 0;
    return NextEntity(stream, position);
}

template <class C>
HRESULT CVectorEntityQueries<C>::NextEntity(const VectorRecordStream& stream, long* position) noexcept {
    // A walk that finds nothing leaves the enumeration where it was.
    VectorHitPosition<C> at = at_;
    VectorRecordReader<C> reader = at.Cursor.Chunk ? VectorRecordReader<C>(at.Cursor) : VectorRecordReader<C>(stream);
    VectorRecordView r;
    while (reader.Next(&r)) {
        ++at.Ordinal;
        if (at.State.Apply(r)) {
            if (r.Opcode() == VR_LAYER) at.LayerVisible = layer_ == -1 || at.State.Layer == layer_;
            continue;
        }
        long bit = 0;
        const int32_t kind = EnumKind<C>(r, &bit);
        if (kind == 0 || (mask_ & bit) == 0 || !at.LayerVisible) continue;
        // Positions are longs; a stream of more records than that enumerates no further.
        if (at.Ordinal > LONG_MAX) return E_FAIL;
        com::UniqueVariant made;
        RETURN_IF_FAILED(MakeRecordPoints<C>(r, true, made.Ptr()));
        VariantClear(&points_);
        made.Release(&points_);
        at.Cursor = reader.Cursor();
        at_ = at;
        primitive_ = kind;
        *position = static_cast<long>(at.Ordinal);
        return S_OK;
    }
    return E_FAIL;
}

template <class C>
HRESULT CVectorEntityQueries<C>::GetEntityInfo(VARIANT* info, VARIANT* points) noexcept {
    if (!info || !points) return E_POINTER;
    com::UniqueVariant record;
    RETURN_IF_FAILED(MakeEntityInfoRecord(FieldsOf<C, double>(at_.State, primitive_), record.Ptr()));
    VariantClear(info);
    record.Release(info);
    VariantClear(points);
    *points = points_;
    VariantInit(&points_);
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
    for (long ordinal = 1; reader.Next(&r); ++ordinal) {
        if (ordinal == position) {
            found = true;
            break;
        }
    }
    RETURN_HR_IF(E_INVALIDARG, !found);
    RETURN_HR_IF(E_FAIL, r.Opcode() != VR_POLYGON_FILLED && r.Opcode() != VR_POLYGON);
    using F = VectorFields<C>;
    const auto point = [&r](size_t i) { return F::Point(r, static_cast<int32_t>(i), F::kPolygonPoints); };
    const size_t n = static_cast<size_t>(r.I32(0) < 0 ? 0 : r.I32(0));
    for (const VectorTextElement<C>& element : writer.TextElements) {
        if (layer != 1 && layer != element.Layer) continue;
        const HitXY corner{static_cast<double>(element.X1), static_cast<double>(element.Y1)};
        if (!PointInPolygon(corner, n, point)) continue;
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
template HRESULT CVectorEntityQueries<LongVectorCoords>::EntityInfo<long>(
    const CAttribute&, const VectorRecordStream&, const LayerVisibilityMap&, double, double, double, long*, long*,
    long*, long*, long*, long*, long*, VARIANT*) noexcept;
template HRESULT CVectorEntityQueries<DoubleVectorCoords>::EntityInfo<double>(
    const CAttribute&, const VectorRecordStream&, const LayerVisibilityMap&, double, double, double, long*, long*,
    long*, long*, long*, long*, double*, VARIANT*) noexcept;
