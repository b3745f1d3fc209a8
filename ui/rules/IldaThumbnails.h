// The thumbnails of the ILDA browser: the picture of a file's first frame and the grid that shows
// them in 55-pixel cells, left to right from (5, 5), wrapping at the client width, with its hit
// test. Coordinates are client pixels plus the scroll position. Pure; any thread.
#pragma once

#include <optional>
#include <vector>

#include "core/LaserFrame.h"
#include "core/Raster.h"

inline constexpr int kThumbnailSize = 50;
inline constexpr int kThumbnailMargin = 5;
inline constexpr int kThumbnailPitch = 55;

// A new black side x side raster with the frame drawn over the whole scan field (+y up), as
// DrawFrameBitmap draws it: x -32768 in the first column, +32767 in the last, lit pairs on one
// pixel as that pixel.
void DrawIldaThumbnail(const std::vector<LaserPoint>& points, int side, RgbaRaster& out);

struct ThumbnailCell {
    int x = 0;
    int y = 0;
};

// Cells per row for a client width: as many whole cells as fit, at least one.
int ThumbnailColumns(int clientWidth);
// The top-left corner of cell index in a grid of columns cells per row.
ThumbnailCell ThumbnailCellOrigin(int index, int columns);
// The height the grid needs for count thumbnails (the scroll size).
int ThumbnailGridHeight(int count, int columns);
// The thumbnail under the point, or none: a point in the gap after a cell, right of the last
// column or past the last file hits nothing; the margin left of and above the first cell counts
// as part of it. columns is the column count the grid was painted with.
std::optional<int> ThumbnailHitTest(int x, int y, int columns, int count);
