// The 3D block's Draw: the block's content and each shown part queued into the render context
// of DrawInfo's device context, then the block's drawing ended (which renders when it is the
// outermost drawing on that device).
#include "scene3d/kq_vector_block3d.h"

#include "com/hr.h"
#include "core/hdc_reader.h"
#include "render3d/render_target.h"
#include "nurbs/nurbs_renderer.h"
#include "render3d/vector_support3d.h"

#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// The explode settings DrawInfo gives every part: "ModelExplode" only as VT_I4 (nonzero is on),
// the others as doubles; each 0 when missing.
struct ExplodeSettings {
    long ModelExplode = 0;
    double CentreX = 0, CentreY = 0, CentreZ = 0;
    double Distance = 0;
};

ExplodeSettings ReadExplode(const CAttribute& bag, IKqAttribute* draw_info) {
    ExplodeSettings e;
    bag.GetLongAttribute(L"ModelExplode", &e.ModelExplode, draw_info);
    bag.GetDoubleAttribute(L"ModelCenterX", &e.CentreX, draw_info);
    bag.GetDoubleAttribute(L"ModelCenterY", &e.CentreY, draw_info);
    bag.GetDoubleAttribute(L"ModelCenterZ", &e.CentreZ, draw_info);
    bag.GetDoubleAttribute(L"ExplodeDistance", &e.Distance, draw_info);
    return e;
}

// The seam's own NURBS renderer samples by a length in model units, the same share of the
// block's diagonal for every curve and surface of the block, whatever the view.
double NurbsSamplingEdge(const CVector3D_Extents& e) noexcept {
    if (e.Empty()) return 0.0;
    const double dx = e.MaxX - e.MinX, dy = e.MaxY - e.MinY, dz = e.MaxZ - e.MinZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz) * nurbs::kRelativeEdge;
}

}  // namespace

STDMETHODIMP CKqVectorBlock3D::Draw(IDispatch* DrawInfo) {
    bool visible = true;
    GetBoolAttribute(L"Visible", &visible);
    if (!visible || content_.IsEmpty()) return S_FALSE;
    ComPtr<IKqAttribute> attributes;
    ComPtr<IKqDescriptorNative> descriptor;
    if (DrawInfo == nullptr || FAILED(DrawInfo->QueryInterface(IID_PPV_ARGS(&attributes))) ||
        FAILED(DrawInfo->QueryInterface(IID_PPV_ARGS(&descriptor)))) {
        return E_INVALIDARG;
    }
    try {
        HDC hdc = nullptr;
        if (FAILED(ReadHdcAttribute(*this, L"HDC", attributes.Get(), &hdc))) hdc = nullptr;
        Drawing3D drawing;
        RETURN_IF_FAILED(drawing.Open(hdc));
        CContext* const context = drawing.Context();
        const CVectorSupport3D support(*this);
        RenderSettings3DPtr settings;
        RETURN_IF_FAILED(support.MakeRenderSettings(DrawInfo, &settings));
        settings->Entry.NurbsSamplingEdge = NurbsSamplingEdge(content_.Current().Extents);

        const long entities = content_.Current().EntityCount;
        if (entities > 0) {
            VARIANT_BOOL abort = VARIANT_FALSE;
            Fire_DrawProgress(100, entities, &abort);
            if (abort != VARIANT_FALSE) {
                // Everything queued on this device in the running drawing goes, not only this block.
                context->Queue().Clear();
                settings.reset();
                drawing.Abandon();
                return S_OK;
            }
        }

        ViewSettings3DPtr view;
        RETURN_IF_FAILED(support.MakeViewSettings(DrawInfo, static_cast<IKqVectorBlock3D*>(this), &view));
        drawing.Begin(view);
        GlMatrix modelview{};
        if (SUCCEEDED(CVectorSupport3D::GetModelViewMatrix(DrawInfo, &modelview))) settings->Entry.ModelView = modelview;

        content_.NoteListsInUse();
        context->Enqueue(&content_, settings);
        last_draw_.IfcDisplayState = view->IfcDisplayState;

        const ExplodeSettings explode = ReadExplode(*this, attributes.Get());
        const double block_transparency = settings->Entry.Transparency;
        for (size_t i = 0; i < content_.PartCount(); ++i) {
            CPart3D& part = content_.Part(i);
            if (!part.Visible() || !BimTypeShown(part.BimType(), view->IfcDisplayState)) continue;
            Explode3D& state = part.Explode();
            state.ModelExplode = explode.ModelExplode != 0;
            state.ModelCentre[0] = static_cast<float>(explode.CentreX);
            state.ModelCentre[1] = static_cast<float>(explode.CentreY);
            state.ModelCentre[2] = static_cast<float>(explode.CentreZ);
            state.Distance = explode.Distance;
            part.UpdateExplodeTranslation();
            settings->Entry.PenColorInForce = 0xFFFFFFFF;
            if (block_transparency == 0) settings->Entry.Transparency = part.Transparent() ? part.Transparency() : 0;
            context->Enqueue(&part, settings);
        }

        view.reset();
        drawing.End();
        const RECT& viewport = context->Viewport();
        last_draw_.HasViewport = true;
        last_draw_.Viewport[0] = viewport.left;
        last_draw_.Viewport[1] = viewport.top;
        last_draw_.Viewport[2] = viewport.right;
        last_draw_.Viewport[3] = viewport.bottom;
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}
