// "Test Frames": the user's collection of test frames (ILDA files in a folder): lists them,
// copies new files in (on a worker thread, with a progress window and Cancel) and deletes
// files. The delivered test frames are never shown here. UI thread only.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <memory>

class IFileCopier;
class IShellPrompts;
class wxListBox;

class CTestFramesDlg : public wxDialog {
public:
    static constexpr int kListId = 1174;

    // copier copies an added file in (null: on a worker thread with a progress window over this
    // dialog, CFileCopyProgress).
    CTestFramesDlg(wxWindow* parent, IShellPrompts& prompts, std::filesystem::path folder, IFileCopier* copier = nullptr);
    ~CTestFramesDlg() override;

    void OnAdd();
    void OnDelete();
    wxListBox* List() const { return m_list; }

private:
    IShellPrompts& m_prompts;
    const std::filesystem::path m_folder;
    std::unique_ptr<IFileCopier> m_ownCopier;
    IFileCopier& m_copier;
    wxListBox* m_list = nullptr;
};
