// "Test Frames": the user's collection of test frames (ILDA files in a folder): lists them,
// copies new files in and deletes files. The delivered test frames are never shown here. UI
// thread only.
#pragma once

#include <wx/dialog.h>

#include <filesystem>

class IShellPrompts;
class wxListBox;

class CTestFramesDlg : public wxDialog {
public:
    static constexpr int kListId = 1174;

    CTestFramesDlg(wxWindow* parent, IShellPrompts& prompts, std::filesystem::path folder);

    void OnAdd();
    void OnDelete();
    wxListBox* List() const { return m_list; }

private:
    IShellPrompts& m_prompts;
    const std::filesystem::path m_folder;
    wxListBox* m_list = nullptr;
};
