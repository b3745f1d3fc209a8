// Scaling of pictures for display, on RGBA rasters whose colours are premultiplied by their alpha
// (a transparent pixel adds nothing to its neighbours when pixels are averaged). Sizes and
// positions in pixels, rows from the top. Any thread, one call per raster at a time.
#pragma once

#include <cstdint>

#include "core/Raster.h"

// A decoded picture (rgb: 3 bytes a pixel, rows from the top; alpha: one byte a pixel, or null
// for an opaque picture) at outWidth x outHeight, each pixel the average of the source pixels
// whose centres fall in it, premultiplied. Reads every source pixel once. Sizes at least 1.
RgbaRaster ScalePictureDown(const uint8_t* rgb, const uint8_t* alpha, int width, int height, int outWidth, int outHeight);

// Half the size, rounded up; each pixel the average of the 2 x 2 it covers (fewer at an odd edge).
RgbaRaster HalveRaster(const RgbaRaster& source);

// A raster of width x height whose pixel (x, y) shows the source at the point
// (originX + (x + 0.5) * stepX, originY + (y + 0.5) * stepY), in source pixels (pixel i spans
// i to i + 1), interpolated between the four nearest pixels; outside the source, its edge.
RgbaRaster SampleRaster(const RgbaRaster& source, double originX, double originY, double stepX, double stepY, int width, int height);
