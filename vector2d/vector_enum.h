// Entity information at a point and entity enumeration of both 2D vector blocks, written once
// over the coordinate type C. Both answer with the entity's kind, the state in force where it
// was written and, on request, its defining numbers as a VT_ARRAY | VT_R8 points array; the
// richer answers as the 72-byte EntityInfoRecord (VT_ARRAY | VT_UI1, little-endian, packed).
//
// Every out pointer of these calls is required: a null one gives E_POINTER before anything
// else. An out VARIANT is written only on success, and then replaced whole.
//
// Positions handed out by the enumeration are record ordinals (the first record of the stream
// is 1). A position coming back is checked against the stream and never used as an address:
// one that names no record of the stream gives E_INVALIDARG. The stream only grows, so a
// record, once named, stays the one its position names.
#pragma once

#include "com/unique_variant.h"
#include "core/attribute.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_hit.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

inline constexpr ULONG kEntityInfoRecordBytes = 72;

// The fields of an EntityInfoRecord.
struct EntityInfoFields {
    int32_t PrimitiveType = 0;
    int32_t EntityType = 0;
    int32_t HandleLow = 0;
    int32_t HandleHigh = 0;
    int32_t SnapType = 0;
    double SnapX = 0;
    double SnapY = 0;
    int32_t Layer = 0;
    int32_t DrawColor = 0;
    int32_t FillColor = 0;
    int32_t Pen = 0;
    int32_t Style = 0;
    double Width = 0;
    int32_t LineWeight = 0;
};

// The record as its bytes: version 1 at offset 0, then the fields in order, packed.
void PackEntityInfoRecord(const EntityInfoFields& fields, uint8_t (&bytes)[kEntityInfoRecordBytes]) noexcept;
// A new VT_ARRAY | VT_UI1 VARIANT holding the record; E_OUTOFMEMORY leaves out empty.
HRESULT MakeEntityInfoRecord(const EntityInfoFields& fields, VARIANT* out) noexcept;

// The points array of a geometry record: VT_ARRAY | VT_R8 of its defining numbers (angles in
// radians as stored). `enumeration` adds the long block's filled word to a circle. A record
// without defining numbers gives VT_EMPTY. E_OUTOFMEMORY leaves out empty.
template <class C>
HRESULT MakeRecordPoints(const VectorRecordView& record, bool enumeration, VARIANT* out) noexcept;

// The entity-information calls and the enumeration state of one block.
template <class C>
class CVectorEntityQueries {
public:
    using Coord = typename C::Coord;
    using Width = typename C::Width;

    CVectorEntityQueries() = default;
    CVectorEntityQueries(const CVectorEntityQueries&) = delete;
    CVectorEntityQueries& operator=(const CVectorEntityQueries&) = delete;

    // The hit-test engine in info mode with KQ_SNAP_NEAREST. S_OK on a hit; E_FAIL for a hidden
    // block or no hit, outputs untouched. points may be null (EntityInfo); it is required by
    // the calls that take it, which check it themselves.
    template <class W>
    HRESULT EntityInfo(const CAttribute& block, const VectorRecordStream& stream, const LayerVisibilityMap& layers,
                       double x, double y, double snap_dist, long* primitive_type, long* layer, long* draw_color,
                       long* fill_color, long* pen, long* style, W* width, VARIANT* points) noexcept;
    // The record of the hit with entity type -1 and handles 0 unless entity records precede it.
    HRESULT EntityInfoEx(const CAttribute& block, const VectorRecordStream& stream, const LayerVisibilityMap& layers,
                         double x, double y, double snap_dist, VARIANT* info, VARIANT* points) noexcept;

    HRESULT GetFirstEntity(const VectorRecordStream& stream, long mask, long layer, long* position) noexcept;
    HRESULT GetNextEntity(const VectorRecordStream& stream, long* position) noexcept;
    // The cached record of the last entity found, and its points array handed over (a second
    // call gives VT_EMPTY). The position is not consulted.
    HRESULT GetEntityInfo(VARIANT* info, VARIANT* points) noexcept;
    // The text of the first text element, in append order, on `layer` (1: on any layer) whose
    // first corner lies inside the polygon record at position. E_INVALIDARG for a position
    // that names no record; E_FAIL for a record that is no polygon, no text elements or no
    // text inside.
    HRESULT GetTextInsideEntity(const CVectorBlockWriter<C>& writer, long position, long layer, BSTR* text) noexcept;

private:
    // Walks from the cursor to the next matching entity.
    HRESULT NextEntity(const VectorRecordStream& stream, long* position) noexcept;

    long mask_ = -1;
    long layer_ = -1;
    // The enumeration's place; its state is the cached record's.
    VectorHitPosition<C> at_ = Start();
    int32_t primitive_ = 0;
    com::UniqueVariant points_;

    static VectorHitPosition<C> Start() noexcept;
};

extern template class CVectorEntityQueries<LongVectorCoords>;
extern template class CVectorEntityQueries<DoubleVectorCoords>;
