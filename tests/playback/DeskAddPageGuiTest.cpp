// The desk as a new user meets it on the display: the tab that adds a page shows while the pointer
// is elsewhere, a click where it shows adds a page, a right click on it offers Add Page, and the
// empty clip buttons stand out from their page. The real pointer and keys: alone on the display.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drawing/Drawing.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/ui/InteractiveFrame.h"
#include "playback/ui/InteractivePageWnd.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/MainWindowFixture.h"

namespace {

// What the screen shows inside rect (screen coordinates).
wxImage Grab(const wxRect& rect)
{
    wxBitmap bitmap(rect.GetSize());
    {
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return bitmap.ConvertToImage();
}

// The box around the pixels of image that stand out from background; empty when none does.
wxRect DrawnPart(const wxImage& image, const wxColour& background)
{
    wxRect box;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int difference = std::abs(image.GetRed(x, y) - background.Red()) +
                                   std::abs(image.GetGreen(x, y) - background.Green()) +
                                   std::abs(image.GetBlue(x, y) - background.Blue());
            if (difference > 120) box.Union(wxRect(x, y, 1, 1));
        }
    return box;
}

class DeskAddPageTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterDrawingDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        // The pointer rests on the status bar, away from the tabs.
        pointer.MouseMove(frame->GetScreenRect().GetBottomRight() - wxPoint(20, 8));
        Command(cmd::NewInteractiveDesk);
        ASSERT_NE(Desk(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Tabs().Tabs()->IsShownOnScreen(); }));
    }
    CInteractiveFrame* Desk() { return dynamic_cast<CInteractiveFrame*>(frame->CurrentFrame()); }
    CDeskWnd& Tabs() { return *Desk()->DeskWnd(); }

    // Where the add-page tab shows something on the screen (screen coordinates), once painted.
    wxRect DrawnAddPageTab()
    {
        wxNotebook& tabs = *Tabs().Tabs();
        const wxRect tab = Tabs().TabRect(Tabs().PageCount());
        const wxRect onScreen(tabs.ClientToScreen(tab.GetTopLeft()), tab.GetSize());
        // The strip beside the last tab is bare.
        const wxPoint bare = tabs.ClientToScreen(wxPoint(tabs.GetClientSize().x - 6, tab.y + tab.height / 2));
        wxRect drawn;
        PumpUntil([&] {
            const wxImage strip = Grab(wxRect(bare, wxSize(1, 1)));
            drawn = DrawnPart(Grab(onScreen), wxColour(strip.GetRed(0, 0), strip.GetGreen(0, 0), strip.GetBlue(0, 0)));
            return drawn.width >= 4 && drawn.height >= 4;
        });
        return drawn.IsEmpty() ? drawn : wxRect(onScreen.GetTopLeft() + drawn.GetTopLeft(), drawn.GetSize());
    }

    wxUIActionSimulator pointer;
};

TEST_F(DeskAddPageTest, TheAddPageTabShowsWithoutThePointerAndAClickThereAddsAPage)
{
    ASSERT_EQ(Tabs().PageCount(), 1);
    const wxRect drawn = DrawnAddPageTab();
    ASSERT_FALSE(drawn.IsEmpty()) << "the add-page tab shows nothing while the pointer is elsewhere";

    pointer.MouseMove(drawn.GetPosition() + wxPoint(drawn.width / 2, drawn.height / 2));
    pointer.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return Tabs().PageCount() == 2; })) << "the click adds no page";
    EXPECT_EQ(Desk()->Desk().pages.size(), 2u);
    EXPECT_EQ(Tabs().CurrentPage(), 1);
    EXPECT_EQ(Tabs().Tabs()->GetPageText(1), "NewPage");
}

TEST_F(DeskAddPageTest, ARightClickOnTheAddPageTabOffersAddPage)
{
    const wxRect tab = Tabs().TabRect(Tabs().PageCount());
    const wxPoint middle = Tabs().Tabs()->ClientToScreen(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
    std::vector<std::string> offered;
    Tabs().Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.GetMenu() || !offered.empty()) return;
        for (const wxMenuItem* item : event.GetMenu()->GetMenuItems()) offered.push_back(item->GetItemLabelText().utf8_string());
        // The user picks the first entry with the keys.
        Tabs().CallAfter([] {
            wxUIActionSimulator keys;
            keys.Char(WXK_DOWN);
            keys.Char(WXK_RETURN);
        });
    });
    pointer.MouseMove(middle);
    pointer.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !offered.empty(); })) << "no menu";
    EXPECT_EQ(offered, std::vector<std::string>{"Add Page"});
    EXPECT_TRUE(PumpUntil([&] { return Tabs().PageCount() == 2; })) << "Add Page adds no page";
}

TEST_F(DeskAddPageTest, EmptyClipButtonsShowOnTheirPage)
{
    CInteractivePageWnd& page = *Tabs().PageWnds().front();
    ASSERT_TRUE(PumpUntil([&] { return page.IsShownOnScreen(); }));
    const CInteractiveControl& first = *page.Button(0);
    const wxRect button = first.GetScreenRect();
    ASSERT_GT(button.width, 20);
    ASSERT_GT(button.height, 20);
    // The gap below the first button is the page itself.
    const wxPoint gap = first.GetScreenPosition() + wxPoint(button.width / 2, button.height + 2);
    EXPECT_TRUE(PumpUntil([&] {
        const wxImage background = Grab(wxRect(gap, wxSize(1, 1)));
        const wxImage face = Grab(wxRect(button.GetPosition() + wxPoint(button.width / 2, button.height / 2), wxSize(1, 1)));
        return std::abs(face.GetRed(0, 0) - background.GetRed(0, 0)) + std::abs(face.GetGreen(0, 0) - background.GetGreen(0, 0)) +
                   std::abs(face.GetBlue(0, 0) - background.GetBlue(0, 0)) > 60;
    })) << "an empty clip button looks like the page around it";
}

}  // namespace
