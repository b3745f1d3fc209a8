// The child window that owns a media player, shows its video and tells its owner when the
// media ends. GStreamer's GTK sink draws the video into a GTK widget that fills this window
// (X11, Wayland and virtual X servers alike); without video (audio-only media, nothing open,
// no GTK sink installed) the window shows its background colour RGB(6, 0, 0). UI thread; the
// player itself may also be started, paused and read from the players' clock threads.
#pragma once

#include <wx/window.h>

#include <filesystem>
#include <memory>

#include "playback/MediaPlayer.h"
#include "playback/MediaPlayerHostEvents.h"

class CMFPlayerHost : public wxWindow, private IMediaEventPoster {
public:
    static const wxColour kBackground;

    explicit CMFPlayerHost(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);
    ~CMFPlayerHost() override;

    // Opens the file with position tracking and shows its video or the background. The window's
    // events run while the file opens; when that takes long, a progress window with Cancel shows.
    // A cancelled open fails (OpenErrorText says so).
    bool OpenMedia(const std::filesystem::path& path);
    CMFPlayer& Player() { return *m_player; }
    // Told on the UI thread when the media ends; not owned, may be null.
    void SetSink(IMediaPlayerHostEvents* sink) { m_sink = sink; }
    // The video widget is shown (the open media has video and a sink to draw it).
    bool ShowsVideo() const;

private:
    // Media thread: hands the event to the UI thread.
    void PostMediaEvent(MediaEvent event) override;
    void OnMediaEvent(MediaEvent event);
    void UpdateVideoWindow();

    IMediaPlayerHostEvents* m_sink = nullptr;
    wxWindow* m_video = nullptr;  // wraps the GTK sink's widget; a child of this window
    std::unique_ptr<CMFPlayer> m_player;
};
