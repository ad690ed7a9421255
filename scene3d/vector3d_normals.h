// The normals a surface primitive computes when it is given none, one x, y, z triple per
// vertex, in the precision of its vertices. Next and previous vertex follow the drawing order of
// the face; the corner normal at a vertex v is (next - v) x (previous - v).
//   Triangles       each triangle (p0, p1, p2): (p2 - p1) x (p0 - p1) at its three vertices.
//   Quads           each corner of a quad drawn p0, p1, p2, p3 its own corner normal.
//   Quad strip      quad k is drawn 2k, 2k+1, 2k+3, 2k+2; vertices 0 and 1 take quad 0's corner
//                   normals, the vertices 2k and 2k+1 of each following quad the sum of quad
//                   k-1's and quad k's, the last two the last quad's.
//   Triangle strip  triangle i (p[i], p[i+1], p[i+2]): (p[i+2] - p[i+1]) x (p[i] - p[i+1]) for
//                   even i, (p[i] - p[i+1]) x (p[i+2] - p[i+1]) for odd i, normalised; each vertex
//                   the sum of its triangles' normals in triangle order.
//   Triangle fan    triangle i (p[0], p[i+1], p[i+2]): (p[i+2] - p[i+1]) x (p[0] - p[i+1]),
//                   normalised; vertex 0 the sum of all, vertex k those of triangles k-2 and k-1.
// Only the strip and fan normals are normalised (divided by their length when it is above 0).
// The polygon and the linear kinds have none.
#pragma once

#include "scene3d/vector3d_primitive.h"

#include <cstddef>

// The normal of one triangle p0, p1, p2 given as nine values: (p2 - p1) x (p0 - p1).
template <class T>
inline void TriangleNormal(const T* p, T n[3]) noexcept {
    const T ax = p[6] - p[3], ay = p[7] - p[4], az = p[8] - p[5];
    const T bx = p[0] - p[3], by = p[1] - p[4], bz = p[2] - p[5];
    n[0] = ay * bz - az * by;
    n[1] = az * bx - ax * bz;
    n[2] = ax * by - ay * bx;
}

// Fills normals (3 * count values) for vertices of a surface kind; false (nothing written) for
// a kind without computed normals. The count must satisfy the kind's count rule.
template <class T>
bool ComputeVector3DNormals(Vector3DKind kind, const T* vertices, size_t count, T* normals) noexcept;
