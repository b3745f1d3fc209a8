// The document frame of a vision document: the configuration window in the centre, the "Video"
// pane with the newest grabbed image and the "Viewer" pane with the traced frame. A worker
// traces continuously; a 33 ms timer hands its newest points to the viewer, the laser output and
// the recorder. Commands: Save, Save As, Laser Output, Hardware Configuration, Recording Start
// and Stop (a stopped recording is saved as an ILDA file). While the camera is the source and
// gives no image, the host window's status bar says so. UI thread; the worker and the laser
// output run threads of their own, stopped and joined before the frame goes.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <memory>

#include "ui/KorvantelFrame.h"
#include "vision/ImageSource.h"
#include "vision/VisionSession.h"
#include "vision/ui/VisionPanes.h"

class CProjectorOutput;
class CViewerPane;
class IShellPrompts;
class wxFrame;
class wxMenuBar;

// The image sources of a frame; tests pass fakes.
struct VisionSources {
    std::shared_ptr<IImageSource> camera;
    std::shared_ptr<IImageSource> desktop;
    // The source of the document's media file (called again when the file changes).
    std::function<std::shared_ptr<IImageSource>(const std::wstring& mediaFile)> video;
};
VisionSources StandardVisionSources();

class CVisionFrame : public CKorvantelFrame, private IVisionConfigurationOwner {
public:
    // document: null makes a new document with the default settings. The frame owns it.
    CVisionFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CVisionFile> document, VisionSources sources);
    ~CVisionFrame() override;

    static wxMenuBar* CreateMenuBar();
    // A changed document asks whether to save it: Yes saves (a failed or cancelled save keeps
    // the frame), No discards, Cancel keeps the frame. True when the frame stays.
    bool CancelClose() override;
    void SetHardwareDialog(std::function<void(wxWindow* parent)> runDialog) { m_hardwareDialog = std::move(runDialog); }

    CVisionFile& Document() { return *m_document; }
    CVisionConfigurationWnd* Configuration() const { return m_configuration; }
    CMatVideoPane* VideoPane() const { return m_videoPane; }
    CViewerPane* ViewerPane() const { return m_viewerPane; }
    const CVisionRecorder& Recorder() const { return m_recorder; }
    const VisionLiveSettings& Live() const { return m_live; }
    bool LaserOutputOn() const { return m_laserOutput; }

    // Commands (also reached through the menu and toolbar ids).
    void StartRecording();
    void StopRecording();  // and offers to save the recording
    bool Save();
    bool SaveAs();
    void ToggleLaserOutput();
    void OnHardwareConfiguration();
    // One tick of the 33 ms timer (tests call it to step the frame).
    void Tick();

private:
    void OnSourceChanged(VisionSourceType source) override;
    void OnRegionChosen() override;
    // Asks for the Video source's media file; false when there is none to play.
    bool ChooseMediaFile();
    void BindCommands();
    void ShowError(const std::wstring& text);
    void SaveRecording();
    bool SaveTo(const std::wstring& path);
    // The main window the frame sits in, whose status bar it writes to.
    wxFrame* HostFrame() const;
    // Shows (or clears) in the status bar why the chosen source gives no images.
    void ShowSourceProblem();

    IShellPrompts& m_prompts;
    std::unique_ptr<CVisionFile> m_document;
    VisionSources m_sources;
    VisionLiveSettings m_live;
    CCapture m_capture;
    CVisionWorker m_worker;
    CVisionRecorder m_recorder;
    std::unique_ptr<CProjectorOutput> m_output;
    CVisionConfigurationWnd* m_configuration = nullptr;
    CMatVideoPane* m_videoPane = nullptr;
    CViewerPane* m_viewerPane = nullptr;
    wxTimer m_timer;
    bool m_stopped = false;
    bool m_laserOutput = false;
    std::wstring m_shownProblem;  // the text this frame put in the status bar
    std::function<void(wxWindow*)> m_hardwareDialog;
};
