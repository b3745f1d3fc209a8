// The Marl family working against the built libMarlNetServer.so, as the program loads it (by
// name, from the loader path), with the fake controller-maker PCI library and the fake FTDI
// D2XX under it: the calls that reach a PCI card, the point bytes that reach a USB controller,
// and the one device session of "Marl" and "MarlEthernet".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "output/DriverManagerRegistry.h"
#include "output/marl/MarlDriver.h"
#include "output/marl/MarlDriverManager.h"
#include "tests/fakes/MarlFakeFtdi.h"
#include "tests/fakes/MarlFakePci.h"
#include "tests/support/TempDir.h"

namespace {

using Trace = std::vector<std::string>;

class MarlFamilyOnTheLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No network.ini or serial.ini: only the fake PCI and USB devices exist.
        ::setenv("KORVANTEL_DATA_DIR", m_data.Path().c_str(), 1);
        FakeFtdi().Reset();
        FakeDeviceLaser().Reset();
        FakeThreeInOne().Reset();
    }
    void TearDown() override { ::unsetenv("KORVANTEL_DATA_DIR"); }

    TempDir m_data;
};

OutputFrame Frame(std::vector<LaserPoint> points) { return OutputFrame{std::move(points), 30000, nullptr}; }

TEST_F(MarlFamilyOnTheLibrary, APciCardGetsTheFamilysCallsAndEndsDark)
{
    FakeDeviceLaser().devices = 1;
    DriverLease lease = OpenDeviceDriver(L"Marl", 1, L"");
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}, {100, 100, 0, 0xFF00}})));
    lease.TtlDevice()->SetTtl(0, 16, 5);
    lease.Release();

    Trace calls = FakeDeviceLaser().Calls();
    // The library asks each card its version while naming it; the rest is the family's.
    calls.erase(std::remove(calls.begin(), calls.end(), "GetVersionID(0)"), calls.end());
    // (The library does not pass the first TTL write on: the card's outputs are already off.)
    EXPECT_EQ(calls, (Trace{"MaOpenDevices()", "Ma_InitChanal(0,16)", "MaStopShow(0)", "Ma_EnableDMX(0,1,0,0)",
                            "MaSetShowCadr(0,1,1111,28)", "Ma_SetIntCh(0)", "MaSetShowCadr(0,2,1111,30)", "MaSetTTL(0,5)",
                            "MaSetShowCadr(0,1,1111,28)", "MaSetTTL(0,0)", "MaSetShowCadr(0,1,1111,28)", "MaSetShowCadr(0,1,1111,28)", "MaStopShow(0)",
                            "MaCloseDevices()"}));
}

TEST_F(MarlFamilyOnTheLibrary, AUsbControllerReceivesThePointBytes)
{
    FakeFtdi().Add("MARL USB", 0);
    FakeFtdi().devices[0]->emulator.ports[1] = 0x10;  // the controller takes frames
    DriverLease lease = OpenDeviceDriver(L"Marl", 1, L"");
    ASSERT_TRUE(lease);
    const size_t before = FakeFtdi().Written(0).size();
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{-32768, 32767, 0, 0x0000FF}, {32767, -32768, 0, 0xFFFF00}, {0, 0, 0, 0}})));
    const std::vector<uint8_t> written = FakeFtdi().Written(0);
    const std::vector<uint8_t> points = {0x00, 0x00, 0xFF, 0x0F, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00, 0x00,
                                         0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
    EXPECT_NE(std::search(written.begin() + static_cast<long>(before), written.end(), points.begin(), points.end()), written.end());
    lease.Release();
    // The last frame the controller received is the dark centre point.
    const std::vector<uint8_t> after = FakeFtdi().Written(0);
    const std::vector<uint8_t> blank = {0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0};
    const auto lastBlank = std::find_end(after.begin(), after.end(), blank.begin(), blank.end());
    const auto lastPoints = std::find_end(after.begin(), after.end(), points.begin(), points.end());
    EXPECT_TRUE(lastBlank != after.end() && lastBlank > lastPoints);
}

TEST_F(MarlFamilyOnTheLibrary, MarlAndMarlEthernetOpenTheDevicesOnce)
{
    FakeDeviceLaser().devices = 1;
    DriverLease marl = OpenDeviceDriver(L"Marl", 1, L"");
    ASSERT_TRUE(marl);
    DriverLease ethernet = OpenDeviceDriver(L"MarlEthernet", 1, L"");
    ASSERT_TRUE(ethernet);
    EXPECT_NE(marl.Driver(), ethernet.Driver());
    auto count = [](const std::string& call) {
        const Trace calls = FakeDeviceLaser().Calls();
        return std::count(calls.begin(), calls.end(), call);
    };
    EXPECT_EQ(count("MaOpenDevices()"), 1);
    marl.Release();
    EXPECT_EQ(count("MaCloseDevices()"), 0);
    EXPECT_TRUE(ethernet.FrameDevice()->WriteFrame(Frame({{1, 1, 0, 0xFF}})));
    ethernet.Release();
    EXPECT_EQ(count("MaCloseDevices()"), 1);
}

}  // namespace
