// Save As Show: asks where the show goes, compiles the project on a worker thread behind a
// modal progress dialog with Cancel (the project cannot be edited meanwhile), and reports a
// failure in the program's message box. The worker never touches a window: it posts its
// progress and its end to the dialog, which joins it before it is destroyed. UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "playback/ShowCompiler.h"
#include "ui/ProgressDialog.h"

class CProject;
class IShellPrompts;

class CCompileShowDlg : public CProgressDialog {
public:
    CCompileShowDlg(wxWindow* parent, const CProject& project, ShowCompileTarget target);
    // Cancels a running compile and waits for its worker.
    ~CCompileShowDlg() override;

    // Starts the worker; the dialog ends (wxID_OK when the show was written, wxID_CANCEL
    // otherwise) once the worker has finished.
    void Start();
    // Cancels the compile; the dialog ends when the worker has stopped.
    void Cancel() override;
    // Cancels a compile that has not finished and waits for the worker (a dialog run by a
    // prompt that returned early); the worker's result is then the dialog's.
    void Wait();

    bool Finished() const { return m_finished; }
    bool Succeeded() const { return m_finished && m_outcome == ShowCompileOutcome::Done && !m_error; }
    // The failure's text; none after success or a cancel.
    const std::optional<std::wstring>& Error() const { return m_error; }

private:
    bool IsWorkOver() const override { return m_finished; }
    void OnProgress(int64_t done, int64_t total);
    // Joins the worker and takes its result, once.
    void Finish();
    void EndWith(int code);

    const CProject& m_project;
    const ShowCompileTarget m_target;
    std::atomic<bool> m_cancelFlag{false};
    std::thread m_worker;
    // The worker's result: written by the worker, read after it was joined.
    ShowCompileOutcome m_workerOutcome = ShowCompileOutcome::Cancelled;
    std::optional<std::wstring> m_workerError;
    bool m_finished = false;
    ShowCompileOutcome m_outcome = ShowCompileOutcome::Cancelled;
    std::optional<std::wstring> m_error;
};

// The Save As Show command: the ".kvls" path from a save dialog (the frame file goes beside
// it), then the compile with progress. True when the show was written (to *written when given);
// false when the user cancelled or the compile failed (the failure has been shown).
bool RunCompileWithProgress(wxWindow* parent, IShellPrompts& prompts, CProject& project, std::wstring* written = nullptr);
