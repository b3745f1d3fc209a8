/*
 * Shows the current document frame and the captioned panes in a list and runs a stored action on
 * the chosen one. Fill pairs every list row with an Entry that holds its name and two callbacks;
 * the row number is the index into m_entries, so both are rebuilt together. Activate ends a modal
 * run after its callback, while Close Window refills the list and leaves the dialog open. With no
 * current frame the list is empty, toolbars included.
 */
#include "app/WindowsDlg.h"

#include <wx/aui/framemanager.h>
#include <wx/sizer.h>

#include "app/MainFrame.h"
#include "ui/KorvantelFrame.h"

namespace {

// The manager that lays out window's panes: it sits in window's chain of event handlers.
wxAuiManager* ManagerOf(wxWindow* window)
{
    // A wxAuiManager pushes itself as an event handler onto the window it manages, so walking the
    // chain finds it. A window without one gives null, which Fill skips.
    for (wxEvtHandler* handler = window->GetEventHandler(); handler; handler = handler->GetNextHandler())
        if (auto* manager = dynamic_cast<wxAuiManager*>(handler)) return manager;
    return nullptr;
}

}  // namespace

CWindowsDlg::CWindowsDlg(CMainFrame& mainFrame)
    : wxDialog(&mainFrame, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_mainFrame(mainFrame)
{
    // The list box must stay unsorted: a sorting style would break the match between row n and
    // m_entries[n].
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(300, 260)));
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, IdActivate, "&Activate"), 0, wxEXPAND);
    buttons->Add(new wxButton(this, IdClose, "&Close Window"), 0, wxEXPAND | wxTOP, FromDIP(4));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_list, 1, wxEXPAND | wxALL, FromDIP(10));
    row->Add(buttons, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizerAndFit(row);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int selected = m_list->GetSelection();
        if (selected == wxNOT_FOUND) return;
        m_entries[static_cast<size_t>(selected)].activate();
        if (IsModal()) EndModal(wxID_OK);
    }, IdActivate);
    // A double click is sent on as a press of the Activate button, so both go through one handler
    // and its check for no selection.
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        wxCommandEvent activate(wxEVT_BUTTON, IdActivate);
        ProcessWindowEvent(activate);
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int selected = m_list->GetSelection();
        if (selected == wxNOT_FOUND) return;
        m_entries[static_cast<size_t>(selected)].close();
        Fill();
    }, IdClose);
    Fill();
}

void CWindowsDlg::Fill()
{
    m_entries.clear();
    if (CKorvantelFrame* frame = m_mainFrame.CurrentFrame()) {
        m_entries.push_back({m_mainFrame.GetTitle().ToStdWstring(), [frame] { frame->SetFocus(); }, [this] {
                                 // The current frame is looked up again at the click, since it may
                                 // have changed or gone since the list was filled.
                                 CKorvantelFrame* current = m_mainFrame.CurrentFrame();
                                 if (current && current->CancelClose()) return;
                                 m_mainFrame.RestoreBrowserFrame();
                             }});
        // The frame's own panes, then the main window's toolbars.
        for (wxAuiManager* manager : {ManagerOf(frame), &m_mainFrame.AuiManager()}) {
            if (!manager) continue;
            wxAuiPaneInfoArray& panes = manager->GetAllPanes();
            for (size_t n = 0; n < panes.GetCount(); ++n) {
                const wxAuiPaneInfo& pane = panes[n];
                // The centre pane is left out, and an empty caption would give a blank row. Hidden
                // panes are not filtered, so a pane closed here stays listed and Activate can show
                // it again.
                if (pane.dock_direction == wxAUI_DOCK_CENTER || pane.caption.empty()) continue;
                // The callbacks keep a copy of the name and look the pane up when run: a reference
                // into the pane array would dangle once panes are added or removed.
                const wxString name = pane.name;
                m_entries.push_back({pane.caption.ToStdWstring(),
                                     [manager, name] {
                                         wxAuiPaneInfo& info = manager->GetPane(name);
                                         if (!info.IsOk()) return;
                                         info.Show();
                                         // Show only sets a flag on the pane info; Update applies
                                         // it to the layout, so it has to come before the focus is
                                         // set.
                                         manager->Update();
                                         info.window->SetFocus();
                                     },
                                     [manager, name] {
                                         wxAuiPaneInfo& info = manager->GetPane(name);
                                         if (!info.IsOk()) return;
                                         info.Hide();
                                         manager->Update();
                                     }});
            }
        }
    }
    m_list->Clear();
    for (const Entry& entry : m_entries) m_list->Append(wxString(entry.name));
    if (!m_entries.empty()) m_list->SetSelection(0);
}

std::vector<std::wstring> CWindowsDlg::Names() const
{
    std::vector<std::wstring> names;
    for (const Entry& entry : m_entries) names.push_back(entry.name);
    return names;
}
