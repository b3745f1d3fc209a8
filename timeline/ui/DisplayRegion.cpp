/*
 * Passes mouse, size and cursor events to the model and paints the state it then holds. A drag
 * runs from MouseDown, which captures the mouse, through MouseMove to MouseUp, and the model's
 * return values decide whether to repaint and whether to tell the parent. The parent's handlers
 * run synchronously inside those calls.
 */
#include "timeline/ui/DisplayRegion.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

wxDEFINE_EVENT(EVT_DISPLAY_REGION_CHANGING, wxCommandEvent);
wxDEFINE_EVENT(EVT_DISPLAY_REGION_RELEASED, wxCommandEvent);

CDisplayRegion::CDisplayRegion(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE)
{
    SetName("DisplayRegion");
    // wxAutoBufferedPaintDC in OnPaint requires this style; PaintOn clears the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const wxSize client = GetClientSize();
    m_model.UpdateMetrics(client.x, client.y);
    Bind(wxEVT_PAINT, &CDisplayRegion::OnPaint, this);
    Bind(wxEVT_SIZE, &CDisplayRegion::OnSize, this);
    Bind(wxEVT_SET_CURSOR, &CDisplayRegion::OnSetCursor, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { MouseDown(e.GetX(), e.GetY()); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMove(e.GetX(), e.GetY()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { MouseUp(); });
    // wxWidgets expects a window that captures the mouse to handle losing it; the drag then ends
    // as on a button release.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { MouseUp(); });
}

void CDisplayRegion::SetRegion(float xScale, float yScale, float centreX, float centreY)
{
    if (m_model.SetRegion(xScale, yScale, centreX, centreY)) {
        Refresh();
        Update();
    }
}

void CDisplayRegion::OnSize(wxSizeEvent&)
{
    const wxSize client = GetClientSize();
    // A positive side means the control has to become a square of that size. The resize brings its
    // own size event, so the repaint is left to that one.
    if (const int side = m_model.Resize(client.x, client.y); side > 0) {
        SetClientSize(side, side);
        return;
    }
    Refresh();
}

void CDisplayRegion::Notify(const wxEventType& type)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CDisplayRegion::MouseDown(int x, int y)
{
    if (!HasCapture()) CaptureMouse();
    m_model.LeftDown(x, y);
}

void CDisplayRegion::MouseMove(int x, int y)
{
    if (!m_model.MouseMove(x, y)) return;
    Refresh();
    Update();
    Notify(EVT_DISPLAY_REGION_CHANGING);
}

void CDisplayRegion::MouseUp()
{
    if (HasCapture()) ReleaseMouse();
    if (m_model.LeftUp()) Notify(EVT_DISPLAY_REGION_RELEASED);
}

void CDisplayRegion::OnSetCursor(wxSetCursorEvent& event)
{
    static constexpr wxStockCursor kCursors[] = {wxCURSOR_ARROW, wxCURSOR_SIZING, wxCURSOR_SIZENESW, wxCURSOR_SIZENS,
                                                 wxCURSOR_SIZENWSE, wxCURSOR_SIZEWE, wxCURSOR_ARROW};
    // A negative value turns into a huge index here, so the one bound check below covers both ends
    // and falls back to the arrow.
    const auto index = static_cast<size_t>(m_model.hoverCursor);
    event.SetCursor(wxCursor(kCursors[index < std::size(kCursors) ? index : 0]));
}

void CDisplayRegion::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintOn(dc);
}

void CDisplayRegion::PaintOn(wxDC& dc) const
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const DisplayRegionModel& m = m_model;
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1));
    dc.SetBrush(*wxBLACK_BRUSH);
    // A third of the control, centred: with a width of 150 and a half width of 75 it starts at 75
    // - 25 = 50 and is 50 wide.
    dc.DrawRectangle(static_cast<int>(m.halfWidth) - m.width / 6, static_cast<int>(m.halfHeight) - m.height / 6, m.width / 3,
                     m.height / 3);
    dc.SetPen(wxPen(wxColour(255, 255, 255), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const int l = static_cast<int>(m.Left()), t = static_cast<int>(m.Top());
    const int r = static_cast<int>(m.Right()), b = static_cast<int>(m.Bottom());
    dc.DrawRectangle(l, t, r - l, b - t);  // right and bottom exclusive, as the red square
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxColour(144, 238, 144));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(wxString(m.CentreText()), 0, m.height - 15);
    dc.DrawText(wxString(m.ScaleText()), 0, 3);
}
