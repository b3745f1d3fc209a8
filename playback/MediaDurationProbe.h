// The media duration probe of the program where no window waits on it: finds the file's length
// (FindMediaLength, so that a player opening the file next does not read it again) within the
// media player's time limit, the one limit every open of a media file has. Any thread.
#pragma once

#include <chrono>

#include "model/MediaDurationProbe.h"
#include "playback/MediaPlayer.h"

class CMediaDurationProbe : public IMediaDurationProbe {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit = CMFPlayer::kDefaultOpenLimit;

    explicit CMediaDurationProbe(std::chrono::milliseconds limit = kDefaultLimit) : m_limit(limit) {}
    std::optional<int32_t> Probe(const std::filesystem::path& path) override;
    std::wstring FailureText() const override { return m_failure; }

private:
    std::chrono::milliseconds m_limit;
    std::wstring m_failure;
};
