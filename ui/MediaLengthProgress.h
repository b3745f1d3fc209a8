// The media duration probe of the windows: the length is found on a worker thread
// (FindMediaLength, so that the player that opens the file next takes it from there) while the
// window's thread goes on: every window paints and answers, none takes input until the length
// is known. When that takes more than a moment, a modal progress window (CMediaLengthDlg)
// shows how far the search got, with Cancel. There is no time limit: the user cancels. UI
// thread only; the worker has ended when Probe returns.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "model/MediaDurationProbe.h"
#include "platform/Clock.h"
#include "playback/MediaLength.h"

class wxWindow;

// Finds a file's length on the worker thread (FindMediaLength; tests pass their own).
using MediaLengthFinder = std::function<MediaLengthResult(const std::filesystem::path&, MediaLengthSearch&)>;

class CMediaLengthProgress : public IMediaDurationProbe {
public:
    static constexpr std::chrono::milliseconds kMoment{400};

    // parent owns the progress window (null: the window active when it shows); finder finds the
    // length (empty: FindMediaLength); the moment is counted on clock.
    explicit CMediaLengthProgress(wxWindow* parent = nullptr, MediaLengthFinder finder = {}, IClock& clock = SteadyClock());

    std::optional<int32_t> Probe(const std::filesystem::path& path) override;
    std::wstring FailureText() const override;
    bool Cancelled() const override { return m_result.failure == MediaLengthFailure::Cancelled; }
    void Copied(const std::filesystem::path& from, const std::filesystem::path& to) override { RememberCopiedMediaLength(from, to); }

    // What the last Probe found, or why it found nothing.
    const MediaLengthResult& Result() const { return m_result; }

private:
    // Runs the window's events until done() holds or the moment since start has passed; true
    // when done.
    bool WaitAMoment(const std::function<bool()>& done, IClock::TimePoint start);

    wxWindow* m_parent = nullptr;
    MediaLengthFinder m_finder;
    IClock& m_clock;
    MediaLengthResult m_result;
};
