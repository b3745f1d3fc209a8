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
bool WaitAMomentForWork(const std::function<bool()>& done, IClock& clock, IClock::TimePoint start)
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

CWorkProgressDlg::CWorkProgressDlg(wxWindow* parent, const WorkProgressTask& task, std::function<bool()> done)
    : CProgressDialog(parent, task.title, task.text, task.name), m_task(task), m_done(std::move(done)), m_timer(this)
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
            EndModal(m_cancelAsked ? wxID_CANCEL : wxID_OK);
        }
        return;
    }
    const double progress = m_task.progress ? m_task.progress() : -1.0;
    if (progress < 0)
        m_gauge->Pulse();
    else
        m_gauge->SetValue(static_cast<int>(std::min(progress, 1.0) * kGaugeRange));
}

void CWorkProgressDlg::Cancel()
{
    if (m_cancelAsked) return;
    m_cancelAsked = true;
    if (m_task.cancel) m_task.cancel();
    ShowCancelling();
}

bool RunWithProgress(wxWindow* parent, const WorkProgressTask& task, IClock& clock)
{
    const IClock::TimePoint start = clock.Now();
    WorkDone outcome;
    std::thread worker([&] {
        try {
            task.work();
        } catch (const std::exception& e) {
            LogError(std::string("Work of \"") + task.name + "\" failed: " + e.what());
        } catch (...) {
            LogError(std::string("Work of \"") + task.name + "\" failed.");
        }
        outcome.Set();
    });
    // Whatever happens on the window's thread, the worker ends before what it uses goes.
    struct Joined {
        std::thread& worker;
        const WorkProgressTask& task;
        ~Joined()
        {
            if (!worker.joinable()) return;
            if (task.cancel) task.cancel();
            worker.join();
        }
    } joined{worker, task};

    bool cancelled = false;
    const auto done = [&] { return outcome.Done(); };
    if (!outcome.WaitFor(kWorkGlance) && !WaitAMomentForWork(done, clock, start)) {
        wxWindow* top = parent ? parent : wxGetTopLevelParent(wxWindow::FindFocus());
        CWorkProgressDlg dialog(top, task, done);
        dialog.ShowModal();
        cancelled = dialog.CancelAsked();
    }
    worker.join();
    return cancelled;
}
