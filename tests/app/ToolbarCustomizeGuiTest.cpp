/*
 * Drives a real main frame through synthesized wx events and checks what its toolbars, Customize
 * dialog and Windows dialog do. The fixture builds a new frame for each test, and its helpers
 * stand in for menu commands, clicks and selections. ToolIds turns a live toolbar back into
 * command numbers that the tests compare with expected lists. Persistence is tested by destroying
 * the frame and building another, so what survives has to come through the profile.
 */
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/aui/dockart.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/statusbr.h>

#include <map>

#include "app/KorvantelApp.h"
#include "app/LookArt.h"
#include "app/MainFrame.h"
#include "app/MainToolbars.h"
#include "app/ToolbarCustomizeDlg.h"
#include "app/WindowsDlg.h"
#include "core/AppConfiguration.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/KorvantelFrame.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

// The commands on a toolbar, 0 for a separator, -1 for a control.
std::vector<int> ToolIds(wxAuiToolBar* toolbar)
{
    std::vector<int> ids;
    for (size_t n = 0; n < toolbar->GetToolCount(); ++n) {
        wxAuiToolBarItem* item = toolbar->FindToolByIndex(static_cast<int>(n));
        // A separator is tested for first, then an embedded window, so only plain buttons reach
        // the id conversion. An id at or above 0x7FFF - kWxIdOffset gets the offset added back and
        // lands at 0x7FFF or higher, as 57601 and 40119 do; a small command such as 126 comes back
        // unchanged.
        if (item->GetKind() == wxITEM_SEPARATOR)
            ids.push_back(0);
        else if (item->GetWindow())
            ids.push_back(-1);
        else
            ids.push_back(item->GetId() >= 0x7FFF - cmd::kWxIdOffset ? item->GetId() + cmd::kWxIdOffset : item->GetId());
    }
    return ids;
}

// Owns the fakes and the current frame. The helpers that send events run the handlers before they
// return; work that the handlers leave pending needs PumpPending.
class CustomizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile and the shell configuration have to be loaded before Start, because the
        // frame takes its toolbar layouts from the profile while it is built.
        TestApp().LoadProfile();
        shellconfig::Load();
        Start();
    }
    void TearDown() override
    {
        // The weak reference is null once the frame has been deleted, so a frame that is already
        // gone is not destroyed twice. Destroy defers the deletion of a top-level window, so the
        // events are pumped before the shell configuration is unloaded.
        if (alive) frame->Destroy();
        PumpPending();
        shellconfig::Unload();
    }
    void Start()
    {
        // Also called by tests after they change the profile or appLook, since both take effect
        // when a frame is built. The earlier frame must be destroyed first, because the pointer to
        // it is overwritten here.
        MainFrameOptions options;
        options.showSplash = false;
        options.appLook = appLook;
        TestApp().SetPrompts(&prompts);
        frame = new CMainFrame(prompts, displays, options);
        alive = frame;
        frame->Show();
        PumpPending();
    }
    void Restart()
    {
        // Toolbar, dialog and control pointers taken before this call belong to the old frame and
        // must be fetched again afterwards.
        frame->Destroy();
        PumpPending();
        Start();
    }
    void Command(int command)
    {
        // Takes a command number and maps it to the wx id, so tests can write 40000-range commands
        // and small ones alike.
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }
    CToolbarCustomizeDlg* OpenCustomize()
    {
        // The dialog is modeless, so the command returns while it is open and the frame can be
        // asked for it. The result is null if no dialog of this type is open.
        Command(126);
        PumpPending();
        return dynamic_cast<CToolbarCustomizeDlg*>(frame->CustomizeDialog());
    }
    static void Click(CToolbarCustomizeDlg* dialog, int id)
    {
        wxButton* button = dialog->FindButton(id);
        ASSERT_NE(button, nullptr);
        // A synthesized event would reach the handler even if the button were disabled, so the
        // state is checked first. A failed assertion leaves just this helper, and the calling test
        // runs on.
        ASSERT_TRUE(button->IsEnabled()) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    static void SelectRow(wxListBox* list, int row)
    {
        // SetSelection sends no event in wx, so the one a user's click would cause is sent by
        // hand. Here the row is given by index, which suits button lists where separators repeat.
        list->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetInt(row);
        list->ProcessWindowEvent(event);
    }
    static void Select(wxControlWithItems* list, const wxString& text)
    {
        const int row = list->FindString(text);
        ASSERT_NE(row, wxNOT_FOUND) << text;
        list->SetSelection(row);
        // One helper serves both the category choice and the list boxes; the control's real type
        // decides which event its handlers expect.
        wxCommandEvent event(dynamic_cast<wxChoice*>(list) ? wxEVT_CHOICE : wxEVT_LISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetInt(row);
        list->ProcessWindowEvent(event);
    }

    FakePrompts prompts;
    FakeDisplays displays;
    CMainFrame* frame = nullptr;
    // Follows the frame's lifetime, while the raw pointer above keeps its old value after the
    // frame is deleted.
    wxWeakRef<CMainFrame> alive;
    // Read by Start, so a new value shows in the next frame built.
    int appLook = 219;
};

}  // namespace

TEST_F(CustomizeTest, UpdateEnablesCustomizeAndWindows)
{
    for (const int command : {126, 131}) {
        // The event is made with the bare command number, which works for these two because small
        // commands are not shifted. GetSetEnabled tells that a handler really set the state,
        // rather than the event keeping its default.
        wxUpdateUIEvent event(command);
        frame->ProcessWindowEvent(event);
        EXPECT_TRUE(event.GetSetEnabled() && event.GetEnabled()) << command;
    }
}

TEST_F(CustomizeTest, ChangesThroughTheDialogAreRestoredAtTheNextStart)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    Command(126);  // a second Customize raises the same dialog
    EXPECT_EQ(frame->CustomizeDialog(), dialog);

    // The commands come by menu, from the menus.
    Select(dialog->CategoryChoice(), "Tools");
    EXPECT_NE(dialog->CommandList()->FindString("Merge ILDA Files"), wxNOT_FOUND);

    // Browser toolbar: Open, separator, Laser output -> Open, Merge, separator, Laser output, then
    // Laser output moved up above the separator and Open removed.
    Select(dialog->ToolbarList(), wxString(frame->Toolbars().Name(316)));
    // Add inserts after the selected row: with row 0 selected, 40045 lands at index 1, between
    // Open and the separator.
    SelectRow(dialog->ButtonList(), 0);
    Select(dialog->CommandList(), "Merge ILDA Files");
    Click(dialog, CToolbarCustomizeDlg::IdAdd);
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{57601, 40045, 0, 40119}));
    // Row 3 is 40119. Up swaps it with the separator, giving 57601, 40045, 40119, 0, and removing
    // row 0 then leaves 40045, 40119, 0.
    SelectRow(dialog->ButtonList(), 3);
    Click(dialog, CToolbarCustomizeDlg::IdUp);
    SelectRow(dialog->ButtonList(), 0);
    Click(dialog, CToolbarCustomizeDlg::IdRemove);
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{40045, 40119, 0}));

    // Show the show toolbar; a user toolbar with Identify on it.
    const int showRow = dialog->ToolbarList()->FindString(wxString(frame->Toolbars().Name(311)));
    dialog->ToolbarList()->Check(showRow, true);
    // Check changes the box without an event, so the toggle is reported to the dialog by hand.
    wxCommandEvent check(wxEVT_CHECKLISTBOX, dialog->ToolbarList()->GetId());
    check.SetInt(showRow);
    dialog->ToolbarList()->ProcessWindowEvent(check);
    EXPECT_TRUE(frame->IsToolbarShown(311));

    dialog->NameText()->ChangeValue("Lights");
    // The first user toolbar gets id 59432 and starts with the Customize button, 126, as its
    // single button.
    Click(dialog, CToolbarCustomizeDlg::IdNew);
    ASSERT_NE(frame->Toolbars().Toolbar(59432), nullptr);
    Select(dialog->CategoryChoice(), "Settings");
    Select(dialog->CommandList(), "Identify");
    // Row 0 is that Customize button, so Identify goes in after it.
    SelectRow(dialog->ButtonList(), 0);
    Click(dialog, CToolbarCustomizeDlg::IdAdd);
    // No toolbar is selected between New and Rename, so this relies on New leaving the new toolbar
    // selected. The Delete below relies on the same.
    dialog->NameText()->ChangeValue("Beams");
    Click(dialog, CToolbarCustomizeDlg::IdRename);
    EXPECT_EQ(ToolIds(frame->Toolbars().Toolbar(59432)), (std::vector<int>{126, 40095}));

    dialog->NameText()->ChangeValue("Gone");
    Click(dialog, CToolbarCustomizeDlg::IdNew);
    ASSERT_NE(frame->Toolbars().Toolbar(59433), nullptr);
    Click(dialog, CToolbarCustomizeDlg::IdDelete);
    EXPECT_EQ(frame->Toolbars().Toolbar(59433), nullptr);

    // From here on the checks read a frame rebuilt from the profile, so they cover order,
    // visibility, name and deletion together.
    Restart();
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{40045, 40119, 0}));
    EXPECT_TRUE(frame->IsToolbarShown(311));
    EXPECT_TRUE(frame->Toolbars().IsShown(59432));
    EXPECT_EQ(frame->Toolbars().Name(59432), L"Beams");
    EXPECT_EQ(ToolIds(frame->Toolbars().Toolbar(59432)), (std::vector<int>{126, 40095}));
    EXPECT_EQ(frame->Toolbars().Toolbar(59433), nullptr);
    // Seven built-in toolbars and the one user toolbar that was not deleted.
    EXPECT_EQ(frame->Toolbars().ToolbarIds().size(), 8u);

    // Reset puts the table's buttons back, and they stay so.
    dialog = OpenCustomize();
    Select(dialog->ToolbarList(), wxString(frame->Toolbars().Name(316)));
    Click(dialog, CToolbarCustomizeDlg::IdReset);
    Restart();
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{57601, 0, 40119}));
}

// Every command the dialog offers, in every category, reads as a name a user can pick: no
// string-table separator, no mnemonic mark, and no two different commands by one name.
TEST_F(CustomizeTest, EveryCommandIsListedByItsOwnCleanName)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    // Kept across all categories, so a name used for two commands in different categories is
    // caught too.
    std::map<std::wstring, int> commandOf;
    const std::vector<CommandCategory>& categories = frame->Toolbars().Categories();
    for (const CommandCategory& category : categories) {
        Select(dialog->CategoryChoice(), wxString(category.name));
        // The rows are matched to category.commands by index below, so the counts have to agree
        // before the loop.
        ASSERT_EQ(dialog->CommandList()->GetCount(), category.commands.size()) << category.name;
        for (size_t row = 0; row < category.commands.size(); ++row) {
            const std::wstring name = dialog->CommandList()->GetString(static_cast<unsigned>(row)).ToStdWstring();
            const int command = category.commands[row];
            EXPECT_EQ(name.find_first_of(L"\\&\n\t"), std::wstring::npos) << WideToUtf8(name);
            EXPECT_FALSE(name.empty()) << command;
            // emplace keeps the first command stored under a name. The same command met again in
            // another category compares equal and passes; a different command under that name
            // fails.
            const auto [it, added] = commandOf.emplace(name, command);
            EXPECT_EQ(it->second, command) << WideToUtf8(name) << " names " << it->second << " and " << command;
        }
    }
    for (const wchar_t* name : {L"Bezier", L"Image Mode", L"Image Toggle"})
        EXPECT_TRUE(commandOf.contains(name)) << WideToUtf8(name);

    // The buttons of a toolbar are listed by the same names.
    Select(dialog->ToolbarList(), wxString(frame->Toolbars().Name(314)));
    // Separators are in this list as 0 and take a row in the dialog, so the indices line up; the
    // loop skips their names.
    const std::vector<int> buttons = frame->Toolbars().Buttons(314);
    ASSERT_EQ(dialog->ButtonList()->GetCount(), buttons.size());
    for (size_t row = 0; row < buttons.size(); ++row)
        if (buttons[row] != 0) {
            const auto it = commandOf.find(dialog->ButtonList()->GetString(static_cast<unsigned>(row)).ToStdWstring());
            ASSERT_NE(it, commandOf.end()) << buttons[row];
            EXPECT_EQ(it->second, buttons[row]);
        }
}

TEST_F(CustomizeTest, ResetOfTheDrawingToolbarPutsTheProjectorListBack)
{
    // The pointer is kept through the removal and the reset, to prove that the control is hidden
    // and reused rather than made anew.
    auto* list = dynamic_cast<wxChoice*>(frame->Toolbar(314)->FindControl(cmd::WxId(cmd::ProjectorList)));
    ASSERT_NE(list, nullptr);
    std::vector<int> buttons = frame->Toolbars().Buttons(314);
    // Index 4 is the projector list. Once it is erased the next button moves into its place, so
    // ToolIds no longer reports -1 there.
    buttons.erase(buttons.begin() + 4);
    frame->Toolbars().SetButtons(314, buttons);
    EXPECT_NE(ToolIds(frame->Toolbar(314))[4], -1);
    EXPECT_FALSE(list->IsShown());

    CToolbarCustomizeDlg* dialog = OpenCustomize();
    Select(dialog->ToolbarList(), wxString(frame->Toolbars().Name(314)));
    Click(dialog, CToolbarCustomizeDlg::IdReset);
    // The same list, at index 4 where the drawing frame looks for it, holding the projectors.
    EXPECT_EQ(frame->Toolbar(314)->FindControl(cmd::WxId(cmd::ProjectorList)), list);
    EXPECT_EQ(ToolIds(frame->Toolbar(314))[4], -1);
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(list->GetCount(), shellconfig::ProjectorNames().size());
}

TEST_F(CustomizeTest, AtMostTenUserToolbars)
{
    // The ids run from 59432 to 59441. An empty name is replaced by a numbered one, so the tenth
    // toolbar is "Custom 10", and an eleventh request returns 0 instead of an id.
    for (int n = 0; n < 10; ++n) EXPECT_EQ(frame->Toolbars().CreateUserToolbar(L""), 59432 + n);
    EXPECT_EQ(frame->Toolbars().CreateUserToolbar(L"Eleventh"), 0);
    EXPECT_EQ(frame->Toolbars().Name(59441), L"Custom 10");
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    EXPECT_FALSE(dialog->FindButton(CToolbarCustomizeDlg::IdNew)->IsEnabled());
}

TEST_F(CustomizeTest, ProfileEntriesWithUnknownCommandsAreIgnored)
{
    // The old frame goes before the profile is written, so it cannot write its own layouts over
    // these entries, and Start then reads them.
    frame->Destroy();
    PumpPending();
    wxConfigBase* profile = wxConfigBase::Get();
    // One unknown command, 12345, discards the whole entry: toolbar 316 keeps its default buttons
    // instead of being cut down to 57601.
    profile->Write("/Toolbars/Buttons316", "57601,12345");
    profile->Write("/Toolbars/Buttons311", "40042");
    // 59999 lies outside 59432 to 59441, so no toolbar is made for it and the count stays at the
    // seven built-in ones.
    profile->Write("/Toolbars/Name59999", "Out of range");
    Start();
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{57601, 0, 40119}));
    EXPECT_EQ(ToolIds(frame->Toolbar(311)), (std::vector<int>{40042}));
    EXPECT_EQ(frame->Toolbars().ToolbarIds().size(), 7u);
}

// Every button of a toolbar restored from the profile has room on the bar, whatever the layout
// it had when the program made it and whatever visual style it is drawn in.
TEST_F(CustomizeTest, ARestoredToolbarShowsEveryButtonItHolds)
{
    struct Case {
        const char* buttons;
        std::vector<int> expected;
    };
    // The second list has nine entries against the three the toolbar holds by default, so a bar
    // still sized for its default buttons would cut some off.
    const Case cases[] = {
        {"57601,57665,0,40119", {57601, 57665, 0, 40119}},
        {"57601,40045,40065,40001,40000,0,40051,40053,40119", {57601, 40045, 40065, 40001, 40000, 0, 40051, 40053, 40119}},
    };
    for (const Case& c : cases) {
        for (const int look : {219, 205}) {
            SCOPED_TRACE(std::string(c.buttons) + " in style " + std::to_string(look));
            // The frame is rebuilt for each combination, because the restored layout and the style
            // are applied at start.
            frame->Destroy();
            PumpPending();
            wxConfigBase* profile = wxConfigBase::Get();
            profile->Write("/Toolbars/Buttons316", c.buttons);
            profile->Write("/Toolbars/Shown316", "1");
            appLook = look;
            Start();
            wxAuiToolBar* toolbar = frame->Toolbar(316);
            ASSERT_EQ(ToolIds(toolbar), c.expected);
            // Whether a tool fits is measured against the client size, which means nothing until
            // the bar is on screen and laid out. The wait ends as soon as that holds.
            ASSERT_TRUE(PumpUntil([&] { return toolbar->IsShownOnScreen() && toolbar->GetClientSize().x > 0; }, std::chrono::seconds(60)));
            for (size_t n = 0; n < toolbar->GetToolCount(); ++n)
                EXPECT_TRUE(toolbar->GetToolFitsByIndex(static_cast<int>(n))) << "button " << n << " is cut off";
        }
    }
}

TEST_F(CustomizeTest, WindowsDialogListsTheFrameAndClosesItThroughCancelClose)
{
    std::vector<std::wstring> names;
    // The callback gets the dialog while the command is being handled, so it has to be set before
    // Command(131). The names are copied out for the checks that follow the call.
    prompts.onModal = [&](wxDialog& dialog) {
        auto& windows = dynamic_cast<CWindowsDlg&>(dialog);
        names = windows.Names();
    };
    Command(131);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), L"Korvantel Browser");
    EXPECT_NE(std::find(names.begin(), names.end(), frame->Toolbars().Name(316)), names.end());

    // Close on the frame: a frame that refuses stays, one that agrees gives way to a browser.
    class Refusing : public CKorvantelFrame {
    public:
        explicit Refusing(wxWindow* parent) : CKorvantelFrame(parent, res::PlaylistFrame) {}
        bool CancelClose() override { return refuse; }
        bool refuse = true;
    };
    Refusing* refusing = nullptr;
    // The lambda also stores the new frame in refusing, so the dialog callback can compare it and
    // change its answer.
    frame->ShowFrame([&](wxWindow* parent) { return refusing = new Refusing(parent); }, "Playlist");
    prompts.onModal = [&](wxDialog& dialog) {
        auto& windows = dynamic_cast<CWindowsDlg&>(dialog);
        EXPECT_EQ(windows.Names().front(), L"Playlist");
        windows.WindowList()->SetSelection(0);
        wxCommandEvent close(wxEVT_BUTTON, CWindowsDlg::IdClose);
        windows.ProcessWindowEvent(close);
        EXPECT_EQ(frame->CurrentFrame(), refusing);
        refusing->refuse = false;
        // The same close event is sent again, now with consent. After it the refusing frame has
        // been replaced, so its pointer is not used any more.
        windows.ProcessWindowEvent(close);
        EXPECT_EQ(windows.Names().front(), L"Korvantel Browser");
    };
    // The expectations in the callback run inside this call; the title afterwards shows that the
    // browser is the current frame.
    Command(131);
    EXPECT_EQ(frame->GetTitle(), "Korvantel Browser");
}

TEST_F(CustomizeTest, StylesPaintTheirOwnColours)
{
    // The order matters: 219 comes last, and the profile check after the loop expects the look
    // chosen last.
    for (const int look : {205, 216, 219}) {
        Command(look);
        auto* art = dynamic_cast<CLookToolBarArt*>(frame->Toolbar(316)->GetArtProvider());
        ASSERT_NE(art, nullptr) << look;
        Office2007Colour colour = Office2007Colour::Blue;
        const WindowLook expected = LookFor(look, colour);
        const wxColour background = frame->AuiManager().GetArtProvider()->GetColour(wxAUI_DOCKART_BACKGROUND_COLOUR);
        // The expected colour is packed as 0xRRGGBB, so 0x123456 is taken apart into 0x12, 0x34
        // and 0x56 before the comparison.
        EXPECT_EQ(background.GetRGB(), wxColour((expected.dockBackground >> 16) & 0xFF, (expected.dockBackground >> 8) & 0xFF,
                                                expected.dockBackground & 0xFF).GetRGB()) << look;
        const bool smart = (frame->AuiManager().GetFlags() & wxAUI_MGR_TRANSPARENT_HINT) != 0;
        EXPECT_EQ(smart, expected.smartDocking) << look;
    }
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("ApplicationLook", 0), 219);
}

TEST_F(CustomizeTest, AltDragMovesAButtonToAnotherToolbarOrOffIt)
{
    const int user = frame->Toolbars().CreateUserToolbar(L"Quick");
    // The new toolbar has to be laid out before its button rectangles are read for the drag.
    PumpPending();
    wxAuiToolBar* browser = frame->Toolbar(316);
    wxAuiToolBar* quick = frame->Toolbars().Toolbar(user);
    // Positions are in the client coordinates of the toolbar that receives the event. Alt is held
    // for both press and release, while the left button counts as down just for the press.
    auto mouse = [](wxAuiToolBar* toolbar, wxEventType type, const wxPoint& client) {
        wxMouseEvent event(type);
        event.SetPosition(client);
        event.SetEventObject(toolbar);
        event.m_altDown = true;
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        toolbar->ProcessWindowEvent(event);
    };
    const wxPoint laser = browser->GetToolRect(cmd::WxId(cmd::LaserOutput)).GetPosition() + wxPoint(3, 3);
    const wxRect customize = quick->GetToolRect(126);
    // Both ends of the drag go to the browser toolbar, so the drop point on the other bar is
    // converted through screen coordinates into the browser's own. The 3 pixel offset puts each
    // point inside its button.
    const wxPoint onQuick = browser->ScreenToClient(quick->ClientToScreen(customize.GetPosition() + wxPoint(3, 3)));
    mouse(browser, wxEVT_LEFT_DOWN, laser);
    mouse(browser, wxEVT_LEFT_UP, onQuick);
    // Dropped on the Customize button, 40119 is inserted before it, and the source toolbar keeps
    // its separator.
    EXPECT_EQ(ToolIds(browser), (std::vector<int>{57601, 0}));
    EXPECT_EQ(ToolIds(quick), (std::vector<int>{40119, 126}));

    // Off every toolbar: removed. Without Alt nothing moves.
    const wxPoint open = browser->GetToolRect(cmd::WxId(cmd::FileOpen)).GetPosition() + wxPoint(3, 3);
    wxMouseEvent plain(wxEVT_LEFT_DOWN);
    plain.SetPosition(open);
    browser->ProcessWindowEvent(plain);
    EXPECT_EQ(ToolIds(browser), (std::vector<int>{57601, 0}));
    mouse(browser, wxEVT_LEFT_DOWN, open);
    // The status bar belongs to no toolbar, so a release there takes the button off without adding
    // it anywhere.
    mouse(browser, wxEVT_LEFT_UP, browser->ScreenToClient(frame->GetStatusBar()->GetScreenRect().GetPosition() + wxPoint(5, 5)));
    EXPECT_EQ(ToolIds(browser), (std::vector<int>{0}));

    Restart();
    // A toolbar left with just a separator is restored like that and does not fall back to its
    // default buttons.
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{0}));
    EXPECT_EQ(ToolIds(frame->Toolbars().Toolbar(user)), (std::vector<int>{40119, 126}));
}

TEST_F(CustomizeTest, ToolbarsShownByADocumentFrameAreNotKept)
{
    // Showing a drawing frame swaps the visible toolbars: 314 appears and 316 is hidden.
    frame->ShowFrame([](wxWindow* parent) { return new CKorvantelFrame(parent, res::DrawFrame); }, "Drawing");
    EXPECT_TRUE(frame->IsToolbarShown(314));
    EXPECT_FALSE(frame->IsToolbarShown(316));
    frame->Toolbars().SetButtons(316, {57601});  // any change writes the layouts
    Restart();
    // Visibility returns to what it was before the drawing frame, although the layouts were
    // written while 316 was hidden. The button change made at that moment is kept.
    EXPECT_TRUE(frame->IsToolbarShown(316));
    EXPECT_FALSE(frame->IsToolbarShown(314));
    EXPECT_EQ(ToolIds(frame->Toolbar(316)), (std::vector<int>{57601}));
}
