// Thumbnail of a laser frame: the frame's lit segments drawn into a new side x side raster
// over the whole scan field (+y up becomes rows from the top). Pure; any thread.
#pragma once

#include <vector>

#include "core/LaserFrame.h"
#include "core/Raster.h"

void DrawFrameBitmap(const std::vector<LaserPoint>& points, int side, RgbaRaster& out);
