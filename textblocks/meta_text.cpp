#include "textblocks/meta_text.h"

#include "textblocks/metafile_records.h"

#include <cstring>

namespace {

struct Walk {
    const std::function<bool(const MetaText&)>* visit;
    MetaText text;
};

int CALLBACK OnRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    Walk& walk = *reinterpret_cast<Walk*>(data);
    EmfTextRecord r;
    if (!ReadEmfTextRecord(reinterpret_cast<const uint8_t*>(record), record->nSize, &r)) return 1;
    std::wstring& text = walk.text.Text;
    if (r.Wide) {
        text.resize(r.Chars);
        std::memcpy(text.data(), r.Text, static_cast<size_t>(r.Chars) * 2);
    } else {
        const char* bytes = reinterpret_cast<const char*>(r.Text);
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(r.Chars), nullptr, 0);
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(r.Chars), text.data(), n);
    }
    walk.text.Bounds = RECT{r.Left, r.Top, r.Right, r.Bottom};
    return (*walk.visit)(walk.text) ? 1 : 0;
}

}  // namespace

void ForEachMetaText(HENHMETAFILE emf, const std::function<bool(const MetaText&)>& visit) {
    if (emf == nullptr) return;
    Walk walk{&visit, {}};
    EnumEnhMetaFile(nullptr, emf, &OnRecord, &walk, nullptr);
}

std::wstring ExtractMetaText(HENHMETAFILE emf, long x1, long y1, long x2, long y2) {
    std::wstring joined;
    ForEachMetaText(emf, [&](const MetaText& t) {
        const RECT& b = t.Bounds;
        if (x1 != x2 && (b.bottom < y1 || b.top > y2 || b.right < x1 || b.left > x2)) return true;
        joined += t.Text;
        joined += L' ';
        return true;
    });
    return joined;
}
