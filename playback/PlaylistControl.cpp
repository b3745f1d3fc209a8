/*
 * Runs the play state of a playlist: commands and list notifications update the current entry and
 * the state, and the player, the list and the messages are reached through the host.
 * TryLoadCurrent records which path the player holds, and OnPlay starts nothing without that
 * record. When a show ends, StopPlayback moves to the next entry, loads it and sets a restart
 * time, which Poll later turns into a call of OnPlay. The state stays Playing during that wait, so
 * row selections and steps are ignored until the restart or a stop. The free functions build list
 * rows from files and edit the path list.
 */
#include "playback/PlaylistControl.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>

#include "model/DocumentFactory.h"
#include "model/ShowFile.h"
#include "platform/FindFiles.h"
#include "platform/Text.h"
#include "playback/Playlist.h"

namespace {

std::wstring ExceptionText(const std::exception& e) { return Utf8ToWide(e.what()); }

// The file name part of a path as the user typed it (either separator).
std::wstring FileNameOf(const std::wstring& path) {
    // Whichever separator comes last counts. A path without one is returned whole, and a path that
    // ends in one gives an empty name.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring PlaylistLoadErrorText(const std::wstring& file, const std::wstring& reason) {
    return L"Unable to load show.\r\n\r\n" + file + L"\r\n" + reason;
}

CPlaylistControl::CPlaylistControl(CPlaylist& playlist, IPlaylistHost& host, IClock& clock)
    : m_playlist(playlist), m_host(host), m_clock(clock) {}

size_t CPlaylistControl::EntryCount() const { return m_playlist.showPaths.size(); }

std::optional<std::wstring> CPlaylistControl::TryLoadCurrent(bool resetPosition) {
    const std::wstring path = m_playlist.GetShowPath();
    try {
        // The fields below change only after this returns. When it throws, they go on describing
        // the show loaded before, in line with the host's promise that a failed load changes
        // nothing.
        m_host.LoadShowFile(path);
    } catch (const std::exception& e) {
        return ExceptionText(e);
    }
    m_loadedPath = path;
    m_showReady = true;
    if (resetPosition) m_host.ResetPosition();
    return std::nullopt;
}

bool CPlaylistControl::LoadCurrent(bool resetPosition) {
    const std::optional<std::wstring> failure = TryLoadCurrent(resetPosition);
    if (failure) m_host.ShowLoadError(FileNameOf(m_playlist.GetShowPath()), *failure);
    return !failure;
}

void CPlaylistControl::Unload() {
    m_showReady = false;
    m_loadedPath.clear();
    m_host.ClearShow();
}

void CPlaylistControl::EndContinuation(const std::wstring& file, const std::wstring& reason) {
    // The message comes last, so anything that runs while it is up finds the state Stopped and no
    // show loaded.
    EndPlay();
    Unload();
    m_host.ShowLoadError(file, reason);
}

void CPlaylistControl::LoadInitial() {
    m_host.ResetPosition();
    // An empty path means there is no entry to load, which is no error and shows no message.
    if (!m_playlist.GetShowPath().empty()) LoadCurrent(true);
}

bool CPlaylistControl::CanPlay() const {
    return m_state != PlayState::Playing && m_showReady && !m_playlist.GetShowPath().empty();
}

void CPlaylistControl::OnPlay() {
    // Playing with a restart pending must get through: that is how Poll starts the next show, and
    // a Play command during the wait starts it early.
    if (m_state == PlayState::Playing && !m_restartAt) return;
    if (!m_showReady) return;
    // Taken before the reset, because the failure path below must still know whether this start
    // continued a playlist.
    const bool continuing = m_restartAt.has_value();
    m_restartAt.reset();
    const PlayState previous = m_state;
    m_state = PlayState::Playing;
    if (m_host.ScreenBlackOut()) m_host.ShowBlackout();
    try {
        // Only Paused resumes. Stopped and Playing, the latter being a continuation, both start
        // the loaded show from its beginning.
        if (previous == PlayState::Paused) {
            m_host.ResumePlayer();
        } else {
            m_host.StartPlayer();
            m_host.SetListEnabled(false);
        }
    } catch (const std::exception& e) {
        // A failed start leaves the player without a usable show: the entry loads again
        // before the next start.
        const std::wstring file = FileNameOf(m_loadedPath);
        if (continuing) {
            // Play ended with the stop that ran before: further stops wait for the next play.
            EndContinuation(file, ExceptionText(e));
            return;
        }
        m_showReady = false;
        m_loadedPath.clear();
        m_state = previous;
        if (previous == PlayState::Stopped) m_host.SetListEnabled(true);
        m_host.ShowLoadError(file, ExceptionText(e));
    }
    m_stopping = false;
}

void CPlaylistControl::OnPause() {
    // While a restart is pending the player is already stopped, so there is nothing to pause.
    if (m_state != PlayState::Playing || m_restartAt) return;
    m_host.PausePlayer();
    m_state = PlayState::Paused;
}

void CPlaylistControl::EndPlay() {
    m_restartAt.reset();
    m_host.HideBlackout();
    m_state = PlayState::Stopped;
    m_host.SetListEnabled(true);
}

void CPlaylistControl::StopPlayback(bool advance) {
    if (m_restartAt && !advance) {
        // The user stops while the next show waits for its start: it does not start.
        EndPlay();
        return;
    }
    // A second end notification during the wait stops here; without this check it would advance
    // again and skip an entry.
    if (m_stopping) return;
    m_stopping = true;
    m_host.StopPlayer();
    if (!advance || !m_host.AutoContinue() || EntryCount() == 0) {
        EndPlay();
        return;
    }
    // With three entries, index 2 becomes 3 and wraps to 0. A single entry wraps to itself, so it
    // plays again only with RepeatShows.
    int32_t index = m_playlist.currentIndex + 1;
    if (index >= static_cast<int32_t>(EntryCount())) index = 0;
    m_playlist.currentIndex = index;
    const int32_t rows = m_host.RowCount();
    if (rows > 0 && index < rows) m_host.SelectRow(index);
    if (index != 0 || m_host.RepeatShows()) {
        // The variant without a message is used so that a failure is shown only after
        // EndContinuation has ended the play.
        const std::optional<std::wstring> failure = TryLoadCurrent(true);
        if (!failure) {
            // The delay counts from the end of loading, so a slow load does not shorten it.
            m_restartAt = m_clock.Now() + kPlaylistRestartDelay;
            return;
        }
        EndContinuation(FileNameOf(m_playlist.GetShowPath()), *failure);
        return;
    }
    // Wrapped to the first entry without repeatShows: play ends, and the row selection loads
    // the first entry without playing it.
    EndPlay();
}

void CPlaylistControl::Poll() {
    // OnPlay clears m_restartAt, so one continuation leads to one start however often the timer
    // fires.
    if (m_restartAt && m_clock.Now() >= *m_restartAt) OnPlay();
}

void CPlaylistControl::OnSpace() {
    if (m_state == PlayState::Playing) {
        // This also covers the wait between two shows, where it cancels the pending start.
        StopPlayback(false);
    } else {
        OnPlay();
    }
}

void CPlaylistControl::Step(int32_t delta) {
    if (m_state != PlayState::Stopped || EntryCount() == 0) return;
    const std::wstring remembered = m_playlist.GetShowPath();
    const int32_t count = static_cast<int32_t>(EntryCount());
    int32_t index = m_playlist.currentIndex + delta;
    // Overshooting lands on the other end: with four entries, -1 from index 0 gives 3, and +1 from
    // index 3 gives 0.
    if (index >= count) index = 0;
    if (index < 0) index = count - 1;
    m_playlist.currentIndex = index;
    const int32_t rows = m_host.RowCount();
    if (rows > 0 && index < rows) m_host.SelectRow(index);
    // A neighbour with the same path, or a list of one entry, needs no new load. If no path was
    // current before, loading is left to the row notification that SelectRow causes.
    if (remembered.empty() || m_playlist.GetShowPath() == remembered) return;
    LoadCurrent(true);
}

void CPlaylistControl::OnNext() { Step(1); }
void CPlaylistControl::OnPrevious() { Step(-1); }

void CPlaylistControl::OnRowSelected(int32_t row) {
    // The running player keeps its show: a selection during play (the list rebuilt by an Add)
    // changes nothing.
    if (m_state != PlayState::Stopped || row < 0) return;
    m_playlist.currentIndex = row;
    // Paths are compared, not rows, so moving between duplicates of the loaded show does not load
    // it again.
    if (m_showReady && m_playlist.GetShowPath() == m_loadedPath) return;
    if (!m_showReady && m_playlist.GetShowPath().empty()) return;
    LoadCurrent(true);
}

void CPlaylistControl::OnRowActivated(int32_t row) {
    if (m_state != PlayState::Stopped || row < 0) return;
    m_playlist.currentIndex = row;
    if (!(m_showReady && m_playlist.GetShowPath() == m_loadedPath)) {
        // After a failed load the previous show may still be ready; returning here keeps OnPlay
        // from starting it in place of the activated row.
        if (!LoadCurrent(false)) return;
    }
    OnPlay();
}

void CPlaylistControl::OnListEmptied() { Unload(); }

void CPlaylistControl::OnDestroy() {
    // Cleared first, so that a late Poll finds nothing to start.
    m_restartAt.reset();
    if (m_state != PlayState::Stopped) StopPlayback(false);
}

std::wstring PlaylistDurationText(int32_t ms) {
    if (ms < 0) return L"00:00";
    // Dropping whole hours keeps the minutes at 59 or less, so two digits suffice: 3725000 ms
    // leaves 125000, shown as 02:05.
    const int32_t rest = ms % 3600000;
    const int32_t minutes = rest / 60000;
    const int32_t seconds = (rest % 60000) / 1000;
    std::array<wchar_t, 8> text{};
    text[0] = static_cast<wchar_t>(L'0' + minutes / 10);
    text[1] = static_cast<wchar_t>(L'0' + minutes % 10);
    text[2] = L':';
    text[3] = static_cast<wchar_t>(L'0' + seconds / 10);
    text[4] = static_cast<wchar_t>(L'0' + seconds % 10);
    return std::wstring(text.data(), 5);
}

namespace {

std::optional<PlaylistRow> ShowRow(const std::wstring& path, const CDocumentKinds& kinds) {
    try {
        const std::unique_ptr<CKorvantelFile> document = CreateDocumentFromFile(path, kinds);
        // The cast gives null for a document of another kind, which then counts as no show, just
        // like a file that fails to open.
        if (const auto* show = dynamic_cast<const CShowFile*>(document.get())) {
            return PlaylistRow{show->name, PlaylistDurationText(show->duration), true};
        }
    } catch (const std::exception&) {
        // A file that does not open is no show.
    }
    return std::nullopt;
}

}  // namespace

std::vector<PlaylistRow> BuildPlaylistRows(const std::vector<std::wstring>& paths, const CDocumentKinds& kinds) {
    std::vector<PlaylistRow> rows;
    rows.reserve(paths.size());
    for (const std::wstring& path : paths) {
        if (auto row = ShowRow(path, kinds)) {
            rows.push_back(std::move(*row));
        } else {
            // The placeholder keeps row i on path i. OnRowSelected uses the row number as playlist
            // index, so leaving an entry out would shift the ones after it.
            rows.push_back(PlaylistRow{FileNameOf(path), L"--", false});
        }
    }
    return rows;
}

std::vector<ShowListEntry> ListFolderShows(const std::wstring& folder, const CDocumentKinds& kinds) {
    std::vector<ShowListEntry> shows;
    for (const std::wstring& path : FindFiles(folder, L"*.kvls")) {
        // Files are skipped here, so row numbers do not follow the folder listing; each entry
        // therefore carries its own path.
        if (auto row = ShowRow(path, kinds)) shows.push_back(ShowListEntry{path, std::move(*row)});
    }
    return shows;
}

bool CanMoveEntryUp(int32_t row, int32_t rows) { return row > 0 && row < rows; }
bool CanMoveEntryDown(int32_t row, int32_t rows) { return row >= 0 && row < rows - 1; }

void MovePlaylistEntry(CPlaylist& playlist, int32_t row, int32_t to) {
    auto& paths = playlist.showPaths;
    const auto count = static_cast<int32_t>(paths.size());
    if (row < 0 || row >= count || to < 0 || to >= count || row == to) return;
    // The target is the index after removal: moving row 0 of A, B, C, D to 2 gives B, C, A, D. A
    // refused move leaves modified alone.
    std::wstring path = std::move(paths[static_cast<size_t>(row)]);
    paths.erase(paths.begin() + row);
    paths.insert(paths.begin() + to, std::move(path));
    playlist.modified = true;
}

int32_t DeletePlaylistEntry(CPlaylist& playlist, int32_t row) {
    auto& paths = playlist.showPaths;
    const auto count = static_cast<int32_t>(paths.size());
    if (row < 0 || row >= count) return count > 0 ? std::min(row, count - 1) : -1;
    paths.erase(paths.begin() + row);
    playlist.modified = true;
    if (paths.empty()) return -1;
    // The follower takes the deleted row's place. Deleting row 2 of three leaves two entries, so
    // row 1 is selected.
    return std::min(row, static_cast<int32_t>(paths.size()) - 1);
}
