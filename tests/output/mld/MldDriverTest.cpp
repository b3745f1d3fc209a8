// Plug-in families against the fake "*.mld" plug-in: loading and naming, call sequences, point
// bytes, the drawn count and rate record, a refused rate, "InitShow failed.", the dark end, and
// files that are no usable plug-in; the registry's plug-in search with the real loader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "output/DriverManagerRegistry.h"
#include "output/mld/MldDriver.h"
#include "output/mld/MldDriverManager.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "tests/fakes/VendorFake.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

namespace {

using Trace = std::vector<std::string>;

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

class MldFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.state, nullptr);
        fake->Reset();
        // For these calls 1 is success; the tests set one of them to 0 to make that step fail.
        for (const char* name : {"MLDevicePresent", "MLInitDevice", "MLInitShow", "MLDraw", "MLParams"}) fake->SetAnswer(name, 1);
        fake->SetAnswer("MLNumDevices", 2);
        // The handle the plug-in gives out. It has to come back as the first argument of the later
        // device calls, hence the 42 in the traces.
        fake->SetAnswer("MLRegisterDriver", 42);
    }

    // Must stay declared before the fake: members are initialised in the order of declaration, and
    // the fake is loaded from this path.
    const std::filesystem::path path = FAKE_MLD_PATH;
    LoadedFake fake = LoadFake(DynamicLibrary::LoadFile(path));
};

TEST_F(MldFamily, LoadsListsDrawsAndEndsDark)
{
    // Held by pointer so that the test can destroy the manager while the fake is still loaded and
    // see what its destructor calls.
    auto manager = std::make_unique<CMLDDriverManager>(path);
    EXPECT_EQ(manager->PluginName(), L"Fake Laser");
    // The constructor does all of this, before a list is asked for. The name is read ahead of the
    // device checks, so a plug-in without devices still has one.
    EXPECT_EQ(fake->Trace(), (Trace{"MLRegisterDriver()", "MLGetName()", "MLDevicePresent()", "MLNumDevices(42)", "MLInitDevice(42)"}));
    EXPECT_EQ(fake->Calls()[0].data, std::vector<uint8_t>(10, 0));
    const auto list = manager->ListDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, L"Fake Laser");
    fake->ClearCalls();

    DriverLease lease = manager->OpenDriver(2, L"");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Driver()->GetFamilyName(), L"Fake Laser");
    // The plug-in counts devices from 1, so the number is passed on unchanged. Opening draws a
    // dark point at once and sends no rate.
    EXPECT_EQ(fake->Trace(), (Trace{"MLInitShow(42,2)", "MLDraw(42,2,1)"}));
    // One point of 15 bytes. Its position is 1000, 1000 (0x03E8, low byte first), not the 2048
    // centre, and its colour bytes are 0.
    const std::vector<uint8_t> dark = {0xE8, 0x03, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};
    EXPECT_EQ(fake->Calls()[1].data, dark);
    fake->ClearCalls();

    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}}, 20000)));
    EXPECT_EQ(fake->Trace(), (Trace{"MLParams(42,2)", "MLDraw(42,2,1)"}));
    // The rate takes four bytes from byte 2, low byte first: 20000 is 0x4E20.
    EXPECT_EQ(fake->Calls()[0].data, (std::vector<uint8_t>{7, 0, 0x20, 0x4E, 0, 0, 0}));
    fake->ClearCalls();

    lease.Release();
    // Three dark draws come before the show is halted. MLHalt is missing here on purpose: it
    // belongs to the manager's end, not to the release of a driver.
    EXPECT_EQ(fake->Trace(), (Trace{"MLDraw(42,2,1)", "MLDraw(42,2,1)", "MLDraw(42,2,1)", "MLHaltShow(42,2)"}));
    EXPECT_EQ(fake->Calls()[1].data, dark);
    EXPECT_EQ(manager->ListDevices().size(), 2u) << "the plug-in keeps its devices";
    fake->ClearCalls();
    manager.reset();
    EXPECT_EQ(fake->Trace(), (Trace{"MLHalt()", "MLHalt()"}));
}

TEST_F(MldFamily, PointsCountsAndRates)
{
    CMLDDriverManager manager(path);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    fake->ClearCalls();
    ASSERT_TRUE(device.WriteFrame(Frame({{-32768, -32768, 0, 0}, {32767, 32767, 0, 0xFFFFFF}, {0, 16, 0, 0x030201}})));
    // Bytes 0 to 3 hold x and y as 12-bit values, low byte first: 16 becomes (16 + 32768) / 16 =
    // 2049, or 0x0801. Red, green and blue are bytes 6 to 8, with red taken from the lowest byte
    // of the colour. Byte 12 is 0xFF even for the black point, so it does not tell lit from dark.
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0, 0, 0x00, 0x00, 0x00, 0, 0, 0, 0xFF, 0, 0,
        0xFF, 0x0F, 0xFF, 0x0F, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0,
        0x00, 0x08, 0x01, 0x08, 0, 0, 0x01, 0x02, 0x03, 0, 0, 0, 0xFF, 0, 0,
    };
    EXPECT_EQ(fake->CallsOf("MLDraw").at(0).data, expected);

    struct Case {
        size_t points;
        int32_t rate;
        int64_t drawn;
        uint32_t sentRate;
    };
    // More than 16000 points are cut to 16000, and the rate is held within 1000 to 65535. Unlike
    // the Marl family, this one does not refuse a frame for its size.
    const Case cases[] = {{20000, 30000, 16000, 30000}, {16000, 500, 16000, 1000}, {3, 90000, 3, 65535}};
    for (const Case& c : cases) {
        fake->ClearCalls();
        EXPECT_TRUE(device.WriteFrame(Frame(std::vector<LaserPoint>(c.points, LaserPoint{1, 1, 0, 1}), c.rate)));
        const auto params = fake->CallsOf("MLParams").at(0).data;
        EXPECT_EQ(params[2] | params[3] << 8 | params[4] << 16 | params[5] << 24, static_cast<int>(c.sentRate)) << c.points;
        const auto draw = fake->CallsOf("MLDraw").at(0);
        EXPECT_EQ(draw.args[2], c.drawn) << "the drawn count is the converted count";
        // The count and the buffer must agree, 16000 points being 240000 bytes. A count taken from
        // the uncut frame would let the plug-in read past the end.
        EXPECT_EQ(draw.data.size(), static_cast<size_t>(c.drawn) * 15);
    }

    fake->ClearCalls();
    // The rate goes first, and a refusal there ends the write before MLDraw.
    fake->QueueAnswers("MLParams", {0});
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 1}}))) << "a refused rate: the frame did not reach the device";
    EXPECT_EQ(fake->Trace(), (Trace{"MLParams(42,1)"}));
    // This time the rate is accepted and the draw is refused, which must also reach the caller.
    fake->QueueAnswers("MLDraw", {0});
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 1}})));
    fake->ClearCalls();
    // No MLParams call follows, so the rate of an empty frame is not sent.
    EXPECT_TRUE(device.WriteFrame(Frame({})));
    EXPECT_EQ(fake->Trace(), (Trace{"MLDraw(42,1,1)"})) << "an empty frame is the dark point";
}

TEST_F(MldFamily, InitShowFailurePassesToTheCaller)
{
    CMLDDriverManager manager(path);
    // Set after the manager is built: loading and listing work, and the failure comes with the
    // opening of a driver.
    fake->SetAnswer("MLInitShow", 0);
    try {
        manager.OpenDriver(1, L"");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "InitShow failed.");
    }
    // The failed driver must not stay in the manager, where a later open could find it.
    EXPECT_TRUE(manager.drivers.empty());
    EXPECT_EQ(manager.ListDevices().size(), 2u);
}

TEST_F(MldFamily, FilesThatAreNoUsablePlugin)
{
    {
        // A plug-in that lacks a name loads without an error but reports an empty name, no devices
        // and no driver, the same as a file that does not exist.
        CMLDDriverManager missingName(FAKE_MLD_MISSING_PATH);
        EXPECT_EQ(missingName.PluginName(), L"");
        EXPECT_TRUE(missingName.ListDevices().empty());
        EXPECT_FALSE(missingName.OpenDriver(1, L""));
    }
    TempDir dir;
    CMLDDriverManager noFile(dir / "none.mld");
    EXPECT_EQ(noFile.PluginName(), L"");
    EXPECT_TRUE(noFile.ListDevices().empty());

    // Each triple breaks one step: no device present, a count of zero, or a failed initialisation.
    // In each case the name is still known but the list is empty.
    for (auto [present, count, init] : std::vector<std::tuple<int, int, int>>{{0, 2, 1}, {1, 0, 1}, {1, 2, 0}}) {
        fake->SetAnswer("MLDevicePresent", present);
        fake->SetAnswer("MLNumDevices", count);
        fake->SetAnswer("MLInitDevice", init);
        CMLDDriverManager manager(path);
        EXPECT_EQ(manager.PluginName(), L"Fake Laser");
        EXPECT_TRUE(manager.ListDevices().empty()) << present << count << init;
        EXPECT_FALSE(manager.OpenDriver(1, L""));
    }
}

TEST_F(MldFamily, TheRegistryFindsAPluginByTheNameItReports)
{
    TempDir dir;
    std::filesystem::copy_file(FAKE_MLD_MISSING_PATH, dir / "a.mld");
    // Two copies under different file names are separate libraries to the loader, so each has its
    // own name, answers and recorded calls.
    std::filesystem::copy_file(path, dir / "b.mld");
    std::filesystem::copy_file(path, dir / "c.mld");
    // Loaded before the search and held to the end of the test: the handle keeps the library, and
    // the answers set here, in place while the search opens and closes it.
    LoadedFake b = LoadFake(DynamicLibrary::LoadFile(dir / "b.mld"));
    ASSERT_NE(b.state, nullptr);
    b->SetText("MLGetName", "Laser B");
    b->SetAnswer("MLDevicePresent", 1);
    b->SetAnswer("MLNumDevices", 1);
    b->SetAnswer("MLInitDevice", 1);
    LoadedFake c = LoadFake(DynamicLibrary::LoadFile(dir / "c.mld"));
    c->SetText("MLGetName", "Laser C");

    std::unique_ptr<CDeviceDriverManager> manager = FindPluginManager(PathToWide(dir.Path()), L"Laser B", &CreateMldDriverManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->ListDevices().size(), 1u);
    // Names compare with case.
    EXPECT_EQ(FindPluginManager(PathToWide(dir.Path()), L"laser b", &CreateMldDriverManager), nullptr);
    // The plug-in in a.mld reports an empty name itself, yet asking for an empty name must not
    // select it.
    EXPECT_EQ(FindPluginManager(PathToWide(dir.Path()), L"", &CreateMldDriverManager), nullptr);
    // The two searches without a result each open and close c.mld, with two MLHalt calls for each
    // close. The first search stopped at b.mld; had it gone on to c.mld, the count would be six.
    EXPECT_EQ(c->CallsOf("MLHalt").size(), 2u * 2u) << "each plug-in that did not match is closed again";
}

// The registry looks for a family that is not built in among the folder's plug-ins while it holds
// its lock: a named pipe there would hold the loader (and every other device open) for ever, and
// a device is no plug-in. Each is skipped with its reason in the log, and the search goes on.
TEST_F(MldFamily, ThePluginSearchSkipsAPipeOrADeviceWithTheReasonLogged)
{
    TempDir dir;
    ConfigureLogFile(dir / "korvantel.log");
    const std::filesystem::path pipe = MakeNamedPipe(dir / "a.mld");
    // The check has to look at the target of the link: it is the device behind it that is no
    // regular file.
    std::filesystem::create_symlink("/dev/zero", dir / "b.mld");
    std::filesystem::copy_file(path, dir / "c.mld");
    LoadedFake c = LoadFake(DynamicLibrary::LoadFile(dir / "c.mld"));
    ASSERT_NE(c.state, nullptr);
    c->SetText("MLGetName", "Laser C");

    std::string whyNot;
    EXPECT_FALSE(CallBesidePipe(pipe, [&] { return DynamicLibrary::LoadFile(pipe, &whyNot).IsLoaded(); }));
    // The loader gives its reason through the second argument; the search writes the same words to
    // the log.
    EXPECT_EQ(whyNot, "not a regular file");
    std::unique_ptr<CDeviceDriverManager> manager =
        CallBesidePipe(pipe, [&] { return FindPluginManager(PathToWide(dir.Path()), L"Laser C", &CreateMldDriverManager); });
    ASSERT_NE(manager, nullptr);
    std::ifstream in(dir / "korvantel.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both entries must have been passed over before c.mld was found, each with its own line.
    for (const char* name : {"a.mld", "b.mld"})
        EXPECT_NE(log.find("WARNING Library " + (dir / name).string() + " not loaded: not a regular file"), std::string::npos)
            << name << "\n" << log;
}

}  // namespace
