// "New Project": name, location, timing source (a media file or the system clock), frame rate
// and comments of a new project. OK runs every check and makes the project folder (with
// "ILDA") and the media copy first (the copy on a worker thread, with a progress window and
// Cancel) and builds the project only when all of them succeed; a warning or a cancelled copy
// keeps the dialog open. Given a project, the dialog shows its settings read-only with
// a Close button. The rules live in app/NewProjectRules. UI thread only.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

class CNumUpDown;
class CProject;
class IFileCopier;
class IMediaDurationProbe;
class IShellPrompts;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CNewProjectDlg : public wxDialog {
public:
    static constexpr int kLocationId = 1003;
    static constexpr int kBrowseLocationId = 1004;
    static constexpr int kNameId = 1005;
    static constexpr int kMediaPlayerId = 1006;
    static constexpr int kSystemClockId = 1007;
    static constexpr int kMediaPathId = 1008;
    static constexpr int kBrowseMediaId = 1009;
    static constexpr int kCommentsId = 1010;
    static constexpr int kMediaLabelId = 1011;
    static constexpr int kFrameRateId = 1121;

    // project null: a new project; otherwise its settings are shown and nothing is changed.
    // copier copies the media file into the project folder (null: on a worker thread, with a
    // progress window over this dialog, CFileCopyProgress).
    CNewProjectDlg(wxWindow* parent, IShellPrompts& prompts, IMediaDurationProbe& probe, CProject* project = nullptr,
                   IFileCopier* copier = nullptr);
    ~CNewProjectDlg() override;

    // OK: the checks and steps; true when the project was built (the dialog then ends with OK).
    bool TryAccept();
    // The project built by an accepted OK; the caller takes it over.
    std::unique_ptr<CProject> TakeProject();

private:
    void OnBrowseLocation(wxCommandEvent& event);
    void OnBrowseMedia(wxCommandEvent& event);
    void OnTimingSource(wxCommandEvent& event);
    void ShowMediaControls(bool show);
    void ShowProjectSettings(const CProject& project);

    IShellPrompts& m_prompts;
    IMediaDurationProbe& m_probe;
    std::unique_ptr<IFileCopier> m_ownCopier;
    IFileCopier& m_copier;
    std::unique_ptr<CProject> m_newProject;
    std::wstring m_location;
    wxTextCtrl* m_nameEdit = nullptr;
    wxTextCtrl* m_locationEdit = nullptr;
    wxButton* m_browseLocation = nullptr;
    wxRadioButton* m_mediaPlayer = nullptr;
    wxRadioButton* m_systemClock = nullptr;
    wxStaticText* m_mediaLabel = nullptr;
    wxTextCtrl* m_mediaPath = nullptr;
    wxButton* m_browseMedia = nullptr;
    CNumUpDown* m_frameRateBox = nullptr;
    wxTextCtrl* m_comments = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
};

// File > New > Project: the dialog run modally over parent; the new project (its filePath is
// where it is to be saved, inside its new folder), or null on Cancel. The media file is
// measured off the window's thread with a progress window (CMediaLengthProgress), or by probe
// when one is given.
std::unique_ptr<CProject> RunNewProjectDialog(wxWindow* parent, IShellPrompts& prompts);
std::unique_ptr<CProject> RunNewProjectDialog(wxWindow* parent, IShellPrompts& prompts, IMediaDurationProbe& probe);
// View/Edit Project: the project's settings, read-only, until Close.
void ShowProjectSettings(wxWindow* parent, IShellPrompts& prompts, CProject& project);
