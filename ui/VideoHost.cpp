#include "ui/VideoHost.h"

#include "playback/MediaPlayer.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/MediaPlayerHost.h"
#include "ui/rules/ShellConfiguration.h"

CVideoHost::CVideoHost(const IDisplaySource& displays, Showing showing)
    : m_showing(showing),
      m_fullScreenHost(new CFullScreenHostWnd(displays)),
      m_mediaHost(new CMFPlayerHost(m_fullScreenHost, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))),
      m_player(m_mediaHost->Player())
{
    m_fullScreenHost->SetContent(m_mediaHost, nullptr);
}

CVideoHost::~CVideoHost()
{
    // The media stops now rather than when the toolkit gets round to destroying the windows.
    m_mediaHost->SetSink(nullptr);
    m_mediaHost->Player().Close();
    m_fullScreenHost->SetContent(nullptr, nullptr);
    m_fullScreenHost->Destroy();
}

bool CVideoHost::OpenMedia(const std::filesystem::path& file)
{
    const bool opened = m_mediaHost->OpenMedia(file);
    if (m_showing == Showing::WhileVideoOpen) {
        if (opened) ShowOnConfiguredMonitor();
        else m_fullScreenHost->Hide();
    }
    return opened;
}

void CVideoHost::CloseMedia()
{
    m_mediaHost->Player().Close();
    if (m_showing == Showing::WhileVideoOpen) m_fullScreenHost->Hide();
}

void CVideoHost::ShowOnConfiguredMonitor()
{
    // Audio alone needs no screen, and without a video display there is none to show on.
    if (m_showing == Showing::WhileVideoOpen &&
        (!m_mediaHost->Player().HasVideo() || !shellconfig::IsLoaded() || shellconfig::VideoDisplay().empty())) {
        m_fullScreenHost->Hide();
        return;
    }
    m_fullScreenHost->ShowOnConfiguredMonitor();
}

void CVideoHost::SetEventSink(IMediaPlayerHostEvents* sink) { m_mediaHost->SetSink(sink); }

