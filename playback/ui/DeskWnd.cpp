/*
 * Keeps three parallel lists in step: the desk's pages, the page windows in m_pageWnds and the
 * notebook's tabs, where index i means the same page in each. The add-page tab stays behind them,
 * so its index equals PageCount(). Structural changes go through AddPage and DeletePage, which
 * edit the lists, point the windows at their pages again with RebindPages, show a page with
 * ShowPage and mark the desk as modified. m_changingTabs is raised around the window's own tab
 * changes, so that OnPageChanged acts on the user's choices alone. A rename runs from BeginRename
 * to EndRename, with m_renameIndex telling whether one is open.
 */
#include "playback/ui/DeskWnd.h"

#include <wx/bmpbndl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <memory>

#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

std::wstring DeskPageNameFromEdit(const std::wstring& text)
{
    // Where wchar_t has 32 bits, a character above 0xFFFF counts as two units, as it would take a
    // surrogate pair in UTF-16. After 126 plain letters such a character would make 128, so the
    // name ends at 126.
    std::wstring name;
    size_t units = 0;
    for (const wchar_t c : text) {
        const size_t need = static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
        // Stops at the first character that does not fit instead of skipping it, so the result is
        // always an unbroken start of the text.
        if (units + need > static_cast<size_t>(CDeskWnd::kMaxPageName)) break;
        units += need;
        name += c;
    }
    return name;
}

namespace {

// A plus sign of side pixels in colour, on a transparent ground.
wxBitmap PlusSign(int side, const wxColour& colour)
{
    wxImage image(side, side);
    image.InitAlpha();
    // For side 16 the bars are 2 thick, start at 7 and keep a margin of 3: the horizontal one
    // covers rows 7-8 and columns 3-12. For side 32 they are 4 thick, on rows 14-17 and columns
    // 6-25.
    const int thickness = std::max(2, side / 8);
    const int from = side / 2 - thickness / 2;
    const int margin = side / 5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool across = y >= from && y < from + thickness && x >= margin && x < side - margin;
            const bool down = x >= from && x < from + thickness && y >= margin && y < side - margin;
            // Every pixel gets the colour; the alpha value alone draws the shape.
            image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            image.SetAlpha(x, y, across || down ? wxALPHA_OPAQUE : wxALPHA_TRANSPARENT);
        }
    return wxBitmap(image);
}

}  // namespace

CDeskWnd::CDeskWnd(wxWindow* parent, wxWindowID id, IDeskWndOwner& owner, IShellPrompts& prompts)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN), m_owner(owner), m_prompts(prompts)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_tabs = new wxNotebook(this, wxID_ANY);
    m_tabs->SetFont(font);
    m_blankPage = new wxPanel(m_tabs);
    m_blankPage->SetBackgroundColour(wxColour(128, 128, 128));
    // The theme draws an unselected tab's frame only under the pointer: the add-page tab shows
    // a plus sign, so that it is seen at all times.
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    wxWithImages::Images images;
    // The same sign at normal and at double size, so that a high-resolution display need not
    // stretch the small one.
    images.push_back(wxBitmapBundle::FromBitmaps(PlusSign(16, ink), PlusSign(32, ink)));
    m_tabs->SetImages(images);
    m_tabs->AddPage(m_blankPage, kBlankTabText, false, 0);
    // Made after the tabs, so that it lies over them.
    m_renameEdit = new wxTextCtrl(this, kRenameEditId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_SIMPLE | wxTE_PROCESS_ENTER);
    m_renameEdit->SetFont(font);
    // A first limit while typing, counted in characters; EndRename cuts the text again by UTF-16
    // units.
    m_renameEdit->SetMaxLength(kMaxPageName);
    m_renameEdit->Hide();

    // The handlers are bound last, so that nothing sent while the tabs are being built reaches
    // them.
    Bind(wxEVT_SIZE, &CDeskWnd::OnSize, this);
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CDeskWnd::OnPageChanged, this);
    m_tabs->Bind(wxEVT_CONTEXT_MENU, &CDeskWnd::OnTabContextMenu, this);
    m_renameEdit->Bind(wxEVT_KILL_FOCUS, &CDeskWnd::OnRenameFocusLost, this);
    m_renameEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndRename(); });
}

void CDeskWnd::OnSize(wxSizeEvent& event)
{
    m_tabs->SetSize(GetClientSize());
    event.Skip();
}

// Appends to m_pageWnds, so the caller must make windows in tab order and insert each one at the
// matching index. The notebook is the parent and destroys the window; the vector merely points to
// it.
CInteractivePageWnd* CDeskWnd::MakePageWnd(DeskPage* page)
{
    auto* window = new CInteractivePageWnd(m_tabs, *this, m_prompts, page);
    m_pageWnds.push_back(window);
    return window;
}

// Expects a window that has no pages yet, as it appends to m_pageWnds without clearing it. Each
// insertion at i pushes the add-page tab one further right. A desk without pages ends with that
// tab selected and m_currentPage at -1, and no page is added.
void CDeskWnd::SetDocument(CInteractiveFile* desk)
{
    m_changingTabs = true;
    m_desk = desk;
    for (size_t i = 0; i < desk->pages.size(); ++i) {
        CInteractivePageWnd* window = MakePageWnd(&desk->pages[i]);
        m_tabs->InsertPage(i, window, wxString(desk->pages[i].name));
    }
    m_currentPage = m_pageWnds.empty() ? -1 : 0;
    m_tabs->ChangeSelection(0);
    m_changingTabs = false;
}

// The windows hold pointers to elements of the desk's vector, which push_back may move and erase
// shifts down. Call this after either one, before a window uses its page again; there must be a
// page for each window.
void CDeskWnd::RebindPages()
{
    for (size_t i = 0; i < m_pageWnds.size(); ++i) m_pageWnds[i]->SetPage(&m_desk->pages[i]);
}

// An index equal to PageCount() selects the add-page tab and leaves no current page, which is what
// ShowPage(0) does once the last page is deleted.
void CDeskWnd::ShowPage(int32_t index)
{
    m_changingTabs = true;
    m_tabs->ChangeSelection(static_cast<size_t>(index));
    m_changingTabs = false;
    m_currentPage = NamesPage(index) ? index : -1;
}

void CDeskWnd::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // Inserting or deleting a tab can change the selection too; without this test such a change
    // could add a page by itself.
    if (m_changingTabs || !m_desk) return;
    const int selection = event.GetSelection();
    if (NamesPage(selection)) {
        m_currentPage = selection;
    } else if (selection == PageCount()) {
        AddPage();
    }
}

void CDeskWnd::AddPage()
{
    if (!m_desk) return;
    DeskPage page;
    page.name = L"NewPage";
    m_desk->pages.push_back(std::move(page));
    // The push_back may have moved all pages, so the existing windows are pointed at them before
    // the new window is made.
    RebindPages();
    const size_t index = m_desk->pages.size() - 1;
    CInteractivePageWnd* window = MakePageWnd(&m_desk->pages[index]);
    m_changingTabs = true;
    m_tabs->InsertPage(index, window, wxString(m_desk->pages[index].name));
    m_changingTabs = false;
    ShowPage(static_cast<int32_t>(index));
    PageModified();
}

void CDeskWnd::DeletePage(int32_t tab)
{
    if (!m_desk || !NamesPage(tab)) return;
    // Ended while the index still names the right page: after the deletion the same number could
    // name its neighbour, which would then take the typed name.
    if (m_renameIndex >= 0) EndRename();
    // The clip that plays may belong to the page that goes.
    m_owner.SelectClip(nullptr);
    m_changingTabs = true;
    // The notebook destroys the page's window here, before the DeskPage it points to is erased.
    // When tab 1 of three goes, the window of page 2 moves to index 1 and RebindPages gives it
    // pages[1].
    m_tabs->DeletePage(static_cast<size_t>(tab));
    m_changingTabs = false;
    m_pageWnds.erase(m_pageWnds.begin() + tab);
    m_desk->pages.erase(m_desk->pages.begin() + tab);
    RebindPages();
    ShowPage(0);
    PageModified();
}

// The caller owns the menu.
wxMenu* CDeskWnd::CreateTabMenu(bool namesPage)
{
    auto* menu = new wxMenu;
    if (!namesPage) {
        menu->Append(deskmenu::AddPage, "Add Page");
    } else {
        menu->Append(deskmenu::RenamePage, "Rename");
        menu->Append(deskmenu::DeletePage, "Delete");
    }
    return menu;
}

void CDeskWnd::TabCommand(int commandId, int32_t tab)
{
    switch (commandId) {
        case deskmenu::RenamePage: BeginRename(tab); break;
        case deskmenu::DeletePage:
            // Tested before the question, so that nobody is asked about a tab without a page.
            // DeletePage itself asks nothing.
            if (!NamesPage(tab)) return;
            if (!m_prompts.AskQuestion(this, L"Are you sure you want to delete the page?",
                                       LoadStringResource(str::ProductName)))
                return;
            DeletePage(tab);
            break;
        case deskmenu::AddPage: AddPage(); break;
        default: break;
    }
}

int32_t CDeskWnd::TabAt(const wxPoint& screenPoint) const
{
    const int tab = m_tabs->HitTest(m_tabs->ScreenToClient(screenPoint));
    return tab == wxNOT_FOUND ? -1 : tab;
}

void CDeskWnd::OnTabContextMenu(wxContextMenuEvent& event)
{
    if (!m_desk) return;
    wxPoint at = event.GetPosition();
    // A context menu called up from the keyboard carries no position; the mouse pointer's stands
    // in.
    if (at == wxDefaultPosition) at = wxGetMousePosition();
    const int32_t tab = TabAt(at);
    // Beside the tabs and on the add-page tab the menu adds a page; on a page's tab it renames
    // or deletes that page.
    std::unique_ptr<wxMenu> menu(CreateTabMenu(NamesPage(tab)));
    const int chosen = GetPopupMenuSelectionFromUser(*menu, ScreenToClient(at));
    // The command goes to the tab under the pointer, which need not be the selected one.
    if (chosen != wxID_NONE) TabCommand(chosen, tab);
}

wxRect CDeskWnd::TabRect(int32_t tab) const
{
    // The toolkit tells which tab lies under a point but not where a tab lies: scan the strip,
    // which ends where the shown page begins.
    const wxWindow* shown = m_tabs->GetCurrentPage();
    // At least 20 pixels, so that the scan has a usable line even when no page is shown or its
    // position is still 0.
    const int stripHeight = std::max(shown ? shown->GetPosition().y : 0, 20);
    const int width = m_tabs->GetClientSize().x;
    const int y = stripHeight / 2;
    int left = -1, right = -1;
    // Tests every second pixel along the middle of the strip and stops where the tab ends. Hits
    // from 40 to 138 give left 40 and width 138 - 40 + 2 = 100; a narrow tab is widened to 60, to
    // leave room for typing.
    for (int x = 0; x < width; x += 2) {
        if (m_tabs->HitTest(wxPoint(x, y)) == tab) {
            if (left < 0) left = x;
            right = x;
        } else if (left >= 0) {
            break;
        }
    }
    // A tab that was not hit, such as one scrolled out of the strip, gets a box at the left end.
    if (left < 0) return wxRect(0, 0, 120, stripHeight);
    return wxRect(left, 0, std::max(right - left + 2, 60), stripHeight);
}

void CDeskWnd::BeginRename(int32_t tab)
{
    if (!m_desk || !NamesPage(tab)) return;
    // A rename still open keeps what was typed.
    EndRename();
    // A focus loss still queued from an earlier rename carries the old number and so cannot close
    // this one.
    ++m_renameSerial;
    m_renameIndex = tab;
    const wxRect rect = TabRect(tab);
    // TabRect answers in the notebook's coordinates, but the box is a child of this panel, so the
    // notebook's position is added.
    m_renameEdit->SetSize(m_tabs->GetPosition().x + rect.x, m_tabs->GetPosition().y + rect.y, rect.width,
                          std::max(rect.height, m_renameEdit->GetBestSize().y));
    m_renameEdit->ChangeValue(m_tabs->GetPageText(static_cast<size_t>(tab)).Left(256));
    m_renameEdit->Show();
    m_renameEdit->Raise();
    m_renameEdit->SetFocus();
    m_renameEdit->SetInsertionPointEnd();
}

void CDeskWnd::EndRename()
{
    if (m_renameIndex < 0) return;
    const int32_t index = m_renameIndex;
    // Cleared before the box is hidden: hiding it can cost it the focus, and the EndRename queued
    // for that then returns at the first test.
    m_renameIndex = -1;
    m_renameEdit->Hide();
    // A page deleted meanwhile takes no name.
    if (!m_desk || !NamesPage(index)) return;
    const std::wstring name = DeskPageNameFromEdit(m_renameEdit->GetValue().ToStdWstring());
    m_tabs->SetPageText(static_cast<size_t>(index), wxString(name));
    // An unchanged name does not mark the desk as modified.
    if (m_desk->pages[static_cast<size_t>(index)].name == name) return;
    m_desk->pages[static_cast<size_t>(index)].name = name;
    PageModified();
}

void CDeskWnd::OnRenameFocusLost(wxFocusEvent& event)
{
    event.Skip();
    // Hiding the box inside the focus change is left to the next turn of the event loop; by
    // then another rename may have begun, which this loss of focus does not end.
    CallAfter([this, serial = m_renameSerial] {
        if (serial == m_renameSerial) EndRename();
    });
}

void CDeskWnd::PageModified()
{
    if (m_desk) m_desk->modified = true;
}
