// The timeline window: a 20-pixel ruler with time labels, cues and the play range, one strip per
// layer panel, the audio band when shown, and a white line at the pointer or play position. It
// forwards its mouse, keys, menus, scrolling and drops to TimelineController and paints what the
// controller answers; the strips come from the panels' rasters, cached as bitmaps until the
// panel drops them. Drags of elements and cues carry the current-drag token in the program's
// private formats; the drop target (CTimelimeDropTarget) accepts only this process's current
// drag. Thumbnail and waveform workers report with ids through a relay that queues events to
// this window while it lives. UI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/window.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "model/TimelineView.h"
#include "timeline/AudioWaveform.h"
#include "timeline/TimelineController.h"

class CDxViewer;
class CTimeline;
class IShellPrompts;
class wxScrollBar;

// Queues the workers' notices to the timeline while it lives. Any thread.
class TimelineRelay final : public IStripListener, public IWaveformListener {
public:
    explicit TimelineRelay(CTimeline* timeline) : m_timeline(timeline) {}
    void StripChanged(uint64_t panelId, uint64_t elementId) override;
    void WaveformReady(uint64_t waveformId) override;
    void Detach();

private:
    std::mutex m_mutex;
    CTimeline* m_timeline;  // guarded by m_mutex; null once the window goes
};

// The drop target of the timeline window (the name as the program always had it).
class CTimelimeDropTarget final : public wxDropTarget {
public:
    explicit CTimelimeDropTarget(CTimeline* timeline);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // The handlers' work for data offered in format, with the keys of the mouse state: the
    // drag over answers from the current drag of this process; the drop reads the token and
    // takes only that drag's.
    wxDragResult DragOverFormat(const wxDataFormat& format, int x, int y, int32_t keyState);
    wxDragResult DropToken(const wxDataFormat& format, const std::string& token, int x, int y);

private:
    CTimeline* m_timeline;
    wxDataObjectComposite* m_data;
    DropEffect m_lastEffect = DropEffect::None;  // the last drag over's answer, link kept
};

class CTimeline final : public wxWindow, public ITimelineWindow {
public:
    static constexpr int kVerticalScrollBarId = 100;

    CTimeline(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);
    ~CTimeline() override;

    TimelineController& Controller() { return *m_controller; }
    void SetProject(CProject* project);
    void SetPreviewControl(CDxViewer* preview) { m_preview = preview; }
    void SetOwner(ITimelineOwner* owner) { m_controller->SetOwner(owner); }
    void SetConfigurationPane(IConfigurationPane* pane) { m_controller->SetConfigurationPane(pane); }
    CTimelimeDropTarget* DropTarget() const { return m_dropTarget; }
    // Runs a drag of the data (the system's drag and drop unless a test replaces it).
    void SetDragRunner(std::function<void(wxDataObject&)> runner) { m_dragRunner = std::move(runner); }

    // ITimelineWindow
    void Repaint(bool now) override;
    void SetCursorMode(int mode) override;
    void RunElementDrag(const std::shared_ptr<CTimedElement>& element, uint32_t kind) override;
    void RunCueDrag(int32_t time) override;
    void ShowPreview(const LaserFrame& frame) override;
    bool AskQuestion(const std::wstring& text, const std::wstring& caption) override;
    std::optional<DeviceChoice> ChooseDevice(bool ttl, const std::vector<std::wstring>& taken) override;
    std::optional<std::wstring> AskProjectorName(const std::vector<std::wstring>& taken) override;
    std::optional<std::wstring> ChooseIldaFileToSave() override;
    void ShowError(const std::wstring& text) override;

    // Everything the window shows, into dc (the window's size).
    void PaintTo(wxDC& dc);
    // The menu's choice, as the popup returns it.
    void RunMenuCommand(int wxId);
    const std::vector<std::pair<int, int>>& MenuChoices() const { return m_menuChoices; }
    wxMenu* BuildMenu(const MenuModel& model);

    // Notices that reached the UI thread.
    void OnStripNotice(uint64_t panelId);
    void OnWaveformNotice(uint64_t waveformId);

private:
    void SyncScrollBars();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDouble(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnVerticalScroll(wxScrollEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // Clears the pointer line and its label when the pointer is no longer over the window and
    // no press of ours drags it.
    void ForgetPointerIfGone();
    void RunDrag(const DropData& data);
    const wxBitmap& StripBitmap(CTimelinePanel& panel, int width);

    IShellPrompts& m_prompts;
    std::shared_ptr<TimelineRelay> m_relay;
    std::unique_ptr<TimelineController> m_controller;
    CDxViewer* m_preview = nullptr;
    wxScrollBar* m_verticalBar = nullptr;
    CTimelimeDropTarget* m_dropTarget = nullptr;  // owned by the window
    std::function<void(wxDataObject&)> m_dragRunner;
    std::vector<std::pair<int, int>> m_menuChoices;  // wx id - base -> (command, data)
    struct CachedStrip {
        uint64_t version = 0;
        int width = -1;
        wxBitmap bitmap;
    };
    std::map<uint64_t, CachedStrip> m_strips;  // by panel id
    // All strips as painted, reused while no strip, width or offset changed (pointer moves).
    wxBitmap m_stripArea;
    std::vector<uint64_t> m_stripAreaKey;
    wxBitmap m_waveform;
    wxFont m_font;
};
