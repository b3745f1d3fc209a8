#include "playback/OggChains.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/FileIo.h"

namespace {

constexpr size_t kHeaderBytes = 27;
// Enough of a stream's first packet to tell its codec and rate.
constexpr size_t kIdentBytes = 64;
constexpr uint8_t kStartsStream = 0x02;
// More chains or streams than any real file has, or a chain starting later than any music
// lasts (1000 h), is taken for data that is not a chained file: it tells nothing.
constexpr size_t kMostChains = 4096;
constexpr size_t kMostStreams = 64;
constexpr int64_t kLatestStart = int64_t{1000} * 3600 * 1000000000;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int64_t Le64(const uint8_t* p) { return static_cast<int64_t>(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32); }

bool Starts(const uint8_t* p, size_t n, const char* text, size_t length) { return n >= length && std::memcmp(p, text, length) == 0; }

// granules / rate in ns; 0 for what lies before the start, just past kLatestStart for what lies
// after it (so that sums of a few stay far from overflow).
int64_t GranuleNs(int64_t granules, int64_t rate)
{
    if (granules <= 0 || rate <= 0) return 0;
    constexpr int64_t kNs = 1000000000;
    const int64_t whole = granules / rate;
    if (whole > kLatestStart / kNs) return kLatestStart + 1;
    // rate < 2^32: the remainder's ns fit.
    return whole * kNs + (granules % rate) * kNs / rate;
}

}  // namespace

void OggChainScan::Add(std::span<const uint8_t> bytes)
{
    while (!bytes.empty() && !m_broken) {
        if (m_part == Part::Skip) {
            const uint64_t n = std::min<uint64_t>(m_skip, bytes.size());
            m_skip -= n;
            bytes = bytes.subspan(static_cast<size_t>(n));
            if (m_skip == 0) Page();
            continue;
        }
        const size_t n = std::min(m_need, bytes.size());
        m_page.insert(m_page.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        m_need -= n;
        bytes = bytes.subspan(n);
        if (m_need > 0) continue;
        if (m_part == Part::Header) {
            if (!Starts(m_page.data(), m_page.size(), "OggS", 4) || m_page[4] != 0) {
                m_broken = true;
                return;
            }
            m_part = Part::Segments;
            m_need = m_page[26];
            if (m_need == 0) {
                m_part = Part::Skip;
                m_skip = 0;
                Page();
            }
        } else if (m_part == Part::Segments) {
            uint64_t body = 0;
            for (size_t i = kHeaderBytes; i < m_page.size(); ++i) body += m_page[i];
            // A stream's first page holds its identification: the start of it is kept.
            const uint64_t kept = (m_page[5] & kStartsStream) ? std::min<uint64_t>(body, kIdentBytes) : 0;
            m_part = kept > 0 ? Part::Body : Part::Skip;
            m_need = static_cast<size_t>(kept);
            m_skip = body - kept;
            if (kept == 0 && m_skip == 0) Page();
        } else {
            m_part = Part::Skip;
            if (m_skip == 0) Page();
        }
    }
}

void OggChainScan::Page()
{
    const uint8_t type = m_page[5];
    const int64_t granule = Le64(m_page.data() + 6);
    const uint32_t serial = Le32(m_page.data() + 14);
    if (type & kStartsStream) {
        // Streams that begin after a page of data begin a new chain.
        if (!m_lastWasStart || m_chains.empty()) {
            if (m_chains.size() == kMostChains) {
                m_broken = true;
                return;
            }
            m_chains.emplace_back();
        }
        auto& streams = m_chains.back().streams;
        if (streams.size() == kMostStreams && !streams.contains(serial)) {
            m_broken = true;
            return;
        }
        Stream& stream = streams[serial];
        stream = Stream{};
        Identify(stream);
        m_lastWasStart = true;
    } else {
        m_lastWasStart = false;
        if (!m_chains.empty() && granule > 0) {
            auto found = m_chains.back().streams.find(serial);
            if (found != m_chains.back().streams.end()) {
                Stream& stream = found->second;
                if (stream.first < 0)
                    stream.first = granule;
                else if (stream.second < 0 && granule > stream.first)
                    stream.second = granule;
                stream.last = std::max(stream.last, granule);
            }
        }
    }
    m_page.clear();
    m_part = Part::Header;
    m_need = kHeaderBytes;
}

void OggChainScan::Identify(Stream& stream) const
{
    const size_t segments = m_page[26];
    const size_t at = kHeaderBytes + segments;
    const uint8_t* p = m_page.data() + at;
    const size_t n = m_page.size() > at ? m_page.size() - at : 0;
    if (n >= 16 && p[0] == 0x01 && Starts(p + 1, n - 1, "vorbis", 6)) {
        stream.rate = Le32(p + 12);
    } else if (n >= 12 && Starts(p, n, "OpusHead", 8)) {
        stream.rate = 48000;
        stream.offset = p[10] | p[11] << 8;
    } else if (n >= 40 && Starts(p, n, "Speex   ", 8)) {
        stream.rate = Le32(p + 36);
    } else if (n >= 30 && p[0] == 0x7F && Starts(p + 1, n - 1, "FLAC", 4) && Starts(p + 9, n - 9, "fLaC", 4)) {
        stream.rate = int64_t(p[27]) << 12 | int64_t(p[28]) << 4 | p[29] >> 4;
    }
}

std::vector<int64_t> OggChainScan::ChainStarts() const
{
    if (m_broken || m_chains.size() < 2) return {};
    std::vector<int64_t> starts;
    int64_t begin = 0;
    for (size_t i = 0; i < m_chains.size(); ++i) {
        if (i > 0) starts.push_back(begin);
        int64_t start = std::numeric_limits<int64_t>::max();
        int64_t end = -1;
        for (const auto& [serial, s] : m_chains[i].streams) {
            if (s.rate <= 0 || s.last < 0) continue;
            // A stream sounds from before its first page of data by about the length of a page.
            // Before the file's start is its start (and far enough from overflow to take the offset).
            const int64_t firstGranule = s.second > s.first ? std::max<int64_t>(s.first - (s.second - s.first), 0) : 0;
            start = std::min(start, GranuleNs(firstGranule - s.offset, s.rate));
            end = std::max(end, GranuleNs(s.last - s.offset, s.rate));
        }
        if (end < 0) return {};  // a chain of nothing timed
        begin += std::max<int64_t>(end - start, 0);
        if (begin > kLatestStart) return {};
    }
    return starts;
}

std::vector<int64_t> OggChainStarts(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline)
{
    try {
        InputFile file(path);
        OggChainScan scan;
        std::array<uint8_t, 1 << 16> block{};
        for (;;) {
            const size_t n = file.Read(block.data(), block.size());
            if (n == 0) break;
            scan.Add(std::span<const uint8_t>(block.data(), n));
            if (std::chrono::steady_clock::now() > deadline) return {};
        }
        return scan.ChainStarts();
    } catch (const FileError&) {
        return {};
    }
}
