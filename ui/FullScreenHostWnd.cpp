/*
 * Borrows a video window from its pane by reparenting it into a borderless frame placed over one
 * monitor. SetContent only remembers the window while the host is hidden; Adopt takes it over once
 * the host is shown. GiveBack reverses that after a click or when no video display is configured,
 * and the destructor returns whatever is still held.
 */
#include "ui/FullScreenHostWnd.h"

#include "ui/Displays.h"
#include "ui/rules/ShellConfiguration.h"

CFullScreenHostWnd::CFullScreenHostWnd(const IDisplaySource& displays)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1, 1),
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxCLIP_CHILDREN),
      m_displays(displays)
{
    SetName("FullScreenHost");
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The content stays remembered after it went back to its pane; the parent check keeps the
        // host from resizing it there.
        if (m_content && IsShown() && m_content->GetParent() == this) m_content->SetSize(GetClientSize());
        event.Skip();
    });
    ShowOnConfiguredMonitor();
}

CFullScreenHostWnd::~CFullScreenHostWnd()
{
    // The content outlives the host, so its click handler must not go on pointing here.
    BindContent(false);
    // The content belongs to its pane: hand it back rather than destroying it with the host.
    if (m_content && m_content->GetParent() == this && m_contentPane) {
        m_content->Reparent(m_contentPane->PaneWindow());
        m_contentPane->SetHostedWindow(m_content);
    }
}

void CFullScreenHostWnd::BindContent(bool bind)
{
    if (!m_content) return;
    if (bind)
        m_content->Bind(wxEVT_LEFT_DOWN, &CFullScreenHostWnd::OnContentClick, this);
    else
        m_content->Unbind(wxEVT_LEFT_DOWN, &CFullScreenHostWnd::OnContentClick, this);
}

void CFullScreenHostWnd::SetContent(wxWindow* content, IVideoContentPane* pane)
{
    // Unbinds from the old content while m_content still names it.
    BindContent(false);
    m_content = content;
    m_contentPane = pane;
    BindContent(true);
    if (m_content && IsShown()) Adopt();
}

void CFullScreenHostWnd::Adopt()
{
    if (m_content->GetParent() != this) m_content->Reparent(this);
    if (m_contentPane) m_contentPane->SetHostedWindow(nullptr);
    m_content->SetSize(GetClientSize());
    m_content->Show();
}

void CFullScreenHostWnd::ShowOnConfiguredMonitor()
{
    m_monitorName = shellconfig::VideoDisplay();
    m_monitorCounter = 1;
    if (m_monitorName.empty()) {
        // No video display any more: the video goes back to where the user can see it.
        GiveBack();
        return;
    }
    for (const wxRect& monitor : m_displays.Displays()) {
        // Two displays are called "Monitor 1" and "Monitor 2"; the counter moves on even when a
        // name does not match.
        const std::wstring name = L"Monitor " + std::to_wstring(m_monitorCounter++);
        if (name != m_monitorName) continue;
        SetSize(monitor);
        Show();
        if (m_content) Adopt();
        Refresh();
        return;
    }
}

void CFullScreenHostWnd::OnContentClick(wxMouseEvent& event)
{
    event.Skip();
    // Hiding and reparenting inside the content's own mouse handler is left until it returns.
    CallAfter([this] { GiveBack(); });
}

void CFullScreenHostWnd::GiveBack()
{
    // A second queued click finds the content under another parent and leaves it alone.
    if (m_contentPane && m_content && m_content->GetParent() == this) {
        m_contentPane->SetHostedWindow(m_content);
        m_content->Reparent(m_contentPane->PaneWindow());
        m_content->SetSize(m_contentPane->PaneWindow()->GetClientSize());
    }
    Hide();
}
