// The frame the preview benchmarks share: 10000 points all over the field, lit segments with
// every seventh point blanked.
#pragma once

#include <vector>

#include "core/LaserFrame.h"

inline std::vector<LaserPoint> Frame10000()
{
    std::vector<LaserPoint> points(10000);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = static_cast<int16_t>((i * 37) % 60000 - 30000);
        points[i].y = static_cast<int16_t>((i * 91) % 60000 - 30000);
        points[i].colour = i % 7 == 0 ? 0 : 0x00FF80u;
    }
    return points;
}
