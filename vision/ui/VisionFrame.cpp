/*
 * Ties a vision document to its sources, the tracing worker, the panes and the laser output. The
 * constructor fills the live settings from the document before it starts the worker and then a
 * timer. At each tick, on the UI thread, the frame takes the worker's newest points and gives the
 * same copy to the recorder, the viewer and the projector output. Changes of source and region go
 * to the worker through the live settings and SetRegion. The destructor stops the timer, the
 * worker and the output before the members they use go away.
 */
#include "vision/ui/VisionFrame.h"

#include <wx/choicdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "core/AppConfiguration.h"
#include "output/ProjectorOutput.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/ChoiceDialogLayout.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/Viewer.h"

namespace {

// The ILDA formats offered for a recording, in the order listed; format 5 is preselected.
constexpr int kIldaFormats[] = {0, 1, 4, 5};

// Pairs of description and pattern separated by bars, with a double bar at the end.
std::wstring VisionFilter() { return LoadStringResource(10396) + L" (*.kvlv)|*.kvlv||"; }

}  // namespace

// Camera and desktop are made once, while video is a function, because a new source is needed for
// each media file chosen.
VisionSources StandardVisionSources()
{
    VisionSources sources;
    sources.camera = MakeCameraSource();
    sources.desktop = MakeDesktopSource();
    sources.video = [](const std::wstring& path) -> std::shared_ptr<IImageSource> { return MakeVideoFileSource(path); };
    return sources;
}

// The worker gets references to m_capture and m_live, so both must be complete before Start and
// remain until Stop has joined the thread.
CVisionFrame::CVisionFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CVisionFile> document, VisionSources sources)
    : CKorvantelFrame(parent, res::VisionFrame), m_prompts(prompts), m_document(std::move(document)), m_sources(std::move(sources)),
      m_worker(m_capture, m_live), m_output(std::make_unique<CProjectorOutput>()), m_timer(this)
{
    SetName("VisionFrame");
    // A frame opened without a document starts with a default one; the code below dereferences
    // m_document without further checks.
    if (!m_document) m_document = std::make_unique<CVisionFile>();
    m_capture.SetSource(VisionSourceType::Camera, m_sources.camera);
    m_capture.SetSource(VisionSourceType::Desktop, m_sources.desktop);
    // The Image source reads from the same object as Desktop.
    m_capture.SetSource(VisionSourceType::Image, m_sources.desktop);
    // Made from the document's media file whichever source is selected, so that a later switch to
    // Video finds it in place.
    if (m_sources.video) m_capture.SetSource(VisionSourceType::Video, m_sources.video(m_document->mediaFile));

    m_configuration = new CVisionConfigurationWnd(this, *m_document, m_live, *this);
    m_configuration->SelectCombos(m_document->workType, m_document->sourceType);
    m_configuration->ShowControlsForWorkType(m_document->workType);
    // LoadLiveSettings does not write the source and work type codes, so they are set here. All of
    // this precedes the worker's start, and the first pass already runs with the document's
    // settings.
    m_live.sourceType = static_cast<int32_t>(m_document->sourceType);
    m_live.workType = static_cast<int32_t>(m_document->workType);
    LoadLiveSettings(*m_document, m_document->workType, m_live);
    m_worker.SetRegion(m_document->desktopRegion);

    m_videoPane = new CMatVideoPane(this, 2003);
    m_viewerPane = new CViewerPane(this, 2003);
    // The panes take half of this size each way: without a parent, 1000 x 700 gives them 500 x
    // 350.
    const wxSize client = parent ? parent->GetClientSize() : wxSize(1000, 700);
    SetSize(client);
    // The configuration's controls stand at fixed places down to the last slider.
    Panes().AddPane(m_configuration, wxAuiPaneInfo().Name("configuration").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(390, 410))));
    Panes().AddPane(m_videoPane, wxAuiPaneInfo().Name("Video").Caption(wxString(LoadStringResource(10555))).Left().Position(0)
                                     .BestSize(client.x / 2, client.y / 2).MinSize(FromDIP(wxSize(160, 120))).Floatable(true).Resizable(true).Show());
    Panes().AddPane(m_viewerPane, wxAuiPaneInfo().Name("Viewer").Caption(wxString(LoadStringResource(10556))).Left().Position(1)
                                      .BestSize(client.x / 2, client.y / 2).MinSize(FromDIP(wxSize(160, 120))).Floatable(true).Resizable(true).Show());
    Panes().Update();

    BindCommands();
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, m_timer.GetId());
    m_worker.Start();
    // About 30 ticks a second. The recorder appends once a tick, so its 18000 frames last about
    // 18000 * 33 ms = 594 seconds.
    m_timer.Start(33);
}

CVisionFrame::~CVisionFrame()
{
    // The order matters: no more ticks first, then the worker, whose Stop joins the thread that
    // uses m_capture and m_live, then the output.
    m_timer.Stop();
    // A tick that still arrives returns at once instead of touching the panes.
    m_stopped = true;
    m_worker.Stop();
    m_output->Stop();
    // The next frame does not inherit the camera's complaint.
    if (wxFrame* host = HostFrame(); host && !m_shownProblem.empty() && host->GetStatusBar() &&
                                     host->GetStatusBar()->GetStatusText(0).ToStdWstring() == m_shownProblem)
        host->SetStatusText(wxEmptyString, 0);
}

// Null when the top-level window is not a wxFrame, for example a dialog, so callers check it. The
// const_cast is there because wxGetTopLevelParent takes a non-const window.
wxFrame* CVisionFrame::HostFrame() const { return dynamic_cast<wxFrame*>(wxGetTopLevelParent(const_cast<CVisionFrame*>(this))); }

void CVisionFrame::ShowSourceProblem()
{
    // Stays empty for sources other than the camera, so switching away from a failing camera
    // clears its message.
    std::wstring problem;
    if (static_cast<VisionSourceType>(m_live.sourceType.load()) == VisionSourceType::Camera && m_sources.camera)
        problem = m_sources.camera->Problem();
    // Writing just on a change leaves other status texts alone between ticks.
    if (problem == m_shownProblem) return;
    wxFrame* host = HostFrame();
    if (!host || !host->GetStatusBar()) return;
    host->SetStatusText(wxString(problem), 0);
    // Remembered after the text has been shown: while there is no status bar, the next tick tries
    // again. The destructor compares against this text too.
    m_shownProblem = problem;
}

wxMenuBar* CVisionFrame::CreateMenuBar()
{
    wxMenuBar* bar = CreateDocumentMenuBar();
    auto* recording = new wxMenu;
    recording->Append(cmd::WxId(cmd::RecordingStart), "&Start");
    recording->Append(cmd::WxId(cmd::RecordingStop), "S&top");
    // Position 1 puts the menu right after the first one of the document menu bar.
    bar->Insert(1, recording, "&Recording");
    return bar;
}

void CVisionFrame::BindCommands()
{
    // Binds a command's action and its menu state under one id. The inner lambdas copy run and
    // update, since the parameters are gone by the time an event arrives.
    auto command = [this](int id, std::function<void()> run, std::function<void(wxUpdateUIEvent&)> update) {
        Bind(wxEVT_MENU, [run](wxCommandEvent&) { run(); }, cmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, [update](wxUpdateUIEvent& event) { update(event); }, cmd::WxId(id));
    };
    auto enabled = [](wxUpdateUIEvent& event) { event.Enable(true); };
    command(cmd::RecordingStart, [this] { StartRecording(); }, [this](wxUpdateUIEvent& event) { event.Enable(!m_recorder.Recording()); });
    command(cmd::RecordingStop, [this] { StopRecording(); }, [this](wxUpdateUIEvent& event) { event.Enable(m_recorder.Recording()); });
    command(cmd::FileSave, [this] { Save(); }, enabled);
    command(cmd::FileSaveAs, [this] { SaveAs(); }, enabled);
    // The check mark follows m_laserOutput, which ToggleLaserOutput sets from the output's real
    // state.
    command(cmd::LaserOutput, [this] { ToggleLaserOutput(); }, [this](wxUpdateUIEvent& event) {
        event.Enable(true);
        event.Check(m_laserOutput);
    });
    // Greyed out until a hardware dialog function has been set.
    command(cmd::HardwareConfiguration, [this] { OnHardwareConfiguration(); },
            [this](wxUpdateUIEvent& event) { event.Enable(static_cast<bool>(m_hardwareDialog)); });
}

void CVisionFrame::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Error);
}

void CVisionFrame::Tick()
{
    if (m_stopped) return;
    ShowSourceProblem();
    m_videoPane->ShowImage(m_capture.CopyCurrentImage());
    // If no pass has finished since the last tick, these are the same points again. A recording
    // therefore follows the timer's pace, not the tracer's.
    const std::vector<LaserPoint> points = m_worker.Newest();
    if (m_recorder.Append(points)) {
        // The recording is full: stop it as the user would, after this tick.
        CallAfter([this] { SaveRecording(); });
    }
    m_viewerPane->Viewer()->SetFrame(points);
    m_output->SetFrame(points);
}

// Recording ---------------------------------------------------------------------------------------

void CVisionFrame::StartRecording() { m_recorder.Start(); }

void CVisionFrame::StopRecording()
{
    // Without this test, a stop with no recording running would offer to save the old frames
    // again.
    if (!m_recorder.Recording()) return;
    m_recorder.Stop();
    SaveRecording();
}

void CVisionFrame::SaveRecording()
{
    // The names must stand in the order of kIldaFormats, because the selected index picks the
    // format: index 2 is format 4, index 3 format 5.
    wxArrayString names;
    names.Add(wxString(LoadStringResource(10426)));
    names.Add(wxString(LoadStringResource(10425)));
    names.Add(wxString(LoadStringResource(10530)));
    names.Add("True Color 2D (Format 5)");
    wxSingleChoiceDialog formatDialog(this, wxString(LoadStringResource(10448)) + ":", wxString(LoadStringResource(str::SaveIldaFileAs)), names);
    ShowEveryChoice(formatDialog);
    formatDialog.SetSelection(3);
    if (m_prompts.RunModal(formatDialog) != wxID_OK) return;
    const int choice = formatDialog.GetSelection();
    // Keeps an index without an entry, such as wxNOT_FOUND, away from kIldaFormats.
    if (choice < 0 || choice >= 4) return;
    const auto path = m_prompts.ChooseFileToSave(this, LoadStringResource(str::SaveIldaFileAs),
                                                 LoadStringResource(str::IldaFiles) + L" (*.ild)|*.ild|All files (*.*)||", L"ild");
    if (!path) return;  // the frames stay until the next Start
    try {
        SaveRecordingAsIlda(m_recorder.Frames(), *path, kIldaFormats[choice]);
    } catch (const std::exception& e) {
        ShowError(L"Unable to save file:  " + GetFileName(*path) + L"\r\n" + Utf8ToWide(e.what()));
    }
}

// Document ----------------------------------------------------------------------------------------

bool CVisionFrame::SaveTo(const std::wstring& path)
{
    try {
        // The name and the path follow only after the write has succeeded; an exception leaves
        // both as they were and ends in the message below.
        SaveDocument(*m_document, path);
        m_document->name = GetFileName(path);
        DocumentSaved(path);
        return true;
    } catch (const std::exception& e) {
        ShowError(L"Unable to save file:  " + GetFileName(path) + L"\r\n" + Utf8ToWide(e.what()));
        return false;
    }
}

bool CVisionFrame::CancelClose()
{
    // An unmodified document returns false without a question. Otherwise the prompt is given Save
    // to call, whose result tells whether the document was written.
    if (!m_document->modified) return false;
    const std::wstring name = m_document->name.empty() ? LoadStringResource(str::Untitled) : m_document->name;
    return AskToSaveChanges(m_prompts, name, [this] { return Save(); });
}

bool CVisionFrame::Save()
{
    // A document that has no file yet goes through SaveAs, which returns false when the user backs
    // out of the file dialog.
    if (m_document->filePath.empty()) return SaveAs();
    return SaveTo(m_document->filePath);
}

bool CVisionFrame::SaveAs()
{
    const auto path = m_prompts.ChooseFileToSave(this, L"Save As", VisionFilter(), L"kvlv");
    return path && SaveTo(*path);
}

// Sources -----------------------------------------------------------------------------------------

void CVisionFrame::OnSourceChanged(VisionSourceType source)
{
    // The file dialog opens for Video alone, as the second condition is not evaluated for other
    // sources.
    if (source == VisionSourceType::Video && !ChooseMediaFile()) {
        // Nothing to play: the camera again, as before the choice.
        source = VisionSourceType::Camera;
        // Puts Camera into the document and the live settings; SelectCombos then moves the combo
        // back to match.
        m_configuration->Controls().SourceItemChosen(SourceComboItem(source));
        m_configuration->SelectCombos(m_document->workType, source);
    }
    m_live.sourceType = static_cast<int32_t>(source);
    // The worker takes over the rectangle currently selected in the configuration window. For
    // Camera and Video its region stays as it was.
    if (source == VisionSourceType::Desktop || source == VisionSourceType::Image)
        m_worker.SetRegion(m_configuration->Selection()->Selection());
}

bool CVisionFrame::ChooseMediaFile()
{
    const std::vector<std::wstring> paths = m_prompts.ChooseFilesToOpen(this, L"Open", LoadStringResource(10557), L"");
    // A cancelled dialog still counts as success when the document already names a media file, so
    // Video can be selected again without picking the file anew.
    if (paths.empty()) return !m_document->mediaFile.empty();
    m_configuration->Controls().MediaFileChosen(paths.front());
    // The new source replaces the one made for the previous file, while the worker keeps running.
    if (m_sources.video) m_capture.SetSource(VisionSourceType::Video, m_sources.video(paths.front()));
    return true;
}

void CVisionFrame::OnRegionChosen()
{
    // The worker copies the region at the start of a pass, so a new rectangle takes effect with
    // the next one.
    if (static_cast<VisionSourceType>(m_live.sourceType.load()) != VisionSourceType::Camera)
        m_worker.SetRegion(m_configuration->Selection()->Selection());
}

// Laser output ------------------------------------------------------------------------------------

void CVisionFrame::ToggleLaserOutput()
{
    if (m_laserOutput) {
        m_laserOutput = false;
        m_output->Stop();
        return;
    }
    wxArrayString names;
    // Reading the configuration can throw; the message is shown and the output stays off.
    try {
        for (const auto& projector : CAppConfiguration::Instance()->ProjectorConfigs) names.Add(wxString(projector.Name));
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
        return;
    }
    if (names.empty()) return;
    // A single projector is used without asking; with several the user picks one, and cancelling
    // leaves the output off.
    wxString name = names[0];
    if (names.size() > 1) {
        wxSingleChoiceDialog choose(this, "Projector", "Laser Output", names);
        choose.SetSelection(0);
        if (m_prompts.RunModal(choose) != wxID_OK || choose.GetSelection() < 0) return;
        name = names[static_cast<size_t>(choose.GetSelection())];
    }
    try {
        m_output->Start(name.ToStdWstring());
        // Asks the output instead of assuming that Start succeeded. If Start throws, the flag is
        // still false from before.
        m_laserOutput = m_output->IsRunning();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
    }
}

void CVisionFrame::OnHardwareConfiguration()
{
    if (!m_hardwareDialog) return;
    const bool wasOn = m_laserOutput;
    // With the output on, this call takes the switch-off branch, so no projector question appears.
    // The output is off before the dialog opens and remains off when it returns.
    if (wasOn) ToggleLaserOutput();
    m_hardwareDialog(this);
}
