/*
 * Keeps a table of numbered pens, each with current and default values side by side in one map
 * entry. AddPen sets both halves, SetPen changes only the current half, and RestorePen copies the
 * default half over it. Both getters go through GetPen, so they treat missing pens alike.
 */
#include "core/kq_pen_table.h"

#include "com/enum_snapshot.h"
#include "com/optional_out.h"
#include "com/unique_variant.h"

#include <vector>

STDMETHODIMP CKqPenTable::get__EnumPens(IUnknown** Enumerator) {
    if (Enumerator == nullptr) return S_OK;
    *Enumerator = nullptr;
    try {
        std::vector<com::UniqueVariant> items;
        items.reserve(pens_.size());
        for (const auto& [number, entry] : pens_) items.push_back(com::UniqueVariant::FromLong(number));
        return com::CreateEnumVariant(std::move(items), Enumerator);
    } catch (...) {
        return com::CaughtHr();
    }
}

// The flag current picks which half of the entry is read; the lookup and the failure values are
// the same for both.
HRESULT CKqPenTable::GetPen(long number, bool current, VARIANT* style, VARIANT* width, VARIANT* color) const {
    const auto found = pens_.find(number);
    if (found == pens_.end()) {
        // The outs are filled even on failure, so a caller that ignores the result reads -1 and
        // not a stale value.
        com::PutOutLong(style, -1);
        com::PutOutDouble(width, -1.0);
        com::PutOutLong(color, -1);
        return E_FAIL;
    }
    const PenEntry& pen = found->second;
    com::PutOutLong(style, current ? pen.Style : pen.DefaultStyle);
    com::PutOutDouble(width, current ? pen.Width : pen.DefaultWidth);
    com::PutOutLong(color, current ? pen.Color : pen.DefaultColor);
    return S_OK;
}

STDMETHODIMP CKqPenTable::GetCurrentPen(long PenNumber, VARIANT* Style, VARIANT* Width, VARIANT* Color) {
    return GetPen(PenNumber, true, Style, Width, Color);
}

STDMETHODIMP CKqPenTable::GetDefaultPen(long PenNumber, VARIANT* Style, VARIANT* Width, VARIANT* Color) {
    return GetPen(PenNumber, false, Style, Width, Color);
}

STDMETHODIMP CKqPenTable::AddPen(long PenNumber, long Style, double Width, long Color) {
    if (PenNumber < 0) return E_FAIL;
    if (pens_.count(PenNumber) != 0) return E_FAIL;
    try {
        // The values follow the field order of PenEntry, current before default for each pair, so
        // reordering those fields would mix them up without an error where the types match.
        pens_.emplace(PenNumber, PenEntry{Style, Style, Width, Width, Color, Color});
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqPenTable::SetPen(long PenNumber, long Style, double Width, long Color) {
    const auto set = [&](PenEntry& pen) {
        pen.Style = Style;
        pen.Width = Width;
        pen.Color = Color;
    };
    // AddPen refuses negative numbers, so -1 cannot also be the number of a real pen.
    if (PenNumber < 0) {
        for (auto& [number, pen] : pens_) set(pen);
        return S_OK;
    }
    const auto found = pens_.find(PenNumber);
    if (found == pens_.end()) return E_FAIL;
    set(found->second);
    return S_OK;
}

STDMETHODIMP CKqPenTable::RestorePen(long lPenNumber) {
    // The defaults are only read here, so restoring twice gives the same pen as restoring once.
    const auto restore = [](PenEntry& pen) {
        pen.Style = pen.DefaultStyle;
        pen.Width = pen.DefaultWidth;
        pen.Color = pen.DefaultColor;
    };
    if (lPenNumber < 0) {
        for (auto& [number, pen] : pens_) restore(pen);
        return S_OK;
    }
    const auto found = pens_.find(lPenNumber);
    if (found == pens_.end()) return E_FAIL;
    restore(found->second);
    return S_OK;
}

STDMETHODIMP CKqPenTable::get_PenCount(long* Count) {
    if (Count != nullptr) *Count = static_cast<long>(pens_.size());
    return S_OK;
}
