// Drawings for the query tests as data: a list of Append calls with their numbers, written
// through the writer of either coordinate type, so that one table runs against both blocks.
#pragma once

#include "vector2d/vector_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace query_test {

// Helpers such as Line and Circle pack the arguments of one drawing call into an Op tagged with a
// Kind, and Make gives the parts a kind does not use empty defaults. Draw then plays a list of Ops
// in order into a CVectorBlockWriter, converting the numbers to that writer's coordinate type, so
// the list itself does not depend on it. The position of a number in Op::v is agreed between a
// helper and the matching case in Draw, so the two have to change together. A new Kind needs a
// case there as well.
enum class Kind {
    Line, Rect, Polygon, PolyPolygon, Circle, Ellipse, Arc, Point, Bezier, Dib, Clip, ClipEnd, Layer, Entity,
    Text, DrawColor
};

struct Op {
    Kind kind = Kind::Line;
    std::vector<double> v;        // numbers in the order of the Append call
    std::vector<long> counts;     // poly-polygon counts
    bool filled = false;
    std::wstring text;
};

// Takes its arguments by value and moves them on, so a helper that moves its vector in hands over
// the buffer without copying the points.
inline Op Make(Kind kind, std::vector<double> v, bool filled = false, std::vector<long> counts = {},
               std::wstring text = {}) {
    Op op;
    op.kind = kind;
    op.v = std::move(v);
    op.counts = std::move(counts);
    op.filled = filled;
    op.text = std::move(text);
    return op;
}

inline Op Line(double x1, double y1, double x2, double y2) { return Make(Kind::Line, {x1, y1, x2, y2}); }
inline Op Rect(double x1, double y1, double x2, double y2, bool filled) {
    return Make(Kind::Rect, {x1, y1, x2, y2}, filled);
}
inline Op Polygon(std::vector<double> xy, bool filled) { return Make(Kind::Polygon, std::move(xy), filled); }
// The points of the polygons follow one another in xy, so counts {3, 4} go with 14 numbers. Draw
// passes both lengths on without comparing them.
inline Op PolyPolygon(std::vector<long> counts, std::vector<double> xy, bool filled) {
    return Make(Kind::PolyPolygon, std::move(xy), filled, std::move(counts));
}
inline Op Circle(double cx, double cy, double r, bool filled) { return Make(Kind::Circle, {cx, cy, r}, filled); }
// Rotation in degrees.
inline Op Ellipse(double cx, double cy, double rx, double ry, double rotation, bool filled) {
    return Make(Kind::Ellipse, {cx, cy, rx, ry, rotation}, filled);
}
// Angles in degrees.
inline Op Arc(double cx, double cy, double rx, double ry, double start, double span, double rotation) {
    return Make(Kind::Arc, {cx, cy, rx, ry, start, span, rotation});
}
inline Op Point(double x, double y) { return Make(Kind::Point, {x, y}); }
inline Op Bezier(std::vector<double> xy) { return Make(Kind::Bezier, std::move(xy)); }
inline Op Dib(double x1, double y1, double x2, double y2) { return Make(Kind::Dib, {x1, y1, x2, y2}); }
inline Op Clip(std::vector<double> xy) { return Make(Kind::Clip, std::move(xy)); }
inline Op ClipEnd() { return Make(Kind::ClipEnd, {}); }
inline Op Layer(double layer) { return Make(Kind::Layer, {layer}); }
inline Op Entity(double type, double low, double high) { return Make(Kind::Entity, {type, low, high}); }
inline Op Text(double x1, double y1, double x2, double y2, std::wstring text) {
    return Make(Kind::Text, {x1, y1, x2, y2}, false, {}, std::move(text));
}
inline Op DrawColor(double color) { return Make(Kind::DrawColor, {color}); }

// ASSERT_EQ needs a void function and leaves just this one: after a failed op the caller goes on
// with a partly drawn block unless it checks for a fatal failure.
template <class C>
void Draw(CVectorBlockWriter<C>& w, const std::vector<Op>& ops) {
    using Coord = typename C::Coord;
    for (const Op& op : ops) {
        // With an integer Coord this drops the fraction towards zero: 2.7 becomes 2 and -2.7
        // becomes -2.
        std::vector<Coord> c(op.v.begin(), op.v.end());
        const auto at = [&](size_t i) { return c[i]; };
        // Point count for the kinds whose numbers are x, y pairs: 8 numbers give 4 points.
        const long n = static_cast<long>(c.size() / 2);
        // Stays in place when no case matches, so a Kind missing from the switch fails the
        // assertion below.
        HRESULT hr = E_UNEXPECTED;
        switch (op.kind) {
            case Kind::Line: hr = w.AppendLine(at(0), at(1), at(2), at(3)); break;
            case Kind::Rect: hr = w.AppendRectangle(at(0), at(1), at(2), at(3), op.filled ? -1 : 0); break;
            case Kind::Polygon: hr = w.AppendPolygon(n, c.data(), op.filled); break;
            case Kind::PolyPolygon:
                hr = w.AppendPolyPolygon(static_cast<long>(op.counts.size()), op.counts.data(), n, c.data(), op.filled);
                break;
            case Kind::Circle: hr = w.AppendCircle(at(0), at(1), at(2), op.filled ? 1 : 0); break;
            // The rotation comes from op.v and not from c, since an integer Coord would turn 22.5
            // degrees into 22. The arc reads its three angles the same way.
            case Kind::Ellipse: hr = w.AppendEllipse(at(0), at(1), at(2), at(3), op.v[4], op.filled ? 1 : 0); break;
            case Kind::Arc: hr = w.AppendArc(at(0), at(1), at(2), at(3), op.v[4], op.v[5], op.v[6]); break;
            case Kind::Point: hr = w.AppendPoint(at(0), at(1)); break;
            case Kind::Bezier: hr = w.AppendBezier(n, c.data()); break;
            case Kind::Dib: {
                // The first byte is 40 and the initialiser zeroes the other 43. The case has its
                // own braces because a jump to a later label may not pass an initialised variable
                // in the same scope.
                const BYTE bytes[44] = {40};
                hr = w.AppendDib(at(0), at(1), at(2), at(3), sizeof bytes, bytes, 0xCC0020, false);
                break;
            }
            case Kind::Clip: hr = w.StartClipRegion(n, c.data(), 0); break;
            case Kind::ClipEnd: hr = w.EndClipRegion(); break;
            case Kind::Layer: hr = w.AppendLayer(static_cast<long>(op.v[0])); break;
            case Kind::Entity:
                hr = w.AppendEntity(static_cast<long>(op.v[0]), static_cast<long>(op.v[1]), static_cast<long>(op.v[2]));
                break;
            case Kind::Text:
                hr = w.AppendTextElement(at(0), at(1), at(2), at(3), 0, 10, 0, op.text.c_str());
                break;
            case Kind::DrawColor: hr = w.AppendDrawColor(static_cast<long>(op.v[0])); break;
        }
        ASSERT_EQ(S_OK, hr) << "op " << static_cast<int>(op.kind);
    }
}

}  // namespace query_test
