#include "textblocks/text_draw_context.h"

#include <cwchar>

CTextDrawContext::CTextDrawContext() noexcept = default;

LONG CTextDrawContext::FontHeight(double value) const noexcept {
    const LONG height = TruncateToLong(value * ScaleY);
    if (height > -2 && height < 2) return height < 0 ? -2 : 2;
    return height;
}

HRESULT CTextDrawContext::Setup(IKqDescriptorNative* descriptor, HDC dc) noexcept {
    if (descriptor) {
        if (descriptor != Descriptor.Get()) Descriptor = descriptor;
        if (dc == nullptr) return E_INVALIDARG;
        Dc = dc;
        descriptor->GetClipRect(KQ_RECT_DEST, &ClipRect);
        VARIANT_BOOL rotated = VARIANT_FALSE, projected = VARIANT_FALSE;
        descriptor->IsRotated(&rotated);
        descriptor->IsProjected(&projected);
        Rotated = rotated == VARIANT_TRUE;
        Projected = projected == VARIANT_TRUE;
        Simple = rotated == VARIANT_FALSE && projected == VARIANT_FALSE;
        if (Simple) {
            double z = 0;
            descriptor->GetScaling(&ScaleX, &ScaleY, &z);
            descriptor->GetTranslation(&OffsetX, &OffsetY, &z);
        }
        SavedDc.Reset(SaveDC(Dc), com::RestoreSavedDC{Dc});
        IntersectClipRect(Dc, ClipRect.left, ClipRect.top, ClipRect.right + 1, ClipRect.bottom + 1);
    }
    // The descriptions come first, so that a measuring context without a device context still
    // holds the default state for a later Reopen.
    LogFont = LOGFONTW{};
    LogFont.lfHeight = FontHeight(10.0);
    LogFont.lfWeight = FW_NORMAL;
    LogFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    // A variable-pitch Swiss font (0x22): where no font of the face name is installed, the
    // family picks the stand-in, and a Roman family would turn Arial into a serif face.
    LogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    wcscpy(LogFont.lfFaceName, L"Arial");
    LogPen = LOGPEN{PS_SOLID, POINT{0, 0}, RGB(0, 0, 0)};
    LogBrush = LOGBRUSH{BS_NULL, 0, 0};
    if (Dc == nullptr) {
        OwnDc.Reset(CreateCompatibleDC(nullptr));
        if (!OwnDc) return E_FAIL;
        Dc = OwnDc.Get();
    }
    SelectDefaults();
    SetTextAlign(Dc, TA_BASELINE);
    SetTextJustification(Dc, 0, 0);
    SetTextColor(Dc, RGB(0, 0, 0));
    return S_OK;
}

HRESULT CTextDrawContext::Reopen() noexcept {
    if (Dc) return S_OK;
    OwnDc.Reset(CreateCompatibleDC(nullptr));
    if (!OwnDc) return E_FAIL;
    Dc = OwnDc.Get();
    SelectDefaults();
    return S_OK;
}

void CTextDrawContext::SelectDefaults() noexcept {
    SetBkMode(Dc, TRANSPARENT);
    SelectFont();
    SelectPen();
    SelectBrush();
}

bool CTextDrawContext::SelectFont() noexcept {
    if (Dc == nullptr) return false;
    return com::SelectOwned(Dc, com::UniqueGdiObj<HFONT>(CreateFontIndirectW(&LogFont)), Font, DcFont);
}

bool CTextDrawContext::SelectPen() noexcept {
    if (Dc == nullptr) return false;
    HPEN made = nullptr;
    if (LogPen.lopnStyle == PS_SOLID && LogPen.lopnWidth.x > 1) {
        const LOGBRUSH solid{BS_SOLID, LogPen.lopnColor, 0};
        made = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_SOLID, static_cast<DWORD>(LogPen.lopnWidth.x), &solid,
                            0, nullptr);
    } else {
        made = CreatePenIndirect(&LogPen);
    }
    return com::SelectOwned(Dc, com::UniqueGdiObj<HPEN>(made), Pen, DcPen);
}

bool CTextDrawContext::SelectBrush() noexcept {
    if (Dc == nullptr) return false;
    if (!com::SelectOwned(Dc, com::UniqueGdiObj<HBRUSH>(CreateBrushIndirect(&LogBrush)), Brush, DcBrush)) return false;
    SetBrushOrgEx(Dc, 0, 0, nullptr);
    return true;
}

void CTextDrawContext::Restore() noexcept {
    com::PutBackOwned(Font, DcFont);
    com::PutBackOwned(Pen, DcPen);
    com::PutBackOwned(Brush, DcBrush);
    OwnDc.Reset();
    SavedDc.Reset();
    Dc = nullptr;
}
