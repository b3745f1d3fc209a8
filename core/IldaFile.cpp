#include "core/IldaFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "core/IldaPalette.h"
#include "platform/FileIo.h"
#include "platform/Text.h"

namespace {

constexpr char kMaker[] = "  Ostrel Kamb   ";  // 16 characters over the name and company fields
static_assert(sizeof kMaker == 17);

// Pieces of a plain file: large enough that a read costs one system call for many sections.
constexpr uint64_t kPieceBytes = 256 * 1024;
constexpr uint64_t kColourPieceBytes = 3 * 16384;  // whole entries

int RecordSize(uint8_t format)
{
    switch (format) {
    case 0: return 8;
    case 1: return 6;
    case 4: return 10;
    case 5: return 8;
    default: return 0;
    }
}

int16_t BE16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }
uint16_t UBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

int32_t SaturatingAdd(int32_t a, int64_t b)
{
    const int64_t sum = int64_t(a) + b;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(sum);
}

template <int Format>
LaserPoint DecodeRecord(const uint8_t* rec, const std::vector<uint32_t>& palette, size_t lastIndex)
{
    constexpr bool threeD = Format == 0 || Format == 4;
    constexpr bool indexed = Format == 0 || Format == 1;
    LaserPoint pt;
    pt.x = BE16(rec);
    pt.y = BE16(rec + 2);
    const uint8_t* rest = rec + 4;
    if constexpr (threeD) {
        pt.z = BE16(rec + 4);
        rest += 2;
    }
    if (rest[0] & 0x40)
        pt.colour = 0;
    else if constexpr (indexed)
        pt.colour = palette[std::min<size_t>(rest[1], lastIndex)];
    else
        pt.colour = MakeColour(rest[3], rest[2], rest[1]);
    return pt;
}

// Decodes the whole records of a section of count records into points, which must be empty.
// Records missing from the data stay blanked at the origin. A lit first point gets a blanked
// copy before it, so the beam does not draw the travel from wherever the previous frame ended.
// Lit means any colour but 0.
template <int Format>
void DecodeRecords(const uint8_t* p, size_t whole, size_t count, const std::vector<uint32_t>& palette,
                   std::vector<LaserPoint>& points)
{
    constexpr size_t size = Format == 0 ? 8 : Format == 1 ? 6 : Format == 4 ? 10 : 8;
    if (whole == 0) {
        points.resize(count);
        return;
    }
    const size_t lastIndex = std::min<size_t>(palette.size() - 1, 63);
    const LaserPoint first = DecodeRecord<Format>(p, palette, lastIndex);
    const size_t extra = first.colour != 0 ? 1 : 0;
    points.resize(count + extra);
    LaserPoint* out = points.data();
    if (extra) *out++ = {first.x, first.y, first.z, 0};
    out[0] = first;
    for (size_t i = 1; i < whole; ++i) out[i] = DecodeRecord<Format>(p + i * size, palette, lastIndex);
}

}  // namespace

CIldaFileReader::membuf::membuf(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
{
    char* begin = reinterpret_cast<char*>(m_bytes.data());
    setg(begin, begin, begin + m_bytes.size());
}

CIldaFileReader::memstream::memstream(std::vector<uint8_t> bytes) : std::istream(nullptr), m_buf(std::move(bytes))
{
    rdbuf(&m_buf);
}

CIldaFileReader::CIldaFileReader() = default;
CIldaFileReader::~CIldaFileReader() = default;

void CIldaFileReader::Open(const std::wstring& path, bool compressed)
{
    if (!compressed) return Open(PathFromWide(path));
    Close();
    m_palette.assign(StandardPalette.begin(), StandardPalette.end());
    m_colourTable.reset();
    m_bytes = ReadCompressedFile(path);
    m_size = m_bytes.size();
    m_next = m_bytes.data();
    m_end = m_next + m_bytes.size();
    m_open = true;
}

void CIldaFileReader::Open(const std::filesystem::path& path)
{
    Close();
    m_palette.assign(StandardPalette.begin(), StandardPalette.end());
    m_colourTable.reset();
    try {
        m_file = std::make_unique<InputFile>(path);
    } catch (const FileError& e) {
        throw std::runtime_error(e.what());
    }
    m_size = m_file->Size();
    m_open = true;
}

void CIldaFileReader::Close()
{
    m_file.reset();
    // A whole inflated file is not kept; a piece buffer is, for the next file.
    if (m_bytes.capacity() > kPieceBytes) m_bytes = {};
    m_next = m_end = nullptr;
    m_open = false;
    m_failed = false;
    m_size = 0;
    m_consumed = 0;
    m_ended = false;
    m_atEnd = false;
}

bool CIldaFileReader::Refill()
{
    if (!m_file) return false;
    m_bytes.resize(static_cast<size_t>(std::min(std::max<uint64_t>(m_size, 4096), kPieceBytes)));
    size_t got = 0;
    try {
        got = m_file->Read(m_bytes.data(), m_bytes.size());
    } catch (const FileError&) {
        // A read error ends the data, as the end of the file does.
    }
    m_next = m_bytes.data();
    m_end = m_next + got;
    return got > 0;
}

size_t CIldaFileReader::ReadBytes(uint8_t* out, size_t n)
{
    size_t got = 0;
    while (got < n && m_open) {
        if (m_next == m_end && !Refill()) break;
        const size_t take = std::min(n - got, static_cast<size_t>(m_end - m_next));
        std::memcpy(out + got, m_next, take);
        m_next += take;
        got += take;
    }
    m_consumed += got;
    if (got < n) m_failed = true;
    return got;
}

const uint8_t* CIldaFileReader::TakeBytes(size_t n, size_t& got)
{
    if (static_cast<size_t>(m_end - m_next) >= n) {
        const uint8_t* p = m_next;
        m_next += n;
        m_consumed += n;
        got = n;
        return p;
    }
    m_buffer.resize(n);
    got = ReadBytes(m_buffer.data(), n);
    return m_buffer.data();
}

bool CIldaFileReader::ReadHeader(IldaHeader& out)
{
    if (!m_open || m_ended) return false;
    // The usual 32-byte header where the bytes read hold it whole: taken in place.
    if (m_end - m_next >= 32 && std::memcmp(m_next, "ILDA", 4) == 0 && m_next[7] <= 5 && m_next[7] != 3) {
        const uint8_t* p = m_next;
        m_next += 32;
        m_consumed += 32;
        out.name.clear();
        out.company.clear();
        out.formatCode = p[7];
        out.recordCount = UBE16(p + 24);
        out.frameNumber = UBE16(p + 26);
        out.totalFrames = p[7] != 2 ? UBE16(p + 28) : 0;
        return true;
    }
    uint8_t h[32] = {};
    if (ReadBytes(h, 4) < 4 || std::memcmp(h, "ILDA", 4) != 0) return false;
    if (m_failed) return false;
    if (ReadBytes(h + 4, 4) < 4) return false;
    const uint8_t format = h[7];
    if (format > 5) throw std::runtime_error("Unsupported ILDA header format detected.");
    out = IldaHeader{};
    out.formatCode = format;
    if (format == 3) {
        if (ReadBytes(h + 8, 2) < 2) return false;
        if (h[8] == 0 || h[9] == 0) {
            // Short form: entries as a uint32 at bytes 12-15, a 16-byte header.
            if (ReadBytes(h + 10, 6) < 6) return false;
            const uint32_t count = uint32_t(h[12]) << 24 | uint32_t(h[13]) << 16 | uint32_t(h[14]) << 8 | h[15];
            out.recordCount = count > uint32_t(std::numeric_limits<int32_t>::max()) ? -1 : int32_t(count);
            return true;
        }
        if (ReadBytes(h + 10, 22) < 22) return false;
        out.recordCount = UBE16(h + 24);
        out.frameNumber = UBE16(h + 26);
        return true;
    }
    if (ReadBytes(h + 8, 24) < 24) return false;
    out.recordCount = UBE16(h + 24);
    out.frameNumber = UBE16(h + 26);
    if (format != 2) out.totalFrames = UBE16(h + 28);
    return true;
}

std::vector<LaserPoint> CIldaFileReader::ReadPoints(int count, uint8_t formatCode)
{
    const int size = RecordSize(formatCode);
    if (size == 0) throw std::runtime_error("Unsupported format code.");
    if (count <= 0) return {};

    const uint64_t wanted = uint64_t(count) * uint64_t(size);
    size_t got = 0;
    const uint8_t* records = TakeBytes(static_cast<size_t>(std::min<uint64_t>(wanted, BytesLeft())), got);
    const size_t whole = got / static_cast<size_t>(size);
    if (whole < static_cast<size_t>(count)) m_ended = true;  // cut short: the rest of the data is gone

    std::vector<LaserPoint> points;
    switch (formatCode) {
    case 0: DecodeRecords<0>(records, whole, size_t(count), m_palette, points); break;
    case 1: DecodeRecords<1>(records, whole, size_t(count), m_palette, points); break;
    case 4: DecodeRecords<4>(records, whole, size_t(count), m_palette, points); break;
    default: DecodeRecords<5>(records, whole, size_t(count), m_palette, points); break;
    }
    return points;
}

std::vector<uint32_t> CIldaFileReader::ReadColourTable(int count)
{
    std::vector<uint32_t> table;
    if (count <= 0) return table;
    // Read in bounded pieces: a count of up to 2^31 entries costs only the bytes that are there.
    uint64_t left = std::min<uint64_t>(uint64_t(count) * 3, BytesLeft());
    table.reserve(static_cast<size_t>(std::min<uint64_t>(left, kColourPieceBytes) / 3));
    while (left > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, kColourPieceBytes));
        m_buffer.resize(wanted);
        const size_t got = ReadBytes(m_buffer.data(), wanted);
        for (size_t i = 0; i + 3 <= got; i += 3)
            table.push_back(MakeColour(m_buffer[i], m_buffer[i + 1], m_buffer[i + 2]));
        if (got < wanted) break;
        left -= got;
    }
    return table;
}

std::optional<std::vector<uint32_t>> CIldaFileReader::ReadColourSection(int32_t count)
{
    // A count the remaining data cannot hold ends the file before anything is allocated.
    if (count < 0 || uint64_t(count) * 3 > BytesLeft()) {
        m_ended = true;
        return std::nullopt;
    }
    std::vector<uint32_t> table = ReadColourTable(count);
    if (table.size() < static_cast<size_t>(count)) {
        m_ended = true;
        return std::nullopt;
    }
    return table;
}

void CIldaFileReader::ApplyColourTable(std::vector<LaserPoint>& points, int32_t count)
{
    if (m_colourTable && count != 0 && m_colourTable->size() == static_cast<size_t>(count)) {
        // Counted in the point list as read, the blanked copy of a lit first point included.
        for (size_t i = 0; i < static_cast<size_t>(count) && i < points.size(); ++i) points[i].colour = (*m_colourTable)[i];
    }
    m_colourTable.reset();
}

LaserFrame CIldaFileReader::ReadFrame()
{
    for (;;) {
        IldaHeader header;
        if (!ReadHeader(header) || header.recordCount == 0) return LaserFrame{};
        if (header.recordCount < 0) {
            m_ended = true;
            return LaserFrame{};
        }
        if (header.formatCode == 2 || header.formatCode == 3) {
            auto table = ReadColourSection(header.recordCount);
            if (!table) return LaserFrame{};
            if (header.formatCode == 2)
                m_palette = std::move(*table);
            else
                m_colourTable = std::move(*table);
            continue;
        }
        LaserFrame frame;
        frame.points = ReadPoints(header.recordCount, header.formatCode);
        ApplyColourTable(frame.points, header.recordCount);
        frame.isEmpty = false;
        return frame;
    }
}

std::vector<LaserFrame> CIldaFileReader::ReadFrames()
{
    std::vector<LaserFrame> frames;
    for (int i = 0; i < kBatchFrames; ++i) {
        LaserFrame frame = ReadFrame();
        if (frame.isEmpty) {
            m_atEnd = true;
            break;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

IldaFile CIldaFileReader::ReadAll()
{
    IldaFile file;
    while (m_open && !m_failed && !m_ended) {
        IldaHeader header;
        if (!ReadHeader(header) || header.recordCount <= 0) break;
        if (header.formatCode == 2 || header.formatCode == 3) {
            auto table = ReadColourSection(header.recordCount);
            if (!table) break;
            file.pointCount = SaturatingAdd(file.pointCount, header.recordCount);
            if (header.formatCode == 2)
                m_palette = std::move(*table);
            else
                m_colourTable = std::move(*table);
            continue;
        }
        file.pointCount = SaturatingAdd(file.pointCount, header.recordCount);
        LaserFrame frame;
        frame.points = ReadPoints(header.recordCount, header.formatCode);
        ApplyColourTable(frame.points, header.recordCount);
        frame.isEmpty = false;
        file.frames.push_back(std::move(frame));
    }
    Close();
    file.frameCount = static_cast<int32_t>(file.frames.size());
    return file;
}

IldaFile ReadIldaFile(const std::wstring& path)
{
    CIldaFileReader reader;
    reader.Open(path, false);
    IldaFile file = reader.ReadAll();
    file.path = path;
    return file;
}

LaserFrame ReadFirstIldaFrame(const std::wstring& path) { return ReadFirstIldaFrame(PathFromWide(path)); }

LaserFrame ReadFirstIldaFrame(const std::filesystem::path& path)
{
    CIldaFileReader reader;
    reader.Open(path);
    return reader.ReadFrame();
}

CIldaFileWriter::CIldaFileWriter(const std::wstring& path, int formatCode, int totalFrames)
    : m_formatCode(formatCode), m_totalFrames(totalFrames), m_path(path)
{
    // Checked before any narrowing: a code of 256 or more is not its low byte.
    if (formatCode != 0 && formatCode != 1 && formatCode != 4 && formatCode != 5)
        throw std::runtime_error("Unsupported format.");
    try {
        m_file = std::make_unique<OutputFile>(PathFromWide(path));
    } catch (const FileError& e) {
        throw std::runtime_error(e.what());
    }
}

CIldaFileWriter::~CIldaFileWriter() = default;

void CIldaFileWriter::PutHeader(uint16_t recordCount, uint16_t frameNumber)
{
    m_buffer.Text("ILDA");
    m_buffer.U8(0);
    m_buffer.U8(0);
    m_buffer.U8(0);
    m_buffer.U8(static_cast<uint8_t>(m_formatCode));
    m_buffer.Text(std::string_view(kMaker, 16));
    m_buffer.U16BE(recordCount);
    m_buffer.U16BE(frameNumber);
    m_buffer.U16BE(static_cast<uint16_t>(m_totalFrames));
    m_buffer.U8(0);
    m_buffer.U8(0);
}

void CIldaFileWriter::WriteFrame(const LaserFrame& frame)
{
    if (!m_file || !m_file->IsOpen()) throw std::runtime_error(SystemErrorText(EBADF));
    const size_t n = frame.points.size();
    if (n > kMaxPoints) throw std::runtime_error("A frame of more than 65535 points cannot be written to an ILDA file.");
    const bool threeD = m_formatCode == 0 || m_formatCode == 4;
    const bool indexed = m_formatCode == 0 || m_formatCode == 1;

    m_buffer.Clear();
    PutHeader(static_cast<uint16_t>(n == 0 ? 1 : n), static_cast<uint16_t>(m_framesWritten));
    if (n == 0) {
        m_buffer.I16BE(0);
        m_buffer.I16BE(0);
        if (threeD) m_buffer.I16BE(0);
        m_buffer.U8(0xC0);
        if (indexed) {
            m_buffer.U8(0);
        } else {
            m_buffer.U8(0);
            m_buffer.U8(0);
            m_buffer.U8(0);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const LaserPoint& p = frame.points[i];
        const uint8_t last = i + 1 == n ? 0x80 : 0x00;
        m_buffer.I16BE(p.x);
        m_buffer.I16BE(p.y);
        if (threeD) m_buffer.I16BE(p.z);
        const uint8_t r = ColourRed(p.colour), g = ColourGreen(p.colour), b = ColourBlue(p.colour);
        if (indexed) {
            if (p.colour == 0) {
                m_buffer.U8(0x40 | last);
                m_buffer.U8(64);
            } else {
                m_buffer.U8(last);
                m_buffer.U8(static_cast<uint8_t>(NearestStandardPaletteIndex(p.colour)));
            }
        } else {
            m_buffer.U8(static_cast<uint8_t>((r == 0 && g == 0 && b == 0 ? 0x40 : 0x00) | last));
            m_buffer.U8(b);
            m_buffer.U8(g);
            m_buffer.U8(r);
        }
    }
    ++m_framesWritten;
    try {
        m_file->Write(m_buffer.Data());
    } catch (const FileError& e) {
        throw std::runtime_error(e.what());
    }
}

void CIldaFileWriter::Close()
{
    if (!m_file || !m_file->IsOpen()) return;
    m_buffer.Clear();
    PutHeader(0, static_cast<uint16_t>(m_framesWritten));
    try {
        m_file->Write(m_buffer.Data());
        m_file->Close();
    } catch (const FileError& e) {
        m_file.reset();
        throw std::runtime_error(e.what());
    }
}
