#include "playback/MediaDurationProbe.h"

#include "playback/MediaPlayer.h"

std::optional<int32_t> CMediaDurationProbe::Probe(const std::filesystem::path& path)
{
    MediaPlayerSetup setup;
    setup.silent = true;
    CMFPlayer player(setup);
    if (!player.Open(path, false, m_limit)) return std::nullopt;
    return player.DurationMs();
}
