// The chooser's preview buttons as a user moves the focus between them, with the real pointer
// and the Tab key: the red focus frame shows around the button that has the focus, wholly, and
// around no other, as read off the screen. The real pointer and keys: alone on the display.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScreenPixels.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"

namespace {

IldaFile OneFrameFile(const std::wstring& path)
{
    IldaFile file;
    file.path = path;
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {{-20000, 0, 0, 0xFF}, {20000, 0, 0, 0xFF}};
    file.frames = {frame};
    file.frameCount = 1;
    return file;
}

// How the ring inside a button's white border shows on the screen: the number of its pixels
// that are red, and of all of them.
struct Ring {
    int red = 0;
    int pixels = 0;
};

Ring RingOnScreen(wxWindow& button)
{
    const wxImage image = GrabScreen(button.GetScreenRect());
    Ring ring;
    if (!image.IsOk()) return ring;
    const int w = image.GetWidth(), h = image.GetHeight();
    auto count = [&](int x, int y) {
        ++ring.pixels;
        ring.red += image.GetRed(x, y) >= 200 && image.GetGreen(x, y) <= 60 && image.GetBlue(x, y) <= 60;
    };
    for (int x = 1; x < w - 1; ++x) {
        count(x, 1);
        count(x, h - 2);
    }
    for (int y = 2; y < h - 2; ++y) {
        count(1, y);
        count(w - 2, y);
    }
    return ring;
}

class PreviewButtonFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A tool tip shown over a button would hide its frame from the screen.
        wxToolTip::Enable(false);
        frame = new wxFrame(nullptr, wxID_ANY, "chooser", wxPoint(0, 0), wxSize(300, 200));
        pane = new CIldaChooserPane(frame, wxID_ANY);
        pane->SetDragRunner([](wxDataObject&) {});
        frame->Show();
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        PumpUntil([&] { return frame->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
        wxToolTip::Enable(true);
    }

    wxFrame* frame = nullptr;
    CIldaChooserPane* pane = nullptr;
    wxUIActionSimulator pointer;
};

}  // namespace

TEST_F(PreviewButtonFocusTest, TheFocusFrameFollowsTheFocusAtOnce)
{
    IldaFile files[] = {OneFrameFile(L"/shows/a.ild"), OneFrameFile(L"/shows/b.ild"), OneFrameFile(L"/shows/c.ild")};
    pane->AddIldaFiles({&files[0], &files[1], &files[2]});
    const std::vector<CIldaControl*> buttons = pane->Buttons();
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_TRUE(PumpUntil([&] { return buttons[2]->IsShownOnScreen(); }));
    // Away from every button, on the pane's background: the pointer leaves nothing drawn.
    const wxPoint away = pane->ClientToScreen(wxPoint(pane->GetClientSize().x - 10, pane->GetClientSize().y - 10));

    // Only the focused button has its ring red, all of it; the others have none of theirs.
    auto frameOn = [&](size_t focused, const std::string& after) {
        if (!PumpUntil([&] { return wxWindow::FindFocus() == buttons[focused]; })) {
            ADD_FAILURE() << after << ": button " << focused << " never takes the focus";
            return false;
        }
        std::vector<Ring> rings;
        const bool shown = PumpUntil([&] {
            rings.clear();
            bool right = true;
            for (size_t n = 0; n < buttons.size(); ++n) {
                rings.push_back(RingOnScreen(*buttons[n]));
                right = right && rings.back().pixels > 0 && rings.back().red == (n == focused ? rings.back().pixels : 0);
            }
            return right;
        });
        std::string seen;
        for (size_t n = 0; n < rings.size(); ++n)
            seen += " button " + std::to_string(n) + ": " + std::to_string(rings[n].red) + " of " + std::to_string(rings[n].pixels) + " red;";
        EXPECT_TRUE(shown) << after << ", the focus on button " << focused << ":" << seen << " " << DisplayInputReport();
        return shown;
    };
    auto click = [&](size_t n) {
        ASSERT_TRUE(MovePointerOnto(pointer, *buttons[n], [&] { return buttons[n]->GetScreenRect().GetPosition() + wxPoint(25, 25); }));
        pointer.MouseClick();
        pointer.MouseMove(away);
    };

    click(0);
    ASSERT_TRUE(frameOn(0, "a click on the first button"));
    click(2);
    ASSERT_TRUE(frameOn(2, "a click on the third button"));
    click(1);
    ASSERT_TRUE(frameOn(1, "a click on the second button"));
    pointer.Char(WXK_TAB);
    ASSERT_TRUE(frameOn(2, "Tab"));
    pointer.Char(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(frameOn(1, "Shift+Tab"));
    pointer.Char(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(frameOn(0, "Shift+Tab again"));
}
