// Where the chains of an Ogg file begin in its time: a chained file (files or streams joined one
// after another, each chain with streams of its own) plays its chains in turn, each starting
// where the one before ended, as GStreamer's Ogg demuxer counts them: a chain lasts from the
// earliest start of its streams to the latest end. Only page headers and the first packet of
// each stream are read. Streams of sound are timed (Vorbis, Opus, Speex, FLAC); a chain without
// one of them, or data that is not Ogg, tells nothing. The scan is fed the file's bytes in
// order, in pieces of any size, and asked at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

class OggChainScan {
public:
    // The next bytes of the file.
    void Add(std::span<const uint8_t> bytes);
    // The starts of the chains after the first, in ns of the file's time, in order; empty for
    // a file of one chain and for one whose chains cannot all be timed or that is not Ogg.
    std::vector<int64_t> ChainStarts() const;

private:
    struct Stream {
        int64_t rate = 0;    // granules per second (0: not timed)
        int64_t offset = 0;  // granules before the first that sounds (Opus pre-skip)
        int64_t first = -1, second = -1, last = -1;  // granules of its first, second and last pages of data
    };
    struct Chain {
        std::map<uint32_t, Stream> streams;
    };
    void Page();
    void Identify(Stream& stream) const;

    bool m_broken = false;
    std::vector<Chain> m_chains;
    bool m_lastWasStart = false;  // the page before began a stream
    // The page being read: its header, its segment table, the start of its body, and how much
    // of its body is still to skip.
    std::vector<uint8_t> m_page;
    size_t m_need = 27;
    enum class Part { Header, Segments, Body, Skip } m_part = Part::Header;
    uint64_t m_skip = 0;
};

// The chain starts of a file (see OggChainScan), reading it whole; empty when it cannot be read
// or is not read to its end by deadline.
std::vector<int64_t> OggChainStarts(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline);
