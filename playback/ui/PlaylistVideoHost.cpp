/*
 * Plays a show's media in a player window that fills a full-screen window, and decides when that
 * window is visible. Opening media goes to the player window first; only then is it known whether
 * there is video to show. The nested Media class forwards the show player's transport calls to the
 * same player.
 */
#include "playback/ui/PlaylistVideoHost.h"

#include "playback/MediaPlayer.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/MediaPlayerHost.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

CMFPlayerHost* MakeWindow(CFullScreenHostWnd* parent)
{
    auto* window = new CMFPlayerHost(parent);
    parent->SetContent(window, nullptr);
    return window;
}

}  // namespace

// The initialisers depend on the member order in the class: the player window needs its parent,
// and m_media keeps a reference to that window's player.
CPlaylistVideoHost::CPlaylistVideoHost(const IDisplaySource& displays)
    : m_fullScreen(new CFullScreenHostWnd(displays)), m_window(MakeWindow(m_fullScreen)), m_media(m_window->Player())
{
}

CPlaylistVideoHost::~CPlaylistVideoHost()
{
    // The sink is detached first so that closing cannot report to it. The player window is a child
    // and goes with the full-screen window.
    m_window->SetSink(nullptr);
    m_window->Player().Close();
    m_fullScreen->SetContent(nullptr, nullptr);
    m_fullScreen->Destroy();
}

bool CPlaylistVideoHost::OpenMedia(const std::filesystem::path& file)
{
    const bool opened = m_window->OpenMedia(file);
    if (opened) {
        ShowOnConfiguredMonitor();
    } else {
        // Otherwise a failed open could leave the previous show's window on screen.
        m_fullScreen->Hide();
    }
    return opened;
}

void CPlaylistVideoHost::CloseMedia()
{
    m_window->Player().Close();
    m_fullScreen->Hide();
}

void CPlaylistVideoHost::SetEventSink(IMediaPlayerHostEvents* sink) { m_window->SetSink(sink); }

void CPlaylistVideoHost::ShowOnConfiguredMonitor()
{
    // Audio alone needs no screen, and without a video display there is none to show on.
    if (!m_window->Player().HasVideo() || !shellconfig::IsLoaded() || shellconfig::VideoDisplay().empty()) {
        m_fullScreen->Hide();
        return;
    }
    m_fullScreen->ShowOnConfiguredMonitor();
}

// Every result other than Ok becomes false; the reason is not passed on.
bool CPlaylistVideoHost::Media::Start(int32_t ms) { return m_player.Start(ms) == MediaResult::Ok; }
void CPlaylistVideoHost::Media::Pause() { m_player.Pause(); }
void CPlaylistVideoHost::Media::Stop() { m_player.Stop(); }
bool CPlaylistVideoHost::Media::IsStarted() const { return m_player.State() == MediaState::Started; }
int32_t CPlaylistVideoHost::Media::PositionMs() const { return m_player.PositionMs(); }
int32_t CPlaylistVideoHost::Media::DurationMs() const { return m_player.DurationMs(); }
