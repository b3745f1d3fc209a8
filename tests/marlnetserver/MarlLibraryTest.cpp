// libMarlNetServer.so through its C interface, loaded with dlopen as the Marl driver family
// loads it, against the fake vendor libraries, loopback controllers and a pseudo-terminal.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/fakes/FakeMarlControllers.h"
#include "tests/fakes/MarlFakeFtdi.h"
#include "tests/fakes/MarlFakePci.h"
#include "tests/marlnetserver/MarlLibraryApi.h"
#include "tests/marlnetserver/MarlTestSupport.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using Gen = FakeMarlNetController::Generation;

namespace {

// network.ini holds addresses without a port, so the fakes have to listen where the library
// connects by itself; TestAddress keeps concurrent runs apart.
constexpr uint16_t kPort = 21324;

// Each test gets a settings folder of its own and emptied vendor fakes. The loaded library and the
// test share those fakes, so a device or failure set up by one test would otherwise reach the
// next.
class MarlLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("KORVANTEL_DATA_DIR", m_data.Path().c_str(), 1);
        FakeFtdi().Reset();
        FakeDeviceLaser().Reset();
        FakeThreeInOne().Reset();
    }
    void TearDown() override { ::unsetenv("KORVANTEL_DATA_DIR"); }

    // Lines end in CR LF, so the parser has to drop the CR; the working-directory test below
    // writes a bare LF instead.
    void WriteSetting(const std::string& name, const std::vector<std::string>& lines)
    {
        std::ofstream out(m_data.Path() / name, std::ios::binary);
        for (const auto& line : lines) out << line << "\r\n";
    }

    TempDir m_data;
};

// What the Marl driver family does when it creates a device, sends a frame, a blank frame,
// one DMX universe and a TTL value.
struct FamilyRun {
    std::vector<uint8_t> points = FamilyPoints(100);
    std::vector<uint8_t> blank = BlankPoint();
    std::vector<uint8_t> dmx = std::vector<uint8_t>(512);
    FamilyRun()
    {
        // The values run from 1 to 255, then 0, and start again. The universe must not be all
        // zeros, because over USB the library takes zeros as already sent and writes nothing.
        for (size_t i = 0; i < dmx.size(); ++i) dmx[i] = static_cast<uint8_t>(i + 1);
    }
    // Gives fewer packets than calls. A TTL of 0 equals the value the library starts from and is
    // not sent. Over registers the other three calls give two writes of port 0 and one of port 24;
    // second-generation controllers get the stop command alone.
    void Open(MarlLibraryApi& m, uint8_t dev)
    {
        m.Ma_InitChanal(dev, 16);
        EXPECT_EQ(m.MaStopShow(dev), 0);
        m.MaSetTTL(dev, 0);
        m.Ma_EnableDMX(dev, 1, 0, 0);
    }
    // Asks for readiness before each frame, and the expected bytes contain both queries. A failed
    // ASSERT leaves Play but not the calling test, which then still compares what was sent.
    void Play(MarlLibraryApi& m, uint8_t dev)
    {
        ASSERT_NE(m.Ma_SetIntCh(dev), 0);
        EXPECT_EQ(m.MaSetShowCadr(dev, points.data(), 100, 1111, 30), 0);
        ASSERT_NE(m.Ma_SetIntCh(dev), 0);
        EXPECT_EQ(m.MaSetShowCadr(dev, blank.data(), 1, 1111, 28), 0);
        EXPECT_EQ(m.Ma_SetDMXBuf(dev, dmx.data(), 512), 0);
        m.MaSetTTL(dev, 0x00FF);
    }
    // The register packets the sequence gives, for a controller whose register 0 held word0
    // after opening and whose upper frame buffer starts with header byte upper.
    std::vector<uint8_t> RegisterBytes(uint32_t word0, uint8_t upper) const
    {
        // Ma_InitChanal with 16 adds 0x100, and the bit stays for the whole run: 0x8600 becomes
        // 0x8700, and 0 becomes 0x100.
        const uint32_t w0 = word0 | 0x100;
        // Memory headers end in the length less one: 800 bytes give 03 1F, the blank point 07 and
        // the 512 DMX bytes 01 FF. The period 1111 is 0x0457 in the upper half of register 0.
        // Flags 30 give 0x8F and flags 28 give 0x0F, since flag bit 1 sets bit 7. The final write
        // of port 24 adds 0x400 for the DMX half just filled to the enable bit 0x100.
        return Concat({PortWrite(0, w0), PortWrite(0, w0), PortWrite(24, 0x100), {0x00, 0x01},
                       {upper, 0, 0, 0x00, 0x03, 0x1F}, points, PortWrite(0, 0x04570000 | w0 | 0x8F),
                       PortWrite(4, 0x28032000), {0x00, 0x01}, {0x03, 0, 0, 0, 0, 0x07}, blank,
                       PortWrite(0, 0x04570000 | w0 | 0x0F), PortWrite(4, 0x20000800), {0x83, 0x02, 0x00, 0x00, 0x01, 0xFF},
                       dmx, PortWrite(24, 0x500), PortWrite(28, 0xFF)});
    }
    // frameCommand is 0x34 for Light USB and 0x30 for the second network generation. Both headers
    // carry the rate word 800 as 20 03 and the point count. The 0x30 form adds the number of
    // points in this packet, which makes it nine bytes instead of eight.
    std::vector<uint8_t> CommandBytes(uint8_t frameCommand) const
    {
        const bool light = frameCommand == 0x34;
        auto header = [&](uint8_t count) {
            return light ? std::vector<uint8_t>{0x34, 0x20, 0x03, count, 0, 0, 0, 1}
                         : std::vector<uint8_t>{0x30, 0x20, 0x03, count, 0, 0, 0, count, 1};
        };
        // The start command 0x3E follows the first frame and not the second. The DMX universe,
        // Ma_InitChanal and Ma_EnableDMX leave no bytes here, and the TTL value 0x00FF goes out
        // low byte first.
        return Concat({{0x3F}, {0x49}, header(100), points, {0x3E}, {0x49}, header(1), blank, {0x32, 0xFF, 0x00}});
    }
};

// The sockets this process holds open ("socket:[inode]"), sorted.
std::vector<std::string> OpenSockets()
{
    std::vector<std::string> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can be gone between the listing and this read, so a failure skips the entry
        // instead of throwing.
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind("socket:", 0) == 0) sockets.push_back(target);
    }
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

int g_serverCallbackCalls = 0;
void ServerCallback() { ++g_serverCallbackCalls; }

}  // namespace

// The seven slots are one PCI card, two of the three FTDI devices, one 3 in 1 card, two of the
// five network addresses and one of the two serial ports. Slots go by kind first, then by the
// order of the device list or settings file.
TEST_F(MarlLibrary, EnumeratesEveryKindInOrderWithItsKindText)
{
    FakeDeviceLaser().devices = 1;
    FakeThreeInOne().devices = 1;
    FakeFtdi().Add("MARL USB", 0);
    FakeFtdi().Add("Some other FTDI device");
    FakeFtdi().Add("marl 3in1", 1024);
    FakeMarlNetController first(TestAddress(1), kPort, Gen::First);
    FakeMarlNetController second(TestAddress(3), kPort, Gen::Second);
    FakeMarlNetController silent(TestAddress(4), kPort, Gen::First);
    silent.SetReplyStyle({.silent = true});
    FakeMarlLightUsb light;
    FakeMarlLightUsb foreign(false);
    // Lines that give no device stand between those that do: an empty one, an address where
    // nothing listens, the silent controller and a host name. The spaces around TestAddress(3)
    // must not cost it its slot.
    WriteSetting("network.ini", {TestAddress(1), "", TestAddress(2), " " + TestAddress(3) + " ", TestAddress(4), "host.example"});
    WriteSetting("serial.ini", {foreign.Path(), light.Path()});

    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 7);
    const std::vector<std::string> kinds = {"MARL PCI Pro",          "MARL USB/SA",
                                            "MARL 3 in 1 (USB mode)", "MARL 3 in 1 (PCI mode)",
                                            "MARL 3 in 1 (Network mode)", "MARL 3 in 1 (Network mode)",
                                            "MARL Light USB"};
    for (uint8_t dev = 0; dev < 7; ++dev) EXPECT_EQ(m.Desc(dev), kinds[dev]) << int(dev);
    EXPECT_EQ(m.Desc(7), "");
    EXPECT_EQ(m.GetVersionID(7), -1);
    // Each device was asked its version while being named.
    EXPECT_EQ(FakeDeviceLaser().Calls(), (std::vector<std::string>{"MaOpenDevices()", "GetVersionID(0)"}));
    EXPECT_EQ(FakeThreeInOne().Calls(), (std::vector<std::string>{"MaOpenDevices()", "GetVersionID(0)"}));
    char small[5];
    m.MA_GetDevDesc(small, sizeof small, 0);
    EXPECT_STREQ(small, "MARL");
}

TEST_F(MarlLibrary, NothingFoundAnswersZero)
{
    MarlLibraryApi m;
    EXPECT_EQ(m.MaOpenDevices(), 0);
    EXPECT_EQ(m.GetVersionID(0), -1);
}

// Five cards make the whole family count as absent; the list is not cut to the first four.
TEST_F(MarlLibrary, PciCardsAnswerZeroWhenTheyReportMoreThanFour)
{
    FakeDeviceLaser().devices = 5;
    MarlLibraryApi m;
    EXPECT_EQ(m.MaOpenDevices(), 0);
    EXPECT_EQ(m.Desc(0), "");
}

TEST_F(MarlLibrary, NetworkIniFromTheWorkingDirectoryWhenTheConfigurationFolderHasNone)
{
    FakeMarlNetController first(TestAddress(1), kPort, Gen::First);
    TempDir cwd;
    std::ofstream(cwd.Path() / "network.ini") << TestAddress(1) << "\n";
    const auto old = std::filesystem::current_path();
    // MaOpenDevices looks in the working directory of that moment, so the change has to come
    // first. The check that follows is an EXPECT, so the old directory is restored even when it
    // fails.
    std::filesystem::current_path(cwd.Path());
    MarlLibraryApi m;
    EXPECT_EQ(m.MaOpenDevices(), 1);
    std::filesystem::current_path(old);
    EXPECT_EQ(m.Desc(0), "MARL 3 in 1 (Network mode)");
}

TEST_F(MarlLibrary, FamilySequenceOverFtdiUsb)
{
    FakeFtdi().Add("MARL USB", 0);
    // Makes the readiness query answer nonzero; without it the first ASSERT_NE in Play ends the
    // sequence before a frame is sent.
    FakeFtdi().devices[0]->emulator.ports[1] = 0x10;
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 1);
    const size_t opened = FakeFtdi().Written(0).size();
    FamilyRun run;
    run.Open(m, 0);
    run.Play(m, 0);
    const auto written = FakeFtdi().Written(0);
    // Opening leaves 0x8600 in register 0. The upper buffer starts at 65536, whose bits above the
    // low 16 are 1; shifted left by two, plus 3, that gives the header byte 0x07.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + static_cast<long>(opened), written.end()),
              run.RegisterBytes(0x8600, 0x07));
}

TEST_F(MarlLibrary, FamilySequenceOverTheFirstNetworkGeneration)
{
    FakeMarlNetController fake(TestAddress(1), kPort, Gen::First);
    fake.WithFirst([](MarlRegisterEmulator& e) { e.ports[1] = 0x10; });
    WriteSetting("network.ini", {TestAddress(1)});
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 1);
    fake.ClearReceived();
    FamilyRun run;
    run.Open(m, 0);
    run.Play(m, 0);
    const auto expected = run.RegisterBytes(0, 0x13);
    // Register writes get no answer, so the last ones can still be on their way when Play returns.
    ASSERT_TRUE(fake.WaitReceived(expected.size()));
    EXPECT_EQ(fake.Received(), expected);
}

TEST_F(MarlLibrary, FamilySequenceOverTheSecondNetworkGeneration)
{
    FakeMarlNetController fake(TestAddress(1), kPort, Gen::Second);
    WriteSetting("network.ini", {TestAddress(1)});
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 1);
    fake.ClearReceived();
    FamilyRun run;
    run.Open(m, 0);
    run.Play(m, 0);
    EXPECT_EQ(fake.Received(), run.CommandBytes(0x30));
    // Refused before anything is sent: no period, a frame over the buffer.
    EXPECT_EQ(m.MaSetShowCadr(0, run.points.data(), 1, 0, 30), 255);
    std::vector<uint8_t> huge(16383 * 8, 1);
    EXPECT_EQ(m.MaSetShowCadr(0, huge.data(), 16383, 1111, 30), 255);
    EXPECT_EQ(fake.Received(), run.CommandBytes(0x30));
}

TEST_F(MarlLibrary, FamilySequenceOverLightUsb)
{
    FakeMarlLightUsb light;
    WriteSetting("serial.ini", {light.Path()});
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 1);
    light.ClearReceived();
    FamilyRun run;
    run.Open(m, 0);
    run.Play(m, 0);
    EXPECT_EQ(light.Received(), run.CommandBytes(0x34));
}

TEST_F(MarlLibrary, FamilySequenceOverPciCards)
{
    FakeDeviceLaser().devices = 2;
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 2);
    FakeDeviceLaser().Reset();
    FamilyRun run;
    run.Open(m, 1);
    run.Play(m, 1);
    m.Ma_SetDMXBuf(0x81, run.dmx.data(), 600);  // DMX input of card 1: the code 0x0A, cut to 512
    // Slot 1 reaches the driver as 2. The MaSetTTL with 0 from Open is missing from the log
    // because it changed nothing.
    EXPECT_EQ(FakeDeviceLaser().Calls(),
              (std::vector<std::string>{"Ma_InitChanal(2,16)", "MaStopShow(2)", "Ma_EnableDMX(2,1,0,0)", "Ma_SetIntCh(2)",
                                        "MaSetShowCadr(2,100,1111,30)", "Ma_SetIntCh(2)", "MaSetShowCadr(2,1,1111,28)",
                                        "Ma_SetDMXBuf(2,512)", "MaSetTTL(2,255)", "Ma_SetDMXBuf(10,512)"}));
}

TEST_F(MarlLibrary, SlotIsTheLowSixBitsAndEmptySlotsAnswerTheirDefaults)
{
    FakeFtdi().Add("MARL A");
    FakeFtdi().Add("MARL B");
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 2);
    const size_t before0 = FakeFtdi().Written(0).size();
    const size_t before1 = FakeFtdi().Written(1).size();
    // 65 is 0x41, whose low six bits give slot 1: device 0 stays untouched and device 1 gets one
    // register write of six bytes.
    EXPECT_EQ(m.MaStopShow(65), 0);
    EXPECT_EQ(FakeFtdi().Written(0).size(), before0);
    EXPECT_EQ(FakeFtdi().Written(1).size(), before1 + 6);

    const auto points = FamilyPoints(1);
    EXPECT_EQ(m.MaSetShowCadr(0, points.data(), 0, 1111, 30), 255);
    EXPECT_EQ(m.MaSetShowCadr(0, points.data(), -4, 1111, 30), 255);
    EXPECT_EQ(FakeFtdi().Written(0).size(), before0);

    uint8_t dmx[512] = {1};
    // Slot 5 was never filled. Frames and DMX output answer 255 there, the version -1, the delay 1
    // and the other queries 0; the calls without a result just have to return.
    EXPECT_EQ(m.MaStopShow(5), 0);
    EXPECT_EQ(m.MaSetShowCadr(5, points.data(), 1, 1111, 30), 255);
    EXPECT_EQ(m.Ma_SetIntCh(5), 0);
    EXPECT_EQ(m.GetVersionID(5), -1);
    EXPECT_EQ(m.Ma_GetIntDMX(5), 0);
    EXPECT_EQ(m.Ma_SetDMXBuf(5, dmx, 512), 255);
    EXPECT_EQ(m.MaGetTTL(5), 0);
    EXPECT_EQ(m.Ma_Set_Delay(5, 1, 2), 1);
    m.Ma_InitChanal(5, 16);
    m.Ma_SetShuter(5, 3);
    m.Ma_EnableDMX(5, 1, 0, 0);
    m.Ma_InitDMX512(5, 1, 2, 3, 4);
    m.MaSetTTL(5, 9);

    m.MaCloseDevices();
    EXPECT_EQ(m.MaStopShow(0), 0);
    EXPECT_EQ(m.Ma_Set_Delay(1, 1, 2), 1);
    EXPECT_EQ(m.GetVersionID(0), -1);
    EXPECT_FALSE(FakeFtdi().devices[0]->open);
}

TEST_F(MarlLibrary, CachesSuppressRepeatedWritesAndAFailedWriteIsTriedAgain)
{
    FakeFtdi().Add("MARL USB");
    FakeFtdi().devices[0]->emulator.ports[30] = 5;
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 1);
    auto size = [] { return FakeFtdi().Written(0).size(); };
    size_t at = size();
    m.MaSetTTL(0, 7);
    m.MaSetTTL(0, 7);
    EXPECT_EQ(size(), at + 6);
    EXPECT_EQ(m.MaGetTTL(0), 5);
    at = size();
    // Reading feeds the cache as well: MaGetTTL brought 5, so setting 5 sends nothing although 7
    // was the last value written.
    m.MaSetTTL(0, 5);
    EXPECT_EQ(size(), at);
    m.Ma_SetShuter(0, 0);
    EXPECT_EQ(size(), at);

    std::vector<uint8_t> dmx(512, 0);
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx.data(), 512), 0);
    EXPECT_EQ(size(), at);
    dmx[511] = 1;
    {
        std::lock_guard<std::mutex> lock(FakeFtdi().mutex);
        FakeFtdi().fail["FT_Write"] = 4;
    }
    // The driver error does not show in the answer, which is still 0. It shows in the next call,
    // which sends the same universe again because the failed one was not kept in the cache.
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx.data(), 512), 0);
    FakeFtdi().fail.clear();
    EXPECT_EQ(size(), at);
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx.data(), 512), 0);
    // A six-byte header, the 512 values and one six-byte register write make 524 bytes.
    EXPECT_EQ(size(), at + 6 + 512 + 6);
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx.data(), 512), 0);
    EXPECT_EQ(size(), at + 6 + 512 + 6);

    // DMX input fills the caller's buffer and leaves the cache alone.
    FakeFtdi().devices[0]->emulator.memory[0x400] = 0x42;
    std::vector<uint8_t> in(512, 0);
    EXPECT_EQ(m.Ma_SetDMXBuf(0x80, in.data(), 512), 0);
    EXPECT_EQ(in[0], 0x42);
    at = size();
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx.data(), 512), 0);
    EXPECT_EQ(size(), at);
}

TEST_F(MarlLibrary, SecondOpenClosesFirstAndCloseLeavesNothingOpen)
{
    FakeDeviceLaser().devices = 1;
    FakeFtdi().Add("MARL USB");
    FakeMarlNetController fake(TestAddress(1), kPort, Gen::First);
    FakeMarlLightUsb light;
    WriteSetting("network.ini", {TestAddress(1)});
    WriteSetting("serial.ini", {light.Path()});
    MarlLibraryApi m;
    ASSERT_EQ(m.MaOpenDevices(), 4);
    ASSERT_TRUE(fake.WaitOpenConnections(1));
    ASSERT_EQ(m.MaOpenDevices(), 4);
    // Entries 0 and 1 are the first open and its version query, so the close has to come before
    // the second open.
    EXPECT_EQ(FakeDeviceLaser().Calls()[2], "MaCloseDevices()");
    EXPECT_EQ(fake.Connections(), 4);  // probe and first exchange, twice
    EXPECT_TRUE(fake.WaitOpenConnections(1));

    m.MaCloseDevices();
    EXPECT_TRUE(fake.WaitOpenConnections(0));
    EXPECT_FALSE(FakeFtdi().devices[0]->open);
    termios t{};
    ASSERT_TRUE(light.Settings(t));
    // The port runs at 115200 while in use; 9600 here means that closing put its earlier settings
    // back.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    for (uint8_t dev = 0; dev < 4; ++dev) EXPECT_EQ(m.Desc(dev), "") << int(dev);
}

TEST_F(MarlLibrary, ServerGroupAnswersFixedValuesAndTouchesNothing)
{
    MarlLibraryApi m;
    std::ofstream(m_data.Path() / "devices.cfg") << "x";
    // Taken once the library is loaded, so a difference at the end can come from the calls below
    // alone.
    const std::vector<std::string> socketsBefore = OpenSockets();
    EXPECT_EQ(m.LoadDeviceConfig((m_data.Path() / "devices.cfg").c_str()), 0);
    EXPECT_EQ(m.LoadDeviceConfig((m_data.Path() / "missing.cfg").c_str()), 0);
    EXPECT_EQ(m.SaveDeviceConfig((m_data.Path() / "out.cfg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_data.Path() / "out.cfg"));
    // The list objects are left as they were.
    uint64_t list = 0x1122334455667788;
    EXPECT_EQ(m.GetErrorMessages(&list), 0);
    EXPECT_EQ(m.GetErrorMessages(nullptr), 0);
    EXPECT_EQ(m.GetListSupportedDevice(&list), 0);
    EXPECT_EQ(m.GetListSupportedDevice(nullptr), 0);
    EXPECT_EQ(list, 0x1122334455667788u);
    // The callback is kept and never called.
    g_serverCallbackCalls = 0;
    m.SetCallBackFunc(reinterpret_cast<void*>(&ServerCallback));
    m.SetMessageParams(1, 2);
    // The announcements are formed and go nowhere: no socket to send them is made.
    m.StartServer("192.168.1");
    m.StartServer("");
    m.StartServer(nullptr);
    m.UpdateServer();
    m.FreeRecource();
    m.FreeRecource();
    m.GroupeEdForm();
    EXPECT_EQ(OpenSockets(), socketsBefore);
    EXPECT_EQ(g_serverCallbackCalls, 0);
}
