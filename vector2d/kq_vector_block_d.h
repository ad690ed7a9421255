// KqVectorBlockD: a 2D drawing in double coordinates, filled by a load filter through
// IKqVectorBlockDNative into the same record stream writer as the long block
// (CVectorBlockWriter over DoubleVectorCoords), published by Update; beside it the sub-block
// descriptions its filler supplies. What it shares with the long block is VectorBlockBase,
// with the forms of VectorBlockForm<DoubleVectorCoords>: DIBs never packed, circle and ellipse
// storing 1 only for VARIANT_TRUE, and EntityCount published protected.
//
// Its own: one colour form each (as the long block's ...1 and ...3 forms), one arc form, the
// sub-block list, and AppendMeta, taken and ignored (S_OK). It has no rounded rectangle and its
// clip records carry no even-odd flag; EndClipRegion writes even without an open region.
//
// Draw walks the stream (CVectorPlayer); when the block's own "DynaPDF" holds a VT_I8 handle
// that is not 0, it renders that PDF page through the PDF library instead (pdf_page_render.h).
#pragma once

#include "vector2d/kq_vector_block_base.h"
#include "vector2d/pdf_page_render.h"
#include "vector2d/vector_sub_blocks.h"

class CKqVectorBlockD
    : public VectorBlockBase<CKqVectorBlockD, DoubleVectorCoords, IKqVectorBlockD, IKqVectorBlockDNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return ConstructBlock(KQ_VECTOR_BLOCKD, L"KqVectorBlockD"); }

    const CVectorSubBlocks& SubBlocks() const noexcept { return sub_blocks_; }

    STDMETHOD(Draw)(IDispatch* DrawInfo) override {
        void* pdf = nullptr;
        if (PdfPageHandle(*this, &pdf)) return DrawPdfPage(*this, static_cast<IKqVectorBlockD*>(this), DrawInfo, pdf);
        return VectorBlockBase::Draw(DrawInfo);
    }

    // --- IKqVectorBlockDNative ---
    STDMETHOD(AppendDrawColor)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendDrawColorBack)() override;
    STDMETHOD(AppendFillColor)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendFillColorBack)() override;
    STDMETHOD(AppendArc)(double CenterX, double CenterY, double RadiusX, double RadiusY, double StartAngle,
                         double SpanAngle, double Rotation) override;
    // E_OUTOFMEMORY when the list or the sub-block cannot be had.
    STDMETHOD(AppendSubBlock)(BSTR BlockName, BSTR BlockSource, long BlockDefStat, long Blockflags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR Tag, BSTR Value) override;
    STDMETHOD(AppendSubBlockExtraData)(BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ,
                                       double ScaleX, double ScaleY, double ScaleZ) override;
    STDMETHOD(AppendMeta)(double x1, double y1, double x2, double y2, long BufferSize, BYTE* MetaData) override;

private:
    // Goes after the writer: the sub-blocks name no record.
    CVectorSubBlocks sub_blocks_;
};
