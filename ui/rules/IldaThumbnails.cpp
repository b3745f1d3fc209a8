/*
 * Lays out square thumbnails on a fixed grid and finds the one under a point. Drawing is left to
 * DrawFrameBitmap; the rest is integer arithmetic on the pitch, margin and size constants, without
 * stored state.
 */
#include "ui/rules/IldaThumbnails.h"

#include <algorithm>

#include "core/FrameBitmap.h"

void DrawIldaThumbnail(const std::vector<LaserPoint>& points, int side, RgbaRaster& out)
{
    DrawFrameBitmap(points, std::max(side, 0), out);
}

// The margin needs no extra term: n cells end at 5 + 55 * (n - 1) + 50 = 55 * n pixels.
int ThumbnailColumns(int clientWidth) { return std::max(1, clientWidth / kThumbnailPitch); }

ThumbnailCell ThumbnailCellOrigin(int index, int columns)
{
    columns = std::max(columns, 1);
    return {kThumbnailMargin + kThumbnailPitch * (index % columns), kThumbnailMargin + kThumbnailPitch * (index / columns)};
}

int ThumbnailGridHeight(int count, int columns)
{
    columns = std::max(columns, 1);
    // Rounds up to whole rows: 7 thumbnails in 3 columns take 3 rows and a height of 171. An empty
    // grid keeps one row.
    const int rows = count > 0 ? (count - 1) / columns + 1 : 1;
    return rows * kThumbnailPitch + kThumbnailMargin + 1;
}

std::optional<int> ThumbnailHitTest(int x, int y, int columns, int count)
{
    if (columns <= 0 || count <= 0 || x < 0 || y < 0) return std::nullopt;
    // Truncating division: the margin before the first cell falls into it.
    const int column = (x - kThumbnailMargin) / kThumbnailPitch;
    const int row = (y - kThumbnailMargin) / kThumbnailPitch;
    if ((x - kThumbnailMargin) % kThumbnailPitch >= kThumbnailSize) return std::nullopt;
    if ((y - kThumbnailMargin) % kThumbnailPitch >= kThumbnailSize) return std::nullopt;
    if (column >= columns) return std::nullopt;
    // Widened so that a far row times the column count cannot overflow int.
    const long long index = static_cast<long long>(row) * columns + column;
    if (index >= count) return std::nullopt;
    return static_cast<int>(index);
}
