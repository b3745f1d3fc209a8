/*
 * Lets the user choose a projector and a test frame and sends each edit of the settings to the
 * output at once, so its effect can be watched. The edits are made on the projector held by
 * m_session; SettingsChanged publishes it and passes the result to m_output. While m_updating is
 * set, the handlers ignore changes that the dialog makes to its own controls. OK and Cancel both
 * finish the session first, then stop the timer and release the output.
 */
#include "hardware/ui/ProjectorSettingsDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "hardware/ui/ProjectorSettingsTabs.h"
#include "hardware/ui/TestFramesDlg.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/CustomControls.h"
#include "ui/DialogKeys.h"
#include "ui/ShellPrompts.h"

namespace {

// Shown as row 0 of the test frame list, which is why the files begin at row 1.
constexpr wchar_t kNone[] = L"(None)";

// Holds the updating flag for a scope: changes the dialog makes to its own controls are no edits.
class Updating {
public:
    // The old value is restored instead of false, so scopes can nest. The constructor holds one
    // while FillTestFrames opens another; when the inner one ends the flag is still true, and only
    // the outer one clears it.
    explicit Updating(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Updating() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

}  // namespace

// The event handlers are bound after the controls have their ranges and rows, and the first
// projector is loaded last. The timer reports to the dialog, so its ticks arrive as ordinary
// events on the UI thread.
CProjectorSettingsDlg::CProjectorSettingsDlg(wxWindow* parent, IShellPrompts& prompts, IClock& clock, TestFrameFolders folders)
    : wxDialog(parent, wxID_ANY, "Projector Settings", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_prompts(prompts), m_folders(std::move(folders)), m_session(std::make_unique<ProjectorSettingsSession>()),
      m_output(clock), m_timer(this)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxFlexGridSizer(4, 5, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Projector:"), 0, wxALIGN_CENTER_VERTICAL);
    m_projectors = new wxChoice(this, kProjectorsId, wxDefaultPosition, FromDIP(wxSize(200, -1)));
    top->Add(m_projectors);
    top->Add(new wxStaticText(this, wxID_ANY, "Min. PPS"), 0, wxALIGN_CENTER_VERTICAL);
    m_minPps = new CNumUpDown(this, kMinPpsId, wxDefaultPosition, FromDIP(wxSize(100, -1)));
    top->Add(m_minPps);
    top->Add(new wxStaticText(this, wxID_ANY, "Test Frame:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* frames = new wxBoxSizer(wxHORIZONTAL);
    m_testFrames = new wxChoice(this, kTestFramesId, wxDefaultPosition, FromDIP(wxSize(200, -1)));
    frames->Add(m_testFrames);
    auto* addRemove = new wxButton(this, kAddRemoveId, "Add / Remove");
    frames->Add(addRemove, 0, wxLEFT, 5);
    top->Add(frames);
    top->Add(new wxStaticText(this, wxID_ANY, "Max. PPS"), 0, wxALIGN_CENTER_VERTICAL);
    m_maxPps = new CNumUpDown(this, kMaxPpsId, wxDefaultPosition, FromDIP(wxSize(100, -1)));
    top->Add(m_maxPps);
    column->Add(top, 0, wxALL, 10);

    m_tabs = new wxNotebook(this, kTabsId);
    // Wide enough for the three tab texts side by side.
    m_tabs->SetMinSize(FromDIP(wxSize(780, -1)));
    // The three pages share this callback, so an edit on any of them takes the same path to the
    // output as a change of the PPS limits.
    auto changed = [this] { SettingsChanged(); };
    m_sizePage = new CSizePositionOptimizationTab(m_tabs, changed);
    m_imagePage = new CImgCorrectionPwrControlTab(m_tabs, changed);
    m_blindSpotsPage = new CBlindSpotsTab(m_tabs, changed);
    m_tabs->AddPage(m_sizePage, "Size, Position, Optimization", true);
    m_tabs->AddPage(m_imagePage, "Image Correction and Laser Power Control");
    m_tabs->AddPage(m_blindSpotsPage, "Blind Spots");
    column->Add(m_tabs, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    buttons->AddButton(ok);
    buttons->AddButton(cancel);
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);

    // The two status panes: the controller, and whether its driver is open.
    auto* status = new wxBoxSizer(wxHORIZONTAL);
    m_controllerPane = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(150, -1)),
                                        wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
    m_readinessPane = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
    status->Add(m_controllerPane, 0, wxRIGHT, 2);
    status->Add(m_readinessPane, 1);
    column->Add(status, 0, wxEXPAND);
    SetSizerAndFit(column);
    UseDialogKeys(*this, *ok);

    {
        Updating updating(m_updating);
        m_minPps->SetRange(projsettings::kMinPps, projsettings::kMaxPps, projsettings::kPpsStep);
        m_maxPps->SetRange(projsettings::kMinPps, projsettings::kMaxPps, projsettings::kPpsStep);
        // Maps a row of the projector list to its index in the session. With the order {2, 0, 1},
        // row 0 shows projector 2, so a row must never be used as a session index directly.
        m_rowProjector = m_session->NameOrder();
        for (size_t index : m_rowProjector) m_projectors->Append(wxString(m_session->Projector(index).Name));
        if (!m_rowProjector.empty()) m_projectors->SetSelection(0);
        FillTestFrames();
    }

    m_projectors->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeProjector(); });
    m_testFrames->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeTestFrame(); });
    Bind(EVT_NUMUPDOWN_CHANGED, [this](wxCommandEvent&) { OnMinPpsChanged(); }, kMinPpsId);
    Bind(EVT_NUMUPDOWN_CHANGED, [this](wxCommandEvent&) { OnMaxPpsChanged(); }, kMaxPpsId);
    addRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddRemoveTestFrames(); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAndClose(); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelAndClose(); });
    // Closing the window counts as Cancel. The event isn't skipped, so the default close handling
    // doesn't run as well.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CancelAndClose(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });

    // Setting a selection from code sends no event, so the first projector is loaded by hand. This
    // must stay outside the block above, where the updating flag would make the call return at
    // once.
    OnSelChangeProjector();
    m_timer.Start(kTickMs);
}

// Covers a dialog destroyed without OK or Cancel. After either of them EndOutput has already done
// both steps, so they run a second time here.
CProjectorSettingsDlg::~CProjectorSettingsDlg()
{
    m_timer.Stop();
    m_output.Release();
}

// Null when no projector is selected. m_current keeps its last value in that case, so m_hasCurrent
// has to be asked first, as is done here.
CProjectorConfiguration* CProjectorSettingsDlg::Current()
{
    return m_hasCurrent ? &m_session->Projector(m_current) : nullptr;
}

// A missing controller takes precedence over the status passed in and leaves the second pane
// empty. Otherwise the first pane names the controller in black and the second shows green for
// ready or red for not ready.
void CProjectorSettingsDlg::ShowStatus(ProjectorTestOutput::Status status)
{
    const CProjectorConfiguration* projector = Current();
    // The tests of the projector and its controller also protect the name read further down,
    // whatever status the caller gives.
    if (status == ProjectorTestOutput::Status::NoController || !projector || !projector->Controller) {
        m_controllerPane->SetLabel(wxString(LoadStringResource(str::NoController)));
        m_controllerPane->SetForegroundColour(*wxRED);
        m_readinessPane->SetLabel(wxEmptyString);
        return;
    }
    m_controllerPane->SetLabel(wxString(LoadStringResource(str::Controller) + L" [" + projector->Controller->name + L"]"));
    m_controllerPane->SetForegroundColour(*wxBLACK);
    const bool ready = status == ProjectorTestOutput::Status::Ready;
    m_readinessPane->SetLabel(wxString(LoadStringResource(ready ? str::Ready : str::NotReady)));
    m_readinessPane->SetForegroundColour(ready ? wxColour(0, 255, 0) : *wxRED);
}

// Releases the output before anything else, so the driver used for the previous projector is let
// go before the next one is opened. The controls and pages are then loaded, and the output is
// opened last.
void CProjectorSettingsDlg::OnSelChangeProjector()
{
    if (m_updating) return;
    m_output.Release();
    const int row = m_projectors->GetSelection();
    m_hasCurrent = row != wxNOT_FOUND && static_cast<size_t>(row) < m_rowProjector.size();
    if (m_hasCurrent) m_current = m_rowProjector[static_cast<size_t>(row)];
    CProjectorConfiguration* projector = Current();
    {
        // Without the flag, loading the values would come back through the change handlers as
        // edits of the newly selected projector.
        Updating updating(m_updating);
        if (projector) {
            m_maxPps->SetValue(projector->MaxPPS);
            m_minPps->SetValue(projector->MinPPS);
        }
        // The pages are called without a selection too and then receive null.
        m_sizePage->LoadProjector(projector);
        m_imagePage->LoadProjector(projector);
        m_blindSpotsPage->LoadProjector(projector);
    }
    if (!projector) {
        ShowStatus(ProjectorTestOutput::Status::NoController);
        return;
    }
    // This value stands if Open throws, so a driver that fails to open is logged and shown as not
    // ready while the settings can still be edited.
    ProjectorTestOutput::Status status = ProjectorTestOutput::Status::NotReady;
    try {
        status = m_output.Open(*projector, m_session->Publish(m_current));
    } catch (const std::exception& e) {
        LogWarning("The driver of projector " + WideToUtf8(projector->Name) + " could not be opened: " + e.what());
    }
    ShowStatus(status);
}

void CProjectorSettingsDlg::FillTestFrames()
{
    Updating updating(m_updating);
    m_testFrames->Clear();
    // "(None)" stays the first row whatever the files are called.
    m_testFrames->Append(wxString(kNone));
    // The entries are kept in the order they are listed, so row n of the control belongs to entry
    // n - 1. Both are rebuilt together, and the selection returns to "(None)".
    m_testFrameRows = ListTestFrames(m_folders.program, m_folders.user);
    for (const TestFrameEntry& entry : m_testFrameRows) m_testFrames->Append(wxString(entry.name));
    m_testFrames->SetSelection(0);
    m_testFrameRow = 0;
}

void CProjectorSettingsDlg::OnSelChangeTestFrame()
{
    if (m_updating) return;
    const int row = m_testFrames->GetSelection();
    // Covers the "(None)" row and also wxNOT_FOUND, which is -1; either one clears the frame.
    if (row <= 0) {
        m_testFrameRow = 0;
        m_output.ClearFrame();
        return;
    }
    // Skips the "(None)" row: row 3 is entry 2.
    const TestFrameEntry& entry = m_testFrameRows.at(static_cast<size_t>(row - 1));
    const std::filesystem::path path = (entry.inUserFolder ? m_folders.user : m_folders.program) / PathFromWide(entry.name);
    LaserFrame frame;
    try {
        // The file is read before any state changes. If that fails, the output keeps its present
        // frame and the list goes back to the row that belongs to it.
        frame = ReadTestFrame(path);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, LoadStringResource(str::UnableToLoadFile) + PathToWide(path) + L"\r\n\r\n" + Utf8ToWide(e.what()),
                              LoadStringResource(str::ProductName), MessageIcon::Error);
        Updating updating(m_updating);
        m_testFrames->SetSelection(m_testFrameRow);
        return;
    }
    m_testFrameRow = row;
    // Without a selected projector the frame is passed with null settings.
    m_output.ShowFrame(std::move(frame), m_hasCurrent ? m_session->Publish(m_current) : nullptr);
}

// Common end of the edit handlers: it publishes the current projector and sends it to the output.
// Nothing is written to the configuration file here.
void CProjectorSettingsDlg::SettingsChanged()
{
    if (m_updating || !m_hasCurrent) return;
    m_output.Send(m_session->Publish(m_current));
}

void CProjectorSettingsDlg::OnMinPpsChanged()
{
    CProjectorConfiguration* projector = Current();
    if (m_updating || !projector) return;
    projsettings::SetMinPps(*projector, m_minPps->Value());
    // Setting one limit can move the other in the projector, so the other control is brought into
    // line. The flag keeps that correction from being taken as a second edit, and a single
    // SettingsChanged then sends both values.
    if (m_maxPps->Value() != projector->MaxPPS) {
        Updating updating(m_updating);
        m_maxPps->SetValue(projector->MaxPPS);
    }
    SettingsChanged();
}

void CProjectorSettingsDlg::OnMaxPpsChanged()
{
    CProjectorConfiguration* projector = Current();
    if (m_updating || !projector) return;
    projsettings::SetMaxPps(*projector, m_maxPps->Value());
    if (m_minPps->Value() != projector->MinPPS) {
        Updating updating(m_updating);
        m_minPps->SetValue(projector->MinPPS);
    }
    SettingsChanged();
}

// The selection is reset and the frame cleared before the dialog opens, since the files behind the
// rows may change while it is up. The list is read again afterwards whatever the result, because
// the dialog's outcome isn't checked.
void CProjectorSettingsDlg::OnAddRemoveTestFrames()
{
    {
        Updating updating(m_updating);
        m_testFrames->SetSelection(0);
    }
    m_testFrameRow = 0;
    m_output.ClearFrame();
    CTestFramesDlg dialog(this, m_prompts, m_folders.user);
    m_prompts.RunModal(dialog);
    FillTestFrames();
}

void CProjectorSettingsDlg::EndOutput()
{
    // The timer stops first, so no later tick works with an output that has been released.
    m_timer.Stop();
    m_output.Release();
}

// A failed save is reported but doesn't keep the dialog open: the output is ended and the result
// is still OK.
void CProjectorSettingsDlg::SaveAndClose()
{
    try {
        m_session->Finish(true);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, L"Unable to save configuration.\r\n\r\n" + Utf8ToWide(e.what()),
                              LoadStringResource(str::ProductName), MessageIcon::Error);
    }
    EndOutput();
    if (IsModal()) EndModal(wxID_OK);
}

void CProjectorSettingsDlg::CancelAndClose()
{
    // The session is finished without saving before the output ends, the same order as in
    // SaveAndClose.
    m_session->Finish(false);
    EndOutput();
    if (IsModal()) EndModal(wxID_CANCEL);
}
