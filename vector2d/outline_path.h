// COutlinePath: the figures of one PDF path in output units (moves, lines and cubic curves)
// until it is painted, and their walk as polygons with the curves flattened. Plain C++.
//
// Point types: kStart for a figure's first point (a move), kOpenEnd on the newest point
// (cleared when a segment follows it), kClosed on the first and last point of a closed
// figure, kControl on each of a cubic curve's two control points. After creation and after a
// figure was closed there is no current point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OutlinePoint {
    double X;
    double Y;
};

class COutlinePath {
public:
    static constexpr uint8_t kStart = 1;
    static constexpr uint8_t kOpenEnd = 2;
    static constexpr uint8_t kClosed = 4;
    static constexpr uint8_t kControl = 8;

    // The results of the path calls.
    static constexpr int kOk = 0;
    static constexpr int kNoCurrentPoint = 1;
    static constexpr int kStartReplaced = 3;
    static constexpr int kNoMemory = -1;

    COutlinePath();

    // A move straight after a move replaces the figure's start point (kStartReplaced).
    int MoveTo(double x, double y) noexcept;
    int LineTo(double x, double y) noexcept;
    int CubicTo(double x1, double y1, double x2, double y2, double x3, double y3) noexcept;
    // Ends the current figure closed: a figure of more than one point that already ends on its
    // first point is only marked, unless force asks for the closing line all the same.
    int CloseFigure(bool force) noexcept;

    size_t Count() const noexcept { return points_.size(); }
    const OutlinePoint& Point(size_t i) const noexcept { return points_[i]; }
    uint8_t Type(size_t i) const noexcept { return types_[i]; }

    // The figures as polygons, in order, curves flattened (FlattenCubic). Each figure but the
    // last is given whatever its size; the last only when min_last or more points make it.
    // False when memory ran out.
    bool Figures(std::vector<std::vector<OutlinePoint>>* out, size_t min_last) const noexcept;

private:
    bool HasCurrentPoint() const noexcept { return start_ < points_.size(); }
    bool Append(double x, double y, uint8_t type) noexcept;

    std::vector<OutlinePoint> points_;
    std::vector<uint8_t> types_;
    size_t start_ = 0;  // the current figure's first point; Count() when there is none
};

// Appends the end points of a cubic curve from p0 flattened into at most 64 pieces: a piece is
// halved (de Casteljau) while its parameter interval is wider than 1/64 of the curve and one of
// its control points lies more than 1.0 from the midpoint of its chord. p0 is not appended.
void FlattenCubic(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3,
                  std::vector<OutlinePoint>* out);
