/*
 * Runs the window of an open project: it builds the docked panes, binds the menu commands and
 * joins timeline, player, media and preview output. Commands ask m_playControl, which was given
 * this frame at construction, while Start, Pause, Stop and their like act on the player itself.
 * Player reports are passed on through CallAfter, so they take effect later in the event loop and
 * check the play state again where it matters. m_previewSource records what feeds the preview
 * output: 0 nothing, 1 the viewer's frames, 2 frames handed to PreviewFrame. StopEverything has to
 * run before the members go.
 */
#include "app/ProjectFrame.h"

#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/combobox.h>
#include <wx/timer.h>

#include "app/CompileShowDlg.h"
#include "app/ConfigurationPane.h"
#include "app/MainFrame.h"
#include "app/NewProjectDlg.h"
#include "app/ProjectRules.h"
#include "app/RhythmChart.h"
#include "model/KorvantelFile.h"
#include "model/Project.h"
#include "output/ProjectorOutput.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/MediaPlayer.h"
#include "playback/ProjectPlayer.h"
#include "playback/ShowMap.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "timeline/TimelineController.h"
#include "timeline/ui/Timeline.h"
#include "timeline/ui/TimelineContainer.h"
#include "ui/BlackoutWnd.h"
#include "ui/ContextMenu.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/FileCopyProgress.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"
#include "ui/IldaFilePreview.h"
#include "ui/MediaPlayerHost.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/Viewer.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

constexpr int kCueTimerId = 1;

// With no focused window the pointer is null, all four casts give null, and the answer is false.
bool IsTextEntry(const wxWindow* window)
{
    return dynamic_cast<const wxTextCtrl*>(window) || dynamic_cast<const wxComboBox*>(window) ||
           dynamic_cast<const wxSpinCtrl*>(window) || dynamic_cast<const wxSpinCtrlDouble*>(window);
}

// Paths compared with "\" and "/" alike and runs of separators as one, without a trailing one.
std::wstring ComparablePath(std::wstring path)
{
    std::wstring out;
    for (wchar_t c : path) {
        if (c == L'\\') c = L'/';
        // Drops a separator that follows another one: "C:\shows\\a\" becomes "C:/shows/a", the
        // last separator being cut by the loop below. A path of just "/" stays as it is.
        if (c == L'/' && !out.empty() && out.back() == L'/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == L'/') out.pop_back();
    return out;
}

}  // namespace


// The "Video" pane as the full-screen host gives the video back to it.
class CProjectFrame::VideoPaneAdapter final : public IVideoContentPane {
public:
    explicit VideoPaneAdapter(CVideoPane& pane) : m_pane(pane) {}
    wxWindow* PaneWindow() override { return &m_pane; }
    void SetHostedWindow(wxWindow* window) override { m_pane.SetHostedWindow(window); }

private:
    CVideoPane& m_pane;
};

CProjectFrame::CProjectFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays,
                             std::unique_ptr<CProject> project)
    : CKorvantelFrame(parent, res::ProjectFrame), m_prompts(prompts), m_displays(displays), m_project(std::move(project)),
      m_playControl(*this, *this), m_previewOutput(std::make_unique<CProjectorOutput>()),
      m_player(std::make_unique<CProjectPlayer>()), m_copier(std::make_unique<CFileCopyProgress>(this))
{
    SetName("ProjectFrame");
    // The edits recorded from here on go to this project.
    m_project->MakeCurrent();
    // The order matters: BindCommands binds handlers on the chooser and browser panes, and
    // WirePlayer uses the media host, all of which are made here.
    CreatePanes();
    BindCommands();
    WirePlayer();
    SetLabel(wxString(m_project->name));
    OnPlayTime(0);
}

CProjectFrame::~CProjectFrame()
{
    // Comes first, while panes, media host and project still exist: it ends the playback, the
    // loader and the event reports that would otherwise reach half-destroyed members.
    StopEverything();
    if (m_fullScreenHost) {
        // The video goes back to its pane before the host goes.
        if (m_mediaHost && m_mediaHost->GetParent() != m_videoPane) {
            // A window destroys its children with it. Left under the full-screen host, the media
            // host would be deleted there instead of with the video pane.
            m_mediaHost->Reparent(m_videoPane);
            m_videoPane->SetHostedWindow(m_mediaHost);
        }
        // Destroy may delete a top-level window later, when m_videoPaneAdapter is already gone, so
        // the host has to let go of its content first.
        m_fullScreenHost->SetContent(nullptr, nullptr);
        m_fullScreenHost->Destroy();
    }
    if (m_blackoutWnd) m_blackoutWnd->Destroy();
    // The timeline and its waveform worker go before the project; the panes let go of it.
    if (m_configurationPane) m_configurationPane->SetTimeline(nullptr);
    // Child windows left to the base class are destroyed only after this class's members,
    // m_project among them. The timeline is therefore detached from the docking manager, separated
    // from the project and destroyed here.
    if (m_timelineHost) {
        Panes().DetachPane(m_timelineHost);
        Timeline()->SetProject(nullptr);
        m_timelineHost->Destroy();
        m_timelineHost = nullptr;
        m_timelineContainer = nullptr;
    }
}

// Null until CreatePanes has made the container and again once the destructor has cleared it,
// which is why OnPlayTime and other callers test the result.
CTimeline* CProjectFrame::Timeline() const { return m_timelineContainer ? m_timelineContainer->Timeline() : nullptr; }

wxMenuBar* CProjectFrame::CreateMenuBar()
{
    wxMenuBar* bar = CreateMainMenuBar();
    wxMenu* file = bar->GetMenu(0);
    // The three entries go in one behind the other at positions 2, 3 and 4, after the first two
    // entries of the common File menu, so a change to that menu's start moves them.
    size_t at = 2;
    file->Insert(at++, cmd::WxId(cmd::FileClose), "&Close");
    file->Insert(at++, cmd::WxId(cmd::FileSave), "&Save Project\tCtrl+S");
    file->Insert(at++, cmd::WxId(projectcmd::SaveAsShow), "Save As Show");

    auto* edit = new wxMenu;
    edit->Append(cmd::WxId(cmd::EditUndo), "&Undo\tCtrl+Z");

    auto* projectMenu = new wxMenu;
    projectMenu->Append(cmd::WxId(cmd::Play), "Play");
    projectMenu->Append(cmd::WxId(cmd::Pause), "Pause");
    projectMenu->Append(cmd::WxId(cmd::Stop), "Stop");
    projectMenu->AppendSeparator();
    projectMenu->Append(cmd::WxId(projectcmd::DeviceAssignments), "Device Assignments...");
    projectMenu->Append(cmd::WxId(projectcmd::ViewEditProject), "View/Edit Project");
    projectMenu->AppendSeparator();
    projectMenu->Append(cmd::WxId(projectcmd::AddToProject), "Add to Project");
    projectMenu->Append(cmd::WxId(projectcmd::RemoveFromProject), "Remove from Project");
    projectMenu->Append(cmd::WxId(projectcmd::ImportRhythmChart), "Import Rhythm Chart...");

    // Edit goes in first at 1, then Project at 2 directly behind it; the common menus that began
    // at 1 move on to 3.
    bar->Insert(1, edit, "&Edit");
    bar->Insert(2, projectMenu, "&Project");
    return bar;
}

void CProjectFrame::CreatePanes()
{
    // The docks take their sizes at the first layout: lay out at the size the frame will have.
    const wxSize client = GetParent() ? GetParent()->GetClientSize() : wxSize(1000, 700);
    SetSize(client);
    // A fifth of the client width but at least 200: a width of 1500 gives 300, one of 800 gives
    // 200 instead of 160.
    const int side = std::max(client.x / 5, 200);

    // The container's vertical toolbar is no pane of this frame's docking manager: the host
    // keeps the manager's look-up from reaching the frame.
    auto* timelineHost = m_timelineHost = new wxPanel(this);
    timelineHost->Bind(wxEVT_AUI_FIND_MANAGER, [](wxAuiManagerEvent& event) { event.SetManager(nullptr); });
    m_timelineContainer = new CTimelineContainer(timelineHost, m_prompts);
    auto* timelineSizer = new wxBoxSizer(wxVERTICAL);
    timelineSizer->Add(m_timelineContainer, 1, wxEXPAND);
    timelineHost->SetSizer(timelineSizer);
    m_configurationPane = new CConfigurationPane(this, m_prompts, *this);
    // Cues are tapped along with the project's music only.
    m_configurationPane->SetHasAudio(m_project->hasAudio);
    auto* viewerPane = new CViewerPane(this, kViewerPaneId);
    m_viewer = viewerPane->Viewer();
    m_videoPane = new CVideoPane(this, kViewerPaneId);
    m_chooserPane = new CIldaChooserPane(this, kChooserPaneId);
    m_chooserPane->SetOwner(this);
    m_browserPane = new CIldaBrowserPane(this, kBrowserPaneId);
    m_browserPane->SetOwner(this);
    m_mediaHost = new CMFPlayerHost(m_videoPane, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
    m_videoPane->SetHostedWindow(m_mediaHost);

    // Each pane shows its controls whole; the timeline its layers' names and some of their time.
    const wxSize minimum = FromDIP(wxSize(160, 140));
    auto pane = [minimum](const char* name) {
        return wxAuiPaneInfo().Name(name).Caption(name).Gripper(false).CloseButton(false).Floatable(true).Resizable(true).MinSize(minimum);
    };
    Panes().AddPane(timelineHost, wxAuiPaneInfo().Name("timeline").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(340, 150))));
    Panes().AddPane(m_configurationPane, pane("Configuration").Bottom().BestSize(client.x, std::max(client.y / 3, 200)).MinSize(minimum.x, FromDIP(200)));
    // On the right side a "row" is a column of panes and the position counts downwards in it: the
    // chooser stands above the browser, and in the other column the viewer above the video.
    Panes().AddPane(m_chooserPane, pane("Chooser").Right().Row(0).Position(0).BestSize(side, client.y / 4));
    Panes().AddPane(m_browserPane, pane("Browser").Right().Row(0).Position(1).BestSize(side, client.y / 4));
    Panes().AddPane(viewerPane, pane("Viewer").Right().Row(1).Position(0).BestSize(side, client.y / 4));
    Panes().AddPane(m_videoPane, pane("Video").Right().Row(1).Position(1).BestSize(side, client.y / 4));
    // The docking manager applies added panes only on Update; until then nothing of this layout
    // shows.
    Panes().Update();

    FillChooser();

    CTimeline* timeline = Timeline();
    timeline->SetConfigurationPane(m_configurationPane);
    timeline->SetOwner(this);
    timeline->SetProject(m_project.get());
    // The pane gets the controller, which belongs to the timeline. The destructor takes it back
    // before the timeline is destroyed.
    m_configurationPane->SetTimeline(&timeline->Controller());

    m_videoPaneAdapter = std::make_unique<VideoPaneAdapter>(*m_videoPane);
    // This window and the blackout window are made without this frame as parent, so they do not go
    // with its children; the destructor destroys both.
    m_fullScreenHost = new CFullScreenHostWnd(m_displays);
    m_fullScreenHost->SetContent(m_mediaHost, m_videoPaneAdapter.get());
    m_blackoutWnd = new CBlackoutWnd(m_displays);
    m_cueTimer = std::make_unique<wxTimer>(this, kCueTimerId);

    // A failure here is logged and not shown, and the frame still opens, if need be without
    // projector names or the configured folder. m_openingFolder is handed over because the
    // folder-changed handler ignores events while it is set.
    try {
        m_viewer->LoadProjectorNames();
        browser::OpenConfiguredIldaFolder(*m_browserPane, m_openingFolder);
    } catch (const std::exception& e) {
        LogError(std::string("The project frame starts without the configuration: ") + e.what());
    }
}

// Hands over the files the project holds at this moment; one added later is passed to the pane by
// OnAddToProject.
void CProjectFrame::FillChooser() { m_chooserPane->AddIldaFiles(m_project->GetIldaFiles()); }

void CProjectFrame::WirePlayer()
{
    m_player->SetProject(m_project.get());
    m_player->SetEvents(this);
    if (m_project->hasAudio) {
        m_media = std::make_unique<MediaPlayerAdapter>(m_mediaHost->Player());
        const auto path = PathFromWide(m_project->folder) / PathFromWide(m_project->audioFile);
        // If the file cannot be opened, the project player runs without a media player. m_media
        // stays set all the same, so StartCueTapping finds the failure only when it tries to start
        // the audio.
        if (m_mediaHost->OpenMedia(path)) m_player->SetMediaPlayer(m_media.get());
        else LogError("The project's audio could not be opened: " + WideToUtf8(PathToWide(path)));
    }
    // The frame hears the media first: its end also ends the cue tapping.
    m_mediaHost->SetSink(this);
}

void CProjectFrame::OnMediaPlayerEvent(int32_t code) { OnMediaEvent(code); }

void CProjectFrame::OnMediaEvent(int32_t code)
{
    // During cue tapping the frame has started the media itself and the project player is stopped,
    // so it must not hear these events. Only the end of the media counts then, and it ends the
    // tapping.
    if (m_playControl.CueTapping()) {
        if (code == kMediaEndedCode) StopCueTapping();
        return;
    }
    m_player->OnMediaPlayerEvent(code);
}

void CProjectFrame::BindCommands()
{
    // Ties one command id to its action and to the condition that enables it. The inner handlers
    // copy both functions, since the parameters are gone when the events arrive.
    auto command = [this](int id, std::function<void()> run, std::function<bool()> enabled) {
        Bind(wxEVT_MENU, [run](wxCommandEvent&) { run(); }, cmd::WxId(id));
        // wxWidgets asks for this state again and again, so menu entries follow the play state and
        // the undo stack without being told of a change.
        Bind(wxEVT_UPDATE_UI, [enabled](wxUpdateUIEvent& event) { event.Enable(enabled()); }, cmd::WxId(id));
    };
    command(cmd::Play, [this] { OnPlay(); }, [this] { return m_playControl.CanPlay(); });
    command(cmd::Pause, [this] { OnPause(); }, [this] { return m_playControl.CanPause(); });
    command(cmd::Stop, [this] { OnStop(); }, [this] { return m_playControl.CanStop(); });
    command(cmd::BlackOut, [this] { OnBlackOut(); }, [this] { return m_playControl.CanBlackOut(); });
    command(cmd::FileSave, [this] { Save(); }, [this] { return m_playControl.CanEdit(); });
    command(cmd::EditUndo, [this] { OnUndo(); }, [this] { return m_playControl.CanEdit() && !m_project->undoStack.empty(); });
    command(projectcmd::DeviceAssignments, [this] { RunDeviceAssignments(); },
            [this] { return m_playControl.PlayState() == ProjectPlayControl::State::Stopped; });
    command(projectcmd::SaveAsShow, [this] { RunCompile(); }, [this] { return m_playControl.CanEdit(); });
    command(projectcmd::ViewEditProject, [this] { ShowProjectSettings(this, m_prompts, *m_project); }, [] { return true; });
    command(projectcmd::AddToProject, [this] { OnAddToProject(); }, [this] { return m_playControl.CanEdit() && AddToProjectOffered(); });
    command(projectcmd::RemoveFromProject, [this] { OnRemoveFromProject(); },
            [this] { return m_playControl.CanEdit() && !m_chosenFile.empty(); });
    command(projectcmd::ImportRhythmChart, [this] { OnImportRhythmChart(); }, [this] { return m_playControl.CanEdit(); });
    // Stays disabled until m_hardwareDialog has been set from outside; OnHardware tests the same
    // conditions again before it calls it.
    command(cmd::HardwareConfiguration, [this] { OnHardware(); },
            [this] { return static_cast<bool>(m_hardwareDialog) && m_playControl.PlayState() == ProjectPlayControl::State::Stopped; });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLaserOutput(); }, cmd::WxId(cmd::LaserOutput));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        // Stays available while playing too, unlike the editing commands; the check mark comes
        // from the player, so no second copy of the state can drift from it.
        event.Enable(true);
        event.Check(LaserOutputOn());
    }, cmd::WxId(cmd::LaserOutput));

    Bind(wxEVT_CHAR_HOOK, &CProjectFrame::OnCharHook, this);
    Bind(wxEVT_TIMER, &CProjectFrame::OnCueTimer, this, kCueTimerId);
    // Context-menu events travel up from child windows, so binding at the pane also catches clicks
    // on the controls inside it. OnContextMenu tells the two panes apart by the event's object.
    m_chooserPane->Bind(wxEVT_CONTEXT_MENU, &CProjectFrame::OnContextMenu, this);
    m_browserPane->Bind(wxEVT_CONTEXT_MENU, &CProjectFrame::OnContextMenu, this);

    Bind(EVT_ILDA_FOLDER_CHANGED, [this](wxCommandEvent& event) {
        // Opening at the configured folder changes nothing.
        if (m_openingFolder) return;
        browser::RememberIldaFolder(event.GetString().ToStdWstring(), [this](const std::wstring& text) { ShowError(text); });
    });
    // The event's text is only the path's display form; the pane keeps the real one.
    Bind(EVT_ILDA_FILE_CHOSEN, [this](wxCommandEvent&) { OnIldaFileChosen(m_browserPane->SelectedFile()); });
    Bind(EVT_ILDA_CONTROL_SELECTED, [this](wxCommandEvent& event) {
        // If the event's object is no CIldaControl the cast gives null, which
        // OnChooserControlChosen takes as "nothing chosen" and clears the preview.
        OnChooserControlChosen(dynamic_cast<CIldaControl*>(event.GetEventObject()));
    });
    Bind(EVT_VIEWER_PROJECTOR_CHANGED, [this](wxCommandEvent&) {
        // Needed first: UpdatePreviewOutput leaves a running output on the projector it was
        // started with. Only a stopped one is started again, then with the newly selected name.
        StopPreviewOutput();
        UpdatePreviewOutput(true);
    });
    Bind(EVT_VIEWER_FRAME_SHOWN, [this](wxCommandEvent& event) {
        const auto* frame = static_cast<const LaserFrame*>(event.GetClientData());
        // Frames from PreviewFrame (source 2) reach the output directly. Without this test the
        // viewer's own frames would replace them.
        if (!frame || m_previewSource != 1) return;
        m_previewOutput->SetFrame(frame->points);
    });
}

// ---- playing ----------------------------------------------------------------------------------

void CProjectFrame::OnPlay() { m_playControl.Play(shellconfig::ScreenBlackOut()); }

// Asks the play control, while Pause below acts on the player. Calling Pause directly would leave
// the control's state behind what the player does.
void CProjectFrame::OnPause() { m_playControl.Pause(); }

void CProjectFrame::OnStop() { m_playControl.Stop(false, false); }

// The result says whether the key was used; when false, OnCharHook passes the space on to the
// focused control.
bool CProjectFrame::OnSpace() { return m_playControl.Space(shellconfig::ScreenBlackOut()); }

void CProjectFrame::OnCharHook(wxKeyEvent& event)
{
    // Space plays and stops, but never while a text is typed into a field.
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers() && !IsTextEntry(FindFocus()) && OnSpace()) return;
    // wxEVT_CHAR_HOOK reaches the frame before the focused control sees the key. Without Skip,
    // typing and menu shortcuts would end here.
    event.Skip();
}

void CProjectFrame::OnBlackOut()
{
    if (m_playControl.CanBlackOut()) ShowBlackout();
}

void CProjectFrame::Start()
{
    CTimeline* timeline = Timeline();
    // The range is read from the timeline at every start, so a range changed while stopped counts
    // for the next play. Resume does not set it again.
    m_player->SetPlayRange(timeline->Controller().PlayStart(), timeline->Controller().PlayEnd());
    m_player->Start();
}

void CProjectFrame::Resume() { m_player->Resume(); }

void CProjectFrame::Pause() { m_player->Pause(); }

void CProjectFrame::Stop() { m_player->Stop(true); }

void CProjectFrame::StopPreview()
{
    // The viewer is emptied along with the output, so that no preview picture stays behind on the
    // screen; RestartPreview brings back the output but no frame.
    m_viewer->SetFrame({});
    StopPreviewOutput();
}

void CProjectFrame::RestartPreview() { UpdatePreviewOutput(true); }

void CProjectFrame::ShowBlackout() { m_blackoutWnd->Blackout(); }

void CProjectFrame::HideBlackout() { m_blackoutWnd->Remove(); }

bool CProjectFrame::BlackoutShown() const { return m_blackoutWnd && m_blackoutWnd->IsShown(); }

void CProjectFrame::EnableEditing(bool enable)
{
    // The cue tapping keeps the timeline disabled until it ends.
    m_timelineContainer->Enable(enable && !m_playControl.CueTapping());
    // Follows enable alone, unlike the timeline, so the pane stays usable while cues are being
    // tapped.
    m_configurationPane->Enable(enable);
}

void CProjectFrame::MoveToTime(int32_t ms) { OnPlayTime(ms); }

void CProjectFrame::ShowStartError(const std::wstring& text) { ShowError(text); }

void CProjectFrame::ShowPlayError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning);
}

// Brings timeline and status bar to the same time. It serves player reports, MoveToTime and the
// constructor's first display at 0; with a parent that is no CMainFrame only the timeline is
// moved.
void CProjectFrame::OnPlayTime(int32_t ms)
{
    m_shownTime = ms;
    if (CTimeline* timeline = Timeline()) timeline->Controller().SetPlayPosition(ms);
    if (auto* main = dynamic_cast<CMainFrame*>(GetParent())) main->ShowTime(ms, ProjectDisplayDuration(*m_project));
}

void CProjectFrame::OnPlayerEnded()
{
    // Unlike OnStop, which passes false twice, an end reached by playing hands on the repeat
    // setting.
    m_playControl.Stop(true, shellconfig::RepeatShows());
    // Returns at once when no tapping is running, which is the usual case here.
    StopCueTapping();
}

void CProjectFrame::OnPreviewReady(int32_t projectorIndex)
{
    int32_t time = 0;
    // Fetched in every case, so that the player offers the next one.
    const std::vector<LaserPoint> points = m_player->GetPreviewFrame(projectorIndex, time);
    // This call was queued, so the playback may have been stopped in the meantime. Drawing the
    // frame now would put a picture back into a viewer that was just cleared.
    if (time < 0 || m_playControl.PlayState() == ProjectPlayControl::State::Stopped) return;
    const auto& names = m_player->ConfiguredProjectorNames();
    // The index is tested for being negative before the cast and against the list before it is
    // used. Then the names are compared, since the viewer shows one projector and frames of the
    // others are dropped.
    if (projectorIndex < 0 || static_cast<size_t>(projectorIndex) >= names.size()) return;
    if (names[static_cast<size_t>(projectorIndex)] != m_viewer->ProjectorName()) return;
    m_viewer->SetFrame(points);
}

// One call on its way at a time, showing the newest time when it runs: showing a time repaints
// the timeline, and on a machine too busy to do that ten times a second the reports would pile
// up, leaving the window further behind the music with every second (and Stop behind them).
void CProjectFrame::PlayerTime(int32_t timeMs, int32_t)
{
    // Stored before the flag is tested, so a call already queued picks this time up. Reports of
    // 1000, 1100 and 1200 ms that arrive before the call runs lead to one call, which shows 1200.
    m_reportedTime.store(timeMs);
    if (m_timeReportPending.exchange(true)) return;
    CallAfter([this] {
        // Cleared before the time is read: a report arriving after the read then queues a new
        // call. Cleared afterwards, that report could find the flag still set and its time would
        // not be shown.
        m_timeReportPending.store(false);
        const int32_t time = m_reportedTime.load();
        // A report that comes after a stop would move the stopped play position again.
        if (m_playControl.PlayState() != ProjectPlayControl::State::Stopped) OnPlayTime(time);
    });
}

// Only the index travels with the call; the points are fetched from the player when OnPreviewReady
// runs.
void CProjectFrame::PlayerPreview(int32_t projectorIndex, int32_t) { CallAfter([this, projectorIndex] { OnPreviewReady(projectorIndex); }); }

void CProjectFrame::PlayerEnded() { CallAfter([this] { OnPlayerEnded(); }); }

void CProjectFrame::PlayerFailed(const std::wstring& text)
{
    // The text is captured by value, because the caller's string may be gone when the call runs.
    CallAfter([this, text] { m_playControl.PlayFailed(text); });
}

void CProjectFrame::PlayerWarning(const std::wstring& text)
{
    CallAfter([this, text] { m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Warning); });
}

void CProjectFrame::OnLaserOutput()
{
    m_player->SetLaserOutput(!m_player->IsLaserOutputEnabled());
    // Turning the laser output off stops a running preview output. Turning it on starts one if a
    // projector is selected and nothing plays.
    UpdatePreviewOutput(true);
}

bool CProjectFrame::LaserOutputOn() const { return m_player->IsLaserOutputEnabled(); }

bool CProjectFrame::PreviewOutputRunning() const { return m_previewOutput->IsRunning(); }

void CProjectFrame::StopPreviewOutput()
{
    m_previewOutput->Stop();
    m_previewSource = 0;
}

void CProjectFrame::ClearPreviewFrame()
{
    if (m_previewOutput->IsRunning()) m_previewOutput->SetFrame({});
}

// Brings the preview output in line with the laser switch, the selected projector and the play
// state. An output that runs is kept or stopped here but not restarted; to move it to another
// projector, call StopPreviewOutput first.
void CProjectFrame::UpdatePreviewOutput(bool allowStart)
{
    if (m_previewOutput->IsRunning()) {
        if (!(allowStart && LaserOutputOn())) m_previewOutput->Stop();
        // Applies to an output that goes on running as well: frames shown by the viewer are
        // ignored until a newly chosen file or a newly started output sets the source to 1.
        m_previewSource = 0;
        return;
    }
    if (allowStart && !m_viewer->ProjectorName().empty() && LaserOutputOn() &&
        m_playControl.PlayState() == ProjectPlayControl::State::Stopped) {
        try {
            m_previewOutput->Start(m_viewer->ProjectorName());
            // Set only after Start has returned, so a projector that cannot be opened leaves the
            // source unchanged and just shows the error.
            m_previewSource = 1;
        } catch (const std::exception& e) {
            ShowError(Utf8ToWide(e.what()));
        }
    }
}

void CProjectFrame::OnVideoOutputChanged() { m_fullScreenHost->ShowOnConfiguredMonitor(); }

// ---- previews of ILDA files -------------------------------------------------------------------

void CProjectFrame::OnIldaFileChosen(const std::filesystem::path& path)
{
    if (!m_playControl.CanPreview()) return;
    m_previewSource = 1;
    // The reader is the loader's until it has been joined.
    m_loader.Stop();
    // No selection empties the viewer and, if it is running, sends the output an empty frame, so
    // the projector does not go on showing the file before.
    if (path.empty()) {
        m_viewer->SetFrames({});
        ClearPreviewFrame();
        return;
    }
    // Reader and loader are passed on and may be in use after this returns, which is why the next
    // choice has to stop the loader first. A preview that fails blanks the output.
    if (!PreviewIldaFile(path, *m_viewer, m_ildaReader, m_loader, [this](const std::wstring& text) { ShowError(text); }))
        ClearPreviewFrame();
}

void CProjectFrame::OnChooserControlChosen(CIldaControl* control)
{
    if (!m_playControl.CanPreview()) return;
    m_previewSource = 1;
    // A load begun for a browser file must end before other frames go to the viewer.
    m_loader.Stop();
    IldaFile* file = control ? control->GetIldaFile() : nullptr;
    // Kept as a path and not as a pointer to the file. It also enables Remove from Project, so
    // choosing nothing disables that command.
    m_chosenFile = file ? file->path : std::wstring();
    if (file) {
        m_viewer->SetFrames(file->frames);
    } else {
        m_viewer->SetFrames({});
        ClearPreviewFrame();
    }
}

void CProjectFrame::PreviewFrame(const std::wstring&, const LaserFrame& frame)
{
    // From here on the viewer's frames are held back from the output. The source is set even when
    // the output is not running, in which case the frame is dropped.
    m_previewSource = 2;
    if (m_previewOutput->IsRunning()) m_previewOutput->SetFrame(frame.points);
}

// ---- project commands ---------------------------------------------------------------------------

void CProjectFrame::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Error);
}

bool CProjectFrame::SaveTo(const std::wstring& path)
{
    try {
        SaveDocument(*m_project, path);
    } catch (const std::exception& e) {
        // A failed save returns before DocumentSaved, so the document is not reported as saved
        // under a path that was not written.
        ShowError(L"Unable to save the project.\r\n\r\n" + Utf8ToWide(e.what()));
        return false;
    }
    DocumentSaved(path);
    return true;
}

bool CProjectFrame::Save()
{
    // A project without a path of its own asks for one; cancelling that dialog makes Save return
    // false, just as a failed write does.
    if (m_project->filePath.empty()) return SaveAs();
    return SaveTo(m_project->filePath);
}

bool CProjectFrame::SaveAs()
{
    const std::optional<std::wstring> path = m_prompts.ChooseFileToSave(
        this, L"Save Project", LoadStringResource(10482) + L" (*.kvlp)|*.kvlp||", L"kvlp");
    if (!path) return false;
    return SaveTo(*path);
}

bool CProjectFrame::CancelClose()
{
    // False lets the window close: an unmodified project goes without a question.
    if (!m_project->modified) return false;
    // The question names the file, as the user finds it on disk; a project never saved, its name.
    const std::wstring name = m_project->filePath.empty() ? m_project->name : GetFileName(m_project->filePath);
    return AskToSaveChanges(m_prompts, name, [this] {
        // The project must not change under the save.
        if (m_playControl.PlayState() != ProjectPlayControl::State::Stopped) m_playControl.Stop(false, false);
        return Save();
    });
}

void CProjectFrame::OnUndo()
{
    if (!m_playControl.CanEdit() || m_project->undoStack.empty()) return;
    // The action is taken off the stack before it runs, so Undo finds the stack without it and the
    // action stays alive in the local pointer until it has finished.
    std::unique_ptr<CAction> action = std::move(m_project->undoStack.back());
    m_project->undoStack.pop_back();
    action->Undo(false);
}

// Replaces the copier with its progress window made in the constructor. It must not be null, since
// OnAddToProject calls it without a test.
void CProjectFrame::SetFileCopier(std::unique_ptr<IFileCopier> copier) { m_copier = std::move(copier); }

bool CProjectFrame::AddToProjectOffered() const
{
    if (m_project->folder.empty()) return false;
    const std::filesystem::path selected = m_browserPane->SelectedFile();
    if (selected.empty()) return false;
    // The cache is searched by file name, not by path: a file of the same name from another folder
    // counts as already in the project.
    return m_project->ildaCache.Find(GetFileName(PathToWide(selected))) == nullptr;
}

void CProjectFrame::OnAddToProject()
{
    const std::filesystem::path source = m_browserPane->SelectedFile();
    if (source.empty() || m_project->folder.empty()) return;
    // A file that lies directly in the project's folder ends the command without a copy or a
    // message. Both sides go through ComparablePath, because one of them may carry other
    // separators or a trailing one.
    if (ComparablePath(PathToWide(source.parent_path())) == ComparablePath(m_project->folder)) return;
    try {
        const std::wstring name = GetFileName(PathToWide(source));
        const std::filesystem::path folder = PathFromWide(m_project->folder) / "ILDA";
        // An existing folder is no error for create_directories, so the first and later additions
        // take the same path.
        std::filesystem::create_directories(folder);
        const std::filesystem::path target = folder / source.filename();
        // A cancel changes nothing and is not told.
        if (!m_copier->Copy(source, target)) return;
        // A copy can take over the source's read-only state. The option only adds the two owner
        // rights and leaves the others as they are.
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        // Read from the copy, not the source, so the project's entry does not depend on the folder
        // the user browsed.
        IldaFile file = ReadIldaFile(PathToWide(target));
        if (!m_project->ildaCache.Store(name, std::move(file)))
            throw std::runtime_error("Elements of the project use a file of this name.");
        m_project->modified = true;
        // The chooser gets the address of the file inside the cache; the local one has been moved
        // from and ends with this block.
        m_chooserPane->AddIldaFiles({&m_project->ildaCache.Find(name)->file});
    } catch (const std::exception& e) {
        ShowError(L"Unable to add the file to the project.\r\n\r\n" + Utf8ToWide(e.what()));
    }
}

void CProjectFrame::OnRemoveFromProject()
{
    if (m_chosenFile.empty() || !m_playControl.CanEdit()) return;
    // A copy, because m_chosenFile is cleared below before the chooser pane is asked to remove
    // this path.
    const std::wstring path = m_chosenFile;
    const std::wstring name = GetFileName(path);
    try {
        RemoveIldaFileFromProject(*m_project, name);
    } catch (const std::exception& e) {
        // The refusal's own text is shown as information, and the return leaves selection, viewer
        // and chooser as they were.
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Information);
        return;
    }
    m_chosenFile.clear();
    m_viewer->SetFrames({});
    ClearPreviewFrame();
    m_chooserPane->RemoveIldaFile(path);
}

void CProjectFrame::OnImportRhythmChart()
{
    const std::vector<std::wstring> files =
        m_prompts.ChooseFilesToOpen(this, L"Import Rhythm Chart", L"Stepmania Files (*.sm)|*.sm||", L"sm");
    // An empty list means the user cancelled. The dialog can return several files, but only the
    // first is imported.
    if (files.empty()) return;
    ImportRhythmChartFile(files.front());
}

void CProjectFrame::ImportRhythmChartFile(const std::wstring& path)
{
    if (!m_playControl.CanEdit()) return;
    try {
        std::vector<uint8_t> bytes;
        try {
            // Regular files only: a pipe would block and a device never end.
            bytes = ReadWholeFile(PathFromWide(path));
        } catch (const FileError& e) {
            // Only a failure to open gets this plain text; other read errors keep their own and
            // reach the outer handler through the rethrow.
            if (e.kind() == FileError::Kind::Open) throw std::runtime_error("Unable to open file.");
            throw;
        }
        // Built from the iterators, the string keeps its full length even if the file contains
        // zero bytes.
        ImportRhythmChart(*m_project, std::string(bytes.begin(), bytes.end()));
    } catch (const std::exception& e) {
        ShowError(L"Unable to import the rhythm chart.\r\n\r\n" + Utf8ToWide(e.what()));
        return;
    }
    // The import writes to the project and not through the timeline, so the timeline has to be
    // told to draw again.
    if (CTimeline* timeline = Timeline()) timeline->Controller().RedrawAll();
}

void CProjectFrame::OnHardware()
{
    if (!m_hardwareDialog || m_playControl.PlayState() != ProjectPlayControl::State::Stopped) return;
    // The output is stopped while the dialog may change the hardware setup. It starts again only
    // after the projector names have been reloaded; if that fails, it stays off.
    StopPreviewOutput();
    m_hardwareDialog(this);
    try {
        m_viewer->LoadProjectorNames();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
        return;
    }
    UpdatePreviewOutput(true);
}

// Assigns without asking: devices that stay unassigned are left for the Device Assignments
// command.
void CProjectFrame::RefreshDeviceAssignments() { AssignDevices(false); }

void CProjectFrame::AssignDevices(bool askForUnassigned)
{
    // Nothing from here reaches the user as an error: an assignment that fails, or one that works
    // but cannot be saved, is only logged, and the project stays open.
    try {
        std::vector<CTtlDeviceConfiguration> ttl;
        // The project holds these configurations through pointers, while AssignShowDevices takes a
        // list of values, so they are copied.
        for (const auto& device : m_project->GetTtlDeviceConfigurations()) ttl.push_back(*device);
        // New names take free devices; on opening, what is left unassigned is asked for, later
        // the Device Assignments command edits it.
        ShowDevicesDialog dialog = askForUnassigned ? DeviceAssignmentsDialog(this, m_prompts)
                                                    : [](CShowMap&, const std::wstring&, const std::vector<std::wstring>&,
                                                         const std::vector<CTtlDeviceConfiguration>&,
                                                         const std::vector<CDmxDeviceConfiguration>&) {};
        const ShowDeviceAssignment assignment = AssignShowDevices(m_project->id, m_project->GetProjectorNames(), ttl,
                                                                  m_project->GetDmxDeviceConfigurations(), dialog);
        if (!assignment.saveError.empty()) LogWarning("The device assignments of the project were not saved: " + WideToUtf8(assignment.saveError));
    } catch (const std::exception& e) {
        LogError(std::string("Device assignment failed: ") + e.what());
    }
}

// The call needs the leading "::", since this member hides the free function of the same name and
// the plain name would not find it.
void CProjectFrame::RunDeviceAssignments()
{
    ::RunDeviceAssignments(this, m_prompts, m_project->GetProjectorNames(), m_project->GetTtlDeviceConfigurations(),
                           m_project->GetDmxDeviceConfigurations(), m_project->id);
}

void CProjectFrame::RunCompile()
{
    // The progress dialog is modal: nothing edits the project while the compile reads it.
    std::wstring written;
    // The compile writes a show, a file other than the project, so it is reported through
    // OtherDocumentSaved; DocumentSaved is for the project's own path.
    if (RunCompileWithProgress(this, m_prompts, *m_project, &written)) OtherDocumentSaved(written);
}

void CProjectFrame::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    // A click counts as the chooser's when it hits the pane or a direct child of it. Deeper
    // windows would fall through to the browser's case.
    if (event.GetEventObject() == m_chooserPane || (event.GetEventObject() && static_cast<wxWindow*>(event.GetEventObject())->GetParent() == m_chooserPane)) {
        // Listed even with no file chosen; the update handler bound to this command then greys it
        // out.
        menu.Append(cmd::WxId(projectcmd::RemoveFromProject), "Remove from Project");
    } else if (AddToProjectOffered()) {
        menu.Append(cmd::WxId(projectcmd::AddToProject), "Add to Project");
    } else {
        event.Skip();
        return;
    }
    PopupContextMenu(*this, menu);
}

// ---- cue tapping --------------------------------------------------------------------------------

void CProjectFrame::StartCueTapping()
{
    // Tapping and playing share one media player, so tapping starts only from a full stop, and
    // only if the project has audio.
    if (m_playControl.CueTapping() || m_playControl.PlayState() != ProjectPlayControl::State::Stopped || !m_media) return;
    CTimeline* timeline = Timeline();
    const int32_t start = timeline->Controller().PlayStart();
    timeline->Controller().SetPlayPosition(start);
    // Set before the media starts, so that events raised by the start already go the tapping way
    // in OnMediaEvent. A failed start takes the flag and the disabled timeline back.
    m_playControl.SetCueTapping(true);
    m_timelineContainer->Enable(false);
    if (!m_media->Start(start)) {
        m_playControl.SetCueTapping(false);
        m_timelineContainer->Enable(true);
        m_configurationPane->TappingStopped();
        ShowError(L"Unable to play the project's audio.");
        return;
    }
    // The project player is not running and reports no times, so this timer moves the play
    // position along with the music.
    m_cueTimer->Start(kCueTimerMs);
}

void CProjectFrame::StopCueTapping()
{
    if (!m_playControl.CueTapping()) return;
    m_cueTimer->Stop();
    const MediaState state = m_mediaHost->Player().State();
    // Media that has reached its end is no longer started or paused and needs no stop; this is the
    // path taken from OnMediaEvent.
    if (state == MediaState::Started || state == MediaState::Paused) m_mediaHost->Player().Stop();
    m_playControl.SetCueTapping(false);
    m_configurationPane->TappingStopped();
    // The timeline becomes usable again only when nothing plays, the same rule by which
    // StartCueTapping was allowed to disable it.
    m_timelineContainer->Enable(m_playControl.PlayState() == ProjectPlayControl::State::Stopped);
}

int32_t CProjectFrame::CueTapPosition() const { return m_mediaHost->Player().PositionMs(); }

void CProjectFrame::InsertCue(int32_t t, uint32_t colour)
{
    if (CTimeline* timeline = Timeline()) timeline->Controller().InsertCue(t, colour);
}

void CProjectFrame::OnCueTimer(wxTimerEvent&)
{
    if (CTimeline* timeline = Timeline()) timeline->Controller().SetPlayPosition(m_mediaHost->Player().PositionMs());
}

void CProjectFrame::StopEverything()
{
    // A second call does nothing, so the destructor can call this even if it already ran.
    if (m_stopped) return;
    m_stopped = true;
    if (m_cueTimer) m_cueTimer->Stop();
    m_playControl.SetCueTapping(false);
    // The player stops while it still has its media player and its event receiver; both are taken
    // away only afterwards.
    m_player->Stop(true);
    // The player outlives the media adapter.
    m_player->SetMediaPlayer(nullptr);
    m_player->SetEvents(nullptr);
    m_previewOutput->Stop();
    // Stop joins the loader, which may still be reading through m_ildaReader; only then may the
    // reader be closed.
    m_loader.Stop();
    m_ildaReader.Close();
    if (m_mediaHost) {
        // The sink goes before the player closes, so that events raised by closing no longer reach
        // this frame.
        m_mediaHost->SetSink(nullptr);
        m_mediaHost->Player().Close();
    }
}
