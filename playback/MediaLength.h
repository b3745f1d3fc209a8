// How long a media file plays, found once per file: what a search found is kept with the file's
// stamp, and the media player that opens the same unchanged file next takes it from there
// instead of reading the file again. A search prerolls the file in a silent pipeline (so that
// GStreamer is known to play it) and takes the length its streams tell; a chained Ogg file's is
// the sum of its chains (read from its page headers, see OggChains), and a file whose streams
// tell none (an MP3 of frames only, with no Xing or Info header) is parsed to its end. A search
// runs on any thread, within its time limit or without one, and another thread may cancel it
// and read how far it got.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

struct MediaLength {
    int64_t durationNs = 0;
    std::vector<int64_t> oggChainStarts;  // ns: where the later chains of a chained Ogg file start
    std::vector<int64_t> oggFirstPageEnds;  // ns: where those chains' first pages of sound end
    std::vector<int64_t> oggChainRates;     // Hz: each chain's highest rate of sound
};

enum class MediaLengthFailure {
    None,
    CannotPlay,  // the file cannot be opened or GStreamer cannot play it; the text says why
    NoLength,    // GStreamer read the file and still cannot tell how long it plays
    OutOfTime,   // the time limit ran out before the length was found
    Cancelled,   // the search was cancelled
};

struct MediaLengthResult {
    std::optional<MediaLength> length;
    MediaLengthFailure failure = MediaLengthFailure::None;
    std::string text;  // why there is no length, for the user to read; empty with a length
};

// One search as the thread that runs it and the threads that watch it share it. Every member
// is safe from any thread.
class MediaLengthSearch {
public:
    // Without a limit the search runs until it is done or cancelled. The limit counts on clock
    // from now.
    explicit MediaLengthSearch(std::optional<std::chrono::milliseconds> limit = std::nullopt, IClock& clock = SteadyClock());

    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }
    // How much of the file a read of it has passed, 0 to 1; -1 before one started.
    double Progress() const { return m_progress.load(); }

    // For the search: where the read of the file is, and whether the search is to stop.
    void SetProgress(double done) { m_progress.store(done); }
    bool OutOfTime() const { return m_limit && m_clock.Now() >= m_deadline; }
    std::optional<std::chrono::milliseconds> Limit() const { return m_limit; }

private:
    IClock& m_clock;
    const std::optional<std::chrono::milliseconds> m_limit;
    const IClock::TimePoint m_deadline;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_progress{-1.0};
};

// The length of the file: the one found before when the file has not changed since, else found
// now (see above).
MediaLengthResult FindMediaLength(const std::filesystem::path& path, MediaLengthSearch& search);

// For a player that prerolled the file itself: its length, from what its pipeline told when
// prerolled (toldNs, negative for nothing) unless it was found before, or the Ogg chains and the
// parse to the end tell better.
MediaLengthResult MediaLengthOfPrerolled(const std::filesystem::path& path, int64_t toldNs, MediaLengthSearch& search);

// to was just copied from from, byte for byte: it plays as long as was found for from.
void RememberCopiedMediaLength(const std::filesystem::path& from, const std::filesystem::path& to);

// Texts of the failures that are not GStreamer's own.
inline constexpr char kNoLengthText[] = "GStreamer cannot tell how long the file plays.";
inline constexpr char kLengthCancelledText[] = "Finding how long the file plays was cancelled.";
// "The file did not open within N seconds." while prerolling, "How long the file plays was
// not found within N seconds." afterwards.
std::string OutOfTimeText(bool opened, std::chrono::milliseconds limit);
