/*
 * Builds the About box wholly in its constructor: the controls get their final texts, nested
 * sizers arrange them, and the dialog is then sized and centred.
 */
#include "app/AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/Folders.h"
#include "ui/Menus.h"

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, 106, "About Korvantel Laser Show", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE)
{
    auto* icon = new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(32));
    auto* product = new wxStaticText(this, wxID_ANY, "Korvantel Laser Show, Version ");
    auto* version = new wxStaticText(this, kVersionId, "0.0.0.0");
    auto* second = new wxStaticText(this, kSecondLineId, wxEmptyString);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();

    version->SetLabel(AppVersion);
    second->SetLabel("Laser show design and playback");

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(product, 0, wxALIGN_CENTER_VERTICAL);
    nameRow->Add(version, 0, wxALIGN_CENTER_VERTICAL);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(nameRow);
    texts->Add(second, 0, wxTOP, FromDIP(6));
    texts->Add(ok, 0, wxALIGN_RIGHT | wxTOP, FromDIP(10));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(icon, 0, wxALL, FromDIP(12));
    // No left border: the icon's own 12 DIP margin already makes that gap.
    top->Add(texts, 1, wxTOP | wxRIGHT | wxBOTTOM, FromDIP(12));
    // Measures the controls as they are now, so it must follow the SetLabel calls; otherwise the
    // placeholder version and the empty second line would decide the size.
    SetSizerAndFit(top);
    CentreOnParent();
}
