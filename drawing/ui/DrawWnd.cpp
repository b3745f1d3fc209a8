/*
 * Passes window input to the canvas model in client pixels and paints what the model holds. The
 * model calls back through the host interface; its repaint request only marks the window dirty, so
 * drawing happens later in OnPaint. There the statistics, background image, laser square and
 * shapes go down in that order, each over the one before. GraphicsPainter converts drawing
 * coordinates with the model's ToPixel, so shapes never deal with zoom or scroll. The image's
 * bitmap is kept between repaints and replaced when the view's serial changes.
 */
#include "drawing/ui/DrawWnd.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace {

// Alpha sits in the top byte and blue in the lowest: 0xFF808080 becomes opaque grey (128, 128,
// 128, 255).
wxColour Argb(uint32_t argb) { return wxColour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF); }

// Shapes drawn in client pixels with one-pixel pens.
class GraphicsPainter : public IShapePainter {
public:
    // Keeps references only, so the context and the model must outlive the painter; OnPaint
    // creates one for each repaint.
    GraphicsPainter(wxGraphicsContext& gc, const CDrawCanvasModel& model) : m_gc(gc), m_model(model) {}

    void Line(IntPoint a, IntPoint b, uint32_t argb) override
    {
        Pen(argb, false);
        double ax, ay, bx, by;
        m_model.ToPixel(a.x, a.y, ax, ay);
        m_model.ToPixel(b.x, b.y, bx, by);
        m_gc.StrokeLine(ax, ay, bx, by);
    }
    void Polygon(const std::vector<IntPoint>& points, uint32_t argb, bool dashed) override
    {
        if (points.empty()) return;
        Pen(argb, dashed);
        wxGraphicsPath path = m_gc.CreatePath();
        for (size_t i = 0; i < points.size(); ++i) {
            double x, y;
            m_model.ToPixel(points[i].x, points[i].y, x, y);
            if (i == 0)
                path.MoveToPoint(x, y);
            else
                path.AddLineToPoint(x, y);
        }
        path.CloseSubpath();
        m_gc.StrokePath(path);
    }
    void Ellipse(double x, double y, double width, double height, uint32_t argb) override
    {
        Pen(argb, false);
        m_gc.SetBrush(*wxTRANSPARENT_BRUSH);
        Box(x, y, width, height, [&](double px, double py, double w, double h) { m_gc.DrawEllipse(px, py, w, h); });
    }
    void FillEllipse(double x, double y, double width, double height, uint32_t argb) override
    {
        m_gc.SetPen(*wxTRANSPARENT_PEN);
        m_gc.SetBrush(wxBrush(Argb(argb)));
        // A point stays visible however far the view is zoomed out.
        Box(x, y, width, height, [&](double px, double py, double w, double h) {
            // The growth is split over both sides so the centre stays put: a dot 1 pixel wide at
            // px 10 becomes 3 wide at px 9, still centred on 10.5.
            if (w < 3) {
                px -= (3 - w) / 2;
                py -= (3 - h) / 2;
                w = h = 3;
            }
            m_gc.DrawEllipse(px, py, w, h);
        });
        // The pen stays transparent here; the stroking methods each set their own through Pen
        // first.
        m_gc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
    void Beziers(const std::vector<IntPoint>& points, uint32_t argb) override
    {
        // One start point is followed by groups of three: two control points and an end, which is
        // also the next curve's start. Seven points give two curves (i = 1 and 4). Trailing points
        // that do not complete a group are ignored, so six points give one curve.
        if (points.size() < 4) return;
        Pen(argb, false);
        wxGraphicsPath path = m_gc.CreatePath();
        double x, y;
        m_model.ToPixel(points[0].x, points[0].y, x, y);
        path.MoveToPoint(x, y);
        for (size_t i = 1; i + 2 < points.size(); i += 3) {
            double c1x, c1y, c2x, c2y, ex, ey;
            m_model.ToPixel(points[i].x, points[i].y, c1x, c1y);
            m_model.ToPixel(points[i + 1].x, points[i + 1].y, c2x, c2y);
            m_model.ToPixel(points[i + 2].x, points[i + 2].y, ex, ey);
            path.AddCurveToPoint(c1x, c1y, c2x, c2y, ex, ey);
        }
        m_gc.StrokePath(path);
    }

private:
    void Pen(uint32_t argb, bool dashed)
    {
        wxPen pen(Argb(argb), 1, dashed ? wxPENSTYLE_USER_DASH : wxPENSTYLE_SOLID);
        if (dashed) {
            // Static because wxPen keeps the pointer to the dash array rather than a copy, so the
            // array has to outlive the pen.
            static wxDash dashes[] = {2, 3};
            pen.SetDashes(2, dashes);
        }
        m_gc.SetPen(pen);
        m_gc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
    template <typename F>
    void Box(double x, double y, double width, double height, F draw)
    {
        // Maps two opposite corners and then orders them, so draw gets the left-top corner and a
        // size that is not negative even when the mapping flips an axis or the width or height is
        // negative.
        double x0, y0, x1, y1;
        m_model.ToPixel(x, y, x0, y0);
        m_model.ToPixel(x + width, y + height, x1, y1);
        draw(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
    }

    wxGraphicsContext& m_gc;
    const CDrawCanvasModel& m_model;
};

// The view's premultiplied pixels as a bitmap; alpha only when some pixel is not opaque.
wxBitmap ViewBitmap(const RgbaRaster& pixels)
{
    // The invalid bitmap returned here is what PaintImage's IsOk test catches.
    if (pixels.Width() == 0 || pixels.Height() == 0) return wxBitmap();
    // The memory is not cleared, since the loop below writes each pixel.
    wxImage image(pixels.Width(), pixels.Height(), false);
    const bool opaque = std::all_of(pixels.Pixels().begin(), pixels.Pixels().end(), [](uint32_t p) { return p >> 24 == 0xFF; });
    // Must come before GetAlpha below, which returns null without an alpha channel; the loop uses
    // that null to skip writing alpha.
    if (!opaque) image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (const uint32_t p : pixels.Pixels()) {
        const uint32_t a = p >> 24;
        for (int c = 0; c < 3; ++c) {
            // wxImage wants straight colour, so the premultiplication is undone with rounding:
            // value 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 is handled apart to
            // avoid dividing by zero, and the cap at 255 covers a value larger than its alpha. Red
            // is in the low byte here, unlike in Argb.
            const uint32_t value = (p >> (8 * c)) & 0xFF;
            *rgb++ = static_cast<unsigned char>(a == 0xFF ? value : a == 0 ? 0 : std::min<uint32_t>(255, (value * 255 + a / 2) / a));
        }
        if (alpha) *alpha++ = static_cast<unsigned char>(a);
    }
    return wxBitmap(image);
}

}  // namespace

CDrawWnd::CDrawWnd(wxWindow* parent, IDrawWndOwner& owner)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(10, 10), wxBORDER_SIMPLE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "DrawWnd"),
      m_owner(owner), m_model(*this)
{
    // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
    // background before a paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CDrawWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CDrawWnd::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_MOTION, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CDrawWnd::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CDrawWnd::OnKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDrawWnd::OnCaptureLost, this);
}

CDrawWnd::~CDrawWnd()
{
    // wxWidgets does not allow a window to be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

void CDrawWnd::SetImage(std::unique_ptr<CBackgroundImage> image, float width, float height)
{
    m_image = std::move(image);
    // The kept bitmap shows the old image. Its serial is reset too, so a view of the new image is
    // not mistaken for the one already converted.
    m_painted = wxBitmap();
    m_paintedSerial = 0;
    m_model.SetImage(m_image != nullptr, m_image ? width : 0.0f, m_image ? height : 0.0f);
    Refresh(false);
}

void CDrawWnd::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    m_model.OnSize(size.x, size.y);
    Refresh(false);
    event.Skip();
}

void CDrawWnd::OnMouse(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        // The capture keeps moves arriving while a drag leaves the window. Both buttons share one
        // capture: it is taken by the first press and given back when the last button goes up.
        // With left down, right down, left up, it is held until the right button is released.
        if (!HasCapture()) CaptureMouse();
        m_model.OnLeftDown(x, y);
    } else if (type == wxEVT_LEFT_UP) {
        if (HasCapture() && !event.RightIsDown()) ReleaseMouse();
        m_model.OnLeftUp(x, y);
    } else if (type == wxEVT_RIGHT_DOWN) {
        SetFocus();
        if (!HasCapture()) CaptureMouse();
        m_model.OnRightDown(x, y);
    } else if (type == wxEVT_RIGHT_UP) {
        m_model.OnRightUp();
        if (HasCapture() && !event.LeftIsDown()) ReleaseMouse();
    } else if (type == wxEVT_MOTION) {
        m_model.OnMouseMove(x, y, event.LeftIsDown(), event.RightIsDown());
        // Asked after the move has been passed on, so that the model can answer for the new
        // position. A code other than 7 gives the standard cursor.
        SetCursor(m_model.CursorCode() == 7 ? wxCursor(wxCURSOR_HAND) : *wxSTANDARD_CURSOR);
    } else if (type == wxEVT_MOUSEWHEEL) {
        m_model.OnMouseWheel(x, y, event.GetWheelRotation(), event.ControlDown());
    }
}

// wxWidgets expects a window that captures the mouse to handle this event. The capture is already
// gone, so there is nothing to release; the model is told that the right button went up.
void CDrawWnd::OnCaptureLost(wxMouseCaptureLostEvent&) { m_model.OnRightUp(); }

void CDrawWnd::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE: m_model.OnKeyDown(CDrawCanvasModel::Key::Escape); break;
    case WXK_DELETE: m_model.OnKeyDown(CDrawCanvasModel::Key::Delete); break;
    // Skipped keys continue to the default handling; Escape and Delete end here.
    default: event.Skip(); break;
    }
}

void CDrawWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Declared after dc so that it is destroyed first: its drawing has to be finished before the
    // buffered dc copies its content to the window.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    if (m_model.IldaView()) {
        gc->SetFont(GetFont(), *wxWHITE);
        gc->DrawText(wxString(FormatFrameStatistics(m_model.Statistics())), 0, 0);
    }
    PaintImage(*gc);
    GraphicsPainter painter(*gc, m_model);
    // The outline of the full coordinate field, 65536 units a side. Drawn after the image so the
    // picture cannot hide it, and before the shapes so they lie on top.
    painter.Polygon({{-32768, -32768}, {-32768, 32768}, {32768, 32768}, {32768, -32768}}, 0xFF808080, false);
    m_model.PaintShapes(painter);
}

void CDrawWnd::PaintImage(wxGraphicsContext& gc)
{
    if (!m_model.ImageVisible() || !m_image) {
        // Dropped so that PaintedImage reports nothing when nothing was drawn.
        m_painted = wxBitmap();
        m_paintedSerial = 0;
        return;
    }
    double x, y, w, h, x0, y0, x1, y1;
    m_model.ImageRect(x, y, w, h);
    m_model.ToPixel(x, y, x0, y0);
    m_model.ToPixel(x + w, y + h, x1, y1);
    const wxSize client = GetClientSize();
    const PixelRect rect{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
    const BackgroundImageView& view = m_image->View(rect, client.x, client.y);
    // An equal serial means the bitmap already holds these pixels, which saves the pixel-by-pixel
    // conversion on repaints where only shapes changed.
    if (view.serial != m_paintedSerial) {
        m_painted = ViewBitmap(view.pixels);
        m_paintedSerial = view.serial;
    }
    m_paintedOrigin = wxPoint(view.left, view.top);
    if (m_painted.IsOk()) gc.DrawBitmap(m_painted, view.left, view.top, m_painted.GetWidth(), m_painted.GetHeight());
}
