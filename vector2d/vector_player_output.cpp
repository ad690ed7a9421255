/*
 * Turns pen, brush, font and fill-pattern specs into GDI objects selected on one device context,
 * and keeps a GDI+ pen in the shared render state. Begin attaches the context, each maker builds a
 * handle and hands it to Replace, and End puts the old objects back and detaches. Patterns take
 * two steps: DefinePattern fills a slot with a bitmap, and a later SelectBrush makes a brush from
 * it.
 */
#include "vector2d/vector_player_output.h"

#include "com/scoped_select.h"
#include "com/unique_dc.h"

#include <cstring>
#include <utility>

namespace {

namespace flat = Gdiplus::DllExports;

// A pattern stretched into a white 1-bit bitmap of the shrunk size; null when that fails.
com::UniqueGdiObj<HBITMAP> Shrink(HBITMAP pattern, const FillPattern& spec) noexcept {
    com::UniqueGdiObj<HBITMAP> shrunk(CreateBitmap(spec.ShrunkWidth, spec.ShrunkHeight, 1, 1, nullptr));
    if (!shrunk) return shrunk;
    const com::UniqueDC source(CreateCompatibleDC(nullptr));
    const com::UniqueDC target(CreateCompatibleDC(nullptr));
    if (!source || !target) return {};
    const com::ScopedSelect source_selected(source.Get(), pattern);
    const com::ScopedSelect target_selected(target.Get(), shrunk.Get());
    // The bitmap was created without bits, so its contents are undefined until this fill.
    PatBlt(target.Get(), 0, 0, spec.ShrunkWidth, spec.ShrunkHeight, WHITENESS);
    SetTextColor(target.Get(), RGB(0, 0, 0));
    SetBkColor(target.Get(), RGB(255, 255, 255));
    // A new context stretches in BLACKONWHITE mode, which ANDs dropped pixels into kept ones, so
    // thin black lines survive the shrinking.
    if (!StretchBlt(target.Get(), 0, 0, spec.ShrunkWidth, spec.ShrunkHeight, source.Get(), 0, 0, spec.Width,
                    spec.Height, SRCCOPY)) {
        return {};
    }
    return shrunk;
}

}  // namespace

void VectorDeviceOutput::Begin(HDC dc) noexcept {
    // Tears down a draw still attached while dc_ names its context; assigning dc first would
    // restore the old objects into the wrong one.
    End();
    dc_ = dc;
}

bool VectorDeviceOutput::Replace(Owned object, Owned* current, com::UniqueSelection* original) noexcept {
    return com::SelectOwned(dc_, std::move(object), *current, *original);
}

void VectorDeviceOutput::Restore(Owned* current, com::UniqueSelection* original) noexcept {
    com::PutBackOwned(*current, *original);
}

void VectorDeviceOutput::RestorePenAndBrush() noexcept {
    // With no context attached there is nothing to put back, so End may run repeatedly, as it does
    // from Begin and the destructor.
    if (dc_ == nullptr) return;
    Restore(&brush_, &original_brush_);
    Restore(&pen_, &original_pen_);
}

void VectorDeviceOutput::DeletePatterns() noexcept {
    for (com::UniqueGdiObj<HBITMAP>& pattern : patterns_) pattern.Reset();
}

void VectorDeviceOutput::DeleteGdiPlusPen() noexcept {
    // Resets the object alone; the holder's Status keeps a recorded failure.
    common_.GdiPlusPen.Object.Reset();
}

void VectorDeviceOutput::RestoreFont() noexcept {
    if (dc_ == nullptr) return;
    Restore(&font_, &original_font_);
}

void VectorDeviceOutput::End() noexcept {
    RestorePenAndBrush();
    DeletePatterns();
    DeleteGdiPlusPen();
    RestoreFont();
    // Must come last: both restore steps return early once dc_ is null.
    dc_ = nullptr;
}

void VectorDeviceOutput::MakePen(const PenSpec& pen) {
    HPEN made = nullptr;
    if (pen.Geometric) {
        const LOGBRUSH brush{BS_SOLID, pen.Color, 0};
        made = ExtCreatePen(pen.Style, static_cast<DWORD>(pen.Width), &brush, 0, nullptr);
    } else {
        made = CreatePen(static_cast<int>(pen.Style), pen.Width, pen.Color);
    }
    Replace(Owned(made), &pen_, &original_pen_);
    // The GDI+ pen is made in addition to the GDI pen, not in place of it.
    if (pen.GdiPlus) MakeGdiPlusPen(pen);
}

void VectorDeviceOutput::MakeGdiPlusPen(const PenSpec& pen) noexcept {
    GdiPlusHolder<Gdiplus::GpPen>& holder = common_.GdiPlusPen;
    // Keeps the latest failure; a later Ok does not clear it.
    const auto record = [&holder](Gdiplus::GpStatus status) {
        if (status != Gdiplus::Ok) holder.Status = status;
    };
    record(flat::GdipCreatePen1(pen.Argb, pen.GdiPlusWidth, Gdiplus::UnitWorld, holder.Object.Receive()));
    Gdiplus::GpPen* const made = holder.Object.Get();
    if (made == nullptr) return;
    // A new GDI+ pen is solid with mitred joins and flat caps, so just the departures from that
    // are set.
    if (pen.Dash != Gdiplus::DashStyleSolid) record(flat::GdipSetPenDashStyle(made, pen.Dash));
    if (pen.Round) {
        record(flat::GdipSetPenLineJoin(made, Gdiplus::LineJoinRound));
        record(flat::GdipSetPenStartCap(made, Gdiplus::LineCapRound));
        record(flat::GdipSetPenEndCap(made, Gdiplus::LineCapRound));
    }
}

void VectorDeviceOutput::SelectBrush(const BrushSpec& brush) {
    HBRUSH made = nullptr;
    switch (brush.Type) {
        case BrushSpec::Kind::Solid: made = CreateSolidBrush(brush.Color); break;
        case BrushSpec::Kind::Hatch: made = CreateHatchBrush(brush.Hatch, brush.Color); break;
        case BrushSpec::Kind::Pattern: {
            // A slot outside 0 to 7 or an empty one gives null, and the fill falls back to a solid
            // brush of the same colour.
            const HBITMAP bitmap = brush.Slot >= 0 && brush.Slot < 8 ? patterns_[brush.Slot].Get() : nullptr;
            if (bitmap == nullptr) {
                made = CreateSolidBrush(brush.Color);
                break;
            }
            if (brush.SetPatternColors) {
                // GDI paints the 0 bits of a monochrome pattern in the text colour and the 1 bits
                // in the background colour. Both belong to the context, so they outlast the brush.
                SetTextColor(dc_, brush.Color);
                SetBkColor(dc_, RGB(255, 255, 255));
            }
            made = CreatePatternBrush(bitmap);
            break;
        }
    }
    Replace(Owned(made), &brush_, &original_brush_);
}

void VectorDeviceOutput::SetRop2(int32_t rop) { ::SetROP2(dc_, rop); }

void VectorDeviceOutput::SetPolyFillMode(int32_t mode) { ::SetPolyFillMode(dc_, mode); }

void VectorDeviceOutput::SelectFont(const LOGFONTW& font) { Replace(Owned(CreateFontIndirectW(&font)), &font_, &original_font_); }

void VectorDeviceOutput::SelectDefaultFont(bool wide) noexcept {
    HFONT made = nullptr;
    if (wide) {
        LOGFONTW font{};
        font.lfHeight = -10;
        // The size includes the terminating null: 12 bytes here, 6 in the single-byte branch.
        std::memcpy(font.lfFaceName, L"Arial", sizeof(L"Arial"));
        made = CreateFontIndirectW(&font);
    } else {
        LOGFONTA font{};
        font.lfHeight = -10;
        std::memcpy(font.lfFaceName, "Arial", sizeof("Arial"));
        made = CreateFontIndirectA(&font);
    }
    Replace(Owned(made), &font_, &original_font_);
}

void VectorDeviceOutput::DefinePattern(int32_t slot, const FillPattern* pattern) {
    if (slot < 0 || slot >= 8) return;
    // The old bitmap goes first, so a null pattern or a failed creation leaves the slot empty. A
    // brush already made from it is unaffected, because GDI brushes keep their own copy.
    patterns_[slot].Reset();
    if (pattern == nullptr) return;
    com::UniqueGdiObj<HBITMAP> bitmap(CreateBitmap(pattern->Width, pattern->Height, 1, 1, pattern->Bits.data()));
    // Shrink has finished reading the full-size bitmap before the assignment replaces it.
    if (bitmap && pattern->Shrink) bitmap = Shrink(bitmap.Get(), *pattern);
    patterns_[slot] = std::move(bitmap);
}
