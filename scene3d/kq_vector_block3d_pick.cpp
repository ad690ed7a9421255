// The 3D block's picking: the triangles of its triangle primitives projected with SnapInfo's
// matrix (kept per primitive until that matrix changes), the cursor tested against each, the
// hit nearest the viewer taken.
#include "scene3d/kq_vector_block3d.h"

#include "com/hr.h"
#include "scene/descriptor.h"
#include "scene3d/vector3d_hit.h"

#include <algorithm>
#include <climits>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// Projects with SnapInfo's matrix, or with its linear part and the translation of the own
// matrix: straight from the vertices into the projection with a descriptor of this module,
// else through the interface in pieces the long count of the descriptor can take.
Vector3DProjector SnapProjector(IKqDescriptorNative* snap_info) {
    // A descriptor of this module is asked for its matrix at each call. The returned function
    // keeps bare pointers and no reference, so it must not outlive snap_info.
    CKqDescriptor* own_kind = CKqDescriptor::FromUnknown(snap_info);
    return [snap_info, own_kind](const float* in, float* out, size_t count, const double* own) {
        if (own_kind) return own_kind->Matrix().TransformPoints3FFrom(KQ_MATRIX_NORMAL, in, out, count, own);
        // The interface calls work in place on out, so the vertices go there first; with in equal
        // to out they are already there.
        if (in != out) std::copy(in, in + 3 * count, out);
        while (count > 0) {
            // Three values a point must fit a long: with a 32-bit long a piece takes at most
            // 715827882 points, and 1000 points go in one pass. A count of zero skips the loop and
            // succeeds.
            const long n = count > static_cast<size_t>(LONG_MAX / 3) ? LONG_MAX / 3 : static_cast<long>(count);
            const HRESULT hr = own ? snap_info->TransformPoints3FByGivenMarix(KQ_MATRIX_NORMAL, n, out,
                                                                              const_cast<double*>(own))
                                   : snap_info->TransformPoints3F(KQ_MATRIX_NORMAL, n, out);
            RETURN_IF_FAILED(hr);
            out += 3 * static_cast<size_t>(n);
            count -= static_cast<size_t>(n);
        }
        return S_OK;
    };
}

}  // namespace

// Gives the number under which projected triangles are kept: it goes up by one when an element
// differs from the remembered matrix. If the matrix can't be read, the last number stands. A
// matrix holding NaN counts as changed at each call, so nothing projected with it is reused.
double CKqVectorBlock3D::UpdateSnapGeneration(IKqDescriptorNative* snap_info) noexcept {
    double m[16];
    if (SUCCEEDED(snap_info->GetMatrix(KQ_MATRIX_NORMAL, m))) {
        bool same = true;
        for (int i = 0; i < 16; ++i) same = same && m[i] == snap_matrix_[i];  // NaN is never the same
        if (!same) {
            std::copy(m, m + 16, snap_matrix_);
            snap_generation_ += 1.0;
        }
    }
    return snap_generation_;
}

// Shared by Snap3 and Get3DBlock: tests the top-level primitives, then those of the shown parts,
// and gathers what the cursor meets in hits. The first failure ends the walk and may leave hits
// partly filled. S_OK with an empty set means nothing was hit.
HRESULT CKqVectorBlock3D::Pick(IDispatch* snap_info, IKqDescriptorNative* descriptor, long x, long y,
                               SnapHitSet3D& hits) {
    // The exact pick clips each candidate triangle with SnapInfo's planes on the shared
    // drawing target.
    ExactPickSetup exact;
    const bool clipped = ExactPickRequested(snap_info);
    if (clipped) {
        const RECT viewport = {last_draw_.Viewport[0], last_draw_.Viewport[1], last_draw_.Viewport[2],
                               last_draw_.Viewport[3]};
        // exact is declared outside this branch so that the setup lasts until Pick returns. If no
        // viewport was recorded, null is passed in its place.
        RETURN_IF_FAILED(exact.Begin(snap_info, static_cast<IKqVectorBlock3D*>(this), *this,
                                     last_draw_.HasViewport ? &viewport : nullptr));
    }
    // Taken before the first test, since each hit test receives it to tell whether a kept
    // projection still holds.
    const double generation = UpdateSnapGeneration(descriptor);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const Vector3DProjector project = SnapProjector(descriptor);
    // shift: the explode translation of the part, which moves its model vertices in the exact
    // pick as the own matrix moves their projection.
    const auto test = [&](const Vector3DPtr& object, const double* own, const double* shift,
                          unsigned long block) -> HRESULT {
        // Colours, pens and the like share the list with the geometry and give null here; they are
        // passed over without an error.
        CVector3D_Primitive* primitive = AsVector3DPrimitive(*object);
        if (primitive == nullptr || Vector3DTriangleCount(*primitive) == 0) return S_OK;
        // Must come before the hit test, whose projector takes the own matrix into account.
        RETURN_HR_IF(E_OUTOFMEMORY, !SetVector3DOwnMatrix(*primitive, own));
        Vector3DTrianglePick feedback;
        if (clipped) {
            // Captures by reference, so it is valid only during the hit test below. The corner
            // numbers lead back to the unprojected vertices: corner 5 reads values 15, 16 and 17.
            feedback = [&](const size_t corners[3], const float* const p[3], float found[3]) {
                double model[9];
                for (int k = 0; k < 3; ++k) {
                    for (int j = 0; j < 3; ++j) {
                        const size_t i = 3 * corners[k] + j;
                        model[3 * k + j] = primitive->VerticesF() ? primitive->VerticesF()[i] : primitive->VerticesD()[i];
                        // Elements 12 to 14 hold the translation: with 10, 0, 0 there, a corner at
                        // 1, 2, 3 is tested at 11, 2, 3.
                        if (shift) model[3 * k + j] += shift[12 + j];
                    }
                }
                return PickTriangleFeedback(fx, fy, model, p[0], p[1], p[2], descriptor, found);
            };
        }
        bool hit = false;
        return HitTestVector3D(*primitive, generation, project, fx, fy, block, hits, &hit, feedback);
    };
    for (const Vector3DPtr& object : content_.Primitives()) RETURN_IF_FAILED(test(object, nullptr, nullptr, 0));
    for (size_t i = 0; i < content_.PartCount(); ++i) {
        CPart3D& part = content_.Part(i);
        // A part that is hidden, or whose BIM type the last draw did not show, can't be picked.
        if (!part.Visible() || !BimTypeShown(part.BimType(), last_draw_.IfcDisplayState)) continue;
        const Explode3D& explode = part.Explode();
        // With ModelExplode off both pointers are null, and the part is tested where its vertices
        // put it.
        const double* own = explode.ModelExplode ? explode.View : nullptr;
        const double* shift = explode.ModelExplode ? explode.Translation : nullptr;
        const unsigned long index = i > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(i);
        for (const Vector3DPtr& object : part.Primitives()) RETURN_IF_FAILED(test(object, own, shift, index));
    }
    return S_OK;
}

// A hidden block or KQ_SNAP_NONE gives E_FAIL before a pointer is looked at; then SnapInfo is
// checked, then the out pointers. A miss resets the two types and leaves the coordinates
// untouched.
STDMETHODIMP CKqVectorBlock3D::Snap3(IDispatch* SnapInfo, long X, long Y, long SnapType, long SnapDist,
                                     long* PrimitiveType, KQ_SNAP_TYPE* ActualSnapType, double* SnapX, double* SnapY,
                                     double* SnapZ) {
    bool visible = true;
    GetBoolAttribute(L"Visible", &visible);
    if (!visible || SnapType == KQ_SNAP_NONE) return E_FAIL;
    ComPtr<IKqDescriptorNative> descriptor;
    if (SnapInfo == nullptr || FAILED(SnapInfo->QueryInterface(IID_PPV_ARGS(&descriptor)))) return E_INVALIDARG;
    if (!PrimitiveType || !ActualSnapType || !SnapX || !SnapY || !SnapZ) return E_POINTER;
    try {
        SnapHitSet3D hits;
        RETURN_IF_FAILED(Pick(SnapInfo, descriptor.Get(), X, Y, hits));
        if (hits.Empty()) {
            *PrimitiveType = 0, *ActualSnapType = KQ_SNAP_NONE;
            return E_FAIL;
        }
        const SnapHit3D& best = hits.Best();
        *SnapX = best.X, *SnapY = best.Y, *SnapZ = best.Z;
        *ActualSnapType = static_cast<KQ_SNAP_TYPE>(best.SnapType);
        *PrimitiveType = static_cast<long>(best.PrimitiveType);
        // KQ_SNAP_BLOCK takes a hit at any distance. For other types a hit beyond SnapDist resets
        // the types while the coordinates written above remain, so callers must go by the result.
        if (SnapType != KQ_SNAP_BLOCK &&
            BeyondSnapDistance(static_cast<float>(X), static_cast<float>(Y), best, SnapDist)) {
            *PrimitiveType = 0, *ActualSnapType = KQ_SNAP_NONE;
            return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        // Containers can throw when memory runs out, and no exception may cross the COM boundary.
        return com::CaughtHr();
    }
}

// Uses the same Pick as Snap3, but with no snap type and no distance limit. Index is written only
// on S_OK.
STDMETHODIMP CKqVectorBlock3D::Get3DBlock(IDispatch* SnapInfo, long X, long Y, long* Index) {
    bool visible = true;
    GetBoolAttribute(L"Visible", &visible);
    if (!visible) return E_FAIL;
    ComPtr<IKqDescriptorNative> descriptor;
    if (SnapInfo == nullptr || FAILED(SnapInfo->QueryInterface(IID_PPV_ARGS(&descriptor)))) return E_INVALIDARG;
    RETURN_HR_IF_NULL(E_POINTER, Index);
    try {
        SnapHitSet3D hits;
        RETURN_IF_FAILED(Pick(SnapInfo, descriptor.Get(), X, Y, hits));
        if (hits.Empty()) return E_FAIL;
        *Index = static_cast<long>(hits.Best().BlockIndex);
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}
