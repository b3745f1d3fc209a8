/*
 * Paints a borderless black frame over the desktop area measured once, at construction. Blackout
 * and Remove can alternate on the same window, since removing only hides it.
 */
#include "ui/BlackoutWnd.h"

#include <wx/dcbuffer.h>

#include "ui/Displays.h"

CBlackoutWnd::CBlackoutWnd(const IDisplaySource& displays)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, VirtualScreen(displays).GetPosition(),
              VirtualScreen(displays).GetSize(), wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR)
{
    SetName("Blackout");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBlackoutWnd::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent&) { Remove(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { Remove(); });
}

CBlackoutWnd::~CBlackoutWnd() { SetCursor(wxNullCursor); }

void CBlackoutWnd::Blackout()
{
    SetCursor(wxCursor(wxCURSOR_BLANK));
    Show();
    Raise();
    // The key handler runs only while this window has the keyboard focus, so showing it is not
    // enough.
    SetFocus();
}

void CBlackoutWnd::Remove()
{
    Hide();
    SetCursor(wxNullCursor);
}

void CBlackoutWnd::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
}
