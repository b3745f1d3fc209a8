#include "ui/MediaLengthDlg.h"

#include <wx/gauge.h>

#include "playback/MediaLength.h"

namespace {

constexpr int kDialogTickMs = 50;

}  // namespace

CMediaLengthDlg::CMediaLengthDlg(wxWindow* parent, const std::wstring& text, MediaLengthSearch& search, std::function<bool()> done,
                                 const char* name)
    : CProgressDialog(parent, L"Media File", text, name),
      m_search(search),
      m_done(std::move(done)),
      m_timer(this)
{
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
    m_timer.Start(kDialogTickMs);
    Tick();
}

void CMediaLengthDlg::Tick()
{
    if (m_done()) {
        // Ended from its own loop: a search that ended before the dialog ran waits for it.
        if (IsModal()) {
            m_timer.Stop();
            EndModal(m_search.Cancelled() ? wxID_CANCEL : wxID_OK);
        }
        return;
    }
    const double progress = m_search.Progress();
    if (progress < 0)
        m_gauge->Pulse();
    else
        m_gauge->SetValue(static_cast<int>(progress * kGaugeRange));
}

void CMediaLengthDlg::Cancel()
{
    if (m_search.Cancelled()) return;
    m_search.Cancel();
    ShowCancelling();
}
