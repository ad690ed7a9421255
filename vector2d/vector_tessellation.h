// Arcs, ellipses, circles and rounded rectangles turned into points, in the long block's model
// coordinates, before they are mapped to the device. Pure arithmetic: nothing here calls a
// device. Hit testing reuses RoundedRectOutline.
//
// Angles are radians and advance by repeated addition (or subtraction) of kTessellationStep in
// double precision. Every coordinate computed in floating point is truncated toward zero and
// held at the long range on both axes (SaturateToLong); integer sums are held the same way.
//
// The points are those of the library's sincos at every sample angle, to the bit, without a
// sincos per point: ellipses and circles take the cosines and sines of their 72 fixed angles
// from a table made once, and arcs rotate the previous sample by the step, calling sincos every
// 32 samples and wherever the rotated value lies too near a truncation boundary to be sure.
#pragma once

#include <windows.h>

#include <cstddef>

// 5 degrees.
constexpr double kTessellationStep = 0.08726646259971647;
// Degrees to radians, as the record writer converts.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The fixed work buffer of the renderer; shapes that need more points allocate.
constexpr size_t kWorkBufferPoints = 128;
// Ellipses and circles: 72 samples and the first repeated.
constexpr size_t kEllipsePoints = 73;
// Rounded rectangles: 4 x (2 straight points + 18 corner samples) and the first repeated.
constexpr size_t kRoundedRectPoints = 81;
// The most steps an arc is divided into (about 14,500 turns). A longer span is not drawn, as if
// its points could not be allocated, so that a corrupt span cannot ask for gigabytes.
constexpr size_t kMaxArcSteps = size_t{1} << 20;

// The cosine and sine of an angle as the library's sincos gives them.
struct CosSin {
    double c;
    double s;
};

// A draw's map from model to device points: x' = M0 x + M1 y + M3, y' = M4 x + M5 y + M7 (the
// off-diagonal terms only when Rotated), truncated toward zero and held at the long range.
struct DeviceMap {
    double M0 = 1, M1 = 0, M3 = 0, M4 = 0, M5 = 1, M7 = 0;
    bool Rotated = false;

    // The device point before truncation.
    void Apply(double x, double y, double* dx, double* dy) const noexcept {
        if (Rotated) {
            *dx = M0 * x + M1 * y + M3;
            *dy = M4 * x + M5 * y + M7;
        } else {
            *dx = M0 * x + M3;
            *dy = M5 * y + M7;
        }
    }
    POINT At(double x, double y) const noexcept;
};

// The cosines and sines of the ellipse's 72 sample angles, the angle advancing from 0 by
// repeated addition of kTessellationStep as the samples have always been taken; computed once.
// The step is read through a volatile so that the compiler cannot fold the table at build
// time, with other rounding than the library's at run time.
const CosSin* EllipseAngles() noexcept;

// Points of an arc of the given span: k + 1 with k = trunc(|span| / 5 degrees), 2 when that is
// 0. 0 (draw nothing) when an angle is not finite or k exceeds kMaxArcSteps.
size_t ArcPointCount(float start, float span, float rotation) noexcept;

// The count = ArcPointCount(...) points of an arc around (cx, cy) with radii rx, ry, from start
// over span, the whole rotated by rotation. The step is span / k in single precision; point k
// lies at start + span exactly and is computed in single precision.
void ArcPoints(LONG cx, LONG cy, LONG rx, LONG ry, float start, float span, float rotation, POINT* out,
               size_t count) noexcept;

// The double block's arcs: points of an arc of the given span, k + 1 with k = trunc(|span| /
// 5 degrees), 2 when that is 0; 0 (draw nothing) when an angle is not finite or k exceeds
// kMaxArcSteps.
size_t ArcPointCountD(double start, double span, double rotation) noexcept;

// The count = ArcPointCountD(...) device points of a double block's arc: the model points
// centre + radii times the cosine and sine at start, start + step, ... (step = span / k, the
// angle advancing by repeated addition) and at start + span, rotated by rotation, each through
// map: to the bit what a sincos per point gives.
void ArcPointsD(double cx, double cy, double rx, double ry, double start, double span, double rotation,
                const DeviceMap& map, POINT* out, size_t count) noexcept;

// The kEllipsePoints points of an ellipse: trunc(centre + offset) at 0, 5, ..., 355 degrees,
// rotated when rotation is not 0, and point 0 again. False (out untouched) when rotation is
// not finite.
bool EllipsePoints(LONG cx, LONG cy, LONG rx, LONG ry, float rotation, POINT* out) noexcept;

// The kEllipsePoints points of a circle: centre + trunc(offset), unrotated.
void CirclePoints(LONG cx, LONG cy, LONG r, POINT* out) noexcept;

// The kRoundedRectPoints points of a rounded rectangle in model coordinates (y up: top is the
// larger y): the top edge from left to right, then clockwise around the corners, ending on the
// first point. Each corner is sampled from 5 degrees past its start downward while the angle
// stays above its end, 18 samples with the last on the end angle.
void RoundedRectOutline(LONG left, LONG top, LONG right, LONG bottom, LONG rx, LONG ry, POINT* out) noexcept;
