/*
 * Replays a PDF page's content as drawing records. ConvertPdfPage hands the PDF library a callback
 * table and a context; the small callbacks recover the context from the user data and call its
 * methods. The context keeps the graphics state with its save stack and the path being built, maps
 * points to output units as they arrive, and sends colours, widths, dashes, polygons and text to
 * the sink. Once Ended() holds, its callback methods return -1 without doing more.
 */
#include "vector2d/pdf_page_convert.h"

#include "vector2d/glyph_vectorizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The user data is the context given to pdfParseContent; the cast is unchecked, so the two must
// stay the same type.
CPdfParseContext* Self(void* data) { return static_cast<CPdfParseContext*>(data); }

// Takes no argument but the user data, so it fits just the entries of type PdfParseVoid.
int WINAPI OnNothing(void*) { return 0; }
int WINAPI OnLines(void* d, double x1, double y1, double x2, double y2) { return Self(d)->Lines(x1, y1, x2, y2); }
int WINAPI OnCurve(void* d, double x1, double y1, double x2, double y2, double x3, double y3) {
    return Self(d)->Curve(x1, y1, x2, y2, x3, y3);
}
int WINAPI OnDropPath(void* d) { return Self(d)->DropPath(); }
int WINAPI OnPaint(void* d, int32_t mode) { return Self(d)->Paint(mode); }
int WINAPI OnLineTo(void* d, double x, double y) { return Self(d)->LineTo(x, y); }
int WINAPI OnMoveTo(void* d, double x, double y) { return Self(d)->MoveTo(x, y); }
int WINAPI OnMatrix(void* d, const PdfMatrix* m) { return Self(d)->ConcatMatrix(m); }
int WINAPI OnRectangle(void* d, double x, double y, double w, double h) { return Self(d)->Rectangle(x, y, w, h); }
int WINAPI OnRestore(void* d) { return Self(d)->Restore(); }
int WINAPI OnSave(void* d) { return Self(d)->Save(); }
int WINAPI OnFillColor(void* d, const double* c, int32_t n, int32_t space) { return Self(d)->Color(true, c, n, space); }
int WINAPI OnStrokeColor(void* d, const double* c, int32_t n, int32_t space) {
    return Self(d)->Color(false, c, n, space);
}
int WINAPI OnFont(void* d, void* font, int32_t kind, const char* name, double size) {
    return Self(d)->Font(font, kind, name, size);
}
// Entries 22, 28, 29 and 30 land in KeptNumbers at 0, 1, 2 and 3.
int WINAPI OnKept22(void* d, double v) { return Self(d)->Kept(0, v); }
int WINAPI OnKept28(void* d, double v) { return Self(d)->Kept(1, v); }
int WINAPI OnKept29(void* d, double v) { return Self(d)->Kept(2, v); }
int WINAPI OnKept30(void* d, double v) { return Self(d)->Kept(3, v); }
int WINAPI OnDash(void* d, const double* values, int32_t count) { return Self(d)->Dash(values, count); }
int WINAPI OnLineWidth(void* d, double width) { return Self(d)->LineWidth(width); }
int WINAPI OnText(void* d, const PdfMatrix* m, const PdfTextRecord* records, int32_t count, double last) {
    return Self(d)->ShowText(m, records, count, last);
}
// Images are accepted and leave no record.
int WINAPI OnImage(void*, const PdfImageInfo*) { return 0; }

// Positions count from 1, so kPdfLines (4) fills Entries[3]. The cast to void* drops the
// signature: the compiler cannot tell whether a callback matches the type listed beside its
// position.
template <class Fn>
void Set(PdfParseInterface* t, int position, Fn fn) {
    t->Entries[position - 1] = reinterpret_cast<void*>(fn);
}

// A component within [0, 1]; not a number counts as 0.
double Unit(double v) { return v >= 0.0 ? std::min(v, 1.0) : 0.0; }
// Truncates rather than rounds: 0.5 gives 127, and 255 needs a full 1.0.
long Byte(double v) { return static_cast<long>(Unit(v) * 255.0) & 0xFF; }

// A length times the factor, truncated toward zero within the range of a long.
double Whole(double v) {
    // Written as a negated range test so that a NaN, which fails both comparisons, also gives 0.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0.0;
    return std::trunc(v);
}

}  // namespace

void CPdfParseContext::FillInterface(PdfParseInterface* t) noexcept {
    // The table comes from a plain new and holds indeterminate values, so entries not set below
    // must be nulled here.
    for (void*& e : t->Entries) e = nullptr;
    for (int n : {kPdfBeginText, kPdfEndText, kPdfUnused2, kPdfUnused3, kPdfUnused36}) Set(t, n, &OnNothing);
    Set(t, kPdfLines, &OnLines);
    Set(t, kPdfCurve, &OnCurve);
    Set(t, kPdfDropPath, &OnDropPath);
    Set(t, kPdfPaint, &OnPaint);
    Set(t, kPdfLineTo, &OnLineTo);
    Set(t, kPdfMoveTo, &OnMoveTo);
    Set(t, kPdfConcatMatrix, &OnMatrix);
    Set(t, kPdfRectangle, &OnRectangle);
    Set(t, kPdfRestore, &OnRestore);
    Set(t, kPdfSave, &OnSave);
    Set(t, kPdfFillColor, &OnFillColor);
    Set(t, kPdfStrokeColor, &OnStrokeColor);
    Set(t, kPdfFont, &OnFont);
    Set(t, kPdfKept22, &OnKept22);
    Set(t, kPdfKept28, &OnKept28);
    Set(t, kPdfKept29, &OnKept29);
    Set(t, kPdfKept30, &OnKept30);
    Set(t, kPdfDash, &OnDash);
    Set(t, kPdfLineWidth, &OnLineWidth);
    Set(t, kPdfShowText, &OnText);
    Set(t, kPdfImage, &OnImage);
}

COLORREF CPdfParseContext::ToColor(const double* c, int32_t count, int32_t space) noexcept {
    // Components that are absent, or a null array, read as 0.
    const auto at = [c, count](int i) { return c && i < count ? c[i] : 0.0; };
    long r = 0, g = 0, b = 0;
    switch (space) {
        case 0:
        case 6:
            r = Byte(at(0));
            g = Byte(at(1));
            b = Byte(at(2));
            break;
        case 1: {
            // The fourth component darkens the other three, which are subtractive. For (0, 1, 1,
            // 0) the result is red 255, green 0, blue 0; for (0, 0, 0, 0.5) all three become 127.
            const double k = Unit(at(3));
            r = Byte(1 - ((1 - k) * Unit(at(0)) + k));
            g = Byte(1 - ((1 - k) * Unit(at(1)) + k));
            b = Byte(1 - ((1 - k) * Unit(at(2)) + k));
            break;
        }
        case 2: r = g = b = Byte(at(0)); break;
        // An unknown colour space gives black.
        default: break;
    }
    // COLORREF keeps red in the lowest byte.
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// Gives one scale for a matrix that may stretch unevenly: the length of the transformed vector (1,
// 1) divided by the square root of 2. Translation plays no part. A uniform scale of 2 gives
// sqrt((4 + 4) / 2) = 2, a quarter turn gives 1, and scales of 3 and 1 give about 2.24.
double CPdfParseContext::WidthFactor(const PdfMatrix& m) noexcept {
    const double x = m.a + m.c, y = m.b + m.d;
    return std::sqrt((x * x + y * y) / 2);
}

// The product applies m first and n second. With m moving by (10, 0) and n scaling by 2, e becomes
// 20, because the move is scaled as well.
PdfMatrix CPdfParseContext::Multiply(const PdfMatrix& m, const PdfMatrix& n) noexcept {
    return {m.a * n.a + m.b * n.c,       m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d,       m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Points are mapped with the matrix in force when they are added, so a later matrix change does
// not move the path already collected.
OutlinePoint CPdfParseContext::Map(double x, double y) const noexcept {
    const PdfMatrix& m = state_.Ctm;
    return {(m.a * x + m.c * y + m.e) * kScale, (m.b * x + m.d * y + m.f) * kScale};
}

// A failed allocation leaves path_ null; the callers then skip the figure and the parse goes on.
bool CPdfParseContext::EnsurePath() noexcept {
    if (!path_) path_.reset(new (std::nothrow) COutlinePath());
    return path_ != nullptr;
}

int CPdfParseContext::Lines(double x1, double y1, double x2, double y2) noexcept {
    if (Ended()) return -1;
    // Segments never create a path: without an earlier MoveTo or Rectangle they are ignored. The
    // results of the path calls are not looked at, so a point that cannot be added is dropped.
    if (path_) {
        const OutlinePoint p = Map(x1, y1), q = Map(x2, y2);
        path_->LineTo(p.X, p.Y);
        path_->LineTo(q.X, q.Y);
    }
    return 0;
}

int CPdfParseContext::Curve(double x1, double y1, double x2, double y2, double x3, double y3) noexcept {
    if (Ended()) return -1;
    if (path_) {
        const OutlinePoint a = Map(x1, y1), b = Map(x2, y2), c = Map(x3, y3);
        path_->CubicTo(a.X, a.Y, b.X, b.Y, c.X, c.Y);
    }
    return 0;
}

int CPdfParseContext::DropPath() noexcept {
    if (Ended()) return -1;
    path_.reset();
    return 0;
}

int CPdfParseContext::LineTo(double x, double y) noexcept {
    if (Ended()) return -1;
    if (path_) {
        const OutlinePoint p = Map(x, y);
        path_->LineTo(p.X, p.Y);
    }
    return 0;
}

int CPdfParseContext::MoveTo(double x, double y) noexcept {
    if (Ended()) return -1;
    if (EnsurePath()) {
        const OutlinePoint p = Map(x, y);
        path_->MoveTo(p.X, p.Y);
    }
    return 0;
}

int CPdfParseContext::ConcatMatrix(const PdfMatrix* m) noexcept {
    if (Ended()) return -1;
    // The new matrix goes on the left so that it acts before the current one; swapping the
    // operands would apply it in output space.
    if (m) state_.Ctm = Multiply(*m, state_.Ctm);
    return 0;
}

int CPdfParseContext::Rectangle(double x, double y, double w, double h) noexcept {
    if (Ended()) return -1;
    if (!EnsurePath()) return 0;
    // Corners are mapped one by one, so a rotated or skewed matrix gives a parallelogram. The
    // fifth equals the first exactly, which lets a later CloseFigure mark the figure without
    // adding a line.
    const OutlinePoint corners[5] = {Map(x, y), Map(x + w, y), Map(x + w, y + h), Map(x, y + h), Map(x, y)};
    path_->MoveTo(corners[0].X, corners[0].Y);
    for (int i = 1; i < 5; ++i) path_->LineTo(corners[i].X, corners[i].Y);
    return 0;
}

void CPdfParseContext::SendLineWidth() noexcept {
    // LineWidth is stored unscaled and multiplied on sending by the factor of the matrix current
    // at that moment.
    Send(sink_->AppendLineWidth(state_.LineWidth * WidthFactor(state_.Ctm) * kScale));
}

int CPdfParseContext::Restore() noexcept {
    if (Ended()) return -1;
    // A restore without a matching save keeps the current state.
    if (!saved_.empty()) {
        state_ = saved_.back();
        saved_.pop_back();
    }
    // Width is sent again because the restored width or matrix may differ. Colours need no such
    // step, as painting and text send them just before use.
    SendLineWidth();
    return Ended() ? -1 : 0;
}

int CPdfParseContext::Save() noexcept {
    if (Ended()) return -1;
    try {
        // Grows the stack by 16 states at a time. The path lies outside the saved state, so save
        // and restore leave it alone.
        if (saved_.size() == saved_.capacity()) saved_.reserve(saved_.size() + 16);
        saved_.push_back(state_);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CPdfParseContext::Color(bool fill, const double* components, int32_t count, int32_t color_space) noexcept {
    if (Ended()) return -1;
    (fill ? state_.FillColor : state_.StrokeColor) = ToColor(components, count, color_space);
    return 0;
}

int CPdfParseContext::Font(void* font, int32_t kind, const char* name, double size) noexcept {
    if (Ended()) return -1;
    state_.Font = font;
    state_.FontKind = kind;
    state_.FontSize = size;
    // A null name keeps the previous face name although font, kind and size have changed.
    if (name) {
        // The length -1 includes the terminator, so at most 99 characters fit; a longer name makes
        // the call return 0.
        const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, state_.FaceName, 100);
        if (n == 0) {
            // A name longer than the field: its first 99 characters.
            state_.FaceName[0] = L'\0';
            wchar_t wide[100];
            // With an explicit length no terminator is written, hence the limit of 99 and the one
            // set by hand below. If this fails too, the face name stays empty.
            const int cut = MultiByteToWideChar(CP_THREAD_ACP, 0, name, static_cast<int>(strnlen(name, 99)), wide, 99);
            if (cut > 0) {
                std::copy(wide, wide + cut, state_.FaceName);
                state_.FaceName[cut] = L'\0';
            }
        }
    }
    return 0;
}

int CPdfParseContext::Kept(int index, double value) noexcept {
    if (Ended()) return -1;
    state_.KeptNumbers[index] = value;
    return 0;
}

int CPdfParseContext::Dash(const double* values, int32_t count) noexcept {
    if (Ended()) return -1;
    // Fewer than two values make no pattern, so a line style is sent in place of a dash.
    if (count < 2 || !values) {
        Send(sink_->AppendLineStyle(0));
        return Ended() ? -1 : 0;
    }
    try {
        const double factor = WidthFactor(state_.Ctm) * kScale;
        std::vector<double> lengths(static_cast<size_t>(count));
        // Lengths scale like line widths and lose their fraction: 3.3 with a factor of 2 becomes
        // 6.
        for (int32_t i = 0; i < count; ++i) lengths[static_cast<size_t>(i)] = Whole(values[i] * factor);
        // If memory for the lengths runs out, the dash is skipped and the parse continues.
        Send(sink_->AppendLineDash(count, lengths.data()));
    } catch (const std::bad_alloc&) {
    }
    return Ended() ? -1 : 0;
}

int CPdfParseContext::LineWidth(double width) noexcept {
    if (Ended()) return -1;
    state_.LineWidth = width;
    SendLineWidth();
    return Ended() ? -1 : 0;
}

void CPdfParseContext::SendColor(bool fill, COLORREF c) noexcept {
    if (Ended()) return;
    const long r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    Send(fill ? sink_->AppendFillColor(r, g, b) : sink_->AppendDrawColor(r, g, b));
}

void CPdfParseContext::SendPolygon(const std::vector<OutlinePoint>& points, bool filled) noexcept {
    if (Ended()) return;
    static_assert(sizeof(OutlinePoint) == 2 * sizeof(double));
    // The count is in points, while the data is read as x, y pairs of doubles; the assertion above
    // guards that layout.
    Send(sink_->AppendPolygon(static_cast<long>(points.size()),
                              const_cast<double*>(reinterpret_cast<const double*>(points.data())),
                              filled ? VARIANT_TRUE : VARIANT_FALSE));
}

void CPdfParseContext::Stroke() noexcept {
    std::vector<std::vector<OutlinePoint>> figures;
    // Needs a path, which Paint checks. With a minimum of 2, a trailing figure of a single point,
    // such as a move with nothing after it, is left out.
    if (!path_->Figures(&figures, 2)) return;
    SendColor(false, state_.StrokeColor);
    for (const auto& f : figures) SendPolygon(f, false);
}

void CPdfParseContext::FillPath(int32_t mode) noexcept {
    std::vector<std::vector<OutlinePoint>> figures;
    if (!path_->Figures(&figures, 1)) return;
    SendColor(false, state_.StrokeColor);
    const bool outlined = mode == 2 || mode == 5 || mode == 7;
    // Several figures are filled in one poly-polygon so that the fill mode can leave holes; filled
    // one by one, an inner figure would be painted over. The outlines still go out separately,
    // ahead of the fill.
    if (figures.size() >= 2) {
        Send(sink_->AppendPolyFillMode(mode == 6 || mode == 8 ? 1 : 2));
        if (outlined) {
            SendColor(false, state_.StrokeColor);
            for (const auto& f : figures) SendPolygon(f, false);
        }
        SendColor(true, state_.FillColor);
        if (Ended()) return;
        try {
            std::vector<long> counts;
            std::vector<OutlinePoint> all;
            for (const auto& f : figures) {
                // Counts divide the joined point list: figures of 5 and 4 points give counts 5 and
                // 4 and 9 points in all.
                counts.push_back(static_cast<long>(f.size()));
                all.insert(all.end(), f.begin(), f.end());
            }
            Send(sink_->AppendPolyPolygon(static_cast<long>(counts.size()), counts.data(),
                                          static_cast<long>(all.size()), reinterpret_cast<double*>(all.data()),
                                          VARIANT_TRUE));
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (figures.empty() || figures[0].empty()) return;
    std::vector<OutlinePoint>& polygon = figures[0];
    if (outlined) {
        SendColor(false, state_.StrokeColor);
        SendPolygon(polygon, false);
    }
    SendColor(true, state_.FillColor);
    const OutlinePoint first = polygon.front(), last = polygon.back();
    try {
        // The closing point is added after the outline was sent, so an open figure keeps an open
        // outline while its fill polygon is closed. first is a copy, as push_back may move the
        // vector's storage.
        if (first.X != last.X || first.Y != last.Y) polygon.push_back(first);
    } catch (const std::bad_alloc&) {
        return;
    }
    SendPolygon(polygon, true);
}

int CPdfParseContext::Paint(int32_t mode) noexcept {
    if (Ended()) return -1;
    // Mode 11 just closes the figure and keeps the path, so that a later paint call can draw it.
    if (mode == 11) {
        if (path_) path_->CloseFigure(false);
        return 0;
    }
    if (path_) {
        // Modes 1 and 4 stroke and the others from 0 to 8 fill. A mode outside that range draws
        // nothing, yet the path is discarded all the same.
        if (mode == 1 || mode == 4) {
            Stroke();
        } else if (mode >= 0 && mode <= 8) {
            FillPath(mode);
        }
    }
    path_.reset();
    return Ended() ? -1 : 0;
}

int CPdfParseContext::ShowText(const PdfMatrix* m, const PdfTextRecord* records, int32_t count,
                               double last) noexcept {
    if (Ended()) return -1;
    if (!m) return 0;
    const PdfMatrix text = Multiply(*m, state_.Ctm);
    // Nothing is drawn when last is 0 or the font kind is 2.
    if (last == 0.0 || state_.FontKind == 2) return 0;
    SendColor(false, state_.StrokeColor);
    SendColor(true, state_.FillColor);
    if (Ended()) return -1;
    // The run's matrix is combined with the current one beforehand, so pen positions below stay in
    // text space.
    std::unique_ptr<CTTFVectorizer> vectorizer(new (std::nothrow) CTTFVectorizer(sink_, state_.FaceName, text));
    if (!vectorizer) return 0;
    double x = 0.0;
    for (int32_t i = 0; records && i < count && !Ended(); ++i) {
        const PdfTextRecord& r = records[i];
        // Starting from 0, an adjustment of 2 puts the text at -2, and a width of 10 then takes
        // the pen to 8. Records without text still move it.
        if (r.Adjustment != 0.0) x -= r.Adjustment;
        if (r.Text && r.Length > 0) {
            Send(vectorizer->VectorizeText(r.Text, r.Length, x, state_.FontSize));
        }
        x += r.Width;
    }
    return Ended() ? -1 : 0;
}

HRESULT ConvertPdfPage(void* pdf, int32_t page, IKqVectorBlockDSaveSink* sink) noexcept {
    const PdfFunctions& lib = PdfLibrary();
    // S_FALSE tells the caller that the library or one of its needed functions is absent, before
    // the document is touched.
    if (!lib.CanParse()) return S_FALSE;
    if (!lib.pdfGetPageObject(pdf, page)) return E_FAIL;
    // From here on, each way out must call pdfEndPage, including the one for lack of memory.
    lib.pdfEditPage(pdf, page);
    std::unique_ptr<CPdfParseContext> context(new (std::nothrow) CPdfParseContext(sink));
    std::unique_ptr<PdfParseInterface> callbacks(new (std::nothrow) PdfParseInterface);
    if (!context || !callbacks) {
        lib.pdfEndPage(pdf);
        return E_OUTOFMEMORY;
    }
    CPdfParseContext::FillInterface(callbacks.get());
    lib.pdfParseContent(pdf, context.get(), callbacks.get(), 2);
    lib.pdfEndPage(pdf);
    // The return values of pdfEditPage and pdfParseContent are not examined; the result is what
    // the context reports. Context and table are freed on return, after the parser has finished
    // with them.
    return context->Failure();
}
