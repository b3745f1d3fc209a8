// The window of the project frame that holds the timeline: a vertical toolbar with Zoom In,
// Zoom Out and Audio Layer on the left, the timeline in the middle and a square laser preview
// on the right (as high as the window, at most 100 pixels wide, never over the toolbar). The
// zoom commands step the shared zoom and re-render the element strips; their enable and check
// states come from the timeline. UI thread only.
#pragma once

#include <wx/window.h>

class CDialogToolbar;
class CDxViewer;
class CTimeline;
class IShellPrompts;

namespace timelinecmd {
inline constexpr int ZoomIn = 40059;
inline constexpr int ZoomOut = 40060;
inline constexpr int AudioLayer = 40061;
inline constexpr int ToolbarId = 363;
}  // namespace timelinecmd

class CTimelineContainer final : public wxWindow {
public:
    // owner receives the timeline's previews (the project frame).
    CTimelineContainer(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    CTimeline* Timeline() const { return m_timeline; }
    CDxViewer* Preview() const { return m_preview; }
    CDialogToolbar* Toolbar() const { return m_toolbar; }

    void OnZoomIn();
    void OnZoomOut();
    void OnAudioLayer();
    bool CommandEnabled(int command) const;
    bool CommandChecked(int command) const;

private:
    void ArrangeChildren();
    void OnSize(wxSizeEvent& event);
    void OnTool(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    CDialogToolbar* m_toolbar = nullptr;
    CDxViewer* m_preview = nullptr;
    CTimeline* m_timeline = nullptr;
};
