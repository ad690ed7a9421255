// What the NURBS tessellation produces: points, vectors, and the sink that receives line strips,
// lines, triangles and triangle strips, vertex by vertex. Plain C++ without platform headers;
// the OpenGL adapter is one sink, the tests and the native comparison have others.
#pragma once

namespace nurbs {

struct Point2 {
    double u = 0.0;
    double v = 0.0;
};

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A point in homogeneous coordinates (w x, w y, w z, w), as rational control points are given.
struct Point4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

enum class NurbsPrimitive { kLineStrip, kLines, kTriangles, kTriangleStrip };

// Triangles and strips are counter-clockwise seen from the side the normals point to.
class NurbsSink {
public:
    virtual ~NurbsSink() = default;
    virtual void Begin(NurbsPrimitive primitive) = 0;
    // The normal is null for curves and outlines; a surface vertex always has a unit normal.
    virtual void Vertex(const Point3& position, const Point3* normal) = 0;
    virtual void End() = 0;
};

}  // namespace nurbs
