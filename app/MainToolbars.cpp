#include "app/MainToolbars.h"

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <set>

#include "app/LookArt.h"
#include "drawing/ui/DrawFrame.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "resources/ToolbarTable.h"
#include "ui/Menus.h"

namespace {

constexpr char kProfileGroup[] = "/Toolbars";
constexpr int kWindowsCommand = 131;
// Menu ids of the entries of a list on a toolbar, in its overflow menu.
constexpr int kFirstListEntryId = wxID_HIGHEST + 1000;

// The command behind a toolkit id (commands above 0x7FFF are moved down where they meet wx).
int CommandOf(int wxId) { return wxId >= 0x7FFF - cmd::kWxIdOffset ? wxId + cmd::kWxIdOffset : wxId; }

std::wstring WithoutMnemonics(const wxString& label) { return wxMenuItem::GetLabelText(label).ToStdWstring(); }

wxString PaneName(int id) { return wxString::Format("toolbar%d", id); }

// Lays the buttons out and gives the toolbar's pane room for all of them. The toolbar's best
// size is cached from its first layout: without a fresh one, a bar rebuilt with more buttons
// keeps the old width and cuts the last ones off.
void RealizeAndFit(wxAuiManager& aui, wxAuiToolBar* toolbar)
{
    toolbar->Realize();
    toolbar->InvalidateBestSize();
    aui.GetPane(toolbar).BestSize(toolbar->GetBestSize());
}

// wxAuiToolBar leaves a control that does not fit wholly where its layout squeezed it, up to the
// bar's edge and over the overflow arrow, whose clicks it takes. Such a control is hidden (the
// overflow menu offers it) and shown again once it fits; a hidden window keeps its cell in the
// bar's layout but is not placed, so a control shown again is placed by a new layout.
void ShowOnlyFittingControls(wxAuiToolBar* toolbar)
{
    bool placeAgain = false;
    for (size_t n = 0; n < toolbar->GetToolCount(); ++n) {
        wxWindow* control = toolbar->FindToolByIndex(static_cast<int>(n))->GetWindow();
        if (!control) continue;
        const bool fits = toolbar->GetToolFitsByIndex(static_cast<int>(n));
        if (control->IsShown() == fits) continue;
        control->Show(fits);
        placeAgain = placeAgain || fits;
    }
    if (placeAgain) toolbar->SendSizeEvent();
}

// The visual styles offered on the toolbars' menu; 211 to 214 repeat the Office 2007 look.
const std::pair<int, const char*> kLooks[] = {
    {205, "Windows 2000"},       {206, "Office XP"},          {207, "Windows XP"},
    {208, "Office 2003"},        {209, "Visual Studio 2005"}, {210, "Visual Studio 2008"},
    {215, "Office 2007 (Blue)"}, {216, "Office 2007 (Black)"}, {217, "Office 2007 (Silver)"},
    {218, "Office 2007 (Aqua)"}, {219, "Windows 7"},
};

// The program's toolbars are named after the kind of document that shows them.
std::wstring ProgramToolbarName(int id)
{
    switch (id) {
    case 316: return L"Browser";
    case 311: return L"Show";
    case 130: return L"Project";
    case 313: return L"Playlist";
    case 314: return L"Drawing";
    case 336: return L"Interactive Desk";
    case 425: return L"Vision";
    default: return std::to_wstring(id);
    }
}

}  // namespace

CMainToolbars::CMainToolbars(wxFrame& frame, wxAuiManager& aui, std::vector<std::pair<int, wxAuiToolBar*>> programToolbars,
                             std::function<void()> fillProjectorList)
    : m_frame(frame), m_aui(aui), m_fillProjectorList(std::move(fillProjectorList))
{
    for (const auto& [id, toolbar] : programToolbars) {
        m_programIds.push_back(id);
        m_toolbars[id] = toolbar;
        ToolbarLayout& layout = m_layouts[id];
        layout.buttons = DefaultButtons(id);
        layout.shown = m_aui.GetPane(toolbar).IsShown();
        m_aui.GetPane(toolbar).Caption(wxString(ProgramToolbarName(id)));
        if (id == res::DrawFrame)
            m_projectorList = dynamic_cast<wxChoice*>(toolbar->FindControl(cmd::WxId(cmd::ProjectorList)));
        Prepare(toolbar);
        // The overflow arrow widens the bar: the pane must make room for every button.
        RealizeAndFit(m_aui, toolbar);
    }
    ScanMenus();
}

void CMainToolbars::Prepare(wxAuiToolBar* toolbar)
{
    // The overflow arrow of every toolbar offers the buttons that do not fit and the
    // customisation dialog.
    toolbar->SetWindowStyleFlag(toolbar->GetWindowStyleFlag() | wxAUI_TB_OVERFLOW);
    toolbar->SetOverflowVisible(true);
    toolbar->Bind(wxEVT_AUITOOLBAR_OVERFLOW_CLICK, [this, toolbar](wxAuiToolBarEvent&) { ShowOverflowMenu(toolbar); });
    // The bar lays its items out in its own size handler, after this one.
    toolbar->Bind(wxEVT_SIZE, [toolbar](wxSizeEvent& event) {
        event.Skip();
        toolbar->CallAfter([toolbar] { ShowOnlyFittingControls(toolbar); });
    });
    toolbar->Bind(wxEVT_LEFT_DOWN, [this, toolbar](wxMouseEvent& event) {
        if (!event.AltDown()) {
            event.Skip();
            return;
        }
        QuickDragStart(toolbar, toolbar->ClientToScreen(event.GetPosition()));
        if (m_dragToolbar == 0) event.Skip();
    });
    toolbar->Bind(wxEVT_LEFT_UP, [this, toolbar](wxMouseEvent& event) {
        if (m_dragToolbar == 0) {
            event.Skip();
            return;
        }
        QuickDragEnd(toolbar->ClientToScreen(event.GetPosition()));
    });
    toolbar->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragToolbar = 0; });
    toolbar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this, toolbar](wxAuiToolBarEvent&) { ShowContextMenu(toolbar); });
    if (m_lookSet) toolbar->SetArtProvider(new CLookToolBarArt(m_look));
}

wxMenu* CMainToolbars::CreateOverflowMenu(wxAuiToolBar* toolbar, std::map<int, std::pair<wxChoice*, int>>& listEntries) const
{
    auto* menu = new wxMenu;
    int nextListEntry = kFirstListEntryId;
    bool separatorDue = false;
    for (size_t n = 0; n < toolbar->GetToolCount(); ++n) {
        if (toolbar->GetToolFitsByIndex(static_cast<int>(n))) continue;
        wxAuiToolBarItem* item = toolbar->FindToolByIndex(static_cast<int>(n));
        if (item->GetKind() == wxITEM_SEPARATOR) {
            separatorDue = menu->GetMenuItemCount() > 0;
            continue;
        }
        // A command by the name Customize gives it; a list by its tool tip.
        const wxString label = item->GetWindow() ? (item->GetShortHelp().empty() ? item->GetLabel() : item->GetShortHelp())
                                                 : wxString(CommandListName(CommandOf(item->GetId())));
        auto* list = dynamic_cast<wxChoice*>(item->GetWindow());
        if (!list && (item->GetWindow() || item->GetKind() >= wxITEM_MAX)) continue;  // another control, a label, a spacer
        if (separatorDue) menu->AppendSeparator();
        separatorDue = false;
        if (list) {
            // A list on the bar comes as a submenu of its entries.
            auto* entries = new wxMenu;
            for (unsigned k = 0; k < list->GetCount(); ++k) {
                entries->AppendRadioItem(nextListEntry, list->GetString(k))->Check(static_cast<int>(k) == list->GetSelection());
                listEntries[nextListEntry++] = {list, static_cast<int>(k)};
            }
            menu->AppendSubMenu(entries, label)->Enable(list->IsEnabled() && list->GetCount() > 0);
            continue;
        }
        // The command's own update tells, as for a menu item, whether it is on and whether it
        // shows a tick (the drawing tools tick the current one).
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(toolbar);
        toolbar->GetEventHandler()->ProcessEvent(update);
        const bool checkable = item->GetKind() == wxITEM_CHECK || item->GetKind() == wxITEM_RADIO || update.GetSetChecked();
        const bool checked = update.GetSetChecked() ? update.GetChecked() : (item->GetState() & wxAUI_BUTTON_STATE_CHECKED) != 0;
        const bool enabled = update.GetSetEnabled() ? update.GetEnabled() : (item->GetState() & wxAUI_BUTTON_STATE_DISABLED) == 0;
        auto* entry = new wxMenuItem(menu, item->GetId(), label, wxEmptyString, checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        // The toolkit takes a picture only on an entry that has it before it joins the menu.
        if (!checkable) entry->SetBitmap(item->GetBitmapBundle());
        menu->Append(entry);
        if (checkable) entry->Check(checked);
        entry->Enable(enabled);
    }
    if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
    menu->Append(kCustomizeCommand, wxString(LoadStringResource(10399)));
    return menu;
}

void CMainToolbars::ShowOverflowMenu(wxAuiToolBar* toolbar)
{
    std::map<int, std::pair<wxChoice*, int>> listEntries;
    std::unique_ptr<wxMenu> menu(CreateOverflowMenu(toolbar, listEntries));
    const wxSize client = toolbar->GetClientSize();
    const int overflow = toolbar->FromDIP(toolbar->GetArtProvider()->GetElementSize(wxAUI_TBART_OVERFLOW_SIZE));
    const int chosen = toolbar->GetPopupMenuSelectionFromUser(*menu, wxPoint(client.x - overflow, client.y));
    if (chosen == wxID_NONE) return;
    if (auto entry = listEntries.find(chosen); entry != listEntries.end()) {
        // As if picked in the list itself.
        auto [list, row] = entry->second;
        list->SetSelection(row);
        wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
        picked.SetEventObject(list);
        picked.SetInt(row);
        picked.SetString(list->GetString(static_cast<unsigned>(row)));
        list->GetEventHandler()->ProcessEvent(picked);
        return;
    }
    // As a click on the button: a check button turns over, then its command goes out (which may
    // take the toolbar away).
    const wxWeakRef<wxAuiToolBar> bar(toolbar);
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(toolbar);
    if (const wxAuiToolBarItem* item = toolbar->FindTool(chosen); item && item->GetKind() == wxITEM_CHECK) {
        const bool on = !toolbar->GetToolToggled(chosen);
        toolbar->ToggleTool(chosen, on);
        command.SetInt(on);
        toolbar->Refresh(false);
    }
    toolbar->GetEventHandler()->ProcessEvent(command);
    if (bar) bar->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
}

void CMainToolbars::ScanMenuBar(wxMenuBar& bar)
{
    for (size_t m = 0; m < bar.GetMenuCount(); ++m) {
        const std::wstring name = WithoutMnemonics(bar.GetMenuLabel(m));
        auto it = std::find_if(m_categories.begin(), m_categories.end(), [&](const CommandCategory& c) { return c.name == name; });
        if (it == m_categories.end()) it = m_categories.insert(m_categories.end(), CommandCategory{name, {}});
        std::vector<wxMenu*> pending{bar.GetMenu(m)};
        while (!pending.empty()) {
            wxMenu* menu = pending.back();
            pending.pop_back();
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->IsSubMenu()) {
                    pending.push_back(item->GetSubMenu());
                    continue;
                }
                if (item->IsSeparator()) continue;
                const int command = CommandOf(item->GetId());
                // Recent files and monitors are rebuilt as the menu opens: no fixed command.
                if ((command >= cmd::RecentFileFirst && command < cmd::RecentFileFirst + 16) ||
                    (command >= cmd::VideoOutputFirst && command <= cmd::VideoOutputLast))
                    continue;
                if (std::find(it->commands.begin(), it->commands.end(), command) != it->commands.end()) continue;
                it->commands.push_back(command);
                m_labels.try_emplace(command, WithoutMnemonics(item->GetItemLabel()));
                m_menuNames.try_emplace(command, name);
            }
        }
    }
}

void CMainToolbars::ScanMenus()
{
    // The main window's menu and the drawing frame's; the other frames repeat the main commands.
    for (wxMenuBar* bar : {CreateMainMenuBar(), CDrawFrame::CreateMenuBar()}) {
        ScanMenuBar(*bar);
        delete bar;
    }
    // Buttons of the toolbars that no menu offers (Play, Pause, the drawing tools...).
    std::set<int> inMenus;
    for (const CommandCategory& category : m_categories) inMenus.insert(category.commands.begin(), category.commands.end());
    CommandCategory toolbarOnly{L"Toolbars", {}};
    for (const ToolbarSpec& spec : MainToolbars())
        for (const int button : spec.buttons)
            if (button != 0 && inMenus.insert(button).second) toolbarOnly.commands.push_back(button);
    toolbarOnly.commands.push_back(kCustomizeCommand);
    m_categories.push_back(std::move(toolbarOnly));

    std::vector<CommandSource> sources;
    for (const CommandCategory& category : m_categories)
        for (const int command : category.commands) {
            auto label = m_labels.find(command);
            auto menu = m_menuNames.find(command);
            sources.push_back({command, LoadStringResource(static_cast<unsigned>(command)),
                               label != m_labels.end() ? label->second : std::wstring(),
                               menu != m_menuNames.end() ? menu->second : category.name});
        }
    m_listNames = CustomizeCommandNames(sources);
}

std::wstring CMainToolbars::CommandListName(int command) const
{
    if (command == 0) return L"----";
    auto it = m_listNames.find(command);
    return it != m_listNames.end() ? it->second : CommandLabel(command);
}

std::wstring CMainToolbars::CommandLabel(int command) const
{
    if (command == 0) return L"----";
    const std::wstring tip = CommandToolTip(static_cast<unsigned>(command));
    if (!tip.empty()) return tip;
    auto it = m_labels.find(command);
    return it != m_labels.end() ? it->second : std::to_wstring(command);
}

std::vector<int> CMainToolbars::ToolbarIds() const
{
    std::vector<int> ids = m_programIds;
    for (const auto& [id, layout] : m_layouts)
        if (IsUserToolbar(id)) ids.push_back(id);
    return ids;
}

std::wstring CMainToolbars::Name(int id) const
{
    if (IsUserToolbar(id)) {
        auto it = m_layouts.find(id);
        return it == m_layouts.end() ? std::wstring() : it->second.name;
    }
    return ProgramToolbarName(id);
}

wxAuiToolBar* CMainToolbars::Toolbar(int id) const
{
    auto it = m_toolbars.find(id);
    return it == m_toolbars.end() ? nullptr : it->second;
}

std::vector<int> CMainToolbars::Buttons(int id) const
{
    auto it = m_layouts.find(id);
    return it == m_layouts.end() ? std::vector<int>() : it->second.buttons;
}

bool CMainToolbars::IsShown(int id) const
{
    wxAuiToolBar* toolbar = Toolbar(id);
    return toolbar && const_cast<wxAuiManager&>(m_aui).GetPane(toolbar).IsShown();
}

void CMainToolbars::LoadProfile()
{
    wxConfigBase* profile = wxConfigBase::Get(false);
    if (!profile) return;
    std::set<int> known;
    for (const CommandCategory& category : m_categories) known.insert(category.commands.begin(), category.commands.end());
    ProfileEntries entries;
    const wxString oldPath = profile->GetPath();
    profile->SetPath(kProfileGroup);
    wxString key;
    long cookie = 0;
    for (bool more = profile->GetFirstEntry(key, cookie); more; more = profile->GetNextEntry(key, cookie))
        entries.emplace_back(key.ToStdWstring(), profile->Read(key, wxString()).ToStdWstring());
    profile->SetPath(oldPath);

    for (auto& [id, layout] : ReadToolbarLayouts(entries, [&](int command) { return known.contains(command); })) {
        if (IsUserToolbar(id)) {
            m_layouts[id] = layout;
            AddToolbarPane(id, MakeUserToolbar(id), layout.shown);
        } else {
            m_layouts[id] = layout;
            m_aui.GetPane(m_toolbars.at(id)).Show(layout.shown);
        }
        Build(id);
    }
    m_aui.Update();
}

void CMainToolbars::SaveProfile() const
{
    wxConfigBase* profile = wxConfigBase::Get(false);
    if (!profile) return;
    // Visibility as the user set it: the document toolbars that frames show and hide as they
    // come and go are not the user's choice, and the next start begins with the browser.
    const ToolbarLayouts& layouts = m_layouts;
    profile->DeleteGroup(kProfileGroup);
    const wxString oldPath = profile->GetPath();
    profile->SetPath(kProfileGroup);
    for (const auto& [key, value] : WriteToolbarLayouts(layouts)) profile->Write(wxString(key), wxString(value));
    profile->SetPath(oldPath);
    profile->Flush();
}

wxAuiToolBar* CMainToolbars::MakeUserToolbar(int id)
{
    auto* toolbar = new wxAuiToolBar(&m_frame, cmd::WxId(id), wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
    toolbar->SetToolBitmapSize(m_frame.FromDIP(wxSize(16, 16)));
    m_toolbars[id] = toolbar;
    Prepare(toolbar);
    return toolbar;
}

void CMainToolbars::AddToolbarPane(int id, wxAuiToolBar* toolbar, bool shown)
{
    m_aui.AddPane(toolbar, wxAuiPaneInfo()
                               .Name(PaneName(id))
                               .Caption(wxString(Name(id)))
                               .ToolbarPane()
                               .Top()
                               .Row(1)
                               .LeftDockable(false)
                               .RightDockable(false)
                               .Show(shown));
}

void CMainToolbars::Build(int id)
{
    wxAuiToolBar* toolbar = Toolbar(id);
    if (!toolbar) return;
    toolbar->Clear();
    bool hasProjectorList = false;
    for (const int button : m_layouts[id].buttons) {
        if (button == 0) {
            toolbar->AddSeparator();
        } else if (id == res::DrawFrame && button == cmd::ProjectorList && m_projectorList && !hasProjectorList) {
            toolbar->AddControl(m_projectorList, wxString(CommandToolTip(button)));
            hasProjectorList = true;
        } else {
            const wxItemKind kind = IsCheckButton(button) ? wxITEM_CHECK : wxITEM_NORMAL;
            const wxString label(CommandLabel(button));
            toolbar->AddTool(cmd::WxId(button), label, CommandBitmap(button), label, kind);
            toolbar->SetToolLongHelp(cmd::WxId(button), wxString(CommandPrompt(static_cast<unsigned>(button))));
        }
    }
    // A projector list taken off the toolbar stays alive for the drawing frame, out of sight.
    if (id == res::DrawFrame && m_projectorList) m_projectorList->Show(hasProjectorList);
    RealizeAndFit(m_aui, toolbar);
    // A layout of an unchanged size comes without a size event.
    toolbar->CallAfter([toolbar] { ShowOnlyFittingControls(toolbar); });
}

void CMainToolbars::SetButtons(int id, std::vector<int> buttons)
{
    if (!m_layouts.contains(id)) return;
    m_layouts[id].buttons = std::move(buttons);
    Build(id);
    m_aui.Update();
    SaveProfile();
}

void CMainToolbars::Show(int id, bool shown)
{
    wxAuiToolBar* toolbar = Toolbar(id);
    if (!toolbar) return;
    m_aui.GetPane(toolbar).Show(shown);
    m_layouts[id].shown = shown;
    m_aui.Update();
    SaveProfile();
}

void CMainToolbars::Reset(int id)
{
    if (!m_layouts.contains(id)) return;
    m_layouts[id].buttons = DefaultButtons(id);
    Build(id);
    // The drawing toolbar's projector list comes back holding the configured projectors.
    if (id == res::DrawFrame && m_fillProjectorList) m_fillProjectorList();
    m_aui.Update();
    SaveProfile();
}

int CMainToolbars::CreateUserToolbar(const std::wstring& name)
{
    const int id = NextUserToolbarId(m_layouts);
    if (id == 0) return 0;
    ToolbarLayout& layout = m_layouts[id];
    layout.name = name.empty() ? L"Custom " + std::to_wstring(id - kFirstUserToolbar + 1) : name;
    layout.buttons = DefaultButtons(id);
    layout.shown = true;
    AddToolbarPane(id, MakeUserToolbar(id), true);
    Build(id);
    m_aui.Update();
    SaveProfile();
    return id;
}

void CMainToolbars::RenameUserToolbar(int id, const std::wstring& name)
{
    if (!IsUserToolbar(id) || !m_layouts.contains(id) || name.empty()) return;
    m_layouts[id].name = name;
    m_aui.GetPane(Toolbar(id)).Caption(wxString(name));
    SaveProfile();
}

void CMainToolbars::DeleteUserToolbar(int id)
{
    if (!IsUserToolbar(id) || !m_layouts.contains(id)) return;
    wxAuiToolBar* toolbar = Toolbar(id);
    m_aui.DetachPane(toolbar);
    toolbar->Destroy();
    m_toolbars.erase(id);
    m_layouts.erase(id);
    m_aui.Update();
    SaveProfile();
}

void CMainToolbars::ApplyLook(const WindowLook& look)
{
    m_look = look;
    m_lookSet = true;
    ApplyDockLook(m_aui, look);
    for (const auto& [id, toolbar] : m_toolbars) {
        toolbar->SetArtProvider(new CLookToolBarArt(look));
        RealizeAndFit(m_aui, toolbar);
    }
    m_aui.Update();
}

int CMainToolbars::IdOf(const wxAuiToolBar* toolbar) const
{
    for (const auto& [id, candidate] : m_toolbars)
        if (candidate == toolbar) return id;
    return 0;
}

namespace {

// The index of the item at client point, -1 when none is there.
int ToolIndexAt(wxAuiToolBar* toolbar, const wxPoint& client)
{
    wxAuiToolBarItem* item = toolbar->FindToolByPosition(client.x, client.y);
    if (!item) return -1;
    for (size_t n = 0; n < toolbar->GetToolCount(); ++n)
        if (toolbar->FindToolByIndex(static_cast<int>(n)) == item) return static_cast<int>(n);
    return -1;
}

}  // namespace

void CMainToolbars::QuickDragStart(wxAuiToolBar* toolbar, const wxPoint& screen)
{
    m_dragToolbar = 0;
    const int id = IdOf(toolbar);
    const int index = ToolIndexAt(toolbar, toolbar->ScreenToClient(screen));
    if (id == 0 || index < 0 || index >= static_cast<int>(m_layouts[id].buttons.size())) return;
    m_dragToolbar = id;
    m_dragIndex = index;
    if (!toolbar->HasCapture()) toolbar->CaptureMouse();
}

void CMainToolbars::QuickDragEnd(const wxPoint& screen)
{
    const int source = m_dragToolbar;
    m_dragToolbar = 0;
    wxAuiToolBar* sourceBar = Toolbar(source);
    if (!sourceBar) return;
    if (sourceBar->HasCapture()) sourceBar->ReleaseMouse();

    int target = 0;
    for (const auto& [id, toolbar] : m_toolbars)
        if (toolbar->IsShownOnScreen() && toolbar->GetScreenRect().Contains(screen)) target = id;

    std::vector<int>& from = m_layouts[source].buttons;
    if (m_dragIndex >= static_cast<int>(from.size())) return;
    const int command = from[static_cast<size_t>(m_dragIndex)];
    if (target == 0) {
        // Dropped off every toolbar: the button goes.
        from.erase(from.begin() + m_dragIndex);
        Build(source);
    } else {
        wxAuiToolBar* targetBar = Toolbar(target);
        int at = ToolIndexAt(targetBar, targetBar->ScreenToClient(screen));
        from.erase(from.begin() + m_dragIndex);
        std::vector<int>& to = m_layouts[target].buttons;
        if (at < 0 || at > static_cast<int>(to.size())) at = static_cast<int>(to.size());
        to.insert(to.begin() + at, command);
        Build(source);
        if (target != source) Build(target);
    }
    m_aui.Update();
    SaveProfile();
}

void CMainToolbars::ShowContextMenu(wxWindow* window)
{
    wxMenu menu;
    std::map<int, int> toggles;  // menu id -> toolbar id
    int next = wxID_HIGHEST + 1;
    for (const int id : ToolbarIds()) {
        menu.AppendCheckItem(next, wxString(Name(id)))->Check(IsShown(id));
        toggles[next++] = id;
    }
    menu.AppendSeparator();
    auto* looks = new wxMenu;
    for (const auto& [id, name] : kLooks) looks->AppendRadioItem(cmd::WxId(id), name);
    menu.AppendSubMenu(looks, "Visual Style");
    menu.Append(kCustomizeCommand, wxString(LoadStringResource(10399)));
    menu.Append(kWindowsCommand, wxString(LoadStringResource(kWindowsCommand)));
    menu.Bind(wxEVT_MENU, [this, &toggles](wxCommandEvent& event) {
        auto it = toggles.find(event.GetId());
        if (it == toggles.end()) {
            event.Skip();
            return;
        }
        Show(it->second, !IsShown(it->second));
    });
    window->PopupMenu(&menu);
}
