// CVectorBlockCommon: the render state both 2D vector blocks draw from. Each block embeds one;
// at the start of every Draw the block resets it and fills it from DrawInfo (ReadDrawInfo): the
// settings every block kind reads (DrawInfoSettings: the descriptor, the device context, the
// background, the layer map, the pen table, the raster settings) and the vector blocks' own
// rendering settings. The renderer, the geometry output and the state records
// (vector_state_records.h) then read it.
//
// The descriptor, the pen table and the layer map stay held after a draw until the next
// ReadDrawInfo or the block's destruction. The dash state and the GDI+ holders belong to one
// draw: the renderer sets them up and tears them down.
#pragma once

#include "com/unique_gdiplus.h"
#include "core/attribute.h"
#include "morvelane.h"
#include "scene/draw_info_settings.h"

#include <windows.h>

#include <gdiplus.h>
#include <wrl/client.h>

#include <cstdint>

// Which block reads the state: the double block also reads FileLeft, FileTop and Rotation, and
// its pens and text differ in details (vector_state_records.h).
enum class VectorBlockKind { Long, Double };

// A GDI+ object of one draw with the status of its last failed call. The renderer that makes
// the object resets it at tear-down.
template <class T>
struct GdiPlusHolder {
    com::UniqueGdiplus<T> Object;
    Gdiplus::GpStatus Status = Gdiplus::Ok;
};

struct CVectorBlockCommon : DrawInfoSettings {
    // A dash record keeps its first 32 lengths. A stipple gives up to 33 runs: a pattern that
    // starts with a gap has a leading drawn run of 0 before its 32 bits' runs.
    static constexpr int kMaxDashes = 32;
    static constexpr int kMaxDashRuns = 33;

    CVectorBlockCommon() noexcept { Reset(); }
    CVectorBlockCommon(const CVectorBlockCommon&) = delete;
    CVectorBlockCommon& operator=(const CVectorBlockCommon&) = delete;

    // The reset values of every DrawInfo setting (DrawInfoSettings::Reset and the vector
    // blocks' own). The dash state, the GDI+ holders and FillColor are the renderer's and are
    // cleared by the constructor only.
    void Reset() noexcept;

    // Resets, then fills the state from draw_info (DrawInfoSettings::Read, with its results,
    // then the vector blocks' own keys); block is the drawing block's own bag.
    HRESULT ReadDrawInfo(const CAttribute& block, IUnknown* draw_info, VectorBlockKind kind) noexcept;

    COLORREF MonoColor = 0;
    // 0 until the renderer puts the device's LOGPIXELSY in its place.
    int32_t DeviceDPI = 0;
    int32_t InsertionLayer = -1;
    bool MonoColorSet = false;
    bool KeepDrawColor = false;
    bool CompareMode = false;
    bool FillEntities = true;
    bool UseLineWeights = false;
    bool UsePenTable = false;
    double PenTableScale = 1.0;
    bool UseExtPen = false;
    bool UseGDIPlus = false;
    bool GDIPlusPixelOffset = false;
    bool AllowTransparentRaster = true;
    bool PenTableTextApply = true;
    // Read by the double block only.
    double FileLeft = 0.0;
    double FileTop = 0.0;
    double Rotation = 0.0;

    // Dash state: run lengths in device pixels, even indexes drawn and odd ones gaps. A
    // pattern that starts with a gap starts with a drawn run of length 0, which the dash
    // stepper skips.
    int32_t DashList[kMaxDashRuns] = {};
    int32_t DashCount = 0;
    int32_t DashIndex = 0;
    int32_t DashRemaining = 0;
    int32_t DashX = 0;
    int32_t DashY = 0;
    bool DashMode = false;

    GdiPlusHolder<Gdiplus::GpGraphics> Graphics;
    GdiPlusHolder<Gdiplus::GpPen> GdiPlusPen;

    // The fill colour in force.
    COLORREF FillColor = 0;
};
