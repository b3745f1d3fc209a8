// The document frame of an interactive desk: the page tabs with their clip buttons in the
// centre, the "Controls" pane with the sliders at the bottom and the "Viewer" pane with the
// preview beside it. The desk player's worker plays the clip last clicked about 30 frames a
// second through the slider settings; each frame goes to the viewer's preview (copied under the
// viewer's lock, its repaint queued to the UI thread) and to the frame's preview output, never
// to a window directly. While Laser Output is on, the preview output plays them on the projector
// chosen in the viewer. The frame owns the desk; it saves it as ".kvli" (Save, Save As). UI
// thread; the worker is stopped and joined before the windows go.
#pragma once

#include <memory>

#include "playback/DeskPlayer.h"
#include "playback/InteractiveFile.h"
#include "playback/ui/DeskWnd.h"
#include "playback/ui/InteractiveControlsPane.h"
#include "ui/KorvantelFrame.h"

class CProjectorOutput;
class CViewer;
class CViewerPane;
class IShellPrompts;
class wxMenuBar;

class CInteractiveFrame : public CKorvantelFrame,
                          private IDeskWndOwner,
                          private IDeskSliderOwner,
                          private IDeskFrameSink {
public:
    static constexpr int kControlsPaneId = 2000;
    static constexpr int kViewerPaneId = 2003;

    // desk: the document (null: a new desk with one page "Desk1").
    CInteractiveFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CInteractiveFile> desk);
    ~CInteractiveFrame() override;

    // The menu of the desk frame: the main window's commands plus Close, Save and Save As.
    static wxMenuBar* CreateMenuBar();

    // A changed desk asks whether to save it: Yes saves (a failed or cancelled save keeps the
    // frame), No discards, Cancel keeps the frame. True when the frame stays.
    bool CancelClose() override;
    // Save: to the desk's file, or Save As without one. False when nothing was written.
    bool Save();
    bool SaveAs();
    // Laser Output: the preview output runs on the viewer's projector while it is on.
    void ToggleLaserOutput();
    bool LaserOutputOn() const { return m_laserOutputOn; }
    bool PreviewOutputRunning() const;

    CInteractiveFile& Desk() { return *m_desk; }
    CDeskWnd* DeskWnd() const { return m_deskWnd; }
    CInteractiveControlsPane* ControlsPane() const { return m_controlsPane; }
    CViewer* Viewer() const;
    const DeskControlValues& ControlValues() const { return m_values; }
    CDeskPlayer& Player() { return *m_player; }

private:
    void SelectClip(const DeskClip* clip) override;
    void ClipChanged(const DeskClip* clip) override;
    void DeskSliderMoved(int32_t sliderId, int32_t value) override;
    void DeskFrame(const LaserFrame& frame) override;  // the worker's thread

    bool SaveTo(const std::wstring& path);
    void BindCommands();
    void UpdatePreviewOutput();

    IShellPrompts& m_prompts;
    std::unique_ptr<CInteractiveFile> m_desk;
    DeskControlValues m_values;
    std::unique_ptr<CProjectorOutput> m_previewOutput;
    CDeskWnd* m_deskWnd = nullptr;
    CInteractiveControlsPane* m_controlsPane = nullptr;
    CViewerPane* m_viewerPane = nullptr;
    bool m_laserOutputOn = false;
    std::unique_ptr<CDeskPlayer> m_player;  // made last: its worker reaches the viewer and the output
};
