#include "ui/MediaLengthProgress.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/Text.h"
#include "ui/MediaLengthDlg.h"

namespace {

constexpr int kMomentTickMs = 20;

// A glance the window's thread waits for the worker before it runs events meanwhile: a length
// found before, or one its streams tell at once, comes without a loop of events in between.
constexpr std::chrono::milliseconds kGlance{50};

// What the worker hands to the window's thread.
class SearchOutcome {
public:
    bool Done() const
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    bool WaitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_set.wait_for(lock, limit, [this] { return m_done; });
    }
    void Set(MediaLengthResult result)
    {
        {
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_done = true;
        }
        m_set.notify_all();
    }
    MediaLengthResult Take()
    {
        std::lock_guard lock(m_mutex);
        return std::move(m_result);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_set;
    bool m_done = false;
    MediaLengthResult m_result;
};

}  // namespace

CMediaLengthProgress::CMediaLengthProgress(wxWindow* parent, MediaLengthFinder finder, IClock& clock)
    : m_parent(parent), m_finder(finder ? std::move(finder) : MediaLengthFinder(&FindMediaLength)), m_clock(clock)
{
}

std::optional<int32_t> CMediaLengthProgress::Probe(const std::filesystem::path& path)
{
    const IClock::TimePoint start = m_clock.Now();
    MediaLengthSearch search;
    SearchOutcome outcome;
    std::thread worker([&] {
        MediaLengthResult result;
        try {
            result = m_finder(path, search);
        } catch (const std::exception& e) {
            LogError("Finding the length of " + PathToUtf8(path) + " failed: " + e.what());
            result = MediaLengthResult{std::nullopt, MediaLengthFailure::CannotPlay, e.what()};
        }
        outcome.Set(std::move(result));
    });
    // Whatever happens on the window's thread, the worker ends before what it uses goes.
    struct Joined {
        std::thread& worker;
        MediaLengthSearch& search;
        ~Joined()
        {
            if (!worker.joinable()) return;
            search.Cancel();
            worker.join();
        }
    } joined{worker, search};

    const auto done = [&] { return outcome.Done(); };
    if (!outcome.WaitFor(kGlance) && !WaitAMoment(done, start)) {
        wxWindow* parent = m_parent ? m_parent : wxGetTopLevelParent(wxWindow::FindFocus());
        CMediaLengthDlg dialog(parent, PathToWide(path.filename()), search, done);
        dialog.ShowModal();
    }
    worker.join();
    m_result = outcome.Take();
    if (!m_result.length) return std::nullopt;
    return static_cast<int32_t>(std::min<int64_t>(m_result.length->durationNs / 1000000, std::numeric_limits<int32_t>::max()));
}

std::wstring CMediaLengthProgress::FailureText() const
{
    if (m_result.length) return m_result.length->durationNs < 1000000 ? L"The file plays for no time." : L"";
    return Utf8ToWide(m_result.text);
}

bool CMediaLengthProgress::WaitAMoment(const std::function<bool()>& done, IClock::TimePoint start)
{
    if (done()) return true;
    // The windows paint and their timers run; clicks and keys wait like under a modal dialog.
    wxWindowDisabler disabled;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || m_clock.Now() - start >= kMoment) loop.Exit();
    });
    timer.Start(kMomentTickMs);
    loop.Run();
    timer.Stop();
    return done();
}
