// The drawing canvas window: forwards mouse, wheel, key and size input to its canvas model and
// paints the current frame (black field, ILDA statistics, background image, laser square,
// shapes) double-buffered. Laser frames and selection changes go on to the owner. UI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <memory>

#include "drawing/CanvasModel.h"

// The drawing frame's side of the canvas.
class IDrawWndOwner {
public:
    virtual void OnFrameToPreview(const LaserFrame& frame) = 0;
    virtual void OnSelectionChanged(CShape* shape) = 0;

protected:
    ~IDrawWndOwner() = default;
};

class CDrawWnd : public wxWindow, private ICanvasHost {
public:
    CDrawWnd(wxWindow* parent, IDrawWndOwner& owner);
    ~CDrawWnd() override;

    CDrawCanvasModel& Model() { return m_model; }
    // The background image (an empty bitmap: none).
    void SetImage(const wxBitmap& image);
    const wxBitmap& Image() const { return m_image; }

private:
    void LaserFrameChanged(const LaserFrame& frame) override { m_owner.OnFrameToPreview(frame); }
    void SelectionChanged(CShape* shape) override { m_owner.OnSelectionChanged(shape); }
    void Repaint() override { Refresh(false); }

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    IDrawWndOwner& m_owner;
    CDrawCanvasModel m_model;
    wxBitmap m_image;
};
