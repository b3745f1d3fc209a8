/*
 * Drives the hardware dialogs as real wxWidgets windows and checks three things: what the controls
 * show, what the in-memory configuration holds and what reaches the configuration file. The base
 * fixture registers a fake driver family and writes a one-device DMX catalogue to a temporary
 * folder, then hands the dialogs a FakePrompts in place of real message boxes, file choosers and
 * modal children. A test must set prompts.onModal before the call that opens a child dialog,
 * because the callback plays the user inside that call. Results are read back from list cells, the
 * dialog's Model(), the recorded prompts or the fake driver's call log. Dialogs made with new end
 * with Destroy(), those on the stack with their scope.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/KorvantelApp.h"
#include "core/AppConfiguration.h"
#include "core/DmxCatalog.h"
#include "core/IldaFile.h"
#include "core/TtlDeviceType.h"
#include "hardware/ui/DmxDeviceBuilder.h"
#include "hardware/ui/HardwareConfigDlg.h"
#include "hardware/ui/ProjectorSettingsDlg.h"
#include "hardware/ui/ProjectorSettingsTabs.h"
#include "hardware/ui/SoundCardConfigDlg.h"
#include "hardware/ui/TestFramesDlg.h"
#include "output/DriverManagerRegistry.h"
#include "platform/Text.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/GtkComplaints.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/CustomControls.h"
#include "ui/DeviceDialogs.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = FakeDriverCall::Kind;

// Valid only while a test runs: current_test_info() is null outside one, so this must not be
// called from a static initialiser.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Columns count from 0. In the controller list 0 is the family name and 1 the instance number; in
// the device list 1 is the assigned controller or "Not Assigned".
std::wstring Cell(wxListCtrl* list, long row, int column) { return list->GetItemText(row, column).ToStdWstring(); }

// Types into a number control as a user would: the edit's text changes, then the entry ends
// (Return, or leaving the box).
void Type(CNumUpDown* number, const wxString& text)
{
    number->Edit()->SetValue(text);
    number->EndEntry();
}

// A configuration file in the test's data folder with what the test puts in it.
class HardwareDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Load comes before anything that touches the configuration, and TearDown pairs it with
        // Unload.
        shellconfig::Load();
        // The app gets a pointer to a member of this fixture object, so each test has to set it
        // anew.
        TestApp().SetPrompts(&prompts);
        // The test's name goes into the family name so that families registered by different tests
        // in one process do not collide. The family gets two devices, which Detect turns into two
        // projector controllers.
        const std::wstring suffix = Utf8ToWide(TestName());
        fake = &RegisterFakeDriverFamily(L"Fake." + suffix, 2);
        // Only the built-in folder is filled below; the user catalogue starts out with nothing in
        // it.
        folders = {dir / "builtin", dir / "user"};
        DmxDeviceDef eight;
        eight.id = L"eight";
        eight.name = L"Wash";
        eight.company = L"Acme";
        // The channel count matters beyond the fixture: the DMX drop test expects it in its
        // message, and the builder test expects eight channel rows.
        eight.channels.resize(8);
        WriteDmxDeviceDefToFolder(eight, folders.builtIn);
        // The catalogue maps company and name to an id, and the id leads to the definition file.
        // The id here must match the one written above, or the device would be listed but not
        // loadable.
        SaveDmxCatalog({{L"Acme", {{L"Wash", L"eight"}}}}, PathToWide(folders.builtIn / "korvantel.cat"));
    }
    void TearDown() override { shellconfig::Unload(); }

    // Tests take the absence of this file as proof that nothing was saved, so SetUp must not write
    // it.
    fs::path ConfigFile() const { return PathFromWide(shellconfig::ConfigurationFilePath()); }

    // Built afresh for each dialog, so a test can replace one entry without touching the others.
    // The tests find this family's controllers in the Projector, Ttl and Dmx groups alike.
    HardwareDialogOptions Options() const
    {
        HardwareDialogOptions options;
        options.families = {{fake->familyName, true, true, true}};
        // One output with eight channels and one with two, so the sound card dialog has one to
        // offer and one to leave out.
        options.audioOutputs = [] { return std::vector<AudioOutputInfo>{{L"Surround", 8}, {L"Stereo", 2}}; };
        options.dmxFolders = folders;
        return options;
    }

    // Shared by every dialog of a test, so messages pile up from step to step; a test looks at
    // back() or clears the list before it counts.
    FakePrompts prompts;
    // Not owned: it points at the family the registration returned by reference, and is set before
    // any test body runs.
    CFakeDriverManager* fake = nullptr;
    TempDir dir;
    DmxFolders folders;
};

// Follows one projector from Detect through naming and dropping to the saved file, then opens a
// driver with what was stored.
TEST_F(HardwareDialogs, AProjectorIsDefinedAssignedAndSavedOnOk)
{
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    // No controller is selected yet. The sound card button appears only for a sound card row, and
    // Remove needs a selected row.
    EXPECT_FALSE(dialog->SoundCardButton()->IsShown());
    EXPECT_FALSE(dialog->RemoveButton()->IsEnabled());
    dialog->OnDetect();
    ASSERT_EQ(dialog->Model().projectorControllers.size(), 2u);
    // The list holds the controllers of all groups, so a group and an index within it have to be
    // translated to a list row.
    const long dac = dialog->ControllerRow(HardwareGroup::Projector, 0);
    EXPECT_EQ(Cell(dialog->Controllers(), dac, 0), fake->familyName);
    EXPECT_EQ(Cell(dialog->Controllers(), dac, 1), L"1") << "stored with the number the driver opens by";

    // Add Projector: a taken or blank name keeps the prompt open.
    std::vector<std::wstring> typed{L"   ", L" Main "};
    // Plays the user: the blank name is refused with one message, then " Main " is accepted and
    // trimmed to "Main". FAIL is reached only if both are refused. The reference cast throws if
    // some other dialog opens.
    prompts.onModal = [&](wxDialog& d) {
        auto& name = dynamic_cast<CProjectorNameDlg&>(d);
        EXPECT_EQ(name.Caption()->GetLabel(), "Enter a unique name for your laser projector.");
        for (const std::wstring& text : typed) {
            name.NameEdit()->SetValue(text);
            if (name.TryAccept()) return;
        }
        FAIL();
    };
    dialog->OnAddProjector();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Enter a unique name for your laser projector.");
    ASSERT_EQ(dialog->Model().ProjectorNames(), std::vector<std::wstring>{L"Main"});
    const long row = dialog->DeviceRow(HardwareGroup::Projector, 0);
    EXPECT_EQ(Cell(dialog->Devices(), row, 1), L"Not Assigned");
    // Red marks a device without a controller; the check after the drop expects the colour to be
    // gone.
    EXPECT_EQ(dialog->Devices()->GetItemTextColour(row), *wxRED);

    // A DAC controller may not go onto a DMX device row; onto the projector it may.
    EXPECT_FALSE(dialog->CanDrop(dialog->ControllerRow(HardwareGroup::Dmx, 0), row));
    // The drop names the family and its instance: index 0 in the group is instance 1, hence the "
    // 1" at the end of the cell.
    dialog->DropController(dac, row);
    EXPECT_EQ(Cell(dialog->Devices(), row, 1), fake->familyName + L" 1");
    EXPECT_NE(dialog->Devices()->GetItemTextColour(row), *wxRED);

    dialog->SaveAndClose();
    // Read back from the file into a separate object, so the checks below cover what is on disk
    // and not what is in memory.
    const auto saved = CAppConfiguration::Load(PathToWide(ConfigFile()));
    ASSERT_EQ(saved->ProjectorConfigs.size(), 1u);
    ASSERT_TRUE(saved->ProjectorConfigs[0].Controller);
    EXPECT_EQ(saved->ProjectorConfigs[0].Controller->instanceNumber, 1);
    // Both detected controllers are saved, although only one is assigned to a projector.
    EXPECT_EQ(saved->ProjectorControllers.size(), 2u);
    dialog->Destroy();

    // The stored controller opens the first device.
    DriverLease lease = OpenDeviceDriver(saved->ProjectorConfigs[0].Controller->name, 1, L"");
    ASSERT_TRUE(lease);
    // Instance numbers count from 1 and the fake's device ids from 0, so instance 1 must lead to
    // "fake-0".
    EXPECT_EQ(lease.Driver()->deviceId, L"fake-0");
}

// Detect tells the user when no family has a controller to offer; a Detect that finds the
// controllers already listed says nothing.
TEST_F(HardwareDialogs, DetectSaysWhenNoControllerWasFound)
{
    // The message count is for one press of Detect; each case presses twice, so the check below
    // doubles it.
    struct Case {
        const char* name;
        int32_t devices;
        size_t messagesPerDetect;
    };
    const Case cases[] = {{"nothing connected", 0, 1}, {"two DACs", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompts object outlives the loop's dialogs, so the messages of the case before have
        // to go before this one is counted.
        prompts.messages.clear();
        // Each case needs its own number of devices, so the fixture's family with its two devices
        // cannot be used here.
        CFakeDriverManager& family = RegisterFakeDriverFamily(L"Fake.Detect." + Utf8ToWide(c.name), c.devices);
        HardwareDialogOptions options = Options();
        options.families = {{family.familyName, true, true, true}};
        auto* dialog = new CHardwareConfigDlg(nullptr, prompts, options);
        // The button is found by its id and sent a real click event, so the test also covers the
        // binding between button and handler, which a direct OnDetect call would skip.
        auto* detect = dynamic_cast<wxButton*>(dialog->FindWindow(CHardwareConfigDlg::kDetectId));
        ASSERT_NE(detect, nullptr);
        // The second press finds controllers that are already listed: with two DACs the model must
        // still hold 2, not 4, and no message may appear.
        for (int press = 0; press < 2; ++press) {
            wxCommandEvent click(wxEVT_BUTTON, CHardwareConfigDlg::kDetectId);
            click.SetEventObject(detect);
            detect->ProcessWindowEvent(click);
        }
        EXPECT_EQ(dialog->Model().projectorControllers.size(), size_t(c.devices));
        ASSERT_EQ(prompts.messages.size(), c.messagesPerDetect * 2);
        for (const ShownMessage& message : prompts.messages) {
            EXPECT_EQ(message.text, L"No controllers were found.");
            EXPECT_EQ(message.caption, L"Korvantel Laser Show");
            EXPECT_EQ(message.icon, MessageIcon::Information);
        }
        dialog->Destroy();
    }
}

// No column of the two lists is narrower than its header's text and the margins the header
// draws on both sides of it (a clipped header read "Numbe").
TEST_F(HardwareDialogs, EveryColumnShowsItsWholeHeader)
{
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    dialog->Show();
    // Runs the event loop until the window is on screen, for a minute at most; the widths and the
    // screenshot are taken from a window that has been laid out.
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }, std::chrono::seconds(60)));
    SaveScreenshot(*dialog, "hardware-configuration");
    for (wxListCtrl* list : {dialog->Controllers(), dialog->Devices()}) {
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem header;
            // The mask tells GetColumn which fields to fill; without it the header text would stay
            // empty and the width check would prove nothing.
            header.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, header);
            constexpr int kHeaderMargins = 2 * 5;  // the header's label margin on each side
            // Worked example: a header text 40 pixels wide needs a column of at least 50.
            EXPECT_GE(list->GetColumnWidth(column), list->GetTextExtent(header.GetText()).x + kHeaderMargins) << header.GetText();
        }
    }
    dialog->Destroy();
}

// The added projector and the detected controllers live in the dialog's own model until
// SaveAndClose. Destroying the dialog without that call must leave the shared configuration and
// the disk as they were.
TEST_F(HardwareDialogs, CancelChangesNothingInMemoryOrOnDisk)
{
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    dialog->Model().AddProjector(L"X");
    dialog->OnDetect();
    dialog->Destroy();
    EXPECT_FALSE(fs::exists(ConfigFile()));
    EXPECT_TRUE(CAppConfiguration::Instance()->ProjectorConfigs.empty());
    EXPECT_TRUE(CAppConfiguration::Instance()->ProjectorControllers.empty());
}

TEST_F(HardwareDialogs, DmxDropsAskForTheStartAndCatchBadDefinitions)
{
    // Put in place before the dialog is created, so that it starts with both devices. No folder
    // has a definition for the id "missing", which makes the second device the broken one.
    CAppConfiguration::Edit([](CAppConfiguration& c) {
        CDmxDeviceConfiguration wash;
        wash.id = L"eight";
        wash.instanceName = L"Wash";
        CDmxDeviceConfiguration broken;
        broken.id = L"missing";
        broken.instanceName = L"Broken";
        c.DmxDeviceConfigs = {wash, broken};
    });
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    dialog->OnDetect();
    const long controller = dialog->ControllerRow(HardwareGroup::Dmx, 0);
    const long wash = dialog->DeviceRow(HardwareGroup::Dmx, 0);

    // Captured by reference below, so one callback serves several drops and each drop only changes
    // this text.
    std::wstring start;
    prompts.onModal = [&](wxDialog& d) {
        auto& setup = dynamic_cast<CDeviceSetupDlg&>(d);
        EXPECT_EQ(setup.GetTitle(), "DMX Settings");
        // The prompt is expected to offer 1 whenever it opens, not the address that was tried or
        // stored before.
        EXPECT_EQ(setup.Number()->Edit()->GetValue(), "1");
        setup.Number()->Edit()->SetValue(start);
        setup.TryAccept();
    };
    start = L"600";  // clamped to 512: too high for eight channels
    dialog->DropController(controller, wash);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"The DMX device has 8 channels so the maximum start address is 504.");
    EXPECT_EQ(Cell(dialog->Devices(), wash, 1), L"Not Assigned");

    start = L"504";
    dialog->DropController(controller, wash);
    EXPECT_EQ(Cell(dialog->Devices(), wash, 1), fake->familyName + L" 1.504");

    // Cancel of the prompt changes nothing.
    prompts.modalResult = wxID_CANCEL;
    // Had the 5 been taken in spite of the cancel, the cell would end in "1.5" instead of "1.504".
    start = L"5";
    dialog->DropController(controller, wash);
    EXPECT_EQ(Cell(dialog->Devices(), wash, 1), fake->familyName + L" 1.504");

    // A definition that cannot be found: the error, nothing asked, nothing changed.
    prompts.modalTitles.clear();
    dialog->DropController(controller, dialog->DeviceRow(HardwareGroup::Dmx, 1));
    EXPECT_EQ(prompts.messages.back().text, L"Unable to load DMX file.");
    // No title recorded means no prompt was opened: the definition has to be loaded before the
    // user is asked for an address.
    EXPECT_TRUE(prompts.modalTitles.empty());
    EXPECT_FALSE(dialog->Model().IsAssigned({HardwareGroup::Dmx, 1}));
    dialog->Destroy();
}

TEST_F(HardwareDialogs, TtlAndDmxDevicesAreAddedThroughTheSelectionDialog)
{
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    prompts.onModal = [&](wxDialog& d) {
        auto& select = dynamic_cast<CDeviceSelectionDlg&>(d);
        // There are device types to choose from, so OK is enabled before a name is typed; the name
        // is checked only on accepting.
        EXPECT_TRUE(select.OkButton()->IsEnabled());
        select.NameEdit()->SetValue(L"  Wheel ");
        EXPECT_TRUE(select.TryAccept());
    };
    dialog->OnAddTtlDevice();
    ASSERT_EQ(dialog->Model().ttlDevices.size(), 1u);
    EXPECT_EQ(dialog->Model().ttlDevices[0].instanceName, L"Wheel");
    // The callback picks no type, so the first one in the list must be the preselected one.
    EXPECT_EQ(dialog->Model().ttlDevices[0].id, (*CreateTtlDeviceTypes())[0].id);

    prompts.onModal = [&](wxDialog& d) {
        auto& select = dynamic_cast<CDeviceSelectionDlg&>(d);
        // Both entries come from the fixture's catalogue. Neither is selected by hand, so the
        // first company and its first device are what gets added.
        EXPECT_EQ(select.Company()->GetString(0), "Acme");
        EXPECT_EQ(select.Devices()->GetString(0), "Wash");
        select.NameEdit()->SetValue(L"Wash left");
        EXPECT_TRUE(select.TryAccept());
    };
    dialog->OnAddDmxDevice();
    EXPECT_EQ(dialog->Model().dmxDevices.at(0).id, L"eight");

    // A TTL controller dropped on the wheel asks for its first pin.
    dialog->OnDetect();
    prompts.onModal = [&](wxDialog& d) {
        auto& setup = dynamic_cast<CDeviceSetupDlg&>(d);
        EXPECT_EQ(setup.Number()->Edit()->GetValue(), "") << "the first pin starts empty";
        setup.Number()->Edit()->SetValue("20");
        setup.TryAccept();
    };
    // Index 1 is the second controller, shown as 2, and the typed 20 is clamped to pin 15, so the
    // cell ends in "2.15".
    dialog->DropController(dialog->ControllerRow(HardwareGroup::Ttl, 1), dialog->DeviceRow(HardwareGroup::Ttl, 0));
    EXPECT_EQ(Cell(dialog->Devices(), dialog->DeviceRow(HardwareGroup::Ttl, 0), 1), fake->familyName + L" 2.15");

    // Removing the controller unassigns the device; removing the device removes it.
    dialog->Controllers()->SetItemState(dialog->ControllerRow(HardwareGroup::Ttl, 1), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Remove was disabled with nothing selected; selecting the row through the list is what
    // enables it.
    EXPECT_TRUE(dialog->RemoveButton()->IsEnabled());
    dialog->OnRemoveController();
    EXPECT_FALSE(dialog->Model().IsAssigned({HardwareGroup::Ttl, 0}));
    dialog->Devices()->SetItemState(dialog->DeviceRow(HardwareGroup::Ttl, 0), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialog->OnRemoveDevice();
    EXPECT_TRUE(dialog->Model().ttlDevices.empty());
    dialog->Destroy();
}

TEST_F(HardwareDialogs, TheSoundCardDialogMapsChannelsAndOkWithoutCardsKeepsThem)
{
    // The sound card controller is written straight into the configuration, since the options list
    // only the fake family for Detect to find.
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.ProjectorControllers.emplace_back(L"SoundCard", L"", 1); });
    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, Options());
    dialog->Controllers()->SetItemState(dialog->ControllerRow(HardwareGroup::Projector, 0), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(dialog->SoundCardButton()->IsShown());
    prompts.onModal = [&](wxDialog& d) {
        auto& sound = dynamic_cast<CSoundCardConfigDlg&>(d);
        // A failed ASSERT returns from this callback only; the test body goes on after the dialog
        // call.
        ASSERT_EQ(sound.Card()->GetCount(), 1u) << "stereo outputs are no DAC";
        EXPECT_EQ(sound.Channel(SoundSignal::X)->GetCount(), 8u);
        sound.Channel(SoundSignal::Red)->SetSelection(1);
        // SetSelection raises no event in wxWidgets, so the handler is called by hand. With red
        // moved to channel 1, Y must end up on 2, so the two signals do not share a channel.
        sound.OnSelChangeChannel(SoundSignal::Red);
        EXPECT_EQ(sound.Channel(SoundSignal::Y)->GetSelection(), 2);
        sound.Inverted(0)->SetValue(false);
        sound.TryAccept();
    };
    dialog->OnConfigureSoundCard();
    // A copy, so the checks do not depend on any configuration published later.
    const SoundCardConfig config = CAppConfiguration::Instance()->soundCardConfig;
    EXPECT_EQ(config.r, 1);
    EXPECT_EQ(config.y, 2);
    EXPECT_EQ(config.CardName, L"Surround");
    EXPECT_FALSE(config.invertedRed);
    EXPECT_FALSE(fs::exists(ConfigFile())) << "written by the next save only";
    dialog->Destroy();

    // With only a stereo output the card list is empty. Accepting must still succeed and must
    // leave the stored card name and channels alone instead of overwriting them with nothing.
    CSoundCardConfigDlg none(nullptr, {{L"Stereo", 2}});
    EXPECT_EQ(none.Card()->GetCount(), 0u);
    EXPECT_TRUE(none.TryAccept());
    EXPECT_EQ(CAppConfiguration::Instance()->soundCardConfig.CardName, L"Surround");
    EXPECT_EQ(CAppConfiguration::Instance()->soundCardConfig.r, 1);
}

TEST_F(HardwareDialogs, DeviceSetupClampsWhatIsTyped)
{
    struct Case {
        DeviceSetupMode mode;
        const char* typed;
        int32_t value;
    };
    // Pins are held to 0 through 15 and start addresses to 1 through 512. A fraction is cut, so
    // 7.9 gives 7; an empty first pin gives 0, and text that is no number gives a pin count of 1.
    const Case cases[] = {{DeviceSetupMode::FirstPin, "", 0},         {DeviceSetupMode::FirstPin, "20", 15},
                          {DeviceSetupMode::FirstPin, "-3", 0},       {DeviceSetupMode::FirstPin, "7.9", 7},
                          {DeviceSetupMode::DmxStartAddress, "600", 512}, {DeviceSetupMode::DmxStartAddress, "0", 1},
                          {DeviceSetupMode::PinCount, "abc", 1}};
    for (const Case& c : cases) {
        // 99 is none of the expected results, so a value that was never written back cannot pass
        // for a clamped one.
        CDeviceSetupDlg setup(nullptr, c.mode, 99);
        setup.Number()->Edit()->SetValue(c.typed);
        EXPECT_EQ(setup.Value(), 99) << "unchanged until OK";
        setup.TryAccept();
        EXPECT_EQ(setup.Value(), c.value) << c.typed;
    }
    // Neither folder exists, which counts as an empty catalogue and not as an error: both lists
    // stay empty and OK is disabled.
    CDeviceSelectionDlg empty(nullptr, prompts, false, {}, DmxFolders{dir / "none", dir / "none2"});
    EXPECT_EQ(empty.Company()->GetCount(), 0u);
    EXPECT_EQ(empty.Devices()->GetCount(), 0u);
    EXPECT_FALSE(empty.OkButton()->IsEnabled());

    // In the TTL form the company choice is disabled. The list passed in holds the names already
    // taken, against which the typed name is compared.
    CDeviceSelectionDlg ttl(nullptr, prompts, true, {L"Wheel"});
    EXPECT_FALSE(ttl.Company()->IsEnabled());
    ttl.NameEdit()->SetValue(L"Wheel");
    EXPECT_FALSE(ttl.TryAccept());
    EXPECT_EQ(prompts.messages.back().text, L"Enter a unique name for the device.");
    EXPECT_EQ(prompts.messages.back().caption, L"Device Name");
    ttl.NameEdit()->SetValue(L"wheel");
    EXPECT_TRUE(ttl.TryAccept()) << "letter case makes another name";
}

// Writes an ILDA file with one frame of three white points. The parent folders are created first
// because callers name folders that do not exist yet.
void WriteSquare(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    CIldaFileWriter writer(PathToWide(path), 5, 1);
    LaserFrame frame;
    // The flag is a field of its own, so filling in the points does not clear it.
    frame.isEmpty = false;
    frame.points = {{-5000, -5000, 0, 0xFFFFFF}, {5000, -5000, 0, 0xFFFFFF}, {5000, 5000, 0, 0xFFFFFF}};
    writer.WriteFrame(frame);
    // Closed before returning, because the tests open or copy the file straight afterwards.
    writer.Close();
}

// Adds two projectors stored against their alphabetical order: index 0 is "Second" without a
// controller, index 1 is "First" with the fake one. The dialog sorts by name, so list index and
// configuration index differ, and the tests read "First" from ProjectorConfigs[1].
class ProjectorSettingsDialog : public HardwareDialogs {
protected:
    void SetUp() override
    {
        // Must run first: it registers the fake family and loads the configuration that the lines
        // below change.
        HardwareDialogs::SetUp();
        // A device that does not repeat a frame by itself makes the dialog send it again, which
        // the tick check counts.
        fake->repeatsFrame = false;
        CAppConfiguration::Edit([this](CAppConfiguration& c) {
            CProjectorConfiguration second;
            second.Name = L"Second";
            CProjectorConfiguration first;
            first.Name = L"First";
            first.MaxPPS = 20000;
            // Above the limit of 50 on purpose, so that the tests can see the value being clamped.
            first.BlankAfterBlank = 80;
            first.Controller = std::make_unique<CProjectorController>(fake->familyName, L"", 1);
            // Moved, since each configuration owns its controller through a unique_ptr and cannot
            // simply be copied from a local.
            c.ProjectorConfigs.push_back(std::move(second));
            c.ProjectorConfigs.push_back(std::move(first));
        });
        frames.program = dir / "program" / "TestFrames";
        frames.user = dir / "user" / "TestFrames";
        // One frame in each folder, which with "(None)" makes the three list entries the test
        // expects.
        WriteSquare(frames.program / "square.ild");
        WriteSquare(frames.user / "gone.ild");
    }

    TestFrameFolders frames;
    // Time moves only when a test advances it, so the resend interval can be checked without
    // waiting.
    FakeClock clock;
};

// Walks through a whole session: open, pick a frame, change rates, let time pass, change a page,
// cancel. The driver's log shows what went out, and the configuration shows what was published and
// then taken back.
TEST_F(ProjectorSettingsDialog, TheTestFrameGoesOutLiveAndEndsDark)
{
    auto* dialog = new CProjectorSettingsDlg(nullptr, prompts, clock, frames);
    EXPECT_EQ(dialog->Projectors()->GetStringSelection(), "First") << "the name that sorts first";
    EXPECT_EQ(dialog->ControllerPane()->GetLabel(), "Controller [" + fake->familyName + "]");
    EXPECT_EQ(dialog->ReadinessPane()->GetLabel(), "Ready");
    EXPECT_EQ(dialog->Current()->BlankAfterBlank, 50) << "clamped as soon as it is shown";
    ASSERT_EQ(dialog->TestFrames()->GetCount(), 3u);
    EXPECT_EQ(dialog->TestFrames()->GetString(0), "(None)");
    // The outlines are switched on in the shared configuration while the dialog is open; after the
    // cancel they must be off again.
    for (const bool outline : {true}) EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].ShowBlindSpotOutlines, outline);

    // A file that went away since the list was filled: the message, the old selection stays.
    fs::remove(frames.user / "gone.ild");
    // Index 2 is the user folder's frame, listed after the program's "square.ild" at index 1.
    dialog->TestFrames()->SetSelection(2);
    dialog->OnSelChangeTestFrame();
    ASSERT_EQ(prompts.messages.size(), 1u);
    // rfind with position 0 matches only at the very start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to load file:  ", 0), 0u);
    EXPECT_EQ(dialog->TestFrames()->GetSelection(), 0);
    EXPECT_EQ(fake->log.Count(Kind::Frame), 0u);

    dialog->TestFrames()->SetSelection(1);
    dialog->OnSelChangeTestFrame();
    ASSERT_EQ(fake->log.Count(Kind::Frame), 1u);
    // The frame goes out at the projector's own MaxPPS, set to 20000 in SetUp.
    EXPECT_EQ(fake->log.Calls(Kind::Frame)[0].pointRate, 20000);

    // 70000 is held to 60000, and the frame goes out again at the new rate at once.
    Type(dialog->MaxPps(), "70000");
    EXPECT_EQ(dialog->Current()->MaxPPS, 60000);
    EXPECT_EQ(fake->log.Calls(Kind::Frame).back().pointRate, 60000);
    Type(dialog->MinPps(), "65000");
    EXPECT_EQ(dialog->Current()->MinPPS, 60000);
    // The minimum may not exceed the maximum: lowering the maximum to 5000 pulls the minimum from
    // 60000 down with it, in the settings and in the visible field.
    Type(dialog->MaxPps(), "5000");
    EXPECT_EQ(dialog->Current()->MinPPS, 5000);
    EXPECT_EQ(dialog->MinPps()->Edit()->GetValue(), "5000");

    // Every 50 ms of the clock, the device that does not repeat gets it again.
    const size_t before = fake->log.Count(Kind::Frame);
    // Ten steps of 10 ms make 100 ms, which at one resend per 50 ms gives exactly two more frames.
    for (int i = 0; i < 10; ++i) {
        clock.Advance(10ms);
        dialog->OnTick();
    }
    EXPECT_EQ(fake->log.Count(Kind::Frame), before + 2);

    // A setting page's change goes out at once, and is published as a new snapshot.
    auto* rotation = dialog->SizePage()->Rotation();
    // Setting the slider from code raises no event, so the page's handler is called by hand
    // afterwards.
    rotation->SetValue(100);
    dialog->SizePage()->OnRotation();
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].GetRotationAngle(), 100);
    // Two frames came from the ticks above and one from the rotation.
    EXPECT_EQ(fake->log.Count(Kind::Frame), before + 3);

    dialog->CancelAndClose();
    const auto calls = fake->log.Calls();
    // Counted from the end, since the frames before vary in number. The order matters: the output
    // is blanked and ended dark before the device is stopped.
    EXPECT_EQ(calls[calls.size() - 3].kind, Kind::Blank);
    EXPECT_EQ(calls[calls.size() - 2].kind, Kind::EndDark);
    EXPECT_EQ(calls.back().kind, Kind::Stop);
    // Fetched after the cancel: changes were published while the dialog was open, so Cancel has to
    // publish the old values again, not merely drop its own copy.
    const auto after = CAppConfiguration::Instance();
    EXPECT_EQ(after->ProjectorConfigs[1].MaxPPS, 20000) << "Cancel restores the settings";
    EXPECT_EQ(after->ProjectorConfigs[1].GetRotationAngle(), 0);
    EXPECT_FALSE(after->ProjectorConfigs[1].ShowBlindSpotOutlines);
    EXPECT_FALSE(fs::exists(ConfigFile())) << "and writes nothing";
    dialog->Destroy();
}

// Every number field gets the room GTK needs, on every page, however the dialog is sized.
TEST_F(ProjectorSettingsDialog, LayingOutThePagesRaisesNoToolkitComplaint)
{
    // Set up before the dialog, so that complaints raised while it is being built count too.
    GtkComplaints complaints;
    auto* dialog = new CProjectorSettingsDlg(nullptr, prompts, clock, frames);
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }, std::chrono::seconds(60)));
    for (size_t page = 0; page < dialog->Tabs()->GetPageCount(); ++page) {
        // ChangeSelection switches the page without sending page change events; the wait below
        // makes sure the page has really come up before the next one is chosen.
        dialog->Tabs()->ChangeSelection(page);
        ASSERT_TRUE(PumpUntil([&] { return dialog->Tabs()->GetPage(page)->IsShownOnScreen(); }, std::chrono::seconds(60)));
        PumpPending();
    }
    // From the smallest allowed size to a large one and back to the preferred one, so that fields
    // are both squeezed and stretched.
    for (const wxSize size : {dialog->GetMinSize(), wxSize(1920, 1080), dialog->GetBestSize()}) {
        dialog->SetSize(size);
        dialog->Layout();
        PumpPending();
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(complaints.messages.empty()) << complaints.messages.size() << " complaints, the first: " << complaints.messages.front();
    dialog->CancelAndClose();
    dialog->Destroy();
}

TEST_F(ProjectorSettingsDialog, OkSavesTheEditedProjectors)
{
    auto* dialog = new CProjectorSettingsDlg(nullptr, prompts, clock, frames);
    // Index 1 of the sorted list is "Second", which is ProjectorConfigs[0] in the saved file.
    dialog->Projectors()->SetSelection(1);
    dialog->OnSelChangeProjector();
    EXPECT_EQ(dialog->ControllerPane()->GetLabel(), "No Controller");
    EXPECT_EQ(dialog->ControllerPane()->GetForegroundColour(), *wxRED);
    CBlindSpotsTab* spots = dialog->BlindSpotsPage();
    spots->OnAdd();
    spots->OnAdd();
    // Blind spots are numbered from 1, so the entry at index 1 is the second one.
    EXPECT_EQ(spots->List()->GetString(1), "Blind Spot #2");
    spots->EnableBox()->SetValue(true);
    spots->OnEnable();
    dialog->SaveAndClose();
    dialog->Destroy();
    const auto saved = CAppConfiguration::Load(PathToWide(ConfigFile()));
    ASSERT_EQ(saved->ProjectorConfigs.size(), 2u);
    EXPECT_EQ(saved->ProjectorConfigs[0].BlindSpots.size(), 2u);
    EXPECT_TRUE(saved->ProjectorConfigs[0].BlindSpotsEnabled);
    // The dialog opened on "First", and showing it was enough to clamp 80 to 50; OK saves that
    // value although nobody edited it.
    EXPECT_EQ(saved->ProjectorConfigs[1].BlankAfterBlank, 50);
}

TEST_F(HardwareDialogs, TestFramesAreCopiedIntoTheCollectionAndDeleted)
{
    WriteSquare(dir / "source" / "grid.ild");
    const fs::path collection = dir / "collection";
    CTestFramesDlg dialog(nullptr, prompts, collection);
    prompts.filesToOpen = {PathToWide(dir / "source" / "grid.ild")};
    dialog.OnAdd();
    // The same file a second time: it must be refused with a message, not copied over or listed
    // twice.
    dialog.OnAdd();
    ASSERT_EQ(dialog.List()->GetCount(), 1u);
    EXPECT_EQ(prompts.messages.back().text, L"The file that you selected already exists within the test frames collection.");
    // A file that cannot be copied is told with the system's reason.
    prompts.filesToOpen = {PathToWide(dir / "source" / "gone.ild")};
    // This source was never written, so the copy fails and the message ends with the system's text
    // for a missing file.
    dialog.OnAdd();
    EXPECT_EQ(prompts.messages.back().text, L"Unable to copy the file to the test frames collection.\r\n\r\nNo such file or directory");
    EXPECT_EQ(prompts.messages.back().icon, MessageIcon::Warning);
    ASSERT_EQ(dialog.List()->GetCount(), 1u);
    dialog.List()->SetSelection(0);
    // The answer given to the delete question: a no must keep the file, a yes must remove it from
    // both disk and list.
    prompts.answer = false;
    dialog.OnDelete();
    EXPECT_TRUE(fs::exists(collection / "grid.ild"));
    prompts.answer = true;
    dialog.OnDelete();
    EXPECT_FALSE(fs::exists(collection / "grid.ild"));
    EXPECT_EQ(dialog.List()->GetCount(), 0u);
    EXPECT_EQ(prompts.questions.back().text, L"Are you sure you want to delete this test frame?");
}

TEST_F(HardwareDialogs, TheBuilderMakesANewDeviceAndAddsItToTheUserCatalog)
{
    CDmxDeviceBuilder builder(nullptr, prompts, folders);
    // The builder opens on the built-in catalogue with its first device shown, the fixture's Wash
    // with eight channels. Editing is not offered there.
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - Korvantel Catalog");
    EXPECT_EQ(builder.Manufacturer()->GetString(0), "Acme");
    EXPECT_EQ(builder.Channels()->GetItemCount(), 8);
    EXPECT_FALSE(builder.IsCommandEnabled(CDmxDeviceBuilder::kEditDevice));

    builder.Command(CDmxDeviceBuilder::kNew);
    EXPECT_TRUE(builder.ModelEdit()->IsShown());
    EXPECT_EQ(builder.Channels()->GetItemCount(), 0);
    prompts.onModal = [](wxDialog& d) { dynamic_cast<CDmxChannelDialog&>(d).NameEdit()->SetValue("Dimmer"); };
    builder.OnAddChannel();
    // A new channel comes with one value whose range ends at 255.
    ASSERT_EQ(builder.Values()->GetItemCount(), 1);
    EXPECT_EQ(Cell(builder.Values(), 0, 1), L"255");
    // 128 and 64 split the first value's range and the second 64 is refused. Rows are sorted by
    // start and each ends one below the next, so row 1 runs from 64 to 127.
    for (const char* start : {"128", "64", "64"}) {
        prompts.onModal = [start](wxDialog& d) { dynamic_cast<CDmxValueDialog&>(d).Start()->Edit()->SetValue(start); };
        builder.OnAddValue();
    }
    EXPECT_EQ(prompts.messages.back().text, L"Unable to add the value.  The start value conflict with an existing value.");
    ASSERT_EQ(builder.Values()->GetItemCount(), 3);
    EXPECT_EQ(Cell(builder.Values(), 1, 0), L"64");
    EXPECT_EQ(Cell(builder.Values(), 1, 1), L"127");

    builder.Manufacturer()->SetValue("Maker");
    builder.ModelEdit()->SetValue("Dimmer Pack");
    // Files cannot be created under /proc/self on Linux, even by root, so the save fails whoever
    // runs the test.
    prompts.fileToSave = L"/proc/self/export.dmx";
    builder.Command(CDmxDeviceBuilder::kSaveDeviceFileAs);
    EXPECT_EQ(prompts.messages.back().text, L"Unable to save catalog.\r\n\r\nUnable to open file.");
    EXPECT_FALSE(builder.IsCommandEnabled(CDmxDeviceBuilder::kAddToUserCatalog)) << "not while editing";
    // Adding to the user catalogue is possible only in view mode, so this command has to come
    // first.
    builder.Command(CDmxDeviceBuilder::kReturnToViewMode);
    builder.Command(CDmxDeviceBuilder::kAddToUserCatalog);
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - User Catalog");
    // Read from the folder and not from the builder, so the checks show that the device was really
    // written.
    const DmxCatalog user = LoadDmxCatalog(DmxCatalogType::User, folders);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].name, L"Maker");
    EXPECT_EQ(user[0].devices[0].name, L"Dimmer Pack");
}

// The title names what the builder shows: the catalogue, the loaded file, or a new device,
// whatever was shown before. The File menu's items are chosen as the menu delivers them.
TEST_F(HardwareDialogs, TheBuilderTitleFollowsCatalogueFileAndNewDevice)
{
    DmxDeviceDef loaded;
    loaded.id = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";
    loaded.name = L"Scanner";
    loaded.company = L"Acme";
    WriteDmxDeviceDefToFolder(loaded, dir / "files");
    // Definition files are named after the device's id, so the path can be put together here.
    const fs::path file = dir / "files" / (WideToUtf8(loaded.id) + ".dmx");

    CDmxDeviceBuilder builder(nullptr, prompts, folders);
    builder.Show();
    // Sends a menu event to the window instead of calling Command, so an item that is not bound to
    // its command would show up.
    auto choose = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&builder);
        builder.ProcessWindowEvent(event);
    };
    prompts.filesToOpen = {PathToWide(file)};
    choose(CDmxDeviceBuilder::kLoadDeviceFile);
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - " + file.filename().string());
    choose(CDmxDeviceBuilder::kNew);
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - Untitled") << "after a loaded file";
    choose(CDmxDeviceBuilder::kLoadUserCatalog);
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - User Catalog");
    choose(CDmxDeviceBuilder::kNew);
    EXPECT_EQ(builder.GetTitle(), "DMX Device Builder - Untitled") << "after a catalogue";
    EXPECT_TRUE(prompts.messages.empty());
}

// A device typed into the builder keeps its model name and company on its way to the user
// catalogue and the exported file, whatever mode the builder is in when the command runs, and
// Device Selection then offers it by its name.
TEST_F(HardwareDialogs, TheBuilderKeepsTheTypedNameAndCompanyOnEveryPathToTheCatalogue)
{
    DmxDeviceDef loaded;
    loaded.id = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";
    loaded.name = L"Old Name";
    loaded.company = L"Old Maker";
    loaded.channels.resize(2);
    WriteDmxDeviceDefToFolder(loaded, dir / "files");

    // Start says where the device comes from and Finish where it goes; together with the view mode
    // switch they make up the paths to test.
    enum class Start { New, LoadedFile };
    enum class Finish { AddToUserCatalog, Export };
    struct Case {
        const char* name;
        Start start;
        bool returnToViewMode;
        Finish finish;
    };
    // No case adds to the catalogue while editing, because that command is disabled then.
    const Case cases[] = {
        {"new, view mode, add", Start::New, true, Finish::AddToUserCatalog},
        {"new, view mode, export", Start::New, true, Finish::Export},
        {"new, editing, export", Start::New, false, Finish::Export},
        {"loaded and edited, view mode, add", Start::LoadedFile, true, Finish::AddToUserCatalog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what an earlier case added; otherwise the last case would find the first one's
        // device still in the catalogue.
        fs::remove_all(folders.user);
        CDmxDeviceBuilder builder(nullptr, prompts, folders);
        builder.Show();
        if (c.start == Start::New) {
            builder.Command(CDmxDeviceBuilder::kNew);
            // A new device has no channels, and the check at the end of the loop expects some in
            // the written definition.
            prompts.onModal = [](wxDialog& d) { dynamic_cast<CDmxChannelDialog&>(d).NameEdit()->SetValue("Dimmer"); };
            builder.OnAddChannel();
        } else {
            // The file holds "Old Name" and "Old Maker", so finding the typed texts later proves
            // that they replaced the loaded ones.
            prompts.filesToOpen = {PathToWide(dir / "files" / (WideToUtf8(loaded.id) + ".dmx"))};
            builder.Command(CDmxDeviceBuilder::kLoadDeviceFile);
            builder.Command(CDmxDeviceBuilder::kEditDevice);
        }
        // Typed as a user types: the controls' own text events.
        builder.Manufacturer()->SetValue("Maker");
        builder.ModelEdit()->SetValue("Dimmer Pack");
        builder.Description()->SetValue("Four channels");
        if (c.returnToViewMode) builder.Command(CDmxDeviceBuilder::kReturnToViewMode);

        DmxDeviceDef written;
        if (c.finish == Finish::AddToUserCatalog) {
            ASSERT_TRUE(builder.IsCommandEnabled(CDmxDeviceBuilder::kAddToUserCatalog));
            builder.Command(CDmxDeviceBuilder::kAddToUserCatalog);
            const DmxCatalog user = LoadDmxCatalog(DmxCatalogType::User, folders);
            ASSERT_EQ(user.size(), 1u);
            EXPECT_EQ(user[0].name, L"Maker");
            ASSERT_EQ(user[0].devices.size(), 1u);
            EXPECT_EQ(user[0].devices[0].name, L"Dimmer Pack");
            // The catalogue entry supplies the id, and the id the path: this reads the definition
            // that the new entry really points to.
            written = ReadDmxDeviceDef(PathToWide(*DmxDeviceDefPath(folders.user, user[0].devices[0].id)));

            // Device Selection lists it by its name under its company.
            CDeviceSelectionDlg select(nullptr, prompts, false, {}, folders);
            EXPECT_NE(select.Company()->FindString("Maker"), wxNOT_FOUND);
            select.Company()->SetSelection(select.Company()->FindString("Maker"));
            // Selecting the company from code raises no event, so the handler that fills the
            // device list is called directly.
            select.OnSelChangeCompany();
            ASSERT_EQ(select.Devices()->GetCount(), 1u);
            EXPECT_EQ(select.Devices()->GetString(0), "Dimmer Pack");
        } else {
            const fs::path exported = dir / "exported.dmx";
            prompts.fileToSave = PathToWide(exported);
            builder.Command(CDmxDeviceBuilder::kSaveDeviceFileAs);
            written = ReadDmxDeviceDef(PathToWide(exported));
        }
        // The list is not cleared between cases, so a message from any path so far fails the
        // check. As above, front() is evaluated only on failure.
        EXPECT_TRUE(prompts.messages.empty()) << WideToUtf8(prompts.messages.front().text);
        EXPECT_EQ(written.name, L"Dimmer Pack");
        EXPECT_EQ(written.company, L"Maker");
        EXPECT_EQ(written.description, L"Four channels");
        EXPECT_FALSE(written.channels.empty());
    }
}

}  // namespace
