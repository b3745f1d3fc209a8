// The number box's spin button clicked and held with the real pointer, through the display, as a
// user does it: GTK moves its own adjustment and reports every move, so a handler that fights the
// move (a veto puts the adjustment back, reported as a step the other way) shows only here.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/KorvantelApp.h"
#include "app/NewProjectDlg.h"
#include "core/AppConfiguration.h"
#include "hardware/ui/DmxDeviceBuilder.h"
#include "hardware/ui/ProjectorSettingsDlg.h"
#include "model/MediaDurationProbe.h"
#include "platform/Clock.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ModalTyping.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CustomControls.h"
#include "ui/DeviceDialogs.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using namespace modaltyping;

// Where on the spin button a click lands. GTK 3 lays its "-" and "+" side by side ("+" on the
// right); a spin taller than wide has "+" on top.
wxPoint SpinArrow(const CNumUpDown& control, int direction)
{
    const wxRect rect = control.FindWindow(CNumUpDown::kSpinId)->GetScreenRect();
    if (rect.width >= rect.height)
        return wxPoint(direction > 0 ? rect.x + rect.width * 3 / 4 : rect.x + rect.width / 4, rect.y + rect.height / 2);
    return wxPoint(rect.x + rect.width / 2, direction > 0 ? rect.y + rect.height / 4 : rect.y + rect.height * 3 / 4);
}

class NumUpDownSpin : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new wxFrame(nullptr, wxID_ANY, "spin", wxPoint(40, 40), wxSize(300, 120));
        auto* panel = new wxPanel(window);
        control = new CNumUpDown(panel, 7, wxPoint(20, 20));
        control->SetRange(1, 60, 1);
        control->SetValue(30);
        panel->Bind(EVT_NUMUPDOWN_CHANGED, [this](wxCommandEvent&) {
            values.push_back(control->Value());
            // A spin that steps on its own never lets the test's loop run again: end it here
            // with a reason rather than at the test's time limit.
            if (values.size() > 200) {
                std::fprintf(stderr, "the number box stepped %zu times on its own: %g\n", values.size(), values.back());
                std::abort();
            }
        });
        window->Show();
        ASSERT_TRUE(Pump([this] { return control->IsShownOnScreen(); }));
        values.clear();
    }
    void TearDown() override
    {
        wxUIActionSimulator pointer;
        pointer.MouseUp();
        window->Destroy();
        PumpPending();
    }

    // Presses the arrow, waits until the value has moved steps times, releases.
    bool Press(int direction, size_t steps)
    {
        wxUIActionSimulator pointer;
        pointer.MouseMove(SpinArrow(*control, direction));
        const size_t before = values.size();
        pointer.MouseDown();
        const bool moved = Pump([&] { return values.size() >= before + steps; });
        pointer.MouseUp();
        PumpPending();
        return moved;
    }

    wxFrame* window = nullptr;
    CNumUpDown* control = nullptr;
    std::vector<double> values;  // the value at each change notice
};

TEST_F(NumUpDownSpin, AClickStepsOnceEachWay)
{
    ASSERT_TRUE(Press(+1, 1));
    EXPECT_EQ(values, std::vector<double>({31}));
    EXPECT_EQ(control->Edit()->GetValue(), "31");
    EXPECT_EQ(control->SpinPosition(), 30);

    ASSERT_TRUE(Press(-1, 1));
    ASSERT_TRUE(Press(-1, 1));
    EXPECT_EQ(values, std::vector<double>({31, 30, 29}));
    EXPECT_EQ(control->Edit()->GetValue(), "29");

    // The box still takes typing afterwards.
    ASSERT_TRUE(FocusWithPointer(*control->Edit()));
    control->Edit()->ChangeValue("");
    ASSERT_TRUE(TypeText(*control->Edit(), L"45"));
    EXPECT_DOUBLE_EQ(control->Value(), 45);
}

TEST_F(NumUpDownSpin, AHeldArrowRepeatsOneStepAtATimeAndStopsAtTheEnd)
{
    ASSERT_TRUE(Press(+1, 4));
    ASSERT_GE(values.size(), 4u);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_DOUBLE_EQ(values[i], 31 + static_cast<double>(i)) << i;
    const size_t afterRelease = values.size();
    PumpPending();
    EXPECT_EQ(values.size(), afterRelease) << "the value went on after the button was released";

    control->SetValue(59);
    values.clear();
    ASSERT_TRUE(Press(+1, 1));
    EXPECT_EQ(values, std::vector<double>({60}));
    EXPECT_EQ(control->SpinPosition(), control->SpinMaximum());
}

TEST_F(NumUpDownSpin, AWrappingBoxGoesOnPastEitherEnd)
{
    auto* wrapping = new CNumUpDown(control->GetParent(), 8, wxPoint(20, 60), wxDefaultSize, CNumUpDown::kWrapStyle);
    wrapping->SetRange(0, 359, 1);
    wrapping->SetValue(359);
    ASSERT_TRUE(Pump([&] { return wrapping->IsShownOnScreen(); }));
    std::swap(control, wrapping);
    values.clear();
    ASSERT_TRUE(Press(+1, 1));
    ASSERT_TRUE(Press(-1, 1));
    ASSERT_TRUE(Press(-1, 1));
    EXPECT_EQ(values, std::vector<double>({0, 359, 358}));
    EXPECT_TRUE(Pump([&] { return control->SpinPosition() == 358; }));
    std::swap(control, wrapping);
}

// Every number box shown on screen in the program's dialogs, as a user meets them: in the
// dialog's own modal loop, one click on "+" steps the value once and the dialog goes on.

void CollectNumberBoxes(wxWindow& window, std::vector<CNumUpDown*>& boxes)
{
    if (auto* box = dynamic_cast<CNumUpDown*>(&window)) {
        if (box->IsShownOnScreen() && box->IsEnabled()) boxes.push_back(box);
        return;
    }
    for (wxWindow* child : window.GetChildren()) CollectNumberBoxes(*child, boxes);
}

class DialogNumberBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadConfigurationWithAProjector(prompts);
    }
    void TearDown() override
    {
        wxUIActionSimulator pointer;
        pointer.MouseUp();
        PumpPending();
        shellconfig::Unload();
    }
    FakePrompts prompts;
    TempDir dir;
};

TEST_F(DialogNumberBoxes, OneClickOnPlusStepsEveryBoxOnce)
{
    FakeClock clock;
    NoProbe probe;
    struct Case {
        const char* dialog;
        std::function<wxDialog*()> make;
    };
    const Case cases[] = {
        {"New Project", [&] { return new CNewProjectDlg(nullptr, prompts, probe); }},
        {"TTL first pin", [] { return new CDeviceSetupDlg(nullptr, DeviceSetupMode::FirstPin, 3); }},
        {"DMX start address", [] { return new CDeviceSetupDlg(nullptr, DeviceSetupMode::DmxStartAddress, 1); }},
        {"DMX Value", [] { return new CDmxValueDialog(nullptr, DmxValue{}); }},
        {"Projector Settings",
         [&] { return new CProjectorSettingsDlg(nullptr, prompts, clock, TestFrameFolders{dir / "frames", dir / "user"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<wxDialog> dialog(c.make());
        size_t stepped = 0;
        ShowModalWhile(*dialog, [&] {
            ASSERT_TRUE(Pump([&] { return dialog->IsShownOnScreen(); }));
            std::vector<CNumUpDown*> boxes;
            CollectNumberBoxes(*dialog, boxes);
            for (CNumUpDown* box : boxes) {
                SCOPED_TRACE(box->GetId());
                if (box->SpinPosition() >= box->SpinMaximum()) box->SetValue(box->Model().minimum);
                const double before = box->Value();
                const double expected = box->Model().SpinClick(before, +1);
                wxUIActionSimulator pointer;
                pointer.MouseMove(SpinArrow(*box, +1));
                pointer.MouseDown();
                const bool moved = Pump([&] { return box->Value() != before; });
                pointer.MouseUp();
                ASSERT_TRUE(moved) << "the click did not reach the box";
                EXPECT_TRUE(Pump([&] { return box->SpinPosition() == box->Model().SpinPosition(expected); }));
                EXPECT_DOUBLE_EQ(box->Value(), expected);
                ++stepped;
            }
            dialog->EndModal(wxID_CANCEL);
        });
        EXPECT_GT(stepped, 0u) << "no number box on screen";
    }
}

}  // namespace
