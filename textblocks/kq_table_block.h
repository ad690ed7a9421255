// KqTableBlock: a table that a load filter builds through IKqTableBlockNative: rows and columns
// at cumulative positions, merged ranges, hidden ranges, borders, backgrounds, text styles on
// the table, row, column and cell levels, and cells holding text entries (text_entry.h). The
// block draws it with GDI in layers (grid, backgrounds, borders, texts; table_draw.cpp),
// extracts and searches its texts and replays it into IKqTableBlockSaveSink.
//
// Cell entries are made with a context that the block never sets up, so they are never
// measured: a spaced cell text reports the empty box (1, 1, -1, -1). Hidden ranges are kept
// and saved; drawing, search and extraction take no notice of them.
#pragma once

#include "core/node_bases.h"
#include "textblocks/table_storage.h"
#include "textblocks/text_draw_context.h"

class CKqTableBlock : public LeafNode<CKqTableBlock, IKqTableBlock, IKqTableBlockNative> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();

    // S_FALSE when "Visible" is FALSE or there is no storage; E_INVALIDARG for a DrawInfo
    // without IKqDescriptorNative or "HDC"; S_OK when DrawInfo is clipped to nothing.
    STDMETHOD(Draw)(IDispatch* DrawInfo) override;
    // VARIANT_FALSE whatever the content; a null pointer is not written. S_OK.
    STDMETHOD(IsEmpty)(VARIANT_BOOL* Empty) override;
    // E_INVALIDARG without IKqTableBlockSaveSink; S_FALSE when not visible or without storage;
    // else the first failing call's result, or Finish's.
    STDMETHOD(Save)(IUnknown* SaveObject) override;

    // --- IKqTableBlockNative ---
    // With storage: CropMinX, CropMaxX, CropMinY, CropMaxY (VT_R8, protected, forced), then
    // Update fired. S_OK.
    STDMETHOD(Update)() override;
    // E_INVALIDARG for counts or sizes out of range and for totals that leave the 32-bit range,
    // E_POINTER for a null array, E_FAIL when made already, E_OUTOFMEMORY; every refusal leaves
    // the block empty.
    STDMETHOD(CreateTableStorage1)(long NoColumns, long ColWidth, long NoRows, long RowHeight) override;
    STDMETHOD(CreateTableStorage2)(long NoColumns, long* ColWidths, long NoRows, long* RowHeights) override;
    // Cells and ranges outside the table give E_INVALIDARG and change nothing.
    STDMETHOD(HiddenRows)(long RowNo1, long RowNo2) override;
    STDMETHOD(HiddenColumns)(long ColNo1, long ColNo2) override;
    // E_INVALIDARG for a single cell as well.
    STDMETHOD(MergeCells)(long ColNo1, long RowNo1, long ColNo2, long RowNo2) override;
    STDMETHOD(SetBorder1)
    (long lColNo1, long lRowNo1, long lColNo2, long lRowNo2, long lBorder, long eStyle, long lWidth,
     long lColor) override;
    // E_NOTIMPL.
    STDMETHOD(SetBorder2)
    (long lColNo1, long lRowNo1, long lColNo2, long lRowNo2, long lBorder, long eStyle, long lWidth, long lRed,
     long lGreen, long lBlue) override;
    // S_FALSE, nothing kept, for KQ_PATTERN_HOLLOW.
    STDMETHOD(SetBackground1)
    (long ColNo1, long RowNo1, long ColNo2, long RowNo2, long BackColor, long PatternColor, long Pattern) override;
    // Checks the range only.
    STDMETHOD(SetBackground2)
    (long ColNo1, long RowNo1, long ColNo2, long RowNo2, long BackRed, long BackGreen, long BackBlue, long PatternRed,
     long PatternGreen, long PatternBlue, long Pattern) override;
    // Style calls store on the table, on whole rows, on whole columns or on each cell, as the
    // range covers them. SetLogFont takes a 92-byte LOGFONTW only.
    STDMETHOD(SetLogFont)(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long StructSize, BYTE* LogFont) override;
    STDMETHOD(SetTextColor1)(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Color) override;
    STDMETHOD(SetTextColor2)
    (long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Red, long Green, long Blue) override;
    STDMETHOD(SetTextAlignment)(long ColNo1, long RowNo1, long ColNo2, long RowNo2, long Alignment) override;
    // Checks the cell only.
    STDMETHOD(AppendMetaData)(long ColNo, long RowNo, BSTR Tag, VARIANT Data) override;
    // Every Append adds to the end of the cell's list, whatever came before. Text positions are
    // relative to the cell's top-left corner. S_OK; E_OUTOFMEMORY or the entry's failure with
    // nothing added.
    STDMETHOD(AppendStandardText)(long ColNo, long RowNo, long X, long Y, BSTR Text) override;
    STDMETHOD(AppendSpacedText)
    (long ColNo, long RowNo, long X, long Y, BSTR Text, long NoCharWidths, long* CharWidths) override;
    STDMETHOD(AppendTabbedText)
    (long ColNo, long RowNo, long X, long Y, BSTR Text, long TabOrigin, long NoTabStops, long* TabStops) override;
    // Types 0 to 12 with VT_I2, VT_I4 or VT_UI1 (by reference too), type 13 with a face name of
    // 1 to 31 characters; anything else adds nothing and still gives S_OK.
    STDMETHOD(AppendFontInfo)(long ColNo, long RowNo, long Type, VARIANT Value) override;
    // E_POINTER; E_INVALIDARG for a size other than 92.
    STDMETHOD(AppendLogFont)(long ColNo, long RowNo, long StructSize, BYTE* LogFont) override;
    STDMETHOD(AppendTextColor1)(long ColNo, long RowNo, long Color) override;
    STDMETHOD(AppendTextColor2)(long ColNo, long RowNo, long Red, long Green, long Blue) override;
    STDMETHOD(AppendTextAlignment)(long ColNo, long RowNo, long Alignment) override;
    STDMETHOD(AppendTextJustification)(long ColNo, long RowNo, long BreakExtra, long BreakCount) override;
    // Row by row, in each row by column: the next entry whose text holds the pattern literally
    // ("*" and "?" included) or, with MatchWord, has it as a word, and that SearchResult does
    // not hold yet. E_FAIL when none or without rows.
    STDMETHOD(TextSearch)(IDispatch* SearchParams, IDispatch* SearchResult) override;
    // Every cell text in that order, each followed by a space; E_FAIL (pText untouched) when
    // there is none or no row; E_POINTER.
    STDMETHOD(TextExtract)(BSTR* pText) override;
    // E_NOTIMPL.
    STDMETHOD(TextExtractRect)(long x1, long y1, long x2, long y2, BSTR* pText) override;

    const RECT& Extent() const noexcept { return extent_; }
    const CTableStorage& Storage() const noexcept { return storage_; }

private:
    HRESULT Created(TableResult result) noexcept;
    // Resolves the range and stores through set on every style level it chooses.
    template <class Set>
    HRESULT SetStyle(long c1, long r1, long c2, long r2, Set set) noexcept;
    // Takes the entry into the cell's list: E_OUTOFMEMORY for none or when the list cannot grow,
    // the entry's failed Status (the entry deleted); S_OK.
    HRESULT Add(long column, long row, CTextEntry* entry) noexcept;

    CTextDrawContext context_;
    RECT extent_{1, 1, -1, -1};
    CTableStorage storage_;
};
