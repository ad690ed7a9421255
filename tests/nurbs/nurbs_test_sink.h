// A sink for the NURBS tests: keeps every primitive with its vertices and normals.
#pragma once

#include "nurbs/nurbs_sink.h"

#include <cmath>
#include <vector>

struct RecordedPrimitive {
    nurbs::NurbsPrimitive primitive;
    std::vector<nurbs::Point3> positions;
    std::vector<nurbs::Point3> normals;  // one per vertex that had one
};

class RecordingNurbsSink final : public nurbs::NurbsSink {
public:
    void Begin(nurbs::NurbsPrimitive primitive) override { primitives.push_back({primitive, {}, {}}); }
    void Vertex(const nurbs::Point3& position, const nurbs::Point3* normal) override {
        primitives.back().positions.push_back(position);
        if (normal != nullptr) primitives.back().normals.push_back(*normal);
    }
    void End() override {}

    // Every vertex of every primitive, in order.
    std::vector<nurbs::Point3> AllPositions() const {
        std::vector<nurbs::Point3> all;
        for (const RecordedPrimitive& p : primitives) all.insert(all.end(), p.positions.begin(), p.positions.end());
        return all;
    }
    std::vector<nurbs::Point3> AllNormals() const {
        std::vector<nurbs::Point3> all;
        for (const RecordedPrimitive& p : primitives) all.insert(all.end(), p.normals.begin(), p.normals.end());
        return all;
    }
    // The triangles of every strip and triangle list, as vertex triples in drawing orientation.
    std::vector<std::vector<nurbs::Point3>> Triangles() const {
        std::vector<std::vector<nurbs::Point3>> out;
        for (const RecordedPrimitive& p : primitives) {
            const auto& v = p.positions;
            if (p.primitive == nurbs::NurbsPrimitive::kTriangles) {
                for (size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
            } else if (p.primitive == nurbs::NurbsPrimitive::kTriangleStrip) {
                for (size_t i = 0; i + 2 < v.size(); ++i) {
                    if (i % 2 == 0) {
                        out.push_back({v[i], v[i + 1], v[i + 2]});
                    } else {
                        out.push_back({v[i + 1], v[i], v[i + 2]});
                    }
                }
            }
        }
        return out;
    }

    std::vector<RecordedPrimitive> primitives;
};

inline double Length(const nurbs::Point3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline nurbs::Point3 Minus(const nurbs::Point3& a, const nurbs::Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline nurbs::Point3 Cross(const nurbs::Point3& a, const nurbs::Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const nurbs::Point3& a, const nurbs::Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The full circle of radius 1 about the origin in the xy plane as a rational quadratic curve of
// nine control points (four quarter arcs), homogeneous floats x w, y w, z w, w, and its knots.
inline std::vector<float> CircleControls(int dimension) {
    const double h = std::sqrt(0.5);
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<float> out;
    for (int i = 0; i < 9; ++i) {
        const double w = i % 2 == 0 ? 1.0 : h;
        out.push_back(static_cast<float>(xy[i][0] * w));
        out.push_back(static_cast<float>(xy[i][1] * w));
        if (dimension == 4) out.push_back(0.0f);
        out.push_back(static_cast<float>(w));
    }
    return out;
}
inline std::vector<float> CircleKnots() { return {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1}; }
