#include "scene3d/vector3d_hit.h"

#include "com/hr.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

size_t Vector3DTriangleCount(const CVector3D_Primitive& primitive) noexcept {
    const size_t n = static_cast<size_t>(primitive.Count());
    switch (primitive.Kind()) {
        case Vector3DKind::Triangles: return n / 3;
        case Vector3DKind::TriangleStrip:
        case Vector3DKind::TriangleFan: return n >= 3 ? n - 2 : 0;
        default: return 0;
    }
}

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
    if (own == cache->OwnMatrix && (!own || std::equal(matrix, matrix + 16, cache->Matrix))) return true;
    cache->Projected = false;
    cache->OwnMatrix = own;
    if (own) std::copy(matrix, matrix + 16, cache->Matrix);
    return true;
}

HRESULT ProjectVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project) {
    CPickCache3D* cache = primitive.MakePickCache();
    RETURN_IF_NULL_ALLOC(cache);
    if (cache->Projected && cache->Generation == generation) return S_OK;
    try {
        cache->Projected = false;
        const size_t values = 3 * static_cast<size_t>(primitive.Count());
        cache->Points.resize(values);
        if (const float* f = primitive.VerticesF()) {
            std::copy(f, f + values, cache->Points.begin());
        } else {
            const double* d = primitive.VerticesD();
            for (size_t i = 0; i < values; ++i) cache->Points[i] = static_cast<float>(d[i]);
        }
        RETURN_IF_FAILED(project(cache->Points.data(), values / 3, cache->OwnMatrix ? cache->Matrix : nullptr));
        const size_t triangles = Vector3DTriangleCount(primitive);
        cache->Boxes.resize(4 * triangles);
        for (size_t t = 0; t < triangles; ++t) {
            size_t c[3];
            Vector3DTriangle(primitive, t, c);
            const float* p[3] = {&cache->Points[3 * c[0]], &cache->Points[3 * c[1]], &cache->Points[3 * c[2]]};
            float* box = &cache->Boxes[4 * t];
            box[0] = std::min({p[0][0], p[1][0], p[2][0]});
            box[1] = std::max({p[0][0], p[1][0], p[2][0]});
            box[2] = std::min({p[0][1], p[1][1], p[2][1]});
            box[3] = std::max({p[0][1], p[1][1], p[2][1]});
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
    if (Vector3DTriangleCount(primitive) == 0) return S_OK;
    RETURN_IF_FAILED(ProjectVector3D(primitive, generation, project));
    const CPickCache3D& cache = *primitive.PickCache();
    try {
        for (size_t t = 0; t < cache.Boxes.size() / 4; ++t) {
            const float* box = &cache.Boxes[4 * t];
            if (x < box[0] || x > box[1] || y < box[2] || y > box[3]) continue;
            size_t c[3];
            Vector3DTriangle(primitive, t, c);
            const float* const p[3] = {&cache.Points[3 * c[0]], &cache.Points[3 * c[1]], &cache.Points[3 * c[2]]};
            float found[3];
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
