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

// When the worker has ended, for the window's thread to wait on.
class WorkDone {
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
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_set.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_set;
    bool m_done = false;
};

// Runs the window's events until done() holds or the moment since start has passed on clock;
// true when done.
bool WaitAMoment(const std::function<bool()>& done, IClock& clock, IClock::TimePoint start)
{
    if (done()) return true;
    // The windows paint and their timers run; clicks and keys wait like under a modal dialog.
    wxWindowDisabler disabled;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || clock.Now() - start >= CMediaLengthProgress::kMoment) loop.Exit();
    });
    timer.Start(kMomentTickMs);
    loop.Run();
    timer.Stop();
    return done();
}

}  // namespace

void RunWithMediaProgress(wxWindow* parent, const std::wstring& text, const char* name, MediaLengthSearch& search,
                          const std::function<void()>& work, IClock& clock)
{
    const IClock::TimePoint start = clock.Now();
    WorkDone workDone;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        workDone.Set();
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

    const auto done = [&] { return workDone.Done(); };
    if (!workDone.WaitFor(kGlance) && !WaitAMoment(done, clock, start)) {
        wxWindow* owner = parent ? parent : wxGetTopLevelParent(wxWindow::FindFocus());
        CMediaLengthDlg dialog(owner, text, search, done, name);
        dialog.ShowModal();
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

CMediaLengthProgress::CMediaLengthProgress(wxWindow* parent, MediaLengthFinder finder, IClock& clock)
    : m_parent(parent), m_finder(finder ? std::move(finder) : MediaLengthFinder(&FindMediaLength)), m_clock(clock)
{
}

std::optional<int32_t> CMediaLengthProgress::Probe(const std::filesystem::path& path)
{
    MediaLengthSearch search;
    MediaLengthResult result;
    RunWithMediaProgress(m_parent, L"Finding how long \"" + PathToWide(path.filename()) + L"\" plays...", CMediaLengthDlg::kName, search,
                         [&] {
                             try {
                                 result = m_finder(path, search);
                             } catch (const std::exception& e) {
                                 LogError("Finding the length of " + PathToUtf8(path) + " failed: " + e.what());
                                 result = MediaLengthResult{std::nullopt, MediaLengthFailure::CannotPlay, e.what()};
                             }
                         },
                         m_clock);
    m_result = std::move(result);
    if (!m_result.length) return std::nullopt;
    return static_cast<int32_t>(std::min<int64_t>(m_result.length->durationNs / 1000000, std::numeric_limits<int32_t>::max()));
}

std::wstring CMediaLengthProgress::FailureText() const
{
    if (m_result.length) return m_result.length->durationNs < 1000000 ? L"The file plays for no time." : L"";
    return Utf8ToWide(m_result.text);
}
