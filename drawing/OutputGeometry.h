// The geometry that turns shapes into laser paths: the angle at a vertex between its incoming
// and outgoing lines, how many copies of a corner vertex let the scanners settle there, the
// interpolated vertices of a lit line and the distance of two laser points. Pure functions;
// any thread.
#pragma once

#include <cstdint>

#include "core/LaserFrame.h"
#include "core/VertexPath.h"
#include "drawing/Shape.h"

// 0 to 180 degrees at v between the line from p and the line to q: a straight continuation
// gives 180, a right angle 90, a full reversal 0 (and 0 when v equals p or q).
int32_t SegmentAngleDegrees(IntPoint p, IntPoint v, IntPoint q);

// Copies of v between the incoming line from p and the outgoing line to q: 8 for a reversal
// down to 1 for a straight continuation (single precision).
int Dwell(IntPoint p, IntPoint v, IntPoint q);

// The vertices strictly between a and b at spacing 1024, all with colour c (outer form).
void AppendInterp(VertexPath& path, IntPoint a, IntPoint b, uint32_t c);

float LaserPointDistance(const LaserPoint& a, const LaserPoint& b);
