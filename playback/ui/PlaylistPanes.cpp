/*
 * Keeps two lists: the playlist's entries, and the shows of a folder that can be appended to them.
 * A move or delete in the entries pane changes the wx list, m_rows and the playlist together, so
 * that a row number means the same in all three, and the owner is told through CallAfter. In the
 * browser, a chosen folder fills the lower list; adding a show from it appends the path to the
 * playlist and then updates the registered views, which read the playlist afresh.
 */
#include "playback/ui/PlaylistPanes.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "playback/Playlist.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/IldaBrowserPane.h"

namespace {

// Rows serve as indexes into parallel vectors, so the headers offer no sorting. Single selection
// lets the first selected item found stand for the whole selection.
constexpr long kListStyle = wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER;

void AddColumns(wxListCtrl* list)
{
    list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 200);
    list->AppendColumn("Duration (mm:ss)", wxLIST_FORMAT_LEFT, 200);
}

void AddTool(wxAuiToolBar* toolbar, int command, const wxArtID& art)
{
    toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)),
                     wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)), wxString(CommandToolTip(command)));
    toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
}

// Change the playlist before calling this: the entries pane rebuilds itself from showPaths inside
// Update.
void TellViews(CPlaylist& playlist)
{
    // A view may register or leave while being told: walk a copy.
    const std::vector<IView*> views = playlist.views;
    for (IView* view : views) view->Update();
}

}  // namespace

CPlaylistFilesPane::CPlaylistFilesPane(wxWindow* parent, wxWindowID id, CPlaylist& playlist,
                                       const CDocumentKinds& kinds, IPlaylistPaneOwner& owner)
    : CNoContextMenuDockablePane(parent, id), m_playlist(playlist), m_kinds(kinds), m_owner(owner)
{
    SetName("Playlist");
    m_toolbar = new CDialogToolbar(this, playlistui::FilesToolbarId);
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    AddTool(m_toolbar, playlistui::MoveUp, wxART_GO_UP);
    AddTool(m_toolbar, playlistui::MoveDown, wxART_GO_DOWN);
    AddTool(m_toolbar, playlistui::Delete, wxART_DELETE);
    m_toolbar->Realize();

    m_list = new wxListCtrl(this, playlistui::ListId, wxDefaultPosition, wxDefaultSize, kListStyle);
    AddColumns(m_list);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolbar, 0, wxEXPAND);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CPlaylistFilesPane::OnItemSelected, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CPlaylistFilesPane::OnItemActivated, this);
    // MoveUp, MoveDown and Delete are consecutive (40071 to 40073), so one id range catches all
    // three. A new tool outside that range would not reach these handlers.
    Bind(wxEVT_TOOL, &CPlaylistFilesPane::OnToolCommand, this, cmd::WxId(playlistui::MoveUp), cmd::WxId(playlistui::Delete));
    Bind(wxEVT_UPDATE_UI, &CPlaylistFilesPane::OnUpdateTool, this, cmd::WxId(playlistui::MoveUp), cmd::WxId(playlistui::Delete));
}

void CPlaylistFilesPane::InsertRow(int32_t at, const PlaylistRow& row)
{
    const long item = m_list->InsertItem(at, wxString(row.name));
    m_list->SetItem(item, 1, wxString(row.duration));
}

// Deleting the items loses the selection, so a refresh always returns to row 0 and reports it as
// made by the program. With an empty playlist nothing is selected and the owner hears nothing from
// here; OnPlaylistEmptied comes from the Delete command.
void CPlaylistFilesPane::Update()
{
    m_list->DeleteAllItems();
    m_rows = BuildPlaylistRows(m_playlist.showPaths, m_kinds);
    for (size_t i = 0; i < m_rows.size(); ++i) InsertRow(static_cast<int32_t>(i), m_rows[i]);
    if (!m_rows.empty()) SelectRow(0);
}

// Gives -1 when nothing is selected, which CommandEnabled relies on to refuse Delete.
int32_t CPlaylistFilesPane::SelectedRow() const
{
    return static_cast<int32_t>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CPlaylistFilesPane::SelectRow(int32_t row)
{
    // The range is checked against the rows now in the list, so callers must have inserted or
    // deleted rows first.
    if (row < 0 || row >= RowCount()) return;
    // Setting the state can raise the selected event during the call. The flag drops that one, and
    // the explicit Notify below then reports exactly once, with byProgram true, even if the row
    // was already selected and no event came.
    m_selecting = true;
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_selecting = false;
    m_list->EnsureVisible(row);
    Notify(row, false, true);
}

void CPlaylistFilesPane::Notify(int32_t row, bool activated, bool byProgram)
{
    // The arguments are captured by value because the list event is gone when this runs. The row
    // is the position at the time of the call, not a lasting reference to an entry.
    CallAfter([this, row, activated, byProgram] {
        if (activated)
            m_owner.OnPlaylistRowActivated(row);
        else
            m_owner.OnPlaylistRowSelected(row, byProgram);
    });
}

void CPlaylistFilesPane::OnItemSelected(wxListEvent& event)
{
    if (m_selecting || event.GetIndex() < 0) return;
    Notify(static_cast<int32_t>(event.GetIndex()), false, false);
}

void CPlaylistFilesPane::OnItemActivated(wxListEvent& event)
{
    const auto row = static_cast<int32_t>(event.GetIndex());
    if (row < 0) return;
    // The activated row is selected under the flag, so this step adds no separate selection report
    // to the activation.
    m_selecting = true;
    m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_selecting = false;
    Notify(row, true, false);
}

bool CPlaylistFilesPane::CommandEnabled(int commandId) const
{
    // Command asks here too, so a disabled pane neither offers nor runs a command.
    if (!IsEnabled()) return false;
    const int32_t row = SelectedRow();
    switch (commandId) {
    case playlistui::MoveUp: return CanMoveEntryUp(row, RowCount());
    case playlistui::MoveDown: return CanMoveEntryDown(row, RowCount());
    case playlistui::Delete: return row >= 0;
    default: return false;
    }
}

void CPlaylistFilesPane::Command(int commandId)
{
    if (!CommandEnabled(commandId)) return;
    const int32_t row = SelectedRow();
    if (commandId == playlistui::Delete) {
        // The list row and m_rows go before SelectRow, which checks its argument against the
        // remaining rows. No Update is needed: it would reopen the show files and jump to row 0
        // instead of the row DeletePlaylistEntry returns.
        m_list->DeleteItem(row);
        m_rows.erase(m_rows.begin() + row);
        const int32_t next = DeletePlaylistEntry(m_playlist, row);
        if (next < 0) {
            // A negative result means no entry is left to select. The owner is told after the tool
            // event has ended, as with the other notifications.
            CallAfter([this] { m_owner.OnPlaylistEmptied(); });
        } else {
            SelectRow(next);
        }
        return;
    }
    // The target is the index after the removal. With A, B, C, moving A down gives row 0 and to 1:
    // erasing leaves B, C, and inserting at 1 gives B, A, C. Moving C up gives row 2 and to 1,
    // hence A, C, B. CommandEnabled has already refused moves past either end.
    const int32_t to = commandId == playlistui::MoveUp ? row - 1 : row + 1;
    // The moved row comes back unselected, so the commands wait for the user's next choice.
    const PlaylistRow moved = m_rows[static_cast<size_t>(row)];
    m_list->DeleteItem(row);
    m_rows.erase(m_rows.begin() + row);
    m_rows.insert(m_rows.begin() + to, moved);
    InsertRow(to, moved);
    // The playlist gets the same two indexes as the list and m_rows; leaving this out would make
    // later commands act on the wrong entry.
    MovePlaylistEntry(m_playlist, row, to);
}

// The toolbars' ids are the commands moved below 0x7FFF (cmd::WxId).
void CPlaylistFilesPane::OnToolCommand(wxCommandEvent& event) { Command(event.GetId() + cmd::kWxIdOffset); }

void CPlaylistFilesPane::OnUpdateTool(wxUpdateUIEvent& event)
{
    event.Enable(CommandEnabled(event.GetId() + cmd::kWxIdOffset));
}

CPlaylistFilesWnd::CPlaylistFilesWnd(wxWindow* parent, CPlaylist& playlist, const CDocumentKinds& kinds)
    : wxPanel(parent, wxID_ANY), m_playlist(playlist), m_kinds(kinds)
{
    m_list = new wxListCtrl(this, playlistui::ListId, wxDefaultPosition, wxDefaultSize, kListStyle);
    AddColumns(m_list);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    m_list->Bind(wxEVT_RIGHT_DOWN, &CPlaylistFilesWnd::OnRightDown, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CPlaylistFilesWnd::OnItemActivated, this);
    // The context menu is popped up by this panel, so its Add command arrives here.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddSelected(); }, playlistui::Add);
}

void CPlaylistFilesWnd::LoadFolder(const std::wstring& folder)
{
    m_list->DeleteAllItems();
    m_shows.clear();
    m_shows = ListFolderShows(folder, m_kinds);
    // Row i is filled from m_shows[i], the match AddSelected needs to turn a row into a path.
    for (size_t i = 0; i < m_shows.size(); ++i) {
        const long item = m_list->InsertItem(static_cast<long>(i), wxString(m_shows[i].row.name));
        m_list->SetItem(item, 1, wxString(m_shows[i].row.duration));
    }
}

void CPlaylistFilesWnd::AddSelected()
{
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Covers both no selection (-1) and a row without a matching show. The same show may be added
    // repeatedly; no duplicate check is made.
    if (row < 0 || static_cast<size_t>(row) >= m_shows.size()) return;
    m_playlist.showPaths.push_back(m_shows[static_cast<size_t>(row)].path);
    m_playlist.modified = true;
    TellViews(m_playlist);
}

void CPlaylistFilesWnd::OnRightDown(wxMouseEvent& event)
{
    int flags = 0;
    const long row = m_list->HitTest(event.GetPosition(), flags);
    // A click below the last row hits no item and opens no menu.
    if (row < 0) return;
    if (flags & wxLIST_HITTEST_ONITEMLABEL) m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxMenu menu;
    menu.Append(playlistui::Add, "Add");
    // The mouse position is relative to the list while PopupMenu expects this panel's coordinates,
    // so the list's offset is added.
    PopupMenu(&menu, m_list->GetPosition() + event.GetPosition());
}

void CPlaylistFilesWnd::OnItemActivated(wxListEvent& event)
{
    if (event.GetIndex() < 0) return;
    // AddSelected reads the selection, not the event, so the activated row must be selected first.
    m_list->SetItemState(event.GetIndex(), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    AddSelected();
}

CShowBrowserPane::CShowBrowserPane(wxWindow* parent, wxWindowID id, CPlaylist& playlist, const CDocumentKinds& kinds)
    : CNoContextMenuDockablePane(parent, id)
{
    SetName("Show Browser");
    m_toolbar = new CPaneToolBar(this, browser::ToolbarId);
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    AddTool(m_toolbar, browser::Collapse, wxART_GO_UP);
    AddTool(m_toolbar, browser::Expand, wxART_GO_DOWN);
    AddTool(m_toolbar, browser::Refresh, wxART_REDO);
    m_toolbar->Realize();

    m_hostFrame = new CFlatFrameWnd(this);
    m_hostFrame->SetBackgroundColour(*wxWHITE);
    m_splitter = new COskSplitterWnd(m_hostFrame);
    m_folderTree = new CFolderExplorerWnd(m_splitter);
    m_showList = new CPlaylistFilesWnd(m_splitter, playlist, kinds);
    // The tree must know its owner for a folder choice to reach OnFolderSelected.
    m_folderTree->SetOwner(this);
    m_splitter->SplitHorizontally(m_folderTree, m_showList);
    // With gravity 0.5 a height change is shared equally between tree and list.
    m_splitter->SetSashGravity(0.5);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_splitter, 1, wxEXPAND);
    m_hostFrame->SetSizer(frameSizer);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolbar, 0, wxEXPAND);
    sizer->Add(m_hostFrame, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(EVT_FOLDER_SELECTED, &CShowBrowserPane::OnFolderSelected, this);
    Bind(wxEVT_TOOL, &CShowBrowserPane::OnToolCommand, this, cmd::WxId(browser::Collapse), cmd::WxId(browser::Refresh));
    Bind(wxEVT_UPDATE_UI, &CShowBrowserPane::OnUpdateTool, this, cmd::WxId(browser::Collapse), cmd::WxId(browser::Refresh));
}

void CShowBrowserPane::OnFolderSelected(wxCommandEvent& event) { m_showList->LoadFolder(event.GetString().ToStdWstring()); }

bool CShowBrowserPane::CommandEnabled(int commandId) const { return browser::FolderCommandEnabled(commandId, m_collapsed); }

void CShowBrowserPane::Command(int commandId)
{
    // The callback has the tree announce its folder again, so the list can be reloaded without a
    // new choice by the user.
    browser::RunFolderCommand(commandId, *m_splitter, m_collapsed, [this] { m_folderTree->NotifyFolderSelected(); });
}

void CShowBrowserPane::OnToolCommand(wxCommandEvent& event) { Command(event.GetId() + cmd::kWxIdOffset); }

void CShowBrowserPane::OnUpdateTool(wxUpdateUIEvent& event)
{
    event.Enable(CommandEnabled(event.GetId() + cmd::kWxIdOffset));
}
