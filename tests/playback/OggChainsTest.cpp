#include "playback/OggChains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/FileIo.h"
#include "tests/support/OggPages.h"
#include "tests/support/TempDir.h"

using namespace ogg_pages;

namespace {

constexpr int64_t kMs = 1000000;

// The chain starts found in bytes fed whole, one byte at a time and in pieces of 7.
std::vector<std::vector<int64_t>> ScanInPieces(const Bytes& bytes)
{
    std::vector<std::vector<int64_t>> found;
    for (const size_t piece : {bytes.size(), size_t{1}, size_t{7}}) {
        OggChainScan scan;
        for (size_t at = 0; at < bytes.size(); at += piece)
            scan.Add(std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        found.push_back(scan.ChainStarts());
    }
    return found;
}

}  // namespace

// A chain lasts from its streams' first sound (a page's length before its first page of data
// ends) to their last; the next chain starts where it ends, whatever its own granules say.
TEST(OggChainsTest, TheChainsStartWhereTheChainsBeforeThemEnd)
{
    // Two streams of one chain: both begin before any data.
    const Bytes twoStreams = Joined({Page(kBegins, 0, 7, VorbisId(44100)), Page(kBegins, 0, 8, Bytes{'f', 'i', 's', 'h', 'e', 'a', 'd', 0}),
                                     Page(0, 22050, 7, Bytes(300, 1)), Page(0, 44100, 7, Bytes(300, 1)), Page(0, 0, 8, Bytes(10, 1)),
                                     Page(kEnds, 88200, 7, Bytes(300, 1))});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int64_t> starts;  // ns
    };
    const Case cases[] = {
        {"two Vorbis chains", Joined({Stream(1, VorbisId(44100), {22050, 44100, 66150}), Stream(2, VorbisId(44100), {4410, 8820})}), {1500 * kMs}},
        {"one chain", Stream(1, VorbisId(44100), {22050, 44100, 66150}), {}},
        // Opus counts its pre-skip in its granules; the second chain's sound starts 0.5 s into
        // its granules; FLAC and Speex carry their rates.
        {"Opus, Vorbis starting late, FLAC, Speex",
         Joined({Stream(1, OpusHead(312), {24312, 48312, 96312}), Stream(2, VorbisId(44100), {44100, 66150, 88200}),
                 Stream(3, FlacHeader(48000), {4800, 9600, 24000}), Stream(4, SpeexHeader(16000), {160, 320})}),
         {2000 * kMs, 3500 * kMs, 4000 * kMs}},
        {"a chain of two streams, one of them untimed", Joined({twoStreams, Stream(9, VorbisId(48000), {480, 960})}), {2000 * kMs}},
        {"a chain of nothing timed", Joined({Stream(1, VorbisId(44100), {44100}), Stream(2, Bytes{'f', 'i', 's', 'h', 'e', 'a', 'd', 0}, {10})}), {}},
        {"a rate of 0", Joined({Stream(1, VorbisId(0), {44100}), Stream(2, VorbisId(44100), {44100})}), {}},
        {"no Ogg at all", Bytes(500, 'x'), {}},
        {"Ogg followed by other bytes", Joined({Stream(1, VorbisId(44100), {44100}), Stream(2, VorbisId(44100), {44100}), Bytes(40, 'x')}), {}},
        {"a chain starting past any music's length", Joined({Stream(1, VorbisId(1), {INT64_MAX - 1}), Stream(2, VorbisId(1), {1})}), {}},
        {"granules that leap from the start to the end, less a pre-skip",
         Joined({Stream(1, OpusHead(65535), {1, INT64_MAX}), Stream(2, VorbisId(44100), {44100})}), {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& found : ScanInPieces(c.file)) EXPECT_EQ(found, c.starts);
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
    OggChainScan scan;
    scan.Add(file);
    EXPECT_TRUE(scan.ChainStarts().empty());
}

TEST(OggChainsTest, AFileIsReadWholeUnlessItCannotBeOrTakesTooLong)
{
    TempDir dir;
    const auto path = dir.Path() / "chained.ogg";
    const Bytes file = Joined({Stream(1, VorbisId(44100), {22050, 44100, 66150}), Stream(2, VorbisId(44100), {4410, 8820})});
    WriteFileAtomically(path, file);
    const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_EQ(OggChainStarts(path, later), std::vector<int64_t>{1500 * kMs});
    EXPECT_TRUE(OggChainStarts(path, std::chrono::steady_clock::now() - std::chrono::seconds(1)).empty());
    EXPECT_TRUE(OggChainStarts(dir.Path() / "missing.ogg", later).empty());
    EXPECT_TRUE(OggChainStarts(dir.Path(), later).empty());
}
