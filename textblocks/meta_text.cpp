/*
 * Walks an EMF's records and hands each text to a visitor. ForEachMetaText passes a Walk through
 * EnumEnhMetaFile's LPARAM, OnRecord keeps exceptions inside the callback, and Visit decodes the
 * record; ExtractMetaText is a visitor that joins the texts.
 */
#include "textblocks/meta_text.h"

#include "textblocks/metafile_records.h"

#include <cstring>
#include <new>

namespace {

// One MetaText serves all records, so a visitor must copy what it wants to keep.
struct Walk {
    const std::function<bool(const MetaText&)>* visit;
    MetaText text;
    HRESULT hr = S_OK;
};

bool Visit(Walk& walk, const ENHMETARECORD* record) {
    EmfTextRecord r;
    // True keeps the walk going past records that carry no text.
    if (!ReadEmfTextRecord(reinterpret_cast<const uint8_t*>(record), record->nSize, &r)) return true;
    std::wstring& text = walk.text.Text;
    if (r.Wide) {
        text.resize(r.Chars);
        std::memcpy(text.data(), r.Text, static_cast<size_t>(r.Chars) * 2);
    } else {
        const char* bytes = reinterpret_cast<const char*>(r.Text);
        // The first call only measures; the second converts into the resized string.
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(r.Chars), nullptr, 0);
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(r.Chars), text.data(), n);
    }
    walk.text.Bounds = RECT{r.Left, r.Top, r.Right, r.Bottom};
    return (*walk.visit)(walk.text);
}

int CALLBACK OnRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    Walk& walk = *reinterpret_cast<Walk*>(data);
    try {
        return Visit(walk, record) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        walk.hr = E_OUTOFMEMORY;
    } catch (...) {
        walk.hr = E_FAIL;
    }
    return 0;
}

}  // namespace

HRESULT ForEachMetaText(HENHMETAFILE emf, const std::function<bool(const MetaText&)>& visit) {
    if (emf == nullptr) return S_OK;
    Walk walk{&visit, {}};
    EnumEnhMetaFile(nullptr, emf, &OnRecord, &walk, nullptr);
    // A visitor's early stop leaves hr at S_OK; only a caught exception changes it.
    return walk.hr;
}

HRESULT ExtractMetaText(HENHMETAFILE emf, long x1, long y1, long x2, long y2, std::wstring* text) {
    return ForEachMetaText(emf, [&](const MetaText& t) {
        const RECT& b = t.Bounds;
        // Touching edges count as meeting: bounds ending at 50 meet a rectangle starting at 50.
        if (x1 != x2 && (b.bottom < y1 || b.top > y2 || b.right < x1 || b.left > x2)) return true;
        *text += t.Text;
        *text += L' ';
        return true;
    });
}
