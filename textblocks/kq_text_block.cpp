/*
 * Collects texts, shapes and state changes in one ordered list, entries_, which Draw and Save
 * replay from first to last. While the list is built, measuring_ mirrors the font, pen, brush and
 * colour set so far, so a new text is measured with the state in force at its place, and extent_
 * grows to take in each text and shape. A state change therefore has to update the list and
 * measuring_ together or leave both alone, which is what AddRemaking is for. Update publishes the
 * extent; Appends may follow it, as Measuring can reopen the device context.
 */
#include "textblocks/kq_text_block.h"

#include "com/unique_variant.h"
#include "core/long_rect.h"
#include "core/save_attributes.h"
#include "core/text_search.h"
#include "scene/block_draw_entry.h"
#include "scene/block_outline.h"
#include "scene/draw_info_settings.h"
#include "textblocks/block_extent.h"
#include "textblocks/text_control.h"
#include "textblocks/text_shape.h"
#include "textblocks/text_string.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

using Microsoft::WRL::ComPtr;

namespace {

// The extent united with a text's box; an empty box changes nothing, an empty extent becomes
// the box.
void Unite(RECT& extent, const RECT& box) {
    if (!Normalized(box)) return;
    if (!Normalized(extent)) {
        extent = box;
        return;
    }
    // Each side moves outward on its own: (0, 0, 50, 10) united with (40, -5, 90, 8) gives (0, -5,
    // 90, 10).
    if (box.left < extent.left) extent.left = box.left;
    if (box.top < extent.top) extent.top = box.top;
    if (box.right > extent.right) extent.right = box.right;
    if (box.bottom > extent.bottom) extent.bottom = box.bottom;
}

COLORREF FromBytes(long red, long green, long blue) {
    // Only the low byte of each part counts, so 300 is taken as 44.
    return RGB(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue));
}

// A LOGFONTA's face name (up to its first zero byte within its 32 bytes) in the thread's ANSI
// code page, as at most 31 UTF-16 characters and the terminator.
void ConvertFaceName(const char (&name)[LF_FACESIZE], wchar_t (&out)[LF_FACESIZE]) {
    size_t bytes = 0;
    while (bytes < LF_FACESIZE && name[bytes] != 0) ++bytes;
    // Longer than out on purpose: MultiByteToWideChar fails when its buffer is too small and does
    // not cut the text, so a 32-character result has to fit here before it is cut to 31.
    wchar_t wide[LF_FACESIZE + 1] = {};
    // With an explicit byte count the result has no terminator, so one is added below. A count of
    // 0 is an error to MultiByteToWideChar, so an empty name skips the call. A failed conversion
    // also gives 0 and ends as an empty name.
    int count = bytes ? MultiByteToWideChar(CP_THREAD_ACP, 0, name, static_cast<int>(bytes), wide, LF_FACESIZE + 1) : 0;
    if (count < 0) count = 0;
    if (count > LF_FACESIZE - 1) count = LF_FACESIZE - 1;
    std::memcpy(out, wide, sizeof(wchar_t) * static_cast<size_t>(count));
    out[count] = 0;
}


}  // namespace

HRESULT CKqTextBlock::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_TEXT_BLOCK, L"KqTextBlock"));
    RETURN_IF_FAILED(PutHiddenBool(*this, L"DirectionX", true));
    RETURN_IF_FAILED(PutHiddenBool(*this, L"DirectionY", false));
    // A block without a measuring device context still works: the next Append that needs one
    // tries again.
    measuring_.Setup(nullptr, nullptr);
    return S_OK;
}

// True when there is a device context to measure with, opened again if need be. Calling it
// repeatedly costs nothing while the context is there.
bool CKqTextBlock::Measuring() noexcept {
    if (measuring_.Dc) return true;
    if (FAILED(measuring_.Reopen())) return false;
    // Alignment and justification are kept in this class, so a reopened device context has to be
    // given them again. Without this, texts appended after the reopening would be measured with
    // GDI's defaults.
    SetTextAlign(measuring_.Dc, alignment_);
    SetTextJustification(measuring_.Dc, break_extra_, break_count_);
    return true;
}

HRESULT CKqTextBlock::Add(CTextEntry* entry) noexcept {
    RETURN_IF_NULL_ALLOC(entry);
    // The entry is owned from here, so it is gone after any failure and callers must not touch it
    // then.
    std::unique_ptr<CTextEntry> owned(entry);
    // Status carries a failure out of the constructor; it is read before owned deletes the entry.
    if (FAILED(entry->Status)) return entry->Status;
    try {
        entries_.push_back(std::move(owned));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CKqTextBlock::AddText(CTextString* entry) noexcept {
    // The box is copied first because Add may delete the entry. A null entry gets the empty box,
    // and Add then reports it as E_OUTOFMEMORY.
    const RECT box = entry ? entry->Bounds : RECT{1, 1, -1, -1};
    RETURN_IF_FAILED(Add(entry));
    // Reached only when the text is in the list, so a refused text does not widen the extent.
    Unite(extent_, box);
    return S_OK;
}

void CKqTextBlock::Include(long x, long y) noexcept {
    if (!Normalized(extent_)) {
        // The first point (5, 7) makes the box (5, 7, 5, 7). Afterwards a point can lie beyond one
        // side at most in each direction, which is why the tests below are chained with else.
        extent_ = RECT{x, y, x, y};
        return;
    }
    if (x < extent_.left) {
        extent_.left = x;
    } else if (x >= extent_.right) {
        extent_.right = x;
    }
    if (y < extent_.top) {
        extent_.top = y;
    } else if (y >= extent_.bottom) {
        extent_.bottom = y;
    }
}

// The caller has already written the new value into measuring_ and passes undo to take it back. On
// success the entry is in the list and the GDI object matches it; on failure both are as before.
// The entry goes in ahead of the remake because adding can fail, while removing the last entry
// cannot.
template <class Undo>
HRESULT CKqTextBlock::AddRemaking(CTextEntry* control, bool (CTextDrawContext::*remake)(), Undo undo) noexcept {
    if (control == nullptr) {
        undo();
        return E_OUTOFMEMORY;
    }
    const HRESULT added = Add(control);
    if (FAILED(added)) {
        undo();
        return added;
    }
    // Without a device context the remake is not tried and the change is refused, so font, pen and
    // brush changes need one.
    if (Measuring() && (measuring_.*remake)()) return S_OK;
    // Nothing was appended since Add, so the last entry is the one just added.
    entries_.pop_back();
    undo();
    // The object that was in force before is put back, so the context matches the state again.
    (measuring_.*remake)();
    return E_FAIL;
}

STDMETHODIMP CKqTextBlock::IsEmpty(VARIANT_BOOL* Empty) {
    // A block that holds only state changes is not empty by this test, though its extent is, so
    // Draw and Save give S_FALSE for it.
    if (Empty) *Empty = entries_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKqTextBlock::Update() {
    if (PublishCropExtent(*this, extent_)) Fire_Update(static_cast<IKqTextBlock*>(this));
    // The event has been fired by now. A later Append that needs a device context gets one through
    // Measuring.
    measuring_.Restore();
    return S_OK;
}

STDMETHODIMP CKqTextBlock::AppendStandardText(long X, long Y, BSTR Text) {
    // The result is not tested: a missing device context does not by itself refuse the text.
    // AddText refuses it if the constructor leaves a failed Status.
    Measuring();
    return AddText(new (std::nothrow) CTextStandard(measuring_, X, Y, Text, Text ? SysStringLen(Text) : 0));
}

STDMETHODIMP CKqTextBlock::AppendSpacedText(long X, long Y, BSTR Text, long NoCharWidths, long* CharWidths) {
    Measuring();
    return AddText(new (std::nothrow)
                       CTextSpaced(measuring_, X, Y, Text, Text ? SysStringLen(Text) : 0, NoCharWidths, CharWidths));
}

STDMETHODIMP CKqTextBlock::AppendTabbedText(long X, long Y, BSTR Text, long TabOrigin, long NoTabStops,
                                            long* TabStops) {
    Measuring();
    return AddText(new (std::nothrow) CTextTabbed(measuring_, X, Y, Text, Text ? SysStringLen(Text) : 0, TabOrigin,
                                                  NoTabStops, TabStops));
}

STDMETHODIMP CKqTextBlock::AppendFontInfo(long Type, VARIANT Value) {
    RETURN_HR_IF(E_INVALIDARG, Type < 0 || Type > TC_FONT_FACE_NAME);
    com::UniqueVariant value;
    // Stricter than the table's method of the same name: a value that cannot be read, has the
    // wrong type or has a bad length is refused.
    RETURN_HR_IF(E_INVALIDARG, FAILED(com::UniqueVariant::CopyIndirect(Value, &value)));
    // A reference to the live font, so writing to it changes what later texts are measured with;
    // before is the copy that undo puts back.
    LOGFONTW& font = measuring_.LogFont;
    const LOGFONTW before = font;
    const auto undo = [&] { font = before; };
    if (Type == TC_FONT_FACE_NAME) {
        RETURN_HR_IF(E_INVALIDARG, value.Type() != VT_BSTR || value.Get().bstrVal == nullptr);
        const UINT length = SysStringLen(value.Get().bstrVal);
        RETURN_HR_IF(E_INVALIDARG, length < 1 || length > LF_FACESIZE - 1);
        CTextControl* control = CTextControl::NewFaceName(value.Get().bstrVal, length);
        // Tested before the font is changed, so no undo is needed on this path.
        RETURN_IF_NULL_ALLOC(control);
        std::memcpy(font.lfFaceName, value.Get().bstrVal, sizeof(wchar_t) * length);
        font.lfFaceName[length] = 0;
        const HRESULT hr = AddRemaking(control, &CTextDrawContext::SelectFont, undo);
        // AddRemaking gives E_FAIL when the font cannot be selected, and callers see that as a bad
        // argument; E_OUTOFMEMORY passes unchanged.
        return hr == E_FAIL ? E_INVALIDARG : hr;
    }
    long number = 0;
    switch (value.Type()) {
        case VT_I4: number = value.Get().lVal; break;
        case VT_I2: number = value.Get().iVal; break;
        case VT_UI1: number = value.Get().bVal; break;
        default: return E_INVALIDARG;
    }
    // Masked before the comparison below, or 257 would look different from a stored 1 and add an
    // entry that changes nothing.
    if (Type >= 5) number &= 0xFF;
    // An equal value adds no entry, but the font is still selected, so a font that cannot be used
    // is reported here too.
    if (number == FontInfoField(font, Type)) {
        return Measuring() && measuring_.SelectFont() ? S_OK : E_INVALIDARG;
    }
    // The field has to be written first, because SelectFont builds the font from
    // measuring_.LogFont.
    SetFontInfoField(font, Type, number);
    const HRESULT hr = AddRemaking(new (std::nothrow) CTextControl(Type, number), &CTextDrawContext::SelectFont, undo);
    return hr == E_FAIL ? E_INVALIDARG : hr;
}

STDMETHODIMP CKqTextBlock::AppendLogFont(long StructSize, BYTE* LogFont) {
    RETURN_HR_IF_NULL(E_POINTER, LogFont);
    LOGFONTW font{};
    // The size alone tells the two structures apart: 92 bytes for LOGFONTW and 60 for LOGFONTA.
    if (StructSize == sizeof(LOGFONTW)) {
        std::memcpy(&font, LogFont, sizeof font);
        font.lfFaceName[LF_FACESIZE - 1] = 0;
    } else if (StructSize == sizeof(LOGFONTA)) {
        LOGFONTA narrow;
        std::memcpy(&narrow, LogFont, sizeof narrow);
        // Both structures begin with the same five LONG and eight BYTE fields, 28 bytes in all, so
        // only the face name needs converting.
        std::memcpy(&font, &narrow, offsetof(LOGFONTA, lfFaceName));
        ConvertFaceName(narrow.lfFaceName, font.lfFaceName);
    } else {
        return E_INVALIDARG;
    }
    CTextControl* control = CTextControl::NewLogFont(font);
    RETURN_IF_NULL_ALLOC(control);
    const LOGFONTW before = measuring_.LogFont;
    // Set after the last check that returns without undo. The font is not compared with the
    // current one, so an equal one adds an entry as well.
    measuring_.LogFont = font;
    return AddRemaking(control, &CTextDrawContext::SelectFont, [&] { measuring_.LogFont = before; });
}

HRESULT CKqTextBlock::TextColor(COLORREF color) noexcept {
    // A colour already in force adds no entry. The state is changed only after Add succeeded, and
    // as a text colour has no GDI object to remake, no undo is needed.
    if (color == measuring_.TextColor) return S_OK;
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextControl(TC_TEXT_COLOR, static_cast<long>(color))));
    measuring_.TextColor = color;
    return S_OK;
}

// The top byte is cleared before the comparison, so 0x01000000 counts as black.
STDMETHODIMP CKqTextBlock::AppendTextColor1(long Color) { return TextColor(static_cast<COLORREF>(Color) & 0xFFFFFF); }

STDMETHODIMP CKqTextBlock::AppendTextColor2(long Red, long Green, long Blue) {
    return TextColor(FromBytes(Red, Green, Blue));
}

STDMETHODIMP CKqTextBlock::AppendTextAlignment(long Alignment) {
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextControl(TC_TEXT_ALIGNMENT, Alignment)));
    alignment_ = static_cast<UINT>(Alignment);
    // Without a device context the value waits in alignment_ until Measuring applies it. An equal
    // alignment is not filtered out and adds another entry.
    if (measuring_.Dc) SetTextAlign(measuring_.Dc, alignment_);
    return S_OK;
}

STDMETHODIMP CKqTextBlock::AppendTextJustification(long BreakExtra, long BreakCount) {
    RETURN_IF_FAILED(Add(CTextControl::NewJustification(BreakExtra, BreakCount)));
    // Kept for Measuring in the same way, and only once the entry is in the list.
    break_extra_ = BreakExtra;
    break_count_ = BreakCount;
    if (measuring_.Dc) SetTextJustification(measuring_.Dc, BreakExtra, BreakCount);
    return S_OK;
}

HRESULT CKqTextBlock::DrawColor(COLORREF color) noexcept {
    LOGPEN& pen = measuring_.LogPen;
    if (color == pen.lopnColor) return S_OK;
    const COLORREF before = pen.lopnColor;
    // A GDI pen cannot be recoloured, so the new colour goes into the LOGPEN and SelectPen makes
    // another pen from it.
    pen.lopnColor = color;
    return AddRemaking(new (std::nothrow) CTextControl(TC_DRAW_COLOR, static_cast<long>(color)),
                       &CTextDrawContext::SelectPen, [&] { pen.lopnColor = before; });
}

HRESULT CKqTextBlock::FillColor(COLORREF color) noexcept {
    LOGBRUSH& brush = measuring_.LogBrush;
    if (color == brush.lbColor) return S_OK;
    const COLORREF before = brush.lbColor;
    // Same order as in DrawColor: change the description, then let AddRemaking make the brush or
    // put the old colour back.
    brush.lbColor = color;
    return AddRemaking(new (std::nothrow) CTextControl(TC_FILL_COLOR, static_cast<long>(color)),
                       &CTextDrawContext::SelectBrush, [&] { brush.lbColor = before; });
}

STDMETHODIMP CKqTextBlock::AppendDrawColor1(long Red, long Green, long Blue) {
    return DrawColor(FromBytes(Red, Green, Blue));
}

STDMETHODIMP CKqTextBlock::AppendDrawColor2(long Color) { return DrawColor(static_cast<COLORREF>(Color) & 0xFFFFFF); }

STDMETHODIMP CKqTextBlock::AppendFillColor1(long Red, long Green, long Blue) {
    return FillColor(FromBytes(Red, Green, Blue));
}

STDMETHODIMP CKqTextBlock::AppendFillColor2(long Color) { return FillColor(static_cast<COLORREF>(Color) & 0xFFFFFF); }

STDMETHODIMP CKqTextBlock::AppendLineStyle(long LineStyle) {
    // Negative styles are refused before the cast, which would turn -1 into 4294967295. An equal
    // style gives E_FAIL, where an equal colour gives S_OK.
    RETURN_HR_IF(E_INVALIDARG, LineStyle < 0);
    LOGPEN& pen = measuring_.LogPen;
    RETURN_HR_IF(E_FAIL, static_cast<UINT>(LineStyle) == pen.lopnStyle);
    const UINT before = pen.lopnStyle;
    pen.lopnStyle = static_cast<UINT>(LineStyle);
    return AddRemaking(new (std::nothrow) CTextControl(TC_LINE_STYLE, LineStyle), &CTextDrawContext::SelectPen,
                       [&] { pen.lopnStyle = before; });
}

STDMETHODIMP CKqTextBlock::AppendLineWidth(long LineWidth) {
    RETURN_HR_IF(E_INVALIDARG, LineWidth < 0);
    LOGPEN& pen = measuring_.LogPen;
    // LOGPEN keeps its width in the x of a POINT. A width of 0 is accepted, and AppendLine then
    // adds no margin for it.
    RETURN_HR_IF(E_FAIL, LineWidth == pen.lopnWidth.x);
    const LONG before = pen.lopnWidth.x;
    pen.lopnWidth.x = LineWidth;
    return AddRemaking(new (std::nothrow) CTextControl(TC_LINE_WIDTH, LineWidth), &CTextDrawContext::SelectPen,
                       [&] { pen.lopnWidth.x = before; });
}

STDMETHODIMP CKqTextBlock::AppendPoint(long X, long Y) {
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextPoint(X, Y)));
    Include(X, Y);
    return S_OK;
}

STDMETHODIMP CKqTextBlock::AppendLine(long x1, long y1, long x2, long y2) {
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextLine(x1, y1, x2, y2)));
    // The width in force at this moment counts; a later AppendLineWidth does not change the extent
    // of lines already added.
    const long w = measuring_.LogPen.lopnWidth.x;
    if (w == 0) {
        Include(x1, y1);
        Include(x2, y2);
    } else {
        // A line from (50, 20) to (10, 20) with width 5 has h = 2 and includes (8, 18) and (52,
        // 22). The minimum and maximum are needed because the ends may come in either order, and
        // taking h from the wrong end would shrink the box.
        const long h = w / 2;
        Include(std::min(x1, x2) - h, std::min(y1, y2) - h);
        Include(std::max(x1, x2) + h, std::max(y1, y2) + h);
    }
    return S_OK;
}

STDMETHODIMP CKqTextBlock::AppendRectangle(long x1, long y1, long x2, long y2, VARIANT_BOOL Filled) {
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextRectangle(x1, y1, x2, y2, Filled)));
    // Two opposite corners are enough, in either order, since Include moves each side on its own.
    Include(x1, y1);
    Include(x2, y2);
    return S_OK;
}

STDMETHODIMP CKqTextBlock::AppendRoundedRectangle(long x1, long y1, long x2, long y2, long RadiusX, long RadiusY,
                                                  VARIANT_BOOL Filled) {
    RETURN_IF_FAILED(Add(new (std::nothrow) CTextRoundedRectangle(x1, y1, x2, y2, RadiusX, RadiusY, Filled)));
    Include(x1, y1);
    Include(x2, y2);
    return S_OK;
}

STDMETHODIMP CKqTextBlock::Draw(IDispatch* DrawInfo) {
    try {
        BlockDrawEntry entry(*this, static_cast<IKqTextBlock*>(this));
        if (!entry.Visible() || !Normalized(extent_)) return S_FALSE;
        DrawInfoSettings settings;
        RETURN_IF_FAILED(settings.Read(*this, DrawInfo));
        if (!entry.Enter(settings, -1)) return S_OK;
        CTextDrawContext context;
        RETURN_IF_FAILED(context.Setup(settings.Descriptor.Get(), settings.Hdc));
        // Here the outline of the extent takes the place of the entries, and S_FALSE tells the
        // caller that they were not drawn.
        if (!context.Simple) {
            DrawBlockOutline(context.Dc, settings.Descriptor.Get(), extent_);
            return S_FALSE;
        }
        // One context runs through the whole list, and a state change acts on the entries behind
        // it. Skipping or reordering entries, for example to leave out hidden ones, must still let
        // the state changes run.
        for (const auto& e : entries_) e->Draw(context);
        context.Restore();
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqTextBlock::Save(IUnknown* SaveObject) {
    ComPtr<IKqTextBlockSaveSink> sink;
    const HRESULT opened = OpenBlockSave(*this, SaveObject, sink);
    // S_FALSE for an invisible block has to stop here too, so the test is not FAILED.
    if (opened != S_OK) return opened;
    if (!Normalized(extent_)) return S_FALSE;
    try {
        RETURN_IF_FAILED(PutUnicodeAndVisibleAttributes(*this, sink.Get()));
    } catch (...) {
        return com::CaughtHr();
    }
    // The first entry that fails ends the save, and the sink gets no Finish.
    for (const auto& e : entries_) RETURN_IF_FAILED(e->SaveToTextSink(sink.Get()));
    return sink->Finish();
}

STDMETHODIMP CKqTextBlock::TextSearch(IDispatch* SearchParams, IDispatch* SearchResult) {
    TextSearchResult found;
    RETURN_IF_FAILED(found.Attach(SearchResult));
    try {
        TextSearchParams search;
        search.Read(SearchParams, *this);
        TextMatcher<wchar_t> matcher = search.Matcher();
        const size_t pattern_length = search.Pattern.Get() ? SysStringLen(search.Pattern.Get()) : 0;
        for (const auto& e : entries_) {
            BSTR raw = nullptr;
            if (FAILED(e->GetText(&raw))) continue;
            const com::UniqueBstr text(raw);
            // Matches has to run before Position is read below, as the matcher keeps the place of
            // its latest match. Entries that SearchResult holds already are skipped, so repeated
            // calls step through the matches.
            if (!matcher.Matches(BstrView(text.Get())) || found.Holds(e->Key)) continue;
            long l = 1, t = 1, r = -1, b = -1;
            e->GetBounds(&l, &t, &r, &b);
            const auto* spaced = dynamic_cast<const CTextSpaced*>(e.get());
            const size_t at = matcher.Position();
            // The box can be narrowed to the match only when the pattern has a fixed length and a
            // known place, and the entry has a width for each matched character. The last test
            // also keeps both loops below inside CharWidths.
            if (!matcher.Wildcard() && at != std::wstring_view::npos && spaced && spaced->CharWidths &&
                at + pattern_length <= static_cast<size_t>(spaced->CharWidthCount)) {
                // With the entry's left edge at 100, widths of 10, a match at 2 and a pattern of 3
                // characters, l becomes 120 and r 150. Top and bottom stay those of the entry.
                for (size_t i = 0; i < at; ++i) l += spaced->CharWidths[i];
                r = l;
                for (size_t i = at; i < at + pattern_length; ++i) r += spaced->CharWidths[i];
            }
            return found.Record(e->Key, l, t, r, b);
        }
        return E_FAIL;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CKqTextBlock::AppendTexts(long x1, long y1, long x2, long y2, bool whole, BSTR* pText) {
    RETURN_HR_IF_NULL(E_POINTER, pText);
    try {
        CLongRect query(x1, y1, x2, y2);
        // Lets the caller give the two corners in any order.
        query.Normalize();
        std::wstring joined;
        bool any = false;
        for (const auto& e : entries_) {
            // A text that meets the rectangle is taken whole and not cut at its edges. With whole
            // set, the rectangle is not consulted.
            if (!whole && !TextMeetsRect(*e, query.left, query.top, query.right, query.bottom)) continue;
            // With |= the call is made for each entry that gets here; || would stop appending once
            // one text was found.
            any |= AppendTextTo(*e, &joined);
        }
        RETURN_HR_IF(E_FAIL, !any);
        return HandOutText(joined, pText);
    } catch (...) {
        return com::CaughtHr();
    }
}

// The zeros only fill the parameters, since whole is true.
STDMETHODIMP CKqTextBlock::TextExtract(BSTR* pText) { return AppendTexts(0, 0, 0, 0, true, pText); }

STDMETHODIMP CKqTextBlock::TextExtractRect(long x1, long y1, long x2, long y2, BSTR* pText) {
    return AppendTexts(x1, y1, x2, y2, false, pText);
}
