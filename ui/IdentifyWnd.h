// Shows a monitor's number in large figures over the whole monitor for three seconds, so that
// the user can tell the numbers of the Video Output menu apart. Frees itself. UI thread.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class CIdentifyWnd : public wxFrame {
public:
    static constexpr int kLifetimeMs = 3000;

    CIdentifyWnd(int number, const wxRect& monitor);

    int Number() const { return m_number; }
    bool ShouldPreventAppExit() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);

    int m_number;
    wxTimer m_timer;
};
