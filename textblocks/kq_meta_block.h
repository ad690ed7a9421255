// KqMetaBlock: one Windows metafile (WMF or EMF) as a load filter hands it over, announced by
// CreateMetaStorage and filled by AppendMetaData (CMetaStorage). A complete block plays the
// metafile into DrawInfo's device context (meta_draw.h) and saves its bytes into
// IKqMetaBlockSaveSink; extraction and search read the text records of an EMF (meta_text.h).
#pragma once

#include "core/node_bases.h"
#include "textblocks/meta_storage.h"

class CKqMetaBlock : public LeafNode<CKqMetaBlock, IKqMetaBlock, IKqMetaBlockNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();

    // E_FAIL until every announced byte arrived; S_FALSE when "Visible" is FALSE or the
    // block's VT_I4 "LayerIndex" is hidden by DrawInfo's layers; E_INVALIDARG for a DrawInfo
    // without IKqDescriptorNative or "HDC".
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_TRUE when the block holds no bytes. E_POINTER for a null out.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // E_INVALIDARG without IKqMetaBlockSaveSink, E_FAIL when incomplete, S_FALSE when not
    // visible; else the visible attributes, the storage in one piece, and Finish's result.
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqMetaBlockNative ---
    // With a normalized extent: CropMinX, CropMaxX, CropMinY, CropMaxY (VT_R8, protected,
    // forced), then Update fired. S_OK.
    STDMETHOD(Update)() override;
    // E_POINTER for a null rectangle; E_INVALIDARG (nothing changes) for a mapping mode outside
    // 1..8 or a size below 1; else the storage and the published extent are dropped and a
    // buffer is announced: E_FAIL when it cannot be had.
    STDMETHOD(CreateMetaStorage)(long BufferSize, RECT* ExtentRect, long MapMode, VARIANT_BOOL Enhanced) override;
    // S_FALSE for no bytes; E_FAIL, nothing added, past the announced size.
    STDMETHOD(AppendMetaData)(long BufferSize, BYTE* MetaData) override;
    // The next hit among the EMF's text records: S_OK with the hit recorded in SearchResult,
    // E_FAIL when no record matches that the result does not hold yet (always for a WMF),
    // E_POINTER for a null SearchResult.
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override;
    STDMETHOD(TextExtract)(BSTR* pText) override;
    // The texts of the EMF's text records met by the rectangle (every one when x1 equals x2),
    // each followed by a space; a null string when none. S_OK; E_POINTER for a null out.
    STDMETHOD(TextExtractRect)(long x1, long y1, long x2, long y2, BSTR* pText) override;

private:
    CMetaStorage storage_;
};
