// CTextEntry: one entry of a text block's display list or of a table cell's: a text placed at a
// point (text_string.h), a state change for the entries after it (text_control.h) or a simple
// shape (text_shape.h, text blocks only). Entries draw through a CTextDrawContext, give their
// text and bounds, and replay themselves into a text block's save sink or a table's cell
// operations. They are internal: no interface of the type library exposes them, and they do
// not change after construction.
#pragma once

#include "morvelane.h"
#include "textblocks/text_draw_context.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

// The kinds of control entry; 0 to 13 are the values of KQ_FONT_INFO.
enum TextControlType : long {
    TC_FONT_HEIGHT = 0,
    TC_FONT_FACE_NAME = 13,
    TC_TEXT_COLOR = 14,
    TC_LOGFONT = 15,
    TC_TEXT_ALIGNMENT = 16,
    TC_TEXT_JUSTIFICATION = 17,
    TC_DRAW_COLOR = 18,
    TC_FILL_COLOR = 19,
    TC_LINE_STYLE = 20,
    TC_LINE_WIDTH = 21,
};

// The cell operations of a table block's save sink that cell entries replay into, column and
// row first, with the arguments of the table block's native operations of the same names. The
// table's save adapts its sink to this.
class TextCellSink {
public:
    virtual HRESULT AppendFontInfo(long ColNo, long RowNo, long Type, VARIANT Value) = 0;
    virtual HRESULT AppendLogFont(long ColNo, long RowNo, long StructSize, BYTE* LogFont) = 0;
    virtual HRESULT AppendTextAlignment(long ColNo, long RowNo, long Alignment) = 0;
    virtual HRESULT AppendTextColor1(long ColNo, long RowNo, long Color) = 0;
    virtual HRESULT AppendTextJustification(long ColNo, long RowNo, long BreakExtra, long BreakCount) = 0;
    virtual HRESULT AppendStandardText(long ColNo, long RowNo, long X, long Y, BSTR Text) = 0;
    virtual HRESULT AppendSpacedText(long ColNo, long RowNo, long X, long Y, BSTR Text, long NoCharWidths,
                                     long* CharWidths) = 0;
    virtual HRESULT AppendTabbedText(long ColNo, long RowNo, long X, long Y, BSTR Text, long TabOrigin,
                                     long NoTabStops, long* TabStops) = 0;

protected:
    ~TextCellSink() = default;
};

class CTextEntry {
public:
    CTextEntry() noexcept;
    CTextEntry(const CTextEntry&) = delete;
    CTextEntry& operator=(const CTextEntry&) = delete;
    virtual ~CTextEntry() = default;

    // Applies or draws the entry in a table cell whose corner is (x, y); remake_font re-makes
    // the context's font first. Nothing by default.
    virtual void DrawInCell(CTextDrawContext& context, long x, long y, bool remake_font);
    virtual void Draw(CTextDrawContext& context);
    // The sink's result; E_NOTIMPL for entries that a table cannot hold, E_UNEXPECTED for an
    // entry whose construction failed.
    virtual HRESULT SaveToTableSink(TextCellSink& sink, long column, long row);
    virtual HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink);
    // A copy of the entry's text; E_NOTIMPL for entries without text.
    virtual HRESULT GetText(BSTR* text);
    // The measured box, right and bottom inclusive ((1, 1, -1, -1) when unmeasured);
    // E_NOTIMPL for entries without text.
    virtual HRESULT GetBounds(long* left, long* top, long* right, long* bottom);

    // S_OK once the entry is complete.
    HRESULT Status = S_OK;
    // The identity that keys search hits: unique among the entries of the process, never 0.
    const long Key;
};

// Extraction's step for one entry: its text and a space appended to joined; false (joined
// unchanged) for an entry without text. Throws std::bad_alloc.
bool AppendTextTo(CTextEntry& entry, std::wstring* joined);
