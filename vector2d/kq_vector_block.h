// KqVectorBlock: a 2D drawing in long coordinates, filled by a load filter through
// IKqVectorBlockNative into its record stream (CVectorBlockWriter), published by Update.
//
// Draw walks the stream (CVectorPlayer). Snapping, entity information and enumeration, text
// queries and the save replay come with the hit-test engine and the save replay; until then
// those calls return E_NOTIMPL. The sub-block calls are not carried out by this block
// (E_NOTIMPL), and AppendArc2 is taken and ignored (S_OK).
#pragma once

#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/object.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_player.h"

class CKqVectorBlock
    : public com::ObjectRoot,
      public com::SupportErrorInfoImpl<IKqVectorBlock>,
      public CProxy_IKqPelkEvents,
      public PelkEventsRelay<CKqVectorBlock>,
      public ParentsProperty<
          ParentGroup<PrimaryAttributeGroup<com::DispatchImpl<IKqVectorBlock>, CKqVectorBlock>, CKqVectorBlock>>,
      public ParentsProperty<ParentGroup<PrimaryAttributeGroup<IKqVectorBlockNative, CKqVectorBlock>, CKqVectorBlock>>,
      public AttributeInterface<CKqVectorBlock>,
      public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, CKqVectorBlock>,
      public com::DispatchImpl<IKqVisual>,
      public IKqPersistNative,
      public CCollection,
      public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqVectorBlock, IKqVectorBlockNative, IKqAttribute, IKqParentCollection,
                                          IKqPersistNative, IKqVisual, ISupportErrorInfo, IConnectionPointContainer,
                                          _IKqPelkEvents>;
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();
    // The parent links go while the object is still whole; the stream, the text elements and
    // the DIB table go with the writer.
    void FinalRelease() { DestroyLinks(); }

    // What the filler wrote, for the system's own readers.
    const CVectorBlockWriter<LongVectorCoords>& Writer() const noexcept { return writer_; }

    // --- IKqVectorBlock, IKqVectorBlockNative, IKqVisual ---
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_FALSE when the extents hold a point; a null pointer is ignored. Always S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // --- IKqPersistNative ---
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqVectorBlockNative ---
    // Publishes CropMinX .. CropMaxY and EntityCount (type 0, forced) and fires Update; an
    // empty block publishes nothing and fires nothing. S_OK, or E_OUTOFMEMORY.
    STDMETHOD(Update)() override;
    STDMETHOD(AppendDrawColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendDrawColor2)(long Color) override;
    STDMETHOD(AppendDrawColor3)() override;
    STDMETHOD(AppendFillColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendFillColor2)(long Color) override;
    STDMETHOD(AppendFillColor3)() override;
    STDMETHOD(AppendLayer)(long LayerNumber) override;
    STDMETHOD(AppendPen)(long PenNumber) override;
    STDMETHOD(AppendPolyFillMode)(long PolyFillMode) override;
    STDMETHOD(AppendLineStipple)(long Factor, long Pattern) override;
    STDMETHOD(AppendLineStyle)(long LineStyle) override;
    STDMETHOD(AppendLineWidth)(long LineWidth) override;
    STDMETHOD(AppendPoint)(long X, long Y) override;
    STDMETHOD(AppendLine)(long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendRectangle)(long x1, long y1, long x2, long y2, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendRoundedRectangle)(long x1, long y1, long x2, long y2, long RadiusX, long RadiusY,
                                      VARIANT_BOOL Filled) override;
    STDMETHOD(AppendCircle)(long CenterX, long CenterY, long Radius, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendEllipse)(long CenterX, long CenterY, long RadiusX, long RadiusY, double Rotation,
                             VARIANT_BOOL Filled) override;
    STDMETHOD(AppendArc1)(long CenterX, long CenterY, long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendArc2)(long x1, long y1, long x2, long y2, long x3, long y3) override;
    STDMETHOD(AppendArc3)(long CenterX, long CenterY, long RadiusX, long RadiusY, double StartAngle,
                          double SpanAngle, double Rotation) override;
    STDMETHOD(AppendPolygon)(long NoPoints, long* Polygon, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendPolyPolygon)(long NoPolygons, long* PointsPerPolygon, long TotalPoints, long* Polygons,
                                 VARIANT_BOOL Filled) override;
    STDMETHOD(AppendBezier)(long NoPoints, long* Bezier) override;
    STDMETHOD(AppendDrawMode)(long DrawMode) override;
    STDMETHOD(StartClipRegion)(long NoPoints, long* Region) override;
    STDMETHOD(AppendClipRegion)(long NoPoints, long* Region) override;
    STDMETHOD(EndClipRegion)() override;
    STDMETHOD(AppendTextElement)(long x1, long y1, long x2, long y2, double Rotation, long Height, long Alignment,
                                 BSTR pText) override;
    // BufferSize above 102400 with the block's AllowRasterCompression TRUE keeps the DIB packed
    // when it packs to half its size or less.
    STDMETHOD(AppendDib)(long x1, long y1, long x2, long y2, long BufferSize, BYTE* DibData, long lRop) override;
    STDMETHOD(AppendLogFont)(long StructSize, BYTE* LogFont) override;
    STDMETHOD(AppendText)(long X, long Y, BSTR Text) override;
    STDMETHOD(Snap)(long X, long Y, long SnapType, long SnapDist, long* PrimitiveType, KQ_SNAP_TYPE* ActualSnapType,
                    long* SnapX, long* SnapY) override;
    STDMETHOD(EntityInfo)(long X, long Y, long SnapDist, long* PrimitiveType, long* plLayer, long* plDrawcolor,
                          long* plFillColor, long* plPen, long* plStyle, long* Width) override;
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override;
    STDMETHOD(EntityInfoPnts)(long X, long Y, long SnapDist, long* PrimitiveType, long* plLayer, long* plDrawcolor,
                              long* plFillColor, long* plPen, long* plStyle, long* Width, VARIANT* pvPoints) override;
    STDMETHOD(TextExtract)(BSTR* pText) override;
    STDMETHOD(TextExtractRect)(long x1, long y1, long x2, long y2, BSTR* pText) override;
    STDMETHOD(AppendLineWeight)(long LineWeight) override;
    STDMETHOD(AppendLineAttributes)(long LineAttrib) override;
    STDMETHOD(AppendLineDash)(long NumDash, long* DashList) override;
    STDMETHOD(AppendMarkupObject)(long MarkupID) override;
    STDMETHOD(AppendSubBlock)(BSTR BlockName, BSTR BlockSource, long BlockDefStat, long Blockflags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR Tag, BSTR Value) override;
    STDMETHOD(AppendSubBlockExtraData)(BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ,
                                       double ScaleX, double ScaleY, double ScaleZ) override;
    STDMETHOD(DefineFillPattern)(long Index, long Width, long Height, long BufferSize, BYTE* Pattern) override;
    STDMETHOD(AppendFillStyle)(long Type, long Style) override;
    STDMETHOD(AppendEntity)(long Type, long HandleLow, long HandleHigh) override;
    STDMETHOD(EntityInfoEx)(double X, double Y, long SnapDist, VARIANT* pvInfo, VARIANT* pvPoints) override;
    STDMETHOD(StartClipRegion2)(long NoPoints, long* Region, long lEvenOdd) override;
    STDMETHOD(AppendClipRegion2)(long NoPoints, long* Region, long lEvenOdd) override;
    STDMETHOD(AppendVectorTextStart)(BSTR bstrText) override;
    STDMETHOD(AppendVectorTextEnd)() override;
    STDMETHOD(GetFirstEntity)(KQ_VECTOR_ENUM Mask, long Layer, long* Position) override;
    STDMETHOD(GetNextEntity)(long* Position) override;
    STDMETHOD(GetEntityInfo)(long Position, VARIANT* pvInfo, VARIANT* pvPoints) override;
    STDMETHOD(GetTextInsideEntity)(long Position, long Layer, BSTR* bstrText) override;

protected:
    IDispatch* CollectionOwner() override { return static_cast<IKqVectorBlock*>(this); }

private:
    CVectorBlockWriter<LongVectorCoords> writer_;
    // The render state and draw cache of the last Draw.
    CVectorPlayer<LongVectorCoords> player_;
};
