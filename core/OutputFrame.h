// What an output driver receives for one frame: the corrected points, the point rate, and the
// settings snapshot whose correction produced them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/LaserFrame.h"

class CProjectorConfiguration;

struct OutputFrame {
    std::vector<LaserPoint> points;
    int32_t pointRate = 0;  // points per second
    std::shared_ptr<const CProjectorConfiguration> projector;  // null outside a projector's output
};
