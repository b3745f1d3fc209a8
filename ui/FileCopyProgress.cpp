#include "ui/FileCopyProgress.h"

#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/Text.h"
#include "ui/FileCopyDlg.h"

namespace {

constexpr int kCopyMomentTickMs = 20;

// A glance the window's thread waits for the worker before it runs events meanwhile: a small
// file is copied without a loop of events in between.
constexpr std::chrono::milliseconds kCopyGlance{50};

// What the worker hands to the window's thread.
class CopyOutcome {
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
    void Set(bool copied, std::exception_ptr error)
    {
        {
            std::lock_guard lock(m_mutex);
            m_copied = copied;
            m_error = std::move(error);
            m_done = true;
        }
        m_set.notify_all();
    }
    // The copy's result, or its failure thrown again.
    bool Take()
    {
        std::lock_guard lock(m_mutex);
        if (m_error) std::rethrow_exception(m_error);
        return m_copied;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_set;
    bool m_done = false;
    bool m_copied = false;
    std::exception_ptr m_error;
};

}  // namespace

CFileCopyProgress::CFileCopyProgress(wxWindow* parent, FileCopyFunction copy, IClock& clock)
    : m_parent(parent),
      m_copy(copy ? std::move(copy)
                  : FileCopyFunction([](const std::filesystem::path& s, const std::filesystem::path& t, const FileCopyStep& step) {
                        return CopyFileReplacing(s, t, step);
                    })),
      m_clock(clock)
{
}

bool CFileCopyProgress::Copy(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const IClock::TimePoint start = m_clock.Now();
    FileCopyWatch watch;
    CopyOutcome outcome;
    std::thread worker([&] {
        bool copied = false;
        std::exception_ptr error;
        try {
            copied = m_copy(source, target, [&watch](uint64_t done, uint64_t total) { return watch.Step(done, total); });
        } catch (const std::exception& e) {
            LogWarning("Copying " + PathToUtf8(source) + " to " + PathToUtf8(target) + " failed: " + e.what());
            error = std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
        outcome.Set(copied, std::move(error));
    });
    // Whatever happens on the window's thread, the worker ends before what it uses goes.
    struct Joined {
        std::thread& worker;
        FileCopyWatch& watch;
        ~Joined()
        {
            if (!worker.joinable()) return;
            watch.Cancel();
            worker.join();
        }
    } joined{worker, watch};

    const auto done = [&] { return outcome.Done(); };
    if (!outcome.WaitFor(kCopyGlance) && !WaitAMoment(done, start)) {
        wxWindow* parent = m_parent ? m_parent : wxGetTopLevelParent(wxWindow::FindFocus());
        CFileCopyDlg dialog(parent, PathToWide(source.filename()), watch, done);
        dialog.ShowModal();
    }
    worker.join();
    return outcome.Take();
}

bool CFileCopyProgress::WaitAMoment(const std::function<bool()>& done, IClock::TimePoint start)
{
    if (done()) return true;
    // The windows paint and their timers run; clicks and keys wait like under a modal dialog.
    wxWindowDisabler disabled;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || m_clock.Now() - start >= kMoment) loop.Exit();
    });
    timer.Start(kCopyMomentTickMs);
    loop.Run();
    timer.Stop();
    return done();
}
