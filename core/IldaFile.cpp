#include "core/IldaFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "core/IldaPalette.h"
#include "platform/FileIo.h"
#include "platform/MemoryReuse.h"
#include "platform/Text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr char kMaker[] = "  Ostrel Kamb   ";  // 16 characters over the name and company fields
static_assert(sizeof kMaker == 17);

// Pieces of a plain file: large enough that a read costs one system call for many sections.
constexpr uint64_t kPieceBytes = 256 * 1024;
constexpr uint64_t kColourPieceBytes = 3 * 16384;  // whole entries

// A header and one record of the smallest format.
constexpr uint64_t kSmallestSection = 32 + 6;

// Whole reads expected to keep this much memory or more have it taken ahead.
constexpr uint64_t kBytesAhead = 1u << 20;
// A whole read's frame list reaches at most so many frames past those read, whatever bytes that
// are no frames the file's size counts.
constexpr uint64_t kMostFramesAhead = 1u << 20;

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

uint16_t UBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// What a block of bytes keeps on the heap, with the allocator's own share: a size word, and the
// whole rounded up to 16 bytes, 32 at least.
uint64_t HeapBytes(uint64_t bytes) { return bytes == 0 ? 0 : std::max<uint64_t>(32, (bytes + 8 + 15) & ~uint64_t(15)); }

// What the points of a section of count records keep at most: a lit first point gains a blanked
// copy.
uint64_t SectionPointBytes(uint64_t count) { return HeapBytes((count + 1) * sizeof(LaserPoint)); }

// The frame sections whose headers lie whole in the size bytes at p.
struct FramesAhead {
    uint64_t bytes = 0;     // what their points keep at most
    uint64_t frames = 0;
    uint64_t length = 0;    // from p to the first section not counted (may lie past the bytes)
    bool last = false;      // the closing section, or bytes that are no section, came first
};

FramesAhead CountFramesAhead(const uint8_t* p, size_t size)
{
    FramesAhead ahead;
    while (ahead.length <= size && size - ahead.length >= 32) {
        const uint8_t* h = p + ahead.length;
        const uint8_t format = h[7];
        if (std::memcmp(h, "ILDA", 4) != 0 || format > 5) {
            ahead.last = true;
            break;
        }
        // A colour table's header comes in two sizes: counting goes on after it is read.
        if (format == 3) break;
        const uint64_t count = UBE16(h + 24);
        if (count == 0) {
            ahead.last = true;
            break;
        }
        if (format != 2) {
            ++ahead.frames;
            ahead.bytes += SectionPointBytes(count);
        }
        ahead.length += 32 + count * static_cast<uint64_t>(format == 2 ? 3 : RecordSize(format));
    }
    return ahead;
}

int32_t SaturatingAdd(int32_t a, int64_t b)
{
    const int64_t sum = int64_t(a) + b;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(sum);
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t BE64(const uint8_t* p) { return uint64_t(BE32(p)) << 32 | BE32(p + 4); }

template <int Format>
constexpr size_t kRecordBytes = Format == 0 ? 8 : Format == 1 ? 6 : Format == 4 ? 10 : 8;

// One record as a point. No branch: the blanking bit masks the colour, and an indexed colour is
// looked up (with the index kept inside the palette) whether or not the point is blanked.
template <int Format>
LaserPoint DecodeRecord(const uint8_t* r, const uint32_t* palette, uint32_t lastIndex)
{
    // Big-endian words over the record: x y | status index (1), x y z status index (0),
    // x y z status | status b g r (4), x y status b g r (5).
    uint32_t status, colour;
    LaserPoint pt;
    if constexpr (Format == 1) {
        const uint32_t xy = BE32(r), si = UBE16(r + 4);
        pt.x = int16_t(xy >> 16);
        pt.y = int16_t(xy);
        status = si >> 8;
        colour = palette[std::min(si & 0xFF, lastIndex)];
    } else {
        const uint64_t w = BE64(r);
        pt.x = int16_t(w >> 48);
        pt.y = int16_t(w >> 32);
        if constexpr (Format == 5) {
            status = uint32_t(w) >> 24;
            colour = uint32_t(w) & 0xFFFFFF;
        } else {
            pt.z = int16_t(w >> 16);
            if constexpr (Format == 0) {
                status = uint32_t(w) >> 8;
                colour = palette[std::min(uint32_t(w) & 0xFF, lastIndex)];
            } else {
                const uint32_t sbgr = BE32(r + 6);
                status = sbgr >> 24;
                colour = sbgr & 0xFFFFFF;
            }
        }
    }
    // 0 for a blanked point, all ones for a lit one.
    pt.colour = colour & (((status >> 6) & 1) - 1);
    return pt;
}

#if defined(__x86_64__)
// Four records of format 5 (32 bytes) or 4 (40 bytes) at a time as four points (48 bytes: x|y,
// z|padding and colour words, how LaserPoint lies in memory here), by byte shuffles on
// processors with SSSE3 (the CPU check is made once). Each shuffle takes the bytes of whole
// fields, swapped to little-endian, and zeroes the rest; a blanked point's colour bytes are
// zeroed in the record bytes first.
static_assert(sizeof(LaserPoint) == 12 && offsetof(LaserPoint, x) == 0 && offsetof(LaserPoint, y) == 2 &&
              offsetof(LaserPoint, z) == 4 && offsetof(LaserPoint, colour) == 8);

bool HasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

constexpr char Z = char(0x80);  // a shuffle index that gives 0

// The bytes of r with the colour bytes whose status byte has the blanking bit zeroed; spread[i]
// names the status byte of colour byte i.
__attribute__((target("ssse3"))) inline __m128i Blank(__m128i r, __m128i spread)
{
    const __m128i bit = _mm_set1_epi8(0x40);
    const __m128i blanked = _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi8(r, spread), bit), bit);
    return _mm_andnot_si128(blanked, r);
}

__attribute__((target("ssse3"))) inline void Store3(LaserPoint* out, __m128i a, __m128i b, __m128i c)
{
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, a);
    _mm_storeu_si128(o + 1, b);
    _mm_storeu_si128(o + 2, c);
}

// Record bytes: x(2) y(2) status b g r, two records per 16 bytes.
__attribute__((target("ssse3"))) size_t DecodeFormat5Blocks(const uint8_t* p, size_t n, LaserPoint* out)
{
    const __m128i spread = _mm_setr_epi8(Z, Z, Z, Z, Z, 4, 4, 4, Z, Z, Z, Z, Z, 12, 12, 12);
    const __m128i p0 = _mm_setr_epi8(1, 0, 3, 2, Z, Z, Z, Z, 7, 6, 5, Z, 9, 8, 11, 10);
    const __m128i p1a = _mm_setr_epi8(Z, Z, Z, Z, 15, 14, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i p1b = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 1, 0, 3, 2, Z, Z, Z, Z);
    const __m128i p2 = _mm_setr_epi8(7, 6, 5, Z, 9, 8, 11, 10, Z, Z, Z, Z, 15, 14, 13, Z);
    size_t i = 0;
    for (; i + 4 <= n; i += 4, p += 32, out += 4) {
        const __m128i a = Blank(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
        const __m128i b = Blank(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), spread);
        Store3(out, _mm_shuffle_epi8(a, p0), _mm_or_si128(_mm_shuffle_epi8(a, p1a), _mm_shuffle_epi8(b, p1b)),
               _mm_shuffle_epi8(b, p2));
    }
    return i;
}

// Record bytes: x(2) y(2) z(2) status b g r; the four records are read as bytes 0-15, 16-31
// and 24-39.
__attribute__((target("ssse3"))) size_t DecodeFormat4Blocks(const uint8_t* p, size_t n, LaserPoint* out)
{
    const __m128i spread0 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, 6, 6, 6, Z, Z, Z, Z, Z, Z);
    const __m128i spread1 = _mm_setr_epi8(Z, 0, 0, 0, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i spread2 = _mm_setr_epi8(Z, Z, Z, 2, 2, 2, Z, Z, Z, Z, Z, Z, Z, 12, 12, 12);
    const __m128i p0 = _mm_setr_epi8(1, 0, 3, 2, 5, 4, Z, Z, 9, 8, 7, Z, 11, 10, 13, 12);
    const __m128i p1a = _mm_setr_epi8(15, 14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i p1b = _mm_setr_epi8(Z, Z, Z, Z, 3, 2, 1, Z, 5, 4, 7, 6, 9, 8, Z, Z);
    const __m128i p2 = _mm_setr_epi8(5, 4, 3, Z, 7, 6, 9, 8, 11, 10, Z, Z, 15, 14, 13, Z);
    size_t i = 0;
    for (; i + 4 <= n; i += 4, p += 40, out += 4) {
        const __m128i a = Blank(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread0);
        const __m128i b = Blank(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), spread1);
        const __m128i c = Blank(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), spread2);
        Store3(out, _mm_shuffle_epi8(a, p0), _mm_or_si128(_mm_shuffle_epi8(a, p1a), _mm_shuffle_epi8(b, p1b)),
               _mm_shuffle_epi8(c, p2));
    }
    return i;
}
#endif

// n records from p as n points at out.
template <int Format>
void DecodeRun(const uint8_t* p, size_t n, LaserPoint* out, const uint32_t* palette, uint32_t lastIndex)
{
    size_t i = 0;
#if defined(__x86_64__)
    if constexpr (Format == 5 || Format == 4) {
        if (HasSsse3()) i = Format == 5 ? DecodeFormat5Blocks(p, n, out) : DecodeFormat4Blocks(p, n, out);
    }
#endif
    for (; i < n; ++i) out[i] = DecodeRecord<Format>(p + i * kRecordBytes<Format>, palette, lastIndex);
}

}  // namespace

// The points of a section of count records of which whole are in the data, into points (empty).
// Records missing from the data stay blanked at the origin. A lit first point gets a blanked
// copy before it, so the beam does not draw the travel from wherever the previous frame ended.
// Lit means any colour but 0. The points are allocated once, for exactly what the section gives.
template <int Format>
void CIldaFileReader::DecodeRecords(const uint8_t* p, size_t whole, size_t count, std::vector<LaserPoint>& points)
{
    if (whole == 0) {
        points.resize(count);
        return;
    }
    const uint32_t* palette = m_palette.data();
    const uint32_t lastIndex = static_cast<uint32_t>(std::min<size_t>(m_palette.size() - 1, 63));
    const LaserPoint lead = DecodeRecord<Format>(p, palette, lastIndex);
    const size_t extra = lead.colour != 0 ? 1 : 0;
    const size_t total = count + extra;
    if (whole == count && total <= kScratchPoints) {
        // Decoded where the cache holds them and copied once: a new vector's points would
        // otherwise be zeroed one by one before being written again, which costs as much as
        // decoding a small frame.
        if (m_scratch.empty()) m_scratch.resize(kScratchPoints);
        LaserPoint* out = m_scratch.data();
        if (extra) *out++ = {lead.x, lead.y, lead.z, 0};
        DecodeRun<Format>(p, whole, out, palette, lastIndex);
        points.assign(m_scratch.data(), m_scratch.data() + total);
        return;
    }
    points.resize(total);
    LaserPoint* out = points.data();
    if (extra) *out++ = {lead.x, lead.y, lead.z, 0};
    DecodeRun<Format>(p, whole, out, palette, lastIndex);
}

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
    if (RecordSize(formatCode) == 0) throw std::runtime_error("Unsupported format code.");
    std::vector<LaserPoint> points;
    ReadPointsInto(points, count, formatCode);
    return points;
}

void CIldaFileReader::ReadPointsInto(std::vector<LaserPoint>& points, int count, uint8_t formatCode)
{
    if (count <= 0) return;
    const size_t size = static_cast<size_t>(RecordSize(formatCode));
    const uint64_t wanted = uint64_t(count) * size;
    size_t got = 0;
    const uint8_t* records = TakeBytes(static_cast<size_t>(std::min<uint64_t>(wanted, BytesLeft())), got);
    const size_t whole = got == wanted ? size_t(count) : got / size;
    if (whole < static_cast<size_t>(count)) m_ended = true;  // cut short: the rest of the data is gone
    DecodeSection(records, whole, size_t(count), formatCode, points);
}

void CIldaFileReader::DecodeSection(const uint8_t* records, size_t whole, size_t count, uint8_t formatCode,
                                    std::vector<LaserPoint>& points)
{
    switch (formatCode) {
    case 0: DecodeRecords<0>(records, whole, count, points); break;
    case 1: DecodeRecords<1>(records, whole, count, points); break;
    case 4: DecodeRecords<4>(records, whole, count, points); break;
    default: DecodeRecords<5>(records, whole, count, points); break;
    }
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
        ReadPointsInto(frame.points, header.recordCount, header.formatCode);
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
    uint64_t pointBytes = 0;  // what the points of the frames read keep at most
    uint64_t reach = 0;       // the memory taken ahead lasts until the points keep this much
    // What the frames of the whole file keep, as the frames read and the sections after them
    // tell: those whose headers the bytes read hold, when the read stands at a section. Unless
    // the closing section is among them, what they tell is scaled to the file's size.
    struct Estimate {
        uint64_t frames = 0, pointBytes = 0;
        bool exact = false;
    };
    const auto estimate = [&](bool atSection) {
        const FramesAhead ahead = atSection ? CountFramesAhead(m_next, static_cast<size_t>(m_end - m_next)) : FramesAhead{};
        Estimate e{file.frames.size() + ahead.frames, pointBytes + ahead.bytes, ahead.last};
        const uint64_t counted = m_consumed + ahead.length;
        if (!e.exact && counted > 0 && counted < m_size) {
            const double scale = double(m_size) / double(counted);
            e.frames = static_cast<uint64_t>(double(e.frames) * scale);
            e.pointBytes = static_cast<uint64_t>(double(e.pointBytes) * scale);
        }
        return e;
    };
    // Before the first frame, when the list is full and when the points pass the memory taken
    // ahead. The list takes the frames the header promises, as far as the bytes left can hold
    // frames, or those estimated and a sixteenth more, whichever is more; a file of more than
    // 65535 frames cannot give its count. Past that it grows by a quarter at least, so that it
    // is copied seldom, and is cut at the end only when much longer than its frames. The frames'
    // memory is taken from the system ahead of them (TakeMemoryAhead): page by page as they are
    // first written, they cost a whole read several times the decoding. Where the system gives
    // huge pages it is address space that takes no memory until written, so that bytes that are
    // no frames after those read cost nothing; taken again when the points reach its end.
    const auto plan = [&](int32_t totalFrames, bool atSection) __attribute__((noinline, cold)) {
        const Estimate e = estimate(atSection);
        const uint64_t size = file.frames.size();
        uint64_t length = file.frames.capacity();
        if (size == length) {
            const uint64_t estimated = e.exact ? e.frames : e.frames + e.frames / 16;
            length = std::max(std::min(estimated, size + kMostFramesAhead), size + std::max<uint64_t>(size / 4, 1));
            if (size == 0 && totalFrames > 1)
                length = std::max(length, std::min<uint64_t>(uint64_t(totalFrames), 1 + BytesLeft() / kSmallestSection));
        }
        if (pointBytes >= reach) {
            const uint64_t points = e.pointBytes > pointBytes ? e.pointBytes - pointBytes : 0;  // still to come
            const uint64_t list = length > file.frames.capacity() ? HeapBytes(length * sizeof(LaserFrame)) : 0;
            const uint64_t taken = points + list >= kBytesAhead ? TakeMemoryAhead(static_cast<size_t>(std::min<uint64_t>(points + list, SIZE_MAX))) : 0;
            // Without memory taken, once the points pass what is still to come.
            const uint64_t lasts = taken > 0 ? taken - std::min(taken, list) : points;
            reach = pointBytes + std::max(lasts, kBytesAhead);
        }
        if (length > size) file.frames.reserve(static_cast<size_t>(length));
    };
    // The points of a new frame of count records; atSection: the read stands at its section.
    const auto newFrame = [&](int32_t count, int32_t totalFrames, bool atSection) -> std::vector<LaserPoint>& {
        file.pointCount = SaturatingAdd(file.pointCount, count);
        if (file.frames.size() == file.frames.capacity() || pointBytes >= reach) plan(totalFrames, atSection);
        pointBytes += SectionPointBytes(uint64_t(count));
        LaserFrame& frame = file.frames.emplace_back();
        frame.isEmpty = false;
        return frame.points;
    };
    // The sections of the first piece are counted before its frames are read.
    if (m_open && m_next == m_end) Refill();
    IldaHeader header;
    while (m_open && !m_failed && !m_ended) {
        // A frame section that the bytes read hold whole, as most are, is decoded where it lies.
        const size_t left = static_cast<size_t>(m_end - m_next);
        if (left >= 32 && std::memcmp(m_next, "ILDA", 4) == 0) {
            const uint8_t* p = m_next;
            const uint8_t format = p[7];
            const size_t count = UBE16(p + 24);
            const size_t bytes = 32 + count * static_cast<size_t>(RecordSize(format));  // 32: no points
            if (bytes > 32 && bytes <= left) {
                std::vector<LaserPoint>& points = newFrame(int32_t(count), UBE16(p + 28), true);
                m_next += bytes;
                m_consumed += bytes;
                DecodeSection(p + 32, count, count, format, points);
                ApplyColourTable(points, int32_t(count));
                continue;
            }
        }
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
        std::vector<LaserPoint>& points = newFrame(header.recordCount, header.totalFrames, false);
        ReadPointsInto(points, header.recordCount, header.formatCode);
        ApplyColourTable(points, header.recordCount);
    }
    Close();
    // A header may promise more frames than come: a list much longer than its frames is cut to
    // them, as cutting it copies the whole list.
    if (file.frames.capacity() - file.frames.size() > file.frames.size() / 8) file.frames.shrink_to_fit();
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
