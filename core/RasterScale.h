// Scaling of pictures for display, on RGBA rasters whose colours are premultiplied by their alpha
// (a transparent pixel adds nothing to its neighbours when pixels are averaged). Sizes and
// positions in pixels, rows from the top. Any thread, one call per raster at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Raster.h"

// A decoded picture (rgb: 3 bytes a pixel, rows from the top; alpha: one byte a pixel, or null
// for an opaque picture) at outWidth x outHeight, each pixel the average of the source pixels
// whose centres fall in it, premultiplied. Reads every source pixel once. Sizes at least 1.
RgbaRaster ScalePictureDown(const uint8_t* rgb, const uint8_t* alpha, int width, int height, int outWidth, int outHeight);

// ScalePictureDown for a picture that is never whole in memory: a decoder hands over its rows
// as it makes them, in any order and, for an interlaced picture, in parts (every step-th pixel
// of a row from a first column). Each output row is finished as soon as all its source pixels
// came, so that rows given in order hold sums for about one output row; rows given out of
// order (interlaced pictures) hold sums for the output rows still open, 16 bytes an output pixel
// (32 where one covers more than 66051 source pixels), none when the output is the picture's
// own size. Everything else it holds is
// per output column or row, never per source column or row: a picture of a billion columns
// costs no more than one of its kept width. The result is that of ScalePictureDown, bit for
// bit. Sizes at least 1, the output no larger than the picture.
class PictureScaler {
public:
    PictureScaler(int width, int height, int outWidth, int outHeight);
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Source row y's pixels at columns first, first + step, ... up to the right edge: rgba 4
    // bytes a pixel (alpha not premultiplied), or rgb 3 bytes a pixel with alpha a byte a pixel
    // (null: opaque). Each source pixel is given once.
    void AddRgba(int y, const uint8_t* rgba, int first = 0, int step = 1);
    void AddRgb(int y, const uint8_t* rgb, const uint8_t* alpha, int first = 0, int step = 1);
    // Source row y whole, packed as a raster's pixels are (0xAABBGGRR, alpha not premultiplied).
    void AddPixels(int y, const uint32_t* pixels);

    // The part of the source pixels given so far, 0 to 1.
    double Progress() const;
    // Whether every source pixel was given.
    bool Complete() const { return m_given == m_total; }
    // The scaled picture; output rows not complete yet stay as a new raster is.
    RgbaRaster Take();

private:
    template <typename Pixel>
    void Add(int y, int first, int step, const Pixel& pixel);
    template <typename Sum>
    void Finish(int outY, const std::vector<Sum>& sums);

    int m_width, m_height;
    bool m_ownSize;                       // output pixel (x, y) is source pixel (x, y): no sums
    std::vector<uint32_t> m_columnStart;  // the first source column of each output column, then the width
    std::vector<uint32_t> m_rowStart;     // the first source row of each output row, then the height
    // Sums of red, green, blue (each times alpha) and alpha per output pixel of the open output
    // rows: 32 bits while an output pixel covers few enough source pixels, else 64.
    bool m_wide = false;
    std::vector<std::vector<uint32_t>> m_sums32;
    std::vector<std::vector<uint64_t>> m_sums64;
    std::vector<uint64_t> m_left;     // source pixels each output row still waits for
    uint64_t m_given = 0, m_total = 0;
    RgbaRaster m_out;
};

// Half the size, rounded up; each pixel the average of the 2 x 2 it covers (fewer at an odd edge).
RgbaRaster HalveRaster(const RgbaRaster& source);

// A raster of width x height whose pixel (x, y) shows the source at the point
// (originX + (x + 0.5) * stepX, originY + (y + 0.5) * stepY), in source pixels (pixel i spans
// i to i + 1), interpolated between the four nearest pixels; outside the source, its edge.
RgbaRaster SampleRaster(const RgbaRaster& source, double originX, double originY, double stepX, double stepY, int width, int height);
