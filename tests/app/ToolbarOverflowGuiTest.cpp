// A main window narrower than its toolbar, as a user narrows it: every button the bar holds is
// on the bar or in the menu of its overflow arrow, opened with the real pointer; Laser Output
// shows its state there, and choosing it does what a click on the button does. The drawing tool
// in use shows pressed on the bar and ticked in the menu. The real pointer and keys: alone on
// the display.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/MainToolbars.h"
#include "app/ProjectFrame.h"
#include "core/AppConfiguration.h"
#include "drawing/Drawing.h"
#include "drawing/ui/DrawFrame.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "resources/CommandIds.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TempDir.h"

namespace {

struct Entry {
    int id;
    std::string label;
    bool checkable;
    bool checked;
    bool enabled;
    bool submenu;
};

class ToolbarOverflowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterDrawingDocumentKinds(kinds);
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }

    // The middle of the bar's overflow arrow, on the screen.
    static wxPoint OverflowArrow(wxAuiToolBar& bar)
    {
        const wxSize client = bar.GetClientSize();
        const int overflow = bar.FromDIP(bar.GetArtProvider()->GetElementSize(wxAUI_TBART_OVERFLOW_SIZE));
        return bar.ClientToScreen(wxPoint(client.x - overflow / 2, client.y / 2));
    }

    // Opens the overflow menu with a click on its arrow and returns what it offers; the keys that
    // keysFor gives for those entries are then typed into it, as a user does.
    std::vector<Entry> OpenOverflow(wxAuiToolBar& bar, const std::function<std::vector<int>(const std::vector<Entry>&)>& keysFor)
    {
        std::vector<Entry> entries;
        bool opened = false, closed = false;
        auto onOpen = [&](wxMenuEvent& event) {
            event.Skip();
            if (opened || !event.GetMenu()) return;
            opened = true;
            for (const wxMenuItem* item : event.GetMenu()->GetMenuItems()) {
                if (item->IsSeparator()) continue;
                entries.push_back({item->GetId(), item->GetItemLabelText().utf8_string(), item->IsCheckable(),
                                   item->IsCheckable() && item->IsChecked(), item->IsEnabled(), item->IsSubMenu()});
            }
            bar.CallAfter([keys = keysFor(entries)] {
                wxUIActionSimulator typing;
                for (const int key : keys) typing.Char(key);
            });
        };
        auto onClose = [&](wxMenuEvent& event) {
            event.Skip();
            if (opened && event.GetMenu() && event.GetMenu()->GetParent() == nullptr) closed = true;
        };
        bar.Bind(wxEVT_MENU_OPEN, onOpen);
        bar.Bind(wxEVT_MENU_CLOSE, onClose);
        EXPECT_TRUE(MovePointerOnto(pointer, bar, [&] { return OverflowArrow(bar); })) << "the bar never sees the pointer on its arrow";
        pointer.MouseClick();
        EXPECT_TRUE(PumpUntil([&] { return opened && closed; })) << "the overflow menu did not open and close" << "; " << DisplayInputReport();
        PumpPending();
        bar.Unbind(wxEVT_MENU_OPEN, onOpen);
        bar.Unbind(wxEVT_MENU_CLOSE, onClose);
        return entries;
    }
    // Looks and closes the menu.
    std::vector<Entry> LookIntoOverflow(wxAuiToolBar& bar)
    {
        return OpenOverflow(bar, [](const std::vector<Entry>&) { return std::vector<int>{WXK_ESCAPE}; });
    }
    // The keys down to entry id (those that can be chosen), then then.
    static std::vector<int> KeysTo(const std::vector<Entry>& entries, int id, std::vector<int> then)
    {
        std::vector<int> keys;
        for (const Entry& e : entries) {
            if (e.enabled) keys.push_back(WXK_DOWN);
            if (e.id == id) {
                keys.insert(keys.end(), then.begin(), then.end());
                return keys;
            }
        }
        return {WXK_ESCAPE};
    }
    std::vector<Entry> ChooseInOverflow(wxAuiToolBar& bar, int id)
    {
        return OpenOverflow(bar, [id](const std::vector<Entry>& entries) { return KeysTo(entries, id, {WXK_RETURN}); });
    }

    // The bar of toolbar id as a user fills it in Customize: head, then commands of the program's
    // menus, then tail, until the bar without the last beyond pixels is wider than the narrowest
    // window the current frame allows.
    void FillWiderThanTheWindow(int id, const std::vector<int>& head, const std::vector<int>& tail, int beyond)
    {
        std::vector<int> added;
        const auto layout = [&] {
            std::vector<int> buttons = head;
            buttons.insert(buttons.end(), added.begin(), added.end());
            buttons.insert(buttons.end(), tail.begin(), tail.end());
            return buttons;
        };
        wxAuiToolBar* bar = frame->Toolbar(id);
        for (const CommandCategory& category : frame->Toolbars().Categories())
            for (const int command : category.commands) {
                if (bar->GetBestSize().x - beyond > frame->GetMinSize().x) return;
                if (std::count(head.begin(), head.end(), command) || std::count(tail.begin(), tail.end(), command) ||
                    std::count(added.begin(), added.end(), command) || command == cmd::ProjectorList)
                    continue;
                added.push_back(command);
                frame->Toolbars().SetButtons(id, layout());
            }
        ADD_FAILURE() << "the bar never gets wider than the window";
    }

    // Narrows the window as far as it goes, until button no longer fits on bar.
    void Narrow(wxAuiToolBar& bar, int button)
    {
        frame->SetSize(120, 700);
        ASSERT_TRUE(PumpUntil([&] { return bar.IsShownOnScreen() && !bar.GetToolFitsByIndex(bar.GetToolIndex(button)); }))
            << "the window does not get narrow enough";
        PumpPending();
    }

    // Every button of bar is on it, inside the window, or in the menu of its arrow (a list as a
    // submenu); Laser Output is there with its tick and, chosen, turns over as from its button.
    void CheckEveryButtonReachable(wxAuiToolBar& bar, const std::function<bool()>& laserOn)
    {
        const int laser = cmd::WxId(cmd::LaserOutput);
        const std::vector<Entry> offered = LookIntoOverflow(bar);
        const wxRect window = frame->GetClientRect();
        for (size_t n = 0; n < bar.GetToolCount(); ++n) {
            wxAuiToolBarItem* tool = bar.FindToolByIndex(static_cast<int>(n));
            if (tool->GetKind() == wxITEM_SEPARATOR) continue;
            SCOPED_TRACE((tool->GetShortHelp() + tool->GetLabel()).utf8_string());
            if (bar.GetToolFitsByIndex(static_cast<int>(n))) {
                const wxRect onBar = bar.GetToolRect(tool->GetId());
                EXPECT_LE(frame->ScreenToClient(bar.ClientToScreen(onBar.GetBottomRight())).x, window.GetRight())
                    << "cut off by the window";
                EXPECT_EQ(Find(offered, tool->GetId()), nullptr) << "on the bar and in the menu";
            } else if (tool->GetWindow()) {
                EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const Entry& e) {
                    return e.submenu && e.label == tool->GetLabel().utf8_string();
                })) << "neither on the bar nor in its menu";
            } else {
                EXPECT_NE(Find(offered, tool->GetId()), nullptr) << "neither on the bar nor in its menu";
            }
        }
        ASSERT_NE(Find(offered, laser), nullptr);
        EXPECT_TRUE(Find(offered, laser)->checkable);
        EXPECT_FALSE(Find(offered, laser)->checked);

        // Chosen there, Laser Output goes on as from its button, and the menu shows it ticked.
        ChooseInOverflow(bar, laser);
        EXPECT_TRUE(laserOn());
        bar.UpdateWindowUI(wxUPDATE_UI_FROMIDLE);  // as at idle time
        EXPECT_TRUE(bar.GetToolToggled(laser));
        const std::vector<Entry> again = ChooseInOverflow(bar, laser);
        ASSERT_NE(Find(again, laser), nullptr);
        EXPECT_TRUE(Find(again, laser)->checked);
        EXPECT_FALSE(laserOn()) << "chosen again, it goes off";
        bar.UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
        EXPECT_FALSE(bar.GetToolToggled(laser));
    }

    static const Entry* Find(const std::vector<Entry>& entries, int id)
    {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }

    wxUIActionSimulator pointer;
    TempDir dir;
};

TEST_F(ToolbarOverflowTest, TheDrawingBarsToolsAndProjectorListReachTheOverflowMenu)
{
    CAppConfiguration::Edit([](CAppConfiguration& c) {
        for (const wchar_t* name : {L"Left", L"Right"}) {
            CProjectorConfiguration projector;
            projector.Name = name;
            c.ProjectorConfigs.push_back(std::move(projector));
        }
    });
    Command(cmd::NewDrawing);
    auto* drawing = dynamic_cast<CDrawFrame*>(frame->CurrentFrame());
    ASSERT_NE(drawing, nullptr);
    wxAuiToolBar* bar = frame->Toolbar(res::DrawFrame);
    // More commands first, the tools and the list beyond the narrowest window.
    FillWiderThanTheWindow(res::DrawFrame, {57601, 57643, 57644, 0},
                           {0, 40098, 40099, 40100, 40101, 40102, 40103, 40030, 40104, 0, 40105, 40023, 0, 40078, 40119},
                           frame->FromDIP(480));
    auto* list = dynamic_cast<wxChoice*>(bar->FindControl(cmd::WxId(cmd::ProjectorList)));
    ASSERT_NE(list, nullptr);
    Narrow(*bar, cmd::WxId(cmd::ProjectorList));
    CheckEveryButtonReachable(*bar, [&] { return drawing->LaserOutputOn(); });

    // The current tool shows its tick.
    const std::vector<Entry> offered = LookIntoOverflow(*bar);
    const Entry* pointerTool = Find(offered, cmd::WxId(cmd::DrawPointer));
    ASSERT_NE(pointerTool, nullptr);
    EXPECT_TRUE(pointerTool->checkable && pointerTool->checked);
    // A projector picked from the list's submenu is the list's choice.
    OpenOverflow(*bar, [&](const std::vector<Entry>& entries) {
        const auto it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.submenu; });
        return it == entries.end() ? std::vector<int>{WXK_ESCAPE} : KeysTo(entries, it->id, {WXK_RIGHT, WXK_DOWN, WXK_RETURN});
    });
    EXPECT_EQ(list->GetStringSelection(), "Right");
}

// The projector list of a drawing bar a user laid out, across the bar's right edge: the toolkit
// squeezes it up to the edge, over the overflow arrow, unless it is taken off the bar. The
// arrow's click opens the menu, which offers the list; wide enough again, the list is back in
// its place.
TEST_F(ToolbarOverflowTest, AListAcrossTheBarsEdgeLeavesTheOverflowArrowToThePointer)
{
    CAppConfiguration::Edit([](CAppConfiguration& c) {
        CProjectorConfiguration projector;
        projector.Name = L"Left";
        c.ProjectorConfigs.push_back(std::move(projector));
    });
    Command(cmd::NewDrawing);
    ASSERT_NE(dynamic_cast<CDrawFrame*>(frame->CurrentFrame()), nullptr);
    wxAuiToolBar* bar = frame->Toolbar(res::DrawFrame);
    const int listId = cmd::WxId(cmd::ProjectorList);
    auto* list = dynamic_cast<wxChoice*>(bar->FindControl(listId));
    ASSERT_NE(list, nullptr);
    // The tools first, the list and Laser Output last: the list's middle beyond the narrowest
    // window.
    FillWiderThanTheWindow(res::DrawFrame, {57601, 57643, 57644, 0, 40098, 40099, 40100, 40101, 40102, 40103, 40030, 40104, 0},
                           {0, 40078, 40119}, list->GetSize().x + frame->FromDIP(60));
    const int listIndex = bar->GetToolIndex(listId);
    ASSERT_TRUE(PumpUntil([&] { return bar->IsShownOnScreen() && bar->GetClientSize().x == bar->GetBestSize().x; }));
    const wxRect inPlace = bar->GetToolRect(listId);  // with room for every button

    // The window made as wide as gives the bar that width: a bar narrower than its buttons spans
    // the window, less the dock's margins.
    const auto barWidthTo = [&](int wanted) {
        int margins = frame->GetSize().x - frame->GetClientSize().x + 2 * bar->GetPosition().x;
        for (int tries = 0; tries < 4; ++tries) {
            const int width = bar->GetClientSize().x;
            if (width == wanted) return;
            frame->SetSize(wanted + margins, frame->GetSize().y);
            PumpUntil([&] { return bar->GetClientSize().x != width; });
            PumpPending();
            margins += wanted - bar->GetClientSize().x;
        }
        FAIL() << "the bar is " << bar->GetClientSize().x << " pixels wide, not " << wanted;
    };
    const auto offersTheList = [&](const std::vector<Entry>& entries) {
        const std::string label = bar->FindToolByIndex(listIndex)->GetLabel().utf8_string();
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.submenu && e.label == label; });
    };

    barWidthTo(inPlace.x + inPlace.width / 2);
    ASSERT_FALSE(bar->GetToolFitsByIndex(listIndex));
    ASSERT_TRUE(MovePointerOnto(pointer, *bar, [&] { return OverflowArrow(*bar); })) << "the list covers the overflow arrow";
    EXPECT_TRUE(offersTheList(LookIntoOverflow(*bar)));
    EXPECT_FALSE(list->IsShownOnScreen());

    barWidthTo(bar->GetBestSize().x);
    ASSERT_TRUE(bar->GetToolFitsByIndex(listIndex));
    EXPECT_TRUE(PumpUntil([&] { return list->IsShownOnScreen() && list->GetRect() == inPlace; }))
        << "the list does not come back to its place: " << list->GetRect().x << "+" << list->GetRect().width;
    EXPECT_FALSE(offersTheList(LookIntoOverflow(*bar)));
}

TEST_F(ToolbarOverflowTest, TheProjectBarsLaserOutputAndBlackOutReachTheOverflowMenu)
{
    {
        CProject project(L"Show", 30, dir.Wide("show.kvlp"), PathToWide(dir.Path()));
        SaveDocument(project, dir.Wide("show.kvlp"));
    }
    frame->OpenFile(dir.Wide("show.kvlp"));
    auto* project = dynamic_cast<CProjectFrame*>(frame->CurrentFrame());
    ASSERT_NE(project, nullptr);
    // The bar as a user made it, with the Tools and Settings commands and more before the two
    // toggles: wider than the narrowest window.
    FillWiderThanTheWindow(res::ProjectFrame, {57601, 57603, 0, 40042, 40107, 40043, 0, 40045, 40065, 40001, 40000, 40051, 40053},
                           {0, 40119, 40115}, frame->FromDIP(60));
    wxAuiToolBar* bar = frame->Toolbar(res::ProjectFrame);
    Narrow(*bar, cmd::WxId(cmd::LaserOutput));
    ASSERT_FALSE(bar->GetToolFitsByIndex(bar->GetToolIndex(cmd::WxId(cmd::BlackOut))));
    const std::vector<Entry> offered = LookIntoOverflow(*bar);
    const Entry* blackOut = Find(offered, cmd::WxId(cmd::BlackOut));
    ASSERT_NE(blackOut, nullptr);
    EXPECT_FALSE(blackOut->enabled) << "as on the bar: only while the project plays";
    CheckEveryButtonReachable(*bar, [&] { return project->LaserOutputOn(); });
}

// The drawing tool in use shows pressed on the drawing bar, and ticked in its overflow menu,
// however it was chosen: a click on its button, the overflow menu, Load Background Image, the
// Escape key on the canvas, or the canvas itself going back to the pointer for a new frame. The
// menu names the tools as Customize lists them.
TEST_F(ToolbarOverflowTest, TheCurrentDrawingToolShowsPressedHoweverItWasChosen)
{
    Command(cmd::NewDrawing);
    auto* drawing = dynamic_cast<CDrawFrame*>(frame->CurrentFrame());
    ASSERT_NE(drawing, nullptr);
    wxAuiToolBar* bar = frame->Toolbar(res::DrawFrame);
    ASSERT_TRUE(PumpUntil([&] { return bar->IsShownOnScreen(); }));
    const int tools[] = {cmd::DrawPointer, cmd::DrawPoint, cmd::DrawRectangle, cmd::DrawLine, cmd::DrawCircle,
                         cmd::DrawBezier, cmd::DrawCustomShape, cmd::DrawColor, cmd::DrawImage};
    const auto pressed = [&] {
        std::vector<int> down;
        for (const int tool : tools)
            if (bar->GetToolToggled(cmd::WxId(tool))) down.push_back(tool);
        return down;
    };
    // Only the tool's button pressed, once the window has caught up.
    const auto expectPressed = [&](int tool, const char* after) {
        EXPECT_TRUE(PumpUntil([&] { return pressed() == std::vector<int>{tool}; }))
            << "after " << after << ", " << pressed().size() << " pressed, the first " << (pressed().empty() ? 0 : pressed()[0]);
    };
    const auto clickButton = [&](wxAuiToolBar& toolbar, int wxId) {
        ASSERT_TRUE(MovePointerOnto(pointer, toolbar, [&] {
            const wxRect button = toolbar.GetToolRect(wxId);
            return toolbar.ClientToScreen(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
        }));
        pointer.MouseClick();
    };
    CDrawCanvasModel& canvas = drawing->Canvas()->Model();

    expectPressed(cmd::DrawPointer, "a new drawing");
    clickButton(*bar, cmd::WxId(cmd::DrawRectangle));
    expectPressed(cmd::DrawRectangle, "a click on Rectangle");
    EXPECT_EQ(canvas.tool, canvastool::Rectangle);
    clickButton(*bar, cmd::WxId(cmd::DrawRectangle));
    expectPressed(cmd::DrawRectangle, "a second click on Rectangle");
    clickButton(*bar, cmd::WxId(cmd::DrawColor));
    expectPressed(cmd::DrawColor, "a click on Color");

    // Escape on the canvas.
    drawing->Canvas()->SetFocus();
    pointer.MouseMove(drawing->Canvas()->GetScreenRect().GetLeftTop() + wxPoint(20, 20));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == drawing->Canvas(); }));
    pointer.Char(WXK_ESCAPE);
    expectPressed(cmd::DrawPointer, "Escape on the canvas");
    EXPECT_EQ(canvas.tool, canvastool::Pointer);

    // A new frame shows with the pointer.
    clickButton(*bar, cmd::WxId(cmd::DrawLine));
    expectPressed(cmd::DrawLine, "a click on Line");
    clickButton(*drawing->FramesPane()->Toolbar(), 40077);  // New Frame, a pane's own id
    ASSERT_TRUE(PumpUntil([&] { return drawing->Drawing().frames.size() == 2; })) << "New Frame";
    expectPressed(cmd::DrawPointer, "a new frame");

    // A background image puts the canvas in Image Mode, and shows the image: both pressed.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(40, 30);
    picture.SetRGB(wxRect(0, 0, 40, 30), 200, 40, 10);
    ASSERT_TRUE(picture.SaveFile(wxString(dir.Wide("picture.png")), wxBITMAP_TYPE_PNG));
    prompts.filesToOpen = {dir.Wide("picture.png")};
    Command(cmd::LoadBackgroundImage);
    expectPressed(cmd::DrawImage, "Load Background Image");
    EXPECT_TRUE(PumpUntil([&] { return bar->GetToolToggled(cmd::WxId(cmd::DrawImageToggle)); }));

    clickButton(*bar, cmd::WxId(cmd::DrawBezier));
    expectPressed(cmd::DrawBezier, "a click on Bezier");

    // In the overflow menu: the current tool ticked, every tool by its name in Customize. The bar
    // as a user may lay it out, the tools beyond the narrowest window.
    FillWiderThanTheWindow(res::DrawFrame, {57601, 57643, 57644, 0},
                           {0, 40098, 40099, 40100, 40101, 40102, 40103, 40030, 40104, 0, 40105, 40023, 0, 40078, 40119},
                           frame->FromDIP(480));
    Narrow(*bar, cmd::WxId(cmd::ProjectorList));
    const std::vector<Entry> offered = LookIntoOverflow(*bar);
    std::vector<std::string> names;
    for (const int tool : tools) {
        const Entry* entry = Find(offered, cmd::WxId(tool));
        ASSERT_NE(entry, nullptr) << tool;
        SCOPED_TRACE(entry->label);
        EXPECT_EQ(entry->label, WideToUtf8(frame->Toolbars().CommandListName(tool)));
        EXPECT_EQ(entry->label.find('\\'), std::string::npos);
        EXPECT_TRUE(entry->checkable);
        EXPECT_EQ(entry->checked, tool == cmd::DrawBezier);
        names.push_back(entry->label);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two tools of one name";

    // Chosen there, the tool is pressed on the bar and ticked in the menu.
    ChooseInOverflow(*bar, cmd::WxId(cmd::DrawCircle));
    EXPECT_EQ(canvas.tool, canvastool::Circle);
    expectPressed(cmd::DrawCircle, "Circle chosen in the overflow menu");
    const std::vector<Entry> again = LookIntoOverflow(*bar);
    const Entry* circle = Find(again, cmd::WxId(cmd::DrawCircle));
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->checked);
    ChooseInOverflow(*bar, cmd::WxId(cmd::DrawCircle));
    expectPressed(cmd::DrawCircle, "Circle chosen again");
}

}  // namespace
