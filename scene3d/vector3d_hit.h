// What picking needs of the triangle primitives (triangles, triangle strips and triangle fans;
// no other kind can be picked): their triangles, the projection kept in a primitive for one
// generation of the pick matrix with one 2D box per triangle, the inside test of a projected
// triangle, and the pick of one primitive into a set of hits (render3d/pick3d.h).
#pragma once

#include "render3d/pick3d.h"
#include "scene3d/vector3d_primitive.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

// The number of triangles of a primitive that can be picked (0 for the other kinds), and the
// vertex indices of triangle t: 3t, 3t+1, 3t+2 (triangles); t, t+1, t+2 (strip); 0, t+1, t+2
// (fan).
size_t Vector3DTriangleCount(const CVector3D_Primitive& primitive) noexcept;
void Vector3DTriangle(const CVector3D_Primitive& primitive, size_t t, size_t corners[3]) noexcept;

// Turns count x, y, z triples of in into device coordinates in out (which may be in), with the
// primitive's own matrix when it has one (else null).
using Vector3DProjector = std::function<HRESULT(const float* in, float* out, size_t count, const double* own_matrix)>;

// Gives the primitive the own matrix its next projection is made with (null: none); a
// projection made with another one is dropped. False when the pick cache cannot be made.
bool SetVector3DOwnMatrix(CVector3D_Primitive& primitive, const double* matrix) noexcept;

// Makes the primitive's projection and triangle boxes for generation unless it holds them
// already; with under, the triangles whose boxes hold cursor (x, y) are listed into it as they
// are made. E_OUTOFMEMORY, or the projector's failure (the projection is then not kept).
HRESULT ProjectVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project,
                        const float* cursor = nullptr, std::vector<size_t>* under = nullptr);

// The exact pick of one triangle: its vertex indices and projected vertices; true and the
// vertex found into hit when it is hit.
using Vector3DTrianglePick = std::function<bool(const size_t corners[3], const float* const projected[3], float hit[3])>;

// The pick of one primitive: for every triangle whose box holds (x, y) (bounds included), the
// exact pick when one is given, else the inside test of the projected triangle; each hit goes
// into hits with the primitive's mode and block. *hit tells whether any did.
HRESULT HitTestVector3D(CVector3D_Primitive& primitive, double generation, const Vector3DProjector& project,
                        float x, float y, unsigned long block, SnapHitSet3D& hits, bool* hit,
                        const Vector3DTrianglePick& exact = nullptr);
