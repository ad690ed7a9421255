/*
 * Reads named attributes into the settings that the scene queue and the render context work from,
 * and converts matrices and number arrays for OpenGL and for COM clients. Each Make function
 * creates a fresh settings object, lets its Read counterpart fill it and hands it out only if that
 * succeeded. Attributes that cannot be read leave the defaults standing, so a sparse source still
 * gives usable settings. The draw_info argument serves as a second attribute source for most
 * reads, and for view settings also as the descriptor that supplies the clip cube.
 */
#include "render3d/vector_support3d.h"

#include "com/hr.h"
#include "com/unique_safearray.h"
#include "core/hdc_reader.h"

#include <new>

namespace {

// A failed read keeps the field; only a name that could not be made fails the whole read.
bool Fatal(HRESULT hr) { return hr == E_OUTOFMEMORY; }

}  // namespace

HRESULT CVectorSupport3D::MakeRenderSettings(IUnknown* draw_info, RenderSettings3DPtr* settings) const noexcept {
    RETURN_HR_IF_NULL(E_POINTER, settings);
    // Emptied before anything can fail, so the caller never keeps older settings next to an error
    // code.
    settings->reset();
    try {
        auto made = std::make_shared<RenderSettings3D>();
        RETURN_IF_FAILED(ReadRenderSettings(*made, draw_info));
        *settings = std::move(made);
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CVectorSupport3D::ReadRenderSettings(RenderSettings3D& settings, IUnknown* draw_info) const noexcept {
    // A null draw_info, or one without IKqAttribute, is no error here: other is then null and the
    // reads go on without it.
    Microsoft::WRL::ComPtr<IKqAttribute> from;
    if (draw_info) draw_info->QueryInterface(IID_PPV_ARGS(&from));
    IKqAttribute* const other = from.Get();
    HRESULT hr = S_OK;
    // Running out of memory is remembered in hr and a later success does not reset it, yet the
    // remaining attributes are still read.
    auto check = [&hr](HRESULT read) {
        if (Fatal(read)) hr = read;
        return SUCCEEDED(read);
    };
    // True means that an object was found, not that it offers the interface of field; field can
    // still be null afterwards.
    auto object = [&](const wchar_t* name, IKqAttribute* source, auto& field) {
        Microsoft::WRL::ComPtr<IUnknown> held;
        if (!check(bag_.GetObjectAttribute(name, &held, source)) || !held) return false;
        held.As(&field);
        return true;
    };

    // Lighting may be held as a Boolean or as a light object, and the object is tried only when
    // the Boolean read fails. A plain true leaves LightingObject null, for which the queue applies
    // the default lighting.
    if (!check(bag_.GetBoolAttribute(L"Lighting", &settings.Lighting, other))) {
        if (object(L"Lighting", other, settings.LightingObject)) settings.Lighting = true;
    }
    const struct {
        const wchar_t* name;
        COLORREF* value;
        bool* set;
    } colors[] = {{L"SurfaceColor", &settings.SurfaceColor, &settings.SurfaceColorSet},
                  {L"OutlineColor", &settings.OutlineColor, &settings.OutlineColorSet},
                  {L"MonoColor", &settings.MonoColor, &settings.MonoColorSet}};
    // The set flag tells a colour that was given as black, value 0, from one that was not given at
    // all; a failed read changes neither field.
    for (const auto& c : colors) {
        long value = 0;
        if (check(bag_.GetIntegerAttribute(c.name, &value, other))) {
            *c.value = static_cast<COLORREF>(value);
            *c.set = true;
        }
    }
    check(bag_.GetFloatAttribute(L"VertexSize", &settings.VertexSize, other));
    // A failed read is repeated without the second source; when other is null that would be the
    // same call again, so it is skipped.
    if (!check(bag_.GetNumberAttribute(L"Transparency", &settings.Entry.Transparency, other)) && other) {
        check(bag_.GetNumberAttribute(L"Transparency", &settings.Entry.Transparency));
    }
    const struct {
        const wchar_t* name;
        bool* value;
    } flags[] = {{L"Shading", &settings.Shading},           {L"Tesselation", &settings.Tesselation},
                 {L"DrawOutlines", &settings.DrawOutlines}, {L"DrawVertices", &settings.DrawVertices},
                 {L"HiddenLineRemoval", &settings.HiddenLineRemoval}, {L"SmoothShading", &settings.SmoothShading}};
    for (const auto& f : flags) check(bag_.GetBoolAttribute(f.name, f.value, other));
    bool use_pen_table = false;
    // The pen table is looked up only when its switch was both readable and true; otherwise
    // PenTable stays as it was.
    if (check(bag_.GetBoolAttribute(L"UsePenTable", &use_pen_table, other)) && use_pen_table) {
        object(L"PenTable", other, settings.PenTable);
    }
    object(L"Material", other, settings.MaterialObject);
    object(L"Clipping", other, settings.ClippingObject);
    // Unlike the attributes above, the two draw colour values are asked for without the second
    // source.
    check(bag_.GetBoolAttribute(L"DrawColorOverride", &settings.DrawColorOverride));
    long draw_color = 0;
    if (check(bag_.GetIntegerAttribute(L"DrawColor", &draw_color))) settings.DrawColor = static_cast<COLORREF>(draw_color);
    settings.ComputeFlags();
    return hr;
}

HRESULT CVectorSupport3D::MakeViewSettings(IUnknown* draw_info, IDispatch* drawn, ViewSettings3DPtr* view) const noexcept {
    RETURN_HR_IF_NULL(E_POINTER, view);
    view->reset();
    Microsoft::WRL::ComPtr<IKqDescriptorNative> descriptor;
    // Here draw_info is required, in contrast to the render settings, because the clip cube comes
    // from its descriptor.
    RETURN_HR_IF(E_NOINTERFACE, !draw_info || FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&descriptor))));
    try {
        // Created before the Push, so that an allocation that throws leaves nothing pushed on the
        // descriptor.
        auto made = std::make_shared<ViewSettings3D>();
        descriptor->Push(KQ_TARGET_CLIP_CUBES);
        descriptor->ReconcileClipCubes(drawn);
        const HRESULT hr = ReadViewSettings(descriptor.Get(), *made);
        // The Pop has to come before hr is tested; returning first would leave the pushed clip
        // cubes on the descriptor after a failed read.
        descriptor->Pop(KQ_TARGET_CLIP_CUBES);
        RETURN_IF_FAILED(hr);
        made->Descriptor = std::move(descriptor);
        *view = std::move(made);
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CVectorSupport3D::ReadViewSettings(IKqDescriptorNative* draw_info, ViewSettings3D& view) const noexcept {
    RETURN_HR_IF_NULL(E_POINTER, draw_info);
    draw_info->GetClipCube(KQ_CUBE_DEST, &view.ClipCube);
    Microsoft::WRL::ComPtr<IKqAttribute> from;
    // Without an attribute interface the view consists of the clip cube and its defaults, which
    // still counts as success.
    if (FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&from)))) return S_OK;
    IKqAttribute* const other = from.Get();
    const HRESULT hdc = ReadHdcAttribute(bag_, L"HDC", other, &view.Hdc);
    RETURN_HR_IF(hdc, Fatal(hdc));
    // The HDC decides about everything below: if it cannot be read, background, drawing flags and
    // camera all keep their defaults and the result is S_OK.
    if (FAILED(hdc)) return S_OK;
    HRESULT hr = S_OK;
    auto check = [&hr](HRESULT read) {
        if (Fatal(read)) hr = read;
    };
    long back_color = 0;
    const HRESULT back = bag_.GetIntegerAttribute(L"BackColor", &back_color, other);
    check(back);
    if (SUCCEEDED(back)) view.BackColor = static_cast<COLORREF>(back_color);
    check(bag_.GetBoolAttribute(L"StartDrawing", &view.StartDrawing, other));
    check(bag_.GetBoolAttribute(L"EndDrawing", &view.EndDrawing, other));
    check(bag_.GetBoolAttribute(L"GradientBackground", &view.GradientBackground, other));
    check(bag_.GetIntegerAttribute(L"IfcDisplayState", &view.IfcDisplayState, other));
    check(bag_.GetBoolAttribute(L"WalkthroughMode", &view.WalkthroughMode, other));
    const struct {
        const wchar_t* name;
        float* value;
    } camera[] = {{L"TranslationX", &view.TranslationX}, {L"TranslationY", &view.TranslationY},
                  {L"TranslationZ", &view.TranslationZ}, {L"RotationX", &view.RotationX},
                  {L"RotationY", &view.RotationY}};
    for (const auto& c : camera) check(bag_.GetFloatAttribute(c.name, c.value, other));
    return hr;
}

HRESULT CVectorSupport3D::GetModelViewMatrix(IUnknown* draw_info, GlMatrix* matrix) noexcept {
    RETURN_HR_IF_NULL(E_POINTER, matrix);
    Microsoft::WRL::ComPtr<IKqDescriptorNative> descriptor;
    RETURN_HR_IF(E_NOINTERFACE, !draw_info || FAILED(draw_info->QueryInterface(IID_PPV_ARGS(&descriptor))));
    double rows[16] = {};
    RETURN_IF_FAILED(descriptor->GetMatrix(KQ_MATRIX_NORMAL, rows));
    // Transposes from row order to the column order that glLoadMatrixd expects: rows[3], the last
    // value of the first row, lands in element 12. On a failed GetMatrix the caller's matrix is
    // untouched.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) (*matrix)[column * 4 + row] = rows[row * 4 + column];
    }
    return S_OK;
}

HRESULT MakeDoubleArrayVariant(const double* values, long count, VARIANT* target) noexcept {
    RETURN_HR_IF_NULL(E_POINTER, target);
    RETURN_HR_IF(E_INVALIDARG, count < 0 || (count > 0 && values == nullptr));
    // The type must be read before VariantClear resets it to VT_EMPTY, since it chooses the
    // element type of the result.
    const VARTYPE held = target->vt;
    // An array of VT_R8 (0x2005) gives 4 under the mask and stays an array of doubles; an array of
    // VT_VARIANT (0x200C) gives 12 and becomes variants, as does an empty target.
    const bool doubles = held != VT_EMPTY && (held & 12) != 12;
    // The target has to be an initialised VARIANT; if a later step fails, it has already lost its
    // old value.
    VariantClear(target);
    com::UniqueSafeArray array(SafeArrayCreateVector(doubles ? VT_R8 : VT_VARIANT, 0, static_cast<ULONG>(count)));
    RETURN_IF_NULL_ALLOC(array.Get());
    {
        // Unlocked again before the array is handed out: a client's VariantClear refuses a
        // locked array (DISP_E_ARRAYISLOCKED) and would leak it.
        com::SafeArrayLockScope lock(array.Get());
        RETURN_IF_FAILED(lock.Result());
        for (long i = 0; i < count; ++i) {
            if (doubles) {
                static_cast<double*>(lock.Data())[i] = values[i];
            } else {
                VARIANT& element = static_cast<VARIANT*>(lock.Data())[i];
                // A new array's variants start out as VT_EMPTY, so they hold nothing that would
                // need freeing before being overwritten.
                element.vt = VT_R8;
                element.dblVal = values[i];
            }
        }
    }
    target->vt = VT_ARRAY | (doubles ? VT_R8 : VT_VARIANT);
    // Ownership passes to target, whose holder frees the array with VariantClear; a count of 0
    // gives an array without elements.
    target->parray = array.Release();
    return S_OK;
}
