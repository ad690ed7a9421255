// VectorBlockBase: what the two 2D vector blocks share, written once over the coordinate type
// C of vector_record.h. It is the leaf node of their two interfaces (core/node_bases.h), holds
// the record stream writer (CVectorBlockWriter) and the player (CVectorPlayer), and serves
// every native method whose form is the same in both blocks but for the coordinate type:
// IsEmpty, Update, Draw, the state and geometry Appends, the clip regions, texts, fonts and
// DIBs, and the queries. A block class declares only what is its own:
//
//   class CKqVectorBlockD : public VectorBlockBase<CKqVectorBlockD, DoubleVectorCoords,
//                                                  IKqVectorBlockD, IKqVectorBlockDNative> {
//   public:
//       static constexpr bool kAggregatable = true;
//       HRESULT FinalConstruct() { return ConstructBlock(KQ_VECTOR_BLOCKD, L"KqVectorBlockD"); }
//       STDMETHOD(AppendDrawColor)(long Red, long Green, long Blue) override;  // its colour forms
//       ...
//   };
//
// How the forms of the two blocks differ where the method is shared is VectorBlockForm<C>.
// Results are the writer's (vector_block.h). The queries (snapping, entity information and
// enumeration, text extraction and search) and the save replay forward to their own files.
#pragma once

#include "com/unique_variant.h"
// After a header that brings windows.h: it includes oleauto.h alone.
#include "com/optional_out.h"
#include "core/node_bases.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_block_update.h"
#include "vector2d/vector_clip.h"
#include "vector2d/vector_enum.h"
#include "vector2d/vector_player.h"
#include "vector2d/vector_save.h"
#include "vector2d/vector_snap.h"
#include "vector2d/vector_text_query.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

template <class C>
struct VectorBlockForm;

template <>
struct VectorBlockForm<LongVectorCoords> {
    // Coordinates, widths, heights and distances as the interfaces pass them.
    using Arg = long;
    // The type word of the EntityCount that Update publishes.
    static constexpr ULONG kEntityCountType = 0;
    // A DIB above 102400 bytes is kept packed when the block's AllowRasterCompression is TRUE
    // and it packs to half its size or less.
    static constexpr bool kPacksDibs = true;
    // Circles and ellipses keep the caller's VARIANT_BOOL sign-extended, as rectangles do.
    static constexpr bool kStrictFilledCurves = false;
};

template <>
struct VectorBlockForm<DoubleVectorCoords> {
    using Arg = double;
    static constexpr ULONG kEntityCountType = KQ_PROTECTED;
    // Always a plain copy: AllowRasterCompression is not read.
    static constexpr bool kPacksDibs = false;
    // Circles and ellipses store 1 only for VARIANT_TRUE itself.
    static constexpr bool kStrictFilledCurves = true;
};

template <class Derived, class C, class IPrimary, class INative>
class VectorBlockBase : public LeafNode<Derived, IPrimary, INative, NodeEvents::Answered> {
public:
    using Form = VectorBlockForm<C>;
    using Arg = typename Form::Arg;

    // What the filler wrote, for the system's own readers.
    const CVectorBlockWriter<C>& Writer() const noexcept { return writer_; }

    // --- the primary interface, the native interface, IKqVisual ---
    STDMETHOD(Draw)(IDispatch* DrawInfo) override {
        if (!player_) {
            player_.reset(new (std::nothrow) CVectorPlayer<C>);
            RETURN_IF_NULL_ALLOC(player_);
        }
        return player_->Draw(*this, static_cast<IPrimary*>(this), writer_, *this, DrawInfo);
    }
    // VARIANT_FALSE when the extents hold a point; a null pointer is ignored. Always S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override {
        if (Empty) *Empty = writer_.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // --- IKqPersistNative ---
    // The replay into the save filter's block sink (vector_save.h).
    STDMETHOD(Save)(IUnknown* SaveObject) override { return SaveVectorBlock<C>(*this, *this, writer_, SaveObject); }

    // --- the native interface ---
    // Publishes CropMinX .. CropMaxY (type 0) and EntityCount (Form::kEntityCountType), forced,
    // and fires Update; an empty block publishes nothing and fires nothing. S_OK, or
    // E_OUTOFMEMORY.
    STDMETHOD(Update)() override {
        if (writer_.IsEmpty()) return S_OK;
        RETURN_IF_FAILED(PublishVectorBlockExtents(*this, writer_, Form::kEntityCountType));
        this->Fire_Update(static_cast<IPrimary*>(this));
        return S_OK;
    }

    STDMETHOD(AppendLayer)(long LayerNumber) override { return writer_.AppendLayer(LayerNumber); }
    STDMETHOD(AppendPen)(long PenNumber) override { return writer_.AppendPen(PenNumber); }
    STDMETHOD(AppendPolyFillMode)(long PolyFillMode) override { return writer_.AppendPolyFillMode(PolyFillMode); }
    STDMETHOD(AppendLineStipple)(long Factor, long Pattern) override {
        return writer_.AppendLineStipple(Factor, Pattern);
    }
    STDMETHOD(AppendLineStyle)(long LineStyle) override { return writer_.AppendLineStyle(LineStyle); }
    STDMETHOD(AppendLineWidth)(Arg LineWidth) override { return writer_.AppendLineWidth(LineWidth); }
    STDMETHOD(AppendLineWeight)(long LineWeight) override { return writer_.AppendLineWeight(LineWeight); }
    STDMETHOD(AppendLineAttributes)(long LineAttrib) override { return writer_.AppendLineAttributes(LineAttrib); }
    STDMETHOD(AppendLineDash)(long NumDash, Arg* DashList) override {
        return writer_.AppendLineDash(NumDash, Coords(DashList));
    }
    STDMETHOD(AppendDrawMode)(long DrawMode) override { return writer_.AppendDrawMode(DrawMode); }
    STDMETHOD(AppendFillStyle)(long Type, long Style) override { return writer_.AppendFillStyle(Type, Style); }
    STDMETHOD(DefineFillPattern)(long Index, long Width, long Height, long BufferSize, BYTE* Pattern) override {
        return writer_.DefineFillPattern(Index, Width, Height, BufferSize, Pattern);
    }
    STDMETHOD(AppendEntity)(long Type, long HandleLow, long HandleHigh) override {
        return writer_.AppendEntity(Type, HandleLow, HandleHigh);
    }
    STDMETHOD(AppendMarkupObject)(long MarkupID) override { return writer_.AppendMarkupObject(MarkupID); }
    // The text is not kept: what a vector text says is the geometry that follows.
    STDMETHOD(AppendVectorTextStart)(BSTR) override { return writer_.AppendVectorTextStart(); }
    STDMETHOD(AppendVectorTextEnd)() override { return writer_.AppendVectorTextEnd(); }

    STDMETHOD(AppendPoint)(Arg X, Arg Y) override { return writer_.AppendPoint(X, Y); }
    STDMETHOD(AppendLine)(Arg x1, Arg y1, Arg x2, Arg y2) override { return writer_.AppendLine(x1, y1, x2, y2); }
    STDMETHOD(AppendRectangle)(Arg x1, Arg y1, Arg x2, Arg y2, VARIANT_BOOL Filled) override {
        return writer_.AppendRectangle(x1, y1, x2, y2, FilledWord(Filled));
    }
    STDMETHOD(AppendCircle)(Arg CenterX, Arg CenterY, Arg Radius, VARIANT_BOOL Filled) override {
        return writer_.AppendCircle(CenterX, CenterY, Radius, CurveFilledWord(Filled));
    }
    STDMETHOD(AppendEllipse)(Arg CenterX, Arg CenterY, Arg RadiusX, Arg RadiusY, double Rotation,
                             VARIANT_BOOL Filled) override {
        return writer_.AppendEllipse(CenterX, CenterY, RadiusX, RadiusY, Rotation, CurveFilledWord(Filled));
    }
    STDMETHOD(AppendPolygon)(long NoPoints, Arg* Polygon, VARIANT_BOOL Filled) override {
        return writer_.AppendPolygon(NoPoints, Coords(Polygon), Filled != 0);
    }
    STDMETHOD(AppendPolyPolygon)(long NoPolygons, long* PointsPerPolygon, long TotalPoints, Arg* Polygons,
                                 VARIANT_BOOL Filled) override {
        return writer_.AppendPolyPolygon(NoPolygons, PointsPerPolygon, TotalPoints, Coords(Polygons), Filled != 0);
    }
    STDMETHOD(AppendBezier)(long NoPoints, Arg* Bezier) override {
        return writer_.AppendBezier(NoPoints, Coords(Bezier));
    }
    STDMETHOD(StartClipRegion)(long NoPoints, Arg* Region) override {
        return writer_.StartClipRegion(NoPoints, Coords(Region), 0);
    }
    STDMETHOD(AppendClipRegion)(long NoPoints, Arg* Region) override {
        return writer_.AppendClipRegion(NoPoints, Coords(Region), 0);
    }
    STDMETHOD(EndClipRegion)() override { return writer_.EndClipRegion(); }
    STDMETHOD(AppendTextElement)(Arg x1, Arg y1, Arg x2, Arg y2, double Rotation, Arg Height, long Alignment,
                                 BSTR pText) override {
        return writer_.AppendTextElement(x1, y1, x2, y2, Rotation, Height, Alignment, pText);
    }
    STDMETHOD(AppendDib)(Arg x1, Arg y1, Arg x2, Arg y2, long BufferSize, BYTE* DibData, long lRop) override {
        bool compress = false;
        if constexpr (Form::kPacksDibs) {
            if (BufferSize > 102400) this->GetBoolAttribute(L"AllowRasterCompression", &compress);
        }
        return writer_.AppendDib(x1, y1, x2, y2, BufferSize, DibData, lRop, compress);
    }
    STDMETHOD(AppendLogFont)(long StructSize, BYTE* LogFont) override {
        return writer_.AppendLogFont(StructSize, LogFont);
    }
    STDMETHOD(AppendText)(Arg X, Arg Y, BSTR Text) override { return writer_.AppendText(X, Y, Text); }

    // --- queries (vector_snap.h, vector_enum.h, vector_text_query.h) ---
    // Every out pointer is required (E_POINTER); a hidden block or an empty mask gives E_FAIL.
    STDMETHOD(Snap)(Arg X, Arg Y, long SnapType, Arg SnapDist, long* PrimitiveType, KQ_SNAP_TYPE* ActualSnapType,
                    Arg* SnapX, Arg* SnapY) override {
        if (!PrimitiveType || !ActualSnapType || !SnapX || !SnapY) return E_POINTER;
        RETURN_IF_FAILED(VectorHitEntry(*this, SnapType));
        VectorSnapAnswer<C> answer;
        RETURN_IF_FAILED(VectorSnap<C>(writer_.Stream, Layers(), HitXY{static_cast<double>(X), static_cast<double>(Y)},
                                       static_cast<int32_t>(SnapType), static_cast<double>(SnapDist), &answer));
        *PrimitiveType = answer.PrimitiveType;
        *ActualSnapType = static_cast<KQ_SNAP_TYPE>(answer.SnapType);
        *SnapX = ToArg(answer.Point.X);
        *SnapY = ToArg(answer.Point.Y);
        return S_OK;
    }
    // The primary interface's form: the answers in VARIANTs, written only on success.
    STDMETHOD(Snap)(Arg X, Arg Y, long SnapType, Arg SnapDist, VARIANT* PrimitiveType, VARIANT* ActualSnapType,
                    VARIANT* SnapX, VARIANT* SnapY) override {
        if (!PrimitiveType || !ActualSnapType || !SnapX || !SnapY) return E_POINTER;
        long primitive = 0;
        KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
        Arg x{}, y{};
        RETURN_IF_FAILED(Snap(X, Y, SnapType, SnapDist, &primitive, &actual, &x, &y));
        com::PutOutLong(PrimitiveType, primitive);
        com::PutOutLong(ActualSnapType, actual);
        if constexpr (C::kLongBlock) {
            com::PutOutLong(SnapX, x);
            com::PutOutLong(SnapY, y);
        } else {
            com::PutOutDouble(SnapX, x);
            com::PutOutDouble(SnapY, y);
        }
        return S_OK;
    }
    STDMETHOD(EntityInfo)(Arg X, Arg Y, Arg SnapDist, long* PrimitiveType, long* plLayer, long* plDrawcolor,
                          long* plFillColor, long* plPen, long* plStyle, Arg* Width) override {
        return WithQueries([&](auto& q) {
            return q.EntityInfo(*this, writer_.Stream, Layers(), X, Y, SnapDist, PrimitiveType, plLayer,
                                plDrawcolor, plFillColor, plPen, plStyle, Width, nullptr);
        });
    }
    STDMETHOD(EntityInfoPnts)(Arg X, Arg Y, Arg SnapDist, long* PrimitiveType, long* plLayer, long* plDrawcolor,
                              long* plFillColor, long* plPen, long* plStyle, Arg* Width, VARIANT* pvPoints) override {
        if (!pvPoints) return E_POINTER;
        return WithQueries([&](auto& q) {
            return q.EntityInfo(*this, writer_.Stream, Layers(), X, Y, SnapDist, PrimitiveType, plLayer,
                                plDrawcolor, plFillColor, plPen, plStyle, Width, pvPoints);
        });
    }
    // The long block takes X and Y truncated toward zero.
    STDMETHOD(EntityInfoEx)(double X, double Y, Arg SnapDist, VARIANT* pvInfo, VARIANT* pvPoints) override {
        if constexpr (C::kLongBlock) {
            X = std::trunc(X);
            Y = std::trunc(Y);
        }
        return WithQueries([&](auto& q) {
            return q.EntityInfoEx(*this, writer_.Stream, Layers(), X, Y, SnapDist, pvInfo, pvPoints);
        });
    }
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override {
        return VectorTextSearch<C>(*this, writer_.TextElements, SearchParams, SearchResult);
    }
    STDMETHOD(TextExtract)(BSTR* pText) override { return VectorTextExtract<C>(*this, writer_.TextElements, pText); }
    STDMETHOD(TextExtractRect)(Arg x1, Arg y1, Arg x2, Arg y2, BSTR* pText) override {
        return VectorTextExtractRect<C>(writer_.TextElements, x1, y1, x2, y2, pText);
    }
    STDMETHOD(GetFirstEntity)(KQ_VECTOR_ENUM Mask, long Layer, long* Position) override {
        return WithQueries([&](auto& q) { return q.GetFirstEntity(writer_.Stream, Mask, Layer, Position); });
    }
    STDMETHOD(GetNextEntity)(long* Position) override {
        return WithQueries([&](auto& q) { return q.GetNextEntity(writer_.Stream, Position); });
    }
    STDMETHOD(GetEntityInfo)(long, VARIANT* pvInfo, VARIANT* pvPoints) override {
        return WithQueries([&](auto& q) { return q.GetEntityInfo(pvInfo, pvPoints); });
    }
    STDMETHOD(GetTextInsideEntity)(long Position, long Layer, BSTR* bstrText) override {
        return WithQueries([&](auto& q) { return q.GetTextInsideEntity(writer_, Position, Layer, bstrText); });
    }

protected:
    // The first step of the class's FinalConstruct: its kind, the axis directions, and the
    // first chunk. Without a first chunk the block lives on without a write position: every
    // Append fails.
    HRESULT ConstructBlock(long object_id, const wchar_t* object_type) noexcept {
        // The identity, the two directions, the four crop bounds and EntityCount: what every
        // block holds after its first Update.
        this->ReserveEntries(9);
        RETURN_IF_FAILED(PutObjectIdentity(*this, object_id, object_type));
        PutHiddenBool(*this, L"DirectionX", true);
        PutHiddenBool(*this, L"DirectionY", true);
        writer_.Init();
        return S_OK;
    }

    // A colour from its components, each cut to 8 bits.
    static long Rgb(long red, long green, long blue) noexcept {
        return (red & 0xFF) + 256 * (green & 0xFF) + 65536 * (blue & 0xFF);
    }
    // The interface's arrays as the writer's coordinates: long and int32_t have one size, so the
    // long block's arrays are read as they are.
    static const typename C::Coord* Coords(const Arg* points) noexcept {
        if constexpr (std::is_same_v<Arg, typename C::Coord>) {
            return points;
        } else {
            static_assert(sizeof(Arg) == sizeof(typename C::Coord), "LLP64");
            return reinterpret_cast<const typename C::Coord*>(points);
        }
    }
    // The filled word as stored: the caller's VARIANT_BOOL sign-extended.
    static int32_t FilledWord(VARIANT_BOOL filled) noexcept { return static_cast<int32_t>(filled); }
    static int32_t CurveFilledWord(VARIANT_BOOL filled) noexcept {
        if constexpr (Form::kStrictFilledCurves) return filled == VARIANT_TRUE ? 1 : 0;
        return FilledWord(filled);
    }

    // The layers the last Draw hid; a block never drawn hides none.
    const LayerVisibilityMap& Layers() const noexcept {
        static const LayerVisibilityMap kNone;
        return player_ ? player_->Common().Layers : kNone;
    }
    // f(query state), the state made when missing; E_OUTOFMEMORY when it cannot be made.
    template <class F>
    HRESULT WithQueries(F&& f) noexcept {
        if (!queries_) queries_.reset(new (std::nothrow) CVectorEntityQueries<C>);
        if (!queries_) return E_OUTOFMEMORY;
        return f(*queries_);
    }
    // A snap coordinate as the interface returns it: the long block truncates toward zero.
    static Arg ToArg(double v) noexcept {
        if constexpr (C::kLongBlock) return SaturateToLong(v);
        return v;
    }

    CVectorBlockWriter<C> writer_;
    // The render state and draw cache of the last Draw, made by the first: a block that is
    // never drawn carries none.
    std::unique_ptr<CVectorPlayer<C>> player_;
    // The enumeration state and the cached record of the last entity found, made by the first
    // query: most blocks are never asked.
    std::unique_ptr<CVectorEntityQueries<C>> queries_;
};
