#include "ui/VideoHost.h"

#include "playback/MediaPlayer.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/MediaPlayerHost.h"

CVideoHost::CVideoHost(const IDisplaySource& displays)
    : m_fullScreenHost(new CFullScreenHostWnd(displays)),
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

bool CVideoHost::OpenMedia(const std::filesystem::path& file) { return m_mediaHost->OpenMedia(file); }

void CVideoHost::CloseMedia() { m_mediaHost->Player().Close(); }

void CVideoHost::SetEventSink(IMediaPlayerHostEvents* sink) { m_mediaHost->SetSink(sink); }

bool CVideoHost::MediaPlayer::Start(int32_t ms) { return m_player.Start(ms) == MediaResult::Ok; }

void CVideoHost::MediaPlayer::Pause() { m_player.Pause(); }

void CVideoHost::MediaPlayer::Stop() { m_player.Stop(); }

bool CVideoHost::MediaPlayer::IsStarted() const { return m_player.State() == MediaState::Started; }

int32_t CVideoHost::MediaPlayer::PositionMs() const { return m_player.PositionMs(); }

int32_t CVideoHost::MediaPlayer::DurationMs() const { return m_player.DurationMs(); }
