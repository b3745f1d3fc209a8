#include "ui/FileCopyDlg.h"

#include <wx/gauge.h>

#include <algorithm>

#include "platform/FileCopy.h"

namespace {

constexpr int kCopyDialogTickMs = 50;

}  // namespace

CFileCopyDlg::CFileCopyDlg(wxWindow* parent, const std::wstring& fileName, FileCopyWatch& watch, std::function<bool()> done)
    : CProgressDialog(parent, L"Copying File", L"Copying \"" + fileName + L"\"...", kName),
      m_watch(watch),
      m_done(std::move(done)),
      m_timer(this)
{
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
    m_timer.Start(kCopyDialogTickMs);
    Tick();
}

void CFileCopyDlg::Tick()
{
    if (m_done()) {
        // Ended from its own loop: a copy that ended before the dialog ran waits for it.
        if (IsModal()) {
            m_timer.Stop();
            EndModal(m_watch.Cancelled() ? wxID_CANCEL : wxID_OK);
        }
        return;
    }
    const uint64_t total = m_watch.Total();
    // A file that grew while it is copied stops the gauge at its end.
    const uint64_t copied = std::min(m_watch.Copied(), total);
    m_gauge->SetValue(total == 0 ? 0 : static_cast<int>(static_cast<double>(copied) / static_cast<double>(total) * kGaugeRange));
}

void CFileCopyDlg::Cancel()
{
    if (m_watch.Cancelled()) return;
    m_watch.Cancel();
    ShowCancelling();
}
