// The drawing canvas window: forwards mouse, wheel, key and size input to its canvas model and
// paints the current frame (black field, ILDA statistics, background image, laser square,
// shapes) double-buffered. The background image is painted from a bitmap no larger than the
// canvas, made again only when the image moved or the canvas changed size. Laser frames and
// selection changes go on to the owner. UI thread.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>

#include <memory>

#include "drawing/BackgroundImage.h"
#include "drawing/CanvasModel.h"

// The drawing frame's side of the canvas.
class IDrawWndOwner {
public:
    virtual void OnFrameToPreview(const LaserFrame& frame) = 0;
    virtual void OnSelectionChanged(CShape* shape) = 0;

protected:
    ~IDrawWndOwner() = default;
};

class wxGraphicsContext;

class CDrawWnd : public wxWindow, private ICanvasHost {
public:
    CDrawWnd(wxWindow* parent, IDrawWndOwner& owner);
    ~CDrawWnd() override;

    CDrawCanvasModel& Model() { return m_model; }
    // The background image (null: none); width and height are the picture's own, which give
    // its proportions.
    void SetImage(std::unique_ptr<CBackgroundImage> image, float width, float height);
    const CBackgroundImage* Image() const { return m_image.get(); }
    // The bitmap of the image the last repaint drew (none when it drew none) and the client
    // pixel of its top-left corner.
    const wxBitmap& PaintedImage() const { return m_painted; }
    wxPoint PaintedImageOrigin() const { return m_paintedOrigin; }

private:
    void LaserFrameChanged(const LaserFrame& frame) override { m_owner.OnFrameToPreview(frame); }
    void SelectionChanged(CShape* shape) override { m_owner.OnSelectionChanged(shape); }
    void Repaint() override { Refresh(false); }

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void PaintImage(wxGraphicsContext& gc);

    IDrawWndOwner& m_owner;
    CDrawCanvasModel m_model;
    std::unique_ptr<CBackgroundImage> m_image;
    wxBitmap m_painted;
    wxPoint m_paintedOrigin;
    uint64_t m_paintedSerial = 0;  // of the image's view the bitmap was made from
};
