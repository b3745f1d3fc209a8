#include "core/PictureHeader.h"

#include <cstring>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// Field readers over the whole file; each checks that the field lies inside it.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> file) : m_file(file) {}

    size_t Size() const { return m_file.size(); }
    bool Has(size_t at, size_t count) const { return at <= m_file.size() && count <= m_file.size() - at; }
    bool Starts(size_t at, std::string_view text) const
    {
        return Has(at, text.size()) && std::memcmp(m_file.data() + at, text.data(), text.size()) == 0;
    }
    std::optional<uint8_t> U8(size_t at) const
    {
        if (!Has(at, 1)) return std::nullopt;
        return m_file[at];
    }
    std::optional<uint32_t> Unsigned(size_t at, size_t count, bool bigEndian) const
    {
        if (!Has(at, count)) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t byte = m_file[bigEndian ? at + i : at + count - 1 - i];
            value = value << 8 | byte;
        }
        return value;
    }

private:
    std::span<const uint8_t> m_file;
};

std::optional<PictureHeader> Sized(PictureFormat format, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) return std::nullopt;
    return PictureHeader{format, width, height};
}

// The signature, then IHDR as the first chunk.
std::optional<PictureHeader> ReadPng(const Bytes& b)
{
    if (!b.Starts(0, "\x89PNG\r\n\x1a\n") || !b.Starts(12, "IHDR")) return std::nullopt;
    const auto length = b.Unsigned(8, 4, true), width = b.Unsigned(16, 4, true), height = b.Unsigned(20, 4, true);
    if (!length || *length != 13 || !width || !height) return std::nullopt;
    // The format allows 31 bits only.
    if (*width > 0x7FFFFFFFu || *height > 0x7FFFFFFFu) return std::nullopt;
    return Sized(PictureFormat::Png, *width, *height);
}

// The markers are walked as the decoder walks them, up to the first frame header: bytes between
// markers are skipped up to the next 0xFF, fill bytes and stuffed zeros are passed over.
std::optional<PictureHeader> ReadJpeg(const Bytes& b)
{
    if (!b.Starts(0, "\xFF\xD8")) return std::nullopt;
    size_t at = 2;
    for (;;) {
        while (b.Has(at, 1) && *b.U8(at) != 0xFF) ++at;
        while (b.Has(at, 1) && *b.U8(at) == 0xFF) ++at;
        const auto marker = b.U8(at++);
        if (!marker) return std::nullopt;
        const uint8_t m = *marker;
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length field
        if (m == 0xD8 || m == 0xD9 || m == 0xDA) return std::nullopt;        // no frame header before the data
        const auto length = b.Unsigned(at, 2, true);
        if (!length || *length < 2 || !b.Has(at, *length)) return std::nullopt;
        const bool frameHeader = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frameHeader) {
            if (*length < 8) return std::nullopt;
            const auto height = b.Unsigned(at + 3, 2, true), width = b.Unsigned(at + 5, 2, true);
            return Sized(PictureFormat::Jpeg, *width, *height);
        }
        at += *length;
    }
}

// The file header, then the size of the bitmap header: 12 for the OS/2 one with 16-bit sizes,
// else 32-bit signed sizes (a negative height: rows from the top).
std::optional<PictureHeader> ReadBmp(const Bytes& b)
{
    if (!b.Starts(0, "BM")) return std::nullopt;
    const auto headerSize = b.Unsigned(14, 4, false);
    if (!headerSize) return std::nullopt;
    if (*headerSize == 12) {
        const auto width = b.Unsigned(18, 2, false), height = b.Unsigned(20, 2, false);
        if (!width || !height) return std::nullopt;
        return Sized(PictureFormat::Bmp, *width, *height);
    }
    if (*headerSize < 16) return std::nullopt;
    const auto width = b.Unsigned(18, 4, false), height = b.Unsigned(22, 4, false);
    if (!width || !height) return std::nullopt;
    const auto signedWidth = static_cast<int32_t>(*width), signedHeight = static_cast<int32_t>(*height);
    if (signedWidth <= 0 || signedHeight == INT32_MIN) return std::nullopt;
    return Sized(PictureFormat::Bmp, static_cast<uint32_t>(signedWidth),
                 static_cast<uint32_t>(signedHeight < 0 ? -signedHeight : signedHeight));
}

// Sub-blocks from at up to their zero terminator; the position after it, nothing when cut short.
std::optional<size_t> SkipSubBlocks(const Bytes& b, size_t at)
{
    for (;;) {
        const auto count = b.U8(at);
        if (!count) return std::nullopt;
        at += 1;
        if (*count == 0) return at;
        at += *count;
    }
}

// The blocks are walked to the first frame, the picture shown: its decoder never reads the
// frames after it, whatever the version says.
std::optional<PictureHeader> ReadGif(const Bytes& b)
{
    if (!b.Starts(0, "GIF")) return std::nullopt;
    const auto flags = b.U8(10);
    if (!flags) return std::nullopt;
    size_t at = 13;
    if (*flags & 0x80) at += 3u * (2u << (*flags & 7));
    for (;;) {
        const auto block = b.U8(at);
        if (!block || *block == 0x3B) return std::nullopt;
        if (*block == 0x21) {
            const auto next = SkipSubBlocks(b, at + 2);
            if (!next) return std::nullopt;
            at = *next;
        } else if (*block == 0x2C) {
            const auto width = b.Unsigned(at + 5, 2, false), height = b.Unsigned(at + 7, 2, false);
            if (!width || !height || !b.Has(at + 9, 1)) return std::nullopt;
            // A frame without pixels is no picture (and nothing a decoder should be handed).
            return Sized(PictureFormat::Gif, *width, *height);
        } else {
            return std::nullopt;
        }
    }
}

// The first image directory's width and length tags.
std::optional<PictureHeader> ReadTiff(const Bytes& b)
{
    bool bigEndian;
    if (b.Starts(0, "II*\0"sv))
        bigEndian = false;
    else if (b.Starts(0, "MM\0*"sv))
        bigEndian = true;
    else
        return std::nullopt;
    const auto directory = b.Unsigned(4, 4, bigEndian);
    if (!directory) return std::nullopt;
    const auto count = b.Unsigned(*directory, 2, bigEndian);
    if (!count) return std::nullopt;
    uint32_t width = 0, height = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t entry = size_t(*directory) + 2 + size_t(i) * 12;
        if (!b.Has(entry, 12)) return std::nullopt;
        const uint32_t tag = *b.Unsigned(entry, 2, bigEndian), type = *b.Unsigned(entry + 2, 2, bigEndian);
        if (tag != 256 && tag != 257) continue;
        if (*b.Unsigned(entry + 4, 4, bigEndian) == 0) return std::nullopt;
        uint32_t value;
        if (type == 3)
            value = *b.Unsigned(entry + 8, 2, bigEndian);
        else if (type == 4)
            value = *b.Unsigned(entry + 8, 4, bigEndian);
        else
            return std::nullopt;
        (tag == 256 ? width : height) = value;
    }
    return Sized(PictureFormat::Tiff, width, height);
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::span<const uint8_t> file)
{
    const Bytes b(file);
    for (const auto reader : {ReadPng, ReadJpeg, ReadBmp, ReadGif, ReadTiff})
        if (auto header = reader(b)) return header;
    return std::nullopt;
}
