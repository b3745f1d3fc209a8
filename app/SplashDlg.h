// The picture shown while the main window starts. Created modeless and without owner by the
// main window; closed (and freed) when the start-up thread asks the main window to close it.
// UI thread.
#pragma once

#include <wx/frame.h>

class CSplashDlg : public wxFrame {
public:
    static constexpr int kPictureId = 1166;

    CSplashDlg();

    // Never keeps the program alive on its own.
    bool ShouldPreventAppExit() const override { return false; }
};
