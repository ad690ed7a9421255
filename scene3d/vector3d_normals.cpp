/*
 * Computes per-vertex normals from vertex positions alone, with one routine per surface kind
 * chosen by a switch on the kind. Lists of triangles and quads write each face on its own, while
 * strips and fans add up the normals of the faces that share a vertex. All arithmetic stays in the
 * precision of the vertices, and nothing is allocated.
 */
#include "scene3d/vector3d_normals.h"

#include <cmath>

namespace {

template <class T>
struct V3 {
    T x, y, z;
};

template <class T>
V3<T> At(const T* p, size_t i) noexcept {
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

template <class T>
V3<T> Sub(const V3<T>& a, const V3<T>& b) noexcept {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

template <class T>
V3<T> Add(const V3<T>& a, const V3<T>& b) noexcept {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

template <class T>
V3<T> Cross(const V3<T>& a, const V3<T>& b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// (next - v) x (previous - v).
template <class T>
V3<T> Corner(const V3<T>& v, const V3<T>& next, const V3<T>& previous) noexcept {
    return Cross(Sub(next, v), Sub(previous, v));
}

// A zero-length normal, as from a triangle with two equal corners, comes back unchanged and so
// adds nothing to a vertex sum. The negated test also returns a NaN length's vector undivided.
template <class T>
V3<T> Normalised(const V3<T>& a) noexcept {
    const T length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (!(length > 0)) return a;
    return {a.x / length, a.y / length, a.z / length};
}

template <class T>
void Put(T* n, size_t i, const V3<T>& a) noexcept {
    n[3 * i] = a.x;
    n[3 * i + 1] = a.y;
    n[3 * i + 2] = a.z;
}

// Vertices beyond the last whole triangle get no normal written: with 7 vertices, the values of
// vertex 6 stay as they were.
template <class T>
void Triangles(const T* p, size_t count, T* n) noexcept {
    for (size_t i = 0; i + 2 < count; i += 3) {
        T normal[3];
        TriangleNormal(p + 3 * i, normal);
        for (size_t k = 0; k < 9; ++k) n[3 * i + k] = normal[k % 3];
    }
}

template <class T>
void Quads(const T* p, size_t count, T* n) noexcept {
    for (size_t i = 0; i + 3 < count; i += 4) {
        const V3<T> q[4] = {At(p, i), At(p, i + 1), At(p, i + 2), At(p, i + 3)};
        // Adding 3 modulo 4 steps back by one without going below zero: corner 0 has next 1 and
        // previous 3.
        for (size_t c = 0; c < 4; ++c) Put(n, i + c, Corner(q[c], q[(c + 1) % 4], q[(c + 3) % 4]));
    }
}

// The corner normals of quad k at its vertices 2k, 2k+1 (first) and 2k+2, 2k+3 (second).
template <class T>
void QuadCorners(const T* p, size_t k, V3<T> first[2], V3<T> second[2]) noexcept {
    // Drawn as a = 2k, b = 2k+1, c = 2k+3, d = 2k+2.
    const V3<T> a = At(p, 2 * k), b = At(p, 2 * k + 1), c = At(p, 2 * k + 3), d = At(p, 2 * k + 2);
    first[0] = Corner(a, b, d);
    first[1] = Corner(b, c, a);
    // Vertex 2k+2 is d, the last in drawing order, so its next corner wraps round to a.
    second[0] = Corner(d, a, c);
    second[1] = Corner(c, d, b);
}

// Needs at least 2 vertices, or the unsigned quad count wraps round. With 6 vertices there are 2
// quads: vertices 0 and 1 come from quad 0, 2 and 3 are sums, and 4 and 5 are written after the
// loop from what quad 1 carried.
template <class T>
void QuadStrip(const T* p, size_t count, T* n) noexcept {
    const size_t quads = count / 2 - 1;
    V3<T> carried[2] = {};  // the previous quad's corners at the vertices 2k, 2k+1
    for (size_t k = 0; k < quads; ++k) {
        V3<T> first[2], second[2];
        QuadCorners(p, k, first, second);
        for (size_t j = 0; j < 2; ++j) Put(n, 2 * k + j, k == 0 ? first[j] : Add(carried[j], first[j]));
        carried[0] = second[0];
        carried[1] = second[1];
    }
    Put(n, 2 * quads, carried[0]);
    Put(n, 2 * quads + 1, carried[1]);
}

template <class T>
void TriangleStrip(const T* p, size_t count, T* n) noexcept {
    // The sums below read the output back, so it has to start at zero.
    for (size_t i = 0; i < 3 * count; ++i) n[i] = 0;
    for (size_t i = 0; i + 2 < count; ++i) {
        const V3<T> a = At(p, i), b = At(p, i + 1), c = At(p, i + 2);
        // Winding alternates along a strip, so the operands swap for odd triangles to keep the
        // normals on one side. For (0,0), (1,0), (0,1), (1,1) in the xy plane both triangles give
        // +z, and the two shared vertices end with length 2.
        const V3<T> t = Normalised(i % 2 == 0 ? Cross(Sub(c, b), Sub(a, b)) : Cross(Sub(a, b), Sub(c, b)));
        for (size_t k = i; k < i + 3; ++k) Put(n, k, Add(At(n, k), t));
    }
}

// Reads vertex 0 before any count check, so at least one vertex is needed. With 4 vertices,
// vertices 0 and 2 sum two triangles, 1 and 3 hold one. The sums are not normalised again.
template <class T>
void TriangleFan(const T* p, size_t count, T* n) noexcept {
    for (size_t i = 0; i < 3 * count; ++i) n[i] = 0;
    const V3<T> centre = At(p, 0);
    for (size_t i = 0; i + 2 < count; ++i) {
        const V3<T> b = At(p, i + 1), c = At(p, i + 2);
        const V3<T> t = Normalised(Cross(Sub(c, b), Sub(centre, b)));
        Put(n, 0, Add(At(n, 0), t));
        Put(n, i + 1, Add(At(n, i + 1), t));
        Put(n, i + 2, Add(At(n, i + 2), t));
    }
}

}  // namespace

// normals must not overlap vertices: the strip and fan routines clear the output before they read
// a position.
template <class T>
bool ComputeVector3DNormals(Vector3DKind kind, const T* vertices, size_t count, T* normals) noexcept {
    switch (kind) {
        case Vector3DKind::Triangles: Triangles(vertices, count, normals); return true;
        case Vector3DKind::Quads: Quads(vertices, count, normals); return true;
        case Vector3DKind::QuadStrip: QuadStrip(vertices, count, normals); return true;
        case Vector3DKind::TriangleStrip: TriangleStrip(vertices, count, normals); return true;
        case Vector3DKind::TriangleFan: TriangleFan(vertices, count, normals); return true;
        default: return false;
    }
}

// The template is defined in this source file, so the two precisions other files can link to are
// instantiated here.
template bool ComputeVector3DNormals<float>(Vector3DKind, const float*, size_t, float*) noexcept;
template bool ComputeVector3DNormals<double>(Vector3DKind, const double*, size_t, double*) noexcept;
