// The timeline's rules without a toolkit: it binds a project, keeps the panels in layer order,
// the zoom and its command flags, the scroll, the play range and pointer, the hovered cue and
// the preview projector, routes the mouse, keys, menus and drops to the ruler or the panel
// under the pointer, and turns every edit of its own into an undo action on the project's
// stack. The window (CTimeline) forwards its input here and paints what this class answers;
// the project calls back through ITimelineView. Pixels are client pixels of the timeline
// window, times ms. UI thread only; the audio waveform renders on its own worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "model/TimelineView.h"
#include "timeline/AudioWaveform.h"
#include "timeline/DropData.h"
#include "timeline/TimeScale.h"
#include "timeline/TimelineMenu.h"
#include "timeline/TimelineOwner.h"

class CAction;
class CLayer;
class CProject;
class CTimelinePanel;

// A cue as the ruler draws it.
struct CueMark {
    int32_t time = 0;
    int x = 0;
    uint32_t colour = 0;  // 0x00BBGGRR
    bool hovered = false;
};

class TimelineController final : public ITimelineView {
public:
    // waveformListener hears (from the waveform worker) that the waveform of an id is ready.
    TimelineController(ITimelineWindow& window, std::shared_ptr<IWaveformListener> waveformListener);
    ~TimelineController();
    TimelineController(const TimelineController&) = delete;
    TimelineController& operator=(const TimelineController&) = delete;

    void SetOwner(ITimelineOwner* owner) { m_owner = owner; }
    void SetConfigurationPane(IConfigurationPane* pane) { m_configurationPane = pane; }
    // The client area and the width of a vertical scroll bar.
    void SetClientSize(int width, int height, int scrollBarWidth);

    // Binds the project (once): scroll range, the waveform of its audio file, one panel per
    // layer, the play range and the preview projector. Throws "Instance not set." when the
    // project has audio and there is no configuration.
    void SetProject(CProject* project);
    CProject* Project() const { return m_project; }
    ITimelineWindow& Window() { return m_window; }

    // ITimelineView
    void SelectElement(uint64_t panelId, CEffect* effect, bool resetRow,
                       const std::shared_ptr<CTimedElement>& element) override;
    void LayerRemoved(const std::shared_ptr<CLayer>& layer) override;
    void LayerInserted(const std::shared_ptr<CLayer>& layer) override;
    void RepaintAll() override;

    void SetPlayPosition(int32_t t);
    void AddLayer(const std::shared_ptr<CLayer>& layer, bool recordUndo);
    void InsertLayerAt(size_t index, const std::shared_ptr<CLayer>& layer);
    // Deletes the panel's layer through an applied and pushed delete action.
    void DeleteLayer(CTimelinePanel* panel);
    void ConfirmDeleteLayer(CTimelinePanel* panel);
    // kind 1 Animation, 2 TTL, 3 DMX, 4 Effect.
    void OnAddLayer(CTimelinePanel* panel, int kind);
    void RefreshDeviceAssignments();
    void InsertCue(int32_t t, uint32_t colour);
    void DeleteAllCues();
    void RerenderElementStrips();
    void UpdateLayout();
    void RedrawAll();
    void Repaint(bool now) { m_window.Repaint(now); }
    void SetCursorMode(int mode);
    // Do (false), then onto the project's undo stack.
    void ApplyAndPush(std::unique_ptr<CAction> action);

    // Input, in client pixels.
    void MouseMove(int x, int y, bool insideOrButton);
    void LeftButtonDown(int x, int y);
    void LeftButtonDoubleClick(int x, int y);
    void LeftButtonUp(int x, int y);
    void RightButtonDown(int x, int y);
    void KeyDown(int key);  // PanelKey as int
    // The menu for a right click at the point (empty: none); a choice comes back to
    // MenuCommand with the entry's id and data.
    MenuModel ContextMenu(int x, int y);
    void MenuCommand(int id, int data);
    void HorizontalScroll(timescale::ScrollCode code, int thumbPosition);
    void VerticalScroll(timescale::ScrollCode code, int thumbPosition);
    DropEffect DragOver(const DropData& data, int32_t keyState, int x, int y);
    bool Drop(const DropData& data, DropEffect effect, int x, int y);

    // The container's commands.
    void ZoomIn();
    void ZoomOut();
    void ToggleAudioLayer();
    const timescale::ZoomState& Zoom() const { return m_zoom; }
    bool AudioLayerShown() const { return m_audioShown; }
    bool HasAudio() const { return m_audioHeight > 0; }

    // Notifications that reached the UI thread with their ids; stale ids are ignored.
    void OnStripChanged(uint64_t panelId);
    void OnWaveformReady(uint64_t waveformId);

    // What the window paints.
    const std::vector<std::shared_ptr<CTimelinePanel>>& Panels() const { return m_panels; }
    CTimelinePanel* CurrentPanel() const { return m_current; }
    CTimelinePanel* PanelById(uint64_t id) const;
    int32_t ScrollTime() const { return m_scroll; }
    int HorizontalPosition() const { return m_hPosition; }
    int HorizontalMaximum() const;
    const timescale::Layout& VerticalLayout() const { return m_layout; }
    int TotalPanelHeight() const { return m_totalPanelHeight; }
    int StripWidth() const;
    int PointerX() const { return m_pointerX; }
    // The pointer line's time label follows the mouse: it shows only while the mouse is over the
    // timeline (or drags from it), not where a play position alone put the line.
    bool PointerLabelShown() const { return m_pointerX != -1 && m_mouseOver; }
    int LastPointerX() const { return m_lastPointerX; }
    int LastPointerY() const { return m_lastPointerY; }
    std::wstring PointerLabel() const;
    int32_t HoveredCue() const { return m_hoveredCue; }
    std::vector<CueMark> VisibleCues() const;
    int32_t PlayStart() const { return m_playStart; }
    int32_t PlayEnd() const { return m_playEnd; }
    const std::wstring& PreviewProjector() const { return m_previewProjector; }
    int CursorMode() const { return m_cursorMode; }
    AudioWaveform& Waveform() { return *m_waveform; }

private:
    CTimelinePanel* PanelAt(int y) const;
    bool IsLive(const CTimelinePanel* panel) const;
    void AttachPanel(const std::shared_ptr<CTimelinePanel>& panel);
    void ScrollTo(int32_t scroll);
    void PreviewAtRulerPoint(int x);
    void SendPreview(const LaserFrame& frame);
    void ExportToIlda(CLayer* layer);

    ITimelineWindow& m_window;
    ITimelineOwner* m_owner = nullptr;
    IConfigurationPane* m_configurationPane = nullptr;
    CProject* m_project = nullptr;
    std::vector<std::shared_ptr<CTimelinePanel>> m_panels;  // in the project's layer order
    CTimelinePanel* m_current = nullptr;
    TimelineMenuItems m_menuItems;
    timescale::ZoomState m_zoom;
    timescale::Layout m_layout;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_scrollBarWidth = 0;
    int32_t m_dragKeys = 0;
    int m_pointerX = -1;
    int m_previousPointerX = -1;
    int m_lastPointerX = 0;
    int m_lastPointerY = 0;
    bool m_mouseOver = false;  // the last mouse move was inside, or had the button down
    int m_cursorMode = 0;
    bool m_audioShown = false;
    int m_audioHeight = 0;
    int m_totalPanelHeight = 0;
    int32_t m_scroll = 0;
    int m_hPosition = 0;
    int32_t m_hoveredCue = -1;
    int32_t m_playStart = 0;
    int32_t m_playEnd = 0;
    const void* m_lastPreviewSource = nullptr;  // this for the ruler, else the panel
    int32_t m_lastPreviewTime = -1;
    std::wstring m_previewProjector;
    std::unique_ptr<AudioWaveform> m_waveform;
};
