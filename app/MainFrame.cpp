/*
 * Runs the main window, which holds one document frame at a time in the centre pane of a wxAui
 * manager and fits toolbar, menus, title and minimum size to it. Files and new documents reach the
 * screen through ShowFrame, the browser through RestoreBrowserFrame; both destroy the old frame
 * first, so m_currentFrame can be null in between. Menu commands go to the current frame before
 * this window's own table, and items without an update handler are greyed. A start-up thread
 * checks for updates, talks back only through CallAfter and must be joined before the window goes.
 */
#include "app/MainFrame.h"

#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/config.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/BrowserFrame.h"
#include "app/MainToolbars.h"
#include "app/ToolbarCustomizeDlg.h"
#include "app/WindowsDlg.h"
#include "app/NewVersionDlg.h"
#include "app/NewProjectDlg.h"
#include "app/OpenRules.h"
#include "app/ProjectFrame.h"
#include "app/ProjectRules.h"
#include "app/PlayTime.h"
#include "app/ShellRules.h"
#include "app/ShowFrame.h"
#include "app/UpdateCheck.h"
#include "core/AppConfiguration.h"
#include "drawing/Drawing.h"
#include "drawing/ui/DrawFrame.h"
#include "hardware/ui/DmxDeviceBuilder.h"
#include "hardware/ui/HardwareConfigDlg.h"
#include "hardware/ui/ProjectorSettingsDlg.h"
#include "vision/VisionFile.h"
#include "vision/VisionModule.h"
#include "vision/ui/VisionFrame.h"
#include "model/DocumentFactory.h"
#include "model/Project.h"
#include "model/ShowFile.h"
#include "playback/InteractiveFile.h"
#include "playback/Playlist.h"
#include "playback/ui/InteractiveFrame.h"
#include "playback/ui/PlaylistFrame.h"
#include "playback/ShowMap.h"
#include "platform/Folders.h"
#include "platform/Xml.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "resources/ToolbarTable.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/Displays.h"
#include "ui/IdentifyWnd.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/TypedEntry.h"
#include "ui/VideoHost.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

constexpr char kBrowserTitle[] = "Korvantel Browser";
constexpr int kWindowsDialogCommand = 131;
constexpr unsigned kKorvantelPlayList = 10520;  // the title of an opened playlist

std::wstring SaveFailureText(const std::exception& e)
{
    return L"Unable to save configuration.\r\n\r\n" + Utf8ToWide(e.what());
}

// True when an update event asks about a command item (a menu item or a toolbar button) rather
// than about a window itself.
bool IsCommandItemUpdate(wxUpdateUIEvent& event)
{
    wxObject* source = event.GetEventObject();
    if (auto* menu = dynamic_cast<wxMenu*>(source)) {
        // A submenu's own item (Video Output) is no command: it stays usable and its entries
        // answer for themselves.
        const wxMenuItem* item = menu->FindItem(event.GetId());
        return item != nullptr && !item->IsSubMenu();
    }
    // An id that belongs to no tool, as when the toolbar asks about itself, gives false, so
    // TryAfter does not disable the whole toolbar.
    if (auto* toolbar = dynamic_cast<wxAuiToolBar*>(source)) return toolbar->FindTool(event.GetId()) != nullptr;
    // Any other source, such as a control inside a frame, is left in the state it has.
    return false;
}

// The document of a file: an extension kind by its name, else an XML document recognised by its
// root "KorvantelFile" and xsi:type.
std::wstring OpenFilter()
{
    // Entries are pairs of description and patterns separated by |, and || ends the list. The
    // first entry takes all the Korvantel kinds together; ILDA files are offered only by their own
    // entry.
    return LoadStringResource(10481) + L" (*.kvlp; *.kvls; *.kvll; *.kvld; *.kvli; *.kvlv)|*.kvlp;*.kvls;*.kvll;*.kvld;*.kvli;*.kvlv|" +
           LoadStringResource(10482) + L" (*.kvlp)|*.kvlp|" + LoadStringResource(10483) + L" (*.kvls) |*.kvls|" +
           LoadStringResource(10484) + L" (*.kvll) |*.kvll|" + LoadStringResource(str::DrawingFiles) + L" (*.kvld)|*.kvld|" +
           LoadStringResource(10394) + L" (*.kvli)|*.kvli|" + LoadStringResource(10396) + L" (*.kvlv)|*.kvlv|" +
           LoadStringResource(str::IldaFiles) + L" (*.ild)|*.ild||";
}

// The name a saved document goes by in the title: its file's name without the extension, as a
// new project goes by the name its file is made from.
std::wstring FileTitle(const std::wstring& path)
{
    // Only the last extension goes: "/shows/demo.v2.kvls" gives "demo.v2". A name without a dot,
    // or with its only dot in front such as ".kvls", is kept whole, so the title is not left
    // empty.
    const std::wstring name = GetFileName(path);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

// The title of a document frame of kind (a resource id) showing name: "Untitled" for a new
// document, the project's name for a new project, the file's title once it is saved, and for
// a project or show once it is opened.
wxString DocumentTitle(const std::wstring& name, int kind)
{
    // A kind without a branch of its own falls through to the interactive suffix, so a new kind of
    // frame needs a branch here.
    const std::wstring suffix = kind == res::ProjectFrame    ? LoadStringResource(str::KorvantelProject)
                                : kind == res::ShowFrame     ? LoadStringResource(str::KorvantelShow)
                                : kind == res::PlaylistFrame ? LoadStringResource(str::KorvantelPlaylist)
                                : kind == res::DrawFrame     ? LoadStringResource(str::KorvantelDrawing)
                                : kind == res::VisionFrame   ? LoadStringResource(str::KorvantelVision)
                                                             : std::wstring(L"Korvantel Interactive");
    return wxString(name + L" - " + suffix);
}

// The File menu's entry n (from 0) of the recent-file list: its number as the mnemonic, then the
// full path, whose own ampersands are no mnemonics.
wxString RecentFileLabel(size_t n, const wxString& path)
{
    wxString shown = path;
    // wxWidgets takes a single & as the mark of a mnemonic and && as a plain ampersand: entry 0
    // with "/music/R&B.kvlp" becomes "&1 /music/R&&B.kvlp".
    shown.Replace("&", "&&");
    return wxString::Format("&%zu %s", n + 1, shown);
}

// The slash at the end matters: wxConfigPathChanger enters the part of the path before the last
// slash, so without it the entries would be sought in the root group.
constexpr char kRecentFilesGroup[] = "/Recent File List/";

}  // namespace

// These handlers see a command only after TryBefore has offered it to the current frame. Every
// command needs an update entry as well, even one that is usable at all times: TryAfter greys a
// menu item or tool whose update event nobody handled.
wxBEGIN_EVENT_TABLE(CMainFrame, wxFrame)
    EVT_CLOSE(CMainFrame::OnClose)
    EVT_MENU_OPEN(CMainFrame::OnMenuOpen)
    EVT_MENU(cmd::WxId(cmd::FileClose), CMainFrame::OnFileClose)
    EVT_MENU(cmd::WxId(cmd::FileOpen), CMainFrame::OnFileOpen)
    EVT_MENU(cmd::WxId(cmd::NewDrawing), CMainFrame::OnNewDrawing)
    EVT_MENU(cmd::WxId(cmd::NewVision), CMainFrame::OnNewVision)
    EVT_MENU(cmd::WxId(cmd::NewInteractiveDesk), CMainFrame::OnNewInteractiveDesk)
    EVT_MENU(cmd::WxId(cmd::NewPlaylist), CMainFrame::OnNewPlaylist)
    EVT_MENU(cmd::WxId(cmd::NewProject), CMainFrame::OnNewProject)
    EVT_MENU(cmd::WxId(cmd::AppExit), CMainFrame::OnExit)
    EVT_MENU(cmd::WxId(cmd::ScreenBlackOut), CMainFrame::OnScreenBlackOut)
    EVT_MENU(cmd::WxId(cmd::RepeatShows), CMainFrame::OnRepeatShows)
    EVT_MENU(cmd::WxId(cmd::Identify), CMainFrame::OnIdentify)
    EVT_MENU_RANGE(cmd::WxId(cmd::VideoOutputFirst), cmd::WxId(cmd::VideoOutputLast), CMainFrame::OnVideoOutput)
    EVT_MENU(cmd::WxId(cmd::MergeIldaFiles), CMainFrame::OnMergeIldaFiles)
    EVT_MENU(cmd::WxId(cmd::ProjectorSettings), CMainFrame::OnProjectorSettings)
    EVT_MENU(cmd::WxId(cmd::DmxDeviceBuilder), CMainFrame::OnDmxDeviceBuilder)
    EVT_UPDATE_UI(cmd::WxId(cmd::ProjectorSettings), CMainFrame::OnUpdateProjectorSettings)
    EVT_UPDATE_UI(cmd::WxId(cmd::DmxDeviceBuilder), CMainFrame::OnUpdateEnabled)
    EVT_MENU_RANGE(cmd::WxId(cmd::AppLookFirst), cmd::WxId(cmd::AppLookLast), CMainFrame::OnApplicationLook)
    EVT_UPDATE_UI(cmd::WxId(cmd::FileClose), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::FileOpen), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::NewDrawing), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::NewVision), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::NewInteractiveDesk), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::NewPlaylist), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::NewProject), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::AppExit), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::Identify), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI_RANGE(cmd::WxId(cmd::VideoOutputFirst), cmd::WxId(cmd::VideoOutputLast), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::MergeIldaFiles), CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(cmd::WxId(cmd::ScreenBlackOut), CMainFrame::OnUpdateScreenBlackOut)
    EVT_UPDATE_UI(cmd::WxId(cmd::RepeatShows), CMainFrame::OnUpdateRepeatShows)
    EVT_UPDATE_UI_RANGE(cmd::WxId(cmd::AppLookFirst), cmd::WxId(cmd::AppLookLast), CMainFrame::OnUpdateApplicationLook)
    EVT_MENU_RANGE(cmd::WxId(cmd::RecentFileFirst), cmd::WxId(cmd::RecentFileLast), CMainFrame::OnRecentFile)
    EVT_UPDATE_UI_RANGE(cmd::WxId(cmd::RecentFileFirst), cmd::WxId(cmd::RecentFileLast), CMainFrame::OnUpdateRecentFile)
    EVT_MENU(kCustomizeCommand, CMainFrame::OnCustomize)
    EVT_MENU(kWindowsDialogCommand, CMainFrame::OnWindowsDialog)
    EVT_UPDATE_UI(kCustomizeCommand, CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(kWindowsDialogCommand, CMainFrame::OnUpdateEnabled)
wxEND_EVENT_TABLE()

CMainFrame::CMainFrame(IShellPrompts& prompts, const IDisplaySource& displays, MainFrameOptions options)
    : wxFrame(nullptr, res::BrowserFrame, kBrowserTitle, wxDefaultPosition, wxSize(1200, 800)),
      m_prompts(prompts), m_displays(displays), m_options(std::move(options)),
      m_fileHistory(4, cmd::WxId(cmd::RecentFileFirst)), m_appLook(m_options.appLook)
{
    // Under a window manager that reports frame extents, wxGTK holds back the first show until
    // the extents arrive, with the window realized at a stand-in size of 2 x 1 pixels; GTK then
    // lays the menu bar out in those 2 pixels and logs a critical at every start. This window is
    // maximized at once, so the exact outer size that the wait keeps is of no use here.
    m_deferShow = false;
    wxIcon icon;
    icon.CopyFromBitmap(ProgramIconBitmap(32));
    SetIcon(icon);
    // The manager has to know its window before the panes are added below.
    m_aui.SetManagedWindow(this);

    if (m_options.showSplash) m_splash = new CSplashDlg();

    m_currentFrame = NewBrowserFrame();
    m_aui.AddPane(m_currentFrame, wxAuiPaneInfo().Name("frame").CenterPane().PaneBorder(false));

    SetMenuBar(CreateMainMenuBar());
    CreateToolbars();
    // CreateToolbars must have run by now: at() throws for a toolbar that is not yet in
    // m_toolbars.
    std::vector<std::pair<int, wxAuiToolBar*>> programToolbars;
    for (const ToolbarSpec& spec : MainToolbars()) programToolbars.emplace_back(spec.id, m_toolbars.at(spec.id));
    m_mainToolbars = std::make_unique<CMainToolbars>(*this, m_aui, std::move(programToolbars), [this] { FillProjectorList(); });
    m_mainToolbars->LoadProfile();
    m_mainToolbars->ApplyLook(LookFor(m_appLook, m_office2007Colour));

    wxStatusBar* status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE);
    // The text, the field's inner margins and the size grip that shares the last field.
    const int paneWidth = status->GetTextExtent(wxString(ShowTimePaneSample())).x + status->FromDIP(36);
    // The -1 gives the first field whatever width is left; the second is fixed, and ShowTime
    // writes the play time there.
    const int widths[] = {-1, paneWidth};
    status->SetStatusWidths(2, widths);

    Bind(EVT_DOCUMENT_SAVED, &CMainFrame::OnDocumentSaved, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipped so that the frame and the dock manager still get the event and lay the window
        // out. The minimum is worked out again here because the space taken by menus, toolbars and
        // status bar can change with the size.
        event.Skip();
        KeepMinimumSize();
    });
    m_aui.Update();
    KeepFrameUsable();
    SetTitle(kBrowserTitle);
    // Comes last, so that what the thread posts back finds a window whose members are all set up.
    StartStartupThread();
}

CMainFrame::~CMainFrame()
{
    // The thread uses this object, and a std::thread destroyed while still joinable ends the
    // program. After OnClose this call and the next find nothing left to do.
    StopStartupThread();
    if (m_splash) m_splash->Destroy();
    // wxAuiManager must let go of its managed window before that window is destroyed.
    m_aui.UnInit();
}

void CMainFrame::CreateToolbars()
{
    // Each toolbar is stored under the resource id that its document frame returns from
    // ResourceId; ShowOnlyToolbar depends on the two being equal. A button id of 0 in the table
    // stands for a separator.
    for (const ToolbarSpec& spec : MainToolbars()) {
        auto* toolbar = new wxAuiToolBar(this, spec.id, wxDefaultPosition, wxDefaultSize,
                                         wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
        toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
        for (const int button : spec.buttons) {
            if (button == 0) {
                toolbar->AddSeparator();
            } else if (spec.id == res::DrawFrame && button == cmd::ProjectorList) {
                // The drawing frame finds this list at index 4 and reads the chosen projector.
                auto* projectors = new wxChoice(toolbar, cmd::WxId(cmd::ProjectorList), wxDefaultPosition, FromDIP(wxSize(140, -1)));
                toolbar->AddControl(projectors, wxString(CommandToolTip(button)));
            } else {
                // Laser Output shows pressed while output is armed, so the operator sees it here
                // too; the drawing tools show the current one.
                const wxItemKind kind = IsCheckButton(button) ? wxITEM_CHECK : wxITEM_NORMAL;
                toolbar->AddTool(cmd::WxId(button), wxString(CommandToolTip(button)), CommandBitmap(button),
                                 wxString(CommandToolTip(button)), kind);
                toolbar->SetToolLongHelp(cmd::WxId(button), wxString(CommandPrompt(button)));
            }
        }
        // Realize lays out the tools, so it has to follow the last AddTool or AddControl and
        // precede the pane, which takes its size from the toolbar.
        toolbar->Realize();
        m_toolbars[spec.id] = toolbar;
        if (spec.id == res::DrawFrame) m_drawingToolbar = toolbar;
        m_aui.AddPane(toolbar, wxAuiPaneInfo()
                                   .Name(wxString::Format("toolbar%d", spec.id))
                                   .Caption(wxString(CommandToolTip(spec.id)))
                                   .ToolbarPane()
                                   .Top()
                                   .Row(0)
                                   .LeftDockable(false)
                                   .RightDockable(false)
                                   .Show(spec.visibleAtStart));
    }
    // Only now is m_drawingToolbar set, which the filling needs.
    FillProjectorList();
}

void CMainFrame::FillProjectorList()
{
    // Also called after the hardware dialog, where the projector names may have changed. Without a
    // drawing toolbar, its list or a loaded configuration nothing happens.
    if (!m_drawingToolbar) return;
    auto* list = dynamic_cast<wxChoice*>(m_drawingToolbar->FindControl(cmd::WxId(cmd::ProjectorList)));
    if (!list || !shellconfig::IsLoaded()) return;
    list->Clear();
    for (const std::wstring& name : shellconfig::ProjectorNames()) list->Append(wxString(name));
}

wxAuiToolBar* CMainFrame::Toolbar(int resourceId) const
{
    auto it = m_toolbars.find(resourceId);
    return it == m_toolbars.end() ? nullptr : it->second;
}

bool CMainFrame::IsToolbarShown(int resourceId) const
{
    wxAuiToolBar* toolbar = Toolbar(resourceId);
    // The const_cast is needed because wxAuiManager has no const GetPane; the pane is only read
    // here.
    return toolbar && const_cast<CFramePanes&>(m_aui).GetPane(toolbar).IsShown();
}

void CMainFrame::ShowOnlyToolbar(int resourceId)
{
    // This only marks the panes: the toolbars appear and vanish at the caller's next
    // m_aui.Update(). A frame kind that has no toolbar hides them all.
    for (const auto& [id, toolbar] : m_toolbars) m_aui.GetPane(toolbar).Show(id == resourceId);
}

void CMainFrame::DestroyCurrentFrame()
{
    if (!m_currentFrame) return;
    CKorvantelFrame* frame = m_currentFrame;
    // Cleared before the frame is taken down, so that a menu or update event arriving meanwhile is
    // not routed by TryBefore to a frame that is going away.
    m_currentFrame = nullptr;
    // The manager must forget the pane first, or it would go on laying out a window that no longer
    // exists.
    m_aui.DetachPane(frame);
    frame->Destroy();
}

void CMainFrame::ShowFrame(const std::function<CKorvantelFrame*(wxWindow*)>& make, const wxString& title)
{
    DestroyCurrentFrame();
    // If make throws, m_currentFrame stays null, as the old frame is already gone.
    // TellOpenFailure, ShowNotBuilt and OpenRecentFile count on this and put the browser frame
    // back.
    m_currentFrame = make(this);
    m_aui.AddPane(m_currentFrame, wxAuiPaneInfo().Name("frame").CenterPane().PaneBorder(false));
    ShowOnlyToolbar(m_currentFrame->ResourceId());
    const int kind = m_currentFrame->ResourceId();
    // A kind not named here gets the browser's menus. SetFrameMenuBar takes over the bar made here
    // and deletes it once its menus are moved, or installs it when the window has none.
    SetFrameMenuBar(kind == res::DrawFrame          ? CDrawFrame::CreateMenuBar()
                    : kind == res::VisionFrame      ? CVisionFrame::CreateMenuBar()
                    : kind == res::InteractiveFrame ? CInteractiveFrame::CreateMenuBar()
                    : kind == res::PlaylistFrame    ? CPlaylistFrame::CreateMenuBar()
                    : kind == res::ProjectFrame     ? CProjectFrame::CreateMenuBar()
                    : kind == res::ShowFrame        ? CShowFrame::CreateMenuBar()
                                                    : CreateMainMenuBar());
    m_aui.Update();
    KeepFrameUsable();
    SetStatusText(wxEmptyString, 1);
    SetTitle(title);
}

void CMainFrame::RestoreBrowserFrame()
{
    DestroyCurrentFrame();
    m_currentFrame = NewBrowserFrame();
    m_aui.AddPane(m_currentFrame, wxAuiPaneInfo().Name("frame").CenterPane().PaneBorder(false));
    ShowOnlyToolbar(res::BrowserFrame);
    SetFrameMenuBar(CreateMainMenuBar());
    m_aui.Update();
    KeepFrameUsable();
    // The browser plays nothing: a time left by the frame before it (or by a show that was
    // refused) goes.
    SetStatusText(wxEmptyString, 1);
    SetTitle(kBrowserTitle);
}

void CMainFrame::KeepFrameUsable()
{
    if (!m_currentFrame) return;
    m_frameNeeds = m_currentFrame->MinimumFrameSize();
    // The manager keeps the pane from shrinking below this, while KeepMinimumSize turns the same
    // need into a minimum for the whole window.
    m_aui.GetPane(m_currentFrame).MinSize(m_frameNeeds);
    m_aui.Update();
    KeepMinimumSize();
}

void CMainFrame::KeepMinimumSize()
{
    if (!m_currentFrame || m_frameNeeds == wxSize()) return;
    // Around the frame: the menu bar, the toolbars' row (a toolbar narrower than its buttons
    // shows the rest in its overflow menu, so only its height counts) and the status bar. The
    // window manager's frame comes in once it is known: the size hints are without it.
    const wxSize minimum = m_frameNeeds + GetSize() - m_currentFrame->GetSize();
    // Ends the recursion: SetSize below raises a size event, whose handler calls this method
    // again.
    if (minimum == GetMinSize()) return;
    SetMinSize(minimum);
    const wxSize size = GetSize();
    // Only the side that is too short grows: with a minimum of 610 x 510, a window of 500 x 700
    // becomes 610 x 700. A maximized window is left alone.
    if (!IsMaximized() && (size.x < minimum.x || size.y < minimum.y)) SetSize(wxSize(std::max(size.x, minimum.x), std::max(size.y, minimum.y)));
}

void CMainFrame::SetFrameMenuBar(wxMenuBar* menuBar)
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar) {
        SetMenuBar(menuBar);
        FillRecentFileItems();
        return;
    }
    // The bar stays and takes the new menus: GTK leaves the windows of a frame made in the same
    // pass unplaced when the bar itself is swapped, and a window they show later never appears.
    const size_t count = menuBar->GetMenuCount();
    std::vector<std::pair<wxMenu*, wxString>> menus;
    // Remove hands the menu over to the caller, so deleting the emptied bar does not delete the
    // menus with it.
    while (menuBar->GetMenuCount() > 0) {
        const wxString title = menuBar->GetMenuLabel(0);
        menus.emplace_back(menuBar->Remove(0), title);
    }
    delete menuBar;
    // Menus are replaced in place, then added or cut to length. Going from five menus to three
    // replaces 0 to 2 and removes index 3 twice; from three to five replaces three and appends
    // two. Replace and Remove return the old menu, which is deleted here.
    for (size_t i = 0; i < count; ++i) {
        if (i < bar->GetMenuCount())
            delete bar->Replace(i, menus[i].first, menus[i].second);
        else
            bar->Append(menus[i].first, menus[i].second);
    }
    while (bar->GetMenuCount() > count) delete bar->Remove(count);
    // The menus are new and carry only the File menu's fixed content, so the recent files have to
    // be filled in again.
    FillRecentFileItems();
}

void CMainFrame::LoadRecentFiles(wxConfigBase& profile)
{
    {
        // The inner block ends before the menu is filled, and with it the path changer puts the
        // profile's former path back.
        wxConfigPathChanger group(&profile, kRecentFilesGroup);
        m_fileHistory.Load(profile);
    }
    FillRecentFileItems();
}

void CMainFrame::RecentFilesChanged()
{
    FillRecentFileItems();
    // With false no profile is created on demand: without one the list lives in the menu and in
    // memory only.
    wxConfigBase* profile = wxConfigBase::Get(false);
    if (!profile) return;
    {
        wxConfigPathChanger group(profile, kRecentFilesGroup);
        m_fileHistory.Save(*profile);
    }
    // Written out at once, so the list does not depend on an orderly exit.
    profile->Flush();
}

void CMainFrame::FillRecentFileItems()
{
    wxMenuBar* bar = GetMenuBar();
    wxMenu* file = nullptr;
    // The item with the first recent-file id marks the place of the list. This method leaves an
    // item with that id behind in both outcomes, either the placeholder or entry 0, so the next
    // call finds the place again.
    if (!bar || !bar->FindItem(cmd::WxId(cmd::RecentFileFirst), &file) || !file) return;
    const int first = cmd::WxId(cmd::RecentFileFirst);
    const int last = cmd::WxId(cmd::RecentFileLast);
    size_t at = 0;
    while (at < file->GetMenuItemCount() && file->FindItemByPosition(at)->GetId() != first) ++at;
    // Runs from the end so that a removal does not shift the positions still to be visited: with
    // the list at position 6 of 12 items, i goes from 11 down to 6. Items with other ids in that
    // stretch stay.
    for (size_t i = file->GetMenuItemCount(); i-- > at;) {
        const int id = file->FindItemByPosition(i)->GetId();
        if (id >= first && id <= last) file->Destroy(file->FindItemByPosition(i));
    }
    // An empty list keeps the greyed "Recent File" item in its place.
    if (m_fileHistory.GetCount() == 0) {
        file->Insert(at, first, "Recent File");
        return;
    }
    // Entry i takes the id first + i, from which OpenRecentFile works back to its index.
    for (size_t i = 0; i < m_fileHistory.GetCount(); ++i)
        file->Insert(at + i, first + static_cast<int>(i), RecentFileLabel(i, m_fileHistory.GetHistoryFile(i)));
}

void CMainFrame::OnRecentFile(wxCommandEvent& event) { OpenRecentFile(event.GetId()); }

void CMainFrame::OnUpdateRecentFile(wxUpdateUIEvent& event)
{
    // With three files the third entry asks 2 < 3 and is enabled; the placeholder of an empty list
    // asks 0 < 0 and is greyed. An id below the first would wrap to a huge unsigned number and be
    // greyed too.
    event.Enable(static_cast<size_t>(event.GetId() - cmd::WxId(cmd::RecentFileFirst)) < m_fileHistory.GetCount());
}

void CMainFrame::OnDocumentSaved(wxCommandEvent& event)
{
    // A save reported by anything but the frame now shown must change neither the title nor the
    // list.
    if (!m_currentFrame || event.GetEventObject() != m_currentFrame) return;
    const std::wstring path = event.GetString().ToStdWstring();
    // The event's number tells whether the title follows the file: at 0 the window keeps the title
    // it has, while the path still enters the recent files.
    if (event.GetInt() != 0) SetTitle(DocumentTitle(FileTitle(path), m_currentFrame->ResourceId()));
    m_fileHistory.AddFileToHistory(wxString(path));
    RecentFilesChanged();
}

CBrowserFrame* CMainFrame::NewBrowserFrame()
{
    auto* frame = new CBrowserFrame(this, m_prompts);
    frame->SetHardwareDialog([this](wxWindow* parent) { RunHardwareDialog(parent); });
    return frame;
}

void CMainFrame::RunHardwareDialog(wxWindow* parent)
{
    try {
        CHardwareConfigDlg dialog(parent ? parent : this, m_prompts);
        m_prompts.RunModal(dialog);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
    // Runs after a failed dialog as well, so the drawing toolbar's list matches the configuration
    // as it now stands.
    FillProjectorList();
}

void CMainFrame::OnProjectorSettings(wxCommandEvent&)
{
    try {
        CProjectorSettingsDlg dialog(this, m_prompts);
        m_prompts.RunModal(dialog);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CMainFrame::OnDmxDeviceBuilder(wxCommandEvent&)
{
    CDmxDeviceBuilder dialog(this, m_prompts);
    m_prompts.RunModal(dialog);
}

void CMainFrame::OnUpdateProjectorSettings(wxUpdateUIEvent& event)
{
    const auto configuration = CAppConfiguration::InstanceOrNull();
    // Greyed until a configuration is loaded and holds at least one projector.
    event.Enable(configuration && !configuration->ProjectorConfigs.empty());
}

void CMainFrame::OpenFile(const std::wstring& path)
{
    if (!m_documentKinds) throw std::runtime_error("Invalid Korvantel file type.");
    // A file that cannot be read throws here, before the current frame has been touched.
    std::unique_ptr<CKorvantelFile> document = CreateDocumentFromFile(path, *m_documentKinds);
    // A document keeps the name it was saved with; only one without a name takes its file's.
    if (document->name.empty()) document->name = GetFileName(path);
    if (auto* vision = dynamic_cast<CVisionFile*>(document.get())) {
        // Checked before the document changes hands and before ShowFrame destroys the old frame:
        // when the module is missing, the exception leaves the window as it was.
        RequireVisionModule();
        document.release();
        // std::function needs a callable that can be copied, which a lambda holding a unique_ptr
        // is not, hence the shared_ptr around it. The document is moved out when the frame is
        // made, so the lambda is good for one call. The branches below do the same.
        auto owned = std::make_shared<std::unique_ptr<CVisionFile>>(vision);
        ShowFrame([this, owned](wxWindow* parent) { return MakeVisionFrame(parent, std::move(*owned)); },
                  DocumentTitle(vision->name, res::VisionFrame));
    } else if (auto* drawing = dynamic_cast<CDrawing*>(document.get())) {
        document.release();
        auto owned = std::make_shared<std::unique_ptr<CDrawing>>(drawing);
        ShowFrame([this, owned](wxWindow* parent) { return MakeDrawFrame(parent, std::move(*owned)); },
                  wxString(LoadStringResource(str::KorvantelDrawing)));
    } else if (auto* desk = dynamic_cast<CInteractiveFile*>(document.get())) {
        document.release();
        auto owned = std::make_shared<std::unique_ptr<CInteractiveFile>>(desk);
        ShowFrame([this, owned](wxWindow* parent) { return new CInteractiveFrame(parent, m_prompts, std::move(*owned)); },
                  wxString(LoadStringResource(str::InteractiveDesk)));
    } else if (auto* project = dynamic_cast<CProject*>(document.get())) {
        document.release();
        std::unique_ptr<CProject> owned(project);
        // The old frame goes before the project is prepared, so from here each way out must leave
        // some frame behind: the false branch restores the browser, and for an exception the
        // caller does.
        DestroyCurrentFrame();
        CWindowPrompts prompts(m_prompts, this);
        CMediaLengthProgress probe(this, m_options.findMediaLength);
        if (!PrepareProjectForOpen(*owned, prompts, probe)) {
            RestoreBrowserFrame();
            // Leaves before the history is touched, so a project that was not opened is not listed
            // among the recent files.
            return;
        }
        ShowProject(std::move(owned), path, DocumentTitle(FileTitle(path), res::ProjectFrame));
    } else if (auto* playlist = dynamic_cast<CPlaylist*>(document.get())) {
        document.release();
        auto owned = std::make_shared<std::unique_ptr<CPlaylist>>(playlist);
        ShowFrame([this, owned](wxWindow* parent) { return MakePlaylistFrame(parent, std::move(*owned)); },
                  wxString(LoadStringResource(kKorvantelPlayList)));
    } else if (auto* show = dynamic_cast<CShowFile*>(document.get())) {
        document.release();
        // False means that OpenShow has already put the browser frame back; the path then stays
        // out of the recent files.
        if (!OpenShow(std::unique_ptr<CShowFile>(show))) return;
    } else {
        // A registered kind that no frame shows.
        throw FrameNotBuiltError("Invalid Korvantel file type.");
    }
    // Reached only when a frame shows the document. A path already in the list moves to the top
    // instead of appearing twice.
    m_fileHistory.AddFileToHistory(wxString(path));
    RecentFilesChanged();
}

void CMainFrame::ShowProject(std::unique_ptr<CProject> project, const std::wstring& path, const wxString& title)
{
    if (!project) return;
    // A project that already carries a path keeps it; path only fills an empty one.
    if (project->filePath.empty()) project->filePath = path;
    auto owned = std::make_shared<std::unique_ptr<CProject>>(std::move(project));
    ShowFrame([this, owned](wxWindow* parent) { return MakeProjectFrame(parent, std::move(*owned)); }, title);
    // Comes after ShowFrame because it works on the frame that has just become current, with its
    // pane and menus in place.
    if (auto* frame = dynamic_cast<CProjectFrame*>(m_currentFrame)) frame->AssignDevices(true);
}

CKorvantelFrame* CMainFrame::MakeProjectFrame(wxWindow* parent, std::unique_ptr<CProject> project)
{
    auto* frame = new CProjectFrame(parent, m_prompts, m_displays, std::move(project));
    frame->SetHardwareDialog([this](wxWindow* owner) { RunHardwareDialog(owner); });
    return frame;
}

bool CMainFrame::OpenShow(std::unique_ptr<CShowFile> show)
{
    // As with a project, the old frame goes first. Refusal restores the browser here; an exception
    // leaves m_currentFrame null for the caller to deal with.
    DestroyCurrentFrame();
    CWindowPrompts prompts(m_prompts, this);
    CMediaLengthProgress probe(this, m_options.findMediaLength);
    if (!PrepareShowForOpen(*show, prompts, probe)) {
        RestoreBrowserFrame();
        return false;
    }
    // The assignment takes the devices by value, so they are copied out of their pointers and
    // empty pointers are passed over.
    std::vector<CTtlDeviceConfiguration> ttlDevices;
    for (const auto& device : show->TtlDeviceConfigurations)
        if (device) ttlDevices.push_back(*device);
    // Done before the frame exists, since MakeShowFrame loads the show at once.
    const ShowDeviceAssignment assignment = AssignShowDevices(show->id, show->ProjectorNames, ttlDevices, show->DmxDeviceConfigurations,
                                                              DeviceAssignmentsDialog(this, m_prompts));
    // A failed save costs only the stored assignments: the show opens all the same, and the log
    // says why.
    if (!assignment.saveError.empty()) LogWarning("The device assignments of the show were not saved: " + WideToUtf8(assignment.saveError));
    // Read before the next line moves the show away and leaves this pointer null.
    const wxString title = DocumentTitle(FileTitle(show->filePath), res::ShowFrame);
    auto owned = std::make_shared<std::unique_ptr<CShowFile>>(std::move(show));
    ShowFrame([this, owned](wxWindow* parent) { return MakeShowFrame(parent, std::move(*owned)); }, title);
    return true;
}

CKorvantelFrame* CMainFrame::MakeShowFrame(wxWindow* parent, std::unique_ptr<CShowFile> show)
{
    auto* frame = new CShowFrame(parent, m_prompts, m_displays, std::move(show));
    frame->SetTimeReport([this](int32_t current, int32_t total) { ShowTime(current, total); });
    try {
        frame->LoadShow();
    } catch (...) {
        // The opener reports the failure and shows the browser frame instead.
        frame->Destroy();
        throw;
    }
    return frame;
}

CKorvantelFrame* CMainFrame::MakeDrawFrame(wxWindow* parent, std::unique_ptr<CDrawing> drawing)
{
    // The list belongs to the main window's toolbar, not to the drawing frame; the frame gets null
    // when there is no such toolbar or list.
    wxChoice* projectors = m_drawingToolbar ? dynamic_cast<wxChoice*>(m_drawingToolbar->FindControl(cmd::WxId(cmd::ProjectorList))) : nullptr;
    auto* frame = new CDrawFrame(parent, m_prompts, std::move(drawing), projectors);
    frame->SetHardwareDialog([this](wxWindow* owner) { RunHardwareDialog(owner); });
    return frame;
}

void CMainFrame::RequireVisionModule() const
{
    try {
        if (m_options.loadVisionModule)
            m_options.loadVisionModule();
        else
            VisionModule();
    } catch (const VisionModuleError& e) {
        // Turned into FrameNotBuiltError, which callers answer with a notice while the current
        // frame stays, instead of falling back to the browser as for other errors.
        throw FrameNotBuiltError(e.what());
    }
}

CKorvantelFrame* CMainFrame::MakeVisionFrame(wxWindow* parent, std::unique_ptr<CVisionFile> document)
{
    auto* frame = new CVisionFrame(parent, m_prompts, std::move(document), m_options.visionSources ? m_options.visionSources() : StandardVisionSources());
    frame->SetHardwareDialog([this](wxWindow* owner) { RunHardwareDialog(owner); });
    return frame;
}

CKorvantelFrame* CMainFrame::MakePlaylistFrame(wxWindow* parent, std::unique_ptr<CPlaylist> playlist)
{
    PlaylistFrameOptions options;
    options.showTime = [this](int32_t timeMs, int32_t totalMs) { ShowTime(timeMs, totalMs); };
    // The parent offered is ignored: the host finds its place from the displays, not from a
    // window.
    options.videoHost = [this](wxWindow*) { return std::make_unique<CVideoHost>(m_displays, CVideoHost::Showing::WhileVideoOpen); };
    // Without the program's kinds (a window made for a test) no entry opens as a show.
    static const CDocumentKinds noKinds;
    const CDocumentKinds& kinds = m_documentKinds ? *m_documentKinds : noKinds;
    return new CPlaylistFrame(parent, m_prompts, m_displays, kinds, std::move(playlist), std::move(options));
}

void CMainFrame::OnNewProject(wxCommandEvent&)
{
    // True means the current document is to stay, so nothing else may happen. The question comes
    // before anything is replaced; the other New commands, Open and Close follow the same order.
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    CMediaLengthProgress probe(nullptr, m_options.findMediaLength);
    std::unique_ptr<CProject> project = RunNewProjectDialog(this, m_prompts, probe);
    // The dialog runs while the old frame is still up, so leaving it without a project changes
    // nothing.
    if (!project) return;
    // Path and title are read first, because the move into ShowProject leaves the pointer null.
    const std::wstring path = project->filePath;
    const wxString title = DocumentTitle(project->name, res::ProjectFrame);
    ShowProject(std::move(project), path, title);
}

void CMainFrame::OnNewPlaylist(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    ShowFrame([this](wxWindow* parent) { return MakePlaylistFrame(parent, nullptr); },
              DocumentTitle(LoadStringResource(str::Untitled), res::PlaylistFrame));
}

void CMainFrame::OnNewVision(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    try {
        // Asked for ahead of ShowFrame, so that a missing module brings up a notice while the
        // present frame stays usable.
        RequireVisionModule();
    } catch (const FrameNotBuiltError& e) {
        ShowNotBuilt(e);
        return;
    }
    ShowFrame([this](wxWindow* parent) { return MakeVisionFrame(parent, nullptr); },
              DocumentTitle(LoadStringResource(str::Untitled), res::VisionFrame));
}

void CMainFrame::OnNewInteractiveDesk(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    ShowFrame([this](wxWindow* parent) { return new CInteractiveFrame(parent, m_prompts, nullptr); },
              DocumentTitle(LoadStringResource(str::Untitled), res::InteractiveFrame));
}

void CMainFrame::OnNewDrawing(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    ShowFrame([this](wxWindow* parent) { return MakeDrawFrame(parent, nullptr); },
              DocumentTitle(LoadStringResource(str::Untitled), res::DrawFrame));
}

void CMainFrame::OnFileOpen(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    const std::vector<std::wstring> paths = m_prompts.ChooseFilesToOpen(this, L"Open Korvantel File", OpenFilter(), L"");
    if (paths.empty()) return;
    try {
        // Only the first of the chosen files is opened, as the window shows one document at a
        // time.
        OpenFile(paths.front());
    } catch (const std::exception& e) {
        TellOpenFailure(GetFileName(paths.front()), e);
    }
}

void CMainFrame::TellOpenFailure(const std::wstring& name, const std::exception& e)
{
    // This error means that the kind has no usable frame here, not that the file is broken, so a
    // frame still standing is kept.
    if (dynamic_cast<const FrameNotBuiltError*>(&e)) {
        ShowNotBuilt(e);
        return;
    }
    m_prompts.ShowMessage(this, OpenFailureText(name, e), LoadStringResource(str::ProductName), MessageIcon::Error);
    // After other errors OpenFile may already have destroyed the old frame, so the browser takes
    // over in each case.
    RestoreBrowserFrame();
}

void CMainFrame::OpenRecentFile(int menuId)
{
    const std::optional<size_t> index = RecentFileIndex(menuId, cmd::WxId(cmd::RecentFileFirst), m_fileHistory.GetCount());
    if (!index) return;
    // Copied out now, because a failure below removes the entry from the history.
    const std::wstring path = m_fileHistory.GetHistoryFile(*index).ToStdWstring();
    // A modified project is never replaced without asking.
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    try {
        OpenFile(path);
    } catch (const FrameNotBuiltError& e) {
        ShowNotBuilt(e);
    } catch (const std::exception& e) {
        // An entry that cannot be opened leaves the list, so that it is not offered again.
        m_fileHistory.RemoveFileFromHistory(*index);
        RecentFilesChanged();
        m_prompts.ShowMessage(this, OpenFailureText(path, e), LoadStringResource(str::ProductName), MessageIcon::Error);
        RestoreBrowserFrame();
    }
    // Makes sure that the window ends up with a frame, whichever way was taken above.
    if (!m_currentFrame) RestoreBrowserFrame();
}

void CMainFrame::ShowNotBuilt(const std::exception& e)
{
    m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Information);
    if (!m_currentFrame) RestoreBrowserFrame();
}

void CMainFrame::ShowTime(int32_t currentMs, int32_t totalMs)
{
    SetStatusText(wxString(ShowTimeText(currentMs, totalMs)), 1);
    // Repaints the status bar at once instead of waiting for the next paint event, so the time
    // keeps moving while the UI thread is busy.
    if (GetStatusBar()) GetStatusBar()->Update();
}

bool CMainFrame::TryBefore(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A command works on what the fields show: a number or text still being typed goes in first.
    if (type == wxEVT_MENU && !m_routing) EndFocusedEntry();
    // The current frame has first say on commands and their update events; what it does not handle
    // goes on to this window's table. m_routing marks that the frame is being asked, so an event
    // that comes back here meanwhile is not sent to it a second time.
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && m_currentFrame && !m_routing) {
        m_routing = true;
        const bool handled = m_currentFrame->ProcessWindowEventLocally(event);
        m_routing = false;
        if (handled) return true;
    }
    return wxFrame::TryBefore(event);
}

bool CMainFrame::TryAfter(wxEvent& event)
{
    // The base class goes first because it passes the event on to the application, whose own table
    // answers for About; greying before that would disable the item.
    if (wxFrame::TryAfter(event)) return true;
    // Nobody handled the update of a command item: nobody handles the command, so it is greyed.
    if (event.GetEventType() == wxEVT_UPDATE_UI) {
        auto& update = static_cast<wxUpdateUIEvent&>(event);
        if (IsCommandItemUpdate(update)) {
            update.Enable(false);
            return true;
        }
    }
    return false;
}

void CMainFrame::StartStartupThread()
{
    m_stopStartup = false;
    // Server and time limit are copied into the thread, so it does not read m_options while the UI
    // thread may be using them.
    m_startupThread = std::thread([this, server = m_options.updateServer, limit = m_options.updateCheckLimit] {
        try {
            // Windows may be touched on the UI thread only. CallAfter queues the call there, so
            // the splash closes once the event loop is running.
            CallAfter(&CMainFrame::CloseSplash);
            // An empty server address switches the update check off; the splash has been dealt
            // with by then.
            if (server.empty()) return;
            // The flag is handed to the check and tested again afterwards, so an answer that
            // arrives during shut-down brings up no dialog.
            if (auto offered = CheckForUpdate(server, m_stopStartup, limit); offered && !m_stopStartup)
                CallAfter([this, version = *offered] { OfferUpgrade(version); });
        } catch (const std::exception& e) {
            LogError(std::string("Update check failed: ") + e.what());
        } catch (...) {
            LogError("Update check failed.");
        }
    });
}

void CMainFrame::StopStartupThread()
{
    // Raised before the join, so that the check can see it while this thread waits. A second call
    // finds nothing to join and returns.
    m_stopStartup = true;
    if (m_startupThread.joinable()) m_startupThread.join();
}

void CMainFrame::CloseSplash()
{
    if (m_splash) m_splash->Destroy();
    // Reset so that the later call from OnClose or the destructor does not destroy the splash
    // twice.
    m_splash = nullptr;
}

void CMainFrame::OfferUpgrade(const std::wstring& version)
{
    CNewVersionDlg dialog(this, version, m_options.releaseNotesAddress);
    if (m_prompts.RunModal(dialog) != wxID_YES) return;
    if (StartUpdater(version, m_options.programFolder)) {
        // Goes through OnClose, so a modified document is still asked about before the program
        // ends.
        Close();
    } else {
        m_prompts.ShowMessage(this, L"Unable to download and update at this time.",
                              LoadStringResource(str::ProductName), MessageIcon::Warning);
    }
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // What is still being typed is part of the document the frame asks to save.
    EndFocusedEntry();
    // The frame is asked even when the close cannot be vetoed; its refusal then has no effect and
    // the window goes.
    if (m_currentFrame && m_currentFrame->CancelClose() && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Joined while the window is still whole, since the thread posts its calls to it.
    StopStartupThread();
    CloseSplash();
    DestroyCurrentFrame();
    Destroy();
}

void CMainFrame::OnFileClose(wxCommandEvent&)
{
    if (m_currentFrame && m_currentFrame->CancelClose()) return;
    RestoreBrowserFrame();
}

void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

void CMainFrame::SaveConfiguration()
{
    try {
        shellconfig::Save();
    } catch (const std::exception& e) {
        // A failed save is reported but not undone: the setting just changed is not set back here.
        m_prompts.ShowMessage(this, SaveFailureText(e), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CMainFrame::OnScreenBlackOut(wxCommandEvent&)
{
    shellconfig::SetScreenBlackOut(!shellconfig::ScreenBlackOut());
    SaveConfiguration();
}

void CMainFrame::OnRepeatShows(wxCommandEvent&)
{
    shellconfig::SetRepeatShows(!shellconfig::RepeatShows());
    SaveConfiguration();
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event)
{
    event.Skip();
    wxMenu* menu = event.GetMenu();
    // The menu is recognised by its first item, Laser Output, not by its title. The count is
    // tested first because the position used below must exist.
    if (!menu || menu->GetMenuItemCount() <= static_cast<size_t>(kVideoOutputPosition) ||
        menu->FindItemByPosition(0)->GetId() != cmd::WxId(cmd::LaserOutput))
        return;
    wxMenu* videoOutput = menu->FindItemByPosition(kVideoOutputPosition)->GetSubMenu();
    if (!videoOutput) return;

    // Removing at the same position again and again clears what the last opening added and leaves
    // the fixed items in front. The displays are listed anew each time, so one plugged in since
    // then appears.
    while (videoOutput->GetMenuItemCount() > static_cast<size_t>(kVideoOutputFixedItems))
        videoOutput->Destroy(videoOutput->FindItemByPosition(kVideoOutputFixedItems));
    m_monitorNames.clear();
    m_monitorCounter = static_cast<int>(m_displays.Displays().size());
    const std::wstring videoDisplay = shellconfig::VideoDisplay();
    for (const MonitorItem& item : BuildMonitorItems(m_monitorCounter, videoDisplay)) {
        // OnVideoOutput gets only an id from its event and looks the display's name up here.
        m_monitorNames[cmd::WxId(item.id)] = item.name;
        videoOutput->AppendCheckItem(cmd::WxId(item.id), wxString(item.name))->Check(item.checked);
    }
}

void CMainFrame::OnVideoOutput(wxCommandEvent& event)
{
    auto it = m_monitorNames.find(event.GetId());
    // An id that the last opening of the menu did not list is ignored.
    if (it == m_monitorNames.end()) return;
    shellconfig::SetVideoDisplay(ToggleVideoDisplay(shellconfig::VideoDisplay(), it->second));
    SaveConfiguration();
    // The frames that show video move their full-screen host when they are told about it.
    if (auto* project = dynamic_cast<CProjectFrame*>(m_currentFrame)) project->OnVideoOutputChanged();
    else if (m_currentFrame) m_currentFrame->VideoDisplayChanged();
}

void CMainFrame::OnIdentify(wxCommandEvent&)
{
    m_monitorCounter = 1;
    // Numbers start at 1: two displays get 1 and 2, and the counter ends at 3. OnMenuOpen sets it
    // afresh before using it.
    for (const wxRect& monitor : m_displays.Displays()) new CIdentifyWnd(m_monitorCounter++, monitor);
}

void CMainFrame::OnMergeIldaFiles(wxCommandEvent&)
{
    const std::wstring filter = LoadStringResource(str::IldaFiles) + L"(*.ild)|*.ild||";
    const std::vector<std::wstring> paths = m_prompts.ChooseFilesToOpen(
        this, LoadStringResource(str::SelectIldaFilesToMerge), filter, L"ild");
    if (paths.empty()) return;
    try {
        // Read before a target is asked for, so an unreadable file is reported before the user has
        // picked a name. Cancelling the second dialog writes nothing.
        const std::vector<LaserFrame> frames = ReadMergedIldaFrames(paths);
        const auto target = m_prompts.ChooseFileToSave(
            this, LoadStringResource(str::SaveIldaFileAs), LoadStringResource(str::IldaFiles) + L" (*.ild) | *.ild||", L"ild");
        if (!target) return;
        WriteIldaFrames(*target, frames);
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), L"Error", MessageIcon::Error);
    }
}

void CMainFrame::OnApplicationLook(wxCommandEvent& event)
{
    wxBusyCursor wait;
    m_appLook = event.GetId();
    m_mainToolbars->ApplyLook(LookFor(m_appLook, m_office2007Colour));
    // Refresh only marks the window for repainting; Update carries it out now, while the busy
    // cursor still shows.
    Refresh(true);
    Update();
    if (wxConfigBase* profile = wxConfigBase::Get(false)) {
        profile->Write("ApplicationLook", m_appLook);
        profile->Flush();
    }
}

// Looks idle but is needed: without an answer to the update event TryAfter would grey the item.
void CMainFrame::OnUpdateEnabled(wxUpdateUIEvent& event) { event.Enable(true); }

void CMainFrame::OnUpdateScreenBlackOut(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(shellconfig::ScreenBlackOut());
}

void CMainFrame::OnUpdateRepeatShows(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(shellconfig::RepeatShows());
}

void CMainFrame::OnUpdateApplicationLook(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(event.GetId() == m_appLook);
}

void CMainFrame::OnCustomize(wxCommandEvent&)
{
    // The dialog is modeless, so the command can come again while it is open; the existing one is
    // then brought to the front instead of a second being made.
    if (m_customizeDlg) {
        m_customizeDlg->Raise();
        return;
    }
    m_customizeDlg = new CToolbarCustomizeDlg(this, *m_mainToolbars);
    m_customizeDlg->Show();
}

void CMainFrame::OnWindowsDialog(wxCommandEvent&)
{
    CWindowsDlg dialog(*this);
    m_prompts.RunModal(dialog);
}
