#include "core/FrameBitmap.h"

void DrawFrameBitmap(const std::vector<LaserPoint>& points, int side, RgbaRaster& out)
{
    out = RgbaRaster(side, side);
    if (side <= 0) return;
    // Sides above the 16-bit field would make the scale 0; such a bitmap draws at one unit a pixel.
    const int d = side > 65535 ? 1 : 65535 / side;
    auto px = [&](const LaserPoint& p) { return (p.x + 32768) / d; };
    auto py = [&](const LaserPoint& p) { return side - (p.y + 32768) / d; };
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].colour == 0) continue;
        out.DrawLine(px(points[i - 1]), py(points[i - 1]), px(points[i]), py(points[i]), points[i].colour);
    }
}
