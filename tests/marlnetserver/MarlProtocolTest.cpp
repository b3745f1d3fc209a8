// The register protocol and the second-generation packets byte for byte, without sockets;
// the settings files and the serial candidates.
#include <gtest/gtest.h>

#include <fstream>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/MarlServer.h"
#include "marlnetserver/RegisterProtocol.h"
#include "marlnetserver/SecondGenProtocol.h"
#include "tests/fakes/MarlControllerEmulator.h"
#include "tests/marlnetserver/MarlTestSupport.h"
#include "tests/support/TempDir.h"

using namespace marl;

namespace {

// A register link that hands every packet to an emulator, as a transport would.
class EmulatorLink final : public RegisterLink {
public:
    // Keeps the raw bytes in received and the decoded packets in packets, so a test can check
    // either the exact layout or the order and meaning.
    MarlRegisterEmulator emulator;
    // The default gives the frame header byte 0x13, as on the first network generation; the USB
    // case lowers both this and limit to 65536.
    uint64_t upper = 0x40000;
    uint64_t limit = UINT64_MAX;

    RegisterImage& Image(int) override { return image; }
    void WritePort(int, uint32_t value, int index) override
    {
        uint8_t p[6];
        BuildPortWrite(p, PortOfRegister(index), value);
        emulator.Feed(p);
    }
    uint8_t ReadPort(int, uint8_t port) override
    {
        const uint8_t p[2] = {0, port};
        return emulator.Feed(p).at(0);
    }
    // Reads four ports upwards and puts the first into the top byte, the reverse of WritePort,
    // which sends the low byte first. With port 30 at 0x34 and port 31 at 0x12, the low half of
    // register 7 reads 0x3412.
    uint32_t ReadRegister(int slot, int index) override
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | ReadPort(slot, static_cast<uint8_t>(4 * index + i));
        return v;
    }
    // The builder takes words 0 and 1 of the image along with the frame, so reg::SetShowCadr must
    // have set them before it calls this. Just the n bytes built are fed, not the whole buffer.
    void WriteFrameMemory(int, const uint8_t* data, uint64_t address, size_t length) override
    {
        std::vector<uint8_t> packet(kPacketBufferSize);
        const size_t n = BuildFrameMemoryWrite(packet, data, address, length, image.words[0], image.words[1]);
        emulator.Feed(std::span<const uint8_t>(packet.data(), n));
    }
    void WriteMemory(int, const uint8_t* data, uint32_t address, size_t length) override
    {
        std::vector<uint8_t> packet(6 + length);
        BuildMemoryWriteHeader(packet, address, length);
        std::copy(data, data + length, packet.begin() + 6);
        emulator.Feed(packet);
    }
    void ReadMemory(int, uint8_t* data, uint32_t address, size_t length) override
    {
        uint8_t p[6];
        BuildMemoryRead(p, address, length);
        const auto answer = emulator.Feed(p);
        std::copy(answer.begin(), answer.end(), data);
    }
    uint64_t UpperFrameAddress(int) const override { return upper; }
    uint64_t FrameLengthLimit(int) const override { return limit; }

    // Carries register bits from one operation to the next: the 0x100 from InitChanal is still
    // there in the 0x0457018F that the following frame writes.
    RegisterImage image;
};

}  // namespace

TEST(MarlRegisterProtocol, FramesAlternateBetweenTheUpperBufferAndAddressZero)
{
    EmulatorLink link;
    reg::InitChanal(link, 0, 16);
    const auto points = FamilyPoints(100);
    EXPECT_EQ(reg::SetShowCadr(link, 0, points.data(), 100, 1111, 30), 0);

    // Bytes 0-5 are InitChanal, 6-11 the frame header, 12-811 the points, 812-817 register 0 and
    // 818-823 register 1.
    const std::vector<uint8_t>& bytes = link.emulator.received;
    // InitChanal(16): register 0 with mode bit 0 of byte 1.
    ASSERT_GE(bytes.size(), 6u + 818u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), PortWrite(0, 0x100));
    // Frame memory write to 0x40000 (high bits 4 -> 0x13), length field 0x00031F.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 12),
              (std::vector<uint8_t>{0x13, 0x00, 0x00, 0x00, 0x03, 0x1F}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 812), points);
    // Register 0: run, flags 30 -> bits 7, 2, 3, 1; period 1111 in bytes 2-3. Register 1: 00 20 03 28.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 812, bytes.begin() + 818), PortWrite(0, 0x0457018F));
    // The length 800, or 0x0320, sits one byte up. Bit 0x08 in the last byte goes with the upper
    // buffer; the second frame, at address 0, lacks it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 818, bytes.end()), (std::vector<uint8_t>{1, 4, 0x00, 0x20, 0x03, 0x28}));

    link.emulator.packets.clear();
    reg::SetShowCadr(link, 0, points.data(), 100, 1111, 31);
    ASSERT_EQ(link.emulator.packets.size(), 3u);
    EXPECT_EQ(link.emulator.packets[0].address, 0u);
    // Second frame: address 0, byte 3 = 0x20 | 0x10 for flag bit 0.
    EXPECT_EQ(link.emulator.packets[2].value, 0x30032000u);
}

// Every int32 the caller may pass reaches register 0: its bits 0-1, doubled, are added to the
// mode byte, and bits 2-5 set their control bits (the doubling wraps as the register does).
TEST(MarlRegisterProtocol, InitChanalTakesAnyFlags)
{
    // For flags 3 the low bits double to 6 in byte 1, giving 0x600. -1 has the same low bits and
    // adds all four control bits, 0x1E0, which makes 0x7E0. 0x7FFFFFF4 has low bits 0 and lacks
    // bit 3, so 0x1C0 is left.
    const struct {
        int32_t flags;
        uint32_t register0;
    } cases[] = {{16, 0x100}, {3, 0x600}, {0x40000000, 0}, {INT32_MAX, 0x7E0}, {INT32_MIN, 0}, {-1, 0x7E0}, {0x7FFFFFF4, 0x1C0}};
    for (const auto& c : cases) {
        // A new link for each case, because the mode bits are added to what the image already
        // holds.
        EmulatorLink link;
        reg::InitChanal(link, 0, c.flags);
        EXPECT_EQ(link.emulator.received, PortWrite(0, c.register0)) << c.flags;
    }
}

TEST(MarlRegisterProtocol, SixteenBytePointsAndTheFrameLimits)
{
    EmulatorLink link;
    // Flag bit 3 switches to sixteen-byte points, so the 160 bytes of twenty family points serve
    // as ten wide ones.
    reg::InitChanal(link, 0, 0x08);
    const auto points = FamilyPoints(20);
    reg::SetShowCadr(link, 0, points.data(), 10, 1111, 30);
    EXPECT_EQ(link.emulator.packets.back().kind, MarlRegisterPacket::Kind::PortWrite);
    EXPECT_EQ(link.emulator.packets[1].length, 160u);

    // A controller memory smaller than the frame cuts it; a frame over the packet buffer is refused.
    EmulatorLink usb;
    // 10000 points are 80000 bytes, cut to the limit of 65536. The upper buffer at that address
    // gives the header byte 0x07.
    usb.upper = usb.limit = 65536;
    const std::vector<uint8_t> many(10000 * 8, 0x11);
    reg::SetShowCadr(usb, 0, many.data(), 10000, 1111, 30);
    EXPECT_EQ(usb.emulator.received[0], 0x07);
    EXPECT_EQ(usb.emulator.packets[0].length, 65536u);

    EmulatorLink net;
    const std::vector<uint8_t> huge(16382 * 8 + 8, 0);
    EXPECT_THROW(reg::SetShowCadr(net, 0, huge.data(), 16382 + 1, 1111, 30), MarlError);
    EXPECT_TRUE(net.emulator.received.empty());
}

TEST(MarlRegisterProtocol, RegisterWritesOfTheSmallOperations)
{
    struct Case {
        const char* name;
        void (*run)(EmulatorLink&);
        std::vector<uint8_t> bytes;
    };
    // Each case starts from an empty image, so the bytes show what that operation alone sets. The
    // port is four times the register: 0x1C is register 7 and 36 is register 9. SetShuter keeps
    // the low byte of 0x1FF.
    const Case cases[] = {
        {"SetTTL", [](EmulatorLink& l) { reg::SetTTL(l, 0, 0x1234); }, {0x01, 0x1C, 0x34, 0x12, 0, 0}},
        {"Set_Delay", [](EmulatorLink& l) { reg::SetDelay(l, 0, 2, 17); }, {0x01, 36, 0x21, 0, 0, 0}},
        {"EnableDMX", [](EmulatorLink& l) { reg::EnableDMX(l, 0, 1, 0); }, {0x01, 24, 0, 0x01, 0, 0}},
        {"SetShuter", [](EmulatorLink& l) { reg::SetShuter(l, 0, 0x1FF); }, {0x01, 4, 0xFF, 0, 0, 0}},
        {"StopShow", [](EmulatorLink& l) { reg::StopShow(l, 0); }, {0x01, 0, 0, 0, 0, 0}},
        // A = 0x1234, B bit 8 and C bit 0 both land in bit 24, D keeps its six low bits.
        {"InitDMX512 first", [](EmulatorLink& l) { reg::InitDMX512(l, 0, 0, 0x11234, 0x1AB, 0x7, 0x41); },
         {0x01, 16, 0x34, 0x12, 0xAB, 0x07}},
        {"InitDMX512 second", [](EmulatorLink& l) { reg::InitDMX512(l, 0, 1, 1, 2, 0, 0); }, {0x01, 20, 1, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        EmulatorLink link;
        c.run(link);
        EXPECT_EQ(link.emulator.received, c.bytes) << c.name;
    }
}

TEST(MarlRegisterProtocol, ReadsAndTheDmxHalves)
{
    EmulatorLink link;
    link.emulator.SetRegister(3, 0x00123400);
    link.emulator.ports[1] = 0x10;
    link.emulator.ports[30] = 0x34;
    link.emulator.ports[31] = 0x12;
    // With this bit set the input is read from 0x600; the library test leaves it clear and reads
    // from 0x400.
    link.emulator.ports[25] = 0x80;  // input in the upper half
    link.emulator.memory[0x600] = 0xAA;
    link.emulator.memory[0x601] = 0xBB;
    EXPECT_EQ(reg::GetVersionID(link, 0), 0x1234);
    EXPECT_TRUE(reg::SetIntCh(link, 0));
    EXPECT_FALSE(reg::GetIntDMX(link, 0));
    EXPECT_EQ(reg::GetTTL(link, 0), 0x1234);
    uint8_t in[2] = {};
    reg::GetDMXBuf(link, 0, in, 2);
    EXPECT_EQ(in[0], 0xAA);
    EXPECT_EQ(in[1], 0xBB);

    const std::vector<uint8_t> dmx(512, 9);
    link.emulator.packets.clear();
    // No cache works at this level, so equal universes are sent twice, to alternating halves:
    // 0x200, then 0. Register 6 follows the data each time, so it never points to a half that is
    // still being filled.
    reg::SetDMXBuf(link, 0, dmx.data(), 512);
    reg::SetDMXBuf(link, 0, dmx.data(), 512);
    ASSERT_EQ(link.emulator.packets.size(), 4u);
    EXPECT_EQ(link.emulator.packets[0].address, 0x200u);
    EXPECT_EQ(link.emulator.packets[1].value, 0x400u);
    EXPECT_EQ(link.emulator.packets[2].address, 0u);
    EXPECT_EQ(link.emulator.packets[3].value, 0u);
}

TEST(MarlSecondGenProtocol, RateWord)
{
    EXPECT_EQ(RateWord(1111), uint16_t{800});
    EXPECT_EQ(RateWord(0), std::nullopt);
    EXPECT_EQ(RateWord(-1111), std::nullopt);
    EXPECT_EQ(RateWord(1), uint16_t{1});                 // 33 million points a second
    EXPECT_EQ(RateWord(30000000), uint16_t{65535});      // one point a second: clamped
    EXPECT_EQ(RateWord(INT32_MAX), uint16_t{65535});     // no 32-bit wrap, no division by zero
}

TEST(MarlSecondGenProtocol, FramesSplitIntoPartsOf180Points)
{
    struct Case {
        int count;
        std::vector<size_t> sizes;
    };
    // One point takes a nine-byte header plus 8. From 181 points on, the first packet is 8 + 1440
    // bytes and later ones have a five-byte header. 700 points leave 160 for the last packet, 5 +
    // 1280 = 1285. 360 points fill two packets exactly, so a third goes out without points.
    const Case cases[] = {{1, {17}}, {180, {1449}}, {181, {1448, 13}}, {360, {1448, 1444, 5}}, {700, {1448, 1444, 1444, 1285}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(kFrameBufferSize);
        const auto points = FamilyPoints(c.count);
        // Nine bytes are left free for the longest header. The first packet of a split frame needs
        // eight, which is why it starts at offset 1 below.
        std::copy(points.begin(), points.end(), buffer.begin() + 9);
        MarlSecondGenEmulator emulator;
        std::vector<size_t> sizes;
        for (int h = 0; h < Net2PacketCount(c.count); ++h) {
            const PacketRange r = BuildNet2Packet(buffer, c.count, 800, 2, h);
            sizes.push_back(r.size);
            // Fed at once, before the next call writes its header into the same buffer.
            emulator.Feed(std::span<const uint8_t>(buffer.data() + r.offset, r.size));
        }
        EXPECT_EQ(sizes, c.sizes) << c.count;
        ASSERT_EQ(emulator.frames.size(), 1u) << c.count;
        EXPECT_EQ(emulator.frames[0].points, points) << c.count;
        EXPECT_EQ(emulator.frames[0].flag, 2);
    }
    std::vector<uint8_t> buffer(kFrameBufferSize);
    const PacketRange last = BuildNet2Packet(buffer, 360, 800, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + static_cast<long>(last.offset),
                                   buffer.begin() + static_cast<long>(last.offset + last.size)),
              (std::vector<uint8_t>{0x2B, 0x68, 0x01, 0, 1}));
    const PacketRange first = BuildNet2Packet(buffer, 181, 800, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 1, buffer.begin() + 9),
              (std::vector<uint8_t>{0x29, 0x20, 0x03, 181, 0, 0, 0, 180}));
    EXPECT_EQ(first.offset, 1u);
    EXPECT_THROW(BuildNet2Packet(buffer, kNet2MaxPoints + 1, 800, 1, 0), MarlError);
}

TEST(MarlSecondGenProtocol, Answers)
{
    // The identity arrives last letter first, so L R A M is read as MARL.
    EXPECT_TRUE(IsFirstGeneration(IdentifyText(std::array<uint8_t, 4>{'L', 'R', 'A', 'M'})));
    EXPECT_TRUE(IsSecondGeneration(IdentifyText(std::array<uint8_t, 4>{'M', 0, 0, 0})));
    EXPECT_FALSE(IsSecondGeneration(IdentifyText(std::array<uint8_t, 4>{'M', 0, 0, 1})));
    EXPECT_TRUE(IsLightIdentity(std::array<uint8_t, 5>{'M', 0, 0, 0, 0x55}));
    EXPECT_FALSE(IsLightIdentity(std::array<uint8_t, 5>{0, 0, 0, 'M', 0}));
    std::array<uint8_t, 17> version{};
    version[15] = 0x02;
    version[16] = 0x07;
    EXPECT_EQ(VersionFromAnswer(version), 0x0207);
    // The second byte decides: 0x02 there is not enough, and 0x01 in the first byte does not make
    // up for it.
    EXPECT_TRUE(ReadyFromAnswer(std::array<uint8_t, 2>{0, 0x03}));
    EXPECT_FALSE(ReadyFromAnswer(std::array<uint8_t, 2>{0x01, 0x02}));
}

TEST(MarlSettings, NetworkAndSerialFiles)
{
    EXPECT_EQ(ParseNetworkIni(" 127.0.0.2 \r\n\r\n\t127.0.0.3\nlocalhost\n300.1.1.1\n127.0.0.4"),
              (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(ParseSerialIni("/dev/pts/4\r\n/etc/passwd\n/dev/../etc/x\n  /dev/ttyUSB0  \n"),
              (std::vector<std::string>{"/dev/pts/4", "/dev/ttyUSB0"}));
}

TEST(MarlSettings, SerialCandidatesInNumericOrderThenTheExtraPorts)
{
    TempDir dir;
    // The order must be by number, 2 before 10, not by text. Names without a number and ttyS0 are
    // left out, and ttyACM2, given again as an extra port, is listed once.
    for (const char* name : {"ttyACM10", "ttyACM2", "ttyACM0", "ttyACMx", "ttyS0", "ttyACM"})
        std::ofstream(dir.Path() / name).put('x');
    const auto ports = LightCandidatePorts(dir.Path(), {"/dev/pts/9", (dir.Path() / "ttyACM2").string()});
    EXPECT_EQ(ports, (std::vector<std::string>{(dir.Path() / "ttyACM0").string(), (dir.Path() / "ttyACM2").string(),
                                               (dir.Path() / "ttyACM10").string(), "/dev/pts/9"}));
}
