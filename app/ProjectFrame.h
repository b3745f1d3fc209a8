// The document frame of a project: the timeline in its middle, the "Configuration" pane below,
// the ILDA "Chooser" and "Browser" panes and the "Viewer" and "Video" panes on the right. It
// owns the project and its player and drives Play, Pause, Stop, Black Out and Laser Output
// through ProjectPlayControl; it previews ILDA files chosen in the panes on the viewer and,
// with laser output on and nothing playing, on the viewer's projector through the preview
// output. Its project commands: Save Project, Undo, Add to and Remove from Project, the
// rhythm-chart import, Hardware Configuration, and the cue tapping of the cues window.
// UI thread only; the player's threads post to it (CallAfter), the ILDA loader hands batches to
// the viewer's queue. Destruction stops the player, the preview output and the loader, and the
// timeline lets go of the project, before the project is deleted.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/CueTappingHost.h"
#include "app/ProjectPlayControl.h"
#include "core/IldaFile.h"
#include "playback/MediaPlayerHostEvents.h"
#include "playback/Player.h"
#include "timeline/TimelineOwner.h"
#include "ui/KorvantelFrame.h"
#include "ui/rules/IldaLoader.h"

class CBlackoutWnd;
class CConfigurationPane;
class CFullScreenHostWnd;
class CIldaBrowserPane;
class CIldaChooserPane;
class CIldaControl;
class CMFPlayerHost;
class CProject;
class CProjectPlayer;
class CProjectorOutput;
class CTimeline;
class CTimelineContainer;
class CVideoPane;
class CViewer;
class IDisplaySource;
class IFileCopier;
class IShellPrompts;
class MediaPlayerAdapter;
class wxMenuBar;
class wxTimer;
class wxTimerEvent;

// Commands of the project frame's menu 130 besides the main window's.
namespace projectcmd {
inline constexpr int RemoveFromProject = 40013;
inline constexpr int AddToProject = 40014;
inline constexpr int ImportRhythmChart = 40028;
inline constexpr int DeviceAssignments = 40044;
inline constexpr int ViewEditProject = 40046;
inline constexpr int SaveAsShow = 40047;
}  // namespace projectcmd

class CProjectFrame final : public CKorvantelFrame,
                            public ICueTappingHost,
                            public ITimelineOwner,
                            private IProjectPlayerControl,
                            private IProjectFrameView,
                            private IPlayerEvents,
                            private IMediaPlayerHostEvents {
public:
    static constexpr int kConfigurationPaneId = 2000;
    static constexpr int kBrowserPaneId = 2001;
    static constexpr int kChooserPaneId = 2002;
    static constexpr int kViewerPaneId = 2003;
    static constexpr int kCueTimerMs = 100;

    // The frame owns the project from here on; displays place the black-out and video windows.
    CProjectFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays, std::unique_ptr<CProject> project);
    ~CProjectFrame() override;

    // Menu 130: the main window's menus with the project's File items and a Project menu.
    static wxMenuBar* CreateMenuBar();

    // A modified project asks whether to save it: Yes saves (a failed or cancelled save keeps
    // the frame), No discards, Cancel keeps the frame. True when the frame stays.
    bool CancelClose() override;

    // The hardware configuration dialog, run modally by the Hardware Configuration command; the
    // command is disabled while none is set.
    void SetHardwareDialog(std::function<void(wxWindow* parent)> runDialog) { m_hardwareDialog = std::move(runDialog); }
    // How Add to Project copies a file into the project (at first on a worker thread, with a
    // progress window over this frame: CFileCopyProgress).
    void SetFileCopier(std::unique_ptr<IFileCopier> copier);

    // Commands.
    void OnPlay();
    void OnPause();
    void OnStop();
    // The space bar: true when consumed.
    bool OnSpace();
    void OnLaserOutput();
    void OnBlackOut();
    // Saves to the project's file (asking for one when it has none); true when saved.
    bool Save();
    // Asks for a ".kvlp" path and saves there; true when saved.
    bool SaveAs();
    void OnUndo();
    void OnAddToProject();
    // Removes the file of the control last chosen in the chooser.
    void OnRemoveFromProject();
    void OnImportRhythmChart();
    // Imports the chart file at path (the command asks for it first).
    void ImportRhythmChartFile(const std::wstring& path);
    void OnHardware();
    // The main window changed the video-output monitor.
    void OnVideoOutputChanged();

    // Selections of the panes: an ILDA file of the browser (empty: none) and a chooser button
    // (null: the background).
    void OnIldaFileChosen(const std::filesystem::path& path);
    void OnChooserControlChosen(CIldaControl* control);

    // ICueTappingHost
    void StartCueTapping() override;
    void StopCueTapping() override;
    int32_t CueTapPosition() const override;
    void InsertCue(int32_t t, uint32_t colour) override;

    // ITimelineOwner
    void PreviewFrame(const std::wstring& projector, const LaserFrame& frame) override;
    void RefreshDeviceAssignments() override;
    // Gives the project's new projector, TTL and DMX names free devices; askForUnassigned shows
    // the Device Assignments dialog when something is left unassigned (as opening does).
    void AssignDevices(bool askForUnassigned);

    CProject& Project() const { return *m_project; }
    ProjectPlayControl& PlayControl() { return m_playControl; }
    const CProjectPlayer& Player() const { return *m_player; }
    CTimeline* Timeline() const;
    CTimelineContainer* TimelineContainer() const { return m_timelineContainer; }
    CConfigurationPane* ConfigurationPane() const { return m_configurationPane; }
    CViewer* Viewer() const { return m_viewer; }
    CIldaBrowserPane* BrowserPane() const { return m_browserPane; }
    CIldaChooserPane* ChooserPane() const { return m_chooserPane; }
    bool LaserOutputOn() const;
    bool PreviewOutputRunning() const;
    bool BlackoutShown() const;
    bool LoaderRunning() const { return m_loader.Running() && !m_loader.Finished(); }
    int PreviewSource() const { return m_previewSource; }
    // The play time the frame showed last and the length it showed with it.
    int32_t ShownTime() const { return m_shownTime; }

private:
    class VideoPaneAdapter;

    void CreatePanes();
    void BindCommands();
    void WirePlayer();
    void FillChooser();
    void OnPlayTime(int32_t ms);
    void OnPlayerEnded();
    void OnPreviewReady(int32_t projectorIndex);
    void OnMediaEvent(int32_t code);
    void OnCueTimer(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void UpdatePreviewOutput(bool allowStart);
    void StopPreviewOutput();
    void ClearPreviewFrame();
    void ShowError(const std::wstring& text);
    bool SaveTo(const std::wstring& path);
    void StopEverything();
    bool AddToProjectOffered() const;
    // Left to the Device Assignments dialog and the show compiler.
    void RunDeviceAssignments();
    void RunCompile();

    // IProjectPlayerControl
    void Start() override;
    void Resume() override;
    void Pause() override;
    void Stop() override;
    // IProjectFrameView
    void StopPreview() override;
    void RestartPreview() override;
    void ShowBlackout() override;
    void HideBlackout() override;
    void EnableEditing(bool enable) override;
    void MoveToTime(int32_t ms) override;
    void ShowStartError(const std::wstring& text) override;
    void ShowPlayError(const std::wstring& text) override;
    // IPlayerEvents (player threads)
    void PlayerTime(int32_t timeMs, int32_t detail) override;
    void PlayerPreview(int32_t projectorIndex, int32_t timeMs) override;
    void PlayerEnded() override;
    void PlayerFailed(const std::wstring& text) override;
    void PlayerWarning(const std::wstring& text) override;
    // IMediaPlayerHostEvents (UI thread)
    void OnMediaPlayerEvent(int32_t code) override;

    IShellPrompts& m_prompts;
    const IDisplaySource& m_displays;
    std::unique_ptr<CProject> m_project;
    ProjectPlayControl m_playControl;
    int m_previewSource = 0;  // 0 nothing, 1 the viewer's frames, 2 a frame of the timeline
    CIldaFileReader m_ildaReader;  // the loader thread's while it runs
    CIldaLoader m_loader;
    std::unique_ptr<CProjectorOutput> m_previewOutput;
    std::unique_ptr<CProjectPlayer> m_player;
    std::unique_ptr<MediaPlayerAdapter> m_media;
    std::unique_ptr<VideoPaneAdapter> m_videoPaneAdapter;
    std::unique_ptr<wxTimer> m_cueTimer;
    CBlackoutWnd* m_blackoutWnd = nullptr;          // top-level; destroyed with the frame
    CFullScreenHostWnd* m_fullScreenHost = nullptr;  // top-level; destroyed with the frame
    CMFPlayerHost* m_mediaHost = nullptr;
    wxWindow* m_timelineHost = nullptr;  // holds the timeline container
    CTimelineContainer* m_timelineContainer = nullptr;
    CConfigurationPane* m_configurationPane = nullptr;
    CIldaBrowserPane* m_browserPane = nullptr;
    CIldaChooserPane* m_chooserPane = nullptr;
    CViewer* m_viewer = nullptr;
    CVideoPane* m_videoPane = nullptr;
    std::wstring m_chosenFile;  // path of the chooser button chosen last; empty for none
    int32_t m_shownTime = 0;
    // The newest play time from the player's clock, and whether a call to show it is on its way.
    std::atomic<int32_t> m_reportedTime{0};
    std::atomic<bool> m_timeReportPending{false};
    bool m_openingFolder = false;
    bool m_stopped = false;  // StopEverything ran
    std::function<void(wxWindow*)> m_hardwareDialog;
    std::unique_ptr<IFileCopier> m_copier;
};
