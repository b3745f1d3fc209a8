/*
 * Checks how a show's projectors and devices are matched to configured hardware, and how that
 * matching is kept on disk. The tests build a small hardware configuration, let AssignDefaults
 * fill a map for a show id, then look the results up again, often through a second map that loads
 * the saved file. Others feed XML to LoadXml directly, or go through AssignShowDevices to see when
 * the dialog callback runs. Lookups take the configuration as an argument, so a test can change
 * the hardware after the map was made and see what the stored entries still resolve to.
 */
#include "playback/ShowMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr wchar_t kId[] = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Application data in a folder of the test's own.
struct MapFixture {
    TempDir dir;
    // Must stay below dir: members are built in declaration order, and this one reads dir.Path().
    ScopedEnv env{"KORVANTEL_DATA_DIR", dir.Path().c_str()};
    CAppConfiguration configuration;

    MapFixture()
    {
        for (const wchar_t* name : {L"Laser A", L"Laser B", L"Laser C"}) {
            configuration.ProjectorConfigs.emplace_back();
            configuration.ProjectorConfigs.back().Name = name;
        }
        // Tests use these positions as indexes. The two relays stand on either side of the only
        // smoke machine, so there are two devices to give out for "relay" but one for "smoke".
        configuration.TtlDeviceConfigs = {Ttl(L"relay", L"R1"), Ttl(L"smoke", L"S1"), Ttl(L"relay", L"R2")};
        configuration.DmxDeviceConfigs = {Dmx(L"mover", L"M1")};
    }

    static CTtlDeviceConfiguration Ttl(const wchar_t* id, const wchar_t* instance)
    {
        CTtlDeviceConfiguration device;
        device.id = id;
        device.instanceName = instance;
        return device;
    }
    static CDmxDeviceConfiguration Dmx(const wchar_t* id, const wchar_t* instance)
    {
        CDmxDeviceConfiguration device;
        device.id = id;
        device.instanceName = instance;
        return device;
    }
};

}  // namespace

TEST(ShowMap, NewDocumentGetsTheFirstFreeHardwareAndItsFile)
{
    MapFixture f;
    CShowMap map;
    map.Load(kId);
    EXPECT_TRUE(map.projectorMap.empty());
    EXPECT_TRUE(map.AssignDefaults(kId, {L"Left", L"Right"}, {f.Ttl(L"relay", L"doc1"), f.Ttl(L"smoke", L"doc2")}, {},
                                   f.configuration));
    EXPECT_EQ(map.FindProjector(L"Left", f.configuration), L"Laser A");
    EXPECT_EQ(map.FindProjector(L"Right", f.configuration), L"Laser B");
    // Compares addresses: the lookup returns the element inside the configuration itself, so the
    // pointer holds only while TtlDeviceConfigs is not resized.
    EXPECT_EQ(map.FindTtlDevice(f.Ttl(L"relay", L"doc1"), f.configuration), &f.configuration.TtlDeviceConfigs[0]);
    EXPECT_EQ(map.FindTtlDevice(f.Ttl(L"smoke", L"doc2"), f.configuration), &f.configuration.TtlDeviceConfigs[1]);
    EXPECT_TRUE(std::filesystem::exists(f.dir / "ShowMaps" / (WideToUtf8(kId) + ".map"))) << "the folder is made first";

    // A second map that knows only the file must give the same XML and lead back to the same
    // configured device.
    CShowMap back;
    back.Load(kId);
    EXPECT_EQ(back.SaveXml(), map.SaveXml());
    EXPECT_EQ(back.FindTtlDevice(f.Ttl(L"relay", L"doc1"), f.configuration), &f.configuration.TtlDeviceConfigs[0]);
}

TEST(ShowMap, WhatStaysUnassigned)
{
    MapFixture f;
    struct Case {
        const char* what;
        std::vector<std::wstring> projectors;
        std::vector<CTtlDeviceConfiguration> ttl;
        std::vector<CDmxDeviceConfiguration> dmx;
        bool complete;
    } cases[] = {
        {"three projectors, three configured", {L"1", L"2", L"3"}, {}, {}, true},
        {"four projectors, three configured", {L"1", L"2", L"3", L"4"}, {}, {}, false},
        {"two relays and two configured", {}, {f.Ttl(L"relay", L"a"), f.Ttl(L"relay", L"b")}, {}, true},
        {"two smoke machines and one configured", {}, {f.Ttl(L"smoke", L"a"), f.Ttl(L"smoke", L"b")}, {}, false},
        {"a type nobody has", {}, {f.Ttl(L"laser", L"a")}, {}, false},
        {"any DMX device", {}, {}, {f.Dmx(L"mover", L"M1")}, false},
    };
    for (const Case& c : cases) {
        // A new map for each case, so hardware taken in one case does not count as used in the
        // next. With four projectors, the three lasers go to the first three and the fourth gets
        // none, hence false.
        CShowMap map;
        EXPECT_EQ(map.AssignDefaults(kId, c.projectors, c.ttl, c.dmx, f.configuration), c.complete) << c.what;
    }
    // A DMX device stays unassigned even when the map assigns it.
    CShowMap map;
    const CDmxDeviceConfiguration mover = f.Dmx(L"mover", L"doc");
    map.SetDmxMappings({{mover, &f.configuration.DmxDeviceConfigs[0]}});
    EXPECT_EQ(map.FindDmxDevice(mover, f.configuration), &f.configuration.DmxDeviceConfigs[0]);
    EXPECT_FALSE(map.AssignDefaults(kId, {}, {}, {mover}, f.configuration));
}

TEST(ShowMap, RenamedHardwareIsAssignedAnew)
{
    MapFixture f;
    CShowMap map;
    map.AssignDefaults(kId, {L"Left"}, {}, {}, f.configuration);
    // Only the configuration changes; the file written by the call above still says "Laser A".
    f.configuration.ProjectorConfigs[0].Name = L"Laser A2";
    CShowMap later;
    later.Load(kId);
    // A stored name that matches no configured projector reads as an empty string, the same as no
    // assignment.
    EXPECT_EQ(later.FindProjector(L"Left", f.configuration), L"");
    EXPECT_TRUE(later.AssignDefaults(kId, {L"Left"}, {}, {}, f.configuration));
    EXPECT_EQ(later.FindProjector(L"Left", f.configuration), L"Laser A2");
}

TEST(ShowMap, DeviceKeysArePairsNotJoinedText)
{
    MapFixture f;
    CShowMap map;
    // "ab" + "c" and "a" + "bc" run together into the same text but are two devices.
    map.SetTtlMappings({{f.Ttl(L"c", L"ab"), &f.configuration.TtlDeviceConfigs[0]},
                        {f.Ttl(L"bc", L"a"), &f.configuration.TtlDeviceConfigs[1]},
                        {f.Ttl(L"c", L"ab"), &f.configuration.TtlDeviceConfigs[2]}});
    // Three pairs but two keys: the third repeats id "c" with instance "ab", so it is dropped and
    // R1 is not replaced by R2.
    ASSERT_EQ(map.ttlMap.size(), 2u);
    EXPECT_EQ(map.FindTtlDevice(f.Ttl(L"c", L"ab"), f.configuration), &f.configuration.TtlDeviceConfigs[0]) << "first value kept";
    EXPECT_EQ(map.FindTtlDevice(f.Ttl(L"bc", L"a"), f.configuration), &f.configuration.TtlDeviceConfigs[1]);
    CShowMap back;
    // One SaveXml call gives the pointer and another the length, so both must produce the same
    // text. Temporaries live until the end of the full expression, which covers the LoadXml call.
    back.LoadXml(std::span(reinterpret_cast<const uint8_t*>(map.SaveXml().data()), map.SaveXml().size()));
    EXPECT_EQ(back.SaveXml(), map.SaveXml());
}

TEST(ShowMap, DamagedFilesGiveAnEmptyOrPartialMap)
{
    const auto load = [](const std::string& xml) {
        CShowMap map;
        map.LoadXml(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
        return map;
    };
    // Left unclosed on purpose: each case below adds its own ending to one complete mapping.
    const std::string good = "<ShowMap><ProjectorMappings><ProjectorMapping showName=\"a\" korvantelName=\"A\"/>";
    EXPECT_EQ(load(good + "<ProjectorMapping showName=\"b\" korvantelName=\"B\"/></ProjectorMappings></ShowMap>").projectorMap.size(), 2u);
    EXPECT_EQ(load(good + "<ProjectorMapping showName=\"b\" korvantelName=\"B\"/><Proj").projectorMap.size(), 2u)
        << "broken XML keeps what came before";
    // Unlike XML that breaks off, a well-formed mapping without its korvantelName empties the
    // whole map, including the valid entry "a" before it.
    EXPECT_TRUE(load(good + "<ProjectorMapping showName=\"b\"/></ProjectorMappings></ShowMap>").projectorMap.empty());
    EXPECT_TRUE(load("<Map><ProjectorMapping showName=\"a\" korvantelName=\"A\"/></Map>").projectorMap.empty());
    // The same unclosed text behind a DOCTYPE loses even its complete mapping.
    EXPECT_TRUE(load("<!DOCTYPE ShowMap>" + good).projectorMap.empty());
    EXPECT_TRUE(load("").projectorMap.empty());
    const CShowMap devices = load(
        "<ShowMap><TtlMappings><TtlMapping><ShowConfig id=\"t\" instanceName=\"i\"/><KorvantelConfig id=\"t\" "
        "instanceName=\"R\"/></TtlMapping></TtlMappings><DmxMappings><DmxMapping><ShowConfig id=\"d\" instanceName=\"j\"/>"
        "</DmxMapping></DmxMappings></ShowMap>");
    ASSERT_EQ(devices.ttlMap.size(), 1u);
    EXPECT_EQ(devices.ttlMap.begin()->second->instanceName, L"R");
    ASSERT_EQ(devices.dmxMap.size(), 1u);
    // A mapping without a KorvantelConfig is kept with a null value, so code that walks the map
    // must test the value before using it.
    EXPECT_FALSE(devices.dmxMap.begin()->second);
}

TEST(ShowMap, IdsThatAreNotGuidTextStayInMemory)
{
    MapFixture f;
    for (const wchar_t* id : {L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", L"6f9619ff-8b86-d011-b42d-00c04fc964ff"})
        EXPECT_TRUE(IsShowMapId(id)) << WideToUtf8(id);
    // In turn: empty, a path, one digit short, a slash for the first dash, an unclosed brace, and
    // a G that is no hex digit. The id becomes the file name, so its form decides whether a file
    // is written.
    for (const wchar_t* id : {L"", L"../../etc/passwd", L"6F9619FF-8B86-D011-B42D-00C04FC964F", L"6F9619FF/8B86-D011-B42D-00C04FC964FF",
                              L"{6F9619FF-8B86-D011-B42D-00C04FC964FF", L"6F9619FF-8B86-D011-B42D-00C04FC964FG"}) {
        EXPECT_FALSE(IsShowMapId(id)) << WideToUtf8(id);
        CShowMap map;
        // Still true: a refused id prevents the saving, not the assignment.
        EXPECT_TRUE(map.AssignDefaults(id, {L"Left"}, {}, {}, f.configuration));
        EXPECT_EQ(map.FindProjector(L"Left", f.configuration), L"Laser A") << "assigned in memory";
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir / "ShowMaps")) << "nothing written";
}

TEST(ShowMap, AFailedSaveIsReportedAndTheDialogStillRuns)
{
    MapFixture f;
    WriteBytes(f.dir / "ShowMaps", {1});  // a file where the folder should be
    int dialogs = 0;
    std::vector<CDmxDeviceConfiguration> seen;
    // The DMX device is what keeps this assignment incomplete and so brings up the dialog; "Left"
    // alone would be completed, as the second call below shows.
    const ShowDeviceAssignment result = AssignShowDevices(
        kId, {L"Left"}, {}, {f.Dmx(L"mover", L"doc")}, f.configuration,
        [&](CShowMap& map, const std::wstring& id, const std::vector<std::wstring>& names,
            const std::vector<CTtlDeviceConfiguration>&, const std::vector<CDmxDeviceConfiguration>& dmx) {
            ++dialogs;
            EXPECT_EQ(id, kId);
            EXPECT_EQ(names, std::vector<std::wstring>{L"Left"});
            EXPECT_EQ(map.FindProjector(L"Left", f.configuration), L"Laser A") << "the dialog gets the completed map";
            seen = dmx;
        });
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.dialogShown);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(seen.size(), 1u);
    // The failed save comes back as text in the result and does not stop the call.
    EXPECT_FALSE(result.saveError.empty());

    std::filesystem::remove(f.dir / "ShowMaps");
    // With the blocking file gone and no DMX device, the assignment is complete, so the callback
    // is not run and the count stays at 1.
    const ShowDeviceAssignment complete = AssignShowDevices(kId, {L"Left"}, {}, {}, f.configuration, [&](auto&&...) { ++dialogs; });
    EXPECT_TRUE(complete.complete);
    EXPECT_FALSE(complete.dialogShown);
    EXPECT_TRUE(complete.saveError.empty());
    EXPECT_EQ(dialogs, 1);
}

TEST(ShowMap, WithoutAConfigurationTheAssignmentFails)
{
    MapFixture f;
    // The instance is shared by the whole process, so it is put back at the end. The check between
    // is an EXPECT, which lets the restoring line run even when it fails.
    const auto old = CAppConfiguration::InstanceOrNull();
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_EQ(ErrorText([&] { AssignShowDevices(kId, {L"Left"}, {}, {}, nullptr); }), "Instance not set.");
    CAppConfiguration::SetInstance(old);
}
