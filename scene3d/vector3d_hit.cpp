/*
 * Picking works on flat triangles in device coordinates. A primitive's vertices are projected once
 * per generation into its pick cache, together with one 2D box per triangle, and later picks of
 * the same generation search those boxes without projecting again. A pick first narrows the
 * triangles by box, then runs the exact or the projected test on those left. The own matrix has to
 * be set before the projection that is to use it, since a change of matrix drops the projection
 * held.
 */
#include "scene3d/vector3d_hit.h"

#include "com/hr.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Whole triangles only: 7 vertices of a triangle list give 2, and the last vertex is ignored. The
// n >= 3 test keeps the unsigned n - 2 from wrapping round for a short strip or fan.
size_t Vector3DTriangleCount(const CVector3D_Primitive& primitive) noexcept {
    const size_t n = static_cast<size_t>(primitive.Count());
    switch (primitive.Kind()) {
        case Vector3DKind::Triangles: return n / 3;
        case Vector3DKind::TriangleStrip:
        case Vector3DKind::TriangleFan: return n >= 3 ? n - 2 : 0;
        default: return 0;
    }
}

// t is not checked, so it must be below Vector3DTriangleCount. For t = 2 the corners are 6, 7, 8
// in a list, 0, 3, 4 in a fan and 2, 3, 4 in a strip, which takes the default case.
void Vector3DTriangle(const CVector3D_Primitive& primitive, size_t t, size_t corners[3]) noexcept {
    switch (primitive.Kind()) {
        case Vector3DKind::Triangles: corners[0] = 3 * t, corners[1] = 3 * t + 1, corners[2] = 3 * t + 2; break;
        case Vector3DKind::TriangleFan: corners[0] = 0, corners[1] = t + 1, corners[2] = t + 2; break;
        default: corners[0] = t, corners[1] = t + 1, corners[2] = t + 2; break;
    }
}

bool SetVector3DOwnMatrix(CVector3D_Primitive& primitive, const double* matrix) noexcept {
    CPickCache3D* cache = primitive.MakePickCache();
    if (cache == nullptr) return false;
    const bool own = matrix != nullptr;
    // The 16 values are compared exactly and only when a matrix is given, so setting the same
    // matrix before each pick keeps the projection.
    if (own == cache->OwnMatrix && (!own || std::equal(matrix, matrix + 16, cache->Matrix))) return true;
    cache->Projected = false;
    cache->OwnMatrix = own;
    if (own) std::copy(matrix, matrix + 16, cache->Matrix);
    return true;
}

HRESULT ProjectVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project,
                        const float* cursor, std::vector<size_t>* under) {
    CPickCache3D* cache = primitive.MakePickCache();
    RETURN_IF_NULL_ALLOC(cache);
    // This return leaves under unfilled, so a caller that wants the list must find out beforehand
    // whether a projection will be made.
    if (cache->Projected && cache->Generation == generation) return S_OK;
    try {
        // Cleared before the buffers are overwritten, so that a failure part way cannot leave
        // half-new points marked as a valid projection.
        cache->Projected = false;
        const size_t count = static_cast<size_t>(primitive.Count());
        const size_t triangles = Vector3DTriangleCount(primitive);
        cache->Points.resize(3 * count);
        cache->Boxes.resize(4 * triangles);
        const float* f = primitive.VerticesF();
        const double* d = primitive.VerticesD();
        const double* own = cache->OwnMatrix ? cache->Matrix : nullptr;
        float* points = cache->Points.data();
        // A piece at a time, so that the copy, the projection and the boxes of its triangles
        // meet the piece in the cache; a whole number of triangle lists fits in a piece.
        constexpr size_t kPiece = 3 * 1024;
        // The corners of triangle t (as Vector3DTriangle gives them): step t + 1 and the ones
        // beside it, the first one 0 in a fan.
        const size_t step = primitive.Kind() == Vector3DKind::Triangles ? 3 : 1;
        const bool fan = primitive.Kind() == Vector3DKind::TriangleFan;
        size_t t = 0;
        for (size_t at = 0; at < count; at += kPiece) {
            const size_t n = std::min(kPiece, count - at);
            float* piece = points + 3 * at;
            if (f) {
                RETURN_IF_FAILED(project(f + 3 * at, piece, n, own));
            } else {
                // Double vertices are narrowed into the output piece and projected in place, which
                // needs no second buffer.
                for (size_t i = 0; i < 3 * n; ++i) piece[i] = static_cast<float>(d[3 * at + i]);
                RETURN_IF_FAILED(project(piece, piece, n, own));
            }
            // The triangles whose corners are all projected now.
            const size_t done = at + n;
            // A strip or fan triangle may reach into the next piece. With 5000 strip vertices the
            // first piece ends at done = 3072, so ready is 3070; triangle 3070 needs vertex 3072
            // and waits for the second piece. t carries on from piece to piece.
            const size_t ready = primitive.Kind() == Vector3DKind::Triangles ? done / 3 : (done >= 3 ? done - 2 : 0);
            // The second bound matters for kinds without triangles: ready can be above 0 there
            // while Boxes is empty.
            for (; t < ready && t < triangles; ++t) {
                const float* p1 = points + 3 * (step * t + 1);
                const float* p0 = fan ? points : p1 - 3;
                const float* p2 = p1 + 3;
                float* box = &cache->Boxes[4 * t];
                box[0] = std::min(std::min(p0[0], p1[0]), p2[0]);
                box[1] = std::max(std::max(p0[0], p1[0]), p2[0]);
                box[2] = std::min(std::min(p0[1], p1[1]), p2[1]);
                box[3] = std::max(std::max(p0[1], p1[1]), p2[1]);
                // cursor must be given whenever under is. The test is the same as the box search
                // in HitTestVector3D, so fresh and kept projections yield the same candidates;
                // being a negated outside test, it keeps a triangle whose bounds are NaN.
                if (under && !(cursor[0] < box[0] || cursor[0] > box[1] || cursor[1] < box[2] || cursor[1] > box[3]))
                    under->push_back(t);
            }
        }
        cache->Generation = generation;
        cache->Projected = true;
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT HitTestVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project,
                        float x, float y, unsigned long block, SnapHitSet3D& hits, bool* hit,
                        const Vector3DTrianglePick& exact) {
    *hit = false;
    // Returns before a pick cache is made for a primitive that has nothing to pick.
    if (Vector3DTriangleCount(primitive) == 0) return S_OK;
    const CPickCache3D* held = primitive.PickCache();
    try {
        // A projection made now finds the boxes under the cursor as it goes; a kept one is
        // searched.
        std::vector<size_t> under;
        // Decided before ProjectVector3D runs, because afterwards the cache looks the same in both
        // cases, and under is complete only if the projection was made here.
        const bool fresh = !held || !held->Projected || held->Generation != generation;
        const float cursor[2] = {x, y};
        if (fresh) RETURN_IF_FAILED(ProjectVector3D(primitive, generation, project, cursor, &under));
        // Fetched again because held is null when the cache was first made by the call above.
        const CPickCache3D& cache = *primitive.PickCache();
        const size_t triangles = cache.Boxes.size() / 4;
        const float* boxes = cache.Boxes.data();
        size_t next = 0;
        // With a fresh projection t is overwritten from under on each pass and the increment has
        // no effect. With a kept one the increment steps past the triangle just tested, and the
        // inner loop moves on to the next box holding the point.
        for (size_t t = 0;; ++t) {
            if (fresh) {
                if (next == under.size()) break;
                t = under[next++];
            } else {
                while (t < triangles) {
                    const float* box = boxes + 4 * t;
                    if (!(x < box[0] || x > box[1] || y < box[2] || y > box[3])) break;
                    ++t;
                }
                if (t == triangles) break;
            }
            size_t c[3];
            Vector3DTriangle(primitive, t, c);
            const float* const p[3] = {&cache.Points[3 * c[0]], &cache.Points[3 * c[1]], &cache.Points[3 * c[2]]};
            float found[3];
            // The exact pick gets the vertex indices as well as the projected corners, and it
            // replaces the projected test rather than adding to it.
            if (!(exact ? exact(c, p, found) : PickTriangleProjected(x, y, p[0], p[1], p[2], found))) continue;
            SnapHit3D h;
            h.X = found[0], h.Y = found[1], h.Z = found[2];
            h.PrimitiveType = static_cast<unsigned long>(primitive.Mode());
            h.BlockIndex = block;
            hits.Add(h);
            *hit = true;
        }
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}
