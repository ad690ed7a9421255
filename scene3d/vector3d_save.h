// The save replay of one primitive: the one call on IKqVectorBlock3DSaveSink that rebuilds it
// (a control its Append call, a marker its bracket call, a NURBS object its NURBS call, a
// primitive array AppendPrimitiveF in single precision with its mode as the type, so that a
// line strip built from a loop or a polyline is saved as KQ_LINE_STRIP, and its normals, given
// or computed; a polygon AppendPrimitiveD(KQ_POLYGON) in double precision without normals).
#pragma once

#include "morvelane.h"
#include "scene3d/vector3d_primitive.h"

// True when the sink's answer is not a failure; false also when a conversion buffer cannot be
// had.
bool SaveVector3D(const CVector3D_Generic& object, IKqVectorBlock3DSaveSink* sink);
