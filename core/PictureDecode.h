// Decoding of a picture file straight to the size it is kept at: the decoder hands its rows to
// a PictureScaler as it makes them, so that the full-size picture is never in memory. A PNG is
// read row by row (an interlaced one pass by pass, holding sums for the output rows still
// open); a JPEG is scaled down by its decoder (1/8 steps) to the smallest size still at least
// twice the kept one, then row by row to it (a progressive JPEG's decoder holds all its
// coefficients, 1 to 3 bytes a pixel, until its last scan is read); a GIF's first frame is read
// row by row and the frames after it are never decoded; a TIFF is read a strip (or a row of
// tiles) at a time, so a TIFF stored as one strip is read whole. A BMP is left to the caller. Sizes in pixels,
// rows from the top, the result premultiplied as ScalePictureDown makes it. Any thread; the
// progress is shared with another thread (the window's) that shows it and may cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "core/PictureHeader.h"
#include "core/Raster.h"

// How far a decoding got and whether it is to stop; written by the decoding thread (progress)
// and by another (cancel).
class PictureDecodeProgress {
public:
    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }
    // 0 to 1.
    double Fraction() const { return m_fraction.load(); }
    void SetFraction(double fraction) { m_fraction.store(fraction); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_fraction{0.0};
};

// The picture's data cannot be decoded (damaged, cut short, or another size than its header).
class PictureDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoding stopped because it was cancelled.
class PictureDecodeCancelled : public std::runtime_error {
public:
    PictureDecodeCancelled() : std::runtime_error("The picture's decoding was cancelled.") {}
};

// Whether DecodePictureScaled decodes pictures of the format.
bool DecodesScaled(PictureFormat format);

// The picture in file (whose header ReadPictureHeader read as header, of a format
// DecodesScaled takes) at keptWidth x keptHeight, at most its own size. Throws
// PictureDecodeError, PictureDecodeCancelled, std::bad_alloc.
RgbaRaster DecodePictureScaled(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                               PictureDecodeProgress& progress);
