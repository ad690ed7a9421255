/*
 * Checks the meshes that NurbsTessellateDomain makes of a parameter rectangle cut by trimming
 * loops, and the winding numbers that decide which regions stay. Helpers build the grid lines and
 * loops, Triangles turns the strips and the list of a mesh into one list, and CheckMesh tests its
 * area, its orientation and how its edges pair up. A region is kept where its winding number is
 * positive, so counter-clockwise loops keep and clockwise loops cut.
 */
#include "nurbs/nurbs_domain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <map>
#include <utility>
#include <vector>

using namespace nurbs;

namespace {

// Returns segments + 1 values, both ends included: Grid(0, 2, 4) gives 0, 0.5, 1, 1.5, 2.
std::vector<double> Grid(double from, double to, int segments) {
    std::vector<double> out;
    for (int i = 0; i <= segments; ++i) out.push_back(from + (to - from) * i / segments);
    return out;
}

std::vector<Point2> Square(double low, double high, bool counter_clockwise) {
    std::vector<Point2> s = {{low, low}, {high, low}, {high, high}, {low, high}};
    // Swapping the second and fourth corners reverses the direction and keeps the starting corner.
    if (!counter_clockwise) std::swap(s[1], s[3]);
    return s;
}

// The loop is an inscribed polygon of n corners whose last point does not repeat the first; users
// of a loop close it themselves.
std::vector<Point2> Circle(double cu, double cv, double r, int n, bool counter_clockwise) {
    std::vector<Point2> c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n * (counter_clockwise ? 1 : -1);
        c.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
    }
    return c;
}

// Sums the shoelace formula, so the area is signed: a clockwise loop counts as negative.
double PolygonArea(const std::vector<Point2>& loop) {
    double a = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const Point2 p = loop[i], q = loop[(i + 1) % loop.size()];
        a += p.u * q.v - q.u * p.v;
    }
    return a / 2;
}

// The triangles of the mesh's list and of its strips, counter-clockwise.
std::vector<int> Triangles(const NurbsDomainMesh& m) {
    std::vector<int> out = m.triangles;
    for (size_t k = 0; k < m.strip_starts.size(); ++k) {
        // A strip runs to the start of the next one, and the last runs to the end of the vertex
        // array.
        const size_t end = k + 1 < m.strip_starts.size() ? m.strip_starts[k + 1] : m.strip_vertices.size();
        EXPECT_EQ(0u, (end - m.strip_starts[k]) % 2);
        for (size_t i = m.strip_starts[k]; i + 2 < end; ++i) {
            // Strip triangles alternate in direction, so every odd one has its first two corners
            // swapped: vertices 0 1 2 3 give 0 1 2 and then 2 1 3.
            const bool even = (i - m.strip_starts[k]) % 2 == 0;
            out.push_back(m.strip_vertices[even ? i : i + 1]);
            out.push_back(m.strip_vertices[even ? i + 1 : i]);
            out.push_back(m.strip_vertices[i + 2]);
        }
    }
    return out;
}

// Here t is the index of the triangle's first corner in the list, so callers step it by three. The
// result is negative for a clockwise triangle.
double TriangleArea(const NurbsDomainMesh& m, const std::vector<int>& triangles, size_t t) {
    const Point2 a = m.vertices[triangles[t]], b = m.vertices[triangles[t + 1]], c = m.vertices[triangles[t + 2]];
    return ((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v)) / 2;
}

// Checks what every mesh must be: triangles counter-clockwise (or flat) that add up to the
// expected area, centres inside the kept region, and edges that every neighbour shares (an
// edge without its reverse lies on the outline, whose length is given), so there is no
// T-junction.
void CheckMesh(const NurbsDomainMesh& m, const std::vector<std::vector<Point2>>& loops, double area,
               double outline) {
    const std::vector<int> triangles = Triangles(m);
    ASSERT_EQ(0u, triangles.size() % 3);
    double sum = 0;
    // Keys are directed edges: neighbours that are both counter-clockwise run along a shared edge
    // in opposite directions.
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const double a = TriangleArea(m, triangles, t);
        EXPECT_GE(a, -1e-15);
        sum += a;
        const Point2 p = m.vertices[triangles[t]], q = m.vertices[triangles[t + 1]], r = m.vertices[triangles[t + 2]];
        // The centre of a sliver may round across a loop, so only triangles with real area are
        // tested; without loops the whole domain is kept.
        if (a > 1e-12 && !loops.empty()) {
            EXPECT_GT(NurbsWinding(loops, {(p.u + q.u + r.u) / 3, (p.v + q.v + r.v) / 3}), 0);
        }
        for (int k = 0; k < 3; ++k) ++edges[{triangles[t + k], triangles[t + (k + 1) % 3]}];
    }
    EXPECT_NEAR(area, sum, 1e-12);
    double open = 0;
    for (const auto& [edge, count] : edges) {
        // A directed edge used twice would mean two triangles on the same side of it, and so an
        // overlap.
        EXPECT_EQ(1, count);
        if (edges.count({edge.second, edge.first}) == 0) {
            const Point2 a = m.vertices[edge.first], b = m.vertices[edge.second];
            // At a T-junction one long edge faces two short ones and none finds its reverse, so
            // the open length would exceed the outline by twice the long edge.
            open += std::hypot(b.u - a.u, b.v - a.v);
        }
    }
    EXPECT_NEAR(outline, open, 1e-9);
}

TEST(NurbsDomainTest, WholeDomainWithoutLoops) {
    NurbsDomainMesh m;
    NurbsTessellateDomain(Grid(0, 2, 4), Grid(-1, 1, 3), {}, &m);
    EXPECT_TRUE(m.triangles.empty());
    EXPECT_EQ(3u, m.strip_starts.size());  // one a row
    // Each of the three rows is one strip with two vertices at each of the five u values, 30 in
    // all.
    EXPECT_EQ(3u * 2 * 5, m.strip_vertices.size());
    CheckMesh(m, {}, 4.0, 8.0);
}

TEST(NurbsDomainTest, SquareHoleCutsExactlyItsArea) {
    const std::vector<std::vector<Point2>> loops = {Square(0, 1, true), Square(0.3, 0.65, false)};
    NurbsDomainMesh m;
    NurbsTessellateDomain(Grid(0, 1, 7), Grid(0, 1, 5), loops, &m);
    // The hole's sides of 0.35 lie off the grid lines, so cells must be cut. The area is 1 -
    // 0.1225 = 0.8775, and the outline adds the hole's 1.4 to the outer 4.
    CheckMesh(m, loops, 1 - 0.35 * 0.35, 4 + 4 * 0.35);
    for (const Point2& p : m.vertices) {
        const bool in_hole = p.u > 0.3 && p.u < 0.65 && p.v > 0.3 && p.v < 0.65;
        EXPECT_FALSE(in_hole) << p.u << " " << p.v;
    }
}

TEST(NurbsDomainTest, CircularLoopsKeepTheirPolygonArea) {
    struct Case {
        const char* name;
        std::vector<std::vector<Point2>> loops;
        double area;
    };
    const std::vector<Point2> disc = Circle(0.5, 0.5, 0.3, 97, true);
    const std::vector<Point2> hole = Circle(0.4, 0.55, 0.15, 61, false);
    // Areas are those of the polygons, not of true circles: the 97-gon has about 0.28255 where the
    // circle has 0.28274. A clockwise hole has negative area, so adding it subtracts. A loop
    // beyond the domain is clipped to it, and a clockwise loop alone never makes the winding
    // positive.
    const std::vector<Case> cases = {
        {"disc", {disc}, PolygonArea(disc)},
        {"square less disc", {Square(0, 1, true), Circle(0.5, 0.5, 0.3, 97, false)}, 1 - PolygonArea(disc)},
        {"disc with hole", {disc, hole}, PolygonArea(disc) + PolygonArea(hole)},
        {"loop beyond the domain", {Square(-1, 2, true)}, 1.0},
        {"clockwise only", {Square(0.2, 0.8, false)}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NurbsDomainMesh m;
        NurbsTessellateDomain(Grid(0, 1, 13), Grid(0, 1, 11), c.loops, &m);
        double sum = 0;
        const std::vector<int> triangles = Triangles(m);
        for (size_t t = 0; t < triangles.size(); t += 3) sum += TriangleArea(m, triangles, t);
        EXPECT_NEAR(c.area, sum, 1e-12);
    }
    NurbsDomainMesh m;
    NurbsTessellateDomain(Grid(0, 1, 13), Grid(0, 1, 11), {disc, hole}, &m);
    // The disc lies inside the domain and the hole inside the disc, so the outline is just the two
    // perimeters, with no part of the domain's border.
    double perimeter = 0;
    for (const auto* loop : {&disc, &hole}) {
        for (size_t i = 0; i < loop->size(); ++i) {
            const Point2 a = (*loop)[i], b = (*loop)[(i + 1) % loop->size()];
            perimeter += std::hypot(b.u - a.u, b.v - a.v);
        }
    }
    CheckMesh(m, {disc, hole}, PolygonArea(disc) + PolygonArea(hole), perimeter);
}

TEST(NurbsDomainTest, WindingCountsLoopDirections) {
    const std::vector<std::vector<Point2>> loops = {Square(0, 4, true), Square(1, 3, false), Square(1.5, 2.5, true)};
    // From the outside in, the sums are 1, then 1 - 1 = 0, then 1 - 1 + 1 = 1; the last point lies
    // outside all three squares.
    EXPECT_EQ(1, NurbsWinding(loops, {0.5, 0.5}));
    EXPECT_EQ(0, NurbsWinding(loops, {1.2, 1.2}));
    EXPECT_EQ(1, NurbsWinding(loops, {2, 2}));
    EXPECT_EQ(0, NurbsWinding(loops, {5, 2}));
}

}  // namespace
