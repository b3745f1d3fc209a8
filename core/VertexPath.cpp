#include "core/VertexPath.h"

#include <cmath>

#include "core/LaserColour.h"
#include "platform/Saturate.h"

namespace {

constexpr int kMaxInterpolated = 1 << 20;
}  // namespace

void AppendInterpolatedVertices(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n)
{
    if (n <= 0) return;
    const float divisor = static_cast<float>(n + 1);
    const float dx = (b.x - a.x) / divisor;
    const float dy = (b.y - a.y) / divisor;
    const float dz = (b.z - a.z) / divisor;
    const int ar = ColourRed(colourA), ag = ColourGreen(colourA), ab = ColourBlue(colourA);
    const float dr = static_cast<float>(ColourRed(colourB) - ar) / divisor;
    const float dg = static_cast<float>(ColourGreen(colourB) - ag) / divisor;
    const float db = static_cast<float>(ColourBlue(colourB) - ab) / divisor;
    for (int i = 1; i <= n; ++i) {
        const float fi = static_cast<float>(i);
        out.vertices.push_back(PathVertex{a.x + fi * dx, a.y + fi * dy, a.z + fi * dz});
        out.colours.push_back(MakeColour(static_cast<uint32_t>(ar + TruncSaturate<int>(fi * dr)),
                                         static_cast<uint32_t>(ag + TruncSaturate<int>(fi * dg)),
                                         static_cast<uint32_t>(ab + TruncSaturate<int>(fi * db))));
    }
}

VertexPath InterpolateVertices(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n)
{
    VertexPath out;
    if (n > 0) {
        out.vertices.reserve(static_cast<size_t>(n));
        out.colours.reserve(static_cast<size_t>(n));
    }
    AppendInterpolatedVertices(out, a, colourA, b, colourB, n);
    return out;
}

void AppendInterpolatedVertexLine(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB,
                                  int spacing)
{
    if (spacing < 1) spacing = 1;
    const float ex = a.x - b.x;
    const float ey = a.y - b.y;
    const float sum = ex * ex + ey * ey;
    const double q = std::sqrt(static_cast<double>(sum)) / spacing;
    if (q != q) return;
    const int n = q < kMaxInterpolated ? static_cast<int>(q) - 1 : kMaxInterpolated;
    if (n < 1) return;
    AppendInterpolatedVertices(out, a, colourA, b, colourB, n);
}

VertexPath InterpolateVertexLine(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int spacing)
{
    VertexPath out;
    AppendInterpolatedVertexLine(out, a, colourA, b, colourB, spacing);
    return out;
}
