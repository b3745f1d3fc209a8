/*
 * Checks the model behind the hardware settings: which device sits on which controller, what an
 * assignment takes away from others, and how lists are edited, detected and applied. Most tests
 * start from one fixed configuration and address entries by group and index. Assign calls take the
 * controller index first and the device index second, and ControlledBy gives the visible result as
 * text. The last tests register a fake driver family and follow a detected device until its driver
 * is opened.
 */
#include "hardware/HardwareConfigModel.h"

#include <gtest/gtest.h>

#include <map>

#include "output/DeviceDriverManager.h"
#include "output/DriverManagerRegistry.h"
#include "tests/fakes/FakeDrivers.h"

namespace {

CProjectorConfiguration Projector(const std::wstring& name)
{
    CProjectorConfiguration p;
    p.Name = name;
    return p;
}

CDmxDeviceConfiguration Dmx(const std::wstring& id, const std::wstring& name)
{
    CDmxDeviceConfiguration d;
    d.id = id;
    d.instanceName = name;
    return d;
}

CTtlDeviceConfiguration Ttl(const std::wstring& id, const std::wstring& name)
{
    CTtlDeviceConfiguration d;
    d.id = id;
    d.instanceName = name;
    return d;
}

// Two projectors, three DMX devices (definitions "eight" and "one"), three TTL devices, one
// controller of each kind on the same family and device.
class AssignmentRules : public ::testing::Test {
protected:
    AssignmentRules() : model(Configuration()) {}

    // Static because the constructor calls it while the model is still being built. Tests also
    // call it when they need a second, untouched model.
    static CAppConfiguration Configuration()
    {
        CAppConfiguration c;
        c.ProjectorConfigs.push_back(Projector(L"A"));
        c.ProjectorConfigs.push_back(Projector(L"B"));
        c.DmxDeviceConfigs = {Dmx(L"eight", L"Wash 1"), Dmx(L"eight", L"Wash 2"), Dmx(L"one", L"Hazer")};
        c.TtlDeviceConfigs = {Ttl(L"wheel3", L"Wheel"), Ttl(L"pin", L"Pin 1"), Ttl(L"pin", L"Pin 2")};
        // The last argument is the instance number, which counts from 1 and is what ControlledBy
        // shows, while the model's calls use list indices from 0. Controller index 0 therefore
        // reads as Fake 1.
        c.ProjectorControllers = {CProjectorController(L"Fake", L"dac-0", 1), CProjectorController(L"Fake", L"dac-1", 2)};
        c.DmxDeviceControllers = {CDmxDeviceController(L"Fake", L"", 1), CDmxDeviceController(L"Fake", L"", 2)};
        c.TtlDeviceControllers = {CTtlDeviceController(L"Fake", L"", 1)};
        return c;
    }

    // Stands in for the definition lookup. The model asks it how many channels the other devices
    // occupy, since a device record holds only its id; an unknown id counts as 0 channels.
    std::function<int32_t(const std::wstring&)> channels = [](const std::wstring& id) {
        return id == L"eight" ? 8 : id == L"one" ? 1 : 0;
    };
    // The same for TTL: the wheel takes two pins and other ids take one.
    std::function<int32_t(const std::wstring&)> pins = [](const std::wstring& id) { return id == L"wheel3" ? 2 : 1; };

    HardwareConfigModel model;
};

// A controller serves one projector at a time, so assigning it again takes it from the previous
// holder. Controller 0 goes to A and then to B; A then gets controller 1, which leaves B alone.
TEST_F(AssignmentRules, OneProjectorPerController)
{
    model.AssignProjector(0, 0);
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 0}), L"Fake 1");
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 1}), L"Not Assigned");
    model.AssignProjector(0, 1);
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Projector, 0})) << "A loses the controller B now has";
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 1}), L"Fake 1");
    model.AssignProjector(1, 0);
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 0}), L"Fake 2");
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 1}), L"Fake 1");
}

// The highest start accepted is 512 minus the channel count: 496 for 16 channels and 511 for one.
// The table tries both sides of that limit.
TEST_F(AssignmentRules, DmxStartAddressLimit)
{
    struct Case {
        int32_t channels, start;
        bool accepted;
    };
    const Case cases[] = {{16, 496, true}, {16, 497, false}, {1, 511, true}, {1, 512, false}, {8, 1, true}};
    for (const Case& c : cases) {
        // A new model for each case, so that an assignment accepted earlier cannot make a refused
        // one look assigned.
        HardwareConfigModel fresh(Configuration());
        // The limit follows the count passed in, not the lookup: device 0 has 8 channels there,
        // yet is tried with 16 and 1.
        const auto refusal = fresh.AssignDmx(0, 0, c.start, c.channels, channels);
        EXPECT_EQ(!refusal, c.accepted) << c.channels << " channels at " << c.start;
        // A refusal must leave the device as it was, here without a controller.
        EXPECT_EQ(fresh.IsAssigned({HardwareGroup::Dmx, 0}), c.accepted);
        if (refusal) {
            EXPECT_EQ(refusal->text, L"The DMX device has " + std::to_wstring(c.channels) +
                                         L" channels so the maximum start address is " + std::to_wstring(512 - c.channels) + L".");
            EXPECT_EQ(refusal->caption, L"Korvantel Laser Show");
        }
    }
}

// The newest assignment wins: devices on the same controller whose ranges meet the new one lose
// theirs, and no refusal is returned for it.
TEST_F(AssignmentRules, DmxRangesThatOverlapOnOneControllerUnassign)
{
    ASSERT_FALSE(model.AssignDmx(0, 0, 1, 8, channels));
    // Ranges 1 to 8 and 9 to 16 touch but share no channel, so both devices stay assigned.
    ASSERT_FALSE(model.AssignDmx(0, 1, 9, 8, channels));
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Dmx, 0}), L"Fake 1.1");
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Dmx, 1}), L"Fake 1.9");

    // A one-channel device at 8 overlaps only the first.
    ASSERT_FALSE(model.AssignDmx(0, 2, 8, 1, channels));
    // Channel 8 is the last one of range 1 to 8 and lies just below 9 to 16.
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Dmx, 0}));
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Dmx, 1}));

    // An eight-channel device at 8 on the same controller takes both others away.
    ASSERT_FALSE(model.AssignDmx(0, 0, 1, 8, channels));
    // Moves the one-channel device out of the way, so that ranges 1 to 8, 9 to 16 and 20 stand
    // side by side before the next step.
    ASSERT_FALSE(model.AssignDmx(0, 2, 20, 1, channels));
    // The new range 8 to 15 meets 9 to 16, which unassigns device 1. The device's own former
    // range, 1 to 8, does not count against it.
    ASSERT_FALSE(model.AssignDmx(0, 0, 8, 8, channels));
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Dmx, 0}));
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Dmx, 1}));
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Dmx, 2})) << "channel 20 is outside 8..15";

    // Another controller never interferes.
    ASSERT_FALSE(model.AssignDmx(1, 1, 8, 8, channels));
    // Device 1 now covers the same channels 8 to 15, but on controller 1, so the ranges are
    // compared only within one controller.
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Dmx, 0}));
}

TEST_F(AssignmentRules, AssignedControllersAreNewRecordsNeverTheSharedOnes)
{
    // Copies of the configuration share controller records: editing must not reach the original.
    CAppConfiguration original = Configuration();
    original.DmxDeviceConfigs[0].controller = std::make_shared<CDmxDeviceController>(L"Fake", L"", 1);
    // Keeps hold of the record that both the configuration and the model's copy started from, so
    // it can be inspected after the edit.
    const auto shared = original.DmxDeviceConfigs[0].controller;
    HardwareConfigModel copy(original);
    ASSERT_FALSE(copy.AssignDmx(0, 0, 100, 8, channels));
    // The new start is 100 in the copy only. Writing it into the existing record would also change
    // the configuration that the model was built from.
    EXPECT_EQ(shared->StartChannel, 1);
    EXPECT_EQ(copy.dmxDevices[0].controller->StartChannel, 100);
}

// The same overlap rule for TTL, with pins counted from 0 and the first pin shown after the dot.
TEST_F(AssignmentRules, TtlPinsThatOverlapOnOneControllerUnassign)
{
    model.AssignTtl(0, 0, 0, 2, pins);  // pins 0..1
    model.AssignTtl(0, 1, 2, 1, pins);  // pin 2
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Ttl, 0}), L"Fake 1.0");
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Ttl, 1}), L"Fake 1.2");
    model.AssignTtl(0, 2, 1, 1, pins);  // pin 1 overlaps the wheel only
    // Pin 1 lies in the wheel's range 0 to 1 and misses pin 2, so only the wheel is dropped.
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Ttl, 0}));
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Ttl, 1}));
    // No bound on the pins: the driver decides what exists.
    model.AssignTtl(0, 0, 15, 2, pins);
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Ttl, 0}), L"Fake 1.15");
}

TEST_F(AssignmentRules, RemovingAControllerUnassignsEveryDeviceOnIt)
{
    ASSERT_FALSE(model.AssignDmx(0, 0, 1, 8, channels));
    ASSERT_FALSE(model.AssignDmx(0, 1, 9, 8, channels));
    // A second entry for the same physical controller, differing only in its start channel. It
    // lands at index 2, after the two from the configuration.
    model.dmxControllers.push_back(CDmxDeviceController(L"Fake", L"", 1));
    model.dmxControllers.back().StartChannel = 9;
    // Two different matches are at work: devices are unassigned by controller identity without
    // regard to the start channel, but the list entry must also match in start channel to be
    // erased.
    model.RemoveController({HardwareGroup::Dmx, 2});
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Dmx, 0})) << "whatever its start channel";
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Dmx, 1}));
    ASSERT_EQ(model.dmxControllers.size(), 2u) << "only the entry with the same start channel is erased";
    // Instance 2 has not moved, and the entry left in front of it is the one with start channel 1.
    EXPECT_EQ(model.dmxControllers[1].instanceNumber, 2);
    EXPECT_EQ(model.dmxControllers[0].StartChannel, 1);

    model.AssignProjector(1, 1);
    model.RemoveController({HardwareGroup::Projector, 1});
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Projector, 1}));
    EXPECT_EQ(model.projectorControllers.size(), 1u);

    model.AssignTtl(0, 1, 3, 1, pins);
    model.RemoveController({HardwareGroup::Ttl, 0});
    EXPECT_FALSE(model.IsAssigned({HardwareGroup::Ttl, 1}));
    EXPECT_TRUE(model.ttlControllers.empty());
}

// Removal looks the device up by name within its kind instead of erasing at the given index, which
// matters as soon as two devices share a name.
TEST_F(AssignmentRules, RemovingADeviceTakesTheFirstOfItsNameAndKind)
{
    model.projectors.push_back(Projector(L"A"));
    // Marks the new A at index 2 with a controller, so the test can tell which of the two
    // survives.
    model.AssignProjector(0, 2);
    model.RemoveDevice({HardwareGroup::Projector, 2});
    ASSERT_EQ(model.ProjectorNames(), (std::vector<std::wstring>{L"B", L"A"})) << "the first \"A\" goes";
    // The survivor slid from index 2 to 1 and still has its controller, so the unassigned A at
    // index 0 was the one erased.
    EXPECT_TRUE(model.IsAssigned({HardwareGroup::Projector, 1}));

    model.RemoveDevice({HardwareGroup::Ttl, 2});
    // Both pins share one type id, so the lookup has to go by instance name; by id alone, Pin 1
    // would have gone.
    EXPECT_EQ(model.InstanceNames(HardwareGroup::Ttl), (std::vector<std::wstring>{L"Wheel", L"Pin 1"}));
    model.RemoveDevice({HardwareGroup::Dmx, 0});
    EXPECT_EQ(model.InstanceNames(HardwareGroup::Dmx), (std::vector<std::wstring>{L"Wash 2", L"Hazer"}));
}

TEST_F(AssignmentRules, AddedDevicesStartUnassignedAndApplyReplacesTheSixLists)
{
    model.AddProjector(L"C");
    model.AddTtlDevice(L"type", L"New TTL");
    model.AddDmxDevice(L"def", L"New DMX");
    EXPECT_EQ(model.ControlledBy({HardwareGroup::Projector, 2}), L"Not Assigned");
    // A new projector keeps the default settings of its configuration type apart from the name.
    EXPECT_EQ(model.projectors[2].MaxPPS, CProjectorConfiguration().MaxPPS);
    CAppConfiguration target;
    // A setting outside the device and controller lists, used to show that ApplyTo leaves the rest
    // of the target alone.
    target.ILDAPath = L"/kept";
    model.ApplyTo(target);
    EXPECT_EQ(target.ProjectorConfigs.size(), 3u);
    EXPECT_EQ(target.TtlDeviceConfigs.back().id, L"type");
    EXPECT_EQ(target.DmxDeviceConfigs.back().instanceName, L"New DMX");
    EXPECT_EQ(target.DmxDeviceControllers.size(), 2u);
    EXPECT_EQ(target.ILDAPath, L"/kept");
}

// Detect stores what OpenDriver takes (list entries count from 0, drivers from 1), compares in
// that form, and the stored controller opens the first device.
TEST(Detect, ListedDevicesAreStoredWithTheNumberTheDriverOpensBy)
{
    // The family name is used by this test alone, and the returned reference lets it count the
    // drivers created later.
    CFakeDriverManager& fake = RegisterFakeDriverFamily(L"DetectFake", 2, CDeviceDriverManager::Keying::ByIndex);
    CAppConfiguration empty;
    HardwareConfigModel model(empty);
    // The flags choose which controller lists get entries: here projectors and DMX but not TTL, so
    // two listed devices add 2 times 2, or 4, controllers.
    const DetectFamily family{L"DetectFake", true, true, false};
    const std::vector<CDeviceController> listed = ListFamilyDevices(L"DetectFake");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].instanceNumber, 0);
    EXPECT_EQ(model.AddDetected(family, listed), 4u);
    ASSERT_EQ(model.projectorControllers.size(), 2u);
    // Listed numbers 0 and 1 are stored as 1 and 2. Storing them unchanged would make the number
    // that opens a device off by one.
    EXPECT_EQ(model.projectorControllers[0].instanceNumber, 1);
    EXPECT_EQ(model.dmxControllers[1].instanceNumber, 2);
    EXPECT_TRUE(model.ttlControllers.empty());
    // The listing again counts from 0, so it has to be converted before it is compared; otherwise
    // the second listed device, number 1, would be taken for the first stored one.
    EXPECT_EQ(model.AddDetected(family, ListFamilyDevices(L"DetectFake")), 0u) << "a second Detect adds nothing";

    model.AddProjector(L"P");
    model.AssignProjector(0, 0);
    const CProjectorController& stored = *model.projectors[0].Controller;
    // Opens with exactly what was stored. Number 1 must reach the first device, fake-0.
    DriverLease lease = OpenDeviceDriver(stored.name, stored.instanceNumber, stored.data);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Driver()->deviceId, L"fake-0");
    // Only the open call created a driver; listing the family and storing its devices did not.
    EXPECT_EQ(fake.driversCreated, 1);
}

TEST(Detect, UnknownFamiliesListNothing)
{
    // An unregistered family gives an empty list instead of an exception, so callers can go
    // through family names without checking them first.
    EXPECT_TRUE(ListFamilyDevices(L"No such family").empty());
    for (const DetectFamily& family : BuiltInDetectFamilies()) EXPECT_FALSE(family.name.empty());
}

}  // namespace
