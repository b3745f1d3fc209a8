/*
 * Shows the update's progress while a worker thread runs DownloadAndInstall. The worker never
 * touches a control itself: its reports are posted with CallAfter and run on the UI thread, the
 * last one being OnWorkerDone, which joins the thread and destroys the window. Cancelling sets the
 * atomic m_cancel, the flag both threads share, and leaves the closing to OnWorkerDone if a worker
 * exists.
 */
#include "updater/ui/UpdaterDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/Log.h"
#include "platform/Text.h"

CUpdaterDialog::CUpdaterDialog(UpdaterArguments arguments, UpdateSettings settings, ShowMessageFn showMessage)
    : wxDialog(nullptr, kDialogId, "Korvantel Laser Show Updater", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_arguments(std::move(arguments)),
      m_settings(std::move(settings)),
      m_showMessage(std::move(showMessage))
{
    m_label = new wxStaticText(this, wxID_ANY, "Downloading and installing new version...");
    m_gauge = new wxGauge(this, wxID_ANY, kGaugeRange);
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
    top->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
    top->Add(cancel, 0, wxALIGN_RIGHT | wxALL, FromDIP(12));
    SetSizer(top);
    // At least 231 dialog units wide, or wider if the contents need it.
    SetClientSize(wxSize(std::max(ConvertDialogToPixels(wxSize(231, 60)).x, top->GetMinSize().x),
                         top->GetMinSize().y));
    Centre(wxBOTH);

    SetEscapeId(wxID_CANCEL);
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });

    m_label->SetLabel(wxString(L"Downloading version " + Utf8ToWide(m_arguments.version) + L"..."));
    // Deferred to the event loop, so the worker starts only after construction is complete.
    CallAfter(&CUpdaterDialog::StartWorker);
}

CUpdaterDialog::~CUpdaterDialog()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

void CUpdaterDialog::StartWorker()
{
    // Does nothing if a worker exists or the user cancelled before this posted call ran.
    if (m_thread.joinable() || m_cancel) return;
    m_thread = std::thread([this] {
        UpdateOutcome outcome = UpdateOutcome::Cancelled;
        // An exception leaving a thread function would terminate the process, so each one becomes
        // an outcome.
        try {
            outcome = DownloadAndInstall(m_arguments, m_settings, *this, m_cancel);
        } catch (const std::exception& e) {
            LogError(std::string("The update worker failed: ") + e.what());
            outcome = UpdateOutcome::DownloadFailed;
        } catch (...) {
            LogError("The update worker failed.");
            outcome = UpdateOutcome::DownloadFailed;
        }
        CallAfter([this, outcome] { OnWorkerDone(outcome); });
    });
}

void CUpdaterDialog::OnDownloadProgress(uint64_t received, uint64_t total)
{
    // 5,000,000 of 20,000,000 bytes give 250 of 1000. The minimum keeps the bar in range, and a
    // zero total avoids the division.
    const int value = total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(received, total) * kGaugeRange / total);
    CallAfter([this, value] { m_gauge->SetValue(value); });
}

void CUpdaterDialog::OnInstalling()
{
    CallAfter([this] {
        m_gauge->SetValue(kGaugeRange);
        m_label->SetLabel(wxString(L"Installing version " + Utf8ToWide(m_arguments.version) + L"..."));
    });
}

void CUpdaterDialog::OnWorkerDone(UpdateOutcome outcome)
{
    m_finished = true;
    // Posting this call is the worker's last act, so the join is short.
    if (m_thread.joinable()) m_thread.join();
    // After a cancel the window is hidden, and no message is shown whatever the outcome.
    const std::wstring message = m_cancel ? std::wstring() : OutcomeMessage(outcome);
    if (!message.empty()) {
        // Behind the message the window no longer claims the step that ended.
        m_label->SetLabel(wxString(OutcomeStatus(outcome, m_arguments.version, m_settings.runningVersion)));
        m_gauge->SetValue(0);
        FitToLabel();
        if (m_showMessage) m_showMessage(this, message);
    }
    Destroy();
}

// The layout's minimum width follows the new label text; the window only grows, and its height
// stays.
void CUpdaterDialog::FitToLabel()
{
    const int needed = GetSizer()->GetMinSize().x;
    if (GetClientSize().x < needed) SetClientSize(wxSize(needed, GetClientSize().y));
    Layout();
}

// With a worker running this only hides the window; OnWorkerDone destroys it once the thread has
// ended.
void CUpdaterDialog::Cancel()
{
    m_cancel = true;
    Hide();
    // Without a worker there is nothing to wait for.
    if (!m_thread.joinable()) Destroy();
}
