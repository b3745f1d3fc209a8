// Return, the keypad's Enter and Escape typed on the display, as a user types them, in the dialogs
// with OK and Cancel: Return accepts from wherever the user typed or picked (a text, a number, a
// list, a choice), Escape cancels, and a multi-line text keeps Return for its new lines.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/KorvantelApp.h"
#include "app/NewProjectDlg.h"
#include "core/AppConfiguration.h"
#include "hardware/ui/DmxDeviceBuilder.h"
#include "hardware/ui/HardwareConfigDlg.h"
#include "hardware/ui/ProjectorSettingsDlg.h"
#include "hardware/ui/SoundCardConfigDlg.h"
#include "model/MediaDurationProbe.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "playback/ShowMap.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ModalTyping.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CustomControls.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/DeviceDialogs.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using namespace modaltyping;

// One key to type, with the name that marks its round in failure messages.
struct Key {
    int code;
    const char* name;
    int ends;  // what the dialog ends with
};
// The order matters: the test of the number being typed picks entries 0 and 2 by index, for Return
// and Escape.
const Key kKeys[] = {
    {WXK_RETURN, "Return", wxID_OK},
    {WXK_NUMPAD_ENTER, "keypad Enter", wxID_OK},
    {WXK_ESCAPE, "Escape", wxID_CANCEL},
};


// Gives each test a loaded configuration with a projector, a temporary directory and the prompts
// object handed to the dialogs. A test sets prompts.user to what is to be done in the next modal
// dialog; the dialog's result is then the last entry of prompts.results, and message boxes are
// gathered in prompts.messages.
class DialogKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadConfigurationWithAProjector(prompts);
    }
    void TearDown() override
    {
        // Work still waiting in the event loop runs while the configuration is loaded; after
        // Unload it would find none.
        PumpPending();
        shellconfig::Unload();
    }
    HardwareDialogOptions Options() const
    {
        HardwareDialogOptions options;
        // Fixed choices in place of the machine's own: no device families, a single stereo output
        // with 2 channels, and DMX folders inside the temporary directory, so the outcome is the
        // same on every computer.
        options.families = {};
        options.audioOutputs = [] { return std::vector<AudioOutputInfo>{{L"Stereo", 2}}; };
        options.dmxFolders = {dir / "builtin", dir / "user"};
        return options;
    }

    TypingPrompts prompts;
    TempDir dir;
};

// As the issue met it: Add Projector in Hardware Configuration, a name typed, then the key.
TEST_F(DialogKeys, ProjectorNameTakesEitherEnterAndEscapeCancels)
{
    auto* hardware = new CHardwareConfigDlg(nullptr, prompts, Options());
    hardware->Show();
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.name);
        // The key code makes the name unique to its round. The dialog stays open through all three
        // rounds and keeps the names accepted so far, so with a shared name the Escape round would
        // count earlier projectors where it expects 0.
        const std::wstring name = std::wstring(L"laser ") + std::to_wstring(key.code);
        // The user's part is set before OnAddProjector, because that call returns only once the
        // modal dialog has ended. The cast to a reference throws if a different dialog comes up.
        prompts.user = [&](wxDialog& dialog) {
            auto& named = dynamic_cast<CProjectorNameDlg&>(dialog);
            ASSERT_TRUE(FocusWithPointer(*named.NameEdit()));
            ASSERT_TRUE(TypeText(*named.NameEdit(), name));
            TypeKey(key.code);
            EXPECT_TRUE(WaitForEnd(dialog)) << "the dialog stays open";
        };
        hardware->OnAddProjector();
        ASSERT_FALSE(prompts.results.empty());
        EXPECT_EQ(prompts.results.back(), key.ends);
        const std::vector<std::wstring> names = hardware->Model().ProjectorNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), name), key.ends == wxID_OK ? 1 : 0);
    }
    hardware->Destroy();
}

// As the issue met it: Add in the DMX Device Builder's new device, a name typed in either field.
TEST_F(DialogKeys, DmxChannelTakesEitherEnterFromBothFieldsAndEscapeCancels)
{
    CDmxDeviceBuilder builder(nullptr, prompts, Options().dmxFolders);
    builder.Show();
    // Starts the new device that the channels below are added to; the builder and this device
    // serve all six rounds.
    builder.Command(CDmxDeviceBuilder::kNew);
    // Counts the channels accepted so far over both fields. Two of the three keys accept, so it
    // goes 1, 2, 2 in the first field and 3, 4, 4 in the second.
    int channels = 0;
    for (const bool inDescription : {false, true}) {
        for (const Key& key : kKeys) {
            SCOPED_TRACE(std::string(key.name) + (inDescription ? " in Description" : " in Name"));
            prompts.user = [&](wxDialog& dialog) {
                auto& channel = dynamic_cast<CDmxChannelDialog&>(dialog);
                wxTextCtrl* field = inDescription ? channel.DescriptionEdit() : channel.NameEdit();
                ASSERT_TRUE(FocusWithPointer(*field));
                ASSERT_TRUE(TypeText(*field, L"dimmer"));
                TypeKey(key.code);
                EXPECT_TRUE(WaitForEnd(dialog)) << "the dialog stays open";
            };
            builder.OnAddChannel();
            ASSERT_FALSE(prompts.results.empty());
            EXPECT_EQ(prompts.results.back(), key.ends);
            if (key.ends == wxID_OK) ++channels;
            // This one is an ASSERT because the next check reads row channels - 1, which has to
            // exist.
            ASSERT_EQ(builder.Channels()->GetItemCount(), channels);
            // An accepted channel lands in the last row, with its name in column 1 and its
            // description in column 2; the column follows the field that was typed in.
            if (key.ends == wxID_OK)
                EXPECT_EQ(builder.Channels()->GetItemText(channels - 1, inDescription ? 2 : 1), "dimmer");
        }
    }
}

// A number typed and the key at once. Return: OK takes the number as typed, and the digits on
// the way (the 4 of 40000, below the least rate) never reach the other field. Escape: the
// projector keeps its rates, though the field is left as the dialog closes.
TEST_F(DialogKeys, ReturnTakesTheNumberBeingTypedAsTypedAndEscapeDropsIt)
{
    // Return is to store the 40000 typed; Escape is to leave the 20000 that was configured before
    // the dialog opened.
    const struct {
        Key key;
        int32_t maxPps;
    } cases[] = {{kKeys[0], 40000}, {kKeys[2], 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.name);
        // Both rates are set again for each case, since the Return round leaves 40000 behind and
        // the Escape round could not then tell an old value from a newly typed one.
        CAppConfiguration::Edit([](CAppConfiguration& configuration) {
            configuration.ProjectorConfigs.at(0).MinPPS = 10000;
            configuration.ProjectorConfigs.at(0).MaxPPS = 20000;
        });
        FakeClock clock;
        CProjectorSettingsDlg dialog(nullptr, prompts, clock, TestFrameFolders{dir / "frames", dir / "user"});
        auto* maxPps = dynamic_cast<CNumUpDown*>(dialog.FindWindow(CProjectorSettingsDlg::kMaxPpsId));
        auto* minPps = dynamic_cast<CNumUpDown*>(dialog.FindWindow(CProjectorSettingsDlg::kMinPpsId));
        ASSERT_TRUE(maxPps && minPps);
        const int ended = ShowModalWhile(dialog, [&] {
            ASSERT_TRUE(FocusWithPointer(*maxPps->Edit()));
            // The field already shows a rate; with all of it selected, the typed digits replace it
            // instead of being added to it.
            maxPps->Edit()->SelectAll();
            wxUIActionSimulator keys;
            keys.Text("40000");
            // Simulated keys arrive through the display, so the test waits for five characters
            // before it compares. Waiting for the length alone leaves it to the next check to
            // catch a number that was altered on the way.
            ASSERT_TRUE(Pump([&] { return maxPps->Edit()->GetValue().length() == 5; })) << maxPps->Edit()->GetValue();
            EXPECT_EQ(maxPps->Edit()->GetValue(), "40000");
            EXPECT_EQ(minPps->Edit()->GetValue(), "10000");
            // The focus is still in the field when the key comes, so OK has to take over the
            // unfinished entry by itself, without a loss of focus having done it before.
            TypeKey(c.key.code);
            EXPECT_TRUE(WaitForEnd(dialog)) << "the dialog stays open";
        });
        EXPECT_EQ(ended, c.key.ends);
        // Closing the dialog can leave focus events in the queue. They are run first, so that a
        // late one that wrote the field's number into the projector would show in the checks
        // below.
        PumpPending();
        const CProjectorConfiguration& projector = CAppConfiguration::Instance()->ProjectorConfigs.at(0);
        EXPECT_EQ(projector.MaxPPS, c.maxPps);
        EXPECT_EQ(projector.MinPPS, 10000);
        EXPECT_FALSE(projector.ShowBlindSpotOutlines);
    }
}

// Every other dialog with OK and Cancel, with the focus where a user types or picks.
TEST_F(DialogKeys, EveryOkCancelDialogTakesEitherEnterAndEscape)
{
    CShowMap map;
    FakeClock clock;
    NoProbe probe;
    // A dialog to try: make builds a new one that the caller owns, and focus prepares it and
    // returns the child window that the key is typed into.
    struct Case {
        const char* dialog;
        std::function<wxDialog*()> make;
        std::function<wxWindow*(wxDialog&)> focus;
        bool newLines = false;  // a multi-line text: Return and Enter are new lines there
    };
    // Some of these functions capture map, clock and probe by reference, so those are declared
    // first and outlive every dialog made here.
    const Case cases[] = {
        {"DMX start address, its number",
         [] { return new CDeviceSetupDlg(nullptr, DeviceSetupMode::DmxStartAddress, 1); },
         [](wxDialog& d) -> wxWindow* { return dynamic_cast<CDeviceSetupDlg&>(d).Number()->Edit(); }},
        {"Device Selection, its instance name",
         [this] { return new CDeviceSelectionDlg(nullptr, prompts, true, {}); },
         [](wxDialog& d) -> wxWindow* {
             auto& selection = dynamic_cast<CDeviceSelectionDlg&>(d);
             // ChangeValue sets the text without sending a text event, which SetValue would do.
             selection.NameEdit()->ChangeValue("Pins");
             return selection.NameEdit();
         }},
        {"Device Selection, its device list",
         [this] { return new CDeviceSelectionDlg(nullptr, prompts, true, {}); },
         [](wxDialog& d) -> wxWindow* {
             auto& selection = dynamic_cast<CDeviceSelectionDlg&>(d);
             // The key goes to the list in this case, but OK applies to the whole dialog, so the
             // name is filled in here too.
             selection.NameEdit()->ChangeValue("Pins");
             return selection.Devices();
         }},
        {"DMX Value, its start",
         [] { return new CDmxValueDialog(nullptr, DmxValue{}); },
         [](wxDialog& d) -> wxWindow* { return dynamic_cast<CDmxValueDialog&>(d).Start()->Edit(); }},
        {"Sound Card DAC Configuration, its card choice",
         [] { return new CSoundCardConfigDlg(nullptr, {{L"Stereo", 2}}); },
         [](wxDialog& d) -> wxWindow* { return d.FindWindow(CSoundCardConfigDlg::kCardId); }},
        {"Hardware Configuration, its device list",
         [this] { return new CHardwareConfigDlg(nullptr, prompts, Options()); },
         [](wxDialog& d) -> wxWindow* {
             auto& hardware = dynamic_cast<CHardwareConfigDlg&>(d);
             wxListCtrl* devices = hardware.Devices();
             const long row = hardware.DeviceRow(HardwareGroup::Projector, 0);
             // The row is made selected and current, as after a user's pick. A list control can
             // treat Return as activating its current item, and the dialog must still end with OK
             // in that state.
             devices->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
             return devices;
         }},
        {"Projector Settings, its Min. PPS",
         [&] { return new CProjectorSettingsDlg(nullptr, prompts, clock, TestFrameFolders{dir / "frames", dir / "user"}); },
         [](wxDialog& d) -> wxWindow* {
             return dynamic_cast<CNumUpDown*>(d.FindWindow(CProjectorSettingsDlg::kMinPpsId))->Edit();
         }},
        {"Device Assignments, its device list",
         [&] {
             return new CDeviceAssignmentsDlg(nullptr, prompts, map, L"0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0",
                                              {L"Main Projector"}, {}, {});
         },
         [](wxDialog& d) -> wxWindow* {
             auto& assignments = dynamic_cast<CDeviceAssignmentsDlg&>(d);
             wxListCtrl* list = assignments.DocumentList();
             // As in Hardware Configuration, the list gets a current row first, so that Return
             // meets a list with something to activate.
             list->SetItemState(assignments.DocumentRow(0), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
             return list;
         }},
        {"New Project, its comments",
         [&] { return new CNewProjectDlg(nullptr, prompts, probe); },
         [](wxDialog& d) -> wxWindow* { return d.FindWindow(CNewProjectDlg::kCommentsId); }, true},
    };
    // Nine cases with three keys make 27 rounds, each with a fresh dialog, so nothing typed or
    // picked in one round can influence the next.
    for (const Case& c : cases) {
        for (const Key& key : kKeys) {
            SCOPED_TRACE(std::string(c.dialog) + ": " + key.name);
            std::unique_ptr<wxDialog> dialog(c.make());
            // The preparation runs before the dialog is shown. The returned window belongs to the
            // dialog and is valid only until the end of this round.
            wxWindow* focus = c.focus(*dialog);
            ASSERT_NE(focus, nullptr);
            const int ended = ShowModalWhile(*dialog, [&] {
                ASSERT_TRUE(FocusWithPointer(*focus));
                TypeKey(key.code);
                // In a multi-line text Return and the keypad's Enter have to add one line break
                // and leave the dialog open. Escape is typed afterwards, as otherwise nothing
                // would end the modal loop.
                if (c.newLines && key.ends == wxID_OK) {
                    auto& text = dynamic_cast<wxTextCtrl&>(*focus);
                    EXPECT_TRUE(Pump([&] { return text.GetValue() == "\n"; })) << "no new line";
                    EXPECT_TRUE(dialog->IsModal()) << "the dialog ends";
                    TypeKey(WXK_ESCAPE);
                }
                EXPECT_TRUE(WaitForEnd(*dialog)) << "the dialog stays open";
            });
            // For the multi-line text all three keys finish with Cancel: Escape directly, the
            // other two through the Escape typed after them.
            EXPECT_EQ(ended, c.newLines ? wxID_CANCEL : key.ends);
            // A dialog that ended as expected must not have put up a message on the way. The first
            // message is read only when the check fails, and then there is at least one.
            EXPECT_TRUE(prompts.messages.empty()) << WideToUtf8(prompts.messages.front().text);
        }
    }
}

}  // namespace
