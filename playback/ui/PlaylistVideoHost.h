// The media host of the playlist frame's show player: a media host window (audio, and video
// drawn into it) inside a full-screen window on the monitor of the Video Output setting. The
// full-screen window shows itself when a show's media has video and a monitor is configured; a
// click on the video hides it. The player's media calls may come from its clock thread (the
// media player allows it); everything else runs on the UI thread.
#pragma once

#include <filesystem>

#include "playback/MediaPlayerInterface.h"

class CFullScreenHostWnd;
class CMFPlayer;
class CMFPlayerHost;
class IDisplaySource;

class CPlaylistVideoHost : public IVideoHost {
public:
    explicit CPlaylistVideoHost(const IDisplaySource& displays);
    // Closes the media and destroys the windows.
    ~CPlaylistVideoHost() override;

    bool OpenMedia(const std::filesystem::path& file) override;
    void CloseMedia() override;
    IMediaPlayer& Player() override { return m_media; }
    void SetEventSink(IMediaPlayerHostEvents* sink) override;

    // The Video Output setting changed: shown again on the configured monitor when the open
    // media has video; hidden when there is no video display.
    void ShowOnConfiguredMonitor();
    CFullScreenHostWnd* FullScreenWindow() const { return m_fullScreen; }

private:
    class Media : public IMediaPlayer {
    public:
        explicit Media(CMFPlayer& player) : m_player(player) {}
        bool Start(int32_t ms) override;
        void Pause() override;
        void Stop() override;
        bool IsStarted() const override;
        int32_t PositionMs() const override;
        int32_t DurationMs() const override;

    private:
        CMFPlayer& m_player;
    };

    CFullScreenHostWnd* m_fullScreen = nullptr;
    CMFPlayerHost* m_window = nullptr;  // a child of m_fullScreen
    Media m_media;
};
