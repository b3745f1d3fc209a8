// The data shipped beside the program, read where the program finds it: the test executables
// lie beside the built programs, with the data copied next to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"
#include "hardware/TestFrames.h"
#include "platform/FindFiles.h"
#include "platform/Text.h"
#include "platform/Uuid.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct ReleasedDevice {
    const wchar_t* id;
    const wchar_t* name;
    std::vector<std::wstring> channels;
};

// Released definitions: projects, configurations and compiled shows name them by id and
// address their channels by position, so none of this may change. New devices get new ids.
const ReleasedDevice kReleased[] = {
    {L"84D16834-F8C1-409E-9C5E-6E0E4441E34D", L"Dimmer (1 channel)", {L"Dimmer"}},
    {L"44041440-3CF8-4891-BDEB-8969C52E7C22", L"RGB (3 channels)", {L"Red", L"Green", L"Blue"}},
    {L"F6380259-BAF7-4EAB-A083-F06A5D24BD03", L"RGBW (4 channels)", {L"Red", L"Green", L"Blue", L"White"}},
    {L"FB2A4CDC-BF0B-47AE-83D1-F5206E4AA5DA", L"RGB + Dimmer (4 channels)", {L"Dimmer", L"Red", L"Green", L"Blue"}},
    {L"67D09DD3-07CA-4B1B-A149-1BF7CCCF011F", L"RGB + Dimmer + Strobe (5 channels)", {L"Dimmer", L"Red", L"Green", L"Blue", L"Strobe"}},
    {L"253223C9-FD39-4ECC-944A-820417437258", L"RGBW + Dimmer + Strobe (6 channels)",
     {L"Dimmer", L"Red", L"Green", L"Blue", L"White", L"Strobe"}},
    {L"7218FCCA-F890-4645-9B97-A61A37A08075", L"RGBAW + UV (6 channels)", {L"Red", L"Green", L"Blue", L"Amber", L"White", L"UV"}},
    {L"D8F0157C-5F1D-4915-B2A1-8307144A51A5", L"Moving Head (8 channels)",
     {L"Pan", L"Pan Fine", L"Tilt", L"Tilt Fine", L"Colour", L"Gobo", L"Dimmer", L"Shutter"}},
    {L"50257703-7FA0-48D6-84CE-53C6862AFEF2", L"Fog Machine (1 channel)", {L"Fog"}},
    {L"8620A783-CB13-43E4-B2D0-479533702033", L"Laser DMX Control (2 channels)", {L"Mode", L"Pattern"}},
};

std::vector<std::wstring> ChannelNames(const DmxDeviceDef& definition)
{
    std::vector<std::wstring> names;
    for (const DmxChannelDef& channel : definition.channels) names.push_back(channel.name);
    return names;
}

}  // namespace

TEST(ShippedData, TheBuiltInCatalogueListsEveryShippedDefinitionAndEachOneLoads)
{
    const DmxFolders folders = DmxFolders::Default();
    const DmxCatalog catalog = LoadDmxCatalog(DmxCatalogType::BuiltIn, folders);
    ASSERT_FALSE(catalog.empty()) << "no catalogue at " << (folders.builtIn / "korvantel.cat");

    std::set<std::wstring> listed;
    for (const DmxCatalogCompany& company : catalog) {
        EXPECT_FALSE(company.devices.empty()) << WideToUtf8(company.name);
        for (const DmxCatalogDevice& device : company.devices) {
            SCOPED_TRACE(WideToUtf8(device.name));
            EXPECT_TRUE(IsGuidText(device.id));
            EXPECT_TRUE(listed.insert(device.id).second) << "listed twice";
            const DmxDeviceDef definition = LoadDmxDeviceDefOrThrow(device.id, folders);
            // A definition the lookup cannot find comes back as the default one, without an id.
            EXPECT_EQ(definition.id, device.id);
            EXPECT_EQ(definition.name, device.name);
            EXPECT_EQ(definition.company, company.name);
            EXPECT_FALSE(definition.description.empty());
            ASSERT_FALSE(definition.channels.empty());
            for (const DmxChannelDef& channel : definition.channels) {
                SCOPED_TRACE(WideToUtf8(channel.name));
                EXPECT_FALSE(channel.name.empty());
                // Ranges as the builder keeps them: from 0 up, each start above the one before.
                ASSERT_FALSE(channel.values.empty());
                EXPECT_EQ(channel.values.front().start, 0);
                for (size_t v = 0; v < channel.values.size(); ++v) {
                    EXPECT_FALSE(channel.values[v].name.empty());
                    if (v > 0) EXPECT_GT(channel.values[v].start, channel.values[v - 1].start);
                }
            }
        }
    }

    // No definition file lies there without its catalogue entry.
    std::set<std::wstring> files;
    for (const fs::path& path : FindFilePaths(folders.builtIn, L"*.dmx")) files.insert(PathToWide(path.stem()));
    EXPECT_EQ(files, listed);

    // Add DMX Device offers the merged catalogue: with no user definitions, the built-in one.
    TempDir user;
    const DmxCatalog merged = LoadDmxCatalog(DmxCatalogType::Merged, DmxFolders{folders.builtIn, user.Path()});
    size_t mergedDevices = 0;
    for (const DmxCatalogCompany& company : merged) mergedDevices += company.devices.size();
    EXPECT_EQ(mergedDevices, listed.size());
}

TEST(ShippedData, ReleasedDefinitionsKeepTheirIdsNamesAndChannels)
{
    const DmxFolders folders = DmxFolders::Default();
    for (const ReleasedDevice& released : kReleased) {
        SCOPED_TRACE(WideToUtf8(released.name));
        const DmxDeviceDef definition = LoadDmxDeviceDefOrThrow(released.id, folders);
        EXPECT_EQ(definition.id, released.id);
        EXPECT_EQ(definition.name, released.name);
        EXPECT_EQ(definition.company, L"Generic");
        EXPECT_EQ(ChannelNames(definition), released.channels);
    }
}

TEST(ShippedData, TheTestFramesLoadWithTheirBoundsAndColours)
{
    constexpr uint32_t kWhite = 0x00FFFFFF, kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000;
    const struct {
        const wchar_t* name;
        int minX, maxX, minY, maxY;  // of the lit points
        std::set<uint32_t> colours;  // of the lit points
    } kFrames[] = {
        {L"Circle.ild", -32767, 32767, -32767, 32767, {kWhite}},
        {L"Colour Bars.ild", -32767, 32767, -24576, 24576, {kRed, kGreen, kBlue, kWhite}},
        {L"Corner Dots.ild", -32767, 32767, -32767, 32767, {kWhite}},
        {L"Crosshair Grid.ild", -32767, 32767, -32767, 32767, {kGreen, kWhite}},
        {L"Square.ild", -32767, 32767, -32767, 32767, {kWhite}},
    };

    // Projector Settings lists the delivered frames first, in name order.
    TempDir user;
    std::vector<std::wstring> listed;
    for (const TestFrameEntry& entry : ListTestFrames(ProgramTestFramesFolder(), user.Path())) {
        EXPECT_FALSE(entry.inUserFolder);
        listed.push_back(entry.name);
    }
    std::vector<std::wstring> expected;
    for (const auto& frame : kFrames) expected.push_back(frame.name);
    EXPECT_EQ(listed, expected);

    for (const auto& expect : kFrames) {
        SCOPED_TRACE(WideToUtf8(expect.name));
        const LaserFrame frame = ReadTestFrame(ProgramTestFramesFolder() / PathFromWide(expect.name));
        ASSERT_FALSE(frame.isEmpty);
        // Within what a scanner draws at 30 frames a second on a 30 kpps DAC.
        EXPECT_LE(frame.points.size(), 1000u);
        // A frame starts dark: the beam travels from the previous frame's end unseen.
        EXPECT_EQ(frame.points.front().colour, 0u);
        int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
        std::set<uint32_t> colours;
        for (const LaserPoint& p : frame.points) {
            if (p.colour == 0) continue;
            minX = std::min<int>(minX, p.x);
            maxX = std::max<int>(maxX, p.x);
            minY = std::min<int>(minY, p.y);
            maxY = std::max<int>(maxY, p.y);
            colours.insert(p.colour);
        }
        EXPECT_EQ(minX, expect.minX);
        EXPECT_EQ(maxX, expect.maxX);
        EXPECT_EQ(minY, expect.minY);
        EXPECT_EQ(maxY, expect.maxY);
        EXPECT_EQ(colours, expect.colours);
    }
}
