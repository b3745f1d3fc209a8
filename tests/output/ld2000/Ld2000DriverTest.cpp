// The QM2000 family against the fake libld2000.so: opening a connection (the library shared
// with other software warns through the notifier), the frame and point records, limits, the
// dark end and the reset at closing, and a missing library, name or failed check.
#include <gtest/gtest.h>

#include "output/ld2000/Ld2000Driver.h"
#include "output/ld2000/Ld2000DriverManager.h"
#include "tests/fakes/VendorFake.h"

namespace {

using Trace = std::vector<std::string>;

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

struct RecordingNotifier : IDeviceWarningNotifier {
    void Warn(const std::wstring& text, const std::wstring& caption) override { shown.push_back(caption + L"|" + text); }
    std::vector<std::wstring> shown;
};

// Calls that open a connection. The answer to the last one decides what comes next: at 1 kStart
// follows at once, at 2 it is put off until the first frame.
const Trace kOpen = {"InitialQMCheck()", "BeginSessionEx()", "GetLDDLLModuleUsage()"};
const Trace kStart = {"ResetLD()", "SetWorkingTracks(-1)", "SetWorkingScanners(-1)", "DisplayFlags(0)", "DisplayFreq3(60000,60000,60000)"};
// The 7 is the frame number that SetUp makes BeginSessionEx answer. COUNT is a placeholder at
// index 1 that Show fills in, so the position of that entry matters.
const Trace kShow = {"SetWorkingFrame(7)", "WriteFrameEx(COUNT)", "SetWorkingTracks(1)", "DisplayFlags(0)", "DisplayFrame(7)",
                     "DisplayProjectionZones(0)", "DisplayBufferStatus()", "DisplayUpdate()"};
// Unlike kShow, this ends in DisplayUpdate without asking for the buffer status, so the reset goes
// out even while the buffer is busy.
const Trace kReset = {"ResetLD()", "SetWorkingTracks(-1)", "SetWorkingScanners(-1)", "DisplayFlags(0)", "DisplayFrame(0)", "DisplayUpdate()"};

Trace Join(std::initializer_list<Trace> parts)
{
    Trace all;
    for (const Trace& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Trace Show(int count)
{
    Trace show = kShow;
    show[1] = "WriteFrameEx(" + std::to_string(count) + ")";
    return show;
}

class Ld2000Family : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test works with a null state.
        ASSERT_NE(fake.state, nullptr);
        fake->Reset();
        fake->SetAnswer("GetLDDLLModuleUsage.usage", 1);
        fake->SetAnswer("BeginSessionEx.frame", 7);
    }

    LoadedFake fake = LoadFake(DynamicLibrary::Load("ld2000"));
    RecordingNotifier warnings;
};

TEST_F(Ld2000Family, OpensShowsAndResetsDarkAtTheEnd)
{
    CLD2000DriverManager manager("ld2000", warnings);
    // Constructing the manager already opens and starts the output. OpenDriver(1) does both once
    // more, while the refused OpenDriver(2) adds no call.
    EXPECT_EQ(fake->Trace(), Join({kOpen, kStart}));
    ASSERT_EQ(manager.ListDevices().size(), 1u);
    fake->ClearCalls();

    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    EXPECT_FALSE(manager.OpenDriver(2, L"")) << "one device";
    EXPECT_EQ(fake->Trace(), Join({kOpen, kStart}));
    fake->ClearCalls();

    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{-32768, 32767, 0, 0x030201}, {4, -5, 0, 0}})));
    EXPECT_EQ(fake->Trace(), Show(2));
    // The header takes 88 bytes, with the rate at 56, the point count at 60 and the name from 64.
    // The name's 23 characters end at 86, which leaves one zero byte behind them.
    std::vector<uint8_t> expected(88, 0);
    expected[56] = 50;  // 30000 / 600
    expected[60] = 2;
    const std::string name = "Korvantel Laser Frame  ";
    std::copy(name.begin(), name.end(), expected.begin() + 64);
    // A point takes 36 bytes: x and y as little-endian 32-bit values, and the colour from offset
    // 16, low byte first. Coordinates are divided by 4 and rounded down: -32768 gives -8192
    // (0xFFFFE000), 32767 gives 8191, and the -5 of the second point gives -2, not -1.
    const std::vector<uint8_t> first = {0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> second = {0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(fake->CallsOf("WriteFrameEx").at(0).data, expected);
    fake->ClearCalls();

    fake->SetAnswer("DisplayBufferStatus.status", 1);
    lease.Release();
    // Release shows a single dark point twice before the reset.
    Trace blank = Show(1);
    blank.pop_back();  // the buffer is busy: no update
    EXPECT_EQ(fake->Trace(), Join({blank, blank, kReset}));
    const auto record = fake->CallsOf("WriteFrameEx").at(0).data;
    EXPECT_EQ(record[56], 33) << "the dark point at 20000";
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 88, record.end()), std::vector<uint8_t>(36, 0));
    EXPECT_TRUE(warnings.shown.empty());
}

TEST_F(Ld2000Family, Limits)
{
    CLD2000DriverManager manager("ld2000", warnings);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    struct Case {
        size_t points;
        int32_t rate;
        bool result;
        int rateField;  // -1: nothing written
    };
    // The rate field is rate / 600 held within 1 to 109: 500 gives 0 and is raised to 1, 100000
    // gives 166 and is cut to 109. 6001 points are refused without a write, not truncated. A frame
    // without points still succeeds, as one dark point at 20000, hence 33 and not 50.
    const Case cases[] = {{6000, 30000, true, 50}, {6001, 30000, false, -1}, {1, 500, true, 1}, {1, 100000, true, 109}, {0, 30000, true, 33}};
    for (const Case& c : cases) {
        fake->ClearCalls();
        EXPECT_EQ(device.DoWriteFrame(Frame(std::vector<LaserPoint>(c.points, LaserPoint{1, 1, 0, 1}), c.rate)), c.result) << c.points;
        const auto writes = fake->CallsOf("WriteFrameEx");
        if (c.rateField < 0) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].data[56], c.rateField) << c.points << " at " << c.rate;
        }
    }
}

TEST_F(Ld2000Family, SharedLibraryWarnsEachConnectionAndStartsWithTheFirstFrame)
{
    fake->SetAnswer("GetLDDLLModuleUsage.usage", 2);
    CLD2000DriverManager manager("ld2000", warnings);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease) << "the device is listed";
    // One warning comes from the manager's own connection, the other from OpenDriver.
    EXPECT_EQ(warnings.shown, (std::vector<std::wstring>{L"Laser Warning|QM2000 is being shared with other software.",
                                                         L"Laser Warning|QM2000 is being shared with other software."}));
    EXPECT_EQ(fake->Trace(), Join({kOpen, kOpen})) << "the output is not started";
    fake->ClearCalls();
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 1}})));
    EXPECT_EQ(fake->Trace(), Join({kStart, Show(1)}));
}

TEST_F(Ld2000Family, NoDeviceWithoutLibraryNameOrSession)
{
    // An answer of 1 is a failure for both calls. ResetLD is the first call of kStart, so its
    // absence shows that the output was left alone.
    for (const char* failing : {"InitialQMCheck.result", "BeginSessionEx.result"}) {
        fake->Reset();
        fake->SetAnswer(failing, 1);
        CLD2000DriverManager manager("ld2000", warnings);
        EXPECT_TRUE(manager.ListDevices().empty()) << failing;
        EXPECT_TRUE(fake->CallsOf("ResetLD").empty()) << failing;
    }
    CLD2000DriverManager absent("NoSuchLd2000", warnings);
    EXPECT_TRUE(absent.ListDevices().empty());
    LoadedFake missing = LoadFake(DynamicLibrary::Load("ld2000_missing"));
    ASSERT_NE(missing.state, nullptr);
    missing->SetAnswer("GetLDDLLModuleUsage.usage", 1);
    CLD2000DriverManager manager("ld2000_missing", warnings);
    EXPECT_TRUE(manager.ListDevices().empty());
    // Not even the initial check is called, so a name that cannot be found stops the opening
    // before the library is used.
    EXPECT_TRUE(missing->Calls().empty());
}

TEST_F(Ld2000Family, ADriverWhoseSessionFailsReportsNoOutput)
{
    CLD2000DriverManager manager("ld2000", warnings);
    // Set after the manager has listed the device, so the lease is still granted and the failure
    // shows in the driver: WriteFrame and Blank return false and make no library call.
    fake->SetAnswer("BeginSessionEx.result", 1);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    fake->ClearCalls();
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 1}})));
    EXPECT_FALSE(lease.FrameDevice()->Blank());
    EXPECT_TRUE(fake->Calls().empty());
}

}  // namespace
