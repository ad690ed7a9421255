/*
 * Holds one formatting change, selected by Type, and either replays it onto a drawing context or
 * writes it to a save sink. Types from 0 up to TC_FONT_FACE_NAME each stand for one LOGFONTW field
 * with its number in Value; a face name or whole font is kept in font_, and justification in two
 * fields of its own. Both draw calls go through Apply, whose changes stay in the context for what
 * is drawn next. Drawing does nothing, and saving fails, once Status holds a failure.
 */
#include "textblocks/text_control.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"

#include <cwchar>
#include <new>

namespace {

// The pointer leads into the caller's font, not to a copy, so whoever receives it must only read.
BYTE* LogFontBytes(const LOGFONTW& font) { return reinterpret_cast<BYTE*>(const_cast<LOGFONTW*>(&font)); }

}  // namespace

// The numbering must match SetFontInfoField; an unknown type reads as 0 here and is ignored there.
long FontInfoField(const LOGFONTW& font, long type) noexcept {
    switch (type) {
        case 0: return font.lfHeight;
        case 1: return font.lfWidth;
        case 2: return font.lfEscapement;
        case 3: return font.lfOrientation;
        case 4: return font.lfWeight;
        case 5: return font.lfItalic;
        case 6: return font.lfUnderline;
        case 7: return font.lfStrikeOut;
        case 8: return font.lfCharSet;
        case 9: return font.lfOutPrecision;
        case 10: return font.lfClipPrecision;
        case 11: return font.lfQuality;
        case 12: return font.lfPitchAndFamily;
        default: return 0;
    }
}

void SetFontInfoField(LOGFONTW& font, long type, long value) noexcept {
    // Types 5 to 12 are single bytes in LOGFONTW and keep only the low 8 bits, so 256 is stored as
    // 0; types 0 to 4 take the full value.
    const BYTE low = static_cast<BYTE>(value & 0xFF);
    switch (type) {
        case 0: font.lfHeight = value; break;
        case 1: font.lfWidth = value; break;
        case 2: font.lfEscapement = value; break;
        case 3: font.lfOrientation = value; break;
        case 4: font.lfWeight = value; break;
        case 5: font.lfItalic = low; break;
        case 6: font.lfUnderline = low; break;
        case 7: font.lfStrikeOut = low; break;
        case 8: font.lfCharSet = low; break;
        case 9: font.lfOutPrecision = low; break;
        case 10: font.lfClipPrecision = low; break;
        case 11: font.lfQuality = low; break;
        case 12: font.lfPitchAndFamily = low; break;
        default: break;
    }
}

CTextControl::CTextControl(long type, long value) noexcept : Type(type), Value(value) {}

CTextControl* CTextControl::NewFaceName(const wchar_t* name, size_t length) noexcept {
    auto* control = new (std::nothrow) CTextControl(TC_FONT_FACE_NAME);
    if (control == nullptr) return nullptr;
    // Cut to 31 characters so that the terminator still fits in the 32-character array. The name
    // itself need not be terminated.
    if (length > LF_FACESIZE - 1) length = LF_FACESIZE - 1;
    wmemcpy(control->font_.lfFaceName, name, length);
    control->font_.lfFaceName[length] = 0;
    return control;
}

CTextControl* CTextControl::NewLogFont(const LOGFONTW& font) noexcept {
    auto* control = new (std::nothrow) CTextControl(TC_LOGFONT);
    if (control == nullptr) return nullptr;
    control->font_ = font;
    // A font handed in may fill the whole array; Apply copies the name with wcscpy, which needs
    // the terminator.
    control->font_.lfFaceName[LF_FACESIZE - 1] = 0;
    return control;
}

CTextControl* CTextControl::NewJustification(long break_extra, long break_count) noexcept {
    auto* control = new (std::nothrow) CTextControl(TC_TEXT_JUSTIFICATION);
    if (control == nullptr) return nullptr;
    control->break_extra_ = break_extra;
    control->break_count_ = break_count;
    return control;
}

void CTextControl::Apply(CTextDrawContext& c, bool remake_font) const {
    LOGFONTW& f = c.LogFont;
    // Text colour is kept out of this branch because it needs no new font; the switch below
    // handles it.
    if (Type >= 0 && Type <= TC_LOGFONT && Type != TC_TEXT_COLOR) {
        if (Type == TC_FONT_HEIGHT) {
            f.lfHeight = c.FontHeight(Value);
        } else if (Type == 1) {
            f.lfWidth = TruncateToLong(Value * c.ScaleX);
        } else if (Type < TC_FONT_FACE_NAME) {
            SetFontInfoField(f, Type, Value);
        } else if (Type == TC_FONT_FACE_NAME) {
            wcscpy(f.lfFaceName, font_.lfFaceName);
        } else {
            // Scaling starts from the unscaled font_ each time, so repeated drawing does not
            // accumulate: a width of 10 at ScaleX 1.5 gives 15 on every call.
            f = font_;
            f.lfWidth = TruncateToLong(font_.lfWidth * c.ScaleX);
            f.lfHeight = c.FontHeight(font_.lfHeight);
        }
        c.SelectFont();
        return;
    }
    switch (Type) {
        case TC_TEXT_COLOR: SetTextColor(c.Dc, static_cast<COLORREF>(Value) & 0xFFFFFF); break;
        case TC_TEXT_ALIGNMENT: SetTextAlign(c.Dc, static_cast<UINT>(Value)); break;
        case TC_TEXT_JUSTIFICATION: SetTextJustification(c.Dc, break_extra_, break_count_); break;
        case TC_DRAW_COLOR:
            // Only the colour changes in the context's pen record, so the style and width set by
            // earlier controls survive the new selection.
            c.LogPen.lopnColor = static_cast<COLORREF>(Value);
            c.SelectPen();
            break;
        case TC_FILL_COLOR:
            c.LogBrush.lbColor = static_cast<COLORREF>(Value);
            c.SelectBrush();
            break;
        case TC_LINE_STYLE:
            c.LogPen.lopnStyle = static_cast<UINT>(Value);
            c.SelectPen();
            break;
        case TC_LINE_WIDTH: {
            long width = Value;
            if (c.Simple) {
                width = TruncateToLong(Value * c.ScaleX);
            } else if (c.Descriptor) {
                // Without a plain scale, the width is measured along a diagonal. Dividing by the
                // square root of 2 gives the vector (half, half) the length Value: 10 becomes
                // about 7.07 by 7.07, and a uniform doubling returns about 20. If the call fails,
                // the unscaled Value is used.
                const double half = Value / 1.41421356;
                double length = 0;
                if (SUCCEEDED(c.Descriptor->GetTransformedLength(KQ_MATRIX_NORMAL, half, half, 0, &length)))
                    width = TruncateToLong(length);
            }
            c.LogPen.lopnWidth.x = width;
            c.SelectPen();
            break;
        }
        default: break;
    }
    // Reached only by non-font types, as the font branch has already selected its font and
    // returned.
    if (remake_font) c.SelectFont();
}

void CTextControl::Draw(CTextDrawContext& context) {
    if (SUCCEEDED(Status)) Apply(context, false);
}

void CTextControl::DrawInCell(CTextDrawContext& context, long, long, bool remake_font) {
    if (SUCCEEDED(Status)) Apply(context, remake_font);
}

HRESULT CTextControl::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    if (FAILED(Status)) return E_UNEXPECTED;
    if (Type >= 0 && Type < TC_FONT_FACE_NAME)
        return sink->AppendFontInfo(Type, com::UniqueVariant::FromLong(Value).Get());
    switch (Type) {
        case TC_FONT_FACE_NAME: {
            const com::UniqueVariant name = com::UniqueVariant::FromString(font_.lfFaceName);
            // Anything but a BSTR here means the string could not be made, so the sink is not
            // called.
            if (name.Type() != VT_BSTR) return E_OUTOFMEMORY;
            return sink->AppendFontInfo(Type, name.Get());
        }
        case TC_TEXT_COLOR: return sink->AppendTextColor1(Value);
        case TC_LOGFONT: return sink->AppendLogFont(sizeof(LOGFONTW), LogFontBytes(font_));
        case TC_TEXT_ALIGNMENT: return sink->AppendTextAlignment(Value);
        case TC_TEXT_JUSTIFICATION: return sink->AppendTextJustification(break_extra_, break_count_);
        case TC_DRAW_COLOR: return sink->AppendDrawColor2(Value);
        case TC_FILL_COLOR: return sink->AppendFillColor2(Value);
        case TC_LINE_STYLE: return sink->AppendLineStyle(Value);
        case TC_LINE_WIDTH: return sink->AppendLineWidth(Value);
        default: return E_FAIL;
    }
}

HRESULT CTextControl::SaveToTableSink(TextCellSink& sink, long column, long row) {
    if (FAILED(Status)) return E_UNEXPECTED;
    if (Type >= 0 && Type < TC_FONT_FACE_NAME)
        return sink.AppendFontInfo(column, row, Type, com::UniqueVariant::FromLong(Value).Get());
    switch (Type) {
        case TC_FONT_FACE_NAME: {
            const com::UniqueVariant name = com::UniqueVariant::FromString(font_.lfFaceName);
            if (name.Type() != VT_BSTR) return E_OUTOFMEMORY;
            return sink.AppendFontInfo(column, row, Type, name.Get());
        }
        case TC_TEXT_COLOR: return sink.AppendTextColor1(column, row, Value);
        case TC_LOGFONT: return sink.AppendLogFont(column, row, sizeof(LOGFONTW), LogFontBytes(font_));
        case TC_TEXT_ALIGNMENT: return sink.AppendTextAlignment(column, row, Value);
        case TC_TEXT_JUSTIFICATION: return sink.AppendTextJustification(column, row, break_extra_, break_count_);
        // Draw colour, fill colour and line controls have no case here and end in E_FAIL, although
        // SaveToTextSink writes them.
        default: return E_FAIL;
    }
}
