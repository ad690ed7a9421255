/*
 * Turns a run of characters into filled polygons by way of GDI outlines. VectorizeText owns the
 * font, the pen and the loop; for each outline ConvertGlyphOutline fills contours_, and SendGlyph
 * maps that into points_ and counts_ for the sink. SendGlyph depends on scale_, so the font must
 * be measured first. The buffers are members reused from glyph to glyph, so one object cannot
 * serve two runs at once.
 */
#include "vector2d/glyph_vectorizer.h"

#include "com/scoped_select.h"
#include "com/unique_dc.h"
#include "com/unique_gdi_obj.h"
#include "com/unique_hglobal.h"

#include <cmath>
#include <cwchar>
#include <new>

namespace {

constexpr double kOutputScale = 600.0 / 72.0;

}  // namespace

CTTFVectorizer::CTTFVectorizer(IKqVectorBlockDSaveSink* sink, const wchar_t* face, const PdfMatrix& matrix)
    : sink_(sink), matrix_(matrix) {
    // A negative lfHeight asks for the character height, without internal leading; a positive one
    // would mean the cell height.
    font_.lfHeight = -500;
    if (face) wcsncpy(font_.lfFaceName, face, 31);
    font_.lfFaceName[31] = L'\0';
}

HRESULT CTTFVectorizer::VectorizeText(const wchar_t* text, int length, double x, double font_size) noexcept {
    try {
        // Two doubles for each of at most kGlyphMaxPoints points: with this room the push_back
        // calls in SendGlyph do not reallocate, so they cannot throw inside a noexcept method.
        points_.reserve(2 * kGlyphMaxPoints);
        counts_.reserve(64);
    } catch (const std::bad_alloc&) {
        return S_FALSE;
    }
    com::UniqueGdiObj<HFONT> font(CreateFontIndirectW(&font_));
    const com::UniqueWindowDC dc = com::WindowDC(nullptr);
    if (!font.Get() || !dc.Get()) return S_FALSE;
    // Declared after font and dc so that it is undone before them: a font must not be deleted
    // while it is still selected.
    const com::ScopedSelect with_font(dc.Get(), font.Get());
    const int previous_mode = SetMapMode(dc.Get(), MM_TEXT);
    HRESULT hr = S_OK;
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc.Get(), &metrics) && metrics.tmHeight != 0) {
        const long height = std::labs(metrics.tmHeight);
        scale_ = std::fabs(font_size / metrics.tmHeight);
        // At font size 12 and tmHeight 600 the scale is 0.02, so x 100 starts the pen at 5000. A
        // zero scale or a quotient that is not finite starts it at 0.
        const double start = x == 0.0 || scale_ == 0.0 ? 0.0 : std::trunc(x / scale_);
        double pen_x = std::isfinite(start) ? start : 0.0;
        double pen_y = 0.0;
        static const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        for (int i = 0; text && i < length && SUCCEEDED(hr); ++i) {
            const wchar_t c = text[i];
            if (c == L'\n') {
                pen_y -= height;
                continue;
            }
            if (c == L'\r') {
                pen_x = 0;
                continue;
            }
            GLYPHMETRICS gm{};
            // With no buffer this call returns the size needed and fills gm, whose cell width
            // moves the pen even when the size is 0.
            const DWORD size = GetGlyphOutlineW(dc.Get(), c, GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
            if (size != GDI_ERROR && size != 0) {
                const com::UniqueHGlobal memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
                const com::GlobalLockScope buffer(memory.Get());
                if (buffer.Data()) {
                    if (GetGlyphOutlineW(dc.Get(), c, GGO_NATIVE, &gm, size, buffer.Data(), &kIdentity) != size) {
                        break;
                    }
                    if (ConvertGlyphOutline(static_cast<const uint8_t*>(buffer.Data()), size, &contours_) !=
                        GlyphOutlineResult::Skipped) {
                        hr = SendGlyph(pen_x, pen_y);
                    }
                }
            }
            pen_x += gm.gmCellIncX;
        }
    }
    SetMapMode(dc.Get(), previous_mode);
    return hr;
}

HRESULT CTTFVectorizer::SendGlyph(double pen_x, double pen_y) noexcept {
    if (contours_.Counts.empty()) return S_OK;
    points_.clear();
    counts_.clear();
    try {
        counts_.assign(contours_.Counts.begin(), contours_.Counts.end());
    } catch (const std::bad_alloc&) {
        return S_OK;
    }
    const PdfMatrix& m = matrix_;
    for (const GlyphPoint& p : contours_.Points) {
        const double x = (pen_x + p.X) * scale_;
        const double y = (pen_y + p.Y) * scale_;
        // With the pen at 5000 and scale 0.02, a point at X 250 becomes 105; an identity matrix
        // leaves it there, and kOutputScale makes it 875.
        points_.push_back((m.a * x + m.c * y + m.e) * kOutputScale);
        points_.push_back((m.b * x + m.d * y + m.f) * kOutputScale);
    }
    const long total = static_cast<long>(contours_.Points.size());
    if (contours_.Counts.size() == 1) return sink_->AppendPolygon(total, points_.data(), VARIANT_TRUE);
    return sink_->AppendPolyPolygon(static_cast<long>(counts_.size()), counts_.data(), total, points_.data(),
                                    VARIANT_TRUE);
}
