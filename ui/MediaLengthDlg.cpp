#include "ui/MediaLengthDlg.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "playback/MediaLength.h"

namespace {

constexpr int kDialogTickMs = 50;

}  // namespace

CMediaLengthDlg::CMediaLengthDlg(wxWindow* parent, const std::wstring& fileName, MediaLengthSearch& search, std::function<bool()> done)
    : wxDialog(parent, wxID_ANY, L"Media File", wxDefaultPosition, wxDefaultSize, wxCAPTION, kName),
      m_search(search),
      m_done(std::move(done)),
      m_timer(this)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_label = new wxStaticText(this, wxID_ANY, L"Finding how long \"" + fileName + L"\" plays...");
    sizer->Add(m_label, 0, wxALL | wxEXPAND, FromDIP(10));
    m_gauge = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, FromDIP(wxSize(360, -1)));
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, FromDIP(10));
    m_cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    sizer->Add(m_cancel, 0, wxALL | wxALIGN_RIGHT, FromDIP(10));
    SetSizerAndFit(sizer);
    CentreOnParent();

    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
    // Escape and the window manager's close ask for a cancel; the dialog ends with the search.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto() && !m_done()) {
            event.Veto();
            Cancel();
            return;
        }
        event.Skip();
    });
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Cancel();
        else
            event.Skip();
    });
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
    m_cancel->Disable();
    m_label->SetLabel(L"Cancelling...");
}
