// CVector3D_Extents: a box of six doubles (minX, maxX, minY, maxY, minZ, maxZ). It starts with
// every minimum at the largest finite double and every maximum at its negative, and is empty
// while any minimum exceeds its maximum. Adding a point lowers each minimum and raises each
// maximum as needed; a NaN coordinate moves nothing.
#pragma once

#include <cfloat>
#include <cstddef>

struct CVector3D_Extents {
    double MinX = DBL_MAX;
    double MaxX = -DBL_MAX;
    double MinY = DBL_MAX;
    double MaxY = -DBL_MAX;
    double MinZ = DBL_MAX;
    double MaxZ = -DBL_MAX;

    bool Empty() const noexcept { return MinX > MaxX || MinY > MaxY || MinZ > MaxZ; }

    void Add(double x, double y, double z) noexcept {
        if (x < MinX) MinX = x;
        if (x > MaxX) MaxX = x;
        if (y < MinY) MinY = y;
        if (y > MaxY) MaxY = y;
        if (z < MinZ) MinZ = z;
        if (z > MaxZ) MaxZ = z;
    }

    // Every point of an array of x, y, z triples.
    template <class T>
    void AddPoints(const T* xyz, size_t count) noexcept {
        for (size_t i = 0; i < count; ++i, xyz += 3) Add(xyz[0], xyz[1], xyz[2]);
    }

    // The union with another box, axis by axis: an axis on which the other box is empty adds
    // nothing, as when its points were added one by one.
    void Add(const CVector3D_Extents& other) noexcept {
        Merge(MinX, MaxX, other.MinX, other.MaxX);
        Merge(MinY, MaxY, other.MinY, other.MaxY);
        Merge(MinZ, MaxZ, other.MinZ, other.MaxZ);
    }

private:
    static void Merge(double& lo, double& hi, double other_lo, double other_hi) noexcept {
        if (!(other_lo <= other_hi)) return;
        if (other_lo < lo) lo = other_lo;
        if (other_hi > hi) hi = other_hi;
    }
};
