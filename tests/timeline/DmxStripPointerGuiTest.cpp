// The DMX channel strip under the real pointer and keyboard: a channel is chosen by a click on
// any part of its column (its name, a kind, its value, the blank below) or by the keyboard focus
// entering it, and then shows its sliders. The real pointer: alone on the display.
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>

#include "model/ControlActions.h"
#include "tests/support/DisplayInput.h"
#include "tests/timeline/DmxStripFixture.h"

namespace {

using dmxstrip::EditorKind;

class DmxStripPointerTest : public configtest::DmxStripFixture {
protected:
    void SetUp() override
    {
        DmxStripFixture::SetUp();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return wnd->IsShownOnScreen() && Column(5).IsShownOnScreen(); }));
    }

    // Column i alone is expanded, and its whole editor shows inside the column and the window.
    ::testing::AssertionResult OnlyOpen(size_t i)
    {
        std::string open;
        for (size_t c = 0; c < wnd->Strip()->Columns().size(); ++c) {
            CDmxChannelConfig& column = Column(c);
            if (column.GetSize().x == dmxstrip::ExpandedWidth(column.Editor()->Kind())) open += " " + std::to_string(c);
        }
        if (open != " " + std::to_string(i)) return ::testing::AssertionFailure() << "expanded columns:" << open;
        const wxRect editor = Column(i).Editor()->GetScreenRect();
        if (!Column(i).GetScreenRect().Contains(editor) || !wnd->GetScreenRect().Contains(editor))
            return ::testing::AssertionFailure() << "the editor is cut off";
        return ::testing::AssertionSuccess();
    }

    // The pointer goes onto column i's blank first (so that the display's layout is the
    // window's), then to the point and clicks there.
    void ClickOn(size_t i, const std::function<wxPoint()>& screenPoint)
    {
        ASSERT_TRUE(MovePointerOnto(pointer, Column(i), [&] { return Column(i).ClientToScreen(wxPoint(8, 150)); }));
        pointer.MouseMove(screenPoint());
        pointer.MouseClick();
    }

    wxUIActionSimulator pointer;
};

wxPoint Centre(const wxWindow& control)
{
    const wxRect r = control.GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// On the first line of a label's text.
wxPoint OnText(const wxWindow& label)
{
    const wxRect r = label.GetScreenRect();
    return {r.x + std::min(20, r.width / 2), r.y + 7};
}

TEST_F(DmxStripPointerTest, AClickAnywhereOnAChannelShowsItsSliders)
{
    struct Target {
        const char* what;
        size_t column;
        std::function<wxPoint(CDmxChannelConfig&)> point;
    };
    // Each click goes to another column than the one open before it.
    const Target targets[] = {
        {"its name", 1, [](CDmxChannelConfig& c) { return Centre(*c.Caption()); }},
        {"the Constant it has", 2, [](CDmxChannelConfig& c) { return Centre(*c.Radio(EditorKind::Constant)); }},
        {"the Wave it cannot take", 3, [](CDmxChannelConfig& c) { return Centre(*c.Radio(EditorKind::Wave)); }},
        {"its value", 4, [](CDmxChannelConfig& c) { return OnText(*c.Summary()); }},
        {"the blank under its choices", 5, [](CDmxChannelConfig& c) { return c.ClientToScreen(wxPoint(8, 150)); }},
        {"the Constant again", 2, [](CDmxChannelConfig& c) { return Centre(*c.Radio(EditorKind::Constant)); }},
        // Column 2 open on its left: opening on the press would move the column from under the
        // pointer before the click is made.
        {"Ramp", 4, [](CDmxChannelConfig& c) { return Centre(*c.Radio(EditorKind::Ramp)); }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        ClickOn(t.column, [&] { return t.point(Column(t.column)); });
        EXPECT_TRUE(PumpUntil([&] { return bool(OnlyOpen(t.column)); })) << OnlyOpen(t.column).message();
    }
    SaveScreenshot(*frame, "dmx-strip-ramp-opened");
    // Only the kind change was recorded.
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeDmxChannelModeAction*>(project->undoStack.back().get()), nullptr);
    EXPECT_EQ(Column(4).Editor()->Kind(), EditorKind::Ramp);
}

// Tab takes the focus from channel to channel through their kinds and sliders: the channel it
// enters opens, and its slider then takes the arrow keys.
TEST_F(DmxStripPointerTest, TheKeyboardFocusOpensTheChannelItEnters)
{
    ClickOn(0, [&] { return Centre(*Column(0).Radio(EditorKind::Constant)); });
    ASSERT_TRUE(PumpUntil([&] { return bool(OnlyOpen(0)); })) << OnlyOpen(0).message();
    const auto focusIn = [&](wxWindow& window) {
        for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == &window) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return focusIn(Column(0)); })) << "the click gives the column the keyboard";
    // One Tab, once the focus has moved on.
    const auto tab = [&] {
        wxWindow* before = wxWindow::FindFocus();
        pointer.Char(WXK_TAB);
        return PumpUntil([&] { return wxWindow::FindFocus() != before; });
    };

    for (const size_t next : {1u, 2u}) {
        SCOPED_TRACE(next);
        for (int presses = 0; presses < 8 && !focusIn(Column(next)); ++presses) ASSERT_TRUE(tab()) << "Tab moves nothing; " << DisplayInputReport();
        ASSERT_TRUE(focusIn(Column(next))) << "Tab never reaches the next channel";
        EXPECT_TRUE(PumpUntil([&] { return bool(OnlyOpen(next)); })) << OnlyOpen(next).message();
    }

    // On to channel 3's slider, which the Up key raises by one step.
    wxSlider* slider = dynamic_cast<CDmxConstantConfig&>(*Column(2).Editor()).Slider();
    for (int presses = 0; presses < 4 && wxWindow::FindFocus() != slider; ++presses) ASSERT_TRUE(tab()) << "Tab moves nothing; " << DisplayInputReport();
    ASSERT_EQ(wxWindow::FindFocus(), slider);
    EXPECT_TRUE(OnlyOpen(2));
    pointer.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return !project->undoStack.empty(); })) << "the key changed nothing; " << DisplayInputReport();
    EXPECT_EQ(dynamic_cast<const CDmxConstant&>(*element->channels[2]).value, 1);
    EXPECT_EQ(Column(2).Summary()->GetLabel(), "Value: 1");
}

}  // namespace
