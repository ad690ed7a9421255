// KqVectorBlockD: a 2D drawing in double coordinates, filled by a load filter through
// IKqVectorBlockDNative into the same record stream writer as the long block
// (CVectorBlockWriter over DoubleVectorCoords), published by Update; beside it the sub-block
// descriptions its filler supplies.
//
// Where it differs from the long block: one colour form each (as the long block's ...1 and
// ...3 forms), one arc form, no rounded rectangle, clip records without the even-odd flag,
// EndClipRegion writing even without an open region, DIBs never packed, circle and ellipse
// storing 1 only for VARIANT_TRUE, and EntityCount published protected. AppendMeta is taken
// and ignored (S_OK).
//
// Draw walks the stream (CVectorPlayer); a PDF page is not drawn yet. Snapping, entity
// information and enumeration, text queries and the save replay come with the hit-test engine
// and the save replay; until then those calls return E_NOTIMPL.
#pragma once

#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/object.h"
#include "core/attribute_group.h"
#include "core/child_group.h"
#include "core/pelk_events.h"
#include "vector2d/vector_block.h"
#include "vector2d/vector_player.h"
#include "vector2d/vector_sub_blocks.h"

class CKqVectorBlockD
    : public com::ObjectRoot,
      public com::SupportErrorInfoImpl<IKqVectorBlockD>,
      public CProxy_IKqPelkEvents,
      public PelkEventsRelay<CKqVectorBlockD>,
      public ParentsProperty<
          ParentGroup<PrimaryAttributeGroup<com::DispatchImpl<IKqVectorBlockD>, CKqVectorBlockD>, CKqVectorBlockD>>,
      public ParentsProperty<
          ParentGroup<PrimaryAttributeGroup<IKqVectorBlockDNative, CKqVectorBlockD>, CKqVectorBlockD>>,
      public AttributeInterface<CKqVectorBlockD>,
      public ParentLinkGroup<com::DispatchImpl<IKqParentCollection>, CKqVectorBlockD>,
      public com::DispatchImpl<IKqVisual>,
      public IKqPersistNative,
      public CCollection,
      public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqVectorBlockD, IKqVectorBlockDNative, IKqAttribute, IKqParentCollection,
                                          IKqPersistNative, IKqVisual, ISupportErrorInfo, IConnectionPointContainer,
                                          _IKqPelkEvents>;
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();
    // The parent links go while the object is still whole; the stream, the text elements, the
    // DIB table and the sub-blocks go with their owners.
    void FinalRelease() { DestroyLinks(); }

    // What the filler wrote, for the system's own readers.
    const CVectorBlockWriter<DoubleVectorCoords>& Writer() const noexcept { return writer_; }
    const CVectorSubBlocks& SubBlocks() const noexcept { return sub_blocks_; }

    // --- IKqVectorBlockD, IKqVectorBlockDNative, IKqVisual ---
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_FALSE when the extents hold a point; a null pointer is ignored. Always S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // --- IKqPersistNative ---
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqVectorBlockDNative ---
    // Publishes CropMinX .. CropMaxY (type 0) and EntityCount (KQ_PROTECTED), forced, and fires
    // Update; an empty block publishes nothing and fires nothing. S_OK, or E_OUTOFMEMORY.
    STDMETHOD(Update)() override;
    STDMETHOD(AppendMarkupObject)(long MarkupID) override;
    STDMETHOD(AppendEntity)(long Type, long HandleLow, long HandleHigh) override;
    STDMETHOD(AppendDrawColor)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendDrawColorBack)() override;
    STDMETHOD(AppendFillColor)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendFillColorBack)() override;
    STDMETHOD(AppendLayer)(long LayerNumber) override;
    STDMETHOD(AppendPen)(long PenNumber) override;
    STDMETHOD(AppendPolyFillMode)(long PolyFillMode) override;
    STDMETHOD(AppendLineStipple)(long Factor, long Pattern) override;
    STDMETHOD(AppendLineStyle)(long LineStyle) override;
    STDMETHOD(AppendLineWidth)(double LineWidth) override;
    STDMETHOD(AppendLineWeight)(long LineWeight) override;
    STDMETHOD(AppendLineAttributes)(long LineAttrib) override;
    STDMETHOD(AppendLineDash)(long NumDash, double* DashList) override;
    STDMETHOD(DefineFillPattern)(long Index, long Width, long Height, long BufferSize, BYTE* Pattern) override;
    STDMETHOD(AppendFillStyle)(long Type, long Style) override;
    STDMETHOD(AppendDrawMode)(long DrawMode) override;
    // E_OUTOFMEMORY when the list or the sub-block cannot be had.
    STDMETHOD(AppendSubBlock)(BSTR BlockName, BSTR BlockSource, long BlockDefStat, long Blockflags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR Tag, BSTR Value) override;
    STDMETHOD(AppendSubBlockExtraData)(BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ,
                                       double ScaleX, double ScaleY, double ScaleZ) override;
    STDMETHOD(AppendPoint)(double X, double Y) override;
    STDMETHOD(AppendLine)(double x1, double y1, double x2, double y2) override;
    STDMETHOD(AppendRectangle)(double x1, double y1, double x2, double y2, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendCircle)(double CenterX, double CenterY, double Radius, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendEllipse)(double CenterX, double CenterY, double RadiusX, double RadiusY, double Rotation,
                             VARIANT_BOOL Filled) override;
    STDMETHOD(AppendArc)(double CenterX, double CenterY, double RadiusX, double RadiusY, double StartAngle,
                         double SpanAngle, double Rotation) override;
    STDMETHOD(AppendPolygon)(long NoPoints, double* Polygon, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendPolyPolygon)(long NoPolygons, long* PointsPerPolygon, long TotalPoints, double* Polygons,
                                 VARIANT_BOOL Filled) override;
    STDMETHOD(AppendBezier)(long NoPoints, double* Bezier) override;
    STDMETHOD(AppendDib)(double x1, double y1, double x2, double y2, long BufferSize, BYTE* DibData,
                         long lRop) override;
    STDMETHOD(AppendLogFont)(long StructSize, BYTE* LogFont) override;
    STDMETHOD(AppendText)(double X, double Y, BSTR Text) override;
    STDMETHOD(AppendMeta)(double x1, double y1, double x2, double y2, long BufferSize, BYTE* MetaData) override;
    STDMETHOD(AppendTextElement)(double x1, double y1, double x2, double y2, double Rotation, double Height,
                                 long Alignment, BSTR pText) override;
    STDMETHOD(StartClipRegion)(long NoPoints, double* Region) override;
    STDMETHOD(AppendClipRegion)(long NoPoints, double* Region) override;
    STDMETHOD(EndClipRegion)() override;
    STDMETHOD(Snap)(double X, double Y, long SnapType, double SnapDist, long* PrimitiveType,
                    KQ_SNAP_TYPE* ActualSnapType, double* SnapX, double* SnapY) override;
    STDMETHOD(EntityInfo)(double X, double Y, double SnapDist, long* PrimitiveType, long* plLayer, long* plDrawcolor,
                          long* plFillColor, long* plPen, long* plStyle, double* Width) override;
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override;
    STDMETHOD(EntityInfoPnts)(double X, double Y, double SnapDist, long* PrimitiveType, long* plLayer,
                              long* plDrawcolor, long* plFillColor, long* plPen, long* plStyle, double* Width,
                              VARIANT* pvPoints) override;
    STDMETHOD(TextExtract)(BSTR* pText) override;
    STDMETHOD(TextExtractRect)(double x1, double y1, double x2, double y2, BSTR* pText) override;
    STDMETHOD(EntityInfoEx)(double X, double Y, double SnapDist, VARIANT* pvInfo, VARIANT* pvPoints) override;
    STDMETHOD(AppendVectorTextStart)(BSTR bstrText) override;
    STDMETHOD(AppendVectorTextEnd)() override;
    STDMETHOD(GetFirstEntity)(KQ_VECTOR_ENUM Mask, long Layer, long* Position) override;
    STDMETHOD(GetNextEntity)(long* Position) override;
    STDMETHOD(GetEntityInfo)(long Position, VARIANT* pvInfo, VARIANT* pvPoints) override;
    STDMETHOD(GetTextInsideEntity)(long Position, long Layer, BSTR* bstrText) override;

protected:
    IDispatch* CollectionOwner() override { return static_cast<IKqVectorBlockD*>(this); }

private:
    CVectorBlockWriter<DoubleVectorCoords> writer_;
    // The render state and draw cache of the last Draw.
    CVectorPlayer<DoubleVectorCoords> player_;
    CVectorSubBlocks sub_blocks_;
};
