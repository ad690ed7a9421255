/*
 * Gives each entry its key and the fallback behaviour: drawing does nothing, while saving, text
 * and bounds answer E_NOTIMPL, which AppendTextTo turns into false.
 */
#include "textblocks/text_entry.h"

#include "com/unique_bstr.h"
#include "core/text_search.h"

#include <climits>

namespace {

// The process's entries are keyed in creation order; the system serves one thread at a time.
long NextKey() noexcept {
    static long last = 0;
    // Wraps to 1 before the increment could overflow, which also keeps 0 out of the keys.
    last = last == LONG_MAX ? 1 : last + 1;
    return last;
}

}  // namespace

CTextEntry::CTextEntry() noexcept : Key(NextKey()) {}

void CTextEntry::DrawInCell(CTextDrawContext&, long, long, bool) {}

void CTextEntry::Draw(CTextDrawContext&) {}

HRESULT CTextEntry::SaveToTableSink(TextCellSink&, long, long) { return E_NOTIMPL; }

HRESULT CTextEntry::SaveToTextSink(IKqTextBlockSaveSink*) { return E_NOTIMPL; }

HRESULT CTextEntry::GetText(BSTR*) { return E_NOTIMPL; }

bool AppendTextTo(CTextEntry& entry, std::wstring* joined) {
    BSTR raw = nullptr;
    if (FAILED(entry.GetText(&raw))) return false;
    // Takes over the string, so it is freed even when appending throws.
    const com::UniqueBstr text(raw);
    *joined += BstrView(text.Get());
    *joined += L' ';
    return true;
}

HRESULT CTextEntry::GetBounds(long*, long*, long*, long*) { return E_NOTIMPL; }
