// The two panes of the playlist frame. "Playlist" lists one row per playlist entry (a show's name
// and "mm:ss" duration, or the file name and "--" for an entry that is no readable show), moves
// and deletes entries, and tells its owner of the row the user selected or double-clicked.
// "Show Browser" is a folder tree above the shows of the chosen folder; Add (or a double-click)
// appends a show to the playlist and refreshes the playlist's views. Every refresh opens each
// show file. Notifications reach the owner after the event that caused them (CallAfter), as the
// frame's rules expect. UI thread only.
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/KorvantelFile.h"
#include "playback/PlaylistControl.h"
#include "ui/PaneAdapters.h"

class CDocumentKinds;
class CFolderExplorerWnd;
class CPlaylist;

namespace playlistui {
inline constexpr int MoveUp = 40071;
inline constexpr int MoveDown = 40072;
inline constexpr int Delete = 40073;
inline constexpr int Add = 339;
inline constexpr int ListId = 1090;
inline constexpr int FilesToolbarId = 364;
}  // namespace playlistui

// What the "Playlist" pane tells the frame.
class IPlaylistPaneOwner {
public:
    // byProgram: the selection was made by SelectRow or a refresh, not by the user.
    virtual void OnPlaylistRowSelected(int32_t row, bool byProgram) = 0;
    virtual void OnPlaylistRowActivated(int32_t row) = 0;
    virtual void OnPlaylistEmptied() = 0;

protected:
    ~IPlaylistPaneOwner() = default;
};

// The frame registers the pane among the playlist's views and removes it before either goes.
class CPlaylistFilesPane : public CNoContextMenuDockablePane, public IView {
public:
    CPlaylistFilesPane(wxWindow* parent, wxWindowID id, CPlaylist& playlist, const CDocumentKinds& kinds,
                       IPlaylistPaneOwner& owner);

    // Rebuilds the rows from the playlist and selects row 0 (the owner hears of it).
    void Update() override;

    // Selects a row as the user would; the owner hears of it afterwards.
    void SelectRow(int32_t row);
    int32_t RowCount() const { return m_list->GetItemCount(); }
    int32_t SelectedRow() const;

    void Command(int commandId);
    bool CommandEnabled(int commandId) const;

    wxListCtrl* List() const { return m_list; }
    CDialogToolbar* Toolbar() const { return m_toolbar; }
    const std::vector<PlaylistRow>& Rows() const { return m_rows; }

private:
    void InsertRow(int32_t at, const PlaylistRow& row);
    void Notify(int32_t row, bool activated, bool byProgram);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnToolCommand(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    CPlaylist& m_playlist;
    const CDocumentKinds& m_kinds;
    IPlaylistPaneOwner& m_owner;
    CDialogToolbar* m_toolbar = nullptr;
    wxListCtrl* m_list = nullptr;
    std::vector<PlaylistRow> m_rows;  // parallel to the list's rows and the playlist's entries
    bool m_selecting = false;         // a selection made in code: its list event is not relayed
};

// The shows of one folder; Add appends the selected one to the playlist.
class CPlaylistFilesWnd : public wxPanel {
public:
    CPlaylistFilesWnd(wxWindow* parent, CPlaylist& playlist, const CDocumentKinds& kinds);

    // Lists the folder's "*.kvls" files that open as shows.
    void LoadFolder(const std::wstring& folder);
    // Appends the show of the selected row (none: nothing) and refreshes the playlist's views.
    void AddSelected();

    wxListCtrl* List() const { return m_list; }
    const std::vector<ShowListEntry>& Shows() const { return m_shows; }

private:
    void OnRightDown(wxMouseEvent& event);
    void OnItemActivated(wxListEvent& event);

    CPlaylist& m_playlist;
    const CDocumentKinds& m_kinds;
    wxListCtrl* m_list = nullptr;
    std::vector<ShowListEntry> m_shows;  // one per row
};

class CShowBrowserPane : public CNoContextMenuDockablePane {
public:
    CShowBrowserPane(wxWindow* parent, wxWindowID id, CPlaylist& playlist, const CDocumentKinds& kinds);

    void Command(int commandId);
    bool CommandEnabled(int commandId) const;

    CFolderExplorerWnd* FolderTree() const { return m_folderTree; }
    CPlaylistFilesWnd* ShowList() const { return m_showList; }
    COskSplitterWnd* Splitter() const { return m_splitter; }
    CPaneToolBar* Toolbar() const { return m_toolbar; }
    bool Collapsed() const { return m_collapsed; }

private:
    void OnFolderSelected(wxCommandEvent& event);
    void OnToolCommand(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    bool m_collapsed = false;
    CPaneToolBar* m_toolbar = nullptr;
    CFolderExplorerWnd* m_folderTree = nullptr;
    CPlaylistFilesWnd* m_showList = nullptr;
    COskSplitterWnd* m_splitter = nullptr;
    CFlatFrameWnd* m_hostFrame = nullptr;
};
