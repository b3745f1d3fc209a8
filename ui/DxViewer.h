// The laser preview control: one frame of LaserPoints drawn with OpenGL either flat, as the laser
// draws it on a wall (view mode 0), as the fan of beams leaving the projector seen from the
// audience (1), or as the beams with the picture on a screen behind them (2). A left click steps
// through the modes. The OpenGL canvas inside is made once the control is first painted, so that
// a window holding a preview appears without waiting for the GL driver; until then the control
// is black. All canvases of the program share one GL context. SetFrame may be called from any
// thread: the points are copied under a mutex and one repaint is requested from the UI thread;
// everything else runs on the UI thread.
#pragma once

#include <wx/window.h>

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "core/LaserFrame.h"
#include "core/Raster.h"
#include "ui/rules/ViewerVertices.h"

class CDxViewer : public wxWindow {
public:
    enum ViewMode : int32_t { Flat = 0, Beams = 1, BeamsAndScreen = 2 };

    CDxViewer(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
    ~CDxViewer() override;

    // The frame to show; updateNow paints at once when called on the UI thread. Any thread.
    void SetFrame(std::span<const LaserPoint> points, bool updateNow);

    int32_t ViewMode() const { return m_viewMode; }
    void SetViewMode(int32_t mode);
    bool CycleOnClick() const { return m_cycleOnClick; }
    void SetCycleOnClick(bool cycle) { m_cycleOnClick = cycle; }
    // A left click as the window receives it.
    void Click();

    // A copy of the points shown. Any thread.
    std::vector<LaserPoint> Points() const;
    // Paints now and reads the picture back (rows from the top); false when nothing could be
    // drawn (no canvas yet, no GL context, the window not on screen or without area).
    bool Capture(RgbaRaster& out);
    // Whether the OpenGL canvas has been made and has drawn a picture.
    bool CanvasDrawn() const { return m_canvasDrawn; }
    // Repaint requests made from other threads and not yet served.
    bool RepaintPending() const { return m_repaintPending.load(); }

private:
    class Canvas;

    void MakeCanvas();
    // Repaints the canvas, or the black stand-in before there is one.
    void RefreshPicture(bool now);
    bool Render();
    void Draw2D(int width, int height);
    void Draw3D(int width, int height, bool withScreen);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    mutable std::mutex m_pointsMutex;  // guards m_points between SetFrame and painting
    std::vector<LaserPoint> m_points;
    int32_t m_viewMode = Flat;
    bool m_cycleOnClick = true;
    std::atomic<bool> m_repaintPending{false};  // a repaint is queued for the UI thread
    ViewerVertices2D m_vertices2D;              // rebuilt under m_pointsMutex at every paint
    ViewerVertices3D m_vertices3D;
    Canvas* m_canvas = nullptr;  // the GL child window, made at the first paint
    bool m_canvasQueued = false;
    bool m_canvasDrawn = false;
};
