#include "vector2d/vector_player_output.h"

#include <cstring>

namespace {

namespace flat = Gdiplus::DllExports;

// A pattern stretched into a white 1-bit bitmap of the shrunk size; null when that fails.
HBITMAP Shrink(HBITMAP pattern, const FillPattern& spec) noexcept {
    HBITMAP shrunk = CreateBitmap(spec.ShrunkWidth, spec.ShrunkHeight, 1, 1, nullptr);
    if (shrunk == nullptr) return nullptr;
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    bool done = false;
    if (source && target) {
        const HGDIOBJ old_source = SelectObject(source, pattern);
        const HGDIOBJ old_target = SelectObject(target, shrunk);
        PatBlt(target, 0, 0, spec.ShrunkWidth, spec.ShrunkHeight, WHITENESS);
        SetTextColor(target, RGB(0, 0, 0));
        SetBkColor(target, RGB(255, 255, 255));
        done = StretchBlt(target, 0, 0, spec.ShrunkWidth, spec.ShrunkHeight, source, 0, 0, spec.Width, spec.Height,
                          SRCCOPY) != FALSE;
        SelectObject(target, old_target);
        SelectObject(source, old_source);
    }
    if (target) DeleteDC(target);
    if (source) DeleteDC(source);
    if (!done) {
        DeleteObject(shrunk);
        return nullptr;
    }
    return shrunk;
}

}  // namespace

void VectorDeviceOutput::Begin(HDC dc) noexcept {
    End();
    dc_ = dc;
}

bool VectorDeviceOutput::Replace(HGDIOBJ object, HGDIOBJ* current, HGDIOBJ* original) noexcept {
    if (object == nullptr) return false;
    const HGDIOBJ previous = SelectObject(dc_, object);
    if (previous == nullptr || previous == HGDI_ERROR) {
        DeleteObject(object);
        return false;
    }
    if (*current) {
        DeleteObject(*current);
    } else {
        *original = previous;
    }
    *current = object;
    return true;
}

void VectorDeviceOutput::Restore(HGDIOBJ* current, HGDIOBJ* original) noexcept {
    if (*current == nullptr) return;
    SelectObject(dc_, *original);
    DeleteObject(*current);
    *current = nullptr;
    *original = nullptr;
}

void VectorDeviceOutput::RestorePenAndBrush() noexcept {
    if (dc_ == nullptr) return;
    Restore(&brush_, &original_brush_);
    Restore(&pen_, &original_pen_);
}

void VectorDeviceOutput::DeletePatterns() noexcept {
    for (HBITMAP& pattern : patterns_) {
        if (pattern) DeleteObject(pattern);
        pattern = nullptr;
    }
}

void VectorDeviceOutput::DeleteGdiPlusPen() noexcept {
    if (common_.GdiPlusPen.Object) flat::GdipDeletePen(common_.GdiPlusPen.Object);
    common_.GdiPlusPen.Object = nullptr;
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
    Replace(made, &pen_, &original_pen_);
    if (pen.GdiPlus) MakeGdiPlusPen(pen);
}

void VectorDeviceOutput::MakeGdiPlusPen(const PenSpec& pen) noexcept {
    GdiPlusHolder<Gdiplus::GpPen>& holder = common_.GdiPlusPen;
    if (holder.Object) flat::GdipDeletePen(holder.Object);
    holder.Object = nullptr;
    const auto record = [&holder](Gdiplus::GpStatus status) {
        if (status != Gdiplus::Ok) holder.Status = status;
    };
    record(flat::GdipCreatePen1(pen.Argb, pen.GdiPlusWidth, Gdiplus::UnitWorld, &holder.Object));
    if (holder.Object == nullptr) return;
    if (pen.Dash != Gdiplus::DashStyleSolid) record(flat::GdipSetPenDashStyle(holder.Object, pen.Dash));
    if (pen.Round) {
        record(flat::GdipSetPenLineJoin(holder.Object, Gdiplus::LineJoinRound));
        record(flat::GdipSetPenStartCap(holder.Object, Gdiplus::LineCapRound));
        record(flat::GdipSetPenEndCap(holder.Object, Gdiplus::LineCapRound));
    }
}

void VectorDeviceOutput::SelectBrush(const BrushSpec& brush) {
    HBRUSH made = nullptr;
    switch (brush.Type) {
        case BrushSpec::Kind::Solid: made = CreateSolidBrush(brush.Color); break;
        case BrushSpec::Kind::Hatch: made = CreateHatchBrush(brush.Hatch, brush.Color); break;
        case BrushSpec::Kind::Pattern: {
            const HBITMAP bitmap = brush.Slot >= 0 && brush.Slot < 8 ? patterns_[brush.Slot] : nullptr;
            if (bitmap == nullptr) {
                made = CreateSolidBrush(brush.Color);
                break;
            }
            if (brush.SetPatternColors) {
                SetTextColor(dc_, brush.Color);
                SetBkColor(dc_, RGB(255, 255, 255));
            }
            made = CreatePatternBrush(bitmap);
            break;
        }
    }
    Replace(made, &brush_, &original_brush_);
}

void VectorDeviceOutput::SetRop2(int32_t rop) { ::SetROP2(dc_, rop); }

void VectorDeviceOutput::SetPolyFillMode(int32_t mode) { ::SetPolyFillMode(dc_, mode); }

void VectorDeviceOutput::SelectFont(const LOGFONTW& font) { Replace(CreateFontIndirectW(&font), &font_, &original_font_); }

void VectorDeviceOutput::SelectDefaultFont(bool wide) noexcept {
    HFONT made = nullptr;
    if (wide) {
        LOGFONTW font{};
        font.lfHeight = -10;
        std::memcpy(font.lfFaceName, L"Arial", sizeof(L"Arial"));
        made = CreateFontIndirectW(&font);
    } else {
        LOGFONTA font{};
        font.lfHeight = -10;
        std::memcpy(font.lfFaceName, "Arial", sizeof("Arial"));
        made = CreateFontIndirectA(&font);
    }
    Replace(made, &font_, &original_font_);
}

void VectorDeviceOutput::DefinePattern(int32_t slot, const FillPattern* pattern) {
    if (slot < 0 || slot >= 8) return;
    if (patterns_[slot]) DeleteObject(patterns_[slot]);
    patterns_[slot] = nullptr;
    if (pattern == nullptr) return;
    HBITMAP bitmap = CreateBitmap(pattern->Width, pattern->Height, 1, 1, pattern->Bits.data());
    if (bitmap && pattern->Shrink) {
        HBITMAP shrunk = Shrink(bitmap, *pattern);
        DeleteObject(bitmap);
        bitmap = shrunk;
    }
    patterns_[slot] = bitmap;
}
