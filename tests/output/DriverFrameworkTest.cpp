/*
 * Drives the device driver framework with fake driver families whose logs record what reaches a
 * device. OpenDeviceDriver finds a manager by family name, lists its devices if that has not been
 * done, and returns a lease on a driver that may be shared. The last release ends the output dark,
 * stops the driver and deletes it, and when no driver of the family is left its device list is
 * dropped as well. Table tests cover the rules for TTL bits, DMX channels and instance numbers.
 * The last tests check that threads can open and release drivers at the same time.
 */
#include "output/DeviceDriver.h"
#include "output/DeviceDriverManager.h"
#include "output/DriverManagerRegistry.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/FindFiles.h"
#include "tests/fakes/FakeDrivers.h"

namespace {

using Kind = FakeDriverCall::Kind;

// Each test owns a family of its own: the registry keeps managers for the whole process.
std::wstring FamilyName()
{
    // This must run inside a test, as there is no current test info outside one. The name is
    // widened character by character, which is enough for the plain ASCII of C++ identifiers.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return L"Fake." + std::wstring(info->name(), info->name() + std::strlen(info->name()));
}

// Threads that arrive wait until the test opens it; the test sees them arrive.
class Gate {
public:
    // The arrival is counted before the wait, and the wait gives up the mutex so that WaitArrived
    // and Open can take it. After Open nobody is held any more.
    void Arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Gives up after a minute and returns false, so that a thread that never arrives fails the
    // test instead of hanging it.
    bool WaitArrived(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_arrived >= count; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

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
    // The count covers all fake families in the process, so the test compares against its starting
    // value rather than zero.
    const int liveBefore = CFakeDriverManager::LiveDrivers();

    DriverLease first = OpenDeviceDriver(fake.familyName, 1, L"");
    DriverLease second = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Driver(), second.Driver());
    EXPECT_EQ(first.Driver()->UserCount(), 2);
    EXPECT_EQ(first.Driver()->deviceIndex, 1);
    DriverLease other = OpenDeviceDriver(fake.familyName, 2, L"");
    ASSERT_TRUE(other);
    EXPECT_NE(other.Driver(), first.Driver());
    EXPECT_EQ(fake.enumerateCount, 1) << "one search serves every open while the family is enumerated";
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore + 2);

    // Kept because the lease forgets its driver on release. The pointer may be used while second
    // still holds the driver, but not after that.
    CDeviceDriver* shared = first.Driver();
    first.Release();
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u) << "one user still holds the driver";
    EXPECT_EQ(shared->UserCount(), 1);
    second.Release();
    EXPECT_EQ(fake.log.Count(Kind::Stop), 1u);
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore + 1) << "the last release deletes the driver";
    EXPECT_TRUE(fake.enumerated) << "another driver of the family is still open";
    EXPECT_EQ(fake.closeDevicesCount, 0);

    other.Release();
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore);
    EXPECT_FALSE(fake.enumerated) << "with no driver left the family forgets its devices";
    EXPECT_TRUE(fake.devices.empty());
    EXPECT_EQ(fake.closeDevicesCount, 1);

    DriverLease again = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_TRUE(again);
    EXPECT_EQ(fake.enumerateCount, 2) << "the next open finds the devices anew";
    EXPECT_EQ(again.Driver()->UserCount(), 1);
    again.Release();
}

TEST(DriverFramework, LeasesMoveAndReleaseExactlyOnce)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    // A copied lease would give the same use back twice, so copying must not compile.
    static_assert(!std::is_copy_constructible_v<DriverLease> && !std::is_copy_assignable_v<DriverLease>);
    static_assert(std::is_nothrow_move_constructible_v<DriverLease> && std::is_nothrow_move_assignable_v<DriverLease>);

    DriverLease empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Driver(), nullptr);
    EXPECT_EQ(empty.FrameDevice(), nullptr);
    empty.Release();  // nothing to give back

    {
        DriverLease first = OpenDeviceDriver(fake.familyName, 1, L"");
        ASSERT_TRUE(first);
        // This pointer stays good as long as moved holds its use. The last read through it comes
        // before moved is released.
        CDeviceDriver* driver = first.Driver();
        EXPECT_EQ(first.FrameDevice(), dynamic_cast<IFrameDevice*>(driver)) << "the interfaces come resolved";
        EXPECT_EQ(first.TtlDevice(), dynamic_cast<ITtlDevice*>(driver));
        EXPECT_EQ(first.DmxDevice(), dynamic_cast<IDmxDevice*>(driver));

        DriverLease moved = std::move(first);
        EXPECT_FALSE(first) << "a moved-from lease is empty";
        EXPECT_EQ(moved.Driver(), driver);
        EXPECT_EQ(driver->UserCount(), 1) << "moving hands the use over without a second one";
        first.Release();
        EXPECT_EQ(driver->UserCount(), 1) << "releasing the moved-from lease gives nothing back";

        DriverLease second = OpenDeviceDriver(fake.familyName, 1, L"");
        EXPECT_EQ(driver->UserCount(), 2);
        DriverLease other = OpenDeviceDriver(fake.familyName, 2, L"");
        // The first device has two users at this point, moved and second. Overwriting second has
        // to return its use, or the driver would never reach zero and stop.
        second = std::move(other);  // gives back the use second held
        EXPECT_EQ(driver->UserCount(), 1);
        EXPECT_NE(second.Driver(), driver);
        second = std::move(second);  // self-move keeps the lease
        EXPECT_TRUE(second);

        // Moved is the last user of the first device, so this stops its driver. Second now leases
        // the other device, which is why the family stays enumerated until the scope ends.
        moved.Release();
        EXPECT_FALSE(moved);
        EXPECT_EQ(fake.log.Count(Kind::Stop), 1u) << "the explicit release of the last user stops the driver";
        moved.Release();
        EXPECT_EQ(fake.log.Count(Kind::Stop), 1u) << "a second release gives nothing back";
        EXPECT_TRUE(fake.enumerated) << "the other device's lease still holds the family";
    }
    EXPECT_EQ(fake.log.Count(Kind::Stop), 2u) << "leaving the scope releases the last lease";
    EXPECT_TRUE(fake.drivers.empty());
    EXPECT_FALSE(fake.enumerated);
}

TEST(DriverFramework, InstanceNumbersOutsideTheListGiveNothingAndResetTheFamily)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    // With two devices the valid numbers are 1 and 2. The list has the neighbours on both sides,
    // and the extremes, where turning the number into a list index could overflow.
    for (int32_t instance : {0, 3, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_FALSE(OpenDeviceDriver(fake.familyName, instance, L"")) << instance;
        EXPECT_FALSE(fake.enumerated) << "a failed open with nothing open leaves the family reset";
        // A family with an open driver lists nothing, so two entries here confirm that the failed
        // open left none behind.
        EXPECT_EQ(fake.ListDevices().size(), 2u) << "so it still lists its devices";
    }

    // With a driver open a failed open must not close the family under it.
    DriverLease open = OpenDeviceDriver(fake.familyName, 2, L"");
    ASSERT_TRUE(open);
    EXPECT_FALSE(OpenDeviceDriver(fake.familyName, 5, L""));
    EXPECT_TRUE(fake.enumerated);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u);
    open.Release();

    // Works because the family was reset by the release above: the next open searches again and
    // sees the new count.
    fake.deviceCount = 0;
    EXPECT_FALSE(OpenDeviceDriver(fake.familyName, 1, L"")) << "a family without devices";
}

TEST(DriverFramework, ConstructionErrorsPassOutAndLeaveTheFamilyReset)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    // Makes creating the driver throw, at a point where the family has already been enumerated.
    // The exception has to undo that on its way out.
    fake.failCreate = true;
    EXPECT_THROW(OpenDeviceDriver(fake.familyName, 1, L""), std::runtime_error);
    EXPECT_FALSE(fake.enumerated);
    fake.failCreate = false;
    // The same family must open normally afterwards, which shows that the failed attempt left no
    // half-made driver in it.
    DriverLease driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_TRUE(driver);
    driver.Release();
}

// The hardware setup lists devices from 0 and stores what OpenDriver takes (from 1).
TEST(DriverFramework, ListedDevicesOpenThroughTheirStoredInstanceNumber)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 3);
    // The family is closed again after listing, so each open in the loop below searches for the
    // devices anew.
    const std::vector<CDeviceController> listed = fake.ListDevices();
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].instanceNumber, static_cast<int32_t>(i)) << "lists count from 0";
        // List entries count from 0 and stored numbers from 1: entry 0 is stored as 1 and must
        // open the first device. Mixing the two up would open the neighbour.
        const CDeviceController stored = ControllerForListEntry(listed[i]);
        EXPECT_EQ(stored.name, fake.familyName);
        EXPECT_EQ(stored.data, listed[i].data);
        EXPECT_EQ(stored.instanceNumber, static_cast<int32_t>(i) + 1);
        DriverLease driver = OpenDeviceDriver(stored.name, stored.instanceNumber, stored.data);
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver.Driver()->deviceId, listed[i].data) << "the listed device itself is opened";
        driver.Release();
    }
    // 7 becomes 8 and comes back as 7.
    static_assert(ListEntryOfInstanceNumber(InstanceNumberOfListEntry(7)) == 7);
    // At the top the conversion stays at INT32_MAX instead of overflowing. At the bottom the
    // result lies below INT32_MIN, which is possible only because the list index is returned in a
    // type wider than 32 bits.
    static_assert(InstanceNumberOfListEntry(INT32_MAX) == INT32_MAX && ListEntryOfInstanceNumber(INT32_MIN) < INT32_MIN);
}

TEST(DriverFramework, ListingWhileADriverIsOpenLeavesItAlone)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    EXPECT_EQ(fake.ListDevices().size(), 2u);
    EXPECT_FALSE(fake.enumerated) << "listing alone leaves the family closed";

    DriverLease driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_TRUE(driver);
    // Noted while the driver is open, to show below that listing does not start another search,
    // which could disturb the device in use.
    const int enumerations = fake.enumerateCount;
    EXPECT_TRUE(fake.ListDevices().empty());
    EXPECT_TRUE(fake.enumerated);
    EXPECT_EQ(fake.enumerateCount, enumerations);
    EXPECT_EQ(fake.log.Count(Kind::Stop), 0u);
    // The lease still reaches its device after the listing.
    EXPECT_TRUE(driver.FrameDevice()->WriteFrame(OnePointFrame()));
    EXPECT_EQ(fake.log.Count(Kind::Frame), 1u);
    driver.Release();
}

TEST(DriverFramework, IdKeyedFamiliesOpenByDeviceId)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2, CDeviceDriverManager::Keying::ByDeviceId);
    // In this keying the id alone selects the device. The instance numbers 0 and 99 would both be
    // refused in a family opened by number.
    DriverLease a = OpenDeviceDriver(fake.familyName, 0, L"fake-1");
    DriverLease b = OpenDeviceDriver(fake.familyName, 99, L"fake-1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Driver(), b.Driver()) << "the instance number does not matter";
    EXPECT_EQ(a.Driver()->deviceId, L"fake-1");
    // Instance 1 would be valid by number, but it does not stand in for an id that no device has.
    EXPECT_FALSE(OpenDeviceDriver(fake.familyName, 1, L"fake-7"));
    EXPECT_TRUE(fake.enumerated) << "a driver is still open";
    a.Release();
    b.Release();
    EXPECT_FALSE(fake.enumerated);
}

TEST(DriverFramework, HeldDriversTakeFramesAndBlanksWithoutOutput)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    // The fake device refuses frames, so a true from WriteFrame can come only from the hold and a
    // false only from the device.
    fake.writeResult = false;
    DriverLease driver = OpenDeviceDriver(fake.familyName, 1, L"");
    ASSERT_TRUE(driver);
    auto* frames = driver.FrameDevice();
    ASSERT_NE(frames, nullptr);

    driver.Driver()->SetHeldForTest(true);
    EXPECT_TRUE(frames->WriteFrame(OnePointFrame()));
    EXPECT_TRUE(frames->Blank());
    EXPECT_TRUE(fake.log.Calls().empty()) << "nothing reaches a held device through WriteFrame or Blank";
    // DoWriteFrame and DoBlank go straight to the device, so they return its own answer even while
    // the driver is held.
    EXPECT_FALSE(frames->DoWriteFrame(OnePointFrame())) << "the test writer goes past the hold";
    EXPECT_TRUE(frames->DoBlank());
    // Just the two direct calls are logged. The frame arrives with its points and its point rate
    // unchanged.
    ASSERT_EQ(fake.log.Calls().size(), 2u);
    EXPECT_EQ(fake.log.Calls()[0].points, OnePointFrame().points);
    EXPECT_EQ(fake.log.Calls()[0].pointRate, 12000);

    driver.Driver()->SetHeldForTest(false);
    EXPECT_FALSE(frames->WriteFrame(OnePointFrame())) << "unheld, WriteFrame answers what the device answered";
    EXPECT_EQ(fake.log.Count(Kind::Frame), 2u);
    driver.Release();
}

TEST(DriverFramework, EveryStopOfAFrameDeviceComesAfterItsDarkEnd)
{
    // The kinds of the calls that reach the devices, in order.
    auto kinds = [](const CFakeDriverManager& fake) {
        // Reduces the log to the order of its calls, because order is what this test is about.
        std::vector<Kind> out;
        for (const auto& call : fake.log.Calls()) out.push_back(call.kind);
        return out;
    };
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 2);
    {
        // The last user's release, also of a driver held for test (the settings dialog's).
        DriverLease first = OpenDeviceDriver(fake.familyName, 1, L"");
        DriverLease second = OpenDeviceDriver(fake.familyName, 1, L"");
        ASSERT_TRUE(first);
        // The hold belongs to the driver, so it applies to both leases. It keeps frames and blanks
        // from the device, but must not keep back the dark end below.
        first.Driver()->SetHeldForTest(true);
        first.Release();
        EXPECT_TRUE(fake.log.Calls().empty()) << "another user still shows frames";
        second.Release();
        EXPECT_EQ(kinds(fake), (std::vector<Kind>{Kind::EndDark, Kind::Stop}));
    }
    {
        // CloseAll stops every driver still stored the same way; a dark end that cannot be
        // confirmed does not keep the driver from stopping.
        fake.log.Clear();
        // The dark end now reports failure. Stop must follow all the same, or a device that does
        // not answer would keep its driver running.
        fake.endDarkResult = false;
        DriverLease one = OpenDeviceDriver(fake.familyName, 1, L"");
        DriverLease two = OpenDeviceDriver(fake.familyName, 2, L"");
        ASSERT_TRUE(two);
        {
            // The registry lock covers CloseAll alone. The inner scope gives it up before the
            // leases are released further down.
            auto lock = DriverManagerRegistry::Lock();
            fake.CloseAll();
        }
        // Each driver gets its own dark end directly before its stop, rather than all dark ends
        // first and then all stops.
        EXPECT_EQ(kinds(fake), (std::vector<Kind>{Kind::EndDark, Kind::Stop, Kind::EndDark, Kind::Stop}));
        fake.endDarkResult = true;
        // CloseAll leaves the leases in place, so both are still released here.
        one.Release();
        two.Release();
    }
}

TEST(DriverFramework, TtlStateRule)
{
    struct Case {
        uint16_t state;
        int32_t firstBit, bitCount;
        uint16_t value;
        uint16_t expected;
    };
    // The device's bits form a mask: first bit 3 with 2 bits is 0x0018, and value 3 shifted by 3
    // fills it. Clearing the mask in 0xFFFF leaves 0xFFE7. From bit 15, value 3 shifts to 0x18000
    // and is cut to 16 bits, giving 0x8000. A first bit of 40 becomes 31, beyond the state, so the
    // state stays as it was.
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
    // The start bit is held to 0..31: -3 gives 0 and 1000 gives 31. That keeps a later shift of a
    // 32-bit value defined.
    for (auto [startBit, expected] : {std::pair{5, 5}, {-3, 0}, {31, 31}, {1000, 31}}) {
        controller.StartBit = startBit;
        EXPECT_EQ(TtlFirstBit(controller), expected);
    }
}

TEST(DriverFramework, TtlWritesOnlyChangedStates)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    DriverLease driver = OpenDeviceDriver(fake.familyName, 1, L"");
    auto* ttl = driver.TtlDevice();
    ASSERT_NE(ttl, nullptr);
    // Bits 3 and 4 on make 0x0018, and the same call again writes nothing. Bit 0 on top gives
    // 0x0019, all 16 off gives 0x0000, and the repeat is silent. Five calls thus lead to three
    // writes.
    ttl->SetTtl(3, 2, 3);
    ttl->SetTtl(3, 2, 3);
    ttl->SetTtl(0, 1, 1);
    ttl->SetTtl(0, 16, 0);
    ttl->SetTtl(0, 16, 0);
    std::vector<uint16_t> states;
    for (const FakeDriverCall& call : fake.log.Calls(Kind::Ttl)) states.push_back(call.ttlState);
    EXPECT_EQ(states, (std::vector<uint16_t>{0x0018, 0x0019, 0x0000}));
    driver.Release();
}

TEST(DriverFramework, DmxWritesStayOnChannelsOneTo512)
{
    struct Case {
        int32_t firstChannel, count;
        DmxRange expected;
    };
    // From 500, 20 values would reach channel 519, so 13 are kept, 500 to 512. From 0, 3 values
    // cover channels 0, 1 and 2. Channel 0 does not exist, so the first value is skipped with
    // offset 1 and 2 remain. In the INT32_MAX row, first channel plus count exceeds 32 bits and
    // must not wrap into the valid range.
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
        // With nothing to write, the channel and the offset have no meaning and are not compared.
        if (r.count == 0) continue;
        EXPECT_EQ(r.firstChannel, c.expected.firstChannel) << c.firstChannel << " " << c.count;
        EXPECT_EQ(r.dataOffset, c.expected.dataOffset) << c.firstChannel << " " << c.count;
    }
}

TEST(DriverRegistry, UnknownAndUnbuiltFamiliesGiveNothing)
{
    std::vector<std::wstring_view> names;
    std::vector<std::wstring_view> built;
    for (const DriverFamily& family : DriverFamilies()) {
        names.push_back(family.name);
        // A family with no create function is listed but has no manager, so comparing the two
        // lists shows any that is missing.
        if (family.create) built.push_back(family.name);
    }
    // The order is compared too, so a new family has to be added here at the same place as in the
    // table.
    EXPECT_EQ(names, (std::vector<std::wstring_view>{L"Showtacle", L"EasyLase", L"Etherdream", L"Marl", L"MarlEthernet", L"Minilumax",
                                                      L"SoundCard", L"USBMicro", L"iShow", L"QM2000", L"LaserDock", L"Helios", L"IDN"}));
    EXPECT_EQ(built, names) << "every family has its manager";
    EXPECT_FALSE(OpenDeviceDriver(L"Showtacle", 1, L"")) << "a family whose vendor library is absent has no devices";
    // Names are case-sensitive: the lower-case name is no built-in family and no plug-in serves it.
    for (const wchar_t* name : {L"etherdream", L"No such family", L""}) {
        EXPECT_FALSE(OpenDeviceDriver(name, 1, L""));
        // A failed open must not leave an entry behind, or the unknown name would count as
        // registered from then on.
        EXPECT_EQ(DriverManagerRegistry::Find(name), nullptr) << "nothing is registered for an unknown name";
    }
}

TEST(DriverRegistry, RegisteredFamiliesAreFoundByExactName)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 1);
    EXPECT_EQ(DriverManagerRegistry::Find(fake.familyName), &fake);
    // Registering the name again returns the first manager. References held elsewhere, such as
    // fake here, therefore stay valid.
    EXPECT_EQ(&RegisterFakeDriverFamily(FamilyName(), 5), &fake) << "entries are only added, never replaced";
    EXPECT_EQ(DriverManagerRegistry::Find(ToLower(fake.familyName)), nullptr);
}

TEST(DriverRegistry, ADarkEndThatWaitsForItsDeviceHoldsUpNoOtherOpen)
{
    CFakeDriverManager& slow = RegisterFakeDriverFamily(FamilyName() + L".slow", 2);
    CFakeDriverManager& other = RegisterFakeDriverFamily(FamilyName() + L".other", 1);
    // Declared before the leases, so it is destroyed after them. A lease that is given back at the
    // end of the scope still runs the hook below, which refers to this gate.
    Gate gate;
    slow.duringEndDark = [&](int32_t) { gate.Arrive(); };
    DriverLease ending = OpenDeviceDriver(slow.familyName, 1, L"");
    DriverLease sibling = OpenDeviceDriver(slow.familyName, 2, L"");
    ASSERT_TRUE(ending && sibling);

    // The release runs on a thread of its own because it blocks in the hook until the gate opens.
    std::thread releaser([&] { ending.Release(); });
    ASSERT_TRUE(gate.WaitArrived(1)) << "the last release reaches the dark end";
    // Held in the dark end: other families and other devices of the family open and let go.
    auto others = std::async(std::launch::async, [&] {
        DriverLease a = OpenDeviceDriver(other.familyName, 1, L"");
        // The second device's driver is already open through sibling, so this has to share it even
        // while the first device is ending.
        DriverLease b = OpenDeviceDriver(slow.familyName, 2, L"");
        const bool opened = a && b && b.Driver() == sibling.Driver();
        a.Release();
        b.Release();
        return opened;
    });
    // The wait is bounded, and the gate opens below whatever the result. An open that is held up
    // is then reported as a failure instead of hanging the test.
    const bool notHeldUp = others.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    EXPECT_TRUE(notHeldUp) << "an open waited for another device's dark end";
    EXPECT_EQ(slow.closeDevicesCount, 0) << "the family keeps its devices while a driver ends";
    // The device itself opens anew only after its old driver stopped.
    auto same = std::async(std::launch::async, [&] {
        DriverLease lease = OpenDeviceDriver(slow.familyName, 1, L"");
        // Read directly after the open returns. A count of 1 means the old driver's stop was
        // already logged at that moment; 0 would mean two drivers had run on one device.
        const size_t stopsBefore = slow.log.Count(Kind::Stop);
        return std::pair{std::move(lease), stopsBefore};
    });
    gate.Open();
    releaser.join();
    if (notHeldUp) EXPECT_TRUE(others.get());
    auto [reopened, stopsBefore] = same.get();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(stopsBefore, 1u) << "the old driver stopped before the new one was handed out";
    // Device 1, device 2, and device 1 once more. The open inside others shared the sibling's
    // driver and created none.
    EXPECT_EQ(slow.driversCreated, 3);
    EXPECT_EQ(reopened.Driver()->UserCount(), 1);
    reopened.Release();
    sibling.Release();
    EXPECT_FALSE(slow.enumerated);
    // The sibling kept the family open throughout, so the devices were closed once, after the last
    // release.
    EXPECT_EQ(slow.closeDevicesCount, 1);
}

// Output threads release drivers while the UI thread opens others: the registry and its managers
// are shared state (this test is meant for the ThreadSanitizer build).
TEST(DriverRegistry, ConcurrentOpenAndRelease)
{
    CFakeDriverManager& fake = RegisterFakeDriverFamily(FamilyName(), 3);
    // Two workers use device 1, so its driver is sometimes shared and sometimes stopped and made
    // anew, as the timing falls. The third uses device 2, which makes the moment when the family
    // has no driver left vary as well.
    auto worker = [&](int32_t instance) {
        for (int i = 0; i < 200; ++i) {
            DriverLease driver = OpenDeviceDriver(fake.familyName, instance, L"");
            // A failed open is not reported here, but its frame is then missing from the total
            // checked below.
            if (!driver) continue;
            driver.FrameDevice()->WriteFrame(OnePointFrame());
            driver.Release();
        }
    };
    std::thread a(worker, 1), b(worker, 1), c(worker, 2);
    a.join(), b.join(), c.join();
    // Three workers with 200 rounds each give 600 frames, so no open may have failed and no frame
    // may have been lost.
    EXPECT_EQ(fake.log.Count(Kind::Frame), 600u);
    // With every lease returned, no driver may remain and the family must have been reset,
    // whichever thread came last.
    EXPECT_TRUE(fake.drivers.empty());
    EXPECT_FALSE(fake.enumerated);
}

}  // namespace
