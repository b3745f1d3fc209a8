// The frame viewer: a CDxViewer preview that animates a sequence of frames at one frame per 20 ms
// tick, with a play toolbar (Rewind, Back, Pause, Play, Forward), a frame slider (1 to the frame
// count) and a list of the configured projectors whose choice tells the owning frame where to
// send the preview. It tells its parent of the chosen projector (EVT_VIEWER_PROJECTOR_CHANGED:
// int the index or -1, string the name) and of each frame it shows (EVT_VIEWER_FRAME_SHOWN:
// client data the LaserFrame, which stays the viewer's; valid during the call). The rules live in
// ViewerModel. QueueFrames and, on a viewer without a sequence, SetFrame may be called from any
// thread; everything else runs on the UI thread.
#pragma once

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "ui/DxViewer.h"
#include "ui/PaneAdapters.h"
#include "ui/rules/ViewerModel.h"

wxDECLARE_EVENT(EVT_VIEWER_PROJECTOR_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_VIEWER_FRAME_SHOWN, wxCommandEvent);

namespace viewer {
inline constexpr int Rewind = 40004;
inline constexpr int Back = 40005;
inline constexpr int Pause = 40006;
inline constexpr int Play = 40007;
inline constexpr int Forward = 40008;
inline constexpr int ProjectorCombo = 40118;
inline constexpr int Slider = 1000;
inline constexpr int Timer = 1025;
inline constexpr int TickMs = 20;
}  // namespace viewer

class CViewer : public wxPanel {
public:
    explicit CViewer(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    ~CViewer() override;

    // Shows a new sequence and animates it at once; no frames blanks the preview and hides the
    // toolbar and slider. Callers stop whatever queues frames first.
    void SetFrames(std::vector<LaserFrame> frames);
    // Shows one frame without animation (a sequence shown is dropped first).
    void SetFrame(std::span<const LaserPoint> points);
    // Frames read later for the sequence shown; appended on the UI thread. Any thread.
    void QueueFrames(std::vector<LaserFrame> frames);

    // Fills the projector list from the configuration, keeping the chosen projector when it is
    // still configured (by exact name), else choosing the first. Sends nothing. Returns the
    // number of configured projectors. Throws InstanceNotSetError without a configuration.
    int32_t LoadProjectorNames();
    // The list holds exactly these names, the first chosen; the parent is told.
    void SetProjectorNames(const std::vector<std::wstring>& names);
    const std::wstring& ProjectorName() const { return m_projectorName; }

    virtual void RecalcLayout();
    // Any movement of the slider: the frame at its position is shown at once.
    virtual void OnSliderScroll();

    // The play toolbar's commands, as its buttons send them.
    void Command(int commandId);
    bool CommandEnabled(int commandId) const;

    const ViewerModel& Model() const { return m_model; }
    CDxViewer* Preview() const { return m_dxViewer; }
    wxSlider* Slider() const { return m_slider; }
    CDialogToolbar* Toolbar() const { return m_toolbar; }
    wxChoice* ProjectorCombo() const { return m_combo; }
    bool TimerRunning() const { return m_timer.IsRunning(); }

private:
    void ShowCurrent(bool updateNow);
    // Tells the owner which frame is now shown (for the preview output).
    void AnnounceShownFrame();
    void StartTimer();
    void StopTimer();
    void AppendQueuedFrames();
    void SendProjectorChanged();

    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnToolCommand(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnProjectorSelChange(wxCommandEvent& event);

    ViewerModel m_model;
    std::atomic<bool> m_hasFrames{false};  // mirrors m_model for SetFrame from other threads
    std::wstring m_projectorName;
    std::vector<LaserFrame> m_pendingFrames;  // guarded by m_pendingMutex
    std::mutex m_pendingMutex;
    wxTimer m_timer;
    CDialogToolbar* m_toolbar = nullptr;
    wxChoice* m_combo = nullptr;
    wxSlider* m_slider = nullptr;
    CDxViewer* m_dxViewer = nullptr;
};

// A docking pane holding a viewer over its whole client area; the viewer's events reach the
// pane's parent, the frame that owns it.
class CViewerPane : public CNoContextMenuDockablePane {
public:
    CViewerPane(wxWindow* parent, wxWindowID id);
    CViewer* Viewer() const { return m_viewer; }

private:
    CViewer* m_viewer = nullptr;
};

// A docking pane for a project's video: the hosted window (not owned) takes its client size;
// without one the pane is black.
class CVideoPane : public CNoContextMenuDockablePane {
public:
    CVideoPane(wxWindow* parent, wxWindowID id);
    void SetHostedWindow(wxWindow* window);
    wxWindow* HostedWindow() const { return m_hostedWindow; }

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxWindow* m_hostedWindow = nullptr;
};
