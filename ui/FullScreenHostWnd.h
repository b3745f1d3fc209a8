// Shows a video window full-screen on the monitor that the Video Output setting names
// ("Monitor " + its number from 1). A click on the video, or clearing the video display, gives it
// back to its pane (when it has one) and hides the host. The host never owns the video window. UI thread.
#pragma once

#include <wx/frame.h>

#include <string>

class IDisplaySource;

// The pane that normally shows the video window.
class IVideoContentPane {
public:
    virtual ~IVideoContentPane() = default;
    virtual wxWindow* PaneWindow() = 0;
    // The window the pane shows now; null while the host holds it.
    virtual void SetHostedWindow(wxWindow* window) = 0;
};

class CFullScreenHostWnd : public wxFrame {
public:
    explicit CFullScreenHostWnd(const IDisplaySource& displays);
    ~CFullScreenHostWnd() override;

    void SetContent(wxWindow* content, IVideoContentPane* pane);
    // Moves over the monitor named by the configuration's video display and shows itself there
    // with the content; stays as it is when no monitor has that name. Without a video display
    // it hides and gives the content back to its pane.
    void ShowOnConfiguredMonitor();

    bool ShouldPreventAppExit() const override { return false; }

private:
    void Adopt();
    // Hides; the content returns to its pane (when it has one).
    void GiveBack();
    void OnContentClick(wxMouseEvent& event);
    void BindContent(bool bind);

    const IDisplaySource& m_displays;
    int m_monitorCounter = 1;
    std::wstring m_monitorName;
    wxWindow* m_content = nullptr;
    IVideoContentPane* m_contentPane = nullptr;
};
