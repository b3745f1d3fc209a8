// The number box's spin button clicked and held with the real pointer, through the display, as a
// user does it: GTK moves its own adjustment and reports every move, so a handler that fights the
// move (a veto puts the adjustment back, reported as a step the other way) shows only here.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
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
#include "model/CurrentProject.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ModalTyping.h"
#include "tests/support/SpinPointer.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CustomControls.h"
#include "ui/DeviceDialogs.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using namespace modaltyping;

// Replaces what the box's edit shows with text typed on the display's keyboard (for no text,
// the selection deleted), as a user does; true once the edit shows it.
bool TypeOver(CNumUpDown& box, const std::wstring& text)
{
    wxTextCtrl& edit = *box.Edit();
    if (!FocusWithPointer(edit)) return false;
    edit.SelectAll();
    wxUIActionSimulator keys;
    if (text.empty())
        keys.Char(WXK_BACK);
    else
        keys.Text(wxString(text).utf8_str());
    return Pump([&] { return edit.GetValue() == wxString(text); });
}

// Ends what is typed as a user does: Tab leaves the field, Return ends the entry in it. True
// once the edit has seen the key.
bool EndTyping(CNumUpDown& box, int key)
{
    wxTextCtrl& edit = *box.Edit();
    bool seen = false;
    auto onKeyUp = [&](wxKeyEvent& event) {
        event.Skip();
        seen = seen || event.GetKeyCode() == key;
    };
    edit.Bind(wxEVT_KEY_UP, onKeyUp);
    TypeKey(key);
    const bool ended = Pump([&] { return key == WXK_TAB ? !HasFocus(edit) : seen; });
    edit.Unbind(wxEVT_KEY_UP, onKeyUp);
    return ended;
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
        // Clicks and keys reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*window));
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
        pointer.MouseMove(spinpointer::Arrow(*control, direction));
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

// Text that is no number ends as the value before it; a number out of the range is clamped.
TEST_F(NumUpDownSpin, TypedTextThatIsNoNumberKeepsTheValueBeforeIt)
{
    struct Case {
        const wchar_t* typed;
        int endKey;
        double value;                 // after the entry ended, as the edit shows it
        std::vector<double> changes;  // what the owner heard
    };
    const Case cases[] = {
        {L"abc", WXK_TAB, 30, {}},     {L"", WXK_RETURN, 30, {}},    {L"-5", WXK_TAB, 1, {1}},
        {L"45", WXK_RETURN, 45, {45}}, {L"-", WXK_TAB, 45, {}},      {L"", WXK_TAB, 45, {}},
        {L"x7", WXK_RETURN, 45, {}},   {L"75", WXK_TAB, 60, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << wxString(c.typed) << "\" then " << (c.endKey == WXK_TAB ? "Tab" : "Return"));
        values.clear();
        ASSERT_TRUE(TypeOver(*control, c.typed));
        ASSERT_TRUE(EndTyping(*control, c.endKey));
        PumpPending();
        EXPECT_EQ(control->Edit()->GetValue().ToStdWstring(), control->FormatValue(c.value));
        EXPECT_EQ(values, c.changes);
        EXPECT_DOUBLE_EQ(control->Value(), c.value);
        EXPECT_EQ(control->SpinPosition(), control->Model().SpinPosition(c.value));
    }
}

// A box whose range has more values than its spin has positions, or whose step does not divide
// its range, clicked and held as a user does. Its owner is either passive or one that fills the
// box again from a record of its own while the box still reports the change (a placeholder
// first, then the kept value), as the element settings do when a change re-selects the element.
class SpinRanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new wxFrame(nullptr, wxID_ANY, "spin", wxPoint(40, 40), wxSize(300, 120));
        auto* panel = new wxPanel(window);
        box = new CNumUpDown(panel, 7, wxPoint(20, 20));
        panel->Bind(EVT_NUMUPDOWN_CHANGED, [this](wxCommandEvent&) {
            if (filling) return;
            kept = box->Value();
            changes.push_back(kept);
            if (changes.size() > 200) {
                std::fprintf(stderr, "the number box stepped %zu times on its own: %g\n", changes.size(), kept);
                std::abort();
            }
            if (refills) Fill();
        });
        window->Show();
        ASSERT_TRUE(Pump([this] { return box->IsShownOnScreen(); }));
        ASSERT_TRUE(ReadyForInput(*window));
    }
    void TearDown() override
    {
        wxUIActionSimulator pointer;
        pointer.MouseUp();
        window->Destroy();
        PumpPending();
    }
    void Fill()
    {
        filling = true;
        box->SetValue(range.minimum + range.step);
        box->SetRange(range.minimum, range.maximum, range.step);
        box->SetValue(kept);
        filling = false;
    }
    void Start(double min, double max, double step, double value, bool refill)
    {
        range.minimum = min;
        range.maximum = max;
        range.step = step;
        kept = value;
        refills = refill;
        Fill();
        changes.clear();
    }
    // The box shows the kept value and its spin has come to the place of that value.
    bool Settled()
    {
        return Pump([&] { return box->SpinPosition() == box->Model().SpinPosition(box->Value()); });
    }

    wxFrame* window = nullptr;
    CNumUpDown* box = nullptr;
    NumUpDownModel range;
    double kept = 0;
    bool refills = false;
    bool filling = false;
    std::vector<double> changes;  // the value at each change the owner took
};

TEST_F(SpinRanges, OneClickIsOneStepWhateverTheRangeAndTheStep)
{
    struct Case {
        double min, max, step, from;
        int direction;
        double to;
    };
    const Case cases[] = {
        // 60001 values on 32768 positions: v and v + 1 share one for 1, 5, 9, 25 ...
        {0, 60000, 1, 1, +1, 2},
        {0, 60000, 1, 5, +1, 6},
        {0, 60000, 1, 9, +1, 10},
        {0, 60000, 1, 25, +1, 26},
        {0, 60000, 1, 26, -1, 25},
        {0, 60000, 1, 1, -1, 0},
        {0, 60000, 1, 59999, +1, 60000},
        {1, 60000, 1, 2, -1, 1},
        // Fractional steps: 0.5 shares the lowest position with 0, 0.001 with 0.
        {0, 60000, 0.5, 0.5, -1, 0},
        {0, 100, 0.001, 0.001, -1, 0},
        {0, 100, 0.001, 50.001, +1, 50.002},
        {-5, 5, 0.01, -4.99, -1, -5},
        // A step larger than the range, or one that does not divide it: the arrows go to the end.
        {0, 0.28, 1, 0, +1, 0.28},
        {0, 0.28, 1, 0.28, -1, 0},
        {0, 0.28, 1, 0.1, +1, 0.28},
        {0, 1, 0.3, 0.9, +1, 1},
    };
    for (const bool refill : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " step " << c.step << " from " << c.from
                                              << (c.direction > 0 ? " +" : " -") << (refill ? ", filled again" : ""));
            auto start = [&] {
                Start(c.min, c.max, c.step, c.from, refill);
                return Settled();
            };
            ASSERT_TRUE(start());
            ASSERT_TRUE(spinpointer::Click(*box, c.direction, [&] { start(); }));
            EXPECT_TRUE(Settled());
            EXPECT_EQ(changes.size(), 1u) << ::testing::PrintToString(changes);
            if (!changes.empty()) EXPECT_NEAR(changes[0], c.to, 1e-9);
            EXPECT_NEAR(box->Value(), c.to, 1e-9);
        }
    }
}

TEST_F(SpinRanges, AHeldArrowRepeatsOverAWideRangeAndStopsAtReleaseAndAtTheEnd)
{
    struct Case {
        double from;
        int direction;
        size_t steps;    // held until this many have come
        bool pastTheEnd;  // and then on for a while: the toolkit repeats at its end
    };
    const Case cases[] = {{25, +1, 6, false}, {30, -1, 6, false}, {59998, +1, 2, true}, {2, -1, 2, true}};
    for (const bool refill : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "from " << c.from << (c.direction > 0 ? " +" : " -")
                                              << (refill ? ", filled again" : ""));
            Start(0, 60000, 1, c.from, refill);
            ASSERT_TRUE(Settled());
            // Held until enough steps came (then on past the end), or one went the wrong way.
            auto wrong = [&] {
                for (size_t i = 0; i < changes.size(); ++i)
                    if (changes[i] != c.from + c.direction * static_cast<double>(i + 1)) return true;
                return false;
            };
            ASSERT_TRUE(spinpointer::PressUntil(*box, c.direction, [&](auto held) {
                if (wrong() || changes.size() > c.steps) return true;
                return changes.size() == c.steps && (!c.pastTheEnd || held >= std::chrono::milliseconds(1500));
            }).has_value()) << ::testing::PrintToString(changes);
            EXPECT_TRUE(Settled());
            EXPECT_FALSE(wrong()) << ::testing::PrintToString(changes);
            const size_t atRelease = changes.size();
            // A repeat may come between the last step seen and the release; none past the end.
            if (c.pastTheEnd)
                EXPECT_EQ(atRelease, c.steps) << ::testing::PrintToString(changes);
            else
                EXPECT_GE(atRelease, c.steps) << ::testing::PrintToString(changes);
            spinpointer::PumpPendingHere();
            EXPECT_EQ(changes.size(), atRelease) << "the value went on after the button was released";
        }
    }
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
            ASSERT_TRUE(ReadyForInput(*dialog));
            std::vector<CNumUpDown*> boxes;
            CollectNumberBoxes(*dialog, boxes);
            for (CNumUpDown* box : boxes) {
                SCOPED_TRACE(box->GetId());
                if (box->SpinPosition() >= box->SpinMaximum()) box->SetValue(box->Model().minimum);
                const double before = box->Value();
                const double expected = box->Model().SpinClick(before, +1);
                wxUIActionSimulator pointer;
                pointer.MouseMove(spinpointer::Arrow(*box, +1));
                pointer.MouseDown();
                const bool moved = Pump([&] { return box->Value() != before; });
                pointer.MouseUp();
                ASSERT_TRUE(moved) << "the click did not reach the box; " << DisplayInputReport();
                EXPECT_TRUE(Pump([&] { return box->SpinPosition() == box->Model().SpinPosition(expected); }));
                EXPECT_DOUBLE_EQ(box->Value(), expected);
                ++stepped;
            }
            dialog->EndModal(wxID_CANCEL);
        });
        EXPECT_GT(stepped, 0u) << "no number box on screen";
    }
}

// New Project's Frame Per Second: text that is no number, left with Tab, shows the rate before
// it again, and OK with such text in the field (a click on OK, or Return) makes a project of the
// rate before it; a negative number is clamped to 1.
TEST_F(DialogNumberBoxes, NewProjectKeepsTheFrameRateBeforeTextThatIsNoNumber)
{
    CProject* const savedProject = g_currentProject.load();
    const float savedPeriod = g_framePeriodMs.load();
    prompts.folder = PathToWide(dir.Path());
    NoProbe probe;
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "OK by Return" : "OK clicked");
        CNewProjectDlg dialog(nullptr, prompts, probe);
        auto* box = dynamic_cast<CNumUpDown*>(dialog.FindWindow(CNewProjectDlg::kFrameRateId));
        ASSERT_NE(box, nullptr);
        const int code = ShowModalWhile(dialog, [&] {
            ASSERT_TRUE(Pump([&] { return dialog.IsShownOnScreen(); }));
            // What OK needs besides: a name, a location, the system clock.
            dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CNewProjectDlg::kNameId))->ChangeValue(byReturn ? "Dawn" : "Dusk");
            wxCommandEvent browse(wxEVT_BUTTON, CNewProjectDlg::kBrowseLocationId);
            dialog.FindWindow(CNewProjectDlg::kBrowseLocationId)->GetEventHandler()->ProcessEvent(browse);
            auto* clock = dynamic_cast<wxRadioButton*>(dialog.FindWindow(CNewProjectDlg::kSystemClockId));
            clock->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, CNewProjectDlg::kSystemClockId);
            chosen.SetEventObject(clock);
            clock->GetEventHandler()->ProcessEvent(chosen);

            const struct {
                const wchar_t* typed;
                double value;
            } entries[] = {{L"60", 60}, {L"abc", 60}, {L"", 60}, {L"-5", 1}, {L"x", 1}, {L"60", 60}};
            for (const auto& entry : entries) {
                SCOPED_TRACE(::testing::Message() << "\"" << wxString(entry.typed) << "\"");
                ASSERT_TRUE(TypeOver(*box, entry.typed));
                ASSERT_TRUE(EndTyping(*box, WXK_TAB));
                EXPECT_EQ(box->Edit()->GetValue().ToStdWstring(), box->FormatValue(entry.value));
            }
            ASSERT_TRUE(TypeOver(*box, L"abc"));
            if (byReturn) {
                TypeKey(WXK_RETURN);
            } else {
                wxUIActionSimulator pointer;
                const wxRect ok = dialog.FindWindow(wxID_OK)->GetScreenRect();
                pointer.MouseMove(ok.GetLeftTop() + wxPoint(ok.width / 2, ok.height / 2));
                ASSERT_TRUE(Pump([&] { return dialog.FindWindow(wxID_OK)->GetScreenRect().Contains(wxGetMousePosition()); }));
                pointer.MouseClick();
            }
            ASSERT_TRUE(WaitForEnd(dialog));
        });
        EXPECT_EQ(code, wxID_OK);
        EXPECT_TRUE(prompts.messages.empty());
        const std::unique_ptr<CProject> project = dialog.TakeProject();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->frameRate, 60);
    }
    g_currentProject.store(savedProject);
    g_framePeriodMs.store(savedPeriod);
}

}  // namespace
