// Floating-point paths of shapes, text and effects, in LaserPoint units, with one colour per
// vertex (the beam's colour while it travels to that vertex, 0 = blanked). Value types and
// pure helpers, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct LaserFrame;

struct PathVertex {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const PathVertex&) const = default;
};

struct VertexPath {
    std::vector<PathVertex> vertices;
    std::vector<uint32_t> colours;  // parallel to vertices

    VertexPath() = default;
    VertexPath(std::vector<PathVertex> v, std::vector<uint32_t> c) : vertices(std::move(v)), colours(std::move(c)) {}
};

// n vertices strictly between a and b; colours step per channel, truncated toward zero.
VertexPath InterpolateVertices(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n);

// The vertices between a and b about spacing apart; empty when shorter than twice the spacing.
// A spacing below 1 counts as 1.
VertexPath InterpolateVertexLine(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int spacing);

// Same as the two above, appended to out.
void AppendInterpolatedVertices(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n);
// Vertices first ... last (counted from 1, limited to 1 ... n) of the n above, the same values.
void AppendInterpolatedVertexRange(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n,
                                   int first, int last);
void AppendInterpolatedVertexLine(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB,
                                  int spacing);

// One per-vertex move of an effect, for running several in one pass over a path with the
// exact single-precision arithmetic of the effect that made it (same operations, same order).
struct VertexStep {
    enum class Kind : uint8_t {
        // x' = (x*c0 + y*c1) + z*c2, y' = (x*c3 + y*c4) - z*c5, z' = (x*c6 + y*c7) + z*c8
        Rotation,
        // x' = c0*x + c2, y' = c1*y + c3, z' = z
        ScaleShift,
    };
    Kind kind = Kind::ScaleShift;
    float c[9] = {};
};

// The steps one pass over the vertices runs at most; more take further passes.
constexpr size_t kMaxVertexSteps = 8;

// Each vertex moved by steps in order; in and out may be the same array.
void RunVertexSteps(std::span<const VertexStep> steps, const PathVertex* in, PathVertex* out, size_t n);
// out becomes the frame's points as vertices (x, y, z) and colours, each vertex moved by steps.
void FrameToMovedVertices(std::span<const VertexStep> steps, const LaserFrame& frame, VertexPath& out);
