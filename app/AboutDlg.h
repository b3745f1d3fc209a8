// Help > About: the product name, the version and one line about the program. UI thread.
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    static constexpr int kVersionId = 1167;
    static constexpr int kSecondLineId = 1171;

    explicit CAboutDlg(wxWindow* parent);
};
