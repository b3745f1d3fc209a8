/*
 * Builds small picture files in memory, byte by byte, and checks what ReadPictureHeader reports
 * for them. The byte helpers are joined with operator+ into one builder per format, and the tests
 * vary or cut the builders' output to get both readable and refused input. One test walks a table
 * of named cases; the other feeds prefixes of valid files to the same function.
 */
#include "core/PictureHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Taking the left operand by value lets a chain of sums move one growing buffer along instead of
// copying it at each step.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A string literal passed here ends at its first zero byte, so callers with zeros inside build a
// std::string with an explicit length.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Cut(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }
// Writes the low count bytes, most significant first: Be(300, 2) gives 0x01 0x2C. Higher bits are
// dropped, and count must not exceed 4, since shifting a 32-bit value by 32 is undefined.
Bytes Be(uint32_t value, int count)
{
    Bytes out;
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}
// Least significant byte first, so Le(300, 2) gives 0x2C 0x01. Negative sizes arrive as two's
// complement: -480 cast to uint32_t becomes 0x20 0xFE 0xFF 0xFF.
Bytes Le(uint32_t value, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// Signature, length and chunk type take 16 bytes, so a cut at 20 bytes keeps the width and loses
// the height. The checksum is written as 0 rather than computed.
Bytes Png(uint32_t width, uint32_t height, uint32_t ihdrLength = 13)
{
    return Text("\x89PNG\r\n\x1a\n") + Be(ihdrLength, 4) + Text("IHDR") + Be(width, 4) + Be(height, 4) +
           Bytes{8, 2, 0, 0, 0} + Be(0, 4);
}

// A JPEG segment: marker, then its length (counting itself) and body.
Bytes Segment(uint8_t marker, const Bytes& body) { return Bytes{0xFF, marker} + Be(static_cast<uint32_t>(body.size() + 2), 2) + body; }
// Height comes before width. For 400 x 300 the body starts with 8, 0x01 0x2C, 0x01 0x90, and its 9
// bytes give a segment length of 11.
Bytes FrameHeader(uint8_t marker, uint32_t width, uint32_t height)
{
    return Segment(marker, Bytes{8} + Be(height, 2) + Be(width, 2) + Bytes{1, 1, 0x11, 0});
}

// The size fields must match the header size: two 16-bit values for 12, two 32-bit values for 40
// or 124.
Bytes Bmp(uint32_t headerSize, const Bytes& size) { return Text("BM") + Le(0, 4) + Le(0, 4) + Le(54, 4) + Le(headerSize, 4) + size + Bytes(24, 0); }

// A GIF frame: descriptor, optional local colour table of 2 colours, code size, one data block.
Bytes GifFrame(uint32_t width, uint32_t height, bool localTable = false)
{
    // Bit 0x80 announces a local table; the low bits left at 0 mean 2 colours, hence the 6 bytes
    // added below.
    Bytes frame = Bytes{0x2C} + Le(0, 2) + Le(0, 2) + Le(width, 2) + Le(height, 2) + Bytes{static_cast<uint8_t>(localTable ? 0x80 : 0)};
    if (localTable) frame = frame + Bytes(6, 0x7F);
    return frame + Bytes{2, 3, 0x44, 0x01, 0x00, 0};
}
Bytes Gif(const std::string& version, uint32_t width, uint32_t height, const Bytes& blocks)
{
    // A global colour table of 4 colours, then the blocks and the trailer.
    return Text(version) + Le(width, 2) + Le(height, 2) + Bytes{0x81, 0, 0} + Bytes(12, 0x20) + blocks + Bytes{0x3B};
}

Bytes Tiff(bool bigEndian, std::initializer_list<std::array<uint32_t, 3>> entries)  // tag, type, value
{
    auto n = [&](uint32_t v, int c) { return bigEndian ? Be(v, c) : Le(v, c); };
    Bytes out = Text(bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4)) + n(8, 4) + n(static_cast<uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, value] : entries) {
        out = out + n(tag, 2) + n(type, 2) + n(1, 4);
        // A 16-bit value (type 3) fills the first half of its 4-byte field in both byte orders.
        // Big-endian 1200 is 04 B0 00 00; written as four bytes it would be 00 00 04 B0, and a
        // reader of the short would get 0.
        out = out + (type == 3 ? n(value, 2) + Bytes{0, 0} : n(value, 4));
    }
    return out + n(0, 4);
}

// When read is false, the fields after it keep their defaults and are not compared.
struct Case {
    const char* name;
    Bytes file;
    bool read;
    PictureFormat format = PictureFormat::Png;
    uint32_t width = 0, height = 0;
};

TEST(PictureHeader, SizeOfEachFormatFromItsHeaderAlone)
{
    const Bytes soi{0xFF, 0xD8};
    const Bytes app0 = Segment(0xE0, Text("JFIF") + Bytes(10, 0));
    const Bytes dqt = Segment(0xDB, Bytes(65, 1));
    // A Huffman table whose body would read as a 4096 x 4096 frame if taken for one.
    const Bytes dht = Segment(0xC4, Bytes{8, 0x10, 0, 0x10, 0, 1, 1, 0});
    const Bytes sos = Segment(0xDA, Bytes(10, 0));
    const Bytes gce = Bytes{0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    const Bytes bigEndianTiff = Tiff(true, {{{256, 3, 1200}}, {{257, 4, 800}}});
    // Two data blocks of 3 and 2 bytes, then the 0 that ends the chain. A reader that skipped just
    // the first block would lose its place.
    const Bytes comment = Bytes{0x21, 0xFE, 3, 'h', 'i', '!', 2, 'o', 'k', 0};
    // A BMP height may be negative for top-down rows, so -480 reads as 480, but 0x80000000 has no
    // positive 32-bit signed counterpart and is refused. GIF sizes are those of the first frame,
    // not of the screen: a 30 x 20 frame on a 300 x 200 screen gives 30 x 20.
    const std::vector<Case> cases = {
        // Small on disk, huge in pixels: the header alone says so.
        {"png", Png(16000, 16000), true, PictureFormat::Png, 16000, 16000},
        {"png cut short", Cut(Png(16000, 16000), 20), false},
        {"png first chunk not a 13-byte IHDR", Png(40, 30, 14), false},
        {"png zero width", Png(0, 30), false},
        {"png width past 31 bits", Png(0x80000000u, 30), false},
        {"jpeg", soi + app0 + dqt + FrameHeader(0xC0, 400, 300) + sos, true, PictureFormat::Jpeg, 400, 300},
        {"jpeg progressive after a Huffman table, fill bytes and junk", soi + app0 + Bytes{0x12, 0x34} + dht + Bytes{0xFF, 0xFF} +
                                                                           FrameHeader(0xC2, 65000, 2),
         true, PictureFormat::Jpeg, 65000, 2},
        {"jpeg restart markers and stuffed zeros pass", soi + Bytes{0xFF, 0x00, 0xFF, 0xD3} + FrameHeader(0xC1, 7, 5), true,
         PictureFormat::Jpeg, 7, 5},
        {"jpeg data before any frame header", soi + app0 + sos + FrameHeader(0xC0, 400, 300), false},
        {"jpeg segment running past the end", soi + Bytes{0xFF, 0xE1, 0x40, 0x00, 1, 2, 3}, false},
        {"jpeg frame header cut short", soi + Bytes{0xFF, 0xC0, 0x00, 0x06, 8, 1, 0, 1}, false},
        {"jpeg height left to a later marker", soi + FrameHeader(0xC0, 400, 0), false},
        {"bmp", Bmp(40, Le(9000, 4) + Le(9903, 4)), true, PictureFormat::Bmp, 9000, 9903},
        {"bmp top-down", Bmp(124, Le(640, 4) + Le(static_cast<uint32_t>(-480), 4)), true, PictureFormat::Bmp, 640, 480},
        {"bmp os/2", Bmp(12, Le(320, 2) + Le(200, 2)), true, PictureFormat::Bmp, 320, 200},
        {"bmp negative width", Bmp(40, Le(static_cast<uint32_t>(-5), 4) + Le(5, 4)), false},
        {"bmp most negative height", Bmp(40, Le(5, 4) + Le(0x80000000u, 4)), false},
        {"bmp header cut short", Text("BM") + Le(0, 4) + Le(0, 4) + Le(54, 4) + Le(40, 4) + Le(10, 2), false},
        // Only the first frame is decoded, whatever the version: the frames after it, however
        // large, never count.
        {"gif89a animation", Gif("GIF89a", 300, 200, gce + GifFrame(300, 200) + comment + gce + GifFrame(100, 50, true) + GifFrame(300, 200)),
         true, PictureFormat::Gif, 300, 200},
        {"gif89b animation", Gif("GIF89b", 1, 1, GifFrame(1, 1) + GifFrame(8000, 8000) + GifFrame(8000, 8000)), true,
         PictureFormat::Gif, 1, 1},
        {"gif90a animation after a comment", Gif("GIF90a", 300, 200, comment + GifFrame(30, 20) + gce + GifFrame(300, 200)), true,
         PictureFormat::Gif, 30, 20},
        {"gif87a", Gif("GIF87a", 300, 200, GifFrame(30, 20) + GifFrame(300, 200)), true, PictureFormat::Gif, 30, 20},
        {"gif frame after the first without pixels: never read", Gif("GIF89a", 300, 200, GifFrame(300, 200) + GifFrame(0, 10)), true,
         PictureFormat::Gif, 300, 200},
        {"gif without frames", Gif("GIF89a", 300, 200, gce), false},
        {"gif first frame without pixels", Gif("GIF89a", 300, 200, GifFrame(0, 10) + GifFrame(300, 200)), false},
        {"tiff little-endian", Tiff(false, {{{254, 4, 0}}, {{256, 4, 70000}}, {{257, 3, 3}}}), true, PictureFormat::Tiff, 70000, 3},
        {"tiff big-endian", bigEndianTiff, true, PictureFormat::Tiff, 1200, 800},
        {"tiff without its height", Tiff(false, {{{256, 3, 1200}}}), false},
        {"tiff size of another type", Tiff(false, {{{256, 5, 1200}}, {{257, 3, 800}}}), false},
        {"bigtiff", Text(std::string("II+\0\x08\0\0\0", 8)) + Tiff(false, {{{256, 3, 1200}}, {{257, 4, 800}}}), false},
        {"tiff with the other byte order's magic", Text(std::string("MM*\0", 4)) + Bytes(bigEndianTiff.begin() + 4, bigEndianTiff.end()), false},
        {"tiff directory past the end", Text(std::string("II*\0", 4)) + Le(4000, 4), false},
        {"text", Text("notes about a picture"), false},
        {"nothing", Bytes{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PictureHeader> header = ReadPictureHeader(c.file);
        // A mismatch ends the whole test here, so later cases do not run. Past this line a missing
        // header is an expected one.
        ASSERT_EQ(header.has_value(), c.read);
        if (!header) continue;
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
    }
}

// Every prefix of a valid file is read safely (the sanitizers see any read past its end) and
// gives either nothing or the size of the whole file.
TEST(PictureHeader, ACutFileIsNeverReadPastItsEnd)
{
    const Bytes files[] = {
        Png(640, 480),
        Bytes{0xFF, 0xD8} + Segment(0xE0, Bytes(14, 0)) + FrameHeader(0xC0, 640, 480),
        Bmp(40, Le(640, 4) + Le(480, 4)),
        Gif("GIF89a", 640, 480, GifFrame(640, 480, true)),
        Tiff(true, {{{256, 3, 640}}, {{257, 3, 480}}}),
    };
    for (const Bytes& file : files) {
        // Runs from empty input up to the complete file. Each prefix is a vector of its own,
        // without the rest of the file behind it.
        for (size_t n = 0; n <= file.size(); ++n) {
            const std::optional<PictureHeader> header = ReadPictureHeader(Cut(file, n));
            if (!header) continue;
            EXPECT_EQ(header->width, 640u);
            EXPECT_EQ(header->height, 480u);
        }
        // Without this, a reader that refused everything would pass the loop above.
        ASSERT_TRUE(ReadPictureHeader(file).has_value());
    }
}

}  // namespace
