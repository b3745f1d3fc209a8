/*
 * Turns the bytes of a desk file into pages and back. Reading takes two passes: HeaderReader walks
 * the names and counts, then a ByteReader fills in the points, which all lie behind them.
 * DeskFileBytes writes the same two parts in the same order, so a change on one side needs its
 * match on the other. Saving encodes first, replaces the file next and updates the desk last.
 */
#include "playback/InteractiveFile.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Bytes.h"
#include "platform/FileIo.h"
#include "platform/Text.h"

namespace {

// Three 16-bit coordinates, two skipped bytes and a 32-bit colour: 6 + 2 + 4. The point loops of
// reader and writer must add up to this.
constexpr size_t kDeskPointBytes = 12;
constexpr uint64_t kMaxDeskFileBytes = uint64_t(2) << 30;

[[noreturn]] void Invalid() { throw std::runtime_error("Invalid desk file."); }

// Counts of the file's header: reads past the end give 0.
class HeaderReader {
public:
    explicit HeaderReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    // The position can run past the end, where a plain subtraction would wrap around to a huge
    // count.
    size_t Left() const { return m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0; }
    size_t Position() const { return m_pos; }
    uint8_t U8() { return m_pos < m_bytes.size() ? m_bytes[m_pos++] : (m_pos++, 0); }
    uint16_t U16()
    {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | U8() << 8);
    }
    // Moves on by the full n even when fewer bytes are returned.
    std::span<const uint8_t> Bytes(size_t n)
    {
        const size_t start = std::min(m_pos, m_bytes.size());
        const size_t got = std::min(n, m_bytes.size() - start);
        m_pos += n;
        return got == 0 ? std::span<const uint8_t>() : m_bytes.subspan(start, got);
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

}  // namespace

CInteractiveFile::CInteractiveFile()
{
    // A new page brings its 40 empty clips through the member's default initializer.
    pages.emplace_back();
    pages.back().name = L"Desk1";
}

CInteractiveFile::CInteractiveFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(PathFromWide(path), kMaxDeskFileBytes);
    } catch (const FileError&) {
        throw std::runtime_error("Unable to open file.");
    }
    // Outside the try block, so the parser's own error reaches the caller unchanged.
    pages = ParseDeskFile(bytes);
}

std::vector<DeskPage> ParseDeskFile(std::span<const uint8_t> bytes)
{
    // First the header alone, so that every count is checked against the bytes left before
    // anything is made of it; the page and clip counts are small by their width.
    HeaderReader header(bytes);
    const size_t pageCount = header.U8();
    const size_t clipCount = header.U8();
    std::vector<DeskPage> pages(pageCount);
    std::vector<uint16_t> pointCounts;  // of every frame, in file order
    uint64_t totalPoints = 0;
    for (DeskPage& page : pages) {
        // A file with 10 clips per page gets 40, the last 30 empty; one with 60 keeps 60.
        page.clips.resize(std::max(clipCount, kDeskClipsPerPage));
        const size_t nameBytes = header.U8();
        if (nameBytes > header.Left()) Invalid();
        const std::span<const uint8_t> name = header.Bytes(nameBytes);
        // An odd byte count drops its last byte: 7 bytes give 3 units, though the reader has moved
        // on by 7.
        std::u16string units(name.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(name[2 * i] | name[2 * i + 1] << 8);
        page.name = Utf16ToWide(units);
        for (size_t c = 0; c < clipCount; ++c) {
            const size_t frameCount = header.U16();
            // Every frame needs a two-byte point count, so 300 frames need 600 bytes left.
            if (frameCount * 2 > header.Left()) Invalid();
            DeskClip& clip = page.clips[c];
            clip.resize(frameCount);
            for (size_t f = 0; f < frameCount; ++f) {
                pointCounts.push_back(header.U16());
                totalPoints += pointCounts.back();
            }
        }
    }
    // Missing counts may have moved the position past the end, which subspan does not allow.
    const size_t pointsAt = std::min(header.Position(), bytes.size());
    const size_t left = bytes.size() - pointsAt;
    // Dividing rounds down to whole points: 25 bytes left hold 2, so a total of 3 is refused.
    // Surplus bytes are ignored.
    if (totalPoints > left / kDeskPointBytes) Invalid();

    ByteReader points(bytes.subspan(pointsAt, static_cast<size_t>(totalPoints) * kDeskPointBytes));
    size_t frameIndex = 0;
    for (DeskPage& page : pages) {
        for (DeskClip& clip : page.clips) {
            for (LaserFrame& frame : clip) {
                // Takes the counts in the order the first pass stored them; the added clips have
                // no frames and use none.
                frame.points.resize(pointCounts[frameIndex++]);
                for (LaserPoint& p : frame.points) {
                    p.x = points.I16LE();
                    p.y = points.I16LE();
                    p.z = points.I16LE();
                    points.Skip(2);
                    p.colour = points.U32LE();
                }
            }
        }
    }
    return pages;
}

std::vector<uint8_t> DeskFileBytes(const std::vector<DeskPage>& pages)
{
    if (pages.size() > 255) throw std::length_error("A desk holds at most 255 pages.");
    size_t clipCount = 0;
    // The file has one clip count for all pages, so the largest page sets it.
    for (const DeskPage& page : pages) clipCount = std::max(clipCount, page.clips.size());
    if (clipCount > 255) throw std::length_error("A desk page holds at most 255 clips.");

    ByteWriter out;
    out.U8(static_cast<uint8_t>(pages.size()));
    out.U8(static_cast<uint8_t>(clipCount));
    for (const DeskPage& page : pages) {
        const std::u16string name = WideToUtf16(page.name);
        // The length byte counts bytes, not units: 127 units make 254, while 128 would make 256
        // and not fit.
        if (name.size() > 127)
            throw std::length_error("The page name \"" + WideToUtf8(page.name) + "\" is longer than 127 characters.");
        out.U8(static_cast<uint8_t>(name.size() * 2));
        for (char16_t unit : name) out.U16LE(static_cast<uint16_t>(unit));
        for (size_t c = 0; c < clipCount; ++c) {
            const DeskClip empty;
            const DeskClip& clip = c < page.clips.size() ? page.clips[c] : empty;
            if (clip.size() > 0xFFFF) throw std::length_error("A desk clip holds at most 65535 frames.");
            out.U16LE(static_cast<uint16_t>(clip.size()));
            for (const LaserFrame& frame : clip) {
                if (frame.points.size() > 0xFFFF) throw std::length_error("A desk frame holds at most 65535 points.");
                out.U16LE(static_cast<uint16_t>(frame.points.size()));
            }
        }
    }
    for (const DeskPage& page : pages) {
        // Clips added as empty in the header have no points, so the page's own clips suffice here.
        for (const DeskClip& clip : page.clips) {
            for (const LaserFrame& frame : clip) {
                for (const LaserPoint& p : frame.points) {
                    out.I16LE(p.x);
                    out.I16LE(p.y);
                    out.I16LE(p.z);
                    out.U16LE(0);
                    out.U32LE(p.colour);
                }
            }
        }
    }
    return out.Take();
}

void SaveInteractiveFile(CInteractiveFile& desk, const std::wstring& path)
{
    // Encoding can throw, so it comes before the target is touched. The desk's fields change only
    // after the write, so a failure leaves its path and modified flag as they were.
    const std::vector<uint8_t> bytes = DeskFileBytes(desk.pages);
    const std::filesystem::path target = PathFromWide(path);
    WriteFileAtomically(target, bytes);
    desk.filePath = path;
    desk.folder = PathToWide(target.parent_path());
    desk.modified = false;
}
