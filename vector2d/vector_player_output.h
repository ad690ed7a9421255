// VectorDeviceOutput: the device side of the state records for one draw of a 2D vector block.
// Makes the pens, brushes, fonts and pattern bitmaps the records ask for, selects them and
// deletes the ones they replace; keeps the GDI+ pen in the render state's holder. Internal to
// the player (vector_player.cpp).
//
// Begin keeps the pen, brush and font the device context holds; the tear-down selects them
// again and deletes everything made since, the eight pattern bitmaps and the GDI+ pen included. An object
// that cannot be made leaves the selection as it was.
#pragma once

#include "com/scoped_select.h"
#include "com/unique_gdi_obj.h"
#include "vector2d/vector_render_state.h"
#include "vector2d/vector_state_records.h"

#include <windows.h>

class VectorDeviceOutput final : public VectorStateOutput {
public:
    explicit VectorDeviceOutput(CVectorBlockCommon& common) noexcept : common_(common) {}
    VectorDeviceOutput(const VectorDeviceOutput&) = delete;
    VectorDeviceOutput& operator=(const VectorDeviceOutput&) = delete;
    ~VectorDeviceOutput() { End(); }

    void Begin(HDC dc) noexcept;
    // The default font: zeros, height -10, face "Arial"; from a LOGFONTA unless wide.
    void SelectDefaultFont(bool wide) noexcept;
    // The tear-down in its steps, in this order; End does all of them.
    void RestorePenAndBrush() noexcept;
    void DeletePatterns() noexcept;
    void DeleteGdiPlusPen() noexcept;
    void RestoreFont() noexcept;
    void End() noexcept;

    void MakePen(const PenSpec& pen) override;
    void SelectBrush(const BrushSpec& brush) override;
    void SetRop2(int32_t rop) override;
    void SetPolyFillMode(int32_t mode) override;
    void SelectFont(const LOGFONTW& font) override;
    void DefinePattern(int32_t slot, const FillPattern* pattern) override;

private:
    using Owned = com::UniqueGdiObj<HGDIOBJ>;
    // Selects object in place of *current (deleting it), keeping the first object replaced in
    // *original. False, with nothing changed, for a null object or a failed selection (the
    // object is deleted then).
    bool Replace(Owned object, Owned* current, com::UniqueSelection* original) noexcept;
    // Selects *original again and deletes *current.
    void Restore(Owned* current, com::UniqueSelection* original) noexcept;
    void MakeGdiPlusPen(const PenSpec& pen) noexcept;

    CVectorBlockCommon& common_;
    HDC dc_ = nullptr;
    // What the draw made and selected, and what the device context held before it.
    Owned pen_, brush_, font_;
    com::UniqueSelection original_pen_, original_brush_, original_font_;
    com::UniqueGdiObj<HBITMAP> patterns_[8];
};
