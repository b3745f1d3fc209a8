// The Updater's window: the progress text, a bar for the download and Cancel. It runs the
// worker on a thread of its own and follows its reports; when the worker ends it shows the
// outcome's message, if any, and closes. Cancel (the button, Esc or closing) hides the window
// at once and sets the worker's cancel flag; the window closes when the worker has ended and
// removed its files. UI thread only; the destructor cancels and joins the worker.
#pragma once

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "updater/UpdateWorker.h"

class wxGauge;
class wxStaticText;

class CUpdaterDialog : public wxDialog, private IUpdateView {
public:
    // Shows a warning message box owned by the window and returns when it is closed.
    using ShowMessageFn = std::function<void(wxWindow* owner, const std::wstring& text)>;

    static constexpr int kDialogId = 129;
    static constexpr int kGaugeRange = 1000;

    CUpdaterDialog(UpdaterArguments arguments, UpdateSettings settings, ShowMessageFn showMessage);
    ~CUpdaterDialog() override;

    wxStaticText* Label() const { return m_label; }
    wxGauge* Gauge() const { return m_gauge; }
    bool WorkerRunning() const { return m_thread.joinable() && !m_finished; }

private:
    void StartWorker();
    void OnDownloadProgress(uint64_t received, uint64_t total) override;
    void OnInstalling() override;
    void OnWorkerDone(UpdateOutcome outcome);
    // Widens the window when the label has grown past it.
    void FitToLabel();
    void Cancel();

    UpdaterArguments m_arguments;
    UpdateSettings m_settings;
    ShowMessageFn m_showMessage;
    wxStaticText* m_label = nullptr;
    wxGauge* m_gauge = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_finished = false;  // UI thread: the worker has reported its end
    std::thread m_thread;
};
