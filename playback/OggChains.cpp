#include "playback/OggChains.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "platform/FileIo.h"

namespace {

constexpr size_t kHeaderBytes = 27;
constexpr size_t kMostHeaderBytes = kHeaderBytes + 255;
constexpr uint64_t kMostPageBytes = kMostHeaderBytes + 255 * 255;
// Enough of a stream's first packet to tell its codec and rate.
constexpr size_t kIdentBytes = 64;
constexpr uint8_t kStartsStream = 0x02;
constexpr char kCapture[] = {'O', 'g', 'g', 'S', 0};  // a page's first bytes: capture pattern and version
// More chains or streams than any real file has, or a chain starting later than any music
// lasts (1000 h), is taken for data that is not a chained file: it tells nothing.
constexpr size_t kMostChains = 4096;
constexpr size_t kMostStreams = 64;
constexpr int64_t kLatestStart = int64_t{1000} * 3600 * 1000000000;
// A span that holds the start of a page wherever it begins among pages: longer than any page.
// Below twice that, a chain's end is found by walking the pages instead of bisecting.
constexpr uint64_t kPageSpan = kMostPageBytes + 1;
// What a search for a page reads at a time.
constexpr size_t kBlockBytes = 4096;
// A Vorbis header longer than any encoder writes (its setup header holds its codebooks) is taken
// for data that tells nothing of where the stream starts.
constexpr size_t kMostVorbisHeaderBytes = 1 << 20;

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

struct Page {
    uint64_t offset = 0;
    uint64_t length = 0;  // header, lacing and body
    size_t headerLength = 0;
    uint8_t type = 0;
    int64_t granule = 0;
    uint32_t serial = 0;
    uint64_t End() const { return offset + length; }
};

// A Vorbis stream's packets as its first pages carry them, until its first page that ends a
// packet of sound: how many granules those packets decode to, and so where the stream starts.
struct VorbisStart {
    int blockSizes[2] = {0, 0};        // short and long, from the identification header
    std::vector<bool> longModes;       // per mode, from the setup header
    int headers = 1;                   // header packets seen (the first is the identification)
    std::vector<uint8_t> packet;       // the packet that the page read last left unfinished
    int previous = 0;                  // the block size of the last packet of sound (0: none yet)
    int64_t granules = 0;              // what the packets of sound so far decode to
    bool failed = false;               // the packets tell nothing (the page spacing estimates instead)
    int64_t start = -1;                // the first granule that sounds, once known
};

struct Stream {
    int64_t rate = 0;    // granules per second (0: not timed)
    int64_t offset = 0;  // granules before the first that sounds (Opus pre-skip)
    int64_t first = -1, second = -1, last = -1;  // granules of its first, second and last pages of data
    std::optional<VorbisStart> vorbis;
};

struct Chain {
    std::map<uint32_t, Stream> streams;
    bool Has(uint32_t serial) const { return streams.contains(serial); }
};

// Bytes that are not a chained Ogg file (or that the scan does not take for one).
struct ScanNotChained {};
// The caller stopped the scan.
struct ScanStopped {};

class Scanner {
public:
    Scanner(IOggBytes& bytes, const OggScanProgress& progress) : m_bytes(bytes), m_size(bytes.Size()), m_progress(progress) {}

    OggChainTimes Run()
    {
        if (m_size == 0) return {};
        try {
            if (!HeaderAt(0)) return {};
            const Page last = LastPage();
            for (uint64_t at = 0; at <= last.offset;) {
                GoOn(at);
                if (m_chains.size() == kMostChains) return {};
                Chain& chain = m_chains.emplace_back();
                at = ReadStreamStarts(chain, at);
                const uint64_t end = ChainEnd(chain, at, last);
                ReadFirstPages(chain, at, end);
                ReadLastPages(chain, at, end);
                at = end;
            }
        } catch (const ScanNotChained&) {
            return {};
        } catch (const ScanStopped&) {
            OggChainTimes stopped;
            stopped.stopped = true;
            return stopped;
        }
        return Times();
    }

private:
    void GoOn(uint64_t at) const
    {
        if (m_progress && !m_progress(static_cast<double>(std::min(at, m_size)) / static_cast<double>(m_size))) throw ScanStopped{};
    }

    // Up to n bytes at offset, fewer only at the end of the file; when they are not at hand, a
    // read of ahead bytes (at least n, at most kBlockBytes) from offset on brings them.
    std::span<const uint8_t> Read(uint64_t offset, size_t n, size_t ahead)
    {
        if (offset >= m_size || n == 0) return {};
        n = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
        if (offset < m_blockAt || offset + n > m_blockAt + m_blockLength) {
            m_blockAt = offset;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n, ahead), m_size - offset));
            m_blockLength = m_bytes.ReadAt(offset, std::span<uint8_t>(m_block.data(), want));
        }
        const size_t from = static_cast<size_t>(offset - m_blockAt);
        return std::span<const uint8_t>(m_block.data() + from, std::min(n, m_blockLength - std::min(from, m_blockLength)));
    }

    // The whole page that starts at offset; none when no page starts there or it is cut short by
    // the end of the file.
    std::optional<Page> HeaderAt(uint64_t offset)
    {
        if (offset >= m_size || m_size - offset < kHeaderBytes) return std::nullopt;
        const std::span<const uint8_t> head = Read(offset, kHeaderBytes, kMostHeaderBytes);
        if (head.size() < kHeaderBytes || !Starts(head.data(), head.size(), kCapture, sizeof kCapture)) return std::nullopt;
        Page page;
        page.offset = offset;
        page.type = head[5];
        page.granule = Le64(head.data() + 6);
        page.serial = Le32(head.data() + 14);
        const size_t segments = head[26];
        page.headerLength = kHeaderBytes + segments;
        const std::span<const uint8_t> lacing = Read(offset + kHeaderBytes, segments, segments);
        if (lacing.size() < segments) return std::nullopt;
        uint64_t body = 0;
        for (const uint8_t n : lacing) body += n;
        page.length = page.headerLength + body;
        if (page.length > m_size - offset) return std::nullopt;
        return page;
    }

    // Whether the page is followed by the start of another (maybe cut short) or by the end of
    // the file: a capture pattern found by searching is taken for a page only then.
    bool Followed(const Page& page)
    {
        const uint64_t end = page.End();
        if (end == m_size) return true;
        const std::span<const uint8_t> next = Read(end, sizeof kCapture, kMostHeaderBytes);
        return std::memcmp(next.data(), kCapture, next.size()) == 0;
    }

    // The first page that starts in [from, limit).
    std::optional<Page> FindPage(uint64_t from, uint64_t limit)
    {
        limit = std::min(limit, m_size);
        std::array<uint8_t, kBlockBytes> block{};  // apart from m_block, which HeaderAt reads into
        for (uint64_t at = from; at < limit;) {
            const std::span<const uint8_t> read = Read(at, kBlockBytes, kBlockBytes);
            if (read.size() < sizeof kCapture) return std::nullopt;
            std::copy(read.begin(), read.end(), block.begin());
            for (size_t i = 0; i + sizeof kCapture <= read.size() && at + i < limit; ++i) {
                if (block[i] != 'O' || std::memcmp(block.data() + i, kCapture, sizeof kCapture) != 0) continue;
                if (std::optional<Page> page = HeaderAt(at + i); page && Followed(*page)) return page;
            }
            at += read.size() - (sizeof kCapture - 1);
        }
        return std::nullopt;
    }

    // The last whole page of the file: only a page cut short by the end may follow it.
    Page LastPage()
    {
        const uint64_t from = m_size > 2 * kPageSpan ? m_size - 2 * kPageSpan : 0;
        std::optional<Page> page = from == 0 ? HeaderAt(0) : FindPage(from, m_size);
        if (!page) throw ScanNotChained{};
        while (std::optional<Page> next = HeaderAt(page->End())) page = next;
        if (!Followed(*page)) throw ScanNotChained{};
        return *page;
    }

    // The pages that begin the chain's streams, from at (where the chain starts); where its
    // first other page starts.
    uint64_t ReadStreamStarts(Chain& chain, uint64_t at)
    {
        std::optional<Page> page = HeaderAt(at);
        if (!page || !(page->type & kStartsStream)) throw ScanNotChained{};
        for (; page && (page->type & kStartsStream); page = HeaderAt(at)) {
            if (chain.streams.size() == kMostStreams && !chain.Has(page->serial)) throw ScanNotChained{};
            Stream& stream = chain.streams[page->serial];
            stream = Stream{};
            Identify(stream, *page);
            at = page->End();
        }
        return at;
    }

    void Identify(Stream& stream, const Page& page)
    {
        const uint64_t bodyBytes = page.length - page.headerLength;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bodyBytes, kIdentBytes));
        const std::span<const uint8_t> body = Read(page.offset + page.headerLength, want, want);
        const uint8_t* p = body.data();
        const size_t n = body.size();
        if (n >= 16 && p[0] == 0x01 && Starts(p + 1, n - 1, "vorbis", 6)) {
            stream.rate = Le32(p + 12);
            if (n >= 29) {
                VorbisStart& vorbis = stream.vorbis.emplace();
                vorbis.blockSizes[0] = 1 << (p[28] & 0x0F);
                vorbis.blockSizes[1] = 1 << (p[28] >> 4);
            }
        } else if (n >= 12 && Starts(p, n, "OpusHead", 8)) {
            stream.rate = 48000;
            stream.offset = p[10] | p[11] << 8;
        } else if (n >= 40 && Starts(p, n, "Speex   ", 8)) {
            stream.rate = Le32(p + 36);
        } else if (n >= 30 && p[0] == 0x7F && Starts(p + 1, n - 1, "FLAC", 4) && Starts(p + 9, n - 9, "fLaC", 4)) {
            stream.rate = int64_t(p[27]) << 12 | int64_t(p[28]) << 4 | p[29] >> 4;
        }
    }

    // Notes the granule of a page of data of the chain; true when it times one of its streams.
    static bool Note(Chain& chain, const Page& page)
    {
        if (page.granule <= 0) return false;
        auto found = chain.streams.find(page.serial);
        if (found == chain.streams.end()) return false;
        Stream& stream = found->second;
        if (stream.first < 0)
            stream.first = page.granule;
        else if (stream.second < 0 && page.granule > stream.first)
            stream.second = page.granule;
        stream.last = std::max(stream.last, page.granule);
        return stream.rate > 0;
    }

    // Where the chain whose pages of data start at from ends: the start of the first page of a
    // stream it does not have (a later chain's), found by bisection, or the end of the file.
    uint64_t ChainEnd(const Chain& chain, uint64_t from, const Page& last)
    {
        if (from > last.offset || chain.Has(last.serial)) return last.End();
        // Every page before lo is the chain's; hi is the start of a later chain's page.
        uint64_t lo = from;
        uint64_t hi = last.offset;
        while (hi - lo > 2 * kPageSpan) {
            GoOn(lo);
            const std::optional<Page> page = FindPage(lo + (hi - lo) / 2, hi);
            if (!page) throw ScanNotChained{};
            if (chain.Has(page->serial))
                lo = page->End();
            else
                hi = page->offset;
        }
        for (uint64_t at = lo; at < hi;) {
            const std::optional<Page> page = HeaderAt(at);
            if (!page) throw ScanNotChained{};
            if (!chain.Has(page->serial)) return at;
            at = page->End();
        }
        return hi;
    }

    // The chain's first pages of data, until each timed stream has two of them and each Vorbis
    // stream's start is known.
    void ReadFirstPages(Chain& chain, uint64_t from, uint64_t end)
    {
        const auto timed = [&] {
            return std::all_of(chain.streams.begin(), chain.streams.end(), [](const auto& s) {
                const Stream& stream = s.second;
                const bool started = !stream.vorbis || stream.vorbis->failed || stream.vorbis->start >= 0;
                return stream.rate <= 0 || (stream.second >= 0 && started);
            });
        };
        for (uint64_t at = from; at < end && !timed();) {
            GoOn(at);
            const std::optional<Page> page = HeaderAt(at);
            if (!page) throw ScanNotChained{};
            auto found = chain.streams.find(page->serial);
            if (found != chain.streams.end() && found->second.vorbis) ReadVorbisPage(*found->second.vorbis, *page);
            Note(chain, *page);
            at = page->End();
        }
    }

    // A page of a Vorbis stream before its start is known: its packets, each header's and each
    // packet of sound's first byte.
    void ReadVorbisPage(VorbisStart& vorbis, const Page& page)
    {
        if (vorbis.failed || vorbis.start >= 0) return;
        const size_t segments = page.headerLength - kHeaderBytes;
        std::vector<uint8_t> bytes(page.length - kHeaderBytes);
        // A page of no segments holds nothing to read.
        if (!bytes.empty() && m_bytes.ReadAt(page.offset + kHeaderBytes, std::span<uint8_t>(bytes)) < bytes.size()) throw ScanNotChained{};
        size_t body = segments;
        for (size_t i = 0; i < segments; ++i) {
            const uint8_t lacing = bytes[i];
            // A packet of sound counts by its first byte only; a header is kept whole.
            if (vorbis.headers < 3 || vorbis.packet.empty()) vorbis.packet.insert(vorbis.packet.end(), bytes.begin() + body, bytes.begin() + body + lacing);
            body += lacing;
            if (vorbis.packet.size() > kMostVorbisHeaderBytes) {
                vorbis.failed = true;
                return;
            }
            if (lacing == 255) continue;
            PacketDone(vorbis);
            if (vorbis.failed) return;
        }
        // The first page that ends a packet of sound: its granule is where those packets end.
        if (vorbis.headers >= 3 && page.granule >= 0 && vorbis.previous > 0) vorbis.start = std::max<int64_t>(page.granule - vorbis.granules, 0);
    }

    static void PacketDone(VorbisStart& vorbis)
    {
        std::vector<uint8_t> packet;
        packet.swap(vorbis.packet);
        if (vorbis.headers < 3) {
            // The comment header, then the setup header, whose last fields are the modes.
            if (++vorbis.headers == 3 && !VorbisModes(packet, vorbis.longModes)) vorbis.failed = true;
            return;
        }
        if (packet.empty() || (packet[0] & 1) != 0) return;  // no sound
        const size_t modes = vorbis.longModes.size();
        int bits = 0;
        while ((size_t{1} << bits) < modes) ++bits;
        const size_t mode = (packet[0] >> 1) & ((1u << bits) - 1);
        if (mode >= modes) {
            vorbis.failed = true;
            return;
        }
        // A packet of sound decodes to a quarter of its block and of the block before it; the
        // first to nothing.
        const int size = vorbis.blockSizes[vorbis.longModes[mode] ? 1 : 0];
        if (vorbis.previous > 0) vorbis.granules += vorbis.previous / 4 + size / 4;
        vorbis.previous = size;
    }

    // The modes of a Vorbis setup header, read from its end: each mode is a block flag, a window
    // and a transform type (both 0) and a mapping number, after their count less one (6 bits);
    // a framing bit ends the header. The largest count that fits is taken. False: none fits.
    static bool VorbisModes(const std::vector<uint8_t>& setup, std::vector<bool>& longModes)
    {
        const auto bit = [&](int64_t at) { return (setup[static_cast<size_t>(at >> 3)] >> (at & 7)) & 1; };
        const auto bitsAt = [&](int64_t at, int count) {
            uint32_t value = 0;
            for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bit(at + i)) << i;
            return value;
        };
        int64_t framing = static_cast<int64_t>(setup.size()) * 8 - 1;
        while (framing >= 0 && !bit(framing)) --framing;
        constexpr int kModeBits = 41;
        for (int count = 64; count >= 1; --count) {
            const int64_t first = framing - int64_t{kModeBits} * count;
            if (first - 6 < 0) continue;
            if (bitsAt(first - 6, 6) != static_cast<uint32_t>(count - 1)) continue;
            bool fits = true;
            for (int m = 0; m < count && fits; ++m) {
                const int64_t at = first + int64_t{kModeBits} * m;
                fits = bitsAt(at + 1, 16) == 0 && bitsAt(at + 17, 16) == 0 && bitsAt(at + 33, 8) < 64;
            }
            if (!fits) continue;
            longModes.clear();
            for (int m = 0; m < count; ++m) longModes.push_back(bit(first + int64_t{kModeBits} * m) != 0);
            return true;
        }
        return false;
    }

    // The chain's last pages: from a span before its end, twice as long each time, until it
    // holds a page that times one of its streams (or reaches the chain's start).
    void ReadLastPages(Chain& chain, uint64_t from, uint64_t end)
    {
        for (uint64_t span = 2 * kPageSpan;; span *= 2) {
            GoOn(end);
            const uint64_t start = end - from > span ? end - span : from;
            std::optional<Page> page = start == from ? HeaderAt(from) : FindPage(start, end);
            bool timed = false;
            for (; page && page->offset < end; page = HeaderAt(page->End())) timed = Note(chain, *page) || timed;
            if (timed || start == from) return;
        }
    }

    OggChainTimes Times() const
    {
        OggChainTimes times;
        int64_t begin = 0;
        for (size_t i = 0; i < m_chains.size(); ++i) {
            if (i > 0) times.starts.push_back(begin);
            int64_t start = std::numeric_limits<int64_t>::max();
            int64_t end = -1;
            int64_t firstPageEnd = 0;
            int64_t rate = 0;
            for (const auto& [serial, s] : m_chains[i].streams) {
                if (s.rate <= 0 || s.last < 0) continue;
                // A Vorbis stream sounds from where its first packets of sound tell; another stream
                // from before its first page of data by about the length of a page. Before the
                // file's start is its start (and far enough from overflow to take the offset).
                const int64_t firstGranule = s.vorbis && !s.vorbis->failed && s.vorbis->start >= 0 ? s.vorbis->start
                                             : s.second > s.first                                   ? std::max<int64_t>(s.first - (s.second - s.first), 0)
                                                                                                    : 0;
                start = std::min(start, GranuleNs(firstGranule - s.offset, s.rate));
                end = std::max(end, GranuleNs(s.last - s.offset, s.rate));
                firstPageEnd = std::max(firstPageEnd, GranuleNs(s.first - s.offset, s.rate));
                rate = std::max(rate, s.rate);
            }
            if (end < 0) return {};  // a chain of nothing timed
            if (i > 0) times.firstPageEnds.push_back(begin + std::clamp<int64_t>(firstPageEnd - start, 0, end - start));
            times.rates.push_back(rate);
            begin += std::max<int64_t>(end - start, 0);
            if (begin > kLatestStart) return {};
        }
        if (m_chains.size() < 2) {
            times.starts.clear();
            times.firstPageEnds.clear();
            times.rates.clear();
        }
        times.lengthNs = begin;
        return times;
    }

    IOggBytes& m_bytes;
    const uint64_t m_size;
    const OggScanProgress& m_progress;
    std::vector<Chain> m_chains;
    std::array<uint8_t, kBlockBytes> m_block{};
    uint64_t m_blockAt = 0;
    size_t m_blockLength = 0;
};

class FileBytes final : public IOggBytes {
public:
    explicit FileBytes(const std::filesystem::path& path) : m_file(path) {}
    uint64_t Size() const override { return m_file.Size(); }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override { return m_file.ReadAt(offset, out.data(), out.size()); }

private:
    InputFile m_file;
};

}  // namespace

OggChainTimes ScanOggChains(IOggBytes& bytes, const OggScanProgress& progress) { return Scanner(bytes, progress).Run(); }

OggChainTimes ScanOggChainsOfFile(const std::filesystem::path& path, const OggScanProgress& progress)
{
    try {
        FileBytes bytes(path);
        return ScanOggChains(bytes, progress);
    } catch (const FileError&) {
        return {};
    }
}

std::vector<int64_t> OggChainStarts(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline)
{
    const OggChainTimes times = ScanOggChainsOfFile(path, [&](double) { return std::chrono::steady_clock::now() <= deadline; });
    return times.starts;
}
