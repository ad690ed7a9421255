/*
 * Keeps, measures, draws and saves texts. A constructor copies the text, then its widths or tab
 * stops, then calls Measure and sets Status to S_OK last; drawing, saving and GetText check Status
 * first. Draw and DrawInCell meet in DrawAt, which maps the reference point and passes it to the
 * Output of the concrete kind. Measure runs only during construction and works in the unscaled
 * units of Position, and TextMeetsRect later tests the box it left.
 */
#include "textblocks/text_string.h"

#include "core/long_point.h"
#include "core/long_rect.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Reports a failed allocation as null instead of throwing, because the constructors that call it
// are noexcept; they turn null into E_OUTOFMEMORY. count must be above 0.
std::unique_ptr<long[]> CopyArray(const long* values, long count) noexcept {
    std::unique_ptr<long[]> copy(new (std::nothrow) long[static_cast<size_t>(count)]);
    if (copy) std::memcpy(copy.get(), values, sizeof(long) * static_cast<size_t>(count));
    return copy;
}

}  // namespace

void ScaleWithCarry(const long* values, long count, double scale, INT* out) noexcept {
    double sum = 0.0;
    for (long i = 0; i < count; ++i) {
        // Widths 5, 5, 5 at scale 0.5 make the sums 2.5, 3.0 and 2.5 and give 2, 3 and 2: 7 in
        // total for an exact 7.5, where truncating each alone would give 6.
        sum += values[i] * scale;
        out[i] = TruncateToLong(sum);
        sum -= std::trunc(sum);
    }
}

bool TextMeetsRect(CTextEntry& entry, long left, long top, long right, long bottom) {
    long l, t, r, b;
    if (FAILED(entry.GetBounds(&l, &t, &r, &b)) || l > r || t > b) return false;
    CLongRect box(l, t, r, b);
    return box.Intersect(CLongRect(left, top, right, bottom));
}

CTextString::CTextString(long x, long y, const wchar_t* text, UINT length) noexcept : Position{x, y} {
    // E_FAIL stands for "not finished yet" until the derived constructor replaces it, which is why
    // those constructors stop only on E_OUTOFMEMORY. A null text is no error and leaves text_
    // null.
    Status = E_FAIL;
    if (text) {
        text_.Reset(SysAllocStringLen(text, length));
        if (!text_.Get()) Status = E_OUTOFMEMORY;
    }
}

void CTextString::Measure(CTextDrawContext& c, int tab_count, const long* tabs, long long width) {
    HDC dc = c.Dc;
    // Without a device context Bounds stay empty, yet the constructor goes on to S_OK, so the
    // entry can still be saved.
    if (dc == nullptr) return;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    if (width < 0) {
        const DWORD extent = GetTabbedTextExtentW(dc, Text() ? Text() : L"", static_cast<int>(Length()), tab_count,
                                                  reinterpret_cast<const INT*>(tabs));
        width = static_cast<long long>(LOWORD(extent)) + tm.tmOverhang;
    }
    if (width == 0) width = 1;
    const long height = tm.tmHeight == 0 ? 1 : tm.tmHeight;
    // Right and bottom are inclusive: width 10 at x 100 gives 100 to 109. The minimum of 1 for
    // width and height keeps the box of an empty text from turning inverted.
    CLongRect b(Position.x, Position.y, static_cast<int32_t>(Position.x + width - 1), Position.y + height - 1);
    // TA_BASELINE contains the TA_BOTTOM bit, so the masked bits are compared as a whole value,
    // not bit by bit.
    const UINT vertical = GetTextAlign(dc) & 24;
    const long up = vertical == TA_BASELINE ? tm.tmAscent : vertical == TA_BOTTOM ? tm.tmHeight : 0;
    // With y 100, ascent 12 and height 16 the box runs from 88 to 103 for baseline text, 84 to 99
    // for bottom and 100 to 115 for top.
    b.top -= up;
    b.bottom -= up;
    const double angle = c.LogFont.lfEscapement / -10.0;
    // lfEscapement counts tenths of a degree, so 900 gives -90 here. The pivot is the left end of
    // the baseline and needs the top already shifted by up.
    if (angle != 0) b.Rotate(angle, CLongPoint(b.left, b.top + tm.tmAscent), true);
    Bounds = RECT{b.left, b.top, b.right, b.bottom};
}

void CTextString::DrawAt(CTextDrawContext& c, long x, long y) {
    if (FAILED(Status) || Length() == 0) return;
    if (c.Simple) {
        x = OffsetCoordinate(ScaleCoordinate(x, c.ScaleX, false), TruncateToLong(c.OffsetX));
        y = OffsetCoordinate(ScaleCoordinate(y, c.ScaleY, false), TruncateToLong(c.OffsetY));
    }
    // A text whose reference point lies beyond the device range is not drawn: no text reaches
    // from that far into the clip box.
    if (!c.TextPointInRange(x, y)) return;
    Output(c, x, y);
}

void CTextString::Draw(CTextDrawContext& context) { DrawAt(context, Position.x, Position.y); }

void CTextString::DrawInCell(CTextDrawContext& context, long x, long y, bool remake_font) {
    if (remake_font) context.SelectFont();
    // The cell's origin is added before DrawAt maps the sum, so x and y must be in the same
    // unscaled units as Position.
    DrawAt(context, OffsetCoordinate(Position.x, x), OffsetCoordinate(Position.y, y));
}

HRESULT CTextString::GetText(BSTR* text) {
    if (FAILED(Status)) return Status;
    *text = nullptr;
    if (!Text()) return S_OK;
    *text = SysAllocStringByteLen(reinterpret_cast<const char*>(Text()), SysStringByteLen(Text()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTextString::GetBounds(long* left, long* top, long* right, long* bottom) {
    *left = Bounds.left;
    *top = Bounds.top;
    *right = Bounds.right;
    *bottom = Bounds.bottom;
    return S_OK;
}

CTextStandard::CTextStandard(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length) noexcept
    : CTextString(x, y, text, length) {
    if (Status == E_OUTOFMEMORY) return;
    Measure(context, 0, nullptr, -1);
    Status = S_OK;
}

void CTextStandard::Output(CTextDrawContext& c, int x, int y) { TextOutW(c.Dc, x, y, Text(), static_cast<int>(Length())); }

HRESULT CTextStandard::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink->AppendStandardText(Position.x, Position.y, Text());
}

HRESULT CTextStandard::SaveToTableSink(TextCellSink& sink, long column, long row) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink.AppendStandardText(column, row, Position.x, Position.y, Text());
}

CTextSpaced::CTextSpaced(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length, long count,
                         const long* widths) noexcept
    : CTextString(x, y, text, length) {
    if (Status == E_OUTOFMEMORY) return;
    const long characters = static_cast<long>(Length());
    // Three characters with five widths keep the first three; with two widths none are kept and
    // the text is measured instead.
    if (widths && count > 0 && characters > 0 && count >= characters) {
        CharWidths = CopyArray(widths, characters);
        if (!CharWidths) {
            Status = E_OUTOFMEMORY;
            return;
        }
        CharWidthCount = characters;
    }
    // -1 tells Measure to ask GDI for the extent. Kept widths are summed in 64 bits so that large
    // values do not overflow a long.
    long long sum = -1;
    if (CharWidths) {
        sum = 0;
        for (long i = 0; i < CharWidthCount; ++i) sum += CharWidths[i];
    }
    Measure(context, 0, nullptr, sum);
    Status = S_OK;
}

void CTextSpaced::Output(CTextDrawContext& c, int x, int y) {
    if (c.Simple && CharWidths) {
        // ExtTextOutW reads one distance for each character. CharWidthCount equals Length()
        // whenever widths are kept, so the array is long enough.
        std::vector<INT> dx(static_cast<size_t>(CharWidthCount));
        ScaleWithCarry(CharWidths.get(), CharWidthCount, c.ScaleX, dx.data());
        ExtTextOutW(c.Dc, x, y, 0, nullptr, Text(), Length(), dx.data());
    } else {
        ExtTextOutW(c.Dc, x, y, 0, nullptr, Text(), Length(), nullptr);
    }
}

HRESULT CTextSpaced::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink->AppendSpacedText(Position.x, Position.y, Text(), CharWidthCount, CharWidths.get());
}

HRESULT CTextSpaced::SaveToTableSink(TextCellSink& sink, long column, long row) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink.AppendSpacedText(column, row, Position.x, Position.y, Text(), CharWidthCount, CharWidths.get());
}

CTextTabbed::CTextTabbed(CTextDrawContext& context, long x, long y, const wchar_t* text, UINT length, long origin,
                         long count, const long* stops) noexcept
    : CTextString(x, y, text, length), TabOrigin(origin) {
    if (Status == E_OUTOFMEMORY) return;
    if (stops && count > 0) {
        TabStops = CopyArray(stops, count);
        if (!TabStops) {
            Status = E_OUTOFMEMORY;
            return;
        }
        TabStopCount = count;
    }
    // Without kept stops this passes 0 and null, and GDI expands tabs at its default spacing.
    Measure(context, static_cast<int>(TabStopCount), TabStops.get(), -1);
    Status = S_OK;
}

void CTextTabbed::Output(CTextDrawContext& c, int x, int y) {
    if (c.Simple) {
        std::vector<INT> stops(static_cast<size_t>(TabStopCount));
        if (TabStopCount > 0) ScaleWithCarry(TabStops.get(), TabStopCount, c.ScaleX, stops.data());
        TabbedTextOutW(c.Dc, x, y, Text(), static_cast<int>(Length()), static_cast<int>(TabStopCount),
                       stops.empty() ? nullptr : stops.data(), TruncateToLong(TabOrigin * c.ScaleX));
    } else {
        TabbedTextOutW(c.Dc, x, y, Text(), static_cast<int>(Length()), 0, nullptr, 0);
    }
}

HRESULT CTextTabbed::SaveToTextSink(IKqTextBlockSaveSink* sink) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink->AppendTabbedText(Position.x, Position.y, Text(), TabOrigin, TabStopCount, TabStops.get());
}

HRESULT CTextTabbed::SaveToTableSink(TextCellSink& sink, long column, long row) {
    if (FAILED(Status)) return E_UNEXPECTED;
    return sink.AppendTabbedText(column, row, Position.x, Position.y, Text(), TabOrigin, TabStopCount,
                                 TabStops.get());
}
