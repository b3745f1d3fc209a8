// Picture files made by the tests with the formats' own encoders (libpng, libjpeg, giflib), in
// memory: PNG of any colour type, depth and interlacing, JPEG baseline or progressive, RGB, grey
// or CMYK, GIF of one or more frames, TIFF in strips or tiles of several kinds. The pixels come
// from a function of the position; huge pictures of two tones are written fast. Link PNG::PNG,
// JPEG::JPEG, GIF::GIF, TIFF::TIFF and ZLIB::ZLIB.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace picturefiles {

// The samples of pixel (x, y), as many as the format's channels (0-255, or 0-65535 at 16 bits;
// a palette index for a palette picture).
using Samples = std::function<void(uint32_t x, uint32_t y, uint16_t* samples)>;

struct PngOptions {
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;   // for PNG_COLOR_TYPE_PALETTE
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette picture
    bool transparentColour = false;   // tRNS of a grey or RGB picture: the colour (1, 2, 3) or grey 1
};

inline int PngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
    }
}

// The bytes of a PNG that write makes on a libpng writer (its header, then its rows); libpng's
// errors come back as an exception.
inline std::vector<uint8_t> WritePng(const std::function<void(png_structp png, png_infop info)>& write)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG encoder failed");
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t count) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + count);
        },
        nullptr);
    write(png, info);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

inline std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const PngOptions& options, const Samples& samples)
{
    return WritePng([&](png_structp png, png_infop info) {
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, width, height, options.depth, options.colourType,
                     options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!options.palette.empty()) png_set_PLTE(png, info, options.palette.data(), static_cast<int>(options.palette.size()));
        if (!options.paletteAlpha.empty())
            png_set_tRNS(png, info, options.paletteAlpha.data(), static_cast<int>(options.paletteAlpha.size()), nullptr);
        png_color_16 transparent{0, 1, 2, 3, 1};
        if (options.transparentColour) png_set_tRNS(png, info, nullptr, 0, &transparent);
        png_write_info(png, info);
        if (options.depth < 8) png_set_packing(png);
        if (options.depth == 16) png_set_swap(png);  // rows below are in the machine's byte order
        const int passes = png_set_interlace_handling(png);
        const int channels = PngChannels(options.colourType);
        std::vector<uint8_t> row(size_t(width) * channels * (options.depth == 16 ? 2 : 1));
        uint16_t s[4];
        for (int pass = 0; pass < passes; ++pass) {
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    samples(x, y, s);
                    for (int c = 0; c < channels; ++c) {
                        if (options.depth == 16) {
                            const size_t at = (size_t(x) * channels + c) * 2;
                            row[at] = static_cast<uint8_t>(s[c]);
                            row[at + 1] = static_cast<uint8_t>(s[c] >> 8);
                        } else {
                            row[size_t(x) * channels + c] = static_cast<uint8_t>(s[c]);
                        }
                    }
                }
                png_write_row(png, row.data());
            }
        }
    });
}

// A grey PNG of one bit a pixel, white in its upper half and black below, written row by row:
// a few hundred KB and well under a second for 16000 x 16000, any width libpng allows.
inline std::vector<uint8_t> TwoTonePng(uint32_t width, uint32_t height, bool interlaced = false)
{
    return WritePng([&](png_structp png, png_infop info) {
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        std::vector<uint8_t> row((width + 7) / 8);
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < height; ++y) {
                std::fill(row.begin(), row.end(), y < height / 2 ? 0xFF : 0x00);
                png_write_row(png, row.data());
            }
    });
}

// The PNG with its header (IHDR) made to say width x height, its CRC made again: a picture whose
// data ends long before the rows its header promises.
inline std::vector<uint8_t> PngSaying(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) png.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The CRC of the chunk's type and data.
    put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

struct JpegOptions {
    J_COLOR_SPACE space = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK (written as Adobe's)
    bool progressive = false;
    int quality = 95;
};

inline std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, const JpegOptions& options, const Samples& samples)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.in_color_space = options.space;
    cinfo.input_components = options.space == JCS_GRAYSCALE ? 1 : options.space == JCS_CMYK ? 4 : 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.space == JCS_CMYK) cinfo.write_Adobe_marker = TRUE;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * cinfo.input_components);
    uint16_t s[4];
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            samples(x, cinfo.next_scanline, s);
            for (int c = 0; c < cinfo.input_components; ++c) row[size_t(x) * cinfo.input_components + c] = static_cast<uint8_t>(s[c]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

// The JPEG with its first frame header made to say width x height: a picture whose data ends
// long before the rows its header promises (its decoder ends it with grey).
inline std::vector<uint8_t> JpegSaying(std::vector<uint8_t> jpeg, uint32_t width, uint32_t height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const uint8_t marker = jpeg[i + 1];
        if (jpeg[i] != 0xFF || marker < 0xC0 || marker > 0xC2) continue;
        jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
        jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
        return jpeg;
    }
    throw std::runtime_error("no frame header");
}

struct GifFrame {
    uint32_t width = 1, height = 1;
    bool interlaced = false;
    std::vector<GifColorType> colours;  // the frame's own table; empty: the file's
    int transparent = -1;               // the transparent index of its graphic control block
    Samples indices;                    // the colour index of each pixel (samples[0])
};

// A GIF whose version is version ("GIF89a", "GIF87a", "GIF89b" ...), with a table of 256 colours
// for the file (colour i: i, 255 - i, i * 7) and the frames in order.
inline std::vector<uint8_t> EncodeGif(const char* version, uint32_t width, uint32_t height, const std::vector<GifFrame>& frames)
{
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, [](GifFileType* g, const GifByteType* data, int count) {
        auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
        out->insert(out->end(), data, data + count);
        return count;
    }, &error);
    if (!gif) throw std::runtime_error("the GIF encoder failed");
    std::vector<GifColorType> global(256);
    for (int i = 0; i < 256; ++i) global[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    ColorMapObject* globalMap = GifMakeMapObject(256, global.data());
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, globalMap);
    GifFreeMapObject(globalMap);
    for (const GifFrame& frame : frames) {
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = frame.transparent;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        ColorMapObject* local = nullptr;
        if (!frame.colours.empty()) local = GifMakeMapObject(static_cast<int>(frame.colours.size()), frame.colours.data());
        EGifPutImageDesc(gif, 0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height), frame.interlaced, local);
        if (local) GifFreeMapObject(local);
        std::vector<GifPixelType> row(frame.width);
        auto put = [&](uint32_t y) {
            uint16_t s[4];
            for (uint32_t x = 0; x < frame.width; ++x) {
                frame.indices(x, y, s);
                row[x] = static_cast<GifPixelType>(s[0]);
            }
            EGifPutLine(gif, row.data(), static_cast<int>(frame.width));
        };
        if (frame.interlaced) {
            for (const auto& [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
                for (uint32_t y = start; y < frame.height; y += step) put(y);
        } else {
            for (uint32_t y = 0; y < frame.height; ++y) put(y);
        }
        // The encoder keeps its copy of the frame's table and frees it at no point.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    EGifCloseFile(gif, &error);
    // The encoder writes the version it chose; the test's version replaces it.
    for (int i = 0; i < 6 && version[i]; ++i) file[static_cast<size_t>(i)] = static_cast<uint8_t>(version[i]);
    return file;
}

struct TiffOptions {
    // RGB, MINISBLACK, MINISWHITE, PALETTE, or YCBCR with JPEG compression (RGB samples given,
    // subsampled 2 x 2 by the codec: strips of a multiple of 16 rows)
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t samples = 3;                    // with an alpha sample: one more
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;  // the kind of that alpha sample
    uint16_t bits = 8;                       // 8, or 1 for a grey picture
    uint16_t compression = COMPRESSION_LZW;
    uint32_t rowsPerStrip = 8;               // 0: the whole picture in one strip
    uint32_t tile = 0;                       // a side of square tiles (a multiple of 16); 0: strips
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool separate = false;                   // each sample in a plane of its own (strips only)
};

// The bytes of a TIFF that write makes on a libtiff writer, closed after it.
inline std::vector<uint8_t> WriteTiff(const std::function<void(TIFF* tif)>& write)
{
    struct Memory {
        std::vector<uint8_t> bytes;
        toff_t at = 0;
    } memory;
    // The encoder's warnings are no one's business (the toolkit would show them in a window).
    TIFFOpenOptions* quiet = TIFFOpenOptionsAlloc();
    auto nothing = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptionsSetErrorHandlerExtR(quiet, nothing, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(quiet, nothing, nullptr);
    TIFF* tif = TIFFClientOpenExt(
        "test", "w", &memory,
        [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; },
        [](thandle_t h, void* data, tmsize_t count) -> tmsize_t {
            auto* m = static_cast<Memory*>(h);
            if (m->bytes.size() < m->at + count) m->bytes.resize(m->at + count);
            std::memcpy(m->bytes.data() + m->at, data, static_cast<size_t>(count));
            m->at += count;
            return count;
        },
        [](thandle_t h, toff_t offset, int whence) -> toff_t {
            auto* m = static_cast<Memory*>(h);
            m->at = (whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0) + offset;
            return m->at;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<Memory*>(h)->bytes.size(); },
        [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {}, quiet);
    TIFFOpenOptionsFree(quiet);
    if (!tif) throw std::runtime_error("the TIFF encoder failed");
    write(tif);
    TIFFClose(tif);
    return memory.bytes;
}

// A TIFF of one image; samples gives each pixel's samples (a palette index for a palette
// picture, whose colour i is (i, 2i, 255 - i) at 16 bits).
inline std::vector<uint8_t> EncodeTiff(uint32_t width, uint32_t height, const TiffOptions& options, const Samples& samples)
{
    return WriteTiff([&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, options.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, options.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, options.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, options.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, options.compression);
        if (options.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, options.orientation);
        const uint16_t colourSamples = options.photometric == PHOTOMETRIC_RGB || options.photometric == PHOTOMETRIC_YCBCR ? 3 : 1;
        if (options.samples > colourSamples) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &options.extra);
        std::vector<uint16_t> red(256), green(256), blue(256);
        if (options.photometric == PHOTOMETRIC_PALETTE) {
            for (int i = 0; i < 256; ++i) red[i] = uint16_t(i * 257), green[i] = uint16_t((i * 2 % 256) * 257), blue[i] = uint16_t((255 - i) * 257);
            TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        if (options.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, options.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, options.tile);
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, options.rowsPerStrip ? options.rowsPerStrip : height);
        }
        // Row y's bytes as stored (rows are stored in the order of their orientation's rows).
        auto rowBytes = [&](uint32_t y, uint8_t* out) {
            uint16_t s[4];
            if (options.bits == 1) {
                std::memset(out, 0, (width + 7) / 8);
                for (uint32_t x = 0; x < width; ++x) {
                    samples(x, y, s);
                    if (s[0] & 1) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
                return;
            }
            for (uint32_t x = 0; x < width; ++x) {
                samples(x, y, s);
                for (int c = 0; c < options.samples; ++c) out[size_t(x) * options.samples + c] = static_cast<uint8_t>(s[c]);
            }
        };
        const size_t rowSize = options.bits == 1 ? (width + 7) / 8 : size_t(width) * options.samples;
        if (options.tile) {
            std::vector<uint8_t> whole(rowSize * height), tile(size_t(options.tile) * options.tile * options.samples);
            for (uint32_t y = 0; y < height; ++y) rowBytes(y, &whole[y * rowSize]);
            for (uint32_t ty = 0; ty < height; ty += options.tile)
                for (uint32_t tx = 0; tx < width; tx += options.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < options.tile && ty + y < height; ++y)
                        for (uint32_t x = 0; x < options.tile && tx + x < width; ++x)
                            std::memcpy(&tile[(size_t(y) * options.tile + x) * options.samples], &whole[(ty + y) * rowSize + (tx + x) * options.samples],
                                        options.samples);
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
                }
        } else if (options.separate) {
            std::vector<uint8_t> row(rowSize), plane(width);
            for (uint16_t sample = 0; sample < options.samples; ++sample)
                for (uint32_t y = 0; y < height; ++y) {
                    rowBytes(y, row.data());
                    for (uint32_t x = 0; x < width; ++x) plane[x] = row[size_t(x) * options.samples + sample];
                    TIFFWriteScanline(tif, plane.data(), y, sample);
                }
        } else {
            std::vector<uint8_t> row(rowSize);
            for (uint32_t y = 0; y < height; ++y) {
                rowBytes(y, row.data());
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
    });
}

// A TIFF, white in its upper half and black below, of 3 samples (RGB) or 4 (RGBA, opaque) of
// 8 bits, deflated fast, in strips of rowsPerStrip rows (0: one strip), written row by row: a
// second or two and under a megabyte for 16000 x 16000 in one strip.
inline std::vector<uint8_t> TwoToneTiff(uint32_t width, uint32_t height, uint16_t samples, uint32_t rowsPerStrip)
{
    return WriteTiff([&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        if (samples == 4) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : height);
        std::vector<uint8_t> white(size_t(width) * samples, 0xFF), black(size_t(width) * samples, 0);
        for (size_t x = 0; samples == 4 && x < width; ++x) black[x * 4 + 3] = 0xFF;
        for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, (y < height / 2 ? white : black).data(), y, 0);
    });
}

}  // namespace picturefiles
