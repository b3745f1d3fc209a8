// The ILDA "Browser" pane: a toolbar (Collapse, Expand, Refresh) above a splitter with a folder
// tree on top and a scrolling grid of thumbnails of the folder's ILDA files ("*.ild", any letter
// case) below. It tells its owner (the frame; its parent when no owner is set) synchronously:
// EVT_ILDA_FOLDER_CHANGED with the folder's path after the thumbnails were replaced, then
// EVT_ILDA_FILE_CHOSEN with an empty path; EVT_ILDA_FILE_CHOSEN when a thumbnail is clicked
// (empty when a click hits none); a right click in the thumbnails reaches the owner as a
// context-menu event. File paths are kept as the system gave them, so a name that is not valid
// UTF-8 is shown lossily and still opens: the chosen file's real path is SelectedFile(), the
// event's text only its display form. Thumbnails are read and drawn on the UI thread when the
// folder changes. UI thread only.
#pragma once

#include <functional>

#include <wx/treectrl.h>
#include <wx/dirctrl.h>
#include <wx/scrolwin.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ui/PaneAdapters.h"

wxDECLARE_EVENT(EVT_FOLDER_SELECTED, wxCommandEvent);      // folder tree -> its owner; string: path
wxDECLARE_EVENT(EVT_THUMBNAIL_CLICKED, wxCommandEvent);    // thumbnails -> their owner; string: shown path or empty
wxDECLARE_EVENT(EVT_ILDA_FOLDER_CHANGED, wxCommandEvent);  // browser pane -> its owner; string: path
wxDECLARE_EVENT(EVT_ILDA_FILE_CHOSEN, wxCommandEvent);     // browser pane -> its owner; string: shown path or empty

class COskSplitterWnd;

class CIldaBrowserPane;

namespace browser {
inline constexpr int Collapse = 40056;
inline constexpr int Expand = 40057;
inline constexpr int Refresh = 40058;
inline constexpr int ToolbarId = 361;
inline constexpr int TreeId = 1100;

// Collapse, Expand and Refresh as the ILDA and show browser panes share them: the folder tree is
// the first row of the pane's splitter and collapsed tells whether it is hidden.
bool FolderCommandEnabled(int commandId, bool collapsed);
// Runs commandId when it is enabled; refresh reloads the pane's folder.
void RunFolderCommand(int commandId, COskSplitterWnd& splitter, bool& collapsed, const std::function<void()>& refresh);
// The folder chosen in the pane (an EVT_ILDA_FOLDER_CHANGED text) becomes the configuration's
// ILDA folder, which is saved; what fails is said through showError and the new folder stays in
// memory. The configured folder itself changes nothing.
void RememberIldaFolder(std::wstring folder, const std::function<void(const std::wstring&)>& showError);
// Opens the pane at the configuration's ILDA folder when that folder exists. opening is true
// meanwhile, so that the owner can tell the folder changes this causes from the user's choice.
// Throws when there is no configuration.
void OpenConfiguredIldaFolder(CIldaBrowserPane& pane, bool& opening);
}  // namespace browser

// A folder tree (directories only) filling the window; a change of the selected folder is sent
// to the owner, or to the parent when no owner is set.
class CFolderExplorerWnd : public wxPanel {
public:
    explicit CFolderExplorerWnd(wxWindow* parent);

    void SetOwner(wxWindow* owner) { m_owner = owner; }
    // Made on first use, or soon after the window.
    wxGenericDirCtrl* Tree();
    const std::wstring& SelectedFolder() const { return m_selectedFolder; }
    // Selects and expands the folder and scrolls it into view; the owner hears of it like of a
    // selection by the user.
    void SelectFolder(const std::wstring& path);
    // Reads the folders from disk again, keeps the selected folder selected and in view, and
    // sends it again.
    void Reload();
    // Sends the selected folder again.
    void NotifyFolderSelected();

private:
    void OnSelectionChanged(wxTreeEvent& event);
    void ShowSelection();

    wxGenericDirCtrl* m_tree = nullptr;
    wxWindow* m_owner = nullptr;
    std::wstring m_selectedFolder;
    bool m_reloading = false;  // the tree is being rebuilt: its passing selections are not the user's
};

// The grid of 50 x 50 thumbnails in 55-pixel cells; clicks and hovering use IldaThumbnails' hit
// test. Files whose first frame cannot be read are left out.
class CIldaThumbnailsView : public wxScrolledWindow {
public:
    explicit CIldaThumbnailsView(wxWindow* parent);

    void SetOwner(wxWindow* owner) { m_owner = owner; }
    void SetFiles(const std::vector<std::filesystem::path>& paths);
    void ClearSelection();

    std::vector<std::filesystem::path> Files() const;
    const std::filesystem::path& SelectedPath() const { return m_selectedPath; }
    bool HasSelection() const { return m_selected; }
    int ColumnCount() const { return m_columnCount; }
    const std::vector<wxBitmap>& Thumbnails() const { return m_thumbnails; }
    // A button press at a point of the client area, as the window receives it.
    void Press(const wxPoint& clientPoint);
    // The grid as it is painted, into a DC prepared for the scroll position: the thumbnails,
    // with a red frame around the selected one.
    void PaintTo(wxDC& dc);

private:
    void UpdateColumns();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    mutable std::mutex m_pathsMutex;  // guards m_paths
    std::vector<std::filesystem::path> m_paths;
    std::vector<wxBitmap> m_thumbnails;  // parallel to m_paths
    bool m_selected = false;
    int m_selectedRow = 0;
    int m_selectedColumn = 0;
    std::filesystem::path m_selectedPath;
    int m_columnCount = 0;
    wxWindow* m_owner = nullptr;
};

class CIldaBrowserPane : public CNoContextMenuDockablePane {
public:
    CIldaBrowserPane(wxWindow* parent, wxWindowID id);

    void SetOwner(wxWindow* owner) { m_owner = owner; }
    // The file selected in the thumbnails, empty when none.
    std::filesystem::path SelectedFile() const;
    void SelectFolder(const std::wstring& path);

    CFolderExplorerWnd* FolderExplorer() const { return m_explorer; }
    CIldaThumbnailsView* ThumbnailsView() const { return m_thumbnails; }
    COskSplitterWnd* Splitter() const { return m_splitter; }
    CPaneToolBar* Toolbar() const { return m_toolbar; }
    bool Collapsed() const { return m_collapsed; }

    // The toolbar's commands (Collapse, Expand, Refresh), as its buttons send them.
    void Command(int commandId);
    bool CommandEnabled(int commandId) const;

private:
    void SendToOwner(wxEvent& event);
    void OnFolderSelected(wxCommandEvent& event);
    void OnThumbnailClicked(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnToolCommand(wxCommandEvent& event);
    void OnUpdateTool(wxUpdateUIEvent& event);

    CPaneToolBar* m_toolbar = nullptr;
    CFlatFrameWnd* m_flatFrame = nullptr;
    COskSplitterWnd* m_splitter = nullptr;
    CFolderExplorerWnd* m_explorer = nullptr;
    CIldaThumbnailsView* m_thumbnails = nullptr;
    wxWindow* m_owner = nullptr;
    bool m_collapsed = false;
};
