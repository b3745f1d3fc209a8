// The windows dialog (command 131): the current document frame and the program's panes (the
// frame's own panes and the main window's toolbars), with Activate and Close. Closing the frame
// asks its CancelClose first and puts the browser back, as File > Close does; closing a pane
// hides it. Modal; UI thread only.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include <functional>
#include <string>
#include <vector>

class CMainFrame;

class CWindowsDlg : public wxDialog {
public:
    explicit CWindowsDlg(CMainFrame& mainFrame);

    wxListBox* WindowList() const { return m_list; }
    std::vector<std::wstring> Names() const;

    enum ButtonId { IdActivate = wxID_HIGHEST + 200, IdClose };

private:
    struct Entry {
        std::wstring name;
        std::function<void()> activate;
        std::function<void()> close;
    };
    void Fill();

    CMainFrame& m_mainFrame;
    std::vector<Entry> m_entries;
    wxListBox* m_list = nullptr;
};
