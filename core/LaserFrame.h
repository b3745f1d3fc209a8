// Laser points and frames in device coordinates: int16 x (+right), y (+up), z over the whole
// scan field; colour 0x00BBGGRR, 0 = blanked (the beam is off while it travels to the point).
// Plain value types and pure helpers, safe on any thread; the interpolation helpers run on the
// output threads for every frame and append in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/LaserColour.h"

struct LaserPoint {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    uint32_t colour = 0;  // red bits 0-7, green 8-15, blue 16-23, top byte 0

    bool operator==(const LaserPoint&) const = default;
};

struct LaserFrame {
    int32_t reserved0 = 0;  // always 0, carried with the frame
    int32_t reserved1 = 0;  // always 0, carried with the frame
    bool isEmpty = true;    // true until the frame receives points
    std::vector<LaserPoint> points;

    // Joins other after this frame's last point with blanked travel.
    void Append(const LaserFrame& other);
};

// n points strictly between a and b, evenly spaced, single-precision steps truncated toward zero.
std::vector<LaserPoint> InterpolatePoints(const LaserPoint& a, const LaserPoint& b, int n);

// The points between a and b about spacing apart (z ignored for the distance); empty when the
// segment is shorter than twice the spacing. A spacing below 1 counts as 1.
std::vector<LaserPoint> InterpolateLine(const LaserPoint& a, const LaserPoint& b, int spacing);

// The number of points InterpolateLine gives between a and b.
int InterpolatedLineCount(const LaserPoint& a, const LaserPoint& b, int spacing);
// Same as InterpolatePoints, written to out[0 ... n-1] (room for n points); returns out + n, or
// out when n <= 0.
LaserPoint* WriteInterpolatedPoints(LaserPoint* out, const LaserPoint& a, const LaserPoint& b, int n);
// Same as InterpolatePoints, appended to out (no allocation once out has room). a and b may be
// points of out.
void AppendInterpolatedPoints(std::vector<LaserPoint>& out, const LaserPoint& a, const LaserPoint& b, int n);
// Same as InterpolateLine, appended to out.
void AppendInterpolatedLine(std::vector<LaserPoint>& out, const LaserPoint& a, const LaserPoint& b, int spacing);

// Blanked travel is broken into steps of at most this many units.
constexpr int kBlankedTravelSpacing = 2400;
