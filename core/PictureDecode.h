// Decoding of a picture file straight to the size it is kept at: the decoder hands its rows to
// a PictureScaler as it makes them, so that the full-size picture is never in memory. A PNG is
// read row by row (an interlaced one pass by pass, holding sums for the output rows still
// open); a JPEG is scaled down by its decoder (1/8 steps) to the smallest size still at least
// twice the kept one, then row by row to it (a progressive JPEG's decoder holds all its
// coefficients, 2 bytes a pixel of each colour plane, until its last scan is read); a GIF's
// first frame is read row by row and the frames after it are never decoded; a TIFF stored in
// strips is read row by row, one in tiles (or in a layout that cannot be read by rows) a row of
// tiles (or a strip) at a time. What a decoder holds for itself is checked against a budget
// before it is taken: a picture stored so that it would take more is refused
// (PictureTooLargeToDecode). A BMP is left to the caller. Sizes in pixels, rows from the top,
// the result premultiplied as ScalePictureDown makes it. Any thread; the progress is shared with
// another thread (the window's) that shows it and may cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "core/PictureHeader.h"
#include "core/Raster.h"

// The most memory a decoding holds for itself, beside the file's bytes and the picture it makes
// (the kept picture, 4 bytes a pixel, and the sums of an interlaced picture's open rows, at most
// 16 more while it decodes): the libraries' rows, strips, tiles and coefficients and the
// decoder's own rows.
inline constexpr uint64_t kMaxPictureDecodeBytes = uint64_t(256) << 20;

// How far a decoding got and whether it is to stop; written by the decoding thread (progress)
// and by another (cancel). The decoding asks Cancelled for every row it decodes (a progressive
// JPEG's decoder for every row of blocks of each scan, a TIFF read a row of tiles or a strip at
// a time for each of them) and stops at once when it says so (Cancelled is virtual for tests that
// count the questions).
class PictureDecodeProgress {
public:
    virtual ~PictureDecodeProgress() = default;
    void Cancel() { m_cancelled.store(true); }
    virtual bool Cancelled() const { return m_cancelled.load(); }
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

// The picture is stored so that decoding it would hold more than the budget: a PNG's rows, a
// progressive JPEG's coefficients, a TIFF's strips or tiles. Thrown before that memory is taken.
class PictureTooLargeToDecode : public PictureDecodeError {
public:
    // what: which part of the picture, for the log; bytes: what decoding it would hold.
    PictureTooLargeToDecode(const std::string& what, uint64_t bytes)
        : PictureDecodeError(what + " would take " + std::to_string(bytes) + " bytes to decode"), m_bytes(bytes)
    {
    }
    uint64_t Bytes() const { return m_bytes; }

private:
    uint64_t m_bytes;
};

// The decoding stopped because it was cancelled.
class PictureDecodeCancelled : public std::runtime_error {
public:
    PictureDecodeCancelled() : std::runtime_error("The picture's decoding was cancelled.") {}
};

// Whether DecodePictureScaled decodes pictures of the format.
bool DecodesScaled(PictureFormat format);

// The picture in file (whose header ReadPictureHeader read as header, of a format
// DecodesScaled takes) at keptWidth x keptHeight, at most its own size, holding at most budget
// bytes for the decoding itself. Throws PictureTooLargeToDecode, PictureDecodeError,
// PictureDecodeCancelled, std::bad_alloc.
RgbaRaster DecodePictureScaled(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                               PictureDecodeProgress& progress, uint64_t budget = kMaxPictureDecodeBytes);
