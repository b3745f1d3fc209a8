// The client window of the interactive desk frame: one tab per page of the desk, each showing
// the page's clip buttons, and a tab at the end, without a name but with a plus sign, that adds
// a page "NewPage" when chosen. The context menu of a page's tab renames the page (in an edit
// box over its tab, at most 127 characters: the file keeps the name's byte count in one byte)
// or deletes it after a question; on the add-page tab or beside the tabs it adds a page. Rename
// and Delete ignore a tab that names no page. Clip clicks and replaced clips go on to the
// owner; a page is deselected before any page is deleted, so nothing plays a clip that goes.
// UI thread only.
#pragma once

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "playback/InteractiveFile.h"
#include "playback/ui/InteractivePageWnd.h"

class IShellPrompts;
class wxMenu;

// What the desk window tells the frame that plays the clips.
class IDeskWndOwner {
public:
    // Play this clip from its first frame; null stops playing (the output keeps its last frame).
    virtual void SelectClip(const DeskClip* clip) = 0;
    // The frames of this clip were replaced.
    virtual void ClipChanged(const DeskClip* clip) = 0;

protected:
    ~IDeskWndOwner() = default;
};

// A page name as the rename box leaves it: at most 127 UTF-16 units, never half a pair.
std::wstring DeskPageNameFromEdit(const std::wstring& text);

class CDeskWnd : public wxPanel, private IDeskPageOwner {
public:
    static constexpr int kRenameEditId = 1270;
    static constexpr int kMaxPageName = 127;
    // The add-page tab shows no name, only its plus sign.
    static constexpr const wchar_t* kBlankTabText = L"";

    CDeskWnd(wxWindow* parent, wxWindowID id, IDeskWndOwner& owner, IShellPrompts& prompts);

    // Shows the desk's pages (not owned; it outlives this window), the first one selected.
    void SetDocument(CInteractiveFile* desk);

    // The context menu of a tab that names a page (Rename, Delete) or of one that does not, the
    // add-page tab or the strip beside the tabs (Add Page).
    static wxMenu* CreateTabMenu(bool namesPage);
    // A command of that menu (125 Rename, 126 Delete, 127 Add Page) for tab (-1: none).
    void TabCommand(int commandId, int32_t tab);
    // Appends a page "NewPage" with 40 empty clips and shows it.
    void AddPage();
    // Deletes page tab after the user agreed.
    void DeletePage(int32_t tab);
    // Shows the rename box over tab with its name; EndRename takes the text.
    void BeginRename(int32_t tab);
    void EndRename();
    // The tab under a point of the screen; -1 beside the tabs.
    int32_t TabAt(const wxPoint& screenPoint) const;
    // Where tab lies in the tab control's client area.
    wxRect TabRect(int32_t tab) const;

    wxNotebook* Tabs() const { return m_tabs; }
    wxTextCtrl* RenameEdit() const { return m_renameEdit; }
    const std::vector<CInteractivePageWnd*>& PageWnds() const { return m_pageWnds; }
    int32_t CurrentPage() const { return m_currentPage; }
    int32_t PageCount() const { return static_cast<int32_t>(m_pageWnds.size()); }

private:
    void ClipClicked(const DeskClip* clip) override { m_owner.SelectClip(clip); }
    void ClipReplaced(const DeskClip* clip) override { m_owner.ClipChanged(clip); }
    void PageModified() override;

    void OnPageChanged(wxBookCtrlEvent& event);
    void OnTabContextMenu(wxContextMenuEvent& event);
    void OnRenameFocusLost(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    CInteractivePageWnd* MakePageWnd(DeskPage* page);
    // Page windows point at their pages again after the desk's page list changed.
    void RebindPages();
    void ShowPage(int32_t index);
    bool NamesPage(int32_t tab) const { return tab >= 0 && tab < PageCount(); }

    IDeskWndOwner& m_owner;
    IShellPrompts& m_prompts;
    wxNotebook* m_tabs = nullptr;
    wxPanel* m_blankPage = nullptr;  // the add-page tab's window
    wxTextCtrl* m_renameEdit = nullptr;
    int32_t m_renameIndex = -1;  // the tab being renamed; -1 when the box is hidden
    uint32_t m_renameSerial = 0;  // counts renames, so that a late focus loss ends only its own
    std::vector<CInteractivePageWnd*> m_pageWnds;  // notebook pages, in tab order
    int32_t m_currentPage = -1;
    CInteractiveFile* m_desk = nullptr;  // not owned
    bool m_changingTabs = false;  // our own tab changes are no user choice
};
