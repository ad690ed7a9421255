// CTextControl: a state change of a text block or table cell for the entries after it: a font
// field, a face name, a whole font, the text colour, alignment and justification, and (text
// blocks only) the pen colour, style and width and the brush colour.
#pragma once

#include "textblocks/text_entry.h"

class CTextControl : public CTextEntry {
public:
    // A control whose value is a number (every type but the face name, the font and the
    // justification).
    CTextControl(long type, long value) noexcept;
    // TC_FONT_FACE_NAME: at most 31 characters of name are kept.
    static CTextControl* NewFaceName(const wchar_t* name, size_t length) noexcept;
    // TC_LOGFONT: the face name is kept within its 32 characters, terminated.
    static CTextControl* NewLogFont(const LOGFONTW& font) noexcept;
    static CTextControl* NewJustification(long break_extra, long break_count) noexcept;

    void DrawInCell(CTextDrawContext& context, long x, long y, bool remake_font) override;
    void Draw(CTextDrawContext& context) override;
    // E_FAIL for a type a table cannot take (the pen and brush controls).
    HRESULT SaveToTableSink(TextCellSink& sink, long column, long row) override;
    // E_FAIL for a type outside the table of controls.
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;

    // Applies the control to the context; remake_font re-makes the font also after a control
    // that does not change it.
    void Apply(CTextDrawContext& context, bool remake_font) const;

    const long Type;
    const long Value;

private:
    CTextControl(long type) noexcept : Type(type), Value(0) {}

    LOGFONTW font_{};  // TC_LOGFONT, and the face name of TC_FONT_FACE_NAME
    long break_extra_ = 0;
    long break_count_ = 0;
};

// The field of a LOGFONTW that a font-information type 0 to 12 sets, as its value reads
// (bytes for the types 5 to 12).
long FontInfoField(const LOGFONTW& font, long type) noexcept;
// Sets that field: types 0 to 4 take the value as it is, 5 to 12 its low byte.
void SetFontInfoField(LOGFONTW& font, long type, long value) noexcept;
