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
#include "ui/WorkProgress.h"

class wxWindow;

// Runs work on a worker thread while the window's thread goes on as Probe's does; after the
// moment, the progress window named name (CMediaLengthDlg) shows text, the search's progress and
// Cancel, which cancels search. Returns once work has ended; an exception it threw passes on.
// UI thread only.
void RunWithMediaProgress(wxWindow* parent, const std::wstring& text, const char* name, MediaLengthSearch& search,
                          const std::function<void()>& work, IClock& clock = SteadyClock());

// Finds a file's length on the worker thread (FindMediaLength; tests pass their own).
using MediaLengthFinder = std::function<MediaLengthResult(const std::filesystem::path&, MediaLengthSearch&)>;

class CMediaLengthProgress : public IMediaDurationProbe {
public:
    static constexpr std::chrono::milliseconds kMoment = kWorkProgressMoment;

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
    wxWindow* m_parent = nullptr;
    MediaLengthFinder m_finder;
    IClock& m_clock;
    MediaLengthResult m_result;
};
