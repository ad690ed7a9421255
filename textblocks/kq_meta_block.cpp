/*
 * Keeps one metafile in storage_ and takes it from loading to drawing, saving and text reading.
 * CreateMetaStorage starts afresh and announces a size, AppendMetaData fills it, and Update
 * publishes the extent as crop values. Draw and Save go on only once the storage is complete,
 * while search and extraction read the EMF's records without asking for that. Exceptions from
 * drawing, attribute copying and text work are turned into an HRESULT before they reach the COM
 * caller.
 */
#include "textblocks/kq_meta_block.h"

#include "com/unique_variant.h"
#include "core/save_attributes.h"
#include "core/text_search.h"
#include "textblocks/block_extent.h"
#include "textblocks/meta_draw.h"
#include "textblocks/meta_text.h"

#include <utility>

using Microsoft::WRL::ComPtr;

HRESULT CKqMetaBlock::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_META_BLOCK, L"KqMetaBlock"));
    RETURN_IF_FAILED(PutHiddenBool(*this, L"DirectionX", true));
    return PutHiddenBool(*this, L"DirectionY", false);
}

STDMETHODIMP CKqMetaBlock::IsEmpty(VARIANT_BOOL* Empty) {
    RETURN_HR_IF_NULL(E_POINTER, Empty);
    *Empty = storage_.HasData() || storage_.HasMetafile() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CKqMetaBlock::Update() {
    // An extent of 0..100 by 0..50 puts 0, 100, 0 and 50. One that is not normalized puts nothing
    // and fires no event, yet the caller still gets S_OK.
    if (PublishCropExtent(*this, storage_.Extent())) Fire_Update(static_cast<IKqMetaBlock*>(this));
    return S_OK;
}

STDMETHODIMP CKqMetaBlock::CreateMetaStorage(long BufferSize, RECT* ExtentRect, long MapMode, VARIANT_BOOL Enhanced) {
    RETURN_HR_IF_NULL(E_POINTER, ExtentRect);
    // The swaps work on a copy, so the caller's rectangle keeps its order; left 100 and right 20
    // are stored as 20 and 100.
    RECT extent = *ExtentRect;
    if (extent.left > extent.right) std::swap(extent.left, extent.right);
    if (extent.top > extent.bottom) std::swap(extent.top, extent.bottom);
    // Has to stay ahead of Clear, so that a refused call leaves the former metafile and its crop
    // values in place.
    RETURN_HR_IF(E_INVALIDARG, MapMode < MM_TEXT || MapMode > MM_ANISOTROPIC || BufferSize < 1);
    storage_.Clear();
    // New crop values appear only at the next Update; the old ones would otherwise describe a
    // picture that is gone.
    for (const wchar_t* name : kCropNames) CAttribute::RemoveAttribute(name, true);
    return storage_.Create(BufferSize, extent, MapMode, Enhanced != 0);
}

STDMETHODIMP CKqMetaBlock::AppendMetaData(long BufferSize, BYTE* MetaData) {
    return storage_.Append(BufferSize, MetaData);
}

STDMETHODIMP CKqMetaBlock::Draw(IDispatch* DrawInfo) {
    try {
        // Completeness comes before "Visible": an incomplete block fails whatever it says.
        BlockDrawEntry entry(*this, static_cast<IKqMetaBlock*>(this));
        CMetaDrawInfo info;
        const HRESULT opened = entry.Open([this] { return storage_.Complete() ? S_OK : E_FAIL; },
                                          [&] { return info.ReadDrawInfo(*this, DrawInfo, storage_.Extent()); });
        // Compared with S_OK and not tested with FAILED, since S_FALSE for an invisible block must
        // end the draw too.
        if (opened != S_OK) return opened;
        long layer = 0;
        // Needs the layer map that Open has just read. A block without a readable "LayerIndex"
        // skips the test and is drawn.
        if (SUCCEEDED(GetLongAttribute(L"LayerIndex", &layer)) && !IsLayerVisible(info.Layers, layer)) return S_FALSE;
        return DrawMetafile(storage_, info, entry);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqMetaBlock::Save(IUnknown* SaveObject) {
    ComPtr<IKqMetaBlockSaveSink> sink;
    const HRESULT opened =
        OpenBlockSave(*this, SaveObject, sink, [this] { return storage_.Complete() ? S_OK : E_FAIL; });
    if (opened != S_OK) return opened;
    try {
        PutVisibleAttributes(*this, sink.Get());
    } catch (...) {
        return com::CaughtHr();
    }
    // The first failing sink call ends the save with its result; no Finish follows it.
    RECT extent = storage_.Extent();
    RETURN_IF_FAILED(sink->CreateMetaStorage(storage_.BufferSize(), &extent, storage_.MapMode(),
                                             storage_.Enhanced() ? VARIANT_TRUE : VARIANT_FALSE));
    RETURN_IF_FAILED(sink->AppendMetaData(storage_.BufferSize(), const_cast<BYTE*>(storage_.Data())));
    return sink->Finish();
}

STDMETHODIMP CKqMetaBlock::TextSearch(IDispatch* SearchParams, IDispatch* SearchResult) {
    TextSearchResult found;
    RETURN_IF_FAILED(found.Attach(SearchResult));
    try {
        TextSearchParams search;
        search.Read(SearchParams, *this);
        if (!storage_.Enhanced()) return E_FAIL;
        TextMatcher<wchar_t> matcher = search.Matcher();
        long hits = 0;
        HRESULT hr = E_FAIL;
        // Returning true moves on to the next record, false stops. Only matches are counted: if
        // the result already holds hits 1 and 2, the third match is recorded. With nothing new, hr
        // stays E_FAIL.
        RETURN_IF_FAILED(ForEachMetaText(storage_.Emf(), [&](const MetaText& t) {
            if (!matcher.Matches(t.Text)) return true;
            if (found.Holds(++hits)) return true;
            const RECT& b = t.Bounds;
            hr = found.Record(hits, b.left, b.top, b.right, b.bottom);
            return false;
        }));
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Equal x1 and x2 select every record, so four zeros extract the whole text.
STDMETHODIMP CKqMetaBlock::TextExtract(BSTR* pText) { return TextExtractRect(0, 0, 0, 0, pText); }

STDMETHODIMP CKqMetaBlock::TextExtractRect(long x1, long y1, long x2, long y2, BSTR* pText) {
    RETURN_HR_IF_NULL(E_POINTER, pText);
    *pText = nullptr;
    try {
        std::wstring text;
        RETURN_IF_FAILED(ExtractMetaText(storage_.Emf(), x1, y1, x2, y2, &text));
        if (text.empty()) return S_OK;
        return HandOutText(text, pText);
    } catch (...) {
        return com::CaughtHr();
    }
}
