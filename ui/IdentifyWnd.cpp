/*
 * Covers one monitor with a black, topmost frame showing its number, and destroys itself when a
 * one-shot timer fires.
 */
#include "ui/IdentifyWnd.h"

#include <wx/dcbuffer.h>

CIdentifyWnd::CIdentifyWnd(int number, const wxRect& monitor)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, monitor.GetPosition(), monitor.GetSize(),
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR),
      m_number(number), m_timer(this)
{
    SetName("Identify");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CIdentifyWnd::OnPaint, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_timer.Stop();
        // Destroy deletes the frame, so it has to be created with new and not kept by the caller
        // beyond its lifetime.
        Destroy();
    });
    m_timer.StartOnce(kLifetimeMs);
    Show();
}

void CIdentifyWnd::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxString text = wxString::Format("%d", m_number);
    const wxSize client = GetClientSize();
    wxFont font(wxFontInfo(100).FaceName("Arial").Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    // Measured at a trial size of 100 points, then scaled: text 160 high in a client area of 1000
    // gives 100 * 1000 * 0.5 / 160 = 312.5 points. A measured height of 0 keeps the trial size.
    const wxSize measured = dc.GetTextExtent(text);
    if (measured.y > 0) {
        // About half the client height.
        font.SetFractionalPointSize(100.0 * client.y * 0.5 / measured.y);
        dc.SetFont(font);
    }
    const wxSize extent = dc.GetTextExtent(text);
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(text, (client.x - extent.x) / 2, (client.y - extent.y) / 2);
}
