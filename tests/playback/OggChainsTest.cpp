#include "playback/OggChains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/FileIo.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/OggPages.h"
#include "tests/support/ProcessReads.h"
#include "tests/support/TempDir.h"

using namespace ogg_pages;

namespace {

constexpr int64_t kMs = 1000000;

// A file in memory that counts the bytes read from it.
class MemoryBytes : public IOggBytes {
public:
    explicit MemoryBytes(const Bytes& bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override
    {
        EXPECT_LT(offset, m_bytes.size()) << "a read past the end";
        EXPECT_FALSE(out.empty()) << "a read of nothing";
        if (offset >= m_bytes.size()) return 0;
        const size_t n = std::min<size_t>(out.size(), m_bytes.size() - offset);
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        read += n;
        return n;
    }
    uint64_t read = 0;

private:
    const Bytes& m_bytes;
};

OggChainTimes Scan(const Bytes& bytes)
{
    MemoryBytes memory(bytes);
    return ScanOggChains(memory);
}

// A chain of one Vorbis stream at 44.1 kHz with pages pages of data, each of body bytes and
// 4410 granules (100 ms) on from the one before.
Bytes LongChain(uint32_t serial, int pages, size_t body)
{
    Bytes out = Joined({Page(kBegins, 0, serial, VorbisId(44100)), Page(0, 0, serial, Bytes(40, 0x03))});
    for (int i = 1; i <= pages; ++i) {
        const Bytes page = Page(i == pages ? kEnds : 0, int64_t{4410} * i, serial, Bytes(body, static_cast<uint8_t>(i)));
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

}  // namespace

// A chain lasts from its streams' first sound (a page's length before its first page of data
// ends) to their last; the next chain starts where it ends, whatever its own granules say. The
// file plays as long as its chains together.
TEST(OggChainsTest, TheChainsStartWhereTheChainsBeforeThemEnd)
{
    // Two streams of one chain: both begin before any data.
    const Bytes twoStreams = Joined({Page(kBegins, 0, 7, VorbisId(44100)), Page(kBegins, 0, 8, Bytes{'f', 'i', 's', 'h', 'e', 'a', 'd', 0}),
                                     Page(0, 22050, 7, Bytes(300, 1)), Page(0, 44100, 7, Bytes(300, 1)), Page(0, 0, 8, Bytes(10, 1)),
                                     Page(kEnds, 88200, 7, Bytes(300, 1))});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int64_t> starts;    // ns
        std::optional<int64_t> length;  // ns
    };
    const Case cases[] = {
        {"two Vorbis chains", Joined({Stream(1, VorbisId(44100), {22050, 44100, 66150}), Stream(2, VorbisId(44100), {4410, 8820})}),
         {1500 * kMs}, 1700 * kMs},
        {"one chain", Stream(1, VorbisId(44100), {22050, 44100, 66150}), {}, 1500 * kMs},
        // Opus counts its pre-skip in its granules; the second chain's sound starts 0.5 s into
        // its granules; FLAC and Speex carry their rates.
        {"Opus, Vorbis starting late, FLAC, Speex",
         Joined({Stream(1, OpusHead(312), {24312, 48312, 96312}), Stream(2, VorbisId(44100), {44100, 66150, 88200}),
                 Stream(3, FlacHeader(48000), {4800, 9600, 24000}), Stream(4, SpeexHeader(16000), {160, 320})}),
         {2000 * kMs, 3500 * kMs, 4000 * kMs}, 4020 * kMs},
        {"a chain of two streams, one of them untimed", Joined({twoStreams, Stream(9, VorbisId(48000), {480, 960})}), {2000 * kMs},
         2020 * kMs},
        {"a chain of nothing timed", Joined({Stream(1, VorbisId(44100), {44100}), Stream(2, Bytes{'f', 'i', 's', 'h', 'e', 'a', 'd', 0}, {10})}),
         {}, std::nullopt},
        {"a rate of 0", Joined({Stream(1, VorbisId(0), {44100}), Stream(2, VorbisId(44100), {44100})}), {}, std::nullopt},
        {"no Ogg at all", Bytes(500, 'x'), {}, std::nullopt},
        {"Ogg followed by other bytes", Joined({Stream(1, VorbisId(44100), {44100}), Stream(2, VorbisId(44100), {44100}), Bytes(40, 'x')}),
         {}, std::nullopt},
        {"a chain starting past any music's length", Joined({Stream(1, VorbisId(1), {INT64_MAX - 1}), Stream(2, VorbisId(1), {1})}), {},
         std::nullopt},
        {"granules that leap from the start to the end, less a pre-skip",
         Joined({Stream(1, OpusHead(65535), {1, INT64_MAX}), Stream(2, VorbisId(44100), {44100})}), {}, std::nullopt},
        {"nothing", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OggChainTimes times = Scan(c.file);
        EXPECT_EQ(times.starts, c.starts);
        EXPECT_EQ(times.lengthNs, c.length);
        EXPECT_FALSE(times.stopped);
    }
}

// Chains as an encoder writes them, each a Vorbis file from its first sample: each lasts as long
// as its sound decodes to, to the sample, however its pages are spaced. A short chain's first
// page holds most of its sound: taken for a page's length after the chain's start, it shortened
// the chain by a quarter of a second.
TEST(OggChainsTest, EncodedChainsLastAsLongAsTheyDecodeTo)
{
    TempDir dir;
    struct Case {
        std::vector<int> ms;
        std::vector<int> rates;
    };
    for (const Case& c : {Case{{600, 1000, 250}, {44100, 48000, 44100}}, Case{{15000, 15000}, {44100, 48000}},
                          Case{{1000, 300}, {48000, 48000}}}) {
        SCOPED_TRACE(::testing::Message() << c.ms.size() << " chains, the first of " << c.ms[0] << " ms");
        const auto path = dir.Path() / "chained.ogg";
        ASSERT_TRUE(WriteChainedOgg(path, c.ms, c.rates));
        std::vector<int64_t> starts;
        int64_t begin = 0;
        for (size_t i = 0; i < c.ms.size(); ++i) {
            if (i > 0) starts.push_back(begin);
            begin += c.ms[i] * kMs;
        }
        const OggChainTimes times = ScanOggChainsOfFile(path);
        EXPECT_EQ(times.starts, starts);
        EXPECT_EQ(times.lengthNs, begin);
        EXPECT_EQ(times.rates, std::vector<int64_t>(c.rates.begin(), c.rates.end()));
        ASSERT_EQ(times.firstPageEnds.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_GT(times.firstPageEnds[i], starts[i]) << "chain " << i + 1;
            EXPECT_LE(times.firstPageEnds[i], starts[i] + c.ms[i + 1] * kMs) << "chain " << i + 1;
        }
    }
}

// A Vorbis chain's start from its first packets of sound: blocks of 256 and 2048 samples, a
// packet decoding to a quarter of its block and of the one before (the first to nothing), so
// that the first page's packets below (long, long, short, short, long) decode to 1024 + 576 +
// 128 + 576 = 2304 samples before its granule. A stream cut from a longer one starts that far
// before its granule, one whose granule says less starts at 0, and headers that do not read
// leave the estimate from the pages' spacing.
TEST(OggChainsTest, AVorbisChainStartsWhereItsFirstPacketsTell)
{
    const auto chain = [](uint32_t serial, const Bytes& setup, int64_t firstGranule, bool emptyPage = false) {
        const std::vector<Bytes> sound{VorbisSound(1), VorbisSound(1), VorbisSound(0), VorbisSound(0), VorbisSound(1)};
        return Joined({Page(kBegins, 0, serial, VorbisId(48000, 8, 11)), emptyPage ? PageOfPackets(0, 0, serial, {}) : Bytes{},
                       PageOfPackets(0, 0, serial, {Bytes{0x03, 'v', 'o', 'r', 'b', 'i', 's'}, setup}),
                       PageOfPackets(0, firstGranule, serial, sound), Page(0, firstGranule + 48000, serial, Bytes(300, 0x3C)),
                       Page(kEnds, firstGranule + 96000, serial, Bytes(300, 0x3C))});
    };
    const Bytes modes = VorbisSetup({false, true});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int64_t> starts;
        int64_t length;
    };
    const Case cases[] = {
        {"from its first sample", Joined({chain(1, modes, 2304), chain(2, modes, 2304)}), {2048 * kMs}, 4096 * kMs},
        {"cut from a longer stream, 1 s in", Joined({chain(1, modes, 48000 + 2304), chain(2, modes, 2304)}), {2048 * kMs}, 4096 * kMs},
        // 97000 granules from its start to its end.
        {"a granule short of its packets", Joined({chain(1, modes, 1000), chain(2, modes, 2304)}), {2020833333}, 2020833333 + 2048 * kMs},
        // The pages' spacing: the second page 1 s after the first, which is taken to begin 1 s
        // before it, 48 ms into the stream: the chain lasts 3 s.
        {"modes that do not read", Joined({chain(1, Bytes(60, 0x01), 48000 + 2304), chain(2, modes, 2304)}), {3000 * kMs}, 5048 * kMs},
        // A page of no segments among the headers changes nothing.
        {"an empty page among the headers", Joined({chain(1, modes, 2304, true), chain(2, modes, 2304, true)}), {2048 * kMs}, 4096 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OggChainTimes times = Scan(c.file);
        EXPECT_EQ(times.starts, c.starts);
        EXPECT_EQ(times.lengthNs, c.length);
    }
}

// A file of more chains than any real one tells nothing, and is read in a bounded space.
TEST(OggChainsTest, AFileOfCountlessChainsTellsNothing)
{
    Bytes file;
    for (uint32_t serial = 0; serial < 5000; ++serial) {
        const Bytes chain = Joined({Page(kBegins, 0, serial, VorbisId(44100)), Page(kEnds, 441, serial, Bytes{1})});
        file.insert(file.end(), chain.begin(), chain.end());
    }
    const OggChainTimes times = Scan(file);
    EXPECT_TRUE(times.starts.empty());
    EXPECT_EQ(times.lengthNs, std::nullopt);
}

// Long chains of large pages, as music files are, and a file cut short in its last page: the
// chains and the length come from a small part of the bytes, page headers found by bisection.
TEST(OggChainsTest, TheChainsOfALargeFileAreFoundFromFewOfItsBytes)
{
    struct Case {
        const char* name;
        std::vector<int> pages;  // per chain, 100 ms each
        size_t body;
        size_t cut;  // bytes cut off the end
    };
    for (const Case& c : {Case{"three chains of 16 KB pages", {700, 300, 1}, 16000, 0}, Case{"one chain of 4 KB pages", {3000}, 4000, 0},
                          Case{"long and short chains in turn", {300, 2, 300, 2, 300, 2}, 16000, 0},
                          Case{"two chains, the last page cut short", {500, 400}, 16000, 7000}}) {
        SCOPED_TRACE(c.name);
        Bytes file;
        std::vector<int64_t> starts;
        int64_t begin = 0;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            if (i > 0) starts.push_back(begin);
            const int pages = c.pages[i] - (i + 1 == c.pages.size() && c.cut > 0 ? 1 : 0);
            begin += int64_t{pages} * 100 * kMs;
            const Bytes chain = LongChain(static_cast<uint32_t>(100 + i), c.pages[i], c.body);
            file.insert(file.end(), chain.begin(), chain.end());
        }
        file.resize(file.size() - c.cut);
        MemoryBytes memory(file);
        const OggChainTimes times = ScanOggChains(memory);
        EXPECT_EQ(times.starts, starts);
        EXPECT_EQ(times.lengthNs, begin);
        EXPECT_LT(memory.read, file.size() / 25) << "of " << file.size() << " bytes";
    }
}

// The scan stops as soon as it is told to, and says that it tells nothing for that reason.
TEST(OggChainsTest, AScanStopsWhenToldTo)
{
    const Bytes file = Joined({LongChain(1, 400, 16000), LongChain(2, 400, 16000)});
    MemoryBytes memory(file);
    std::vector<double> seen;
    const OggChainTimes times = ScanOggChains(memory, [&](double done) {
        seen.push_back(done);
        return seen.size() < 3;
    });
    EXPECT_TRUE(times.stopped);
    EXPECT_TRUE(times.starts.empty());
    EXPECT_EQ(times.lengthNs, std::nullopt);
    ASSERT_EQ(seen.size(), 3u) << "no progress after the stop";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// On a file, the scan reads page headers and skips the bodies: what the process reads is a
// small part of the file.
TEST(OggChainsTest, AFileIsScannedWithoutReadingItWhole)
{
    TempDir dir;
    const auto path = dir.Path() / "chained.ogg";
    const Bytes file = Joined({LongChain(1, 1200, 16000), LongChain(2, 600, 16000)});
    WriteFileAtomically(path, file);
    const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const uint64_t before = BytesReadByProcess();
    EXPECT_EQ(OggChainStarts(path, later), std::vector<int64_t>{1200 * 100 * kMs});
    const uint64_t read = BytesReadByProcess() - before;
    EXPECT_LT(read, file.size() / 25) << "of " << file.size() << " bytes";
    EXPECT_EQ(ScanOggChainsOfFile(path).lengthNs, 1800 * 100 * kMs);

    EXPECT_TRUE(OggChainStarts(path, std::chrono::steady_clock::now() - std::chrono::seconds(1)).empty());
    EXPECT_TRUE(OggChainStarts(dir.Path() / "missing.ogg", later).empty());
    EXPECT_TRUE(OggChainStarts(dir.Path(), later).empty());
}
