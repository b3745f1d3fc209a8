#include "playback/MediaDurationProbe.h"

#include "playback/MediaPlayer.h"

std::optional<int32_t> CMediaDurationProbe::Probe(const std::filesystem::path& path)
{
    MediaPlayerSetup setup;
    setup.silent = true;
    CMFPlayer player(setup);
    if (!player.Open(path, false, m_limit)) {
        m_failure = player.OpenErrorText();
        return std::nullopt;
    }
    m_failure = player.DurationMs() == 0 ? L"The file plays for no time." : L"";
    return player.DurationMs();
}
