// The triangulation of a surface's parameter domain, cut to its trimming loops, as plain 2D
// geometry without platform headers.
//
// The domain is the rectangle of the sample grid (its first and last u and v). A point is kept
// when the loops wind around it a positive number of times: a counter-clockwise outer loop keeps
// its inside and a clockwise loop within it cuts a hole. Without loops the whole rectangle is
// kept.
//
// The method: the domain is cut into horizontal slabs at every grid v and every loop vertex v,
// so that no loop vertex lies inside a slab; in each slab the loop edges crossing it are sorted
// by u and the winding number, counted across them, gives the kept intervals, each a trapezoid;
// each trapezoid is cut at the grid u values into convex pieces. Every point on a slab line
// inside a piece's side is one of that piece's vertices, so neighbouring pieces share their
// vertices and the mesh has no T-junctions. Vertices on slab lines are numbered once a line.
#pragma once

#include "nurbs/nurbs_sink.h"

#include <cstddef>
#include <vector>

namespace nurbs {

struct NurbsDomainMesh {
    std::vector<Point2> vertices;
    // Three vertex indices a triangle, counter-clockwise in (u, v).
    std::vector<int> triangles;
    // Runs of whole quadrilateral pieces side by side in one slab, as triangle strips (upper
    // left, lower left, upper next, lower next, ...): strip k is strip_vertices[strip_starts[k]]
    // up to strip_starts[k + 1] (or the end).
    std::vector<int> strip_vertices;
    std::vector<size_t> strip_starts;
};

// Pieces with four corners on the slab lines go into strips, all others into triangles.
// us and vs: the grid, ascending, at least two values each. Loops: closed polylines (the last
// point joins the first), each of finite points. The mesh is cleared first.
void NurbsTessellateDomain(const std::vector<double>& us, const std::vector<double>& vs,
                           const std::vector<std::vector<Point2>>& loops, NurbsDomainMesh* mesh);

// The number of times the loops wind counter-clockwise around p (0 on no loop).
int NurbsWinding(const std::vector<std::vector<Point2>>& loops, Point2 p) noexcept;

}  // namespace nurbs
