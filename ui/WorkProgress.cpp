#include "ui/WorkProgress.h"

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Log.h"

namespace {

constexpr int kWorkDialogTickMs = 50;
constexpr int kWorkMomentTickMs = 20;
// Work that ends at once (a small picture, a refusal) comes back without a loop of events.
constexpr std::chrono::milliseconds kWorkGlance{50};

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

// Runs the windows' events until done() holds or the moment since start has passed; true when
// done.
bool WaitAMoment(const std::function<bool()>& done, IClock& clock, IClock::TimePoint start)
{
    if (done()) return true;
    // The windows paint and their timers run; clicks and keys wait as under a modal dialog.
    wxWindowDisabler disabled;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || clock.Now() - start >= kWorkProgressMoment) loop.Exit();
    });
    timer.Start(kWorkMomentTickMs);
    loop.Run();
    timer.Stop();
    return done();
}

}  // namespace

CWorkProgressDlg::CWorkProgressDlg(wxWindow* parent, WorkProgressTask task, std::function<bool()> done)
    : CProgressDialog(parent, task.title, task.text, task.name), m_task(std::move(task)), m_done(std::move(done)), m_timer(this)
{
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
    m_timer.Start(kWorkDialogTickMs);
    Tick();
}

void CWorkProgressDlg::Tick()
{
    if (m_done()) {
        // Ended from its own loop: work that ended before the dialog ran waits for it.
        if (IsModal()) {
            m_timer.Stop();
            EndModal(Cancelled() ? wxID_CANCEL : wxID_OK);
        }
        return;
    }
    const double progress = m_task.progress ? m_task.progress() : -1.0;
    // The gauge moves to and fro while the work cannot tell how far it got.
    if (progress < 0)
        m_gauge->Pulse();
    else
        m_gauge->SetValue(static_cast<int>(std::min(progress, 1.0) * kGaugeRange));
}

void CWorkProgressDlg::Cancel()
{
    if (Cancelled()) return;
    m_cancelAsked = true;
    if (m_task.cancel) m_task.cancel();
    if (!m_task.tooLateText.empty() && m_task.cancelled && !m_task.cancelled()) {
        ShowAfterCancel(m_task.tooLateText);
        return;
    }
    ShowCancelling();
}

void RunOnWorker(wxWindow* parent, const std::function<void()>& work, const std::function<void()>& stop,
                 const WorkProgressWindow& makeWindow, IClock& clock)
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
        const std::function<void()>& stop;
        ~Joined()
        {
            if (!worker.joinable()) return;
            if (stop) stop();
            worker.join();
        }
    } joined{worker, stop};

    const auto done = [&] { return workDone.Done(); };
    if (!workDone.WaitFor(kWorkGlance) && !WaitAMoment(done, clock, start)) {
        wxWindow* owner = parent ? parent : wxGetTopLevelParent(wxWindow::FindFocus());
        const std::unique_ptr<wxDialog> window = makeWindow(owner, done);
        window->ShowModal();
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

bool RunWithProgress(wxWindow* parent, const WorkProgressTask& task, IClock& clock)
{
    // The window's Cancel is told apart from the stop of a window's thread that unwinds.
    bool cancelled = false;
    WorkProgressTask shown = task;
    shown.cancel = [&] {
        cancelled = true;
        if (task.cancel) task.cancel();
    };
    RunOnWorker(
        parent,
        [&task] {
            try {
                task.work();
            } catch (const std::exception& e) {
                LogError(std::string("Work of \"") + task.name + "\" failed: " + e.what());
            } catch (...) {
                LogError(std::string("Work of \"") + task.name + "\" failed.");
            }
        },
        task.cancel,
        [&](wxWindow* owner, std::function<bool()> done) { return std::make_unique<CWorkProgressDlg>(owner, shown, std::move(done)); },
        clock);
    return cancelled;
}
