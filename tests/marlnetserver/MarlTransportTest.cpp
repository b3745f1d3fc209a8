// The four transports against their fakes: first- and second-generation TCP controllers on
// loopback, a Light USB controller behind a pseudo-terminal, FTDI USB through the fake D2XX.
#include <gtest/gtest.h>

#include <termios.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "marlnetserver/LightTransport.h"
#include "marlnetserver/MarlError.h"
#include "marlnetserver/MarlServer.h"
#include "marlnetserver/Net2Transport.h"
#include "marlnetserver/NetTransport.h"
#include "marlnetserver/SecondGenProtocol.h"
#include "marlnetserver/UsbTransport.h"
#include "tests/fakes/FakeMarlControllers.h"
#include "tests/fakes/MarlFakeFtdi.h"
#include "tests/marlnetserver/MarlTestSupport.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"

using namespace marl;
using namespace std::chrono_literals;

namespace {

using Gen = FakeMarlNetController::Generation;

extern "C" {
// Handles and status codes are written as plain void* and uint32_t, so no vendor header is needed.
// The signatures have to agree with the fake's definitions, since C linkage carries no argument
// types that the linker could compare.
uint32_t FT_Open(int, void**);
uint32_t FT_Close(void*);
uint32_t FT_Read(void*, void*, uint32_t, uint32_t*);
uint32_t FT_Write(void*, const void*, uint32_t, uint32_t*);
uint32_t FT_SetBaudRate(void*, uint32_t);
uint32_t FT_ResetDevice(void*);
uint32_t FT_SetTimeouts(void*, uint32_t, uint32_t);
uint32_t FT_GetQueueStatus(void*, uint32_t*);
uint32_t FT_ListDevices(void*, void*, uint32_t);
uint32_t FT_SetUSBParameters(void*, uint32_t, uint32_t);
uint32_t FT_SetLatencyTimer(void*, uint8_t);
uint32_t FT_Purge(void*, uint32_t);
}

// Fills each entry by hand, where the library would get them from the driver. An FtdiApi without
// entries stands for a missing driver, as the last test uses it.
FtdiApi FakeApi()
{
    FtdiApi api;
    api.Open = FT_Open;
    api.Close = FT_Close;
    api.Read = FT_Read;
    api.Write = FT_Write;
    api.SetBaudRate = FT_SetBaudRate;
    api.ResetDevice = FT_ResetDevice;
    api.SetTimeouts = FT_SetTimeouts;
    api.GetQueueStatus = FT_GetQueueStatus;
    api.ListDevices = FT_ListDevices;
    api.SetUSBParameters = FT_SetUSBParameters;
    api.SetLatencyTimer = FT_SetLatencyTimer;
    api.Purge = FT_Purge;
    return api;
}

// A transport whose pauses are short, so that the tests of silent controllers stay quick.
UsbTransport FastUsb() { return UsbTransport(FakeApi(), 0ms, 50us); }

}  // namespace

TEST(MarlNetTransport, ProbeTellsTheGenerationsApart)
{
    FakeMarlNetController first(TestAddress(1), kControllerPort, Gen::First);
    FakeMarlNetController second(TestAddress(2), kControllerPort, Gen::Second);
    FakeMarlNetController foreign(TestAddress(3), kControllerPort, Gen::Foreign);
    FakeMarlNetController silent(TestAddress(4), kControllerPort, Gen::First);
    // A fake that failed to bind would look just like a controller that gives no answer.
    ASSERT_TRUE(first.Listening() && second.Listening() && foreign.Listening() && silent.Listening());
    silent.SetReplyStyle({.silent = true});
    const Connector connect = TcpConnector();
    EXPECT_EQ(NetProbeDevice(connect, TestAddress(1)), "MARL");
    // The length is given because the text starts with zero bytes; a plain literal would end
    // before the M.
    EXPECT_EQ(NetProbeDevice(connect, TestAddress(2)), std::string("\0\0\0M", 4));
    EXPECT_EQ(NetProbeDevice(connect, TestAddress(3)), "ABCD");
    EXPECT_EQ(NetProbeDevice(connect, TestAddress(4)), "None");  // within the reply limit
    EXPECT_EQ(NetProbeDevice(connect, TestAddress(5)), "None");  // nobody listens
    EXPECT_EQ(first.Received(), std::vector<uint8_t>(std::begin(kIdentifyRequest), std::end(kIdentifyRequest)));
}

TEST(MarlServerNetwork, APipeOrADeviceNamedNetworkIniIsNoSettingFile)
{
    TempDir data;
    ScopedEnv env("KORVANTEL_DATA_DIR", data.Path().c_str());
    const std::filesystem::path named = data.Path() / "network.ini";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "/dev/zero");
        std::filesystem::remove(named);
        if (pipe) MakeNamedPipe(named);
        else std::filesystem::create_symlink("/dev/zero", named);
        std::string text = "unchanged";
        // Opening a pipe for reading waits until someone writes to it, and /dev/zero has no end,
        // so a plain open and read would hang on either. The name alone must not be enough: the
        // file type has to be checked.
        EXPECT_FALSE(CallBesidePipe(named, [&] { return ReadSettingFile("network.ini", text); }));
        EXPECT_EQ(text, "unchanged");
    }
}

// Every address of network.ini is asked at once, so unreachable ones cost their time limits
// together, not one after the other; the controllers that answer take their slots in the file's
// order, whichever answers first. The connector holds each connect until all have begun (with
// a generous limit), and holds the first address until the others are through.
TEST(MarlServerNetwork, AllAddressesAreAskedAtOnceAndKeepTheFilesOrder)
{
    // No USB controller left by an earlier test may take the first slots.
    FakeFtdi().Reset();
    TempDir data;
    ScopedEnv env("KORVANTEL_DATA_DIR", data.Path().c_str());
    FakeMarlNetController second(TestAddress(1), kControllerPort, Gen::Second);
    FakeMarlNetController silent(TestAddress(3), kControllerPort, Gen::First);
    silent.SetReplyStyle({.silent = true});
    FakeMarlNetController first(TestAddress(5), kControllerPort, Gen::First);
    ASSERT_TRUE(second.Listening() && silent.Listening() && first.Listening());
    // One that never accepts; and TestAddress(2) where nothing listens at all.
    Socket backlog = Socket::Tcp();
    // Nothing here calls accept, yet the kernel completes the connection from the backlog. The
    // connect succeeds and the wait for a reply runs out.
    ASSERT_TRUE(backlog.Bind({*ParseIpv4(TestAddress(4)), kControllerPort}) && backlog.Listen(1));
    const std::vector<std::string> addresses = {TestAddress(1), TestAddress(2), TestAddress(3), TestAddress(4), TestAddress(5)};
    std::ofstream(data.Path() / "network.ini") << addresses[0] << "\r\n" << addresses[1] << "\r\n" << addresses[2] << "\r\n"
                                               << addresses[3] << "\r\n" << addresses[4] << "\r\n";

    // begun counts the connects that have started and done those that have returned. gaveUp is set
    // when a wait runs out; it lets later waits pass at once, so a failure costs one limit and not
    // one for each address.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int begun = 0, done = 0;
        bool gaveUp = false;
    };
    auto gate = std::make_shared<Gate>();
    const int expected = static_cast<int>(addresses.size());
    ServerSeams seams;
    seams.replyLimit = 300ms;
    seams.connector = [gate, expected, first = addresses[0], real = TcpConnector()](const std::string& address) {
        std::unique_lock lock(gate->mutex);
        ++gate->begun;
        gate->changed.notify_all();
        const auto until = [&](int begun, int done) {
            if (!gate->changed.wait_for(lock, 60s, [&] { return gate->gaveUp || (gate->begun >= begun && gate->done >= done); }))
                gate->gaveUp = true;
        };
        // Holds until all five connects have begun. If the addresses were asked in turn, the first
        // would wait here alone until the limit and set gaveUp.
        until(expected, 0);
        // The first address in the file connects last, so slots given out in order of arrival
        // would come out wrong.
        if (address == first) until(expected, expected - 1);
        // The real connect runs without the lock; otherwise the connects would wait for each other
        // and the callers in until could not wake up.
        lock.unlock();
        Socket socket = real(address);
        lock.lock();
        ++gate->done;
        gate->changed.notify_all();
        return socket;
    };
    MarlServer server(seams);
    EXPECT_EQ(server.OpenDevices(), 2);
    EXPECT_FALSE(gate->gaveUp) << "the addresses were asked one after the other";

    ASSERT_NE(server.Device(0), nullptr);
    ASSERT_NE(server.Device(1), nullptr);
    EXPECT_EQ(server.Device(2), nullptr);
    EXPECT_EQ(server.Device(0)->GetName().name, "Network -1");
    EXPECT_EQ(server.Device(1)->GetName().name, "Network -2");
    // Which controller serves which slot: the one that receives the slot's command.
    for (auto* fake : {&second, &first}) fake->ClearReceived();
    server.Device(0)->SetTTL(0, 0x1234);
    // Slot 0 belongs to the controller that was held back the longest, so its place comes from the
    // file and not from the speed of its answer.
    EXPECT_TRUE(second.WaitReceived(1, 60s));
    EXPECT_TRUE(first.Received().empty());
    second.ClearReceived();
    server.Device(1)->SetTTL(1, 0x1234);
    EXPECT_TRUE(first.WaitReceived(6, 60s));
    EXPECT_EQ(first.Received(), (std::vector<uint8_t>{0x01, 0x1C, 0x34, 0x12, 0x00, 0x00}));
    EXPECT_TRUE(second.Received().empty());
    server.CloseDevices();
}

TEST(MarlNetTransport, RegisterPacketsOnTheKeptConnection)
{
    FakeMarlNetController fake(TestAddress(1), kControllerPort, Gen::First);
    fake.WithFirst([](MarlRegisterEmulator& e) { e.SetRegister(3, 0x00020300); });
    NetTransport net;
    net.UseAddress(2, TestAddress(1));
    // UseAddress names the controller for slot 2, and the operations that follow share one
    // connection, as the count at the end shows.
    reg::SetTTL(net, 2, 1);
    ASSERT_TRUE(fake.WaitReceived(6));
    EXPECT_EQ(fake.Received(), (std::vector<uint8_t>{0x01, 0x1C, 0x01, 0x00, 0x00, 0x00}));
    // The four port reads of a register travel as one request.
    EXPECT_EQ(reg::GetVersionID(net, 2), 0x0203);
    // Six bytes of the TTL write, then four port reads of two bytes each.
    EXPECT_EQ(fake.Received().size(), 6u + 8u);
    const auto points = FamilyPoints(3000);
    reg::SetShowCadr(net, 2, points.data(), 3000, 1111, 30);
    // The 14 bytes from before, 3000 points of 8 bytes, and 18 more: the frame header and the
    // writes of registers 0 and 1.
    ASSERT_TRUE(fake.WaitReceived(14 + 24000 + 18));
    fake.WithFirst([&](MarlRegisterEmulator& e) {
        // One TTL write, four port reads, then the frame with its two register writes, which puts
        // the frame at index 5.
        ASSERT_EQ(e.packets.size(), 1u + 4u + 3u);
        EXPECT_EQ(e.packets[5].address, 0x40000u);
        EXPECT_EQ(e.packets[5].data, points);
    });
    EXPECT_EQ(fake.Connections(), 1);
    net.CloseSockets();
    EXPECT_FALSE(net.IsConnected(2));
}

TEST(MarlNetTransport, SplitAnswersAreJoinedAndLateOnesNeverShiftTheNext)
{
    FakeMarlNetController fake(TestAddress(1), kControllerPort, Gen::First);
    fake.WithFirst([](MarlRegisterEmulator& e) {
        e.SetRegister(3, 0x00040500);
        e.ports[30] = 0x22;
        e.ports[31] = 0x11;
    });
    // A limit a busy machine still answers in; the late answer comes after it however slow the
    // machine, since the fake waits that long only once it has the request.
    NetTransport net(TcpConnector(), 2000ms);
    net.UseAddress(0, TestAddress(1));
    fake.SetReplyStyle({.split = true});
    EXPECT_EQ(reg::GetVersionID(net, 0), 0x0405);

    // One second past the transport's limit. The operation has to fail and drop the connection,
    // because an answer still under way would be taken for that of the next request.
    fake.SetReplyStyle({.delay = 3000ms});
    EXPECT_THROW(reg::GetVersionID(net, 0), MarlError);
    EXPECT_FALSE(net.IsConnected(0));
    fake.SetReplyStyle({});
    // The late answer went to the dropped connection; the new one answers this request.
    EXPECT_EQ(reg::GetTTL(net, 0), 0x1122);
    EXPECT_EQ(fake.Connections(), 2);
}

TEST(MarlNetTransport, UnreachableControllerFailsEachOperation)
{
    NetTransport net(TcpConnector(), 200ms);
    // Naming an address that nobody serves is no error here; each operation fails by itself when
    // it needs the connection.
    net.UseAddress(0, TestAddress(9));
    EXPECT_THROW(reg::SetTTL(net, 0, 1), MarlError);
    EXPECT_THROW(reg::SetIntCh(net, 0), MarlError);
    // The address was accepted for slot 0, so it is the slot number 6 that is refused.
    EXPECT_THROW(net.UseAddress(6, TestAddress(9)), MarlError);
}

TEST(MarlNet2Transport, FramesCommandsAndTheStartAfterTheFirstFrame)
{
    FakeMarlNetController fake(TestAddress(1), kControllerPort, Gen::Second);
    fake.WithSecond([](MarlSecondGenEmulator& e) { e.version = 0x0307; });
    Net2Transport net2;
    const std::string a = TestAddress(1);
    const auto points = FamilyPoints(181);
    // The ten packets expected below are two parts of the 181-point frame, the start, the
    // ten-point frame, TTL, version, ready, stop, the one-point frame and a second start. Flags 31
    // differ from 30 in bit 0, which turns the frame's flag byte from 1 to 2.
    net2.SetShowCadr(1, a, points.data(), 181, 1111, 31);
    net2.SetShowCadr(1, a, points.data(), 10, 1111, 30);
    net2.SetTTL(1, a, 0x0102);
    EXPECT_EQ(net2.GetVersionID(1, a), 0x0307);
    EXPECT_TRUE(net2.SetIntCh(1, a));
    // Stopping also makes the transport forget that the show was started, so the next frame is
    // followed by a start command again.
    net2.StopShow(1, a);
    net2.SetShowCadr(1, a, points.data(), 1, 1111, 30);
    fake.WithSecond([&](MarlSecondGenEmulator& e) {
        ASSERT_EQ(e.packets.size(), 10u);
        EXPECT_EQ(e.packets[0].size(), 1448u);
        // 0xB4 is 180, the index of the first point in this part; then come the count 1, the flag
        // 2 and the last point itself.
        EXPECT_EQ(e.packets[1], Concat({{0x2B, 0xB4, 0x00, 1, 2}, std::vector<uint8_t>(points.end() - 8, points.end())}));
        EXPECT_EQ(e.packets[2], std::vector<uint8_t>{0x3E});
        EXPECT_EQ(e.packets[3].size(), 9u + 80u);  // no second start
        EXPECT_EQ(e.packets[4], (std::vector<uint8_t>{0x32, 0x02, 0x01}));
        EXPECT_EQ(e.packets[7], std::vector<uint8_t>{0x3F});
        EXPECT_EQ(e.packets[9], std::vector<uint8_t>{0x3E});  // started again after the stop
        ASSERT_EQ(e.frames.size(), 3u);
        EXPECT_EQ(e.frames[0].rate, 800);
        EXPECT_EQ(e.frames[0].points, points);
    });
}

TEST(MarlNet2Transport, RefusedFramesSendNothing)
{
    FakeMarlNetController fake(TestAddress(1), kControllerPort, Gen::Second);
    Net2Transport net2;
    const std::string a = TestAddress(1);
    const std::vector<uint8_t> points((kNet2MaxPoints + 1) * 8, 0);
    EXPECT_THROW(net2.SetShowCadr(0, a, points.data(), 10, 0, 30), MarlError);
    EXPECT_THROW(net2.SetShowCadr(0, a, points.data(), 10, -5, 30), MarlError);
    EXPECT_THROW(net2.SetShowCadr(0, a, points.data(), kNet2MaxPoints + 1, 1111, 30), MarlError);
    // The period and the count are checked before the transport connects, so a refused frame does
    // not even reach the network.
    EXPECT_EQ(fake.Connections(), 0);
    // Sixteen-byte points go on as their first eight bytes.
    net2.InitChanal(0, 0x08);
    // The first wide point is a family point padded with eight 0xEE bytes. The second is made of
    // two family points, of which the latter must be dropped. Both therefore shrink to family
    // point 0, and the frame holds it twice.
    const auto wide = Concat({FamilyPoints(1), std::vector<uint8_t>(8, 0xEE), FamilyPoints(2)});
    net2.SetShowCadr(0, a, wide.data(), 2, 1111, 30);
    fake.WithSecond([&](MarlSecondGenEmulator& e) {
        ASSERT_EQ(e.frames.size(), 1u);
        const auto two = FamilyPoints(2);
        EXPECT_EQ(e.frames[0].points, Concat({FamilyPoints(1), std::vector<uint8_t>(two.begin(), two.begin() + 8)}));
    });
}

TEST(MarlNet2Transport, ShortAnswerDropsTheConnection)
{
    FakeMarlNetController fake(TestAddress(1), kControllerPort, Gen::Second);
    Net2Transport net2(TcpConnector(), 300ms);
    const std::string a = TestAddress(1);
    fake.SetReplyStyle({.delay = 600ms});
    EXPECT_THROW(net2.SetIntCh(0, a), MarlError);
    // After a missed answer the connection is given up, and the version query below opens a new
    // one without being told.
    EXPECT_FALSE(net2.IsConnected(0));
    fake.SetReplyStyle({});
    fake.WithSecond([](MarlSecondGenEmulator& e) { e.version = 0x0102; });
    EXPECT_EQ(net2.GetVersionID(0, a), 0x0102);
}

TEST(MarlLightTransport, DiscoveryProbesAndRestoresTheSettingsOfPortsItLeaves)
{
    FakeMarlLightUsb foreign(false);
    FakeMarlLightUsb light;
    termios before{};
    ASSERT_TRUE(foreign.Settings(before));
    LightTransport transport(200ms);
    // The first path is a terminal without a Marl controller, the next two are no terminals at
    // all. The real controller comes last and still gets slot 0, because ports that fail the probe
    // take no slot.
    EXPECT_EQ(transport.OpenDevices({foreign.Path(), "/dev/null", "/etc/passwd", light.Path()}), 1);
    EXPECT_TRUE(transport.HasPort(0));
    EXPECT_FALSE(transport.HasPort(1));
    EXPECT_EQ(foreign.Received(), std::vector<uint8_t>(std::begin(kIdentifyRequest), std::end(kIdentifyRequest)));
    termios after{};
    ASSERT_TRUE(foreign.Settings(after));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));

    termios raw{};
    ASSERT_TRUE(light.Settings(raw));
    EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B115200));
    // With line mode on, the terminal would hold bytes back until a line end, and echo would send
    // the controller's answers back to it.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    transport.CloseDevices();
    ASSERT_TRUE(light.Settings(after));
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_NE(after.c_lflag & ICANON, 0u);
}

TEST(MarlLightTransport, FramesAndCommands)
{
    FakeMarlLightUsb light;
    // Every command here is answered: the limit only has to outlast a busy machine.
    LightTransport transport(kEventLimit);
    ASSERT_EQ(transport.OpenDevices({light.Path()}), 1);
    // Clears the raw bytes but not the emulator's packet list, so the probe from opening is still
    // packet 0 below.
    light.ClearReceived();
    light.WithEmulator([](MarlSecondGenEmulator& e) { e.version = 0x0410; });
    const auto points = FamilyPoints(100);
    transport.SetShowCadr(0, points.data(), 100, 1111, 30);
    transport.SetShowCadr(0, points.data(), 100, 1111, 30);
    transport.SetTTL(0, 0x0102);
    EXPECT_EQ(transport.GetVersionID(0), 0x0410);
    EXPECT_TRUE(transport.SetIntCh(0));
    transport.StopShow(0);
    light.WithEmulator([&](MarlSecondGenEmulator& e) {
        ASSERT_EQ(e.packets.size(), 8u);  // the probe, two frames with one start between, TTL, version, ready, stop
        EXPECT_EQ(e.packets[1].size(), 808u);
        EXPECT_EQ(std::vector<uint8_t>(e.packets[1].begin(), e.packets[1].begin() + 8),
                  (std::vector<uint8_t>{0x34, 0x20, 0x03, 100, 0, 0, 0, 1}));
        EXPECT_EQ(e.packets[2], std::vector<uint8_t>{0x3E});
        EXPECT_EQ(e.packets[3].size(), 808u);
        EXPECT_EQ(e.packets[4], (std::vector<uint8_t>{0x32, 0x02, 0x01}));
        EXPECT_EQ(e.packets[7], std::vector<uint8_t>{0x3F});
        EXPECT_EQ(e.frames[0].points, points);
    });
    // A period of 0 has no rate, and slot 1 has no port; both raise an error instead of being
    // passed over.
    EXPECT_THROW(transport.SetShowCadr(0, points.data(), 100, 0, 30), MarlError);
    EXPECT_THROW(transport.SetShowCadr(1, points.data(), 100, 1111, 30), MarlError);
}

TEST(MarlLightTransport, LateAnswerIsFlushedNotTakenForTheNext)
{
    FakeMarlLightUsb light;
    LightTransport transport(200ms);
    ASSERT_EQ(transport.OpenDevices({light.Path()}), 1);
    light.WithEmulator([](MarlSecondGenEmulator& e) { e.version = 0x0505; });
    light.SetReplyStyle({.delay = 400ms});
    EXPECT_THROW(transport.GetVersionID(0), MarlError);
    light.SetReplyStyle({});
    std::this_thread::sleep_for(300ms);  // the late version answer arrives meanwhile
    // The late version answer is already waiting in the port by now. It has to be thrown away
    // before the ready query goes out, or it would be read as the reply.
    EXPECT_TRUE(transport.SetIntCh(0));
    light.SetReplyStyle({.split = true});
    EXPECT_EQ(transport.GetVersionID(0), 0x0505);
}

TEST(MarlUsbTransport, OpensOnlyBrandedDevicesWithTheLinkSettings)
{
    MarlFakeFtdi& f = FakeFtdi();
    f.Reset();
    f.Add("FT232R USB UART");
    f.Add("Marl usb/sa", 0);
    f.Add("MARL 3in1", 1024);
    UsbTransport usb = FastUsb();
    ASSERT_EQ(usb.OpenDevices(), 2);
    EXPECT_EQ(usb.MemorySize(0), 65536u);
    EXPECT_EQ(usb.GetDevDesc(0), "MARL USB/SA");
    EXPECT_EQ(usb.MemorySize(1), 131072u);
    EXPECT_EQ(usb.GetDevDesc(1), "MARL 3 in 1 (USB mode)");
    const auto calls = f.Calls();
    // FT_Open 1 shows that device 0 was passed over on its description, without being opened. The
    // timeouts, latency and speed are set before the first write, so the six bytes of that write
    // already go out with the final settings.
    const std::vector<std::string> expected = {"FT_ListDevices 2147483648", "FT_ListDevices 536870914", "FT_Open 1",
                                               "FT_ResetDevice", "FT_SetTimeouts 100 0", "FT_SetLatencyTimer 1",
                                               "FT_SetBaudRate 921600", "FT_SetUSBParameters 2 1", "FT_Write 6"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())), expected);
    // Register 0 cleared, then the four reads of register 10.
    const auto written = f.Written(1);
    // Written counts the fake's devices, not the transport's slots: device 1 is slot 0. Register
    // 10 is read through ports 40 to 43, each request being a zero and the port.
    EXPECT_EQ(written, Concat({PortWrite(0, 0), {0, 40, 0, 41, 0, 42, 0, 43}}));

    // The next register-0 write carries the mode byte 0x86.
    reg::InitChanal(usb, 0, 16);
    const auto afterInit = f.Written(1);
    // 0x86 in byte 1 is 0x8600, and flag 16 adds 0x100.
    EXPECT_EQ(std::vector<uint8_t>(afterInit.end() - 6, afterInit.end()), PortWrite(0, 0x8700));
    // The first frame goes to the upper buffer at the memory size.
    const auto points = FamilyPoints(4);
    reg::SetShowCadr(usb, 1, points.data(), 4, 1111, 30);
    // The upper buffer starts at 131072, whose bits above the low 16 are 2; shifted left by two,
    // plus 3, that gives 0x0B. Device 2 was opened with as many bytes as device 1, so the size of
    // written skips them here too.
    EXPECT_EQ(f.Written(2)[written.size()], 0x0B);
    usb.CloseDevices();
    EXPECT_FALSE(usb.IsOpen(0));
    EXPECT_FALSE(f.devices[1]->open);
    EXPECT_FALSE(f.devices[2]->open);
}

TEST(MarlUsbTransport, AtMostSixControllersFromAnyNumberListed)
{
    MarlFakeFtdi& f = FakeFtdi();
    f.Reset();
    for (int i = 0; i < 9; ++i) f.Add("MARL USB " + std::to_string(i));
    UsbTransport usb = FastUsb();
    EXPECT_EQ(usb.OpenDevices(), 6);
    // Index 6 is the seventh device; once the six slots are full it is not left open.
    EXPECT_FALSE(f.devices[6]->open);
    usb.CloseDevices();
}

TEST(MarlUsbTransport, SilentControllerAndDriverErrors)
{
    MarlFakeFtdi& f = FakeFtdi();
    f.Reset();
    f.Add("MARL USB");
    UsbTransport usb = FastUsb();
    ASSERT_EQ(usb.OpenDevices(), 1);
    f.devices[0]->silent = true;
    // A query without an answer has to end in an error after its limit and not wait on; FastUsb
    // keeps that limit short.
    EXPECT_THROW(reg::SetIntCh(usb, 0), MarlError);
    f.devices[0]->silent = false;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.fail["FT_Write"] = 4;
    }
    try {
        reg::SetTTL(usb, 0, 1);
        ADD_FAILURE() << "no error";
    } catch (const MarlError& e) {
        // The text names the operation, the driver call that failed and the driver's word for code
        // 4.
        EXPECT_STREQ(e.what(), "Ma_Write_Port_USB_Device / FT_Write - Return Error -FT_IO_ERROR");
    }
    f.fail.clear();
    usb.CloseDevices();

    EXPECT_EQ(FtErrorText("Ma_Open_USB_Device", 2), "Ma_Open_USB_Device - Return Error -FT_DEVICE_NOT_FOUND");
    EXPECT_EQ(FtErrorText("x", 7), "x - Return Error -FT_NOTDRV_FOUND");
    // A code outside the known list gives this fixed text, without the name of the operation.
    EXPECT_EQ(FtErrorText("x", 18), "Error Not Identifyed");
    // No driver at all: every entry answers "no driver" and nothing is found.
    UsbTransport none(FtdiApi{}, 0ms, 50us);
    EXPECT_EQ(none.OpenDevices(), 0);
}
