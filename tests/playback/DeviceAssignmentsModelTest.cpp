#include "playback/DeviceAssignmentsModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "playback/ShowMap.h"

namespace {

constexpr wchar_t kNotAssigned[] = L"Not Assigned";

CTtlDeviceConfiguration Ttl(const wchar_t* type, const wchar_t* name)
{
    CTtlDeviceConfiguration device;
    device.id = type;
    device.instanceName = name;
    return device;
}

CDmxDeviceConfiguration Dmx(const wchar_t* definition, const wchar_t* name)
{
    CDmxDeviceConfiguration device;
    device.id = definition;
    device.instanceName = name;
    return device;
}

// This machine: projectors "Laser A", "Laser B" and "laser a" (a name that differs from the
// first only in case), DMX devices "Spot 1" (definition spot) and "Wash 1" (wash), TTL devices
// "Relay 1" (type relay) and "Smoke 1" (smoke).
std::shared_ptr<const CAppConfiguration> Machine()
{
    auto configuration = std::make_shared<CAppConfiguration>();
    for (const wchar_t* name : {L"Laser A", L"Laser B", L"laser a"}) {
        configuration->ProjectorConfigs.emplace_back();
        configuration->ProjectorConfigs.back().Name = name;
    }
    configuration->DmxDeviceConfigs = {Dmx(L"spot", L"Spot 1"), Dmx(L"wash", L"Wash 1")};
    configuration->TtlDeviceConfigs = {Ttl(L"relay", L"Relay 1"), Ttl(L"smoke", L"Smoke 1")};
    return configuration;
}

// The document: projectors "Left" and "Right", DMX device "Front" (spot), TTL devices "Fan"
// (relay) and "Fog" (smoke).
struct Document {
    std::vector<std::wstring> projectors{L"Left", L"Right"};
    std::vector<CDmxDeviceConfiguration> dmx{Dmx(L"spot", L"Front")};
    std::vector<CTtlDeviceConfiguration> ttl{Ttl(L"relay", L"Fan"), Ttl(L"smoke", L"Fog")};
};

DeviceAssignmentsModel Make(const CShowMap& map, const Document& document = {})
{
    return DeviceAssignmentsModel(map, document.projectors, document.ttl, document.dmx, Machine());
}

std::vector<std::wstring> AssignedTo(const DeviceAssignmentsModel& model)
{
    std::vector<std::wstring> cells;
    for (const auto& item : model.DocumentItems()) cells.push_back(item.assignedTo);
    return cells;
}

// Document items: 0 Left, 1 Right, 2 Front, 3 Fan, 4 Fog. Configured items: 0 Laser A,
// 1 Laser B, 2 laser a, 3 Spot 1, 4 Wash 1, 5 Relay 1, 6 Smoke 1.
enum Doc : size_t { Left, Right, Front, Fan, Fog };
enum Cfg : size_t { LaserA, LaserB, LaserLower, Spot1, Wash1, Relay1, Smoke1 };

}  // namespace

TEST(DeviceAssignmentsModel, ListsBothSidesInGroupOrder)
{
    const DeviceAssignmentsModel model = Make(CShowMap{});
    std::vector<std::pair<DeviceGroup, std::wstring>> document, configured;
    for (const auto& item : model.DocumentItems()) document.emplace_back(item.group, item.name);
    for (const auto& item : model.ConfiguredItems()) configured.emplace_back(item.group, item.name);
    using G = DeviceGroup;
    EXPECT_EQ(document, (std::vector<std::pair<G, std::wstring>>{
                            {G::Projectors, L"Left"}, {G::Projectors, L"Right"}, {G::Dmx, L"Front"}, {G::Ttl, L"Fan"}, {G::Ttl, L"Fog"}}));
    EXPECT_EQ(configured, (std::vector<std::pair<G, std::wstring>>{{G::Projectors, L"Laser A"},
                                                                   {G::Projectors, L"Laser B"},
                                                                   {G::Projectors, L"laser a"},
                                                                   {G::Dmx, L"Spot 1"},
                                                                   {G::Dmx, L"Wash 1"},
                                                                   {G::Ttl, L"Relay 1"},
                                                                   {G::Ttl, L"Smoke 1"}}));
    // Nothing stored: every cell empty, in the normal colour.
    EXPECT_EQ(AssignedTo(model), std::vector<std::wstring>(5));
    for (const auto& item : model.DocumentItems()) EXPECT_FALSE(DeviceAssignmentsModel::IsNotAssigned(item));
}

TEST(DeviceAssignmentsModel, StoredAssignmentsFillTheCells)
{
    const auto machine = Machine();
    struct Case {
        const char* what;
        std::wstring storedProjector;  // the configured name stored for "Left"
        const CDmxDeviceConfiguration* storedDmx;  // stored for "Front" (spot)
        const CTtlDeviceConfiguration* storedTtl;  // stored for "Fan" (relay); null: stored unassigned
        bool storeTtl;
        std::vector<std::wstring> cells;
    };
    const CDmxDeviceConfiguration goneSpot = Dmx(L"spot", L"Spot 9");
    const CDmxDeviceConfiguration washAsSpot = Dmx(L"wash", L"Wash 1");
    const CTtlDeviceConfiguration goneRelay = Ttl(L"relay", L"Relay 9");
    const CTtlDeviceConfiguration smokeAsRelay = Ttl(L"smoke", L"Smoke 1");
    const Case cases[] = {
        {"all present", L"Laser B", &machine->DmxDeviceConfigs[0], &machine->TtlDeviceConfigs[0], true,
         {L"Laser B", L"", L"Spot 1", L"Relay 1", L""}},
        // The stored projector name is matched exactly, not by case or prefix.
        {"projector name in another case", L"LASER B", nullptr, nullptr, false, {L"", L"", L"", L"", L""}},
        {"projector name as a prefix", L"Laser", nullptr, nullptr, false, {L"", L"", L"", L"", L""}},
        {"lower-case twin is its own projector", L"laser a", nullptr, nullptr, false, {L"laser a", L"", L"", L"", L""}},
        // A device gone from the configuration: DMX keeps an empty cell, TTL says so in red.
        {"devices gone", L"", &goneSpot, &goneRelay, true, {L"", L"", L"", kNotAssigned, L""}},
        // A configured device of another definition or type serves nothing.
        {"devices of another kind", L"", &washAsSpot, &smokeAsRelay, true, {L"", L"", L"", kNotAssigned, L""}},
        {"TTL stored as unassigned", L"", nullptr, nullptr, true, {L"", L"", L"", kNotAssigned, L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CShowMap map;
        if (!c.storedProjector.empty()) map.projectorMap[L"Left"] = c.storedProjector;
        if (c.storedDmx) map.SetDmxMappings({{Dmx(L"spot", L"Front"), c.storedDmx}});
        if (c.storeTtl)
            map.SetTtlMappings({{Ttl(L"relay", L"Fan"), c.storedTtl}});
        DeviceAssignmentsModel model(map, Document{}.projectors, Document{}.ttl, Document{}.dmx, machine);
        EXPECT_EQ(AssignedTo(model), c.cells);
        EXPECT_EQ(DeviceAssignmentsModel::IsNotAssigned(model.DocumentItems()[Fan]), c.cells[Fan] == kNotAssigned);

        // What was not shown is not written back either.
        CShowMap written;
        model.WriteTo(written);
        EXPECT_EQ(written.projectorMap.at(L"Left"), c.cells[Left]);
        const auto& ttl = written.ttlMap.at(Ttl(L"relay", L"Fan"));
        EXPECT_EQ(ttl ? ttl->instanceName : L"", c.cells[Fan] == kNotAssigned ? L"" : c.cells[Fan]);
    }
}

TEST(DeviceAssignmentsModel, DropsOnlyOntoTheSameGroupAndKind)
{
    const DeviceAssignmentsModel model = Make(CShowMap{});
    struct Case {
        size_t document, configured;
        bool drops;
    };
    const Case cases[] = {
        {Left, LaserA, true},   {Right, LaserLower, true}, {Left, Spot1, false},  {Left, Relay1, false},
        {Front, Spot1, true},   {Front, Wash1, false},     {Front, LaserA, false}, {Front, Relay1, false},
        {Fan, Relay1, true},    {Fan, Smoke1, false},      {Fog, Smoke1, true},   {Fog, Relay1, false},
        {Fan, Spot1, false},    {Left, 99, false},         {99, LaserA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "document " << c.document << " onto " << c.configured);
        EXPECT_EQ(model.CanDrop(c.document, c.configured), c.drops);
        DeviceAssignmentsModel copy = model;
        EXPECT_EQ(copy.Drop(c.document, c.configured), c.drops);
        if (!c.drops) {
            EXPECT_EQ(AssignedTo(copy), AssignedTo(model)) << "a refused drop changes nothing";
        }
    }
}

TEST(DeviceAssignmentsModel, ADropTakesTheDeviceFromWhoeverHadIt)
{
    CShowMap stored;
    stored.projectorMap = {{L"Left", L""}, {L"Right", L"Laser A"}};
    Document document;
    document.ttl.push_back(Ttl(L"relay", L"Fan 2"));  // item 5
    DeviceAssignmentsModel model = Make(stored, document);

    // Left onto Laser A, which Right had: Right loses it.
    ASSERT_TRUE(model.Drop(Left, LaserA));
    ASSERT_TRUE(model.Drop(Fan, Relay1));
    ASSERT_TRUE(model.Drop(5, Relay1));  // Fan 2 takes Relay 1 from Fan
    ASSERT_TRUE(model.Drop(Front, Spot1));
    EXPECT_EQ(AssignedTo(model), (std::vector<std::wstring>{L"Laser A", kNotAssigned, L"Spot 1", kNotAssigned, L"", L"Relay 1"}));
    EXPECT_TRUE(DeviceAssignmentsModel::IsNotAssigned(model.DocumentItems()[Right]));
    // Dropping again where it already is keeps it.
    ASSERT_TRUE(model.Drop(Left, LaserA));
    EXPECT_EQ(model.DocumentItems()[Left].assignedTo, L"Laser A");

    CShowMap written;
    written.projectorMap[L"Gone"] = L"Laser B";  // an entry of a projector the document no longer has
    model.WriteTo(written);
    EXPECT_EQ(written.projectorMap, (std::map<std::wstring, std::wstring>{{L"Left", L"Laser A"}, {L"Right", L""}}));
    const auto configuration = Machine();
    const CAppConfiguration& machine = *configuration;
    EXPECT_EQ(written.FindProjector(L"Left", machine), L"Laser A");
    EXPECT_EQ(written.FindTtlDevice(Ttl(L"relay", L"Fan"), machine), nullptr);
    ASSERT_NE(written.FindTtlDevice(Ttl(L"relay", L"Fan 2"), machine), nullptr);
    EXPECT_EQ(written.FindTtlDevice(Ttl(L"relay", L"Fan 2"), machine)->instanceName, L"Relay 1");
    ASSERT_NE(written.FindDmxDevice(Dmx(L"spot", L"Front"), machine), nullptr);
    EXPECT_EQ(written.FindDmxDevice(Dmx(L"spot", L"Front"), machine)->instanceName, L"Spot 1");
    EXPECT_EQ(written.FindTtlDevice(Ttl(L"smoke", L"Fog"), machine), nullptr);
}

TEST(DeviceAssignmentsModel, NeedsAConfiguration)
{
    EXPECT_THROW(DeviceAssignmentsModel(CShowMap{}, {}, {}, {}, nullptr), InstanceNotSetError);
}
