// Where the chains of an Ogg file begin in its time, and how long the whole file plays: a
// chained file (files or streams joined one after another, each chain with streams of its own)
// plays its chains in turn, each starting where the one before ended, as GStreamer's Ogg
// demuxer counts them: a chain lasts from the earliest start of its streams to the latest end.
// Only what is needed is read, as the demuxer reads it: page headers found by bisection on the
// streams' serial numbers, the first pages of each chain with the first packet of each stream,
// and the pages just before each chain's end; page bodies are skipped but for a Vorbis stream's
// first pages, whose packets tell where it starts. Streams of sound are
// timed (Vorbis, Opus, Speex, FLAC); a chain without one of them, or data that is not Ogg, tells
// nothing. Any thread; one scan per thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The bytes of a file, read at any offset. Throws on a failed read.
class IOggBytes {
public:
    virtual ~IOggBytes() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to out.size() bytes at offset (within Size), fewer only at the end.
    virtual size_t ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

struct OggChainTimes {
    // The starts of the chains after the first, in ns of the file's time, in order; empty for a
    // file of one chain and for one whose chains cannot all be timed or that is not Ogg.
    std::vector<int64_t> starts;
    // For each of those chains, where its first pages of sound end in the file's time (ns; the
    // latest of its streams'): a seek to the page before a position finds none of the chain's
    // before then.
    std::vector<int64_t> firstPageEnds;
    // Each chain's highest rate of sound (Hz), the first chain's too; empty when starts is.
    std::vector<int64_t> rates;
    // How long the whole file plays, in ns; none when the chains cannot all be timed.
    std::optional<int64_t> lengthNs;
    // The scan was told to stop before it was done: it tells nothing.
    bool stopped = false;
};

// Called between reads with the share of the file passed (0 to 1); false stops the scan.
using OggScanProgress = std::function<bool(double done)>;

OggChainTimes ScanOggChains(IOggBytes& bytes, const OggScanProgress& progress = {});

// The chains of a file (see ScanOggChains); nothing when it cannot be read.
OggChainTimes ScanOggChainsOfFile(const std::filesystem::path& path, const OggScanProgress& progress = {});

// The chain starts of a file; empty when it cannot be read or is not scanned by deadline.
std::vector<int64_t> OggChainStarts(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline);
