// KqVectorBlock3D: one 3D drawing, filled by a load filter through IKqVectorBlock3DNative (or a
// script through IKqVectorBlock3D) into its content (CVector3DContent: the primitives, the parts
// and the current state), published by Update and saved into IKqVectorBlock3DSaveSink.
//
// The block's concerns have one file each: kq_vector_block3d.cpp (creation, the appends and
// part accessors, Update, the script forms), kq_vector_block3d_draw.cpp (Draw, over the render
// targets and contexts), kq_vector_block3d_save.cpp (Save, over the primitives' own replay in
// vector3d_save.cpp).
#pragma once

#include "core/node_bases.h"
#include "render3d/pick3d.h"
#include "scene3d/vector3d_content.h"

class CKqVectorBlock3D : public LeafNode<CKqVectorBlock3D, IKqVectorBlock3D, IKqVectorBlock3DNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();

    // What the filler wrote, for the system's own readers.
    const CVector3DContent& Content() const noexcept { return content_; }
    // The content for the block's drawing, which keeps each part's explode state in it.
    CVector3DContent& Content() noexcept { return content_; }

    // What the last draw recorded for picking: the view's IfcDisplayState (-1 before any draw)
    // and the context's viewport rectangle (none before any draw).
    struct DrawnForPick {
        long IfcDisplayState = -1;
        bool HasViewport = false;
        long Viewport[4] = {};
    };
    DrawnForPick& LastDraw() noexcept { return last_draw_; }

    // --- IKqVectorBlock3D, IKqVectorBlock3DNative, IKqVisual ---
    // Queues the block and its shown parts into the render context of DrawInfo's device
    // context and ends its drawing (kq_vector_block3d_draw.cpp). S_FALSE when "Visible" reads
    // FALSE or the block holds no vertex; E_INVALIDARG for a DrawInfo that is no descriptor with
    // attributes; E_FAIL without a render target or context; else S_OK, also when a listener
    // aborted the draw.
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_TRUE while the extents are empty; a null pointer: S_OK, nothing written.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    STDMETHOD(Update)() override;
    STDMETHOD(AppendDrawColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendLayer)(long LayerNumber) override;
    STDMETHOD(AppendPen)(long PenNumber) override;
    STDMETHOD(AppendLineStipple)(long Factor, long Pattern) override;
    STDMETHOD(AppendLineStyle)(long LineStyle) override;
    STDMETHOD(AppendLineWidth)(double LineWidth) override;
    STDMETHOD(AppendPoint)(double x1, double y1, double Z1) override;
    STDMETHOD(AppendLine)(double x1, double y1, double Z1, double x2, double y2, double Z2) override;
    STDMETHOD(StartBlock)(BSTR BlockName, BSTR BlockSource, VARIANT_BOOL Visible, VARIANT_BOOL Transparent,
                          long DefaultColor) override;
    STDMETHOD(AppendBlockAttribute)(BSTR Name, BSTR Value) override;
    STDMETHOD(EndBlock)() override;

    // --- IKqPersistNative ---
    // E_INVALIDARG without the sink; S_FALSE when "Visible" reads FALSE or the block holds no
    // vertex; else the visible attributes, the top-level primitives, each part (StartBlock, its
    // attributes, its primitives, EndBlock) and Finish, whose result is the save's. Once a
    // primitive's call fails no further primitive is sent (the later parts still are), the
    // result is E_FAIL and Finish is not called.
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqVectorBlock3D (script forms) ---
    STDMETHOD(AppendPrimitive)(KQ_VECTOR_3D PrimitiveType, VARIANT Vertices, VARIANT Normals) override;
    STDMETHOD(get_NumBlocks)(long* NumBlocks) override;
    STDMETHOD(get_BlockState)(long Index, long* State) override;
    STDMETHOD(put_BlockState)(long Index, long State) override;

    // --- IKqVectorBlock3DNative ---
    STDMETHOD(AppendPrimitiveF)(KQ_VECTOR_3D PrimitiveType, long NoPoints, float* Vertices, float* Normals) override;
    STDMETHOD(AppendPrimitiveD)(KQ_VECTOR_3D PrimitiveType, long NoPoints, double* Vertices, double* Normals) override;
    STDMETHOD(AppendBeginCurve)() override;
    STDMETHOD(AppendBeginSurface)() override;
    STDMETHOD(AppendBeginTrim)() override;
    STDMETHOD(AppendEndCurve)() override;
    STDMETHOD(AppendEndSurface)() override;
    STDMETHOD(AppendEndTrim)() override;
    STDMETHOD(AppendNurbsCurve)(long NoKnots, float* Knots, long Stride, long NoControlPoints, float* ControlPoints,
                                long Order, VARIANT_BOOL Rational) override;
    STDMETHOD(AppendNurbsSurface)(long NoKnotsU, float* KnotsU, long NoKnotsV, float* KnotsV, long StrideU,
                                  long StrideV, long NoControlPoints, float* ControlPoints, long OrderU, long OrderV,
                                  VARIANT_BOOL Rational) override;
    STDMETHOD(BeginPrimitive)(long Type) override;
    STDMETHOD(EndPrimitive)() override;
    STDMETHOD(AppendNormal)(double x, double y, double z) override;
    STDMETHOD(AppendVertex)(double x, double y, double z) override;
    STDMETHOD(GetNumBlocks)(long* NumBlocks) override;
    STDMETHOD(GetBlockInfo)(long Index, BSTR* BlockName, BSTR* BlockSource, long* State, long* DefaultColor,
                            long* Attributes) override;
    STDMETHOD(GetBlockState)(long Index, long* State) override;
    STDMETHOD(SetBlockState)(long Index, long State) override;
    STDMETHOD(GetBlockColor)(long Index, long* Color, long* Override) override;
    STDMETHOD(SetBlockColor)(long Index, long Color, long Override) override;
    STDMETHOD(SetBlockDefaults)(long Index) override;
    STDMETHOD(GetBlockAttribute)(long Index, long Attribute, BSTR* Name, BSTR* Value) override;
    STDMETHOD(GetBlockTransparency)(long Index, double* Transparency) override;
    STDMETHOD(SetBlockTransparency)(long Index, double Transparency) override;
    STDMETHOD(AppendBlockBIMType)(long lID) override;
    // The vertex under (X, Y) of SnapInfo's device coordinates among the triangle kinds, the
    // one nearest the viewer: E_FAIL when "Visible" reads FALSE, for SnapType KQ_SNAP_NONE, for
    // no hit and for a hit farther than SnapDist (then the coordinates are written and the two
    // types 0; KQ_SNAP_BLOCK skips that test); E_INVALIDARG for a SnapInfo that is no
    // descriptor; E_POINTER for a null output. An exact pick (SnapInfo's clipping object has
    // planes on) runs on the shared drawing target: E_FAIL before any draw recorded a
    // viewport, or without a target or context.
    STDMETHOD(Snap3)(IDispatch* SnapInfo, long X, long Y, long SnapType, long SnapDist, long* PrimitiveType,
                     KQ_SNAP_TYPE* ActualSnapType, double* SnapX, double* SnapY, double* SnapZ) override;
    // The part hit under (X, Y), counted in part order with the parts that are not picked; a
    // top-level primitive gives 0. The checks of Snap3 without SnapType.
    STDMETHOD(Get3DBlock)(IDispatch* SnapInfo, long X, long Y, long* Index) override;

private:
    template <class T>
    HRESULT AppendArray(KQ_VECTOR_3D type, long count, const T* vertices, const T* normals);

    // Steps up the pick generation when SnapInfo's matrix is not the one seen last (NaN never
    // is); the generation in force.
    double UpdateSnapGeneration(IKqDescriptorNative* snap_info) noexcept;
    // Every pickable primitive tested at (x, y) into hits: the top-level ones with block 0, then
    // those of each visible part the BIM filter shows, with the part's index.
    HRESULT Pick(IDispatch* snap_info, IKqDescriptorNative* descriptor, long x, long y, SnapHitSet3D& hits);

    CVector3DContent content_;
    DrawnForPick last_draw_;
    double snap_generation_ = 0.0;
    double snap_matrix_[16] = {};
};
