/*
 * Compiles a show on a worker thread and brings the result back to the UI thread. The worker fills
 * m_workerOutcome and m_workerError, then posts a call that runs Finish and closes the dialog.
 * Finish joins the thread before it copies those fields, so they need no lock; the cancel flag is
 * the one value both threads touch during the compile, and it is atomic.
 */
#include "app/CompileShowDlg.h"

#include <wx/gauge.h>

#include <exception>
#include <utility>

#include "model/Project.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr wchar_t kTitle[] = L"Save As Show";
constexpr unsigned kShowFiles = 10483;  // "Show Files"

}  // namespace

CCompileShowDlg::CCompileShowDlg(wxWindow* parent, const CProject& project, ShowCompileTarget target)
    : CProgressDialog(parent, kTitle, L"Compiling the show \"" + GetFileName(target.showPath) + L"\"...", wxDialogNameStr),
      m_project(project),
      m_target(std::move(target))
{
}

CCompileShowDlg::~CCompileShowDlg() { Wait(); }

void CCompileShowDlg::Start()
{
    // A second call does nothing, whether the worker still runs or has finished.
    if (m_worker.joinable() || m_finished) return;
    m_worker = std::thread([this] {
        // Read by the UI thread only after it joined this thread.
        try {
            m_workerOutcome = CompileProjectToShow(
                m_project, m_target, [this](int64_t done, int64_t total) { CallAfter([this, done, total] { OnProgress(done, total); }); },
                m_cancelFlag);
        } catch (const std::exception& e) {
            // An exception that left the thread function would terminate the program, so it
            // becomes a text for the dialog.
            m_workerError = Utf8ToWide(e.what());
        } catch (...) {
            m_workerError = L"Unknown exception";
        }
        if (m_workerError) LogWarning("Compiling a show failed: " + WideToUtf8(*m_workerError));
        CallAfter([this] {
            Finish();
            EndWith(Succeeded() ? wxID_OK : wxID_CANCEL);
        });
    });
}

void CCompileShowDlg::Cancel()
{
    if (m_finished) return;
    // Only asks: the dialog stays open until the worker's final posted call arrives.
    m_cancelFlag.store(true);
    ShowCancelling();
}

void CCompileShowDlg::Wait()
{
    if (!m_finished) m_cancelFlag.store(true);
    Finish();
}

void CCompileShowDlg::Finish()
{
    if (m_worker.joinable()) m_worker.join();
    // Both the posted call and Wait come here; the later one finds the result taken and keeps it.
    if (m_finished) return;
    m_finished = true;
    m_outcome = m_workerOutcome;
    m_error = m_workerError;
    if (Succeeded()) m_gauge->SetValue(kGaugeRange);
}

void CCompileShowDlg::OnProgress(int64_t done, int64_t total)
{
    if (m_finished || total <= 0) return;
    // Multiplies before dividing, as done / total alone would be 0 until the end: 50 of 200 gives
    // a quarter of kGaugeRange.
    m_gauge->SetValue(static_cast<int>(done * kGaugeRange / total));
}

void CCompileShowDlg::EndWith(int code)
{
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

bool RunCompileWithProgress(wxWindow* parent, IShellPrompts& prompts, CProject& project, std::wstring* written)
{
    const std::optional<std::wstring> path =
        prompts.ChooseFileToSave(parent, kTitle, LoadStringResource(kShowFiles) + L" (*.kvls)|*.kvls||", L"kvls",
                                 SuggestedShowPath(project));
    if (!path) return false;
    const std::wstring showPath = WithShowExtension(*path);
    CCompileShowDlg dialog(parent, project, ShowCompileTarget{showPath, ShowFrameFileFor(showPath)});
    dialog.Start();
    prompts.RunModal(dialog);
    // Makes the result final even if RunModal returned early; Error and Succeeded are read only
    // after this.
    dialog.Wait();
    if (const auto& error = dialog.Error()) {
        prompts.ShowMessage(parent, *error, LoadStringResource(str::ProductName), MessageIcon::Error);
        return false;
    }
    if (!dialog.Succeeded()) return false;
    if (written) *written = showPath;
    return true;
}
