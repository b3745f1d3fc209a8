#include "app/SplashDlg.h"

#include <wx/statbmp.h>

#include "ui/Menus.h"

CSplashDlg::CSplashDlg()
    : wxFrame(nullptr, 411, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_SIMPLE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
{
    const wxSize size = FromDIP(wxSize(534, 268));
    auto* picture = new wxStaticBitmap(this, kPictureId, wxNullBitmap);
    SetClientSize(size);
    picture->SetSize(GetClientSize());
    Centre(wxBOTH);
    Show();
    Raise();
    // Drawn once the main window is on its way to the screen, before either is painted.
    CallAfter([picture, size] { picture->SetBitmap(SplashBitmap(size.x, size.y)); });
}
