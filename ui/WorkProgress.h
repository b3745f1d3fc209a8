// Long work of a window's command run on a worker thread while the window's thread goes on:
// every window paints and runs its timers, none takes clicks or keys until the work is over.
// When the work takes more than a moment, the program's modal progress window (CProgressDialog)
// shows how far it got, with Cancel. UI thread only; the worker has ended when RunWithProgress
// returns.
#pragma once

#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "ui/ProgressDialog.h"

class wxDialog;
class wxWindow;

// What the progress window says and how the work is asked about and stopped. progress and
// cancel are called on the window's thread while the work runs on the worker.
struct WorkProgressTask {
    std::wstring title;                 // the progress window's title
    std::wstring text;                  // its line of text
    const char* name = "WorkProgress";  // its window name, for tests
    std::function<void()> work;         // runs on the worker; exceptions are caught and logged
    std::function<double()> progress;   // 0 to 1; below 0 while it cannot tell
    std::function<void()> cancel;       // asks the work to stop soon
    // Whether the work was asked to stop; empty: whether the window's Cancel was pressed.
    std::function<bool()> cancelled;
    // Said in place of "Cancelling..." when cancelled() stays false after cancel(): the work had
    // passed the point where it stops and ends as if not cancelled. Empty: "Cancelling..." always.
    std::wstring tooLateText;
};

// The progress window of a task: a timer looks at done() and the progress every few tens of
// ms, and ends the modal loop once done() holds (wxID_CANCEL when the work was cancelled, else
// wxID_OK).
class CWorkProgressDlg : public CProgressDialog {
public:
    CWorkProgressDlg(wxWindow* parent, WorkProgressTask task, std::function<bool()> done);

    void Cancel() override;
    bool CancelAsked() const { return m_cancelAsked; }

private:
    bool IsWorkOver() const override { return m_done(); }
    bool Cancelled() const { return m_task.cancelled ? m_task.cancelled() : m_cancelAsked; }
    void Tick();

    const WorkProgressTask m_task;
    const std::function<bool()> m_done;
    wxTimer m_timer;
    bool m_cancelAsked = false;
};

inline constexpr std::chrono::milliseconds kWorkProgressMoment{400};

// Makes the modal progress window of some work, owned by owner; done tells whether the work has
// ended (the window ends its modal loop once it holds).
using WorkProgressWindow = std::function<std::unique_ptr<wxDialog>(wxWindow* owner, std::function<bool()> done)>;

// Runs work on a worker thread. The window's thread waits a glance for it, then runs the
// windows' events for a moment (counted on clock), then shows the window that makeWindow makes
// (owned by parent, null: the window active then) until the work is over. Should the window's
// thread unwind first, stop() asks the work to end before it is joined. Returns once the work
// has ended; an exception it threw passes on.
void RunOnWorker(wxWindow* parent, const std::function<void()>& work, const std::function<void()>& stop,
                 const WorkProgressWindow& makeWindow, IClock& clock = SteadyClock());

// Runs task.work on a worker thread. The window's thread waits a glance for it, then runs the
// windows' events for a moment (counted on clock), then shows the progress window (owned by
// parent, null: the window active then) until the work is over. True when Cancel was pressed.
bool RunWithProgress(wxWindow* parent, const WorkProgressTask& task, IClock& clock = SteadyClock());
