// Writes the seed corpora of the fuzz targets: small ILDA files of every written format, a
// palette and colour-table file made by hand, and their raw-deflate forms; the headers of a
// picture of each format the picture header reader knows; small whole PNG, JPEG, GIF
// and TIFF pictures.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <iostream>
#include <vector>

#include "core/CompressedFile.h"
#include "core/IldaFile.h"
#include "platform/Bytes.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "tests/support/PictureFiles.h"

namespace fs = std::filesystem;

namespace {

LaserFrame Square(int16_t size, uint32_t colour)
{
    LaserFrame f;
    f.isEmpty = false;
    const int16_t s = size;
    for (auto [x, y] : {std::pair{-s, -s}, {s, -s}, {s, s}, {-s, s}, {-s, -s}}) f.points.push_back({int16_t(x), int16_t(y), int16_t(x / 2), colour});
    return f;
}

void Header(ByteWriter& w, uint8_t format, uint16_t count)
{
    w.Text("ILDA");
    w.U8(0), w.U8(0), w.U8(0), w.U8(format);
    w.Text("seed    maker   ");
    w.U16BE(count), w.U16BE(0), w.U16BE(1), w.U8(0), w.U8(0);
}

std::vector<uint8_t> PaletteAndTable()
{
    ByteWriter w;
    Header(w, 2, 3);
    for (int i = 0; i < 9; ++i) w.U8(uint8_t(i * 28));
    // Colour table in its short form: 16-byte header with a 32-bit count.
    w.Text("ILDA"), w.U8(0), w.U8(0), w.U8(0), w.U8(3), w.U8(0), w.U8(0), w.U8(0), w.U8(0), w.U32BE(2);
    for (int i = 0; i < 6; ++i) w.U8(uint8_t(200 - i));
    Header(w, 1, 2);
    for (int i = 0; i < 2; ++i) w.I16BE(int16_t(i * 100)), w.I16BE(-5), w.U8(i == 1 ? 0x80 : 0), w.U8(uint8_t(i + 1));
    Header(w, 0, 0);
    return w.Take();
}

// The first bytes of a picture of each format, enough for its size.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PictureHeaders()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    ByteWriter png;
    png.Text("\x89PNG\r\n\x1a\n");
    png.U32BE(13), png.Text("IHDR"), png.U32BE(16000), png.U32BE(16000), png.Text(std::string("\x01\0\0\0\0", 5)), png.U32BE(0);
    seeds.emplace_back("huge.png", png.Take());
    ByteWriter jpeg;
    jpeg.U16BE(0xFFD8);
    jpeg.U16BE(0xFFE0), jpeg.U16BE(16), jpeg.Text(std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    jpeg.U16BE(0xFFC4), jpeg.U16BE(6), jpeg.U32BE(0);
    jpeg.U16BE(0xFFC2), jpeg.U16BE(11), jpeg.U8(8), jpeg.U16BE(300), jpeg.U16BE(400), jpeg.U8(1), jpeg.U8(1), jpeg.U8(0x11), jpeg.U8(0);
    jpeg.U16BE(0xFFDA), jpeg.U16BE(8), jpeg.U32BE(0x01010000), jpeg.U16BE(0x3F00);
    seeds.emplace_back("progressive.jpg", jpeg.Take());
    ByteWriter bmp;
    bmp.Text("BM"), bmp.U32LE(0), bmp.U32LE(0), bmp.U32LE(54), bmp.U32LE(40), bmp.I32LE(9000), bmp.I32LE(-9903), bmp.U16LE(1), bmp.U16LE(24);
    seeds.emplace_back("top-down.bmp", bmp.Take());
    ByteWriter gif;
    gif.Text("GIF89a"), gif.U16LE(300), gif.U16LE(200), gif.U8(0x81), gif.U8(0), gif.U8(0);
    for (int i = 0; i < 12; ++i) gif.U8(0x40);
    for (int frame = 0; frame < 2; ++frame) {
        gif.Text(std::string("\x21\xF9\x04\0\x0A\0\0\0", 8));
        gif.U8(0x2C), gif.U16LE(0), gif.U16LE(0), gif.U16LE(300), gif.U16LE(200), gif.U8(frame ? 0x80 : 0);
        if (frame)
            for (int i = 0; i < 6; ++i) gif.U8(0x7F);
        gif.U8(2), gif.U8(2), gif.U8(0x44), gif.U8(0x01), gif.U8(0);
    }
    gif.U8(0x3B);
    seeds.emplace_back("animation.gif", gif.Take());
    ByteWriter tiff;
    tiff.Text("MM"), tiff.U16BE(42), tiff.U32BE(8), tiff.U16BE(2);
    tiff.U16BE(256), tiff.U16BE(3), tiff.U32BE(1), tiff.U16BE(1200), tiff.U16BE(0);
    tiff.U16BE(257), tiff.U16BE(4), tiff.U32BE(1), tiff.U32BE(800);
    tiff.U32BE(0);
    seeds.emplace_back("big-endian.tif", tiff.Take());
    return seeds;
}

// Whole small pictures of the formats decoded to a kept size: PNG of several kinds (interlaced,
// palette with transparency, 16 bits), JPEG baseline, progressive and CMYK, an animated GIF and
// TIFF in strips, in one strip, in planes, JPEG-compressed and in tiles; and the layouts whose
// decoding could take gigabytes, as files of a few KB: a PNG row of 256 million pixels, 256
// million rows of one (their first rows), progressive JPEGs saying 16000 x 16000, a large
// interlaced PNG.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DecodedPictures()
{
    using namespace picturefiles;
    auto pattern = [](uint32_t x, uint32_t y, uint16_t* s) {
        s[0] = uint16_t(x * 9 % 256), s[1] = uint16_t(y * 5 % 256), s[2] = uint16_t((x ^ y) & 0xFF), s[3] = uint16_t((x + y) * 3 % 256);
    };
    auto indexed = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = uint16_t((x + y) % 3); };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("rgba.png", EncodePng(23, 17, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, pattern));
    seeds.emplace_back("interlaced-16.png", EncodePng(19, 13, {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}, pattern));
    seeds.emplace_back("palette.png", EncodePng(21, 11, {PNG_COLOR_TYPE_PALETTE, 2, true, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}, {0, 128}}, indexed));
    seeds.emplace_back("grey.png", EncodePng(9, 30, {PNG_COLOR_TYPE_GRAY, 8}, pattern));
    seeds.emplace_back("baseline.jpg", EncodeJpeg(33, 25, {JCS_RGB, false, 60}, pattern));
    seeds.emplace_back("progressive.jpg", EncodeJpeg(40, 24, {JCS_RGB, true, 60}, pattern));
    seeds.emplace_back("cmyk.jpg", EncodeJpeg(17, 16, {JCS_CMYK, false, 60}, pattern));
    seeds.emplace_back("strips.tif", EncodeTiff(21, 19, {PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, 8, COMPRESSION_LZW, 4}, pattern));
    seeds.emplace_back("tiles.tif", EncodeTiff(40, 20, {PHOTOMETRIC_PALETTE, 1, 0, 8, COMPRESSION_PACKBITS, 0, 16, ORIENTATION_BOTLEFT}, indexed));
    seeds.emplace_back("animation.gif", EncodeGif("GIF89a", 20, 12, {{20, 12, true, {}, 5, pattern}, {8, 8, false, {{1, 2, 3}, {4, 5, 6}}, 0, indexed}}));
    seeds.emplace_back("one-strip.tif", TwoToneTiff(300, 200, 4, 0));
    seeds.emplace_back("planes.tif", EncodeTiff(30, 20, {PHOTOMETRIC_RGB, 3, 0, 8, COMPRESSION_LZW, 8, 0, ORIENTATION_TOPLEFT, true}, pattern));
    seeds.emplace_back("ycbcr-jpeg.tif", EncodeTiff(32, 32, {PHOTOMETRIC_YCBCR, 3, 0, 8, COMPRESSION_JPEG, 16}, pattern));
    seeds.emplace_back("long-row.png", PngSaying(TwoTonePng(1000, 1), 256'000'000, 1));
    seeds.emplace_back("many-rows.png", PngSaying(TwoTonePng(1, 1000), 1, 256'000'000));
    seeds.emplace_back("interlaced-large.png", TwoTonePng(2000, 2000, true));
    auto smooth = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = uint16_t(x * 4), s[1] = uint16_t(y * 4), s[2] = 100, s[3] = 50; };
    seeds.emplace_back("progressive-16000.jpg", JpegSaying(EncodeJpeg(64, 64, {JCS_RGB, true, 75}, smooth), 16000, 16000));
    seeds.emplace_back("progressive-cmyk-16000.jpg", JpegSaying(EncodeJpeg(64, 64, {JCS_CMYK, true, 75}, smooth), 16000, 16000));
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"ilda", "ilda_compressed", "compressed", "pictures", "decoded_pictures"}) fs::create_directories(root / sub);
    for (const auto& [name, bytes] : PictureHeaders()) WriteFileAtomically(root / "pictures" / name, bytes);
    for (const auto& [name, bytes] : DecodedPictures()) WriteFileAtomically(root / "decoded_pictures" / name, bytes);

    std::vector<fs::path> plain;
    for (int format : {0, 1, 4, 5}) {
        const fs::path path = root / "ilda" / ("format" + std::to_string(format) + ".ild");
        CIldaFileWriter writer(PathToWide(path), format, 3);
        writer.WriteFrame(Square(1000, 0x0000FF));
        writer.WriteFrame(LaserFrame{});
        writer.WriteFrame(Square(-20000, 0xFFFFFF));
        writer.Close();
        plain.push_back(path);
    }
    const fs::path hand = root / "ilda" / "palette.ild";
    WriteFileAtomically(hand, PaletteAndTable());
    plain.push_back(hand);

    for (const auto& path : plain) {
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        const std::string name = path.stem().string() + ".z";
        WriteCompressedFile(bytes, PathToWide(root / "ilda_compressed" / name));
        WriteCompressedFile(bytes, PathToWide(root / "compressed" / name));
    }
    WriteCompressedFile({}, PathToWide(root / "compressed" / "empty.z"));
    return 0;
}
