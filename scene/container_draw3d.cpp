#include "scene/container_draw3d.h"

#include "com/object.h"
#include "render3d/render_target.h"
#include "render3d/scene_drawables.h"
#include "render3d/vector_support3d.h"
#include "scene/descriptor.h"

#include <new>

using Microsoft::WRL::ComPtr;

HRESULT Container3DDrawing::Begin(CKqContainer& container, IDispatch* draw_info, HDC device) noexcept {
    const CVectorSupport3D support(container);
    ViewSettings3DPtr view;
    RETURN_IF_FAILED(support.MakeViewSettings(draw_info, static_cast<IKqContainer*>(&container), &view));
    RETURN_IF_FAILED(drawing_.Open(device));
    drawing_.Begin(view);
    return support.MakeRenderSettings(draw_info, &settings_);
}

void Container3DDrawing::BeforeFlatChild() noexcept {
    if (drawing_.Target() != nullptr) drawing_.Target()->ShareDeviceWithFlatDrawing();
}

void Container3DDrawing::End(CKqContainer& container, IDispatch* draw_info, const ExtentSettings& extents,
                             bool owns_frames) noexcept {
    CContext* const context = drawing_.Context();
    if (context == nullptr) return;
    GlMatrix modelview{};
    const bool have_matrix = SUCCEEDED(CVectorSupport3D::GetModelViewMatrix(draw_info, &modelview));
    if (extents.AnythingToDraw && owns_frames) {
        if (have_matrix) settings_->Entry.ModelView = modelview;
        const auto queue_cube = [&](const CUBE& box, COLORREF color) {
            if (auto* cube = new (std::nothrow) Cube(box, GetRValue(color), GetGValue(color), GetBValue(color))) {
                context->Enqueue(cube, settings_);
            }
        };
        if (extents.DrawCrop) queue_cube(extents.CropCube, extents.CropColor);
        if (extents.DrawMedia) queue_cube(extents.MediaCube, extents.MediaColor);
    }
    if (settings_->ClippingObject) {
        if (have_matrix) settings_->Entry.ModelView = modelview;
        ComPtr<IKqDescriptorNative> descriptor;
        if (SUCCEEDED(com::CreateInstance<CKqDescriptor>(nullptr, __uuidof(IKqDescriptorNative),
                                                         reinterpret_cast<void**>(descriptor.GetAddressOf())))) {
            descriptor->Merge(draw_info);
            descriptor->ReconcileClipCubes(static_cast<IKqContainer*>(&container));
        }
        settings_->Entry.Transparency = 0.5;
        if (auto* drawable = new (std::nothrow) planes(settings_->ClippingObject.Get(), descriptor.Get())) {
            context->Enqueue(drawable, settings_);
        }
    }
    settings_.reset();
    drawing_.End();
    const RECT& viewport = context->Viewport();
    container.LastViewport3D[0] = viewport.left;
    container.LastViewport3D[1] = viewport.top;
    container.LastViewport3D[2] = viewport.right;
    container.LastViewport3D[3] = viewport.bottom;
}
