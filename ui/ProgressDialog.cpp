/*
 * Builds the window and sends the button, Escape and a vetoable close alike to the derived class's
 * Cancel(). That call only asks: the close handler refuses to let the window go until IsWorkOver()
 * is true.
 */
#include "ui/ProgressDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CProgressDialog::CProgressDialog(wxWindow* parent, const wxString& title, const wxString& text, const char* name)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION, name)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_label = new wxStaticText(this, wxID_ANY, text);
    sizer->Add(m_label, 0, wxALL | wxEXPAND, FromDIP(10));
    m_gauge = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, FromDIP(wxSize(360, -1)));
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, FromDIP(10));
    m_cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    sizer->Add(m_cancel, 0, wxALL | wxALIGN_RIGHT, FromDIP(10));
    SetSizerAndFit(sizer);
    CentreOnParent();

    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
    // A close that cannot be vetoed, or one that comes after the work is over, goes on to the
    // dialog's own handling.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto() && !IsWorkOver()) {
            event.Veto();
            Cancel();
            return;
        }
        event.Skip();
    });
    // Stops wxDialog from turning Escape into a press of the Cancel button. The key hook below
    // calls Cancel() itself, even once the button is disabled, so Cancel() can come more than
    // once.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Cancel();
        else
            event.Skip();
    });
}

wxString CProgressDialog::Text() const { return m_label->GetLabel(); }

void CProgressDialog::ShowCancelling() { ShowAfterCancel(L"Cancelling..."); }

void CProgressDialog::ShowAfterCancel(const wxString& text)
{
    m_cancel->Disable();
    m_label->SetLabel(text);
}
