// The format and pixel size of a picture file, read from its headers without decoding its pixels:
// what decoding it would cost is known before anything is decoded. PNG, JPEG, BMP, GIF and TIFF
// (the first picture of the file, the one a decoder shows and the only one it decodes). Sizes in
// pixels. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

enum class PictureFormat {
    Png,
    Jpeg,
    Bmp,
    Gif,
    Tiff,
};

struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    uint32_t width = 0;   // of the picture shown, never 0
    uint32_t height = 0;  // never 0
};

// Nothing when the bytes are not one of the formats above or their header is cut short, damaged
// or gives a zero size. The bytes are the whole file (a TIFF's directory and a GIF's frames may
// lie anywhere in it); only headers are read.
std::optional<PictureHeader> ReadPictureHeader(std::span<const uint8_t> file);
