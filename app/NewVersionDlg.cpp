/*
 * Asks whether to install an offered version, showing it beside the running one with a link to the
 * release notes. It installs nothing itself: the answer reaches the caller as the modal result,
 * wxID_YES or wxID_NO.
 */
#include "app/NewVersionDlg.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/Folders.h"

CNewVersionDlg::CNewVersionDlg(wxWindow* parent, const std::wstring& offeredVersion,
                               const std::wstring& releaseNotesAddress)
    : wxDialog(parent, 441, "Upgrade Available"), m_offeredVersion(offeredVersion)
{
    auto* intro = new wxStaticText(this, wxID_ANY, "A newer version of Korvantel Laser Show is available.");
    auto* current = new wxStaticText(this, kCurrentVersionId, "1.2.3.4");
    auto* offered = new wxStaticText(this, kNewVersionId, "1.2.3.4");
    auto* notes = new wxHyperlinkCtrl(this, kReleaseNotesId, "Release Notes", wxString(releaseNotesAddress));
    auto* question = new wxStaticText(this, wxID_ANY, "Would you like to install it?");
    auto* yes = new wxButton(this, wxID_YES, "&Yes");
    auto* no = new wxButton(this, wxID_NO, "&No");
    yes->SetDefault();
    // Escape and the window's close box act as a click on No, so dismissing the question declines
    // it.
    SetEscapeId(wxID_NO);
    SetAffirmativeId(wxID_YES);
    // Without this handler wxDialog would end with wxID_CANCEL for its escape button, not wxID_NO.
    // EndModal requires the dialog to be run modally.
    no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_NO); });

    // Both labels are set before SetSizerAndFit, so the window is sized for the real texts.
    current->SetLabel(AppVersion);
    offered->SetLabel(wxString(m_offeredVersion));

    auto* versions = new wxFlexGridSizer(3, FromDIP(wxSize(8, 6)));
    versions->Add(new wxStaticText(this, wxID_ANY, "Current Version:"));
    versions->Add(current);
    // Fills the third column, so "New Version:" starts the second row.
    versions->AddSpacer(0);
    versions->Add(new wxStaticText(this, wxID_ANY, "New Version:"), 0, wxALIGN_CENTER_VERTICAL);
    versions->Add(offered, 0, wxALIGN_CENTER_VERTICAL);
    versions->Add(notes, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, FromDIP(20));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(yes);
    buttons->Add(no, 0, wxLEFT, FromDIP(8));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(intro, 0, wxALL, FromDIP(12));
    top->Add(versions, 0, wxLEFT | wxRIGHT, FromDIP(12));
    top->Add(question, 0, wxALL, FromDIP(12));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(top);
    CentreOnParent();
}
