/*
 * Lets the user pick an ILDA file by folder and thumbnail. A folder selected in the tree is sent
 * as an event to the pane, which has the thumbnail view read the folder's files and then tells its
 * own owner of the new folder and that no file is chosen yet. A click on a thumbnail takes the
 * same way up, carrying the file's path, or an empty string when it hit no thumbnail. The
 * functions in the browser namespace hold the folder commands and the remembered folder apart from
 * the pane, working on state passed in by the caller.
 */
#include "ui/IldaBrowserPane.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include "core/AppConfiguration.h"
#include "core/IldaFile.h"
#include "platform/FindFiles.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/rules/IldaThumbnails.h"

// The first two events go from the tree and the thumbnails to the pane, the other two from the
// pane to its owner.
wxDEFINE_EVENT(EVT_FOLDER_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_THUMBNAIL_CLICKED, wxCommandEvent);
wxDEFINE_EVENT(EVT_ILDA_FOLDER_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_ILDA_FILE_CHOSEN, wxCommandEvent);

namespace {

const wxColour kGridBackground(100, 100, 100);

// Handlers run inside this call, so the sender's state must be complete before it sends. Without
// an owner the event goes to the parent window.
void Send(wxWindow* owner, wxWindow* self, wxEvent& event)
{
    wxWindow* target = owner ? owner : self->GetParent();
    if (target) target->GetEventHandler()->ProcessEvent(event);
}

// The raster holds red in the lowest byte of each pixel, while wxImage wants three bytes per pixel
// in the order red, green, blue. Alpha is dropped.
wxBitmap ToBitmap(const RgbaRaster& raster)
{
    wxImage image(raster.Width(), raster.Height());
    unsigned char* rgb = image.GetData();
    for (uint32_t pixel : raster.Pixels()) {
        *rgb++ = static_cast<unsigned char>(pixel & 0xFF);
        *rgb++ = static_cast<unsigned char>((pixel >> 8) & 0xFF);
        *rgb++ = static_cast<unsigned char>((pixel >> 16) & 0xFF);
    }
    return wxBitmap(image);
}

}  // namespace

CFolderExplorerWnd::CFolderExplorerWnd(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetSizer(new wxBoxSizer(wxVERTICAL));
    // The first folder tree of the process reads the system's file types for its icons, a good
    // part of the program's start: the window shows first, the tree right after.
    CallAfter([this] { Tree(); });
}

// Makes the tree on first use, whether that is the call queued by the constructor or an earlier
// SelectFolder. The handler is bound last, so selections made while the tree is being built do not
// reach it.
wxGenericDirCtrl* CFolderExplorerWnd::Tree()
{
    if (m_tree) return m_tree;
    m_tree = new wxGenericDirCtrl(this, browser::TreeId, wxDirDialogDefaultFolderStr, wxDefaultPosition, wxDefaultSize,
                                  wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL);
    GetSizer()->Add(m_tree, 1, wxEXPAND);
    Layout();
    m_tree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, &CFolderExplorerWnd::OnSelectionChanged, this);
    return m_tree;
}

void CFolderExplorerWnd::OnSelectionChanged(wxTreeEvent&)
{
    // Rebuilding the tree changes its selection along the way; Reload sends one notification of
    // its own at the end.
    if (m_reloading) return;
    const wxString path = m_tree->GetPath();
    if (path.empty()) return;
    m_selectedFolder = path.ToStdWstring();
    NotifyFolderSelected();
}

void CFolderExplorerWnd::SelectFolder(const std::wstring& path)
{
    // Read before ExpandPath, whose selection event may already fill m_selectedFolder.
    const bool first = m_selectedFolder.empty();
    Tree()->ExpandPath(wxString(path));
    // In a tree already on screen the expanding scrolls before the toolkit has laid the new rows
    // out, too far: the first folder is scrolled to from the top, as in a tree not yet shown.
    if (first) m_tree->GetTreeCtrl()->Scroll(0, 0);
    ShowSelection();
    // The tree tells of a selection it changes itself only on some platforms: tell the owner here
    // when it did not.
    const std::wstring now = m_tree->GetPath().ToStdWstring();
    // When the tree did send its event, OnSelectionChanged has stored the same path, and the
    // comparison prevents a second notification.
    if (!now.empty() && now != m_selectedFolder) {
        m_selectedFolder = now;
        NotifyFolderSelected();
    }
}

// Rebuilds the tree and selects the former folder again. The notification goes out even when the
// folder is the same, which makes the pane read its files anew.
void CFolderExplorerWnd::Reload()
{
    const std::wstring keep = m_selectedFolder;
    m_reloading = true;
    // The tree lists a folder's sub-folders once, when it is first expanded: rebuild it.
    Tree()->ReCreateTree();
    if (!keep.empty()) m_tree->ExpandPath(wxString(keep));
    m_reloading = false;
    // A folder that went away leaves its nearest remaining parent selected.
    const std::wstring now = m_tree->GetPath().ToStdWstring();
    if (!now.empty()) m_selectedFolder = now;
    ShowSelection();
    NotifyFolderSelected();
}

void CFolderExplorerWnd::ShowSelection()
{
    wxTreeCtrl* tree = Tree()->GetTreeCtrl();
    const wxTreeItemId selected = tree->GetSelection();
    if (!selected.IsOk()) return;
    tree->EnsureVisible(selected);
    // Before the first layout the tree has no height to scroll in: show it again once it has.
    CallAfter([this] {
        // m_tree can be used directly here, since the Tree() call above has made it.
        wxTreeCtrl* shown = m_tree->GetTreeCtrl();
        if (const wxTreeItemId item = shown->GetSelection(); item.IsOk()) shown->EnsureVisible(item);
    });
}

void CFolderExplorerWnd::NotifyFolderSelected()
{
    wxCommandEvent event(EVT_FOLDER_SELECTED, GetId());
    event.SetEventObject(this);
    event.SetString(wxString(m_selectedFolder));
    Send(m_owner, this, event);
}

CIldaThumbnailsView::CIldaThumbnailsView(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(0, 5);
    Bind(wxEVT_PAINT, &CIldaThumbnailsView::OnPaint, this);
    Bind(wxEVT_SIZE, &CIldaThumbnailsView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CIldaThumbnailsView::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CIldaThumbnailsView::OnMouseDown, this);
    Bind(wxEVT_MOTION, &CIldaThumbnailsView::OnMotion, this);
}

void CIldaThumbnailsView::ClearSelection()
{
    m_selected = false;
    m_selectedRow = 0;
    m_selectedColumn = 0;
    m_selectedPath.clear();
}

// Builds paths and bitmaps side by side in local lists, adding to both or to neither, so that
// index i means the same file in m_paths and m_thumbnails. Files without a readable, non-empty
// first frame are left out.
void CIldaThumbnailsView::SetFiles(const std::vector<std::filesystem::path>& paths)
{
    ClearSelection();
    std::vector<std::filesystem::path> shown;
    std::vector<wxBitmap> thumbnails;
    RgbaRaster raster;
    for (const std::filesystem::path& path : paths) {
        LaserFrame first;
        try {
            first = ReadFirstIldaFrame(path);
        } catch (const std::exception&) {
            continue;  // unreadable or of an unsupported format: left out
        }
        if (first.isEmpty) continue;
        DrawIldaThumbnail(first.points, kThumbnailSize, raster);
        thumbnails.push_back(ToBitmap(raster));
        shown.push_back(path);
    }
    {
        // Only the exchange of the list is locked, so that Files does not wait while the files are
        // read and drawn.
        std::lock_guard lock(m_pathsMutex);
        m_paths = std::move(shown);
    }
    m_thumbnails = std::move(thumbnails);
    UpdateColumns();
    Refresh();
}

std::vector<std::filesystem::path> CIldaThumbnailsView::Files() const
{
    std::lock_guard lock(m_pathsMutex);
    return m_paths;
}

void CIldaThumbnailsView::UpdateColumns()
{
    const int width = GetClientSize().x;
    const int count = static_cast<int>(m_thumbnails.size());
    const int columns = ThumbnailColumns(width);
    // Limited to the columns in use: 3 files in a view with room for 5 give 3. The inner max turns
    // an empty folder into 1 column, because Press divides by this number. Painting may use the
    // unlimited number, since the two differ only when all files fit in one row.
    m_columnCount = std::min(columns, std::max(count, 1));
    SetVirtualSize(width, ThumbnailGridHeight(count, columns));
}

void CIldaThumbnailsView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    UpdateColumns();
    Refresh();
}

void CIldaThumbnailsView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    PaintTo(dc);
}

// Draws in the coordinates of the whole scrolled grid, so the caller must have shifted the dc by
// the scroll position, as OnPaint does with DoPrepareDC.
void CIldaThumbnailsView::PaintTo(wxDC& dc)
{
    const wxSize client = GetClientSize();
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kGridBackground));
    // The background covers just the visible part, which begins at the scroll position and not at
    // 0.
    dc.DrawRectangle(origin.x, origin.y, client.x, client.y);
    const wxRect visible(origin, client);
    const int columns = ThumbnailColumns(client.x);
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
        const ThumbnailCell cell = ThumbnailCellOrigin(static_cast<int>(i), columns);
        if (!visible.Intersects(wxRect(cell.x, cell.y, kThumbnailSize, kThumbnailSize))) continue;
        dc.DrawBitmap(m_thumbnails[i], cell.x, cell.y);
    }
    if (m_selected) {
        const int x = kThumbnailMargin + kThumbnailPitch * m_selectedColumn;
        const int y = kThumbnailMargin + kThumbnailPitch * m_selectedRow;
        dc.SetPen(wxPen(wxColour(255, 0, 0)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // One pixel larger than the thumbnail on each side, so the red frame surrounds the picture
        // without covering it.
        dc.DrawRectangle(x - 1, y - 1, kThumbnailSize + 2, kThumbnailSize + 2);
    }
}

// Selects the thumbnail under a point given in client coordinates, or clears the selection when
// there is none, and sends the click in both cases.
void CIldaThumbnailsView::Press(const wxPoint& clientPoint)
{
    const wxPoint p = CalcUnscrolledPosition(clientPoint);
    std::filesystem::path path;
    std::optional<int> hit;
    {
        std::lock_guard lock(m_pathsMutex);
        hit = ThumbnailHitTest(p.x, p.y, m_columnCount, static_cast<int>(m_paths.size()));
        // The path is copied out under the lock and the event is sent after its release: a handler
        // that calls Files would otherwise wait for a mutex its own thread holds.
        if (hit) path = m_paths[static_cast<size_t>(*hit)];
    }
    if (hit) {
        m_selected = true;
        // With 3 columns, index 7 is row 2, column 1, both counted from 0.
        m_selectedRow = *hit / m_columnCount;
        m_selectedColumn = *hit % m_columnCount;
        m_selectedPath = path;
    } else {
        ClearSelection();
    }
    Refresh();
    wxCommandEvent event(EVT_THUMBNAIL_CLICKED, GetId());
    event.SetEventObject(this);
    event.SetString(wxString(PathToWide(path)));
    Send(m_owner, this, event);
}

void CIldaThumbnailsView::OnMouseDown(wxMouseEvent& event)
{
    SetFocus();
    Press(event.GetPosition());
    event.Skip();  // a right click goes on to become a context-menu request
}

// Shows the full path of the file under the pointer as the tooltip. The text is set only when it
// differs, so moving within one thumbnail does not restart the tip.
void CIldaThumbnailsView::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = CalcUnscrolledPosition(event.GetPosition());
    std::wstring tip;
    {
        std::lock_guard lock(m_pathsMutex);
        if (auto hit = ThumbnailHitTest(p.x, p.y, m_columnCount, static_cast<int>(m_paths.size())))
            tip = PathToWide(m_paths[static_cast<size_t>(*hit)]);
    }
    if (tip.empty())
        UnsetToolTip();
    else if (!GetToolTip() || GetToolTipText() != wxString(tip))
        SetToolTip(wxString(tip));
}

CIldaBrowserPane::CIldaBrowserPane(wxWindow* parent, wxWindowID id) : CNoContextMenuDockablePane(parent, id)
{
    m_toolbar = new CPaneToolBar(this, browser::ToolbarId);
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    const std::pair<int, wxArtID> tools[] = {
        {browser::Collapse, wxART_GO_UP}, {browser::Expand, wxART_GO_DOWN}, {browser::Refresh, wxART_REDO}};
    for (const auto& [command, art] : tools) {
        m_toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)),
                           wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)), wxString(CommandToolTip(command)));
        m_toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
    }
    m_toolbar->Realize();

    m_flatFrame = new CFlatFrameWnd(this);
    m_flatFrame->SetBackgroundColour(*wxWHITE);
    m_splitter = new COskSplitterWnd(m_flatFrame);
    m_explorer = new CFolderExplorerWnd(m_splitter);
    m_thumbnails = new CIldaThumbnailsView(m_splitter);
    // The parent of both views is the splitter; with the pane as owner, Send delivers their events
    // straight to it.
    m_explorer->SetOwner(this);
    m_thumbnails->SetOwner(this);
    m_splitter->SplitHorizontally(m_explorer, m_thumbnails);
    m_splitter->SetSashGravity(0.5);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_splitter, 1, wxEXPAND);
    m_flatFrame->SetSizer(frameSizer);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolbar, 0, wxEXPAND);
    sizer->Add(m_flatFrame, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(EVT_FOLDER_SELECTED, &CIldaBrowserPane::OnFolderSelected, this);
    Bind(EVT_THUMBNAIL_CLICKED, &CIldaBrowserPane::OnThumbnailClicked, this);
    Bind(wxEVT_CONTEXT_MENU, &CIldaBrowserPane::OnContextMenu, this);
    // One binding serves a range of ids, so Collapse must stay the lowest command id, Refresh the
    // highest, and Expand between them.
    Bind(wxEVT_TOOL, &CIldaBrowserPane::OnToolCommand, this, cmd::WxId(browser::Collapse), cmd::WxId(browser::Refresh));
    Bind(wxEVT_UPDATE_UI, &CIldaBrowserPane::OnUpdateTool, this, cmd::WxId(browser::Collapse), cmd::WxId(browser::Refresh));
}

std::filesystem::path CIldaBrowserPane::SelectedFile() const { return m_thumbnails->SelectedPath(); }

void CIldaBrowserPane::SelectFolder(const std::wstring& path) { m_explorer->SelectFolder(path); }

void CIldaBrowserPane::SendToOwner(wxEvent& event) { Send(m_owner, this, event); }

// The thumbnails are replaced before the owner hears of the folder, so its handler already finds
// the new files. The second event carries an empty string: a new folder starts with no file
// chosen.
void CIldaBrowserPane::OnFolderSelected(wxCommandEvent& event)
{
    const std::wstring folder = event.GetString().ToStdWstring();
    m_thumbnails->ClearSelection();
    m_thumbnails->SetFiles(FindFilePaths(PathFromWide(folder), L"*.ild"));
    wxCommandEvent changed(EVT_ILDA_FOLDER_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.SetString(event.GetString());
    SendToOwner(changed);
    wxCommandEvent none(EVT_ILDA_FILE_CHOSEN, GetId());
    none.SetEventObject(this);
    SendToOwner(none);
}

void CIldaBrowserPane::OnThumbnailClicked(wxCommandEvent& event)
{
    wxCommandEvent chosen(EVT_ILDA_FILE_CHOSEN, GetId());
    chosen.SetEventObject(this);
    chosen.SetString(event.GetString());
    SendToOwner(chosen);
}

void CIldaBrowserPane::OnContextMenu(wxContextMenuEvent& event)
{
    // Only requests from the thumbnails are passed on, under the pane's own id and object, so the
    // owner need not know the inner windows.
    if (event.GetEventObject() != m_thumbnails) return;
    wxContextMenuEvent relayed(wxEVT_CONTEXT_MENU, GetId(), event.GetPosition());
    relayed.SetEventObject(this);
    SendToOwner(relayed);
}

// Collapse and Expand exclude each other: only the one that would change the present state is
// enabled.
bool browser::FolderCommandEnabled(int commandId, bool collapsed)
{
    switch (commandId) {
    case Collapse: return !collapsed;
    case Expand: return collapsed;
    case Refresh: return true;
    default: return false;
    }
}

// Checks the command again before running it, so a disabled or unknown one has no effect. The
// caller's collapsed flag changes together with the splitter and must not be set elsewhere for the
// same splitter.
void browser::RunFolderCommand(int commandId, COskSplitterWnd& splitter, bool& collapsed, const std::function<void()>& refresh)
{
    if (!FolderCommandEnabled(commandId, collapsed)) return;
    switch (commandId) {
    case Collapse:
        splitter.HideFirstRow();
        collapsed = true;
        break;
    case Expand:
        splitter.ShowFirstRow();
        collapsed = false;
        break;
    case Refresh: refresh(); break;
    default: break;
    }
}

// Stores the folder without trailing slashes: "/shows/ilda//" becomes "/shows/ilda", while "/"
// alone stays. An unchanged folder is not saved again. Failures go to showError as text instead of
// reaching the caller as exceptions.
void browser::RememberIldaFolder(std::wstring folder, const std::function<void(const std::wstring&)>& showError)
{
    try {
        const auto configuration = CAppConfiguration::Instance();
        while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
        if (configuration->ILDAPath == folder) return;
        CAppConfiguration::Edit([&](CAppConfiguration& c) { c.ILDAPath = folder; })->Save();
    } catch (const InstanceNotSetError& e) {
        showError(Utf8ToWide(e.what()));
    } catch (const std::exception& e) {
        showError(L"Unable to save configuration.\r\n\r\n" + Utf8ToWide(e.what()));
    }
}

void browser::OpenConfiguredIldaFolder(CIldaBrowserPane& pane, bool& opening)
{
    const std::wstring folder = CAppConfiguration::Instance()->ILDAPath;
    // A configured folder that no longer exists is skipped, and the pane keeps its present
    // selection.
    if (folder.empty() || !wxDirExists(wxString(folder))) return;
    // Cleared however the selection ends.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } const reset{opening};
    // Set before SelectFolder, which sends its folder events within the call; handlers that run
    // then find the flag true.
    opening = true;
    pane.SelectFolder(folder);
}

bool CIldaBrowserPane::CommandEnabled(int commandId) const { return browser::FolderCommandEnabled(commandId, m_collapsed); }

void CIldaBrowserPane::Command(int commandId)
{
    // Refresh reloads the tree, and the notification at its end also renews the thumbnails.
    browser::RunFolderCommand(commandId, *m_splitter, m_collapsed, [this] { m_explorer->Reload(); });
}

// The toolbar's ids are the commands moved below 0x7FFF (cmd::WxId).
void CIldaBrowserPane::OnToolCommand(wxCommandEvent& event) { Command(event.GetId() + cmd::kWxIdOffset); }

// Adding the offset turns the toolbar id back into the command id. wxWidgets sends these events
// again and again while idle, so the buttons follow m_collapsed without being set after each
// command.
void CIldaBrowserPane::OnUpdateTool(wxUpdateUIEvent& event) { event.Enable(CommandEnabled(event.GetId() + cmd::kWxIdOffset)); }
