#include "output/DeviceDriver.h"
#include "output/DeviceDriverManager.h"
#include "output/DriverManagerRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/FindFiles.h"
#include "tests/fakes/FakeDrivers.h"

namespace {

using Kind = FakeDriverCall::Kind;

// Each test owns a family of its own: the registry keeps managers for the whole process.
std::wstring FamilyName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return L"Fake." + std::wstring(info->name(), info->name() + std::strlen(info->name()));
}

OutputFrame OnePointFrame()
{
    OutputFrame frame;
    frame.points = {LaserPoint{100, -100, 0, 0xFF}};
    frame.pointRate = 12000;
    return frame;
}

TEST(DriverFramework, OpeningTheSameDeviceSharesOneDriverUntilTheLastRelease)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    const int liveBefore = CFakeDriverManager::LiveDrivers();

    CDeviceDriver* first = OpenDeviceDriver(fake.familyName, 1, L"");
    CDeviceDriver* second = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->userCount, 2);
    EXPECT_EQ(first->deviceIndex, 1);
    CDeviceDriver* other = OpenDeviceDriver(fake.familyName, 2, L"");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(fake.enumerateCount, 1) << "one search serves every open while the family is enumerated";
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore + 2);

    ReleaseDeviceDriver(first);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u) << "one user still holds the driver";
    EXPECT_EQ(first->userCount, 1);
    ReleaseDeviceDriver(second);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 1u);
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore + 1) << "the last release deletes the driver";
    EXPECT_TRUE(fake.enumerated) << "another driver of the family is still open";
    EXPECT_EQ(fake.closeDevicesCount, 0);

    ReleaseDeviceDriver(other);
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore);
    EXPECT_FALSE(fake.enumerated) << "with no driver left the family forgets its devices";
    EXPECT_TRUE(fake.devices.empty());
    EXPECT_EQ(fake.closeDevicesCount, 1);

    CDeviceDriver* again = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fake.enumerateCount, 2) << "the next open finds the devices anew";
    EXPECT_EQ(again->userCount, 1);
    ReleaseDeviceDriver(again);
}

TEST(DriverFramework, InstanceNumbersOutsideTheListGiveNothingAndResetTheFamily)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    for (int32_t instance : {0, 3, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(OpenDeviceDriver(fake.familyName, instance, L""), nullptr) << instance;
        EXPECT_FALSE(fake.enumerated) << "a failed open with nothing open leaves the family reset";
        EXPECT_EQ(fake.ListDevices().size(), 2u) << "so it still lists its devices";
    }

    // With a driver open a failed open must not close the family under it.
    CDeviceDriver* open = OpenDeviceDriver(fake.familyName, 2, L"");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(OpenDeviceDriver(fake.familyName, 5, L""), nullptr);
    EXPECT_TRUE(fake.enumerated);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u);
    ReleaseDeviceDriver(open);

    fake.deviceCount = 0;
    EXPECT_EQ(OpenDeviceDriver(fake.familyName, 1, L""), nullptr) << "a family without devices";
}

TEST(DriverFramework, ConstructionErrorsPassOutAndLeaveTheFamilyReset)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    fake.failCreate = true;
    EXPECT_THROW(OpenDeviceDriver(fake.familyName, 1, L""), std::runtime_error);
    EXPECT_FALSE(fake.enumerated);
    fake.failCreate = false;
    CDeviceDriver* driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_NE(driver, nullptr);
    ReleaseDeviceDriver(driver);
}

// The hardware setup lists devices from 0 and stores what OpenDriver takes (from 1).
TEST(DriverFramework, ListedDevicesOpenThroughTheirStoredInstanceNumber)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 3);
    const std::vector<CDeviceController> listed = fake.ListDevices();
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].instanceNumber, static_cast<int32_t>(i)) << "lists count from 0";
        const CDeviceController stored = ControllerForListEntry(listed[i]);
        EXPECT_EQ(stored.name, fake.familyName);
        EXPECT_EQ(stored.data, listed[i].data);
        EXPECT_EQ(stored.instanceNumber, static_cast<int32_t>(i) + 1);
        CDeviceDriver* driver = OpenDeviceDriver(stored.name, stored.instanceNumber, stored.data);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->deviceId, listed[i].data) << "the listed device itself is opened";
        ReleaseDeviceDriver(driver);
    }
    static_assert(ListEntryOfInstanceNumber(InstanceNumberOfListEntry(7)) == 7);
    static_assert(InstanceNumberOfListEntry(INT32_MAX) == INT32_MAX && ListEntryOfInstanceNumber(INT32_MIN) < INT32_MIN);
}

TEST(DriverFramework, ListingWhileADriverIsOpenLeavesItAlone)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    EXPECT_EQ(fake.ListDevices().size(), 2u);
    EXPECT_FALSE(fake.enumerated) << "listing alone leaves the family closed";

    CDeviceDriver* driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_NE(driver, nullptr);
    const int enumerations = fake.enumerateCount;
    EXPECT_TRUE(fake.ListDevices().empty());
    EXPECT_TRUE(fake.enumerated);
    EXPECT_EQ(fake.enumerateCount, enumerations);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u);
    EXPECT_TRUE(dynamic_cast<IFrameDevice*>(driver)->WriteFrame(OnePointFrame()));
    EXPECT_EQ(fake.log.Count(Kind::Frame), 1u);
    ReleaseDeviceDriver(driver);
}

TEST(DriverFramework, IdKeyedFamiliesOpenByDeviceId)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2, CDeviceDriverManager::Keying::ByDeviceId);
    CDeviceDriver* a = OpenDeviceDriver(fake.familyName, 0, L"fake-1");
    CDeviceDriver* b = OpenDeviceDriver(fake.familyName, 99, L"fake-1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "the instance number does not matter";
    EXPECT_EQ(a->deviceId, L"fake-1");
    EXPECT_EQ(OpenDeviceDriver(fake.familyName, 1, L"fake-7"), nullptr);
    EXPECT_TRUE(fake.enumerated) << "a driver is still open";
    ReleaseDeviceDriver(a);
    ReleaseDeviceDriver(b);
    EXPECT_FALSE(fake.enumerated);
}

TEST(DriverFramework, HeldDriversTakeFramesAndBlanksWithoutOutput)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    fake.writeResult = false;
    CDeviceDriver* driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_NE(driver, nullptr);
    auto* frames = dynamic_cast<IFrameDevice*>(driver);
    ASSERT_NE(frames, nullptr);

    driver->heldForTest = true;
    EXPECT_TRUE(frames->WriteFrame(OnePointFrame()));
    EXPECT_TRUE(frames->Blank());
    EXPECT_TRUE(fake.log.Calls().empty()) << "nothing reaches a held device through WriteFrame or Blank";
    EXPECT_FALSE(frames->DoWriteFrame(OnePointFrame())) << "the test writer goes past the hold";
    EXPECT_TRUE(frames->DoBlank());
    ASSERT_EQ(fake.log.Calls().size(), 2u);
    EXPECT_EQ(fake.log.Calls()[0].points, OnePointFrame().points);
    EXPECT_EQ(fake.log.Calls()[0].pointRate, 12000);

    driver->heldForTest = false;
    EXPECT_FALSE(frames->WriteFrame(OnePointFrame())) << "unheld, WriteFrame answers what the device answered";
    EXPECT_EQ(fake.log.Count(Kind::Frame), 2u);
    ReleaseDeviceDriver(driver);
}

TEST(DriverFramework, TtlStateRule)
{
    struct Case {
        uint16_t state;
        int32_t firstBit, bitCount;
        uint16_t value;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x0000, 3, 2, 3, 0x0018},
        {0x0018, 3, 2, 3, 0x0018},    // unchanged
        {0xFFFF, 3, 2, 0, 0xFFE7},    // only the device's bits are cleared
        {0x1234, 0, 16, 0, 0x0000},   // every output off
        {0x0000, 0, 16, 0xBEEF, 0xBEEF},
        {0x0000, 15, 2, 3, 0x8000},   // outputs past bit 15 do not exist
        {0x0000, 3, 2, 0xFF, 0x0018}, // a value wider than the device stays inside its bits
        {0x0001, 40, 4, 0xF, 0x0001}, // StartBit from a file beyond 31: clamped, nothing exists there
        {0x0000, -5, 2, 3, 0x0003},   // negative: clamped to bit 0
        {0x00FF, 4, 0, 0xF, 0x00FF},  // no bits
        {0x0000, 31, 16, 0xFFFF, 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextTtlState(c.state, c.firstBit, c.bitCount, c.value), c.expected)
            << c.state << " " << c.firstBit << " " << c.bitCount << " " << c.value;

    CTtlDeviceController controller;
    for (auto [startBit, expected] : {std::pair{5, 5}, {-3, 0}, {31, 31}, {1000, 31}}) {
        controller.StartBit = startBit;
        EXPECT_EQ(TtlFirstBit(controller), expected);
    }
}

TEST(DriverFramework, TtlWritesOnlyChangedStates)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    CDeviceDriver* driver = OpenDeviceDriver(fake.familyName, 1, L"");
    auto* ttl = dynamic_cast<ITtlDevice*>(driver);
    ASSERT_NE(ttl, nullptr);
    ttl->SetTtl(3, 2, 3);
    ttl->SetTtl(3, 2, 3);
    ttl->SetTtl(0, 1, 1);
    ttl->SetTtl(0, 16, 0);
    ttl->SetTtl(0, 16, 0);
    std::vector<uint16_t> states;
    for (const FakeDriverCall& call : fake.log.Calls(Kind::Ttl)) states.push_back(call.ttlState);
    EXPECT_EQ(states, (std::vector<uint16_t>{0x0018, 0x0019, 0x0000}));
    ReleaseDeviceDriver(driver);
}

TEST(DriverFramework, DmxWritesStayOnChannelsOneTo512)
{
    struct Case {
        int32_t firstChannel, count;
        DmxRange expected;
    };
    const Case cases[] = {
        {1, 512, {1, 0, 512}},
        {500, 20, {500, 0, 13}},
        {512, 1, {512, 0, 1}},
        {513, 1, {1, 0, 0}},
        {0, 3, {1, 1, 2}},
        {-10, 5, {1, 0, 0}},
        {1, 0, {1, 0, 0}},
        {1, -4, {1, 0, 0}},
        {INT32_MAX, INT32_MAX, {1, 0, 0}},
        {INT32_MIN, INT32_MAX, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const DmxRange r = ClampDmxRange(c.firstChannel, c.count);
        EXPECT_EQ(r.count, c.expected.count) << c.firstChannel << " " << c.count;
        if (r.count == 0) continue;
        EXPECT_EQ(r.firstChannel, c.expected.firstChannel) << c.firstChannel << " " << c.count;
        EXPECT_EQ(r.dataOffset, c.expected.dataOffset) << c.firstChannel << " " << c.count;
    }
}

TEST(DriverRegistry, UnknownAndUnbuiltFamiliesGiveNothing)
{
    EXPECT_EQ(kDriverFamilyNames.size(), 13u);
    EXPECT_EQ(kDriverFamilyNames.front(), L"Showtacle");
    EXPECT_EQ(kDriverFamilyNames.back(), L"IDN");
    // Names are case-sensitive: the lower-case name is no built-in family and no plug-in serves it.
    for (const wchar_t* name : {L"etherdream", L"No such family", L""}) {
        EXPECT_EQ(OpenDeviceDriver(name, 1, L""), nullptr);
        EXPECT_EQ(DriverManagerRegistry::Find(name), nullptr) << "nothing is registered for an unknown name";
    }
    ReleaseDeviceDriver(nullptr);
}

TEST(DriverRegistry, RegisteredFamiliesAreFoundByExactName)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    EXPECT_EQ(DriverManagerRegistry::Find(fake.familyName), &fake);
    EXPECT_EQ(&RegisterFakeDriverFamily(FamilyName(), 5), &fake) << "entries are only added, never replaced";
    EXPECT_EQ(DriverManagerRegistry::Find(ToLower(fake.familyName)), nullptr);
}

// Output threads release drivers while the UI thread opens others: the registry and its managers
// are shared state (this test is meant for the ThreadSanitizer build).
TEST(DriverRegistry, ConcurrentOpenAndRelease)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 3);
    auto worker = [&](int32_t instance) {
        for (int i = 0; i < 200; ++i) {
            CDeviceDriver* driver = OpenDeviceDriver(fake.familyName, instance, L"");
            if (!driver) continue;
            dynamic_cast<IFrameDevice*>(driver)->WriteFrame(OnePointFrame());
            ReleaseDeviceDriver(driver);
        }
    };
    std::thread a(worker, 1), b(worker, 1), c(worker, 2);
    a.join(), b.join(), c.join();
    EXPECT_EQ(fake.log.Count(Kind::Frame), 600u);
    EXPECT_TRUE(fake.drivers.empty());
    EXPECT_FALSE(fake.enumerated);
}

}  // namespace
