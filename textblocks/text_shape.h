// The shapes of a text block: a point, a line, a rectangle and a rounded rectangle, drawn with
// the context's pen (and brush), mapped by the DrawInfo matrix. Tables hold none.
#pragma once

#include "textblocks/text_entry.h"

class CTextPoint : public CTextEntry {
public:
    CTextPoint(long x, long y) noexcept : X(x), Y(y) {}
    void Draw(CTextDrawContext& context) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;
    const long X, Y;
};

class CTextLine : public CTextEntry {
public:
    CTextLine(long x1, long y1, long x2, long y2) noexcept : X1(x1), Y1(y1), X2(x2), Y2(y2) {}
    void Draw(CTextDrawContext& context) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;
    const long X1, Y1, X2, Y2;
};

class CTextRectangle : public CTextEntry {
public:
    CTextRectangle(long x1, long y1, long x2, long y2, VARIANT_BOOL filled) noexcept
        : X1(x1), Y1(y1), X2(x2), Y2(y2), Filled(filled) {}
    void Draw(CTextDrawContext& context) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;
    const long X1, Y1, X2, Y2;
    const VARIANT_BOOL Filled;  // any value but 0 fills
};

class CTextRoundedRectangle : public CTextEntry {
public:
    CTextRoundedRectangle(long x1, long y1, long x2, long y2, long rx, long ry, VARIANT_BOOL filled) noexcept
        : X1(x1), Y1(y1), X2(x2), Y2(y2), RadiusX(rx), RadiusY(ry), Filled(filled) {}
    void Draw(CTextDrawContext& context) override;
    HRESULT SaveToTextSink(IKqTextBlockSaveSink* sink) override;
    const long X1, Y1, X2, Y2, RadiusX, RadiusY;
    const VARIANT_BOOL Filled;
};
