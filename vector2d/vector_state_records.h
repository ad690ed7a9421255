// The state records of the 2D renderer: draw and fill colours with the near-background rule,
// pens from the record values, the pen table or line weights, stipples and dash lists as pixel
// runs, fill styles and fill patterns, fonts, raster operations and the layer switch.
//
// VectorStateRecords keeps the pen state of one draw and turns each state record into data:
// the pen, brush, font or mode to put into the device context, handed to a VectorStateOutput.
// The renderer's output makes the GDI and GDI+ objects, selects them and deletes the ones they
// replace; a test's output writes them down. The dash runs go into the render state
// (CVectorBlockCommon), where the geometry output steps them.
#pragma once

#include "vector2d/vector_render_state.h"

#include <windows.h>

#include <gdiplus.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a MakePen call makes.
struct PenSpec {
    // ExtCreatePen(Style, Width, a solid brush of Color) when true, else CreatePen(Style,
    // Width, Color).
    bool Geometric = false;
    // For a geometric pen PS_GEOMETRIC with the line style and the line attributes.
    DWORD Style = PS_SOLID;
    int32_t Width = 0;
    COLORREF Color = 0;
    // The GDI+ pen of the same line, made only while GDI+ output is in use: opaque Color,
    // Width in world units, the dash style of line styles 1 to 4 (solid otherwise), and round
    // joins and caps above width 1.
    bool GdiPlus = false;
    Gdiplus::ARGB Argb = 0;
    float GdiPlusWidth = 0.0f;
    Gdiplus::DashStyle Dash = Gdiplus::DashStyleSolid;
    bool Round = false;
};

struct BrushSpec {
    enum class Kind { Solid, Hatch, Pattern };
    Kind Type = Kind::Solid;
    COLORREF Color = 0;
    // Kind::Hatch: the hatch style.
    int32_t Hatch = 0;
    // Kind::Pattern: the pattern slot (0 .. 7) whose bitmap the brush is made of.
    int32_t Slot = 0;
    // Kind::Pattern in the long block: the text colour becomes Color and the background colour
    // white first, so that the pattern's set bits paint in Color.
    bool SetPatternColors = false;
};

// A fill pattern slot: a 1-bit bitmap as CreateBitmap takes it, and the size it is shrunk to
// when the device shows it smaller than its own pixels. Patterns are never enlarged.
struct FillPattern {
    int32_t Width = 0;
    int32_t Height = 0;
    // Rows of whole 16-bit words, top row first.
    std::vector<uint8_t> Bits;
    // When Shrink: a white 1-bit bitmap of this size into which the pattern is stretched
    // (SRCCOPY, text colour black, background white), and which replaces it.
    bool Shrink = false;
    int32_t ShrunkWidth = 0;
    int32_t ShrunkHeight = 0;
};

// The device side of the state records.
class VectorStateOutput {
public:
    virtual void MakePen(const PenSpec& pen) = 0;
    virtual void SelectBrush(const BrushSpec& brush) = 0;
    virtual void SetRop2(int32_t rop) = 0;
    virtual void SetPolyFillMode(int32_t mode) = 0;
    virtual void SelectFont(const LOGFONTW& font) = 0;
    // Slot's pattern changed; null when the slot is now empty.
    virtual void DefinePattern(int32_t slot, const FillPattern* pattern) = 0;

protected:
    ~VectorStateOutput() = default;
};

// The pen state of one draw. A table value is in force when Pen is not -1 and that value is
// not none (-1, -1.0, -1).
struct VectorPenState {
    int32_t Pen = -1;
    int32_t TableStyle = -1;
    double TableWidth = -1.0;
    COLORREF TableColor = static_cast<COLORREF>(-1);
    COLORREF RecordColor = 0;
    double RecordWidth = 0.0;
    int32_t RecordStyle = 0;
    COLORREF PenColor = 0;
    int32_t PenWidth = 0;
    int32_t PenStyle = 0;
    int32_t PenAttributes = 0;
    bool LayerVisible = true;
    bool InVectorText = false;
    bool TextPenOff = false;
    // The pen table's widths are millimetres (TRUE) or inches.
    bool Measurement = true;
    // The text angle in tenths of a degree, taken off every font's escapement.
    int32_t TextAngle = 0;
    LOGFONTW Font{};
    std::array<std::optional<FillPattern>, 8> Patterns;
};

// Truncation toward zero that holds values beyond the int32 range at its ends; NaN gives 0.
int32_t TruncateToInt32(double value) noexcept;

// The near-background rule: with KeepDrawColor FALSE, a colour whose red, green and blue
// differ from BackColor's by less than 30 in sum becomes BackColor's inverse.
COLORREF Contrast(const CVectorBlockCommon& common, COLORREF color) noexcept;

// The dash runs of a stipple (factor, 32-bit pattern from bit 31 down) into common's dash
// state. 0xFFFFFFFF is a solid line: no dashes. Otherwise runs alternate drawn and gap, starting
// drawn; a pattern whose bit 31 is clear starts with a drawn run of 0, which the dash stepper
// skips, so the line starts in its gap and 0x00000000 draws nothing. Gaps and drawn runs longer
// than one pixel are multiplied by the factor, held to 1 .. 256.
void StippleDashRuns(CVectorBlockCommon& common, int32_t factor, uint32_t pattern) noexcept;

// The pen MakePen makes for these values in force.
PenSpec MakePenSpec(const CVectorBlockCommon& common, VectorBlockKind kind, int32_t style, int32_t width,
                    COLORREF color, int32_t attributes) noexcept;

class VectorStateRecords {
public:
    // common must hold the descriptor of the draw (ReadDrawInfo) and, where the state records
    // need them, the device context and DeviceDPI; it outlives this object, as does output.
    VectorStateRecords(CVectorBlockCommon& common, VectorBlockKind kind, VectorStateOutput& output) noexcept;

    // The set-up of a draw: the pen state from its start values, the pen and fill colours
    // (MonoColor or black, through the near-background rule) and the pen table's
    // "Measurement". Selects nothing: the renderer makes the first pen and brush from them.
    void SetUp() noexcept;
    void SetTextAngle(int32_t tenths) noexcept { state_.TextAngle = tenths; }

    void Layer(int32_t layer) noexcept;
    void DrawColor(COLORREF color) noexcept;
    void FillColor(COLORREF color) noexcept;
    void DrawColorBack() noexcept;
    void FillColorBack() noexcept;
    // The width in model units (an integer in the long block).
    void LineWidth(double width) noexcept;
    void LineStyle(int32_t style) noexcept;
    void Pen(int32_t pen) noexcept;
    void PolyFillMode(int32_t mode) noexcept;
    void LineStipple(int32_t factor, uint32_t pattern) noexcept;
    void DrawMode(int32_t rop) noexcept;
    // In hundredths of a millimetre.
    void LineWeight(int32_t weight) noexcept;
    void LineAttributes(int32_t attributes) noexcept;
    // Lengths in model units; the first 32 count.
    void LineDash(std::span<const double> lengths) noexcept;
    void FillStyle(int32_t type, int32_t style) noexcept;
    // bits: the record's payload. A slot outside 0 .. 7 is ignored; a size that is not positive
    // or a payload too short for the bitmap leaves the slot empty.
    void DefineFillPattern(int32_t slot, int32_t width, int32_t height, std::span<const uint8_t> bits) noexcept;
    // bytes: the record's payload, a LOGFONTA in the long block and a LOGFONTW in the double
    // block; bytes beyond it count as zero.
    void LogFont(std::span<const uint8_t> bytes) noexcept;
    void VectorTextStart() noexcept;
    void VectorTextEnd() noexcept;

    // Whether a text record is drawn with the current font: a height other than 0 in the long
    // block, a height above 3 in magnitude in the double block. It is drawn in PenColor.
    bool TextDrawn() const noexcept;

    const VectorPenState& State() const noexcept { return state_; }

private:
    bool TableStyleInForce() const noexcept { return state_.Pen != -1 && state_.TableStyle != -1; }
    bool TableWidthInForce() const noexcept { return state_.Pen != -1 && state_.TableWidth != -1.0; }
    bool TableColorInForce() const noexcept {
        return state_.Pen != -1 && state_.TableColor != static_cast<COLORREF>(-1);
    }
    // The descriptor's NORMAL length of (0, value, 0); 0.0 when it cannot be had.
    double Length(double value) const noexcept;
    void MakePen() noexcept;
    void SolidBrush() noexcept;
    void ReadTablePen(int32_t pen) noexcept;

    CVectorBlockCommon& common_;
    VectorBlockKind kind_;
    VectorStateOutput& output_;
    VectorPenState state_;
};
