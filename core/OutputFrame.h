// What an output driver receives for one frame: the corrected points, the point rate, and the
// projector whose correction produced them (not owned; lives at least as long as the call).
#pragma once

#include <cstdint>
#include <vector>

#include "core/LaserFrame.h"

class CProjectorConfiguration;

struct OutputFrame {
    std::vector<LaserPoint> points;
    int32_t pointRate = 0;  // points per second
    const CProjectorConfiguration* projector = nullptr;
};
