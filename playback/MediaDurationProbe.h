// The media duration probe of the program: opens the file in a silent media player without
// position tracking (no thread, fake sinks), reads its duration and closes it again, waiting at
// most the given limit for the file to open. Any thread.
#pragma once

#include <chrono>

#include "model/MediaDurationProbe.h"

class CMediaDurationProbe : public IMediaDurationProbe {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{5000};

    explicit CMediaDurationProbe(std::chrono::milliseconds limit = kDefaultLimit) : m_limit(limit) {}
    std::optional<int32_t> Probe(const std::filesystem::path& path) override;
    std::wstring FailureText() const override { return m_failure; }

private:
    std::chrono::milliseconds m_limit;
    std::wstring m_failure;
};
