// KqTextBlock: a page of formatted text as a display list (text_entry.h) that a load filter
// fills through IKqTextBlockNative: texts at positions, font, colour and pen changes, and a few
// shapes. The block draws them with GDI text output, extracts and searches their text, and
// replays them into IKqTextBlockSaveSink.
//
// The measuring context holds the block's current state (text colour, font, pen, brush,
// alignment and justification) and measures each new text, which grows the extent. Update
// frees its memory device context; the next Append that needs one makes it again with the
// state kept, so a block filled after Update goes on measuring.
//
// The state Appends report a failure only when they added nothing: a pen, brush or font that
// cannot be made takes its control back and restores the state before the call.
#pragma once

#include "core/node_bases.h"
#include "textblocks/text_draw_context.h"
#include "textblocks/text_entry.h"
#include "textblocks/text_string.h"

#include <memory>
#include <vector>

class CKqTextBlock : public LeafNode<CKqTextBlock, IKqTextBlock, IKqTextBlockNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();

    // S_FALSE, nothing drawn, when "Visible" is FALSE or the extent is empty, and after the red
    // outline of the extent under a rotated or projected DrawInfo; E_INVALIDARG for a DrawInfo
    // without IKqDescriptorNative or "HDC"; S_OK when DrawInfo is clipped to nothing.
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_TRUE when the block holds no entry; a null pointer is not written. S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // E_INVALIDARG without IKqTextBlockSaveSink; S_FALSE when not visible or empty; else
    // "Unicode", the visible attributes, every entry (the first failure ends the save) and
    // Finish's result.
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqTextBlockNative ---
    // With a normalized extent: CropMinX, CropMaxX, CropMinY, CropMaxY (VT_R8, protected,
    // forced), then Update fired. Always frees the measuring device context. S_OK.
    STDMETHOD(Update)() override;
    // S_OK; E_OUTOFMEMORY with nothing added.
    STDMETHOD(AppendStandardText)(long X, long Y, BSTR Text) override;
    STDMETHOD(AppendSpacedText)(long X, long Y, BSTR Text, long NoCharWidths, long* CharWidths) override;
    STDMETHOD(AppendTabbedText)(long X, long Y, BSTR Text, long TabOrigin, long NoTabStops, long* TabStops) override;
    // Types 0 to 12 take VT_I2, VT_I4 or VT_UI1 (by reference too) and add a control only for a
    // changed field; type 13 takes a face name of 1 to 31 characters and always adds one.
    // E_INVALIDARG for another type or value, and when the font cannot be made.
    STDMETHOD(AppendFontInfo)(long Type, VARIANT Value) override;
    // StructSize 92 (LOGFONTW) or 60 (LOGFONTA, its face name converted from the ANSI code
    // page). E_POINTER, E_INVALIDARG, E_FAIL when the font cannot be made.
    STDMETHOD(AppendLogFont)(long StructSize, BYTE* LogFont) override;
    // An unchanged colour adds nothing. S_OK; E_OUTOFMEMORY.
    STDMETHOD(AppendTextColor1)(long Color) override;
    STDMETHOD(AppendTextColor2)(long Red, long Green, long Blue) override;
    // Always added. S_OK; E_OUTOFMEMORY.
    STDMETHOD(AppendTextAlignment)(long Alignment) override;
    STDMETHOD(AppendTextJustification)(long BreakExtra, long BreakCount) override;
    // An unchanged colour adds nothing and gives S_OK; E_FAIL when the pen or brush cannot be
    // made.
    STDMETHOD(AppendDrawColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendDrawColor2)(long Color) override;
    STDMETHOD(AppendFillColor1)(long Red, long Green, long Blue) override;
    STDMETHOD(AppendFillColor2)(long Color) override;
    // E_INVALIDARG below 0; E_FAIL, nothing added, for the current value or a pen that cannot
    // be made.
    STDMETHOD(AppendLineStyle)(long LineStyle) override;
    STDMETHOD(AppendLineWidth)(long LineWidth) override;
    STDMETHOD(AppendPoint)(long X, long Y) override;
    STDMETHOD(AppendLine)(long x1, long y1, long x2, long y2) override;
    STDMETHOD(AppendRectangle)(long x1, long y1, long x2, long y2, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendRoundedRectangle)(long x1, long y1, long x2, long y2, long RadiusX, long RadiusY,
                                      VARIANT_BOOL Filled) override;
    // The next text entry that matches and that SearchResult does not hold yet: S_OK with its
    // box; E_FAIL when none; E_POINTER for a null result, E_NOINTERFACE for one without a bag.
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override;
    // Every text, each followed by a space. E_FAIL (pText untouched) when no entry has text;
    // E_POINTER for a null out.
    STDMETHOD(TextExtract)(BSTR* pText) override;
    // The texts whose measured box overlaps the rectangle; an unmeasured text has no box and
    // is never met. Results as for TextExtract.
    STDMETHOD(TextExtractRect)(long x1, long y1, long x2, long y2, BSTR* pText) override;

    const RECT& Extent() const noexcept { return extent_; }
    const std::vector<std::unique_ptr<CTextEntry>>& Entries() const noexcept { return entries_; }
    const CTextDrawContext& MeasuringContext() const noexcept { return measuring_; }
    // For tests, which put the context into states in which GDI cannot make an object.
    CTextDrawContext& MeasuringContext() noexcept { return measuring_; }

private:
    // The measuring device context, made again after Update with the current state.
    bool Measuring() noexcept;
    // Takes the entry into the list: E_OUTOFMEMORY for none or when the list cannot grow, the
    // entry's failed Status (the entry deleted); S_OK.
    HRESULT Add(CTextEntry* entry) noexcept;
    // Add, then the extent grows by the text's measured box.
    HRESULT AddText(CTextString* entry) noexcept;
    void Include(long x, long y) noexcept;
    // A pen, brush or font control: added, then the object re-made; when that fails the control
    // is taken back and undo puts the state back.
    template <class Undo>
    HRESULT AddRemaking(CTextEntry* control, bool (CTextDrawContext::*remake)(), Undo undo) noexcept;
    HRESULT DrawColor(COLORREF color) noexcept;
    HRESULT FillColor(COLORREF color) noexcept;
    HRESULT TextColor(COLORREF color) noexcept;
    HRESULT AppendTexts(long x1, long y1, long x2, long y2, bool whole, BSTR* pText);

    CTextDrawContext measuring_;
    RECT extent_{1, 1, -1, -1};
    UINT alignment_ = TA_BASELINE;
    long break_extra_ = 0;
    long break_count_ = 0;
    std::vector<std::unique_ptr<CTextEntry>> entries_;
};
