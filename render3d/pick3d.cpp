/*
 * Decides whether a pick position hits a triangle and which vertex answers, either from projected
 * corners alone or from what is left of the triangle after clipping. For the exact way,
 * ExactPickSetup::Begin has to succeed first, because PickTriangleFeedback works on the matrices,
 * viewport and clip planes of the current context; End then unwinds them. PickTriangleProjected
 * serves as the first filter of the feedback pick, so a triangle missed there is not sent to
 * OpenGL.
 */
#include "render3d/pick3d.h"

#include "com/hr.h"
#include "gl/gl_table.h"
#include "render3d/render_target.h"
#include "render3d/vector_support3d.h"

#include <wrl/client.h>

#include <cfloat>
#include <cmath>
#include <vector>

using Microsoft::WRL::ComPtr;

bool PickTriangleProjected(float x, float y, const float* p0, const float* p1, const float* p2, float hit[3]) noexcept {
    const auto cross = [x, y](const float* a, const float* b) {
        return (a[0] - x) * (b[1] - y) - (a[1] - y) * (b[0] - x);
    };
    // The signs tell on which side of each edge (x, y) lies. For (0,0), (4,0), (0,4) and the point
    // (1,1) they are 4, 8 and 4, so it is inside; the corner distances 2, 4 and 4 then make (0,0)
    // the hit. A NaN coordinate fails both sign tests.
    const float c0 = cross(p0, p1), c1 = cross(p1, p2), c2 = cross(p2, p0);
    // All at least 0 or all at most 0: a point on an edge (one product 0) is inside whichever
    // way the triangle turns.
    const bool inside = (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
    if (!inside) return false;
    const float* corners[3] = {p0, p1, p2};
    const float* best = p0;
    float nearest = FLT_MAX;
    for (const float* p : corners) {
        const float d = std::fabs(p[0] - x) + std::fabs(p[1] - y);
        if (d < nearest) nearest = d, best = p;
    }
    hit[0] = best[0], hit[1] = best[1], hit[2] = best[2];
    return true;
}

bool BeyondSnapDistance(float x, float y, const SnapHit3D& hit, long snap_dist) noexcept {
    const float dx = x - hit.X, dy = y - hit.Y;
    // An offset of 3 and 4 gives 5.5, truncated to 5, which a snap distance of 5 still accepts; a
    // distance of 5.6 gives 6 and is beyond it.
    const float d = std::sqrt(dx * dx + dy * dy) + 0.5f;
    // A distance beyond the long range (or NaN) is beyond any SnapDist.
    if (!(d < 2147483647.0f)) return true;
    return static_cast<long>(d) > snap_dist;
}

bool ExactPickRequested(IUnknown* snap_info) noexcept {
    ComPtr<IKqAttribute> bag;
    if (snap_info == nullptr || FAILED(snap_info->QueryInterface(IID_PPV_ARGS(&bag)))) return false;
    BSTR name = SysAllocString(L"Clipping");
    if (name == nullptr) return false;
    VARIANT type, value;
    VariantInit(&type);
    // Both variants are initialised before the call, so clearing them is valid even when
    // GetAttribute fails without writing them.
    VariantInit(&value);
    const HRESULT hr = bag->GetAttribute(name, &type, &value);
    SysFreeString(name);
    VariantClear(&type);
    ComPtr<IKqClipping> clipping;
    // IDispatch derives from IUnknown, so punkVal reads either kind of pointer. The query takes a
    // reference of its own, which keeps clipping alive after value is cleared.
    if (SUCCEEDED(hr) && (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal != nullptr)
        value.punkVal->QueryInterface(IID_PPV_ARGS(&clipping));
    VariantClear(&value);
    if (!clipping) return false;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    long planes = 0;
    if (FAILED(clipping->get_ClippingEnabled(&enabled)) || enabled != VARIANT_TRUE) return false;
    if (FAILED(clipping->get_MaxPlanes(&planes))) return false;
    for (long i = 0; i < planes; ++i) {
        VARIANT_BOOL on = VARIANT_FALSE;
        // A plane whose state cannot be read counts as off, and the loop goes on to the next one.
        if (SUCCEEDED(clipping->get_Enabled(i, &on)) && on == VARIANT_TRUE) return true;
    }
    return false;
}

namespace {

// Sends the triangle in feedback mode into buffer: the value count glRenderMode answers
// (negative when the buffer was too small).
GLint FeedbackTriangle(const double model[9], std::vector<GLfloat>& buffer) {
    // OpenGL accepts a feedback buffer only outside feedback mode, so it is set before the switch.
    // GL_3D makes each vertex three values in window coordinates, and nothing reaches the frame
    // buffer.
    gl::glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    gl::glRenderMode(GL_FEEDBACK);
    gl::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) gl::glVertex3d(model[3 * i], model[3 * i + 1], model[3 * i + 2]);
    gl::glEnd();
    gl::glFlush();
    return gl::glRenderMode(GL_RENDER);
}

}  // namespace

bool PickTriangleFeedback(float x, float y, const double model[9], const float* p0, const float* p1, const float* p2,
                          IKqDescriptorNative* snap_info, float hit[3]) noexcept {
    // The vertex found here is thrown away, since the clip planes may have cut that corner off;
    // only the inside answer counts.
    float projected[3];
    if (!PickTriangleProjected(x, y, p0, p1, p2, projected)) return false;
    bool found = false;
    try {
        std::vector<GLfloat> buffer(kFeedbackValuesPerTriangle);
        GLint count = FeedbackTriangle(model, buffer);
        // No platform gives more than the worst case; grow a few times, then give up.
        for (int grow = 0; count < 0 && grow < 4; ++grow) {
            // Doubling from 143 values gives 286, 572, 1144 and at last 2288. A failed allocation
            // ends in the catch block as no hit.
            buffer.assign(2 * buffer.size(), 0.0f);
            count = FeedbackTriangle(model, buffer);
        }
        if (count > 0 && static_cast<size_t>(count) <= buffer.size()) {
            GLdouble modelview[16], projection[16];
            GLint viewport[4] = {};
            // These must be the matrices and viewport the triangle was sent with, or gluUnProject
            // would not lead back to model coordinates.
            gl::glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
            gl::glGetDoublev(GL_PROJECTION_MATRIX, projection);
            gl::glGetIntegerv(GL_VIEWPORT, viewport);
            float nearest = FLT_MAX;
            size_t at = 0;
            const size_t end = static_cast<size_t>(count);
            // Polygon tokens: the token, the vertex count, then that many x, y, z triples. Any
            // other token ends the walk.
            while (at + 2 <= end && static_cast<GLint>(buffer[at]) == GL_POLYGON_TOKEN) {
                const float n = buffer[at + 1];
                at += 2;
                // Checked before the loop so that it cannot run past the values written: with 11
                // values and at = 2, three triples are left and a count of 3 passes. The negated
                // comparison also stops a NaN.
                if (!(n >= 0) || n > static_cast<float>((end - at) / 3)) break;
                for (size_t v = 0; v < static_cast<size_t>(n); ++v, at += 3) {
                    double ox = 0, oy = 0, oz = 0;
                    // A vertex that cannot be turned back is skipped; the loop header still moves
                    // on by its three values.
                    if (!gl::gluUnProject(buffer[at], buffer[at + 1], buffer[at + 2], modelview, projection, viewport,
                                          &ox, &oy, &oz))
                        continue;
                    if (FAILED(snap_info->TransformPoint3D(KQ_MATRIX_NORMAL, &ox, &oy, &oz))) continue;
                    const float d = std::fabs(static_cast<float>(ox) - x) + std::fabs(static_cast<float>(oy) - y);
                    if (d < nearest) {
                        nearest = d;
                        hit[0] = static_cast<float>(ox), hit[1] = static_cast<float>(oy), hit[2] = static_cast<float>(oz);
                        found = true;
                    }
                }
            }
        }
    } catch (...) {
        found = false;
    }
    // Bounded, because glGetError can go on answering an error when no context is current.
    for (int i = 0; i < 32 && gl::glGetError() != GL_NO_ERROR; ++i) {
    }
    return found;
}

HRESULT ExactPickSetup::Begin(IUnknown* snap_info, IDispatch* drawn, const CAttribute& bag,
                              const RECT* viewport) noexcept {
    // Undoes an earlier Begin, so its pushes and its hold on the target are not lost.
    End();
    // No viewport: nothing was drawn yet.
    if (viewport == nullptr || viewport->right <= viewport->left || viewport->bottom <= viewport->top) return E_FAIL;
    const CVectorSupport3D support(bag);
    RETURN_IF_FAILED(support.MakeViewSettings(snap_info, drawn, &view_));
    RETURN_IF_FAILED(support.MakeRenderSettings(snap_info, &settings_));
    GlMatrix modelview;
    RETURN_IF_FAILED(CVectorSupport3D::GetModelViewMatrix(snap_info, &modelview));
    target_ = RenderTarget::Get(nullptr, viewport);
    if (target_ == nullptr) return E_FAIL;
    CContext* context = target_->GetContext();
    if (context == nullptr) {
        End();
        return E_FAIL;
    }
    // The view goes in first because MakeCurrent may set the projection from it.
    context->AttachView(view_);
    if (!context->MakeCurrent()) {
        End();
        return E_FAIL;
    }
    // The groups cover the clip plane switches and equations, the matrix mode and the polygon
    // mode. The modelview matrix is not among them and gets its own push.
    gl::glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT);
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    pushed_ = true;
    gl::glLoadMatrixd(modelview.data());
    // Filled, so that feedback answers polygon tokens.
    gl::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (settings_->ClippingObject) settings_->ClippingObject->Process();
    return S_OK;
}

void ExactPickSetup::End() noexcept {
    if (pushed_) {
        // The matrix mode may have changed since Begin, and glPopMatrix works on the current one.
        // glPopAttrib comes last and brings the caller's mode back.
        gl::glMatrixMode(GL_MODELVIEW);
        gl::glPopMatrix();
        gl::glPopAttrib();
        for (int i = 0; i < 32 && gl::glGetError() != GL_NO_ERROR; ++i) {
        }
        pushed_ = false;
    }
    if (target_) {
        CContext* context = target_->GetContext();
        target_->EndDrawing(false);
        // While an outer drawing still holds the shared target, the view stays attached for it.
        if (context && target_->Nesting() == 0) context->ForgetView();
        target_ = nullptr;
    }
    view_.reset();
    settings_.reset();
}
