// The text entries: a text placed at a point and drawn with TextOutW (CTextStandard),
// ExtTextOutW with its own character widths (CTextSpaced) or TabbedTextOutW with tab stops
// (CTextTabbed). Construction copies the text and the arrays and measures the entry in the
// context when it has a device context; an entry measured nowhere keeps the empty bounds
// (1, 1, -1, -1). Status is E_OUTOFMEMORY when a copy could not be had; such an entry draws
// nothing and saves as E_UNEXPECTED.
#pragma once

#include "com/unique_bstr.h"
#include "textblocks/text_entry.h"

#include <memory>

// What the three kinds share: the text, its point and its measured box.
class CTextString : public CTextEntry {
public:
    void Draw(CTextDrawContext& context) override;
    void DrawInCell(CTextDrawContext& context, long x, long y, bool remake_font) override;
    // A copy of the same byte length, or a null string for an entry without text. S_OK.
    HRESULT GetText(BSTR* text) override;
    // Every kind answers with its measured box.
    HRESULT GetBounds(long* left, long* top, long* right, long* bottom) override;

    BSTR Text() const noexcept { return text_.Get(); }
    UINT Length() const noexcept { return text_.Get() ? SysStringLen(text_.Get()) : 0; }

    const POINT Position;
    RECT Bounds{1, 1, -1, -1};

protected:
    CTextString(long x, long y, const wchar_t* text, UINT length) noexcept;
    // Measures with the tab stops given (none for standard and spaced text); width, when not
    // negative, is the kept widths' sum in place of the measured extent.
    void Measure(CTextDrawContext& context, int tab_count, const long* tabs, long long width);
    // Draws the text at the device point.
    virtual void Output(CTextDrawContext& context, int x, int y) = 0;

private:
    void DrawAt(CTextDrawContext& context, long x, long y);

    com::UniqueBstr text_;
};

class CTextStandard : public CTextString {
public:
    CTextStandard(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length) noexcept;
    HRESULT SaveToTableSink(TextCellSink& sink, long column, long row) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;

protected:
    void Output(CTextDrawContext& context, int x, int y) override;
};

class CTextSpaced : public CTextString {
public:
    // The widths are kept when count is above 0 and not below the text's length and widths is
    // given: as many as the text has characters, which CharWidthCount then is. Otherwise none
    // are kept and CharWidthCount is 0.
    CTextSpaced(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length, long count,
                const long* widths) noexcept;
    HRESULT SaveToTableSink(TextCellSink& sink, long column, long row) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;

    long CharWidthCount = 0;
    std::unique_ptr<long[]> CharWidths;

protected:
    void Output(CTextDrawContext& context, int x, int y) override;
};

class CTextTabbed : public CTextString {
public:
    // The tab stops are kept when count is above 0 and stops is given.
    CTextTabbed(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length, long origin,
                long count, const long* stops) noexcept;
    HRESULT SaveToTableSink(TextCellSink& sink, long column, long row) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;

    const long TabOrigin;
    long TabStopCount = 0;
    std::unique_ptr<long[]> TabStops;

protected:
    void Output(CTextDrawContext& context, int x, int y) override;
};

// Whether an entry's measured box overlaps the normalized query rectangle with a positive
// width and height. An entry without bounds, or with the empty bounds of an entry that was not
// measured, meets no rectangle.
bool TextMeetsRect(CTextEntry& entry, long left, long top, long right, long bottom);

// Scales widths or tab stops by scale with an error carry, so that rounding errors do not add
// up along a line: a running sum grows by each value × scale, the output is its truncation and
// the sum keeps only its fractional remainder.
void ScaleWithCarry(const long* values, long count, double scale, INT* out) noexcept;
