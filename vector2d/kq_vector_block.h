// KqVectorBlock: a 2D drawing in long coordinates, filled by a load filter through
// IKqVectorBlockNative into its record stream (CVectorBlockWriter), published by Update.
// What it shares with the double block is VectorBlockBase.
//
// Its own: three colour forms each (components, a COLORREF, the background), three arc forms
// (AppendArc2 is taken and ignored, S_OK), the rounded rectangle, and clip records with the
// even-odd flag. The sub-block calls are not carried out by this block (E_NOTIMPL).
#pragma once

#include "vector2d/kq_vector_block_base.h"

class CKqVectorBlock
    : public VectorBlockBase<CKqVectorBlock, LongVectorCoords, IKqVectorBlock, IKqVectorBlockNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return ConstructBlock(KQ_VECTOR_BLOCK, L"KqVectorBlock"); }

    // --- IKqVectorBlockNative ---
    STDMETHOD(AppendDrawColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendDrawColor2)(long Color) override;
    STDMETHOD(AppendDrawColor3)() override;
    STDMETHOD(AppendFillColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendFillColor2)(long Color) override;
    STDMETHOD(AppendFillColor3)() override;
    STDMETHOD(AppendRoundedRectangle)(long x1, long y1, long x2, long y2, long RadiusX, long RadiusY,
                                      VARIANT_BOOL Filled) override;
    STDMETHOD(AppendArc1)(long CenterX, long CenterY, long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendArc2)(long x1, long y1, long x2, long y2, long x3, long y3) override;
    STDMETHOD(AppendArc3)(long CenterX, long CenterY, long RadiusX, long RadiusY, double StartAngle,
                          double SpanAngle, double Rotation) override;
    STDMETHOD(StartClipRegion2)(long NoPoints, long* Region, long lEvenOdd) override;
    STDMETHOD(AppendClipRegion2)(long NoPoints, long* Region, long lEvenOdd) override;
    STDMETHOD(AppendSubBlock)(BSTR BlockName, BSTR BlockSource, long BlockDefStat, long Blockflags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR Tag, BSTR Value) override;
    STDMETHOD(AppendSubBlockExtraData)(BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ,
                                       double ScaleX, double ScaleY, double ScaleZ) override;
};
