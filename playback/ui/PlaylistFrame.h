// The document frame of a playlist: plays its shows one after the other through one show
// player, previews the chosen projector's frames over a position slider, and docks the
// "Playlist" and "Show Browser" panes. The play rules live in CPlaylistControl; this window
// implements its host (player, list, black-out, messages) and forwards commands, keys and list
// notifications. The player's threads only store the play time, the end and a failure (play
// stops and its message is shown); a 20 ms timer on the UI thread takes them, fetches the
// previewed projector's newest frame and starts the next show once its restart delay has
// passed. UI thread only; the frame stops the player before it goes.
#pragma once

#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "playback/MediaPlayerInterface.h"
#include "playback/PlaylistControl.h"
#include "playback/Player.h"
#include "playback/ui/PlaylistPanes.h"
#include "ui/KorvantelFrame.h"

class CBlackoutWnd;
class CDocumentKinds;
class CPlaylist;
class CPlaylistViewer;
class CShowFile;
class CShowPlayer;
class IDisplaySource;
class IShellPrompts;
class wxMenuBar;

namespace playlistui {
inline constexpr int AutoContinue = 40034;
inline constexpr int Previous = 40035;
inline constexpr int Next = 40036;
inline constexpr int PollMs = 20;
}  // namespace playlistui

struct PlaylistFrameOptions {
    // The play time and the loaded show's duration, for the main window's status bar.
    std::function<void(int32_t timeMs, int32_t totalMs)> showTime;
    // The media host of the player (audio and video of the shows); null: shows play on the
    // stopwatch without their media. CVideoHost (showing while video is open) is the program's.
    std::function<std::unique_ptr<IVideoHost>(wxWindow* frame)> videoHost;
};

class CPlaylistFrame : public CKorvantelFrame,
                       private IPlaylistHost,
                       private IPlayerEvents,
                       private IPlaylistPaneOwner {
public:
    // playlist: null makes a new empty one. The frame owns it.
    CPlaylistFrame(wxWindow* parent, IShellPrompts& prompts, const IDisplaySource& displays,
                   const CDocumentKinds& kinds, std::unique_ptr<CPlaylist> playlist, PlaylistFrameOptions options = {});
    ~CPlaylistFrame() override;

    static wxMenuBar* CreateMenuBar();

    bool CancelClose() override;
    // Writes the playlist to its file, asking for one when it has none; false when cancelled or
    // failed (the failure shown).
    bool Save();
    bool SaveAs();

    // The Video Output setting changed: the player's full-screen host follows it.
    void VideoDisplayChanged() override;

    // The frame's keys (Space, arrows); true when consumed.
    bool HandleKey(int keyCode);

    CPlaylist& Playlist() { return *m_playlist; }
    CPlaylistControl& Control() { return m_control; }
    CShowPlayer& Player() { return *m_player; }
    CPlaylistViewer* Viewer() const { return m_viewer; }
    CPlaylistFilesPane* FilesPane() const { return m_filesPane; }
    CShowBrowserPane* ShowBrowserPane() const { return m_showBrowserPane; }
    CBlackoutWnd* BlackoutWindow() const { return m_blackout; }
    const CShowFile* LoadedShow() const { return m_loadedShow.get(); }
    int32_t PreviewProjector() const { return m_previewProjector; }

private:
    // IPlaylistHost
    void LoadShowFile(const std::wstring& path) override;
    void ResetPosition() override;
    void ClearShow() override;
    void StartPlayer() override;
    void PausePlayer() override;
    void ResumePlayer() override;
    void StopPlayer() override;
    int32_t RowCount() const override;
    void SelectRow(int32_t row) override;
    void SetListEnabled(bool enabled) override;
    void ShowBlackout() override;
    void HideBlackout() override;
    void ShowLoadError(const std::wstring& file, const std::wstring& reason) override;
    bool AutoContinue() const override;
    bool RepeatShows() const override;
    bool ScreenBlackOut() const override;

    // IPlayerEvents: player threads; nothing is allocated or locked there.
    void PlayerTime(int32_t timeMs, int32_t detail) override;
    void PlayerPreview(int32_t projectorIndex, int32_t timeMs) override;
    void PlayerEnded() override;
    void PlayerFailed(const std::wstring& text) override;
    void PlayerWarning(const std::wstring& text) override;

    // IPlaylistPaneOwner
    void OnPlaylistRowSelected(int32_t row, bool byProgram) override;
    void OnPlaylistRowActivated(int32_t row) override;
    void OnPlaylistEmptied() override;

    void BindCommands();
    // Runs an operation of a command, key or timer; a failure is shown.
    void Guarded(const std::function<void()>& run);
    void OnPollTimer();
    void ShowPreview();
    void OnCharHook(wxKeyEvent& event);
    void ToggleAutoContinue();
    void ToggleLaserOutput();
    void TellShowTime(int32_t timeMs, int32_t totalMs);
    bool SaveTo(const std::wstring& path);

    IShellPrompts& m_prompts;
    const CDocumentKinds& m_kinds;
    PlaylistFrameOptions m_options;
    std::unique_ptr<CPlaylist> m_playlist;
    int32_t m_previewProjector = 0;
    int32_t m_lastPreviewTime = -1;
    std::wstring m_failedPath;  // the path whose load failed last (its message shown); empty when none
    CPlaylistViewer* m_viewer = nullptr;
    CShowBrowserPane* m_showBrowserPane = nullptr;
    CPlaylistFilesPane* m_filesPane = nullptr;
    std::unique_ptr<CShowPlayer> m_player;
    CBlackoutWnd* m_blackout = nullptr;  // a top-level window of its own, destroyed with the frame
    bool m_blackoutWanted = false;       // play asked for the black-out; shown after the command
    bool m_created = false;              // the constructor has finished
    // The show the player holds. A show the player may still refer to (the list emptied, a
    // start failed) stays alive until a new one is loaded.
    std::unique_ptr<CShowFile> m_loadedShow;
    CPlaylistControl m_control;
    wxTimer m_pollTimer;
    // Written by the player's threads, taken by the timer.
    std::atomic<int32_t> m_eventTime{0};
    std::atomic<int32_t> m_eventDetail{0};
    std::atomic<bool> m_timeChanged{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_failed{false};  // m_failure waits for the timer
    std::mutex m_failureMutex;
    std::wstring m_failure;  // guarded by m_failureMutex
    std::wstring m_warning;  // guarded by m_failureMutex
    std::atomic<bool> m_warned{false};  // a warning waits for the poll timer
};
