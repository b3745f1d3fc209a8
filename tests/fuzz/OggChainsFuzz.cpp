// Any bytes as a media file read for its Ogg chains: every read lies inside the file, the scan
// ends, and what it tells holds together (chain starts in order, never before 0 and before the
// file's end).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "playback/OggChains.h"

namespace {

class FuzzBytes : public IOggBytes {
public:
    explicit FuzzBytes(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override
    {
        if (offset >= m_bytes.size() || out.empty()) std::abort();
        const size_t n = std::min<size_t>(out.size(), m_bytes.size() - offset);
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        return n;
    }

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes bytes(std::span<const uint8_t>(data, size));
    const OggChainTimes times = ScanOggChains(bytes);
    if (times.stopped) std::abort();
    if (!times.starts.empty() && !times.lengthNs) std::abort();
    int64_t last = 0;
    for (const int64_t start : times.starts) {
        if (start < last || start > *times.lengthNs) std::abort();
        last = start;
    }
    if (times.lengthNs && *times.lengthNs < 0) std::abort();
    return 0;
}
