// CurrentAttributes3D: the record every append of a 3D vector block works on. The primitive
// constructors read the current values for their repeat rules and, only when they succeed,
// change them, grow the extents and raise the counters.
#pragma once

#include "scene3d/vector3d_extents.h"

#include <windows.h>

struct CurrentAttributes3D {
    COLORREF Color = 0xFFFFFFFF;  // none
    double LineWidth = -1.0;      // none
    long Layer = -1;
    long Pen = -1;
    long StippleFactor = -1;  // a line style is kept as its stipple
    long StipplePattern = -1;
    CVector3D_Extents Extents;  // every vertex appended, block and parts alike
    long Lines = 0;
    long Surfaces = 0;
    long Vertices = 0;
    long NurbsCurves = 0;
    long NurbsPoints = 0;
    long NurbsSurfaces = 0;
    // 0 outside NURBS brackets, 1 inside a surface, 2 inside a curve, plus 4 inside a trim.
    long EvaluatorState = 0;
    long EntityCount = 0;  // as recorded by the last Update
};
