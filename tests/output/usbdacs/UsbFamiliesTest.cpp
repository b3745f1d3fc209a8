// The USB families as the program reaches them: registered under their documented names in the
// family table and opened through OpenDeviceDriver over the default USB and HID sessions (fakes
// here), each giving the driver of its family.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/DriverManagerRegistry.h"
#include "output/helios/HeliosDriver.h"
#include "output/helios/HeliosProtocol.h"
#include "output/ishow/IShowDriver.h"
#include "output/laserdock/LaserDockDriver.h"
#include "output/laserdock/LaserDockProtocol.h"
#include "output/usbmicro/UsbMicroDriver.h"
#include "tests/fakes/FakeHid.h"
#include "tests/fakes/FakeUsb.h"

namespace {

TEST(UsbFamilies, RegisteredAndOpenedByName)
{
    // The failure message shows the length of the name, which tells the four apart: Helios is 6,
    // iShow 5, USBMicro 8 and LaserDock 9.
    for (const wchar_t* name : {L"Helios", L"iShow", L"USBMicro", L"LaserDock"}) {
        // Held in a local so that begin, end and the iterator found all belong to one container
        // while they are used.
        const auto families = DriverFamilies();
        auto it = std::find_if(families.begin(), families.end(), [&](const DriverFamily& f) { return f.name == name; });
        ASSERT_NE(it, families.end());
        EXPECT_NE(it->create, nullptr) << std::wstring(name).size();
    }

    auto bus = std::make_shared<FakeUsb>();
    bus->AddDevice(kHeliosVendorId, kHeliosProductId);
    auto laserDock = bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
    // Answers a non-empty command with its own first byte and a zero, so the driver's exchanges
    // with the device get a reply while it is being opened.
    laserDock->responder = [](FakeUsbDevice& d, const FakeUsbEvent& e) {
        if (e.endpoint == kLaserDockCommandOut && !e.data.empty()) d.QueueReply(kLaserDockReplyIn, {0, {e.data[0], 0}});
    };
    // This card is given descriptor strings as well as ids. In its endpoint list the top bit is
    // the direction: 0x81 is endpoint 1 towards the host, 0x02 is endpoint 2 towards the device.
    auto card = bus->AddDevice(0x04B4, 0x1004);
    card->strings = {{1, u"LaserShw"}, {2, u"USB22-Card"}};
    card->activeEndpoints[0] = {0x81, 0x02};
    auto hid = std::make_shared<FakeHid>();
    hid->Add("/dev/hidraw0", L"U451");
    // OpenDeviceDriver takes no session argument, so both factories must be in place before the
    // first call.
    SetDefaultUsbFactory(FakeUsbFactory(bus));
    SetDefaultHidFactory(FakeHidFactory(hid));

    {
        // The leases live in an inner scope so that they end before the default factories are
        // taken away below.
        DriverLease helios = OpenDeviceDriver(L"Helios", 1, L"");
        DriverLease ishow = OpenDeviceDriver(L"iShow", 1, L"");
        DriverLease laserdock = OpenDeviceDriver(L"LaserDock", 1, L"");
        DriverLease usbmicro = OpenDeviceDriver(L"USBMicro", 1, L"");
        EXPECT_NE(dynamic_cast<CHeliosDriver*>(helios.Driver()), nullptr);
        EXPECT_NE(dynamic_cast<CIShowDriver*>(ishow.Driver()), nullptr);
        EXPECT_NE(dynamic_cast<CLaserDockDriver*>(laserdock.Driver()), nullptr);
        EXPECT_NE(dynamic_cast<CUsbMicroDriver*>(usbmicro.Driver()), nullptr);
        for (const DriverLease* lease : {&helios, &ishow, &laserdock, &usbmicro}) {
            ASSERT_TRUE(*lease);
            // Looks the family up again by the name the open driver itself reports.
            EXPECT_EQ(DriverManagerRegistry::Find(lease->Driver()->GetFamilyName()) != nullptr, true);
        }
        EXPECT_FALSE(OpenDeviceDriver(L"helios", 1, L"")) << "names are case-sensitive";
        // The bus holds a single Helios, so there is no second one to open.
        EXPECT_FALSE(OpenDeviceDriver(L"Helios", 2, L""));
    }
    // The factories outlast the test, so they are cleared to keep these fakes out of later tests
    // in the same process.
    SetDefaultUsbFactory(nullptr);
    SetDefaultHidFactory(nullptr);
}

}  // namespace
