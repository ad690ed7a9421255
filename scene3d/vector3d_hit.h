// What picking needs of the triangle primitives (triangles, triangle strips and triangle fans;
// no other kind can be picked): their triangles, the projection kept in a primitive for one
// generation of the pick matrix with one 2D box per triangle, the inside test of a projected
// triangle, and the set of hits ordered by depth.
#pragma once

#include "scene3d/vector3d_primitive.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

struct SnapHit3D {
    float X = 0, Y = 0, Z = 0;  // device coordinates of the vertex found
    unsigned long SnapType = 256;  // always a vertex snap
    unsigned long PrimitiveType = 0;  // the primitive's mode: 4, 5 or 6
    unsigned long BlockIndex = 0;
};

// Hits ordered by z ascending; a hit whose z equals one already held is dropped. The best hit is
// the one with the greatest z, the nearest to the viewer.
class SnapHitSet3D {
public:
    void Add(const SnapHit3D& hit);
    bool Empty() const noexcept { return hits_.empty(); }
    size_t Size() const noexcept { return hits_.size(); }
    const SnapHit3D& Best() const noexcept { return hits_.back(); }

private:
    std::vector<SnapHit3D> hits_;
};

// The number of triangles of a primitive that can be picked (0 for the other kinds), and the
// vertex indices of triangle t: 3t, 3t+1, 3t+2 (triangles); t, t+1, t+2 (strip); 0, t+1, t+2
// (fan).
size_t Vector3DTriangleCount(const CVector3D_Primitive& primitive) noexcept;
void Vector3DTriangle(const CVector3D_Primitive& primitive, size_t t, size_t corners[3]) noexcept;

// Whether (x, y) lies in the projected triangle (edges included), and then the vertex nearest
// to it by |dx| + |dy| (the earlier one on a tie) into hit (x, y, z). Single precision.
bool PickTriangleProjected(float x, float y, const float* p0, const float* p1, const float* p2, float hit[3]) noexcept;

// Turns count x, y, z triples into device coordinates in place, with the primitive's own
// matrix when it has one (else null).
using Vector3DProjector = std::function<HRESULT(float* xyz, size_t count, const double* own_matrix)>;

// Makes the primitive's projection and triangle boxes for generation unless it holds them
// already. E_OUTOFMEMORY, or the projector's failure (the projection is then not kept).
HRESULT ProjectVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project);

// The pick of projected triangles: for every triangle whose box holds (x, y), the inside test;
// each hit goes into hits with the primitive's mode and block. *hit tells whether any did.
HRESULT HitTestVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project,
                        float x, float y, unsigned long block, SnapHitSet3D& hits, bool* hit);
