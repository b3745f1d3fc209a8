// Clipping of floating-point paths to a rectangle of the scan field (bounds inclusive), turning
// them into laser points: what lies outside is replaced by blanked travel along the border.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/LaserFrame.h"
#include "core/VertexPath.h"

struct BorderCrossing {
    int x = 0;
    int y = 0;
    bool operator==(const BorderCrossing&) const = default;
};

struct LaserClipRect {
    int16_t maxX = 32767;
    int16_t maxY = 32767;
    int16_t minX = -32768;
    int16_t minY = -32768;

    std::vector<LaserPoint> Clip(const VertexPath& path) const;
    // Appends the clipped points to out (no allocation once out has room).
    void ClipInto(const VertexPath& path, std::vector<LaserPoint>& out) const;
    // Replaces out's points with the clipped points, writing over the old ones: once out has
    // held as many points, nothing is allocated or filled twice.
    void ClipOver(const VertexPath& path, std::vector<LaserPoint>& out) const;

    // Where the segment from the inside vertex to the outside vertex meets the border.
    BorderCrossing BorderPoint(PathVertex inside, PathVertex outside) const;

    bool Contains(const PathVertex& v) const { return minX <= v.x && v.x <= maxX && minY <= v.y && v.y <= maxY; }

private:
    // The clipped points written from out[pos] on; out ends after the last of them.
    void ClipFrom(const VertexPath& path, std::vector<LaserPoint>& out, size_t pos) const;
};

// The whole scan field.
inline constexpr LaserClipRect FullFrameClip{32767, 32767, -32768, -32768};
