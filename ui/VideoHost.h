// The video host of a show player: a media host window (CMFPlayerHost) inside a full-screen host
// window on the configured video monitor, offered to the player as its IVideoHost. The object
// owns both windows and destroys them with itself; the show player owns the object. UI thread,
// but for Player(), whose operations the media player allows from any thread.
// The show frame keeps the host on the video monitor whenever one is chosen; the playlist shows
// it only while the open media has video (a click on the video hides it in both).
#pragma once

#include <filesystem>

#include "playback/MediaPlayerInterface.h"

class CFullScreenHostWnd;
#include "playback/MediaPlayer.h"
class CMFPlayerHost;
class IDisplaySource;

class CVideoHost : public IVideoHost {
public:
    // Creates the hidden full-screen host (shown at once when the video display names one of
    // the displays) with the media host as its content, without a pane to give it back to.
    // Throws "Instance not set." without a configuration.
    enum class Showing { WhileMonitorChosen, WhileVideoOpen };
    explicit CVideoHost(const IDisplaySource& displays, Showing showing = Showing::WhileMonitorChosen);
    ~CVideoHost() override;
    CVideoHost(const CVideoHost&) = delete;
    CVideoHost& operator=(const CVideoHost&) = delete;

    bool OpenMedia(const std::filesystem::path& file) override;
    void CloseMedia() override;
    IMediaPlayer& Player() override { return m_player; }
    void SetEventSink(IMediaPlayerHostEvents* sink) override;

    // The video output setting changed (or media opened): shown on the configured monitor, or
    // hidden with the video given back when none is chosen (or, WhileVideoOpen, nothing to show).
    void ShowOnConfiguredMonitor();

    CFullScreenHostWnd* FullScreenHost() const { return m_fullScreenHost; }
    CMFPlayerHost* MediaHost() const { return m_mediaHost; }

private:
    const Showing m_showing;
    CFullScreenHostWnd* m_fullScreenHost = nullptr;
    CMFPlayerHost* m_mediaHost = nullptr;  // a child of m_fullScreenHost
    MediaPlayerAdapter m_player;
};
