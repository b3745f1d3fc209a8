// A black top-most window over every monitor, so that the operator's screens do not light the
// venue while a show plays. Made hidden by the frames that play; a key or a click removes it.
// UI thread.
#pragma once

#include <wx/frame.h>

class IDisplaySource;

class CBlackoutWnd : public wxFrame {
public:
    explicit CBlackoutWnd(const IDisplaySource& displays);
    ~CBlackoutWnd() override;

    // Shows the window over the whole desktop and hides the mouse cursor.
    void Blackout();
    // Hides the window and shows the cursor again.
    void Remove();

    bool ShouldPreventAppExit() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
};
