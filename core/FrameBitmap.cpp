/*
 * Turns a frame's point list into lines between neighbouring points, drawn on a raster replaced at
 * each call.
 */
#include "core/FrameBitmap.h"

void DrawFrameBitmap(const std::vector<LaserPoint>& points, int side, RgbaRaster& out)
{
    out = RgbaRaster(side, side);
    if (side <= 0) return;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].colour == 0) continue;
        const int x0 = FieldColumn(points[i - 1].x, side), y0 = FieldRow(points[i - 1].y, side);
        const int x1 = FieldColumn(points[i].x, side), y1 = FieldRow(points[i].y, side);
        // A line leaves out its last pixel, so here it would draw nothing.
        if (x0 == x1 && y0 == y1)
            out.SetPixel(x0, y0, (points[i].colour & 0xFFFFFFu) | kOpaqueBlack);
        else
            out.DrawLine(x0, y0, x1, y1, points[i].colour);
    }
}
