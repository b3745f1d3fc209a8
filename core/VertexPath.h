// Floating-point paths of shapes, text and effects, in LaserPoint units, with one colour per
// vertex (the beam's colour while it travels to that vertex, 0 = blanked). Value types and
// pure helpers, any thread.
#pragma once

#include <cstdint>
#include <vector>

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
void AppendInterpolatedVertexLine(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB,
                                  int spacing);
