/*
 * Runs a length search and reports whole milliseconds, keeping the failure text for FailureText.
 */
#include "playback/MediaDurationProbe.h"

#include <limits>

#include "platform/Text.h"
#include "playback/MediaLength.h"

std::optional<int32_t> CMediaDurationProbe::Probe(const std::filesystem::path& path)
{
    MediaLengthSearch search(m_limit);
    const MediaLengthResult found = FindMediaLength(path, search);
    if (!found.length) {
        m_failure = Utf8ToWide(found.text);
        return std::nullopt;
    }
    const int64_t ms = std::min<int64_t>(found.length->durationNs / 1000000, std::numeric_limits<int32_t>::max());
    // Under one millisecond rounds down to 0 (999999 ns), which is still returned but with a text.
    m_failure = ms == 0 ? L"The file plays for no time." : L"";
    return static_cast<int32_t>(ms);
}
