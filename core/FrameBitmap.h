// Thumbnail of a laser frame: the frame's lit segments drawn into a new side x side raster
// over the whole scan field (+y up becomes rows from the top), and the mapping of laser
// coordinates to the pixels of such a square that every picture of a frame shares. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/LaserFrame.h"
#include "core/Raster.h"

// The column of laser x on a square of side pixels over the whole field: each pixel is
// 65536 / side units wide, so -32768 is column 0 and +32767 column side - 1.
constexpr int FieldColumn(int16_t x, int side) { return static_cast<int>(((int64_t{x} + 32768) * side) >> 16); }
// The row of laser y (+y up): +32767 is row 0 and -32768 row side - 1.
constexpr int FieldRow(int16_t y, int side) { return side - 1 - FieldColumn(y, side); }

// Each lit segment (the second point's colour, 0 a blanked move) as a line that leaves out its
// last pixel; a lit pair on one pixel (a dot, a dwell) draws that pixel.
void DrawFrameBitmap(const std::vector<LaserPoint>& points, int side, RgbaRaster& out);
