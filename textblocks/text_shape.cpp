/*
 * Maps the stored coordinates of each shape to the device and hands the result to the context.
 * Draw takes one of three routes: scale and offset arithmetic when the context is Simple, else the
 * descriptor's matrix, else the stored numbers as they are. The members themselves stay unmapped,
 * and the SaveToTextSink methods pass them on in that form. The rectangles also share the
 * context's brush through UseFill.
 */
#include "textblocks/text_shape.h"

#include "core/long_point.h"
#include "core/long_rect.h"

namespace {

// A rectangle in device coordinates: scaled (truncating) and moved by the truncated offsets
// under a simple mapping, else mapped by the descriptor.
RECT MapRect(const CTextDrawContext& c, long x1, long y1, long x2, long y2) {
    RECT r{x1, y1, x2, y2};
    if (c.Simple) {
        CLongRect s(x1, y1, x2, y2);
        s.Scale(c.ScaleX, c.ScaleY, false);
        s.Offset(TruncateToLong(c.OffsetX), TruncateToLong(c.OffsetY));
        r = RECT{s.left, s.top, s.right, s.bottom};
    } else if (c.Descriptor) {
        c.Descriptor->TransformRect(KQ_MATRIX_NORMAL, &r);
    }
    return r;
}

// Switches the brush between solid (filled) and null, re-making it only on a change.
void UseFill(CTextDrawContext& c, VARIANT_BOOL filled) {
    const UINT style = filled ? BS_SOLID : BS_NULL;
    // The style stays in the context after a shape, so a run of equally filled rectangles makes no
    // new brush.
    if (c.LogBrush.lbStyle == style) return;
    c.LogBrush.lbStyle = style;
    c.SelectBrush();
}

}  // namespace

void CTextPoint::Draw(CTextDrawContext& c) {
    long x = X, y = Y;
    if (c.Simple) {
        x = OffsetCoordinate(ScaleCoordinate(X, c.ScaleX, false), TruncateToLong(c.OffsetX));
        y = OffsetCoordinate(ScaleCoordinate(Y, c.ScaleY, false), TruncateToLong(c.OffsetY));
    } else if (c.Descriptor) {
        c.Descriptor->TransformPoint2D(KQ_MATRIX_NORMAL, &x, &y);
    }
    // A point is drawn as a line one unit long. The end is computed in 64 bits because x + 1 would
    // overflow a long at its largest value.
    c.Line(x, y, int64_t{x} + 1, y);
}

HRESULT CTextPoint::SaveToTextSink(IKqTextBlockSaveSink* sink) { return sink->AppendPoint(X, Y); }

void CTextLine::Draw(CTextDrawContext& c) {
    long p[4] = {X1, Y1, X2, Y2};
    if (c.Simple) {
        for (int i = 0; i < 4; i += 2) {
            // The offset joins the product before the single truncation: 3 at scale 0.5 and offset
            // 0.6 gives 2.1, so 2, where truncating each part would give 1.
            p[i] = TruncateToLong(p[i] * c.ScaleX + c.OffsetX);
            p[i + 1] = TruncateToLong(p[i + 1] * c.ScaleY + c.OffsetY);
        }
    } else if (c.Descriptor) {
        c.Descriptor->TransformPoints2D(KQ_MATRIX_NORMAL, 2, p);
    }
    c.Line(p[0], p[1], p[2], p[3]);
}

HRESULT CTextLine::SaveToTextSink(IKqTextBlockSaveSink* sink) { return sink->AppendLine(X1, Y1, X2, Y2); }

void CTextRectangle::Draw(CTextDrawContext& c) {
    const RECT r = MapRect(c, X1, Y1, X2, Y2);
    UseFill(c, Filled);
    c.Rectangle(r);
}

HRESULT CTextRectangle::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    return sink->AppendRectangle(X1, Y1, X2, Y2, Filled);
}

void CTextRoundedRectangle::Draw(CTextDrawContext& c) {
    const RECT r = MapRect(c, X1, Y1, X2, Y2);
    long ex = 0, ey = 0;
    if (c.Simple) {
        // The corner is given by its full width, twice the radius. Doubling before the truncation
        // keeps the fraction: radius 1 at scale 0.75 gives 1.5, so 1, not twice 0.
        ex = TruncateToLong(RadiusX * (c.ScaleX * 2.0));
        ey = TruncateToLong(RadiusY * (c.ScaleY * 2.0));
    } else if (c.Descriptor) {
        RECT corner{0, 0, TruncateToLong(2.0 * RadiusX), TruncateToLong(2.0 * RadiusY)};
        c.Descriptor->TransformRect(KQ_MATRIX_NORMAL, &corner);
        // Only the extents of the mapped corner box are used, so a shift in the matrix cancels
        // out.
        ex = corner.right - corner.left;
        ey = corner.bottom - corner.top;
    }
    UseFill(c, Filled);
    c.RoundRect(r, ex, ey);
}

HRESULT CTextRoundedRectangle::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    return sink->AppendRoundedRectangle(X1, Y1, X2, Y2, RadiusX, RadiusY, Filled);
}
