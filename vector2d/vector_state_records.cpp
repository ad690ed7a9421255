/*
 * Turns the state records of a vector block into pens, brushes, fonts, patterns and modes for an
 * output object. SetUp gives the starting state; after that each record updates state_ or the
 * shared common_ and passes on a newly built pen or brush. Values from a pen table take precedence
 * over those of the records, which are kept beside them for a table pen that leaves one open.
 * While the current layer is hidden, most records are dropped without being remembered.
 */
#include "vector2d/vector_state_records.h"

#include "com/unique_variant.h"
#include "core/device_caps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

using Microsoft::WRL::ComPtr;

namespace {

// Marks a table pen without a colour. An RGB colour has a zero top byte and cannot equal it, but a
// table entry holding the integer -1 does and so counts as no colour.
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

int32_t Clamp32(int64_t value) noexcept {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// An integer out of a pen table's VARIANT out; false for any other type.
bool IntegerOf(const VARIANT& v, int32_t* out) noexcept {
    switch (v.vt) {
        case VT_I4: *out = v.lVal; return true;
        case VT_I2: *out = v.iVal; return true;
        case VT_UI1: *out = v.bVal; return true;
        default: return false;
    }
}

bool NumberOf(const VARIANT& v, double* out) noexcept {
    switch (v.vt) {
        case VT_R8: *out = v.dblVal; return true;
        case VT_R4: *out = v.fltVal; return true;
        case VT_I4: *out = v.lVal; return true;
        case VT_I2: *out = v.iVal; return true;
        case VT_UI1: *out = v.bVal; return true;
        default: return false;
    }
}

// The negative height asks GDI for a character height rather than a cell height. It is not passed
// through Length, unlike the height of a font record.
LOGFONTW DefaultFont() noexcept {
    LOGFONTW font{};
    font.lfHeight = -10;
    std::memcpy(font.lfFaceName, L"Arial", sizeof(L"Arial"));
    return font;
}

}  // namespace

// A plain cast of a NaN or an out-of-range double is undefined behaviour, so NaN becomes 0 and
// large values stop at the int32 limits. Other values are cut toward zero: -3.9 gives -3.
int32_t TruncateToInt32(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Replaces a colour too close to the background by the inverse of the background. On white, (250,
// 250, 250) differs by 5 + 5 + 5 = 15, less than 30, and becomes black; the mask keeps the top
// byte zero.
COLORREF Contrast(const CVectorBlockCommon& common, COLORREF color) noexcept {
    if (common.KeepDrawColor) return color;
    const COLORREF back = common.BackColor;
    const int distance = std::abs(GetRValue(color) - GetRValue(back)) + std::abs(GetGValue(color) - GetGValue(back)) +
                         std::abs(GetBValue(color) - GetBValue(back));
    return distance < 30 ? (~back & 0xFFFFFF) : color;
}

// Reads the pattern from bit 31 down into runs that alternate between drawn (even index) and gap
// (odd index). 0xF0F0F0F0 with factor 2 gives eight runs of 4, each stretched to 8. All bits set
// means a solid line, so dashing stays off.
void StippleDashRuns(CVectorBlockCommon& common, int32_t factor, uint32_t pattern) noexcept {
    common.DashMode = false;
    common.DashCount = 0;
    if (pattern == 0xFFFFFFFFu) return;
    int32_t count = 0;
    bool drawn = true;
    int32_t length = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const bool set = ((pattern >> bit) & 1u) != 0;
        if (set == drawn) {
            ++length;
            continue;
        }
        // A pattern that starts with a clear bit stores a drawn run of 0 first, which keeps the
        // even and odd meaning. DashList needs room for 33 runs: 0x55555555 gives that 0 and 32
        // single bits.
        common.DashList[count++] = length;
        drawn = set;
        length = 1;
    }
    if (length != 0) common.DashList[count++] = length;
    // A factor below 1 would make runs of no length (or negative ones) that never end; 256 is
    // the largest stipple repeat, and keeps every run far inside the int32 range.
    const int32_t f = std::clamp<int32_t>(factor, 1, 256);
    for (int32_t i = 0; i < count; ++i) {
        const bool gap = (i & 1) != 0;
        // A drawn run of one bit keeps its length, so dots stay dots: 0x80000000 with factor 2
        // gives 1 drawn and 62 gap.
        if (gap || common.DashList[i] > 1) common.DashList[i] *= f;
    }
    common.DashCount = count;
    common.DashMode = true;
}

PenSpec MakePenSpec(const CVectorBlockCommon& common, VectorBlockKind kind, int32_t style, int32_t width,
                    COLORREF color, int32_t attributes) noexcept {
    // A negative width (a pen table's or a DeviceDPI's) draws as the thinnest line.
    width = std::max<int32_t>(width, 0);
    PenSpec pen;
    pen.Color = color;
    // At width 1 the two blocks differ: the long block already takes a geometric pen, the double
    // block only from width 2, unless UseExtPen forces one.
    const bool geometric = common.UseExtPen || (kind == VectorBlockKind::Long ? width >= 1 : width > 1);
    if (geometric) {
        pen.Geometric = true;
        pen.Style = PS_GEOMETRIC | static_cast<DWORD>(style) | static_cast<DWORD>(attributes);
        pen.Width = (kind == VectorBlockKind::Long && width == 0) ? 1 : width;
    } else {
        pen.Style = static_cast<DWORD>(style);
        // GDI draws simple dashed pens only at a width of at most 1.
        pen.Width = style == PS_SOLID ? width : 1;
    }
    if (common.UseGDIPlus) {
        pen.GdiPlus = true;
        // COLORREF holds red in the low byte, ARGB holds blue there, so the components change
        // places: 0x0000FF becomes the opaque red 0xFFFF0000.
        pen.Argb = 0xFF000000u | (static_cast<Gdiplus::ARGB>(GetRValue(color)) << 16) |
                   (static_cast<Gdiplus::ARGB>(GetGValue(color)) << 8) | GetBValue(color);
        pen.GdiPlusWidth = static_cast<float>(pen.Width);
        switch (style) {
            case PS_DASH: pen.Dash = Gdiplus::DashStyleDash; break;
            case PS_DOT: pen.Dash = Gdiplus::DashStyleDot; break;
            case PS_DASHDOT: pen.Dash = Gdiplus::DashStyleDashDot; break;
            case PS_DASHDOTDOT: pen.Dash = Gdiplus::DashStyleDashDotDot; break;
            default: pen.Dash = Gdiplus::DashStyleSolid; break;
        }
        pen.Round = pen.Width > 1;
    }
    return pen;
}

VectorStateRecords::VectorStateRecords(CVectorBlockCommon& common, VectorBlockKind kind,
                                       VectorStateOutput& output) noexcept
    : common_(common), kind_(kind), output_(output) {
    state_.Font = DefaultFont();
}

// Assigning a fresh state also empties the pattern slots. FillColor lives in common_ and has to be
// reset separately. Nothing is sent to the output here.
void VectorStateRecords::SetUp() noexcept {
    state_ = VectorPenState{};
    state_.Font = DefaultFont();
    const COLORREF start = common_.MonoColorSet ? common_.MonoColor : 0;
    state_.PenColor = Contrast(common_, start);
    common_.FillColor = Contrast(common_, start);
    state_.Measurement = true;
    if (common_.PenTable) {
        ComPtr<IKqAttribute> attributes;
        if (SUCCEEDED(common_.PenTable.As(&attributes))) {
            const CAttribute reader;
            reader.GetBoolAttribute(L"Measurement", &state_.Measurement, attributes.Get());
        }
    }
}

double VectorStateRecords::Length(double value) const noexcept {
    // Stays 0 without a descriptor, which makes line widths 0 and font heights 1.
    double length = 0.0;
    if (common_.Descriptor) common_.Descriptor->GetTransformedLength(KQ_MATRIX_NORMAL, 0.0, value, 0.0, &length);
    return length;
}

void VectorStateRecords::MakePen() noexcept {
    output_.MakePen(
        MakePenSpec(common_, kind_, state_.PenStyle, state_.PenWidth, state_.PenColor, state_.PenAttributes));
}

// This replaces a hatch or pattern chosen by FillStyle, so a fill style lasts only until the next
// brush made here.
void VectorStateRecords::SolidBrush() noexcept {
    BrushSpec brush;
    brush.Color = common_.FillColor;
    output_.SelectBrush(brush);
}

// Records dropped in a hidden layer are lost. Colours, line settings, pen and draw mode come back
// because the writer restates them behind each layer record.
void VectorStateRecords::Layer(int32_t layer) noexcept { state_.LayerVisible = IsLayerVisible(common_.Layers, layer); }

void VectorStateRecords::DrawColor(COLORREF color) noexcept {
    if (!state_.LayerVisible) return;
    if (common_.MonoColorSet) {
        if (state_.PenColor != common_.MonoColor) {
            state_.PenColor = common_.MonoColor;
            MakePen();
        }
        return;
    }
    // Kept as recorded, before any contrast change, since Pen applies Contrast itself when the
    // table gives no colour.
    state_.RecordColor = color;
    if (TableColorInForce()) return;
    state_.PenColor = Contrast(common_, color);
    MakePen();
}

void VectorStateRecords::FillColor(COLORREF color) noexcept {
    if (!state_.LayerVisible) return;
    if (common_.MonoColorSet) {
        if (common_.FillColor != common_.MonoColor) {
            common_.FillColor = common_.MonoColor;
            SolidBrush();
        }
        return;
    }
    // With a table colour in force the value is stored but no brush is made; the next FillStyle
    // uses it.
    common_.FillColor = color;
    if (TableColorInForce()) return;
    common_.FillColor = Contrast(common_, common_.FillColor);
    SolidBrush();
}

// Contrast is left out on purpose of the result: it would turn the background colour into its
// inverse. RecordColor keeps its value, so a later Pen can return to it.
void VectorStateRecords::DrawColorBack() noexcept {
    if (!state_.LayerVisible) return;
    state_.PenColor = common_.BackColor;
    MakePen();
}

void VectorStateRecords::FillColorBack() noexcept {
    if (!state_.LayerVisible) return;
    common_.FillColor = common_.BackColor;
    SolidBrush();
}

void VectorStateRecords::LineWidth(double width) noexcept {
    if (!state_.LayerVisible) return;
    // Stored before the table check, so that a later table pen without a width can fall back on
    // it.
    state_.RecordWidth = width;
    if (TableWidthInForce()) return;
    if (state_.RecordWidth < 0) state_.RecordWidth = 0;
    state_.PenWidth = TruncateToInt32(Length(state_.RecordWidth));
    MakePen();
}

void VectorStateRecords::LineStyle(int32_t style) noexcept {
    if (!state_.LayerVisible) return;
    // Dash runs end here even when the table's style stays in force.
    common_.DashMode = false;
    state_.RecordStyle = (style >= PS_SOLID && style <= PS_NULL) ? style : PS_SOLID;
    if (TableStyleInForce()) return;
    state_.PenStyle = state_.RecordStyle;
    MakePen();
}

void VectorStateRecords::ReadTablePen(int32_t pen) noexcept {
    // Cleared first, so that a missing table or a failed call leaves no value of the previous pen
    // behind. Each of the three values is then taken on its own.
    state_.TableStyle = -1;
    state_.TableWidth = -1.0;
    state_.TableColor = kNoColor;
    if (!common_.PenTable) return;
    com::UniqueVariant style, width, color;
    if (FAILED(common_.PenTable->GetCurrentPen(pen, style.Ptr(), width.Ptr(), color.Ptr()))) return;
    int32_t s = -1, c = -1;
    double w = -1.0;
    if (IntegerOf(style.Get(), &s)) {
        // Styles beyond PS_ALTERNATE draw solid; so do negative ones other than "none".
        state_.TableStyle = (s > 8 || s < -1) ? PS_SOLID : s;
    }
    if (NumberOf(width.Get(), &w)) state_.TableWidth = w;
    if (IntegerOf(color.Get(), &c)) state_.TableColor = static_cast<COLORREF>(c);
}

void VectorStateRecords::Pen(int32_t pen) noexcept {
    if (!state_.LayerVisible || !common_.UsePenTable || state_.TextPenOff) {
        state_.Pen = -1;
        return;
    }
    state_.Pen = pen;
    // Must come first: the choices below use the table values it stores.
    ReadTablePen(pen);
    if (!TableWidthInForce()) {
        // A width of none (-1) restated by a layer group draws as width 0 here too, as it
        // does through a line width record.
        state_.PenWidth = TruncateToInt32(Length(std::max(state_.RecordWidth, 0.0)));
    } else if (!state_.Measurement) {
        // The table width counts as inches here: 0.01 at 600 dpi and scale 1 gives 6.
        state_.PenWidth = TruncateToInt32(common_.DeviceDPI * state_.TableWidth * common_.PenTableScale);
    } else {
        // Here it counts as millimetres: 0.25 / 25.4 * 600 is 5.9 and gives 5.
        state_.PenWidth = TruncateToInt32(state_.TableWidth / 25.4 * common_.DeviceDPI * common_.PenTableScale);
    }
    if (TableStyleInForce()) {
        state_.PenStyle = state_.TableStyle;
        common_.DashMode = false;
    } else {
        state_.PenStyle = state_.RecordStyle;
    }
    if (!common_.MonoColorSet) {
        state_.PenColor = Contrast(common_, TableColorInForce() ? state_.TableColor : state_.RecordColor);
        // A table pen also sets the fill colour, replacing that of an earlier fill colour record.
        common_.FillColor = state_.PenColor;
        SolidBrush();
    }
    MakePen();
}

// Passed on in hidden layers too; it is not among the records restated behind a layer record.
void VectorStateRecords::PolyFillMode(int32_t mode) noexcept { output_.SetPolyFillMode(mode); }

void VectorStateRecords::LineStipple(int32_t factor, uint32_t pattern) noexcept {
    if (!state_.LayerVisible || TableStyleInForce()) return;
    // The runs are used as counted, without Length, whereas LineDash transforms its lengths.
    StippleDashRuns(common_, factor, pattern);
    // The runs replace the line style: a later pen of this line must not dash it again.
    state_.PenStyle = PS_SOLID;
    MakePen();
}

void VectorStateRecords::DrawMode(int32_t rop) noexcept {
    if (!state_.LayerVisible || common_.CompareMode) return;
    output_.SetRop2(rop);
}

void VectorStateRecords::LineWeight(int32_t weight) noexcept {
    if (!state_.LayerVisible || !common_.UseLineWeights || common_.UsePenTable) return;
    // The weight is in hundredths of a millimetre: 25 at 600 dpi gives 5.9, cut to 5. It overrides
    // the width of an earlier line width record, which is the order in which a layer group
    // restates the two.
    state_.PenWidth = TruncateToInt32(std::max(weight, 0) / 100.0 / 25.4 * common_.DeviceDPI);
    MakePen();
}

void VectorStateRecords::LineAttributes(int32_t attributes) noexcept {
    if (!state_.LayerVisible) return;
    // MakePenSpec uses these bits only for geometric pens.
    state_.PenAttributes = attributes;
    MakePen();
}

void VectorStateRecords::LineDash(std::span<const double> lengths) noexcept {
    if (!state_.LayerVisible || TableStyleInForce()) return;
    common_.DashMode = true;
    const size_t count = std::min<size_t>(lengths.size(), CVectorBlockCommon::kMaxDashes);
    // Each length is at least 1, so that a transformed 0.4 does not become a run of 0; 3.7 gives
    // 3. Lengths beyond kMaxDashes are dropped.
    for (size_t i = 0; i < count; ++i) common_.DashList[i] = TruncateToInt32(std::max(Length(lengths[i]), 1.0));
    common_.DashCount = static_cast<int32_t>(count);
    state_.PenStyle = PS_SOLID;
    MakePen();
}

void VectorStateRecords::FillStyle(int32_t type, int32_t style) noexcept {
    if (!state_.LayerVisible) return;
    BrushSpec brush;
    brush.Color = common_.FillColor;
    switch (type) {
        case 0: break;
        case 2:
            brush.Type = BrushSpec::Kind::Hatch;
            brush.Hatch = style;
            break;
        case 3:
            // An undefined slot leaves the brush solid, while an unknown type below keeps the
            // current brush.
            if (style >= 0 && style < 8 && state_.Patterns[style]) {
                brush.Type = BrushSpec::Kind::Pattern;
                brush.Slot = style;
                brush.SetPatternColors = kind_ == VectorBlockKind::Long;
            }
            break;
        default: return;
    }
    output_.SelectBrush(brush);
}

void VectorStateRecords::DefineFillPattern(int32_t slot, int32_t width, int32_t height,
                                           std::span<const uint8_t> bits) noexcept {
    if (!state_.LayerVisible || slot < 0 || slot >= 8) return;
    std::optional<FillPattern>& stored = state_.Patterns[slot];
    // Emptied before the checks, so that a rejected definition does not leave the old pattern in
    // place.
    stored.reset();
    // CreateBitmap reads whole 16-bit words per row: a record too short for its size would be
    // read past its end, so it leaves the slot empty.
    const int64_t row_bytes = (static_cast<int64_t>(width) + 15) / 16 * 2;
    // A 20 x 8 pattern needs 2 words, or 4 bytes, per row and 32 in all. The product of int32
    // sizes fits in 64 bits.
    const int64_t needed = row_bytes * height;
    if (width <= 0 || height <= 0 || needed > static_cast<int64_t>(bits.size())) {
        output_.DefinePattern(slot, nullptr);
        return;
    }
    try {
        FillPattern pattern;
        pattern.Width = width;
        pattern.Height = height;
        pattern.Bits.assign(bits.begin(), bits.begin() + static_cast<ptrdiff_t>(needed));
        // d in doubles: a device below 96 dpi scales by less than 1 instead of dividing by 0.
        const int dpi = DeviceCaps(common_.Hdc, LOGPIXELSX);
        const double d = dpi > 0 ? dpi / 96.0 : 1.0;
        const double s = Length(1.0);
        const int32_t w = TruncateToInt32(width * s / d);
        const int32_t h = TruncateToInt32(height * s / d);
        // Patterns are shrunk but never enlarged: 8 x 8 at 96 dpi with s = 0.25 comes to 2 x 2 and
        // is held at 4 x 4.
        if (w < width || h < height) {
            pattern.Shrink = true;
            pattern.ShrunkWidth = std::max(w, 4);
            pattern.ShrunkHeight = std::max(h, 4);
        }
        stored = std::move(pattern);
    } catch (...) {
        stored.reset();
    }
    // The output receives a pointer into state_, good only until the slot is redefined or SetUp
    // runs.
    output_.DefinePattern(slot, stored ? &*stored : nullptr);
}

void VectorStateRecords::LogFont(std::span<const uint8_t> bytes) noexcept {
    if (!state_.LayerVisible) return;
    LOGFONTW font{};
    if (kind_ == VectorBlockKind::Long) {
        LOGFONTA narrow{};
        if (!bytes.empty()) std::memcpy(&narrow, bytes.data(), std::min(bytes.size(), sizeof narrow));
        // The members before the face name have the same layout in both structures; only the name
        // needs converting. A short record leaves the rest zero.
        std::memcpy(&font, &narrow, offsetof(LOGFONTA, lfFaceName));
        const char* face = narrow.lfFaceName;
        // The search stops at LF_FACESIZE because a recorded name may lack its terminator.
        const int length = static_cast<int>(std::find(face, face + LF_FACESIZE, '\0') - face);
        MultiByteToWideChar(CP_ACP, 0, face, length, font.lfFaceName, LF_FACESIZE - 1);
    } else {
        if (!bytes.empty()) std::memcpy(&font, bytes.data(), std::min(bytes.size(), sizeof font));
    }
    font.lfFaceName[LF_FACESIZE - 1] = L'\0';

    double height = Length(font.lfHeight);
    // GDI reads a height of 0 as a request for its default size.
    if (height == 0.0) height = 1.0;
    const int32_t magnitude = TruncateToInt32(height);
    // The sign comes from the record, since it selects character or cell height: if Length gives
    // 24 for -12, the font gets -24.
    font.lfHeight = font.lfHeight < 0 ? -magnitude : magnitude;
    font.lfWidth = TruncateToInt32(Length(font.lfWidth));
    font.lfEscapement = Clamp32(static_cast<int64_t>(font.lfEscapement) - state_.TextAngle);
    state_.Font = font;
    output_.SelectFont(font);
}

void VectorStateRecords::VectorTextStart() noexcept {
    if (common_.UsePenTable && !common_.PenTableTextApply) {
        state_.TextPenOff = true;
        // No pen is made here; the zero width reaches the output with the next MakePen. Until
        // VectorTextEnd, pen records are ignored.
        state_.PenWidth = 0;
        state_.Pen = -1;
    }
    state_.InVectorText = true;
}

void VectorStateRecords::VectorTextEnd() noexcept {
    state_.TextPenOff = false;
    state_.InVectorText = false;
}

bool VectorStateRecords::TextDrawn() const noexcept {
    // Widened to 64 bits because the absolute value of the smallest int32 does not fit in 32. In
    // the double block a height of -3 is skipped and -4 is drawn.
    const int64_t height = state_.Font.lfHeight;
    return kind_ == VectorBlockKind::Long ? height != 0 : std::llabs(height) > 3;
}
