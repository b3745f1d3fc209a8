// The drawing canvas's background image. A picture is judged by its file's size and its header
// before it is decoded: too large a file, too many pixels, or a layout whose decoding would hold
// more than kMaxPictureDecodeBytes (seen by the decoder before it takes that memory) is refused
// with the reason. A picture
// taken is decoded straight to at most kMaxBackgroundImageSide pixels a side (LoadBackgroundPicture,
// on a worker thread) and kept with copies of it halved again and again; a repaint takes only the
// part it shows, at the size it shows it (at most the canvas), from the copy nearest that size,
// and makes it again only when the picture's place on the canvas or the canvas's size changed.
// Sizes and positions in client pixels. The image: UI thread; the rules and the loading: any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/PictureDecode.h"
#include "core/PictureHeader.h"
#include "core/Raster.h"

// The largest picture file read, checked before anything is read.
inline constexpr uint64_t kMaxBackgroundImageBytes = uint64_t(256) << 20;
// The most pixels decoded. PNG, JPEG, GIF and TIFF pictures are decoded straight to the kept
// size, in memory of about that size and what the decoding holds (kMaxPictureDecodeBytes at
// most), but their decoding takes its time (16000 x 16000: seconds of CPU); a BMP is made whole
// by the toolkit's decoder (4 bytes a pixel at most), within the same budget. 65535 x 65535,
// which a PNG of a few KB can declare, would take seconds of CPU for every 256 megapixels.
inline constexpr uint64_t kMaxBackgroundImagePixels = 256'000'000;
// The longest side a picture is kept at: twice the laser square on the largest screens, so that
// it still shows its detail when zoomed in.
inline constexpr int kMaxBackgroundImageSide = 4096;

struct BackgroundImagePlan {
    std::wstring refusal;       // why the picture is not taken, one sentence; empty: taken
    int keptWidth = 0;          // the size it is kept at, its own or scaled down to fit
    int keptHeight = 0;         // kMaxBackgroundImageSide, with its proportions
};

// header: what ReadPictureHeader found (nothing: not a picture read here).
BackgroundImagePlan PlanBackgroundImage(const std::optional<PictureHeader>& header);
// Why a file of that many bytes is not read (empty when it is).
std::wstring BackgroundImageFileRefusal(uint64_t fileBytes);
// Why a picture whose header was taken is not shown after all: its decoder failed or gave
// another size.
std::wstring BackgroundImageDecodeRefusal();
// Why a picture is not decoded: as it is stored, its decoding would hold bytes, more than
// kMaxPictureDecodeBytes.
std::wstring BackgroundImageMemoryRefusal(const PictureHeader& header, uint64_t bytes);

// A rectangle in client pixels.
struct PixelRect {
    double left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// What a repaint draws: premultiplied pixels with the client pixel of their top-left corner.
// serial changes whenever the pixels are made anew.
struct BackgroundImageView {
    RgbaRaster pixels;
    int left = 0, top = 0;
    uint64_t serial = 0;
};

class CBackgroundImage {
public:
    // A picture decoded at the size it is kept at, premultiplied (DecodePictureScaled).
    explicit CBackgroundImage(RgbaRaster kept);
    CBackgroundImage(const CBackgroundImage&) = delete;
    CBackgroundImage& operator=(const CBackgroundImage&) = delete;

    int KeptWidth() const { return m_levels.front().Width(); }
    int KeptHeight() const { return m_levels.front().Height(); }
    // The kept picture (level 0) and its halved copies.
    const std::vector<RgbaRaster>& Levels() const { return m_levels; }

    // The part of the picture inside a client area of clientWidth x clientHeight when the whole
    // picture fills rect: a client pixel shows it when its centre lies in rect. Made anew only
    // when rect or the client size changed since the last call; empty pixels when nothing shows.
    const BackgroundImageView& View(const PixelRect& rect, int clientWidth, int clientHeight);

private:
    std::vector<RgbaRaster> m_levels;
    BackgroundImageView m_view;
    std::optional<PixelRect> m_viewRect;
    int m_viewClientWidth = 0, m_viewClientHeight = 0;
};

// A picture file read as the background image, or why not.
struct BackgroundPicture {
    std::unique_ptr<CBackgroundImage> image;  // null: not taken
    float width = 0, height = 0;              // the picture's own size, which gives its proportions
    std::wstring refusal;                     // why not taken, one or more sentences; empty when taken or cancelled
    bool cancelled = false;                   // the progress was cancelled: nothing to say
};

// Decodes a picture of a format DecodePictureScaled does not take, as DecodePictureScaled does.
using OtherPictureDecoder = std::function<RgbaRaster(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth,
                                                     int keptHeight, PictureDecodeProgress& progress)>;

// The picture in the file at path: only a regular file is read, judged by its size and header
// before it is decoded, then decoded to the size it is kept at (other: for formats that
// DecodePictureScaled leaves). Any thread; progress is shared with the thread that shows it.
BackgroundPicture LoadBackgroundPicture(const std::filesystem::path& path, PictureDecodeProgress& progress,
                                        const OtherPictureDecoder& other);
