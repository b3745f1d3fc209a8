#include "core/PictureDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/RasterScale.h"
#include "tests/support/PictureFiles.h"

namespace {

using picturefiles::EncodeJpeg;
using picturefiles::EncodePng;
using picturefiles::JpegOptions;
using picturefiles::PngOptions;

// A picture with detail at every scale: a slope in red, rings in green, a checker of 3-pixel
// squares in blue, alpha in steps (0 in a stripe).
void Pattern(uint32_t x, uint32_t y, uint16_t* s)
{
    s[0] = static_cast<uint16_t>((x * 255) / 97 % 256);
    s[1] = static_cast<uint16_t>(((x - 40) * (x - 40) + (y - 30) * (y - 30)) / 7 % 256);
    s[2] = static_cast<uint16_t>((x / 3 + y / 3) % 2 ? 230 : 20);
    s[3] = static_cast<uint16_t>(y % 10 == 4 ? 0 : (x * 5 + y * 3) % 256);
}

struct Straight {
    std::vector<uint8_t> rgb, alpha;
};

PictureHeader HeaderOf(const std::vector<uint8_t>& file)
{
    const std::optional<PictureHeader> header = ReadPictureHeader(file);
    if (!header) throw std::runtime_error("no header");
    return *header;
}

RgbaRaster Decode(const std::vector<uint8_t>& file, int keptWidth, int keptHeight)
{
    PictureDecodeProgress progress;
    return DecodePictureScaled(file, HeaderOf(file), keptWidth, keptHeight, progress);
}

// The largest difference of a channel between two rasters of one size, and their mean difference.
std::pair<int, double> Difference(const RgbaRaster& a, const RgbaRaster& b)
{
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < a.Pixels().size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(static_cast<int>(a.Pixels()[i] >> (8 * c) & 0xFF) - static_cast<int>(b.Pixels()[i] >> (8 * c) & 0xFF));
            largest = std::max(largest, d);
            sum += d;
        }
    return {largest, sum / (a.Pixels().size() * 4.0)};
}

// Every kind of PNG, read row by row (an interlaced one pass by pass), gives the pixels that its
// whole picture, decoded as the toolkit decoded it, scales to: bit for bit.
TEST(PictureDecode, EveryKindOfPngScalesAsTheWholePictureDoes)
{
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {10, 200, 30}, {255, 255, 255}, {7, 8, 9}};
    struct Case {
        const char* name;
        PngOptions options;
        // The straight RGBA the toolkit made of the samples of one pixel.
        std::function<void(const uint16_t*, uint8_t*)> toRgba;
    };
    auto grey = [](const uint16_t* s, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(s[0]), p[3] = 255; };
    const std::vector<Case> cases = {
        {"rgb", {PNG_COLOR_TYPE_RGB, 8}, [](const uint16_t* s, uint8_t* p) { p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = 255; }},
        {"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, [](const uint16_t* s, uint8_t* p) { p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = s[3]; }},
        {"rgba interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
         [](const uint16_t* s, uint8_t* p) { p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = s[3]; }},
        // 16-bit samples: their high byte.
        {"rgba 16 bits interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
         [](const uint16_t* s, uint8_t* p) { p[0] = s[0] >> 8, p[1] = s[1] >> 8, p[2] = s[2] >> 8, p[3] = s[3] >> 8; }},
        {"grey", {PNG_COLOR_TYPE_GRAY, 8}, grey},
        {"grey of 2 bits interlaced", {PNG_COLOR_TYPE_GRAY, 2, true},
         [](const uint16_t* s, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((s[0] & 3) * 85), p[3] = 255; }},
        {"grey with alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, [](const uint16_t* s, uint8_t* p) { p[0] = p[1] = p[2] = s[0], p[3] = s[1]; }},
        {"palette with alpha", {PNG_COLOR_TYPE_PALETTE, 8, false, palette, {255, 0, 128}},
         [&](const uint16_t* s, uint8_t* p) {
             const png_color& c = palette[s[0] % palette.size()];
             p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = s[0] % palette.size() == 1 ? 0 : s[0] % palette.size() == 2 ? 128 : 255;
         }},
        {"palette of 4 bits interlaced", {PNG_COLOR_TYPE_PALETTE, 4, true, palette},
         [&](const uint16_t* s, uint8_t* p) {
             const png_color& c = palette[s[0] % palette.size()];
             p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = 255;
         }},
        {"rgb with a transparent colour", {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, true},
         [](const uint16_t* s, uint8_t* p) { p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = s[0] == 1 && s[1] == 2 && s[2] == 3 ? 0 : 255; }},
    };
    // Sizes whose passes are partly empty (a column, a row, fewer than 8) and uneven ratios.
    struct Size {
        uint32_t width, height;
        int keptWidth, keptHeight;
    };
    const Size sizes[] = {{97, 61, 97, 61}, {97, 61, 40, 25}, {1, 9, 1, 9}, {9, 1, 4, 1}, {5, 3, 5, 3}, {203, 150, 64, 47}};
    for (const Case& c : cases) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) + " to " +
                         std::to_string(size.keptWidth) + "x" + std::to_string(size.keptHeight));
            const bool palettePicture = c.options.colourType == PNG_COLOR_TYPE_PALETTE;
            const int maxSample = palettePicture ? static_cast<int>(palette.size()) : (1 << c.options.depth);
            auto samples = [&](uint32_t x, uint32_t y, uint16_t* s) {
                Pattern(x, y, s);
                if (c.options.depth == 16)
                    for (int i = 0; i < 4; ++i) s[i] = static_cast<uint16_t>(s[i] * 256 + (x % 3));
                else if (c.options.depth < 8 || palettePicture)
                    s[0] = static_cast<uint16_t>((x + 2 * y) % maxSample);
                if (c.options.transparentColour && (x + y) % 5 == 0) s[0] = 1, s[1] = 2, s[2] = 3;
            };
            const std::vector<uint8_t> file = EncodePng(size.width, size.height, c.options, samples);
            Straight whole;
            bool opaque = true;
            for (uint32_t y = 0; y < size.height; ++y)
                for (uint32_t x = 0; x < size.width; ++x) {
                    uint16_t s[4];
                    uint8_t p[4];
                    samples(x, y, s);
                    c.toRgba(s, p);
                    whole.rgb.insert(whole.rgb.end(), p, p + 3);
                    whole.alpha.push_back(p[3]);
                    opaque = opaque && p[3] == 255;
                }
            const RgbaRaster expected = ScalePictureDown(whole.rgb.data(), opaque ? nullptr : whole.alpha.data(), int(size.width),
                                                         int(size.height), size.keptWidth, size.keptHeight);
            const RgbaRaster decoded = Decode(file, size.keptWidth, size.keptHeight);
            ASSERT_EQ(decoded.Width(), size.keptWidth);
            ASSERT_EQ(decoded.Height(), size.keptHeight);
            EXPECT_EQ(decoded.Pixels(), expected.Pixels());
        }
    }
}

// A JPEG kept at its own size is its decoder's pixels; one kept smaller is scaled by its
// decoder first and then averaged: it differs from the whole picture averaged down by little
// (a CMYK picture, whose planes the decoder scales apart before c * k / 255 is taken, by a
// little more), and not at all when it is kept larger than half its size.
TEST(PictureDecode, AJpegScaledWhileDecodedLooksAsTheWholePictureScaled)
{
    auto smooth = [](uint32_t x, uint32_t y, uint16_t* s) {
        s[0] = static_cast<uint16_t>(x * 255 / 799);
        s[1] = static_cast<uint16_t>(y * 255 / 599);
        s[2] = static_cast<uint16_t>(128 + 100 * std::sin(x / 40.0) * std::cos(y / 30.0));
        s[3] = static_cast<uint16_t>(40 + (x + y) % 50);
    };
    struct Case {
        const char* name;
        JpegOptions options;
        int keptWidth, keptHeight;
        int largest;      // the largest channel difference allowed
        double mean;      // the mean difference allowed
    };
    const Case cases[] = {
        {"baseline at its own size", {JCS_RGB, false}, 800, 600, 0, 0},
        {"progressive at its own size", {JCS_RGB, true}, 800, 600, 0, 0},
        {"cmyk at its own size", {JCS_CMYK, false}, 800, 600, 0, 0},
        {"grey at its own size", {JCS_GRAYSCALE, true}, 800, 600, 0, 0},
        {"baseline to a third", {JCS_RGB, false}, 267, 200, 6, 1.0},
        {"progressive to a tenth", {JCS_RGB, true}, 80, 60, 6, 1.0},
        {"cmyk to two thirds", {JCS_CMYK, true}, 533, 400, 0, 0},
        {"cmyk to a tenth", {JCS_CMYK, false}, 80, 60, 10, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = EncodeJpeg(800, 600, c.options, smooth);
        // The whole picture as the toolkit decoded it: libjpeg at full size, CMYK as c * k / 255.
        const RgbaRaster full = Decode(file, 800, 600);
        std::vector<uint8_t> rgb;
        for (uint32_t pixel : full.Pixels()) rgb.insert(rgb.end(), {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16)});
        const RgbaRaster expected = ScalePictureDown(rgb.data(), nullptr, 800, 600, c.keptWidth, c.keptHeight);
        const RgbaRaster decoded = Decode(file, c.keptWidth, c.keptHeight);
        ASSERT_EQ(decoded.Width(), c.keptWidth);
        ASSERT_EQ(decoded.Height(), c.keptHeight);
        const auto [largest, mean] = Difference(decoded, expected);
        EXPECT_LE(largest, c.largest);
        EXPECT_LE(mean, c.mean);
        if (c.keptWidth == 800) {
            // Against the source itself, through the encoder's loss.
            for (const auto [x, y] : {std::pair{10u, 10u}, {400u, 300u}, {790u, 590u}}) {
                uint16_t s[4];
                smooth(x, y, s);
                const uint32_t pixel = decoded.Pixel(int(x), int(y));
                if (c.options.space == JCS_RGB) {
                    EXPECT_NEAR(pixel & 0xFF, s[0], 8);
                    EXPECT_NEAR(pixel >> 8 & 0xFF, s[1], 8);
                    EXPECT_NEAR(pixel >> 16 & 0xFF, s[2], 8);
                } else if (c.options.space == JCS_CMYK) {
                    EXPECT_NEAR(pixel & 0xFF, (s[0] * s[3] + 254) / 255, 8);
                }
                EXPECT_EQ(pixel >> 24, 255u);
            }
        }
    }
}

// A GIF shows its first frame alone, in its own colours or the file's, its transparent colour
// transparent, interlaced or not, whatever the version and however many frames follow it (they
// are never decoded): it scales as that frame, whole, does.
TEST(PictureDecode, AGifsFirstFrameScalesAsTheWholeFrameDoes)
{
    using picturefiles::EncodeGif;
    using picturefiles::GifFrame;
    auto indices = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x * 3 + y * 5) % 256); };
    const std::vector<GifColorType> local = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    auto few = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x / 2 + y) % 4); };
    // Frames after the first, larger than the picture shown.
    const GifFrame huge{500, 400, false, {}, -1, [](uint32_t, uint32_t, uint16_t* s) { s[0] = 1; }};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        GifFrame first;
        int keptWidth, keptHeight;
    };
    const GifFrame plain{61, 47, false, {}, 7, indices};
    const GifFrame interlaced{203, 150, true, local, 2, few};
    const std::vector<Case> cases = {
        {"one frame, a colour transparent", EncodeGif("GIF89a", 61, 47, {plain}), plain, 61, 47},
        {"interlaced in its own colours, kept smaller", EncodeGif("GIF89a", 203, 150, {interlaced}), interlaced, 64, 47},
        {"an animation's first frame", EncodeGif("GIF89b", 61, 47, {plain, huge, huge}), plain, 30, 23},
        {"version 87a", EncodeGif("GIF87a", 203, 150, {interlaced, plain}), interlaced, 203, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgb, alpha;
        for (uint32_t y = 0; y < c.first.height; ++y)
            for (uint32_t x = 0; x < c.first.width; ++x) {
                uint16_t s[4];
                c.first.indices(x, y, s);
                const bool own = !c.first.colours.empty();
                const uint8_t r = own ? c.first.colours[s[0]].Red : uint8_t(s[0]);
                const uint8_t g = own ? c.first.colours[s[0]].Green : uint8_t(255 - s[0]);
                const uint8_t b = own ? c.first.colours[s[0]].Blue : uint8_t(s[0] * 7);
                rgb.insert(rgb.end(), {r, g, b});
                alpha.push_back(s[0] == c.first.transparent ? 0 : 255);
            }
        const RgbaRaster expected = ScalePictureDown(rgb.data(), alpha.data(), int(c.first.width), int(c.first.height), c.keptWidth, c.keptHeight);
        PictureDecodeProgress progress;
        const PictureHeader header = HeaderOf(c.file);
        EXPECT_EQ(header.width, c.first.width);
        EXPECT_EQ(DecodePictureScaled(c.file, header, c.keptWidth, c.keptHeight, progress).Pixels(), expected.Pixels());
    }
}

// The whole first image of a TIFF as libtiff's RGBA interface reads it at once, upright: what
// the toolkit's decoder showed.
RgbaRaster WholeTiffScaled(const std::vector<uint8_t>& file, int keptWidth, int keptHeight)
{
    struct Source {
        const std::vector<uint8_t>& bytes;
        toff_t at = 0;
    } source{file};
    TIFF* tif = TIFFClientOpen(
        "whole", "rm", &source,
        [](thandle_t h, void* out, tmsize_t count) -> tmsize_t {
            auto* m = static_cast<Source*>(h);
            const size_t n = std::min<size_t>(static_cast<size_t>(count), m->bytes.size() - std::min<size_t>(m->at, m->bytes.size()));
            std::memcpy(out, m->bytes.data() + m->at, n);
            m->at += n;
            return static_cast<tmsize_t>(n);
        },
        [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; },
        [](thandle_t h, toff_t offset, int whence) -> toff_t {
            auto* m = static_cast<Source*>(h);
            m->at = (whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0) + offset;
            return m->at;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<Source*>(h)->bytes.size(); },
        [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {});
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    std::vector<uint8_t> rgb, alpha;
    for (uint32_t p : raster) {
        rgb.insert(rgb.end(), {uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p))});
        alpha.push_back(uint8_t(TIFFGetA(p)));
    }
    return ScalePictureDown(rgb.data(), alpha.data(), int(width), int(height), keptWidth, keptHeight);
}

// A TIFF read by rows (or a row of tiles or a strip at a time) scales as its whole image read at
// once does: colour, grey of 8 and 1 bits, palette, alpha, tiles, one strip, planes apart, JPEG,
// stored from the bottom or the right.
TEST(PictureDecode, ATiffReadInStripsScalesAsItsWholeImageDoes)
{
    using picturefiles::EncodeTiff;
    using picturefiles::TiffOptions;
    auto samples = [](uint32_t x, uint32_t y, uint16_t* s) {
        Pattern(x, y, s);
        s[0] = static_cast<uint16_t>(s[0] ^ (y & 1));
    };
    struct Case {
        const char* name;
        TiffOptions options;
    };
    const Case cases[] = {
        {"rgb in strips of 8", {}},
        {"rgb with alpha in tiles", {PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, 8, COMPRESSION_DEFLATE, 0, 16}},
        {"rgb with premultiplied alpha", {PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, 8, COMPRESSION_NONE, 5}},
        {"grey in one strip", {PHOTOMETRIC_MINISBLACK, 1, 0, 8, COMPRESSION_DEFLATE, 0}},
        {"grey of 1 bit, white 0", {PHOTOMETRIC_MINISWHITE, 1, 0, 1, COMPRESSION_PACKBITS, 3}},
        {"palette", {PHOTOMETRIC_PALETTE, 1, 0, 8, COMPRESSION_LZW, 7}},
        {"stored from the bottom", {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 4, 0, ORIENTATION_BOTLEFT}},
        {"stored from the bottom right in tiles", {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_NONE, 0, 32, ORIENTATION_BOTRIGHT}},
        {"stored from the top right", {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 4, 0, ORIENTATION_TOPRIGHT}},
        {"stored from the bottom right in one strip", {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0, 0, ORIENTATION_BOTRIGHT}},
        // Read a strip at a time rather than by rows.
        {"rgb with alpha, each sample a plane", {PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, 8, COMPRESSION_LZW, 8, 0, ORIENTATION_TOPLEFT, true}},
        {"jpeg-compressed YCbCr", {PHOTOMETRIC_YCBCR, 3, 0, 8, COMPRESSION_JPEG, 16}},
    };
    struct Size {
        uint32_t width, height;
        int keptWidth, keptHeight;
    };
    // Read in several calls of whole strips or tile rows, the last one short.
    const Size sizes[] = {{97, 61, 97, 61}, {203, 150, 64, 47}, {401, 203, 401, 203}};
    for (const Case& c : cases) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.width) + " to " + std::to_string(size.keptWidth));
            const std::vector<uint8_t> file = EncodeTiff(size.width, size.height, c.options, samples);
            const RgbaRaster decoded = Decode(file, size.keptWidth, size.keptHeight);
            EXPECT_EQ(decoded.Pixels(), WholeTiffScaled(file, size.keptWidth, size.keptHeight).Pixels());
        }
    }
}

// The bytes of a little-endian TIFF's tag whose values are an array, and the size of a value:
// where value index of the tag lies in the file.
std::pair<size_t, size_t> TiffValueAt(const std::vector<uint8_t>& file, uint16_t tag, size_t index)
{
    auto number = [&](size_t at, size_t size) {
        uint32_t value = 0;
        for (size_t i = size; i-- > 0;) value = value << 8 | file.at(at + i);
        return value;
    };
    if (number(0, 2) != 0x4949) throw std::runtime_error("not a little-endian TIFF");
    const uint32_t directory = number(4, 4);
    for (uint32_t i = 0; i < number(directory, 2); ++i) {
        const size_t entry = directory + 2 + size_t(i) * 12;
        if (number(entry, 2) != tag) continue;
        const size_t size = number(entry + 2, 2) == 3 ? 2 : 4;
        const size_t values = number(entry + 4, 4) * size <= 4 ? entry + 8 : number(entry + 8, 4);
        return {values + index * size, size};
    }
    throw std::runtime_error("no such tag");
}

uint32_t TiffValue(const std::vector<uint8_t>& file, uint16_t tag, size_t index)
{
    const auto [at, size] = TiffValueAt(file, tag, index);
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | file[at + i];
    return value;
}

// The TIFF with strip (or tile) index's data zeroed, or, with pastTheEnd, its offset past the end.
std::vector<uint8_t> DamagedTiff(std::vector<uint8_t> file, size_t index, bool pastTheEnd, bool tiled = false)
{
    const uint16_t offsets = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, counts = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    const auto [at, size] = TiffValueAt(file, offsets, index);
    if (pastTheEnd) {
        for (size_t i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>((file.size() + 100) >> (8 * i));
        return file;
    }
    const uint32_t offset = TiffValue(file, offsets, index), count = TiffValue(file, counts, index);
    std::fill(file.begin() + offset, file.begin() + offset + count, 0);
    return file;
}

// A damaged or cut picture is refused as one that cannot be decoded; nothing of it is shown,
// however much of it came before the damage (a TIFF's strips or tiles before the damaged one, a
// GIF's rows).
TEST(PictureDecode, ADamagedPictureIsRefused)
{
    using picturefiles::EncodeGif;
    using picturefiles::EncodeTiff;
    const std::vector<uint8_t> png = EncodePng(300, 200, {PNG_COLOR_TYPE_RGB, 8}, Pattern);
    const std::vector<uint8_t> jpeg = EncodeJpeg(300, 200, {JCS_RGB, true}, Pattern);
    std::vector<uint8_t> badCrc = png;
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the last data chunk
    std::vector<uint8_t> badJpeg = jpeg;
    // The first frame header says 300 x 200; a second decoders never reach says otherwise. The
    // entropy-coded data is scrambled: the decoder stops at the first marker it cannot use.
    for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) badJpeg[i] = 0xFF;
    badJpeg[jpeg.size() / 2 + 64] = 0xC8;
    // 64 x 64 in strips of 8 rows: the third strip holds rows 16-23.
    const std::vector<uint8_t> lzw = EncodeTiff(64, 64, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 8}, Pattern);
    const std::vector<uint8_t> deflate = EncodeTiff(64, 64, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 8}, Pattern);
    const std::vector<uint8_t> planes = EncodeTiff(64, 64, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 8, 0, ORIENTATION_TOPLEFT, true}, Pattern);
    const std::vector<uint8_t> tiles = EncodeTiff(64, 64, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0, 16}, Pattern);
    auto indices = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x * 7 + y * 3) % 256); };
    const std::vector<uint8_t> gif = EncodeGif("GIF89a", 64, 64, {{64, 64, false, {}, -1, indices}});
    std::vector<uint8_t> badGif = gif;
    // The frame's data after its first rows: codes past the table.
    for (size_t i = gif.size() / 2; i < gif.size() / 2 + 40; ++i) badGif[i] = 0xFF;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"png cut in its data", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"png data damaged", badCrc},
        {"png header alone", std::vector<uint8_t>(png.begin(), png.begin() + 33)},
        {"jpeg with a forbidden marker in its data", badJpeg},
        {"jpeg header alone", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200)},
        {"tiff whose third strip lies past the end", DamagedTiff(lzw, 2, true)},
        {"tiff whose third strip is zeroed (LZW)", DamagedTiff(lzw, 2, false)},
        {"tiff whose third strip is zeroed (deflate)", DamagedTiff(deflate, 2, false)},
        {"tiff whose last strip lies past the end", DamagedTiff(lzw, 7, true)},
        {"tiff whose green plane's third strip lies past the end", DamagedTiff(planes, 8 + 2, true)},
        {"tiff whose sixth tile lies past the end", DamagedTiff(tiles, 5, true, true)},
        {"tiff whose sixth tile is zeroed", DamagedTiff(tiles, 5, false, true)},
        {"gif cut in its frame", std::vector<uint8_t>(gif.begin(), gif.begin() + gif.size() / 2)},
        {"gif frame damaged", badGif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PictureHeader> header = ReadPictureHeader(c.file);
        if (!header) continue;  // refused before any decoding
        PictureDecodeProgress progress;
        try {
            DecodePictureScaled(c.file, *header, 32, 32, progress);
            ADD_FAILURE() << "decoded";
        } catch (const PictureDecodeError& e) {
            EXPECT_STREQ(e.what(), "The picture's data cannot be decoded.");
        }
    }
}

// A progress that counts how often the decoding asks whether to stop, and says stop from its
// stopAt-th question on (0: never).
class AskedProgress : public PictureDecodeProgress {
public:
    explicit AskedProgress(uint64_t stopAt = 0) : m_stopAt(stopAt) {}
    bool Cancelled() const override { return ++m_asked >= m_stopAt && m_stopAt != 0; }
    uint64_t Asked() const { return m_asked; }

private:
    uint64_t m_stopAt;
    mutable uint64_t m_asked = 0;
};

// Whatever the picture's layout (a TIFF stored as one strip, a row of a billion pixels' worth of
// PNG rows), the decoding asks whether to stop for every row it decodes (a JPEG's decoder for
// every row it makes), and once told to stop it stops at once with PictureDecodeCancelled,
// asking no more: a Cancel is answered within one row's work.
TEST(PictureDecode, ACancelIsAskedForEveryRowAndAnsweredAtOnce)
{
    using picturefiles::EncodeGif;
    using picturefiles::EncodeTiff;
    auto indices = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>((x + y) % 256); };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int keptWidth, keptHeight;
        uint64_t rows;  // the least number of questions over the whole decoding; 0: never decoded whole
    };
    const std::vector<Case> cases = {
        {"png", EncodePng(300, 200, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, Pattern), 100, 66, 200},
        {"png interlaced", EncodePng(300, 200, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, Pattern), 100, 66, 200},
        // Scaled to 225 x 150 by the decoder.
        {"jpeg", EncodeJpeg(300, 200, {JCS_RGB, false}, Pattern), 100, 66, 150},
        {"jpeg progressive", EncodeJpeg(300, 200, {JCS_RGB, true}, Pattern), 100, 66, 150},
        {"gif", EncodeGif("GIF89a", 300, 200, {{300, 200, true, {}, -1, indices}}), 100, 66, 200},
        {"tiff in one strip", EncodeTiff(300, 200, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0}, Pattern), 100, 66, 200},
        // A row of tiles at a time.
        {"tiff in tiles", EncodeTiff(300, 200, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0, 16}, Pattern), 100, 66, 200 / 16},
        // Its first rows alone: never decoded whole.
        {"png of 1 x 256000000 pixels", picturefiles::PngSaying(picturefiles::TwoTonePng(1, 100'000), 1, 256'000'000), 1, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureHeader header = HeaderOf(c.file);
        uint64_t asked = 5000;
        if (c.rows) {
            AskedProgress whole;
            EXPECT_EQ(DecodePictureScaled(c.file, header, c.keptWidth, c.keptHeight, whole).Height(), c.keptHeight);
            EXPECT_GE(whole.Asked(), c.rows);
            EXPECT_EQ(whole.Fraction(), 1.0);
            asked = whole.Asked();
        }
        for (const uint64_t stopAt : {uint64_t(1), uint64_t(2), asked / 2, asked}) {
            SCOPED_TRACE("stopped at question " + std::to_string(stopAt));
            AskedProgress stopped(stopAt);
            EXPECT_THROW(DecodePictureScaled(c.file, header, c.keptWidth, c.keptHeight, stopped), PictureDecodeCancelled);
            EXPECT_EQ(stopped.Asked(), stopAt);
        }
    }
    // The progress the window shows: Cancel makes Cancelled say so.
    PictureDecodeProgress progress;
    EXPECT_FALSE(progress.Cancelled());
    progress.Cancel();
    EXPECT_TRUE(progress.Cancelled());
}

// What a decoding would hold for itself is judged before it is taken: past the budget, the
// picture is refused with what it would take (a PNG's rows, a progressive JPEG's coefficients,
// a TIFF's rows, strips or tiles), and that much is enough to decode it. A baseline JPEG holds
// no buffer of the whole picture: no budget refuses it.
TEST(PictureDecode, APictureWhoseDecodingWouldPassTheBudgetIsRefusedBeforehand)
{
    using picturefiles::EncodeTiff;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    const std::vector<Case> cases = {
        {"png rows", EncodePng(3000, 4, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, Pattern)},
        {"png rows of 16-bit samples", EncodePng(3000, 4, {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}, Pattern)},
        {"jpeg progressive", EncodeJpeg(300, 200, {JCS_RGB, true}, Pattern)},
        {"jpeg progressive cmyk", EncodeJpeg(300, 200, {JCS_CMYK, true}, Pattern)},
        {"tiff in one strip", EncodeTiff(3000, 20, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0}, Pattern)},
        {"tiff in tiles", EncodeTiff(300, 200, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_DEFLATE, 0, 64}, Pattern)},
        {"tiff with each sample a plane", EncodeTiff(300, 200, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 50, 0, ORIENTATION_TOPLEFT, true}, Pattern)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureHeader header = HeaderOf(c.file);
        PictureDecodeProgress refused;
        uint64_t need = 0;
        try {
            DecodePictureScaled(c.file, header, 50, 4, refused, 1024);
            ADD_FAILURE() << "decoded within 1 KB";
        } catch (const PictureTooLargeToDecode& e) {
            need = e.Bytes();
        }
        EXPECT_GT(need, 1024u);
        // Refused before any row was decoded.
        EXPECT_EQ(refused.Fraction(), 0.0);
        PictureDecodeProgress progress;
        EXPECT_EQ(DecodePictureScaled(c.file, header, 50, 4, progress, need).Width(), 50);
        EXPECT_THROW(DecodePictureScaled(c.file, header, 50, 4, progress, need - 1), PictureTooLargeToDecode);
    }
    const std::vector<uint8_t> baseline = EncodeJpeg(300, 200, {JCS_RGB, false}, Pattern);
    PictureDecodeProgress progress;
    EXPECT_EQ(DecodePictureScaled(baseline, HeaderOf(baseline), 50, 4, progress, 0).Width(), 50);
}

}  // namespace
