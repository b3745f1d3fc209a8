// The rules of the playlist window: which show is current and loaded, the play state, the
// continuation to the next show at the end of one (wrapping, with the configuration's
// repeatShows) and the restart of the next show kPlaylistRestartDelay later, on the clock. When
// the next show cannot follow (it does not load, or does not start), play ends with nothing
// loaded and that show's entry current: the list stands where the play got to, Next goes on past
// the failed show, and Play cannot start again the show that just ended.
// The window implements IPlaylistHost (player, list, messages) and forwards commands, keys and
// list notifications; it calls Poll from a timer so that the delayed restart never blocks the UI
// thread. Everything runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

class CPlaylist;
class CDocumentKinds;

constexpr std::chrono::milliseconds kPlaylistRestartDelay{500};

// The window side of the playlist rules.
class IPlaylistHost {
public:
    virtual ~IPlaylistHost() = default;
    // Opens path, refusing a document that is not a show ("Not a show file."), and loads it into
    // the player; on success it becomes the loaded show, its projector names fill the preview's
    // list and the position slider's range is its duration. A failure throws and changes nothing.
    virtual void LoadShowFile(const std::wstring& path) = 0;
    // Position slider to 0 (unless the user drags it) and time 0 to the main window.
    virtual void ResetPosition() = 0;
    // No show is loaded (the playlist became empty, or a show was dropped): no projector names,
    // no preview frame, slider range and position 0, time 0 of 0.
    virtual void ClearShow() = 0;
    virtual void StartPlayer() = 0;  // throws what the player's Start throws
    virtual void PausePlayer() = 0;
    virtual void ResumePlayer() = 0;
    virtual void StopPlayer() = 0;   // stops the media too
    virtual int32_t RowCount() const = 0;
    // Selects a row of the "Playlist" list; its notification comes back later through
    // CPlaylistControl::OnRowSelected.
    virtual void SelectRow(int32_t row) = 0;
    virtual void SetListEnabled(bool enabled) = 0;
    virtual void ShowBlackout() = 0;  // the black-out window, cursor hidden
    virtual void HideBlackout() = 0;  // hidden again, cursor shown
    // PlaylistLoadErrorText(file, reason): file is the file name of the show that failed.
    virtual void ShowLoadError(const std::wstring& file, const std::wstring& reason) = 0;
    // Configuration switches; each throws "Instance not set." without a configuration.
    virtual bool AutoContinue() const = 0;
    virtual bool RepeatShows() const = 0;
    virtual bool ScreenBlackOut() const = 0;
};

enum class PlayState : int32_t {
    Stopped = 0,
    Paused = 1,
    Playing = 2,
};

class CPlaylistControl {
public:
    CPlaylistControl(CPlaylist& playlist, IPlaylistHost& host, IClock& clock = SteadyClock());

    // At window creation: loads the current entry when there is one (a failure is shown).
    void LoadInitial();

    // Play: starts the loaded show from its beginning, or resumes a paused one. Nothing without
    // a completely loaded show.
    void OnPlay();
    void OnPause();
    // Stop; with advance (the show ended) the next entry may follow.
    void StopPlayback(bool advance);
    void OnNext();
    void OnPrevious();
    // Space: play, resume or stop.
    void OnSpace();
    // List notifications: a row selected, a row double-clicked, the list emptied.
    void OnRowSelected(int32_t row);
    void OnRowActivated(int32_t row);
    void OnListEmptied();
    // Starts the next show once its restart delay has passed; called by the window's timer.
    void Poll();
    // The window goes: stops a playing or paused player.
    void OnDestroy();

    bool CanPlay() const;
    bool CanStop() const { return m_state != PlayState::Stopped; }
    bool CanPause() const { return m_state == PlayState::Playing; }
    bool CanStep() const { return m_state == PlayState::Stopped; }
    PlayState State() const { return m_state; }
    bool ShowReady() const { return m_showReady; }
    // When a pending restart is due; empty when none.
    std::optional<IClock::TimePoint> RestartAt() const { return m_restartAt; }

private:
    // Loads the current entry; true on success, the failure shown otherwise.
    bool LoadCurrent(bool resetPosition);
    // The same without the message: the failure's reason, or nothing on success.
    std::optional<std::wstring> TryLoadCurrent(bool resetPosition);
    // The player's show is dropped: nothing is loaded, nothing can play.
    void Unload();
    // The next show could not follow: play ends, nothing is loaded, then the message (the
    // window behind it already stopped).
    void EndContinuation(const std::wstring& file, const std::wstring& reason);
    void EndPlay();
    void Step(int32_t delta);
    size_t EntryCount() const;

    CPlaylist& m_playlist;
    IPlaylistHost& m_host;
    IClock& m_clock;
    PlayState m_state = PlayState::Stopped;
    bool m_stopping = false;    // a stop ran; further stops wait for the next play
    bool m_showReady = false;   // the player holds a completely loaded show
    std::wstring m_loadedPath;  // path of the loaded show; empty when none
    std::optional<IClock::TimePoint> m_restartAt;
};

// The message for a show of the playlist that cannot be loaded or started: "Unable to load
// show.", a blank line, the show's file name (a playlist holds many) and the reason.
std::wstring PlaylistLoadErrorText(const std::wstring& file, const std::wstring& reason);

// "mm:ss" of a duration in ms, hours dropped; "00:00" for a negative one.
std::wstring PlaylistDurationText(int32_t ms);

// One row of the "Playlist" list per entry; an entry that is no readable show shows its file
// name and "--".
struct PlaylistRow {
    std::wstring name;
    std::wstring duration;
    bool isShow = false;
};
std::vector<PlaylistRow> BuildPlaylistRows(const std::vector<std::wstring>& paths, const CDocumentKinds& kinds);

// The rows of a show list: only the files that open as shows.
struct ShowListEntry {
    std::wstring path;
    PlaylistRow row;
};
// The "*.kvls" files of folder that open as shows, in the order the folder lists them.
std::vector<ShowListEntry> ListFolderShows(const std::wstring& folder, const CDocumentKinds& kinds);

// Edits of the "Playlist" pane on the entry at row; each sets modified. Move swaps with the
// neighbour; Delete returns the row to select next, -1 when the list became empty.
bool CanMoveEntryUp(int32_t row, int32_t rows);
bool CanMoveEntryDown(int32_t row, int32_t rows);
void MovePlaylistEntry(CPlaylist& playlist, int32_t row, int32_t to);
int32_t DeletePlaylistEntry(CPlaylist& playlist, int32_t row);
