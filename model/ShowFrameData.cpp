#include "model/ShowFrameData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "core/IldaFile.h"
#include "model/ShowFile.h"
#include "platform/Saturate.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPointBytes = 7;
constexpr size_t kSpoolChunk = size_t(1) << 20;  // frame bytes gathered before a spool write

[[noreturn]] void PastEnd() { throw std::overflow_error("Attempted to read past end of stream."); }
[[noreturn]] void DoesNotMatch()
{
    throw std::runtime_error("The show frame file does not match the show's devices. Compile the show again.");
}

// Reads the decompressed content field by field; every read past the end is PastEnd.
class ContentCursor {
public:
    explicit ContentCursor(const ChunkedBytes& content) : m_content(content) {}

    uint64_t Position() const { return m_pos; }
    uint64_t Remaining() const { return m_content.Size() - m_pos; }

    int32_t I32()
    {
        uint8_t b[4];
        Read(b, 4);
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    void Read(uint8_t* out, size_t n)
    {
        if (!m_content.Copy(m_pos, out, n)) PastEnd();
        m_pos += n;
    }
    // A count of at least `least` records of recordBytes each, checked against the bytes left
    // before anything is made of it. A compile never writes fewer.
    size_t Count(uint64_t recordBytes, int32_t least)
    {
        const int32_t count = I32();
        if (count < least) DoesNotMatch();
        if (static_cast<uint64_t>(count) > Remaining() / recordBytes) PastEnd();
        return static_cast<size_t>(count);
    }

private:
    const ChunkedBytes& m_content;
    uint64_t m_pos = 0;
};

// The grids a show frame file's times lie on: the exact frame grid, or the single-precision
// one that files compiled before it was exact hold. Either loads; a file keeps to one.
enum class GridKind { Exact, Float };

int64_t GridTime(GridKind kind, const FrameGrid& grid, int64_t frame)
{
    // Times at the end of the int32 range are where no frame of a show lies.
    const int64_t time = kind == GridKind::Exact ? grid.TimeOf(frame) : FloatGridTimeOfFrame(frame, grid.Rate());
    return time >= INT32_MAX ? INT64_MAX : time;
}

// One grid's times walked forward, each query from the frame the last one found.
class GridWalk {
public:
    GridWalk(GridKind kind, const FrameGrid& grid) : m_kind(kind), m_grid(grid) {}

    // The first grid time at or after t (not before the last one found).
    int64_t AtOrAfter(int64_t t)
    {
        if (Time(m_frame) >= t) return Time(m_frame);
        if (m_kind == GridKind::Exact) {
            m_frame = std::max(m_frame, m_grid.FirstFrameFrom(t));
            return Time(m_frame);
        }
        int64_t below = m_frame;  // Time(below) < t <= Time(below + step) once the steps end
        int64_t step = 1;
        while (Time(below + step) < t) {
            below += step;
            step *= 2;
        }
        int64_t above = below + step;
        while (above - below > 1) {
            const int64_t middle = below + (above - below) / 2;
            (Time(middle) < t ? below : above) = middle;
        }
        m_frame = above;
        return Time(above);
    }

private:
    int64_t Time(int64_t frame) const { return GridTime(m_kind, m_grid, frame); }

    GridKind m_kind;
    const FrameGrid& m_grid;
    int64_t m_frame = 0;
};

// The times of one device's events as a compile stores them: its value at 0 and then at each
// change, so strictly rising times, none after the show's end (on the grid: see TimesOnGrid).
class EventTimes {
public:
    explicit EventTimes(int64_t showEnd) : m_showEnd(showEnd) {}

    void Check(int32_t time)
    {
        if (m_last < 0 ? time != 0 : time <= m_last) DoesNotMatch();
        if (time > m_showEnd) DoesNotMatch();
        m_last = time;
    }

private:
    int64_t m_showEnd;
    int64_t m_last = -1;
};

inline LaserPoint DecodePoint(const uint8_t* p)
{
    LaserPoint point;
    point.x = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
    point.y = static_cast<int16_t>(uint16_t(p[2] | p[3] << 8));
    point.colour = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16;
    return point;
}

}  // namespace

float ShowFramePeriod(int32_t frameRate)
{
    if (frameRate <= 0) throw std::invalid_argument("Invalid frame rate.");
    return 1000.0f / static_cast<float>(frameRate);
}

FrameGrid ShowFrameGrid(int32_t frameRate)
{
    ShowFramePeriod(frameRate);
    return FrameGrid(frameRate);
}

int32_t FloatGridTimeOfFrame(int64_t frameNumber, int32_t frameRate)
{
    return TruncSaturate<int32_t>(std::roundf(static_cast<float>(frameNumber) * ShowFramePeriod(frameRate)));
}

int32_t ShowIndexTime(const FrameGrid& grid, int64_t frameNumber)
{
    return static_cast<int32_t>(std::clamp<int64_t>(grid.TimeOf(frameNumber), INT32_MIN, INT32_MAX));
}

CShowFrameData::CShowFrameData(const std::wstring& path, int32_t frameRate, int32_t durationMs, int32_t projectorCount,
                               int32_t ttlDeviceCount, const std::vector<int32_t>& channelCounts)
    : m_grid(ShowFrameGrid(frameRate))
{
    try {
        m_content = ReadCompressedFileChunked(path, kMaxShowFrameFileBytes);
    } catch (const std::runtime_error& e) {
        // The show file opened: the message must say that it is this file that did not.
        throw std::runtime_error(std::string(e.what()) + "\r\n" + WideToUtf8(path));
    }
    Parse(durationMs, projectorCount, ttlDeviceCount, channelCounts);
}

CShowFrameData::CShowFrameData(ChunkedBytes content, int32_t frameRate, int32_t durationMs, int32_t projectorCount,
                               int32_t ttlDeviceCount, const std::vector<int32_t>& channelCounts)
    : m_content(std::move(content)), m_grid(ShowFrameGrid(frameRate))
{
    Parse(durationMs, projectorCount, ttlDeviceCount, channelCounts);
}

void CShowFrameData::Parse(int32_t durationMs, int32_t projectorCount, int32_t ttlDeviceCount, const std::vector<int32_t>& channelCounts)
{
    if (projectorCount < 0 || ttlDeviceCount < 0) throw std::invalid_argument("Invalid device count.");
    for (int32_t channels : channelCounts)
        if (channels < 0) throw std::invalid_argument("Invalid device count.");

    // Device counts other than those of the compile shift every section after the first that
    // differs: each is read from bytes of another. A file is therefore held to what a compile
    // writes; whatever lands where, the sections then fail to line up.
    // A length of 0 is not known (the player takes the media's).
    const int64_t showEnd = durationMs > 0 ? durationMs : INT32_MAX;
    ContentCursor in(m_content);
    ttlEvents.resize(static_cast<size_t>(ttlDeviceCount));
    for (auto& events : ttlEvents) {
        const size_t count = in.Count(8, 1);
        EventTimes times(showEnd);
        for (size_t i = 0; i < count; ++i) {
            ShowTtlEvent event;
            event.timeMs = in.I32();
            event.value = in.I32();
            times.Check(event.timeMs);
            events.push_back(event);
        }
    }
    dmxEvents.resize(channelCounts.size());
    for (size_t device = 0; device < channelCounts.size(); ++device) {
        const size_t channels = static_cast<size_t>(channelCounts[device]);
        auto& events = dmxEvents[device];
        const size_t count = in.Count(4 + uint64_t(channels), 1);
        EventTimes times(showEnd);
        for (size_t i = 0; i < count; ++i) {
            ShowDmxEvent event;
            event.timeMs = in.I32();
            times.Check(event.timeMs);
            event.values.resize(channels);
            in.Read(event.values.data(), channels);
            events.push_back(std::move(event));
        }
    }

    // Every projector has a frame at every grid time from 0 to the show's end; a show compiled
    // with no length (its length now perhaps the media's) has frame 0 alone. A show converted
    // from an older version has one projector, no devices and as many frames as its old file
    // held, whatever its length.
    const bool converted = projectorCount == 1 && ttlDeviceCount == 0 && channelCounts.empty();
    m_index.resize(static_cast<size_t>(projectorCount));
    for (auto& index : m_index) {
        index.resize(in.Count(8, 0));
        for (auto& [time, offset] : index) {
            time = in.I32();
            offset = in.I32();
        }
        const auto& first = m_index.front();
        if (&index != &first) {
            if (index.size() != first.size()) DoesNotMatch();
            for (size_t i = 0; i < index.size(); ++i)
                if (index[i].first != first[i].first) DoesNotMatch();
            continue;
        }
        if (index.empty() && !converted) DoesNotMatch();
    }
    // Events lie on the frames.
    if (!m_index.empty()) {
        const int64_t lastFrame = m_index.front().empty() ? -1 : m_index.front().back().first;
        for (const auto& events : ttlEvents)
            if (events.back().timeMs > lastFrame) DoesNotMatch();
        for (const auto& events : dmxEvents)
            if (events.back().timeMs > lastFrame) DoesNotMatch();
    }
    if (!TimesOnGrid(false, showEnd, converted)) {
        if (!TimesOnGrid(true, showEnd, converted)) DoesNotMatch();
        m_floatGrid = true;
    }
    m_dataStart = in.Position();
    CheckFrameLayout();
}

bool CShowFrameData::TimesOnGrid(bool floatGrid, int64_t showEnd, bool converted) const
{
    const GridKind kind = floatGrid ? GridKind::Float : GridKind::Exact;
    const auto onGrid = [&](const auto& events) {
        GridWalk grid(kind, m_grid);
        for (const auto& event : events)
            if (grid.AtOrAfter(event.timeMs) != event.timeMs) return false;
        return true;
    };
    for (const auto& events : ttlEvents)
        if (!onGrid(events)) return false;
    for (const auto& events : dmxEvents)
        if (!onGrid(events)) return false;
    if (m_index.empty()) return true;

    // The other projectors' times are the first's.
    const auto& index = m_index.front();
    GridWalk grid(kind, m_grid);
    int64_t next = 0;
    for (const auto& entry : index) {
        if (entry.first != next || (!converted && entry.first > showEnd)) return false;
        next = grid.AtOrAfter(int64_t(entry.first) + 1);
    }
    const bool frameZeroAlone = index.size() == 1;
    return converted || frameZeroAlone || next > showEnd;
}

void CShowFrameData::CheckFrameLayout() const
{
    // Whole records from the start of the frame data to the end of the content, each named by
    // index entries of one projector and every entry naming one of them. A projector's entries
    // may share a record (a writer may store a repeated frame once) and name records in any
    // order. A record holds a point at least: a compile stores an empty frame as one dark point.
    std::vector<std::pair<int32_t, size_t>> named;  // (offset, projector)
    for (size_t p = 0; p < m_index.size(); ++p)
        for (const auto& entry : m_index[p]) named.emplace_back(entry.second, p);
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    for (size_t i = 1; i < named.size(); ++i)
        if (named[i].first == named[i - 1].first) DoesNotMatch();

    const uint64_t size = m_content.Size();
    uint64_t at = m_dataStart;
    auto next = named.begin();
    while (at < size) {
        if (next == named.end() || next->first < 0 || static_cast<uint64_t>(next->first) != at - m_dataStart) DoesNotMatch();
        ++next;
        uint8_t count[2];
        if (!m_content.Copy(at, count, 2)) DoesNotMatch();
        const uint64_t points = uint64_t(count[0]) | uint64_t(count[1]) << 8;
        if (points == 0) DoesNotMatch();
        at += 2 + points * kPointBytes;
    }
    if (at != size || next != named.end()) DoesNotMatch();
}

bool CShowFrameData::DecodeRecord(int32_t offset, LaserFrame& frame) const
{
    frame.points.clear();
    frame.isEmpty = true;
    const uint64_t at = m_dataStart + static_cast<uint64_t>(offset);
    uint8_t count[2];
    if (offset < 0 || !m_content.Copy(at, count, 2)) return false;
    const size_t n = size_t(count[0]) | size_t(count[1]) << 8;
    if (n == 0) return true;
    if (!m_content.Contains(at + 2, uint64_t(n) * kPointBytes)) return false;

    const std::span<const uint8_t> bytes = m_content.Span(at + 2, n * kPointBytes);
    uint8_t first[kPointBytes];
    m_content.Copy(at + 2, first, kPointBytes);
    const bool doubled = DecodePoint(first).colour == 0;
    frame.points.resize(n + (doubled ? 1 : 0));
    LaserPoint* out = frame.points.data();
    if (doubled) *out++ = DecodePoint(first);
    if (!bytes.empty()) {
        for (size_t i = 0; i < n; ++i) out[i] = DecodePoint(bytes.data() + i * kPointBytes);
    } else {
        // The record runs over from one piece of the content into the next.
        uint8_t point[kPointBytes];
        for (size_t i = 0; i < n; ++i) {
            m_content.Copy(at + 2 + i * kPointBytes, point, kPointBytes);
            out[i] = DecodePoint(point);
        }
    }
    frame.isEmpty = false;
    return true;
}

bool CShowFrameData::GetFrameAt(int32_t timeMs, int32_t projectorIndex, LaserFrame& frame) const
{
    frame.points.clear();
    frame.isEmpty = true;
    if (projectorIndex < 0 || static_cast<size_t>(projectorIndex) >= m_index.size()) return false;
    const auto& index = m_index[static_cast<size_t>(projectorIndex)];
    const auto find = [&](int32_t key) -> const std::pair<int32_t, int32_t>* {
        const auto it = std::lower_bound(index.begin(), index.end(), key, [](const auto& e, int32_t k) { return e.first < k; });
        return it != index.end() && it->first == key ? &*it : nullptr;
    };
    // The exact time first; then by frame number: a time on the exact grid need not equal the
    // index time of a file compiled on the single-precision grid once shows run long, but it
    // is the time of the same frame.
    const auto* entry = find(timeMs);
    if (!entry) {
        const int64_t frameNumber = m_grid.NearestFrame(timeMs);
        entry = find(m_floatGrid ? FloatGridTimeOfFrame(frameNumber, m_grid.Rate()) : ShowIndexTime(m_grid, frameNumber));
    }
    if (!entry) return false;
    return DecodeRecord(entry->second, frame);
}

LaserFrame CShowFrameData::GetFrameAt(int32_t timeMs, int32_t projectorIndex) const
{
    LaserFrame frame;
    GetFrameAt(timeMs, projectorIndex, frame);
    return frame;
}

int32_t WriteShowFrameRecord(ByteWriter& out, const LaserFrame& frame)
{
    const size_t n = frame.points.size();
    if (n > 0xFFFF) throw std::length_error("A frame of more than 65535 points cannot be stored in a show.");
    if (n == 0) {
        out.U16LE(1);
        for (size_t i = 0; i < kPointBytes; ++i) out.U8(0);
        return 9;
    }
    out.U16LE(static_cast<uint16_t>(n));
    for (const LaserPoint& p : frame.points) {
        out.I16LE(p.x);
        out.I16LE(p.y);
        out.U8(static_cast<uint8_t>(p.colour));
        out.U8(static_cast<uint8_t>(p.colour >> 8));
        out.U8(static_cast<uint8_t>(p.colour >> 16));
    }
    return static_cast<int32_t>(2 + kPointBytes * n);
}

CShowFrameFileWriter::CShowFrameFileWriter(int32_t frameRate, int32_t projectorCount, int32_t ttlDeviceCount,
                                           std::vector<int32_t> dmxChannelCounts)
    : m_grid(ShowFrameGrid(frameRate)), m_channelCounts(std::move(dmxChannelCounts))
{
    if (projectorCount < 0 || ttlDeviceCount < 0) throw std::invalid_argument("Invalid device count.");
    for (int32_t channels : m_channelCounts)
        if (channels < 0) throw std::invalid_argument("Invalid device count.");
    m_index.resize(static_cast<size_t>(projectorCount));
    m_ttl.resize(static_cast<size_t>(ttlDeviceCount));
    m_dmx.resize(m_channelCounts.size());
}

CShowFrameFileWriter::~CShowFrameFileWriter()
{
    if (!m_spool) return;
    m_spool.reset();
    std::error_code ec;
    fs::remove(PathFromWide(m_spoolPath), ec);
}

void CShowFrameFileWriter::SpoolFramesTo(const std::wstring& path)
{
    if (m_spool || m_frames.Size() != 0) throw std::logic_error("Frames are spooled from the first one on.");
    try {
        m_spool = std::make_unique<OutputFile>(PathFromWide(path));
    } catch (const FileError&) {
        throw std::runtime_error("Unable to open file.");
    }
    m_spoolPath = path;
}

void CShowFrameFileWriter::AddFrame(int32_t projectorIndex, int64_t frameNumber, const LaserFrame& frame)
{
    auto& index = m_index.at(static_cast<size_t>(projectorIndex));
    const uint64_t offset = m_spooled + m_frames.Size();
    if (offset > static_cast<uint64_t>(INT32_MAX)) throw std::length_error("The show is too large for a show frame file.");
    WriteShowFrameRecord(m_frames, frame);
    index.emplace_back(ShowIndexTime(m_grid, frameNumber), static_cast<int32_t>(offset));
    if (m_spool && m_frames.Size() >= kSpoolChunk) {
        try {
            m_spool->Write(m_frames.Data());
        } catch (const FileError& e) {
            throw std::runtime_error(std::string("Unable to write file: ") + e.what());
        }
        m_spooled += m_frames.Size();
        m_frames.Clear();
    }
}

void CShowFrameFileWriter::AddTtlEvent(int32_t deviceIndex, int32_t timeMs, int32_t value)
{
    m_ttl.at(static_cast<size_t>(deviceIndex)).push_back({timeMs, value});
}

void CShowFrameFileWriter::AddDmxEvent(int32_t deviceIndex, int32_t timeMs, std::span<const uint8_t> values)
{
    const size_t device = static_cast<size_t>(deviceIndex);
    if (values.size() != static_cast<size_t>(m_channelCounts.at(device)))
        throw std::invalid_argument("A DMX event needs one value per channel of its device.");
    m_dmx[device].push_back({timeMs, std::vector<uint8_t>(values.begin(), values.end())});
}

std::vector<uint8_t> CShowFrameFileWriter::Sections() const
{
    const auto byTime = [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; };
    ByteWriter out;
    for (auto events : m_ttl) {
        std::stable_sort(events.begin(), events.end(), byTime);
        out.I32LE(static_cast<int32_t>(events.size()));
        for (const ShowTtlEvent& e : events) {
            out.I32LE(e.timeMs);
            out.I32LE(e.value);
        }
    }
    for (const auto& unsorted : m_dmx) {
        std::vector<const ShowDmxEvent*> events;
        for (const ShowDmxEvent& e : unsorted) events.push_back(&e);
        std::stable_sort(events.begin(), events.end(), [](const auto* a, const auto* b) { return a->timeMs < b->timeMs; });
        out.I32LE(static_cast<int32_t>(events.size()));
        for (const ShowDmxEvent* e : events) {
            out.I32LE(e->timeMs);
            out.Bytes(e->values);
        }
    }
    for (const auto& added : m_index) {
        std::map<int32_t, int32_t> index;
        for (const auto& [time, offset] : added) index.insert_or_assign(time, offset);
        out.I32LE(static_cast<int32_t>(index.size()));
        for (const auto& [time, offset] : index) {
            out.I32LE(time);
            out.I32LE(offset);
        }
    }
    return out.Take();
}

bool CShowFrameFileWriter::ForEachFramePiece(const std::function<bool(std::span<const uint8_t>)>& take) const
{
    if (m_spooled > 0) {
        std::ifstream spool(PathFromWide(m_spoolPath), std::ios::binary);
        std::vector<uint8_t> piece(kSpoolChunk);
        uint64_t left = m_spooled;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            spool.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(n));
            if (static_cast<size_t>(spool.gcount()) != n) throw std::runtime_error("Unable to read the spooled frames.");
            if (!take(std::span<const uint8_t>(piece.data(), n))) return false;
            left -= n;
        }
    }
    const std::vector<uint8_t>& frames = m_frames.Data();
    for (size_t offset = 0; offset < frames.size(); offset += kSpoolChunk)
        if (!take(std::span<const uint8_t>(frames).subspan(offset, std::min(kSpoolChunk, frames.size() - offset)))) return false;
    return true;
}

std::vector<uint8_t> CShowFrameFileWriter::Content() const
{
    std::vector<uint8_t> out = Sections();
    out.reserve(out.size() + m_spooled + m_frames.Size());
    ForEachFramePiece([&](std::span<const uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    return out;
}

void CShowFrameFileWriter::Save(const std::wstring& path) const { Save(path, nullptr); }

bool CShowFrameFileWriter::Save(const std::wstring& path, const std::function<bool(uint64_t done, uint64_t total)>& progress) const
{
    // Piece by piece: the frame data is never copied whole.
    CompressedFileWriter file(path);
    file.Write(Sections());
    const uint64_t total = m_spooled + m_frames.Size();
    uint64_t done = 0;
    const bool whole = ForEachFramePiece([&](std::span<const uint8_t> piece) {
        file.Write(piece);
        done += piece.size();
        return !progress || progress(done, total);
    });
    if (!whole) return false;
    file.Commit();
    return true;
}

void WriteShowFrameFile(const std::wstring& path, const std::vector<LaserFrame>& frames, int32_t frameRate)
{
    CShowFrameFileWriter writer(frameRate, 1, 0, {});
    const FrameGrid grid(frameRate);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The last frame of a time is the one the index keeps; the others are not stored.
        const int64_t n = static_cast<int64_t>(i);
        if (i + 1 < frames.size() && ShowIndexTime(grid, n + 1) == ShowIndexTime(grid, n)) continue;
        writer.AddFrame(0, n, frames[i]);
    }
    writer.Save(path);
}

void ConvertOldShowFrameFile(const std::wstring& frameFilePath, int32_t frameRate)
{
    ShowFramePeriod(frameRate);
    std::vector<LaserFrame> frames;
    {
        CIldaFileReader reader;
        reader.Open(frameFilePath, true);
        while (!reader.AtEnd()) {
            std::vector<LaserFrame> batch = reader.ReadFrames();
            for (LaserFrame& frame : batch) frames.push_back(std::move(frame));
        }
        reader.Close();
    }
    const fs::path path = PathFromWide(frameFilePath);
    fs::path old = path;
    old.replace_extension("old");
    fs::copy_file(path, old, fs::copy_options::overwrite_existing);
    WriteShowFrameFile(frameFilePath, frames, frameRate);
}

std::vector<int32_t> ShowDmxChannelCounts(const std::vector<CDmxDeviceConfiguration>& devices, const DmxFolders& folders)
{
    std::vector<int32_t> channelCounts;
    for (const CDmxDeviceConfiguration& device : devices) {
        std::optional<fs::path> found;
        for (const fs::path& folder : {folders.builtIn, folders.user}) {
            const auto path = DmxDeviceDefPath(folder, device.id);
            std::error_code ec;
            if (path && fs::is_regular_file(*path, ec)) {
                found = path;
                break;
            }
        }
        if (!found) throw std::runtime_error("Unable to find the DMX device definition " + WideToUtf8(device.id) + ".");
        channelCounts.push_back(static_cast<int32_t>(ReadDmxDeviceDef(PathToWide(*found)).channels.size()));
    }
    return channelCounts;
}

std::unique_ptr<CShowFrameData> LoadShowFrameData(const CShowFile& show, const DmxFolders& folders)
{
    ShowFramePeriod(show.frameRate);
    const std::vector<int32_t> channelCounts = ShowDmxChannelCounts(show.DmxDeviceConfigurations, folders);
    return std::make_unique<CShowFrameData>(ShowFrameFilePath(show), show.frameRate, show.duration,
                                            static_cast<int32_t>(show.ProjectorNames.size()),
                                            static_cast<int32_t>(show.TtlDeviceConfigurations.size()), channelCounts);
}
