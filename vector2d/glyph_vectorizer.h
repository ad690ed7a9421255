// CTTFVectorizer: text as filled polygons. For every character of a run it asks GDI for the
// TrueType outline (GetGlyphOutlineW, GGO_NATIVE, on the screen's device context with a font
// of character height 500), turns it into rings (glyph_outline.h), places them at the pen,
// scales them to the run's font size, maps them through the run's matrix into output units
// (600 per inch from PDF's 72) and sends each glyph to the save sink: one ring as a filled
// AppendPolygon, several as a filled AppendPolyPolygon.
//
// The pen is in font units: it starts at the run's x over the scale, truncated; a line feed
// moves it down by the font's height, a carriage return back to x 0, and every other character
// on by its cell width, also when it has no outline (a space) or one that does not fit.
#pragma once

#include "morvelane.h"
#include "vector2d/glyph_outline.h"
#include "vector2d/pdf_library.h"

#include <windows.h>

#include <vector>

class CTTFVectorizer {
public:
    // face: cut to 31 characters. sink is not held; it must outlive the vectorizer.
    CTTFVectorizer(IKqVectorBlockDSaveSink* sink, const wchar_t* face, const PdfMatrix& matrix);
    CTTFVectorizer(const CTTFVectorizer&) = delete;
    CTTFVectorizer& operator=(const CTTFVectorizer&) = delete;
    virtual ~CTTFVectorizer() = default;

    // S_OK, or the first failing sink call's result (the run ends there); S_FALSE, nothing
    // sent, when no font, device context or point buffer could be had. A glyph whose point
    // list cannot be copied is left out.
    HRESULT VectorizeText(const wchar_t* text, int length, double x, double font_size) noexcept;

private:
    HRESULT SendGlyph(double pen_x, double pen_y) noexcept;

    IKqVectorBlockDSaveSink* sink_;
    LOGFONTW font_{};
    PdfMatrix matrix_;
    double scale_ = 1.0;
    GlyphContours contours_;
    std::vector<double> points_;  // the mapped points of one glyph, x and y
    std::vector<long> counts_;    // its ring counts as the sink takes them
};
