/*
 * Shows the names of the test frames in one folder and lets the user add or delete files there.
 * The list is read from the folder once, in the constructor; after that OnAdd and OnDelete change
 * the folder first and then adjust the list to match. Questions and messages go through m_prompts
 * and copying through m_copier, so both can be replaced from outside. The dialog keeps only
 * references to them, so objects passed in must outlive it.
 */
#include "hardware/ui/TestFramesDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "hardware/TestFrames.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/FileCopyProgress.h"
#include "ui/ShellPrompts.h"

// m_ownCopier must stay declared before m_copier in the class: members are initialised in
// declaration order, and m_copier may bind to the object m_ownCopier holds.
CTestFramesDlg::CTestFramesDlg(wxWindow* parent, IShellPrompts& prompts, std::filesystem::path folder, IFileCopier* copier)
    : wxDialog(parent, wxID_ANY, "Test Frames"),
      m_prompts(prompts),
      m_folder(std::move(folder)),
      m_ownCopier(copier ? nullptr : std::make_unique<CFileCopyProgress>(this)),
      m_copier(copier ? *copier : *m_ownCopier)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The list sorts itself, so a row number says nothing about the order in which names were
    // added; OnDelete therefore works from the row's text.
    m_list = new wxListBox(this, kListId, wxDefaultPosition, FromDIP(wxSize(260, 220)), 0, nullptr, wxLB_SORT | wxLB_SINGLE);
    row->Add(m_list, 1, wxEXPAND | wxALL, 10);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* add = new wxButton(this, 9, "&Add");
    auto* remove = new wxButton(this, 10, "&Delete");
    auto* close = new wxButton(this, 8, "&Close");
    buttons->Add(add, 0, wxBOTTOM, 5);
    buttons->Add(remove, 0, wxBOTTOM, 5);
    buttons->Add(close, 0);
    row->Add(buttons, 0, wxTOP | wxRIGHT, 10);
    SetSizerAndFit(row);
    // Escape acts as the Close button, so it also ends the dialog with 8.
    SetEscapeId(8);
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(8); });

    for (const std::wstring& name : TestFrameNames(m_folder)) m_list->Append(wxString(name));
}

CTestFramesDlg::~CTestFramesDlg() = default;

void CTestFramesDlg::OnAdd()
{
    const std::vector<std::wstring> chosen = m_prompts.ChooseFilesToOpen(
        this, L"Open", LoadStringResource(str::IldaFiles) + L" (*.ild)|*.ild||", L"ild");
    if (chosen.empty()) return;
    // Only the first chosen file is added, even if the prompt returns more.
    const std::filesystem::path source = PathFromWide(chosen.front());
    const std::wstring caption = LoadStringResource(str::ProductName);
    AddTestFrameResult result = AddTestFrameResult::Cancelled;
    // A failed copy arrives as an exception and is reported with its text; the list stays as it
    // was.
    try {
        result = AddTestFrame(m_folder, source, m_copier);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, LoadStringResource(str::TestFrameNotCopied) + L"\r\n\r\n" + Utf8ToWide(e.what()), caption,
                              MessageIcon::Warning);
        return;
    }
    switch (result) {
    // Only the file name goes in, matching what OnDelete hands to RemoveTestFrame; the sorted list
    // finds its place.
    case AddTestFrameResult::Added: m_list->Append(wxString(PathToWide(source.filename()))); break;
    case AddTestFrameResult::Cancelled: break;
    case AddTestFrameResult::AlreadyThere:
        m_prompts.ShowMessage(this, LoadStringResource(str::TestFrameExists), caption, MessageIcon::Warning);
        break;
    }
}

void CTestFramesDlg::OnDelete()
{
    // Nothing to delete without a row.
    const int row = m_list->GetSelection();
    if (row == wxNOT_FOUND) return;
    const std::wstring caption = LoadStringResource(str::ProductName);
    if (!m_prompts.AskQuestion(this, LoadStringResource(str::ConfirmDeleteTestFrame), caption)) return;
    // The file goes first and the row only after success, so a file that could not be removed
    // stays listed.
    if (!RemoveTestFrame(m_folder, m_list->GetString(static_cast<unsigned>(row)).ToStdWstring())) {
        m_prompts.ShowMessage(this, LoadStringResource(str::TestFrameNotRemoved), caption, MessageIcon::Warning);
        return;
    }
    m_list->Delete(static_cast<unsigned>(row));
}
