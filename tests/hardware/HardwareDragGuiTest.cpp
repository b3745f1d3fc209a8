// A controller dragged onto a device, and a show projector onto a laser, with the real pointer, as
// a user does it: the press, the moves and the release go through the display server, so the
// list's own notifications (which GTK does not send) and its header are as they are for the user.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <chrono>

#include "app/KorvantelApp.h"
#include "core/AppConfiguration.h"
#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"
#include "hardware/ui/HardwareConfigDlg.h"
#include "platform/Text.h"
#include "playback/ShowMap.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/DeviceDialogs.h"
#include "ui/ListRowDrag.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using namespace std::chrono_literals;

// A screen point inside row of list, found the way the dialog hit-tests it.
std::optional<wxPoint> PointOfRow(wxListCtrl& list, long row)
{
    const wxRect screen = list.GetScreenRect();
    for (int y = screen.y; y < screen.GetBottom(); y += 2) {
        const wxPoint point(screen.x + 30, y);
        if (ListRowAtScreenPoint(list, point) == row) return wxPoint(point.x, y + 3);
    }
    return std::nullopt;
}

// Drags with the real pointer, then waits until done() holds; true when it did.
bool DragWithPointer(const wxPoint& from, const wxPoint& to, const std::function<bool()>& done)
{
    wxUIActionSimulator pointer;
    pointer.MouseMove(from);
    PumpUntil([] { return false; }, 100ms);
    pointer.MouseDown();
    PumpUntil([] { return false; }, 100ms);
    for (int step = 1; step <= 10; ++step) {
        pointer.MouseMove(from + (to - from) * step / 10);
        PumpUntil([] { return false; }, 30ms);
    }
    pointer.MouseUp();
    return PumpUntil(done);
}

TEST(HardwareDrag, AControllerDraggedOntoAProjectorIsAssignedToIt)
{
    shellconfig::Load();
    FakePrompts prompts;
    TestApp().SetPrompts(&prompts);
    CFakeDriverManager& fake = RegisterFakeDriverFamily(L"Fake.HardwareDrag", 1);
    TempDir dir;
    HardwareDialogOptions options;
    options.families = {{fake.familyName, true, true, true}};
    options.audioOutputs = [] { return std::vector<AudioOutputInfo>{}; };
    options.dmxFolders = {dir / "builtin", dir / "user"};

    auto* dialog = new CHardwareConfigDlg(nullptr, prompts, options);
    dialog->SetPosition(wxPoint(50, 50));
    dialog->Show();
    // Clicks reach this window, whatever earlier tests left on the display.
    ASSERT_TRUE(ReadyForInput(*dialog));
    dialog->OnDetect();
    prompts.onModal = [](wxDialog& d) {
        auto& name = dynamic_cast<CProjectorNameDlg&>(d);
        name.NameEdit()->SetValue("Main");
        name.TryAccept();
    };
    dialog->OnAddProjector();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    PumpUntil([] { return false; }, 300ms);

    const long controller = dialog->ControllerRow(HardwareGroup::Projector, 0);
    const long device = dialog->DeviceRow(HardwareGroup::Projector, 0);
    const auto from = PointOfRow(*dialog->Controllers(), controller);
    const auto to = PointOfRow(*dialog->Devices(), device);
    ASSERT_TRUE(from && to);
    auto assigned = [&] { return dialog->Devices()->GetItemText(device, 1).ToStdWstring(); };
    EXPECT_TRUE(DragWithPointer(*from, *to, [&] { return assigned() == fake.familyName + L" 1"; })) << WideToUtf8(assigned());

    dialog->Destroy();
    PumpPending();
    shellconfig::Unload();
}

}  // namespace

namespace {

TEST(DeviceAssignmentsDrag, AShowProjectorDraggedOntoALaserIsAssignedToIt)
{
    shellconfig::Load();
    FakePrompts prompts;
    TestApp().SetPrompts(&prompts);
    auto configuration = std::make_unique<CAppConfiguration>();
    for (const wchar_t* name : {L"Left Laser", L"Right Laser"}) {
        CProjectorConfiguration projector;
        projector.Name = name;
        configuration->ProjectorConfigs.push_back(std::move(projector));
    }
    CAppConfiguration::SetInstance(std::move(configuration));

    CShowMap map;
    auto* dialog = new CDeviceAssignmentsDlg(nullptr, prompts, map, L"0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0",
                                             {L"Main Projector"}, {}, {});
    dialog->SetPosition(wxPoint(50, 50));
    dialog->Show();
    // Clicks reach this window, whatever earlier tests left on the display.
    ASSERT_TRUE(ReadyForInput(*dialog));
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    PumpUntil([] { return false; }, 300ms);

    const auto from = PointOfRow(*dialog->DocumentList(), dialog->DocumentRow(0));
    const auto to = PointOfRow(*dialog->ConfiguredList(), dialog->ConfiguredRow(1));
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(DragWithPointer(*from, *to, [&] { return dialog->Model().DocumentItems().at(0).assignedTo == L"Right Laser"; }))
        << WideToUtf8(dialog->Model().DocumentItems().at(0).assignedTo);
    EXPECT_EQ(dialog->DocumentList()->GetItemText(dialog->DocumentRow(0), 1).ToStdWstring(), L"Right Laser");

    dialog->Destroy();
    PumpPending();
    CAppConfiguration::SetInstance(nullptr);
    shellconfig::Unload();
}

}  // namespace
