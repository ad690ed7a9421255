// What 3D picking shares between the 3D block and the container: the hit record and the set of
// hits ordered by depth, the inside test of a projected triangle, the snap distance rule, the
// test whether a pick is exact (SnapInfo's clipping object has planes on), the exact pick's
// set-up on the shared drawing target, and the exact pick of one triangle through OpenGL's
// feedback mode.
#pragma once

#include "core/attribute.h"
#include "morvelane.h"
#include "render3d/render_settings.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

struct SnapHit3D {
    float X = 0, Y = 0, Z = 0;  // device coordinates of the vertex found
    unsigned long SnapType = KQ_SNAP_VERTEX;  // always a vertex snap
    unsigned long PrimitiveType = 0;  // the primitive's mode: 4, 5 or 6
    unsigned long BlockIndex = 0;  // the part's index in a block's pick
};

// Hits ordered by z ascending; a hit whose z equals one already held is dropped. The best hit is
// the one with the greatest z, the nearest to the viewer. Hit is SnapHit3D or a record holding
// one as its member Hit (a container's, which also keeps the child that answered).
template <class Hit>
class ZOrderedHits {
public:
    void Add(Hit hit) {
        const float z = ZOf(hit);
        const auto at = std::lower_bound(hits_.begin(), hits_.end(), z,
                                         [](const Hit& held, float value) { return ZOf(held) < value; });
        if (at != hits_.end() && ZOf(*at) == z) return;
        hits_.insert(at, std::move(hit));
    }
    bool Empty() const noexcept { return hits_.empty(); }
    size_t Size() const noexcept { return hits_.size(); }
    const Hit& Best() const noexcept { return hits_.back(); }

private:
    static float ZOf(const SnapHit3D& hit) noexcept { return hit.Z; }
    template <class Other>
    static float ZOf(const Other& hit) noexcept {
        return hit.Hit.Z;
    }

    std::vector<Hit> hits_;
};
using SnapHitSet3D = ZOrderedHits<SnapHit3D>;

// Whether (x, y) lies in the projected triangle, edges included whichever way it winds, and
// then the vertex nearest to it by |dx| + |dy| (the earlier one on a tie) into hit (x, y, z).
// Single precision.
bool PickTriangleProjected(float x, float y, const float* p0, const float* p1, const float* p2, float hit[3]) noexcept;

// The snap distance rule: the distance from (x, y) to the hit in single precision, plus 0.5,
// truncated, exceeds snap_dist.
bool BeyondSnapDistance(float x, float y, const SnapHit3D& hit, long snap_dist) noexcept;

// Whether a pick with snap_info is exact: its "Clipping" attribute holds an IKqClipping object
// with ClippingEnabled TRUE and at least one of its planes 0 .. MaxPlanes - 1 enabled.
bool ExactPickRequested(IUnknown* snap_info) noexcept;

// The feedback buffer's size in values for one triangle: Mesa splits a clipped polygon into
// triangles, one polygon token of 3 vertices (11 values) each, and six planes can make up to
// 13 of them.
constexpr int kFeedbackValuesPerTriangle = 13 * 11;

// The exact pick of one triangle, in the OpenGL context current on the thread with the pick's
// modelview, projection, viewport and clip planes in place: the inside test on the projected
// vertices; then the model vertices (x, y, z triples) are sent in feedback mode and every
// vertex of what comes back (any run of polygon tokens) is turned back into model coordinates
// (gluUnProject) and into device coordinates (snap_info's TransformPoint3D); the one nearest
// (x, y) by |dx| + |dy| is the hit. Nothing comes back: no hit (the planes cut the triangle
// away). A buffer too small (a negative count) is retried with a larger one, never read. Pending
// errors are cleared at the end.
bool PickTriangleFeedback(float x, float y, const double model[9], const float* p0, const float* p1, const float* p2,
                          IKqDescriptorNative* snap_info, float hit[3]) noexcept;

class RenderTarget;

// The exact pick's set-up: view and render settings made from SnapInfo, a drawing opened on the
// shared target with the recorded viewport, its context current with the view's projection,
// SnapInfo's modelview loaded, polygons filled and SnapInfo's clip planes on. End (or the
// destructor) undoes it: the matrix and the enabled state as they were, the drawing closed
// without rendering, the view and projection dropped from the context once no drawing holds
// it, and the context current before the pick current again.
class ExactPickSetup {
public:
    ExactPickSetup() = default;
    ExactPickSetup(const ExactPickSetup&) = delete;
    ExactPickSetup& operator=(const ExactPickSetup&) = delete;
    ~ExactPickSetup() { End(); }

    // bag: the picked object's attributes; drawn: the picked object; viewport: left, top,
    // right, bottom as the last draw recorded it, null when there was none. E_FAIL without a
    // viewport, target or context; the settings' failures.
    HRESULT Begin(IUnknown* snap_info, IDispatch* drawn, const CAttribute& bag, const RECT* viewport) noexcept;
    void End() noexcept;

private:
    RenderTarget* target_ = nullptr;
    bool pushed_ = false;
    ViewSettings3DPtr view_;
    RenderSettings3DPtr settings_;
};
