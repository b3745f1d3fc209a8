// Any bytes as a media file read for its Ogg chains, whole and in pieces of the size the first
// byte gives: the same answer either way, chain starts in order and never before 0.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "playback/OggChains.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 61;
    const std::span<const uint8_t> file(data + 1, size - 1);
    OggChainScan whole;
    whole.Add(file);
    OggChainScan pieces;
    for (size_t at = 0; at < file.size(); at += piece) pieces.Add(file.subspan(at, std::min(piece, file.size() - at)));
    const auto starts = whole.ChainStarts();
    if (pieces.ChainStarts() != starts) std::abort();
    int64_t last = 0;
    for (const int64_t start : starts) {
        if (start < last) std::abort();
        last = start;
    }
    return 0;
}
