/*
 * Builds the window, gathers what the user entered and hands it as plain text and flags to
 * CreateNewProject, which decides everything else. Control runs from the OK button through
 * TryAccept, which either keeps the dialog open or stores the new project in m_newProject for
 * TakeProject. The free functions at the end wrap this for callers: they run the dialog through
 * IShellPrompts and take the project out before the dialog is destroyed. The same window, filled
 * and locked by ShowProjectSettings, serves for viewing an existing project.
 */
#include "app/NewProjectDlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/NewProjectRules.h"
#include "model/Project.h"
#include "playback/MediaDurationProbe.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "ui/CustomControls.h"
#include "ui/DialogKeys.h"
#include "ui/FileCopyProgress.h"
#include "ui/MediaLengthProgress.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr unsigned kSettingsString = 10512;
// First the audio formats that the GStreamer plug-ins the program installs play, so that the
// chooser opens showing every file the media player can use; then the classic entries.
constexpr wchar_t kMediaFilter[] =
    L"Audio Files (*.ogg;*.oga;*.opus;*.wav;*.flac;*.mp3)|*.ogg;*.oga;*.opus;*.wav;*.flac;*.mp3|"
    L"Audio Files(*.mp3;*.wma)|*.mp3;*.wma|Video Files(*.mpg;*.wmv)|*.mpg;*.wmv|All files (*.*)|*.*||";

}  // namespace

// Members initialise in declaration order, so m_ownCopier must stay declared before m_copier,
// which refers to it when no copier is passed. A passed copier, like prompts and probe, is held by
// reference and must outlive the dialog.
CNewProjectDlg::CNewProjectDlg(wxWindow* parent, IShellPrompts& prompts, IMediaDurationProbe& probe, CProject* project,
                               IFileCopier* copier)
    : wxDialog(parent, wxID_ANY, "New Project"),
      m_prompts(prompts),
      m_probe(probe),
      m_ownCopier(copier ? nullptr : std::make_unique<CFileCopyProgress>(this)),
      m_copier(copier ? *copier : *m_ownCopier)
{
    const int gap = FromDIP(6);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* nameBox = new wxStaticBoxSizer(wxVERTICAL, this, "Project Name and Location");
    auto* nameGrid = new wxFlexGridSizer(3, wxSize(gap * 2, gap));
    nameGrid->AddGrowableCol(1);
    nameGrid->Add(new wxStaticText(nameBox->GetStaticBox(), wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_nameEdit = new wxTextCtrl(nameBox->GetStaticBox(), kNameId, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(400, -1)));
    nameGrid->Add(m_nameEdit, 1, wxEXPAND);
    // The grid's three columns fill from left to right, so this empty third cell keeps "Location:"
    // from moving up beside the name.
    nameGrid->AddSpacer(0);
    nameGrid->Add(new wxStaticText(nameBox->GetStaticBox(), wxID_ANY, "Location:"), 0, wxALIGN_CENTER_VERTICAL);
    m_locationEdit = new wxTextCtrl(nameBox->GetStaticBox(), kLocationId, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_READONLY);
    nameGrid->Add(m_locationEdit, 1, wxEXPAND);
    m_browseLocation = new wxButton(nameBox->GetStaticBox(), kBrowseLocationId, "Browse...");
    nameGrid->Add(m_browseLocation);
    nameBox->Add(nameGrid, 1, wxEXPAND | wxALL, gap);
    top->Add(nameBox, 0, wxEXPAND | wxALL, gap * 2);

    auto* timerBox = new wxStaticBoxSizer(wxVERTICAL, this, "Frame Synchronization Timer");
    wxWindow* timerParent = timerBox->GetStaticBox();
    auto* timerGrid = new wxFlexGridSizer(3, wxSize(gap * 2, gap));
    timerGrid->AddGrowableCol(1);
    // wxRB_GROUP starts a group that m_systemClock, the next radio button made with the same
    // parent, joins, so choosing one clears the other.
    m_mediaPlayer = new wxRadioButton(timerParent, kMediaPlayerId, "Media Player", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_mediaLabel = new wxStaticText(timerParent, kMediaLabelId, "Audio/Video File");
    timerGrid->AddSpacer(0);
    timerGrid->Add(m_mediaLabel);
    timerGrid->AddSpacer(0);
    timerGrid->Add(m_mediaPlayer, 0, wxALIGN_CENTER_VERTICAL);
    m_mediaPath = new wxTextCtrl(timerParent, kMediaPathId, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    timerGrid->Add(m_mediaPath, 1, wxEXPAND);
    m_browseMedia = new wxButton(timerParent, kBrowseMediaId, "Browse...");
    timerGrid->Add(m_browseMedia);
    m_systemClock = new wxRadioButton(timerParent, kSystemClockId, "System Clock");
    timerGrid->Add(m_systemClock, 0, wxALIGN_CENTER_VERTICAL);
    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    rateRow->Add(new wxStaticText(timerParent, wxID_ANY, "Frame Per Second"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_frameRateBox = new CNumUpDown(timerParent, kFrameRateId, wxDefaultPosition, FromDIP(wxSize(120, -1)));
    rateRow->Add(m_frameRateBox, 0, wxALIGN_CENTER_VERTICAL);
    timerGrid->Add(rateRow);
    timerGrid->AddSpacer(0);
    timerBox->Add(timerGrid, 1, wxEXPAND | wxALL, gap);
    top->Add(timerBox, 0, wxEXPAND | wxLEFT | wxRIGHT, gap * 2);

    auto* commentsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Comments");
    m_comments = new wxTextCtrl(commentsBox->GetStaticBox(), kCommentsId, wxEmptyString, wxDefaultPosition,
                                FromDIP(wxSize(-1, 80)), wxTE_MULTILINE);
    commentsBox->Add(m_comments, 1, wxEXPAND | wxALL, gap);
    top->Add(commentsBox, 1, wxEXPAND | wxALL, gap * 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    buttons->Add(m_ok);
    buttons->Add(m_cancel, 0, wxLEFT, gap);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizerAndFit(top);

    // SetValue sends no event, so OnTimingSource does not run here; the media controls are visible
    // as created, which matches this choice.
    m_mediaPlayer->SetValue(true);
    m_frameRateBox->SetRange(kMinFrameRate, kMaxFrameRate, 1);
    m_frameRateBox->SetValue(kDefaultFrameRate);

    m_browseLocation->Bind(wxEVT_BUTTON, &CNewProjectDlg::OnBrowseLocation, this);
    m_browseMedia->Bind(wxEVT_BUTTON, &CNewProjectDlg::OnBrowseMedia, this);
    m_mediaPlayer->Bind(wxEVT_RADIOBUTTON, &CNewProjectDlg::OnTimingSource, this);
    m_systemClock->Bind(wxEVT_RADIOBUTTON, &CNewProjectDlg::OnTimingSource, this);
    // The handler does not call Skip, so wxDialog's own OK handling, which would close the window,
    // is not reached when TryAccept refuses. EndModal is valid only while the dialog runs modally;
    // otherwise just the return code is set.
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (!TryAccept()) return;
        if (IsModal())
            EndModal(wxID_OK);
        else
            SetReturnCode(wxID_OK);
    });
    UseDialogKeys(*this, *m_ok);

    // Comes after the controls and their defaults are in place, because it overwrites both.
    if (project) ShowProjectSettings(*project);
    CentreOnParent();
    m_nameEdit->SetFocus();
}

// Defined here because the header only forward-declares IFileCopier and CProject, and the
// unique_ptr members need the full types to delete them.
CNewProjectDlg::~CNewProjectDlg() = default;

void CNewProjectDlg::ShowProjectSettings(const CProject& project)
{
    SetTitle(wxString(project.name + L" " + LoadStringResource(kSettingsString)));
    m_frameRateBox->SetValue(project.frameRate);
    m_frameRateBox->Enable(false);
    m_nameEdit->ChangeValue(wxString(project.name));
    m_nameEdit->SetEditable(false);
    m_locationEdit->ChangeValue(wxString(project.folder));
    m_browseLocation->Enable(false);
    // audioFile is taken relative to the project folder: "song.ogg" in "D:\Shows\Demo" shows as
    // "D:\Shows\Demo\song.ogg". The media player button is already selected by the constructor, so
    // only the other case has to change the choice.
    if (!project.audioFile.empty())
        m_mediaPath->ChangeValue(wxString(PathToWide(PathFromWide(project.folder) / PathFromWide(project.audioFile))));
    else
        m_systemClock->SetValue(true);
    for (wxWindow* control : {static_cast<wxWindow*>(m_mediaPath), static_cast<wxWindow*>(m_systemClock),
                              static_cast<wxWindow*>(m_mediaPlayer), static_cast<wxWindow*>(m_browseMedia)})
        control->Enable(false);
    // The toolkit's multi-line edit breaks lines at "\n".
    std::wstring comments;
    // Lines "a" and "b" become "a\nb\n"; the break after the last one matches SplitCommentLines,
    // which makes no extra line of it.
    for (const std::wstring& line : project.comments) comments += line + L"\n";
    m_comments->ChangeValue(wxString(comments));
    m_comments->SetEditable(false);
    // The remaining button keeps the id wxID_CANCEL under its new label, so wxDialog still closes
    // the window with it.
    m_ok->Hide();
    m_cancel->SetLabel("Close");
}

void CNewProjectDlg::OnBrowseLocation(wxCommandEvent&)
{
    const std::optional<std::wstring> folder = m_prompts.ChooseFolder(this, L"Project Location");
    // No folder means the chooser was cancelled; the location chosen earlier stays.
    if (!folder) return;
    m_location = *folder;
    m_locationEdit->ChangeValue(wxString(m_location));
}

void CNewProjectDlg::OnBrowseMedia(wxCommandEvent&)
{
    const std::vector<std::wstring> files = m_prompts.ChooseFilesToOpen(this, L"", kMediaFilter, L"");
    // An empty list leaves the earlier path alone and also guards front() below. Just the first
    // file is used, as a project has one media file.
    if (files.empty()) return;
    m_mediaPath->ChangeValue(wxString(files.front()));
}

// Both radio buttons end up here. Reading the state of m_mediaPlayer instead of asking which one
// sent the event gives the right answer for either.
void CNewProjectDlg::OnTimingSource(wxCommandEvent&)
{
    ShowMediaControls(m_mediaPlayer->GetValue());
}

// Hides the path without clearing it, so switching to the system clock and back keeps the chosen
// file. A hidden path does no harm on OK, because CheckNewProject reads it only when mediaPlayer
// is set.
void CNewProjectDlg::ShowMediaControls(bool show)
{
    m_mediaPath->Show(show);
    m_mediaLabel->Show(show);
    m_browseMedia->Show(show);
}

bool CNewProjectDlg::TryAccept()
{
    NewProjectInput input;
    input.nameText = m_nameEdit->GetValue().ToStdWstring();
    input.location = m_locationEdit->GetValue().ToStdWstring();
    input.mediaPlayer = m_mediaPlayer->GetValue();
    input.mediaPath = m_mediaPath->GetValue().ToStdWstring();
    // Takes the text of the edit itself, so a number just typed counts as it stands;
    // FrameRateFromText turns it into a rate within the limits.
    input.frameRateText = m_frameRateBox->Edit()->GetValue().ToStdWstring();
    input.commentsText = m_comments->GetValue().ToStdWstring();
    auto result = CreateNewProject(input, m_probe, m_copier);
    if (auto* warning = std::get_if<NewProjectWarning>(&result)) {
        // A warning without text means the user cancelled a step: no box appears, but the dialog
        // stays open all the same.
        if (!warning->text.empty()) m_prompts.ShowMessage(this, warning->text, warning->caption, MessageIcon::Warning);
        return false;
    }
    m_newProject = std::move(std::get<std::unique_ptr<CProject>>(result));
    return true;
}

// Moves the pointer out, so a second call returns null, as does a call before TryAccept has
// succeeded.
std::unique_ptr<CProject> CNewProjectDlg::TakeProject() { return std::move(m_newProject); }

std::unique_ptr<CProject> RunNewProjectDialog(wxWindow* parent, IShellPrompts& prompts)
{
    // Declared before the call that makes the dialog, so it outlives the reference the dialog
    // keeps to it.
    CMediaLengthProgress probe;
    return RunNewProjectDialog(parent, prompts, probe);
}

std::unique_ptr<CProject> RunNewProjectDialog(wxWindow* parent, IShellPrompts& prompts, IMediaDurationProbe& probe)
{
    CNewProjectDlg dialog(parent, prompts, probe);
    // The OK handler ends the dialog with wxID_OK only after TryAccept has stored a project, so
    // TakeProject has one to give.
    if (prompts.RunModal(dialog) != wxID_OK) return nullptr;
    return dialog.TakeProject();
}

void ShowProjectSettings(wxWindow* parent, IShellPrompts& prompts, CProject& project)
{
    // Needed only because the constructor asks for a probe; filling in the settings measures
    // nothing, since the length is not shown.
    CMediaDurationProbe probe;
    CNewProjectDlg dialog(parent, prompts, probe, &project);
    prompts.RunModal(dialog);
}
