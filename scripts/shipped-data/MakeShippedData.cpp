// Writes the data that ships beside the program: the built-in DMX catalogue with its generic
// device definitions ("DMX/Devices") and the test frames ("TestFrames"), through the program's
// own writers so that its readers always read them. Run once; the output is checked in under
// resources/data (scripts/make-shipped-data.sh). The ids below are fixed forever, and the
// channels of a definition never change once released: projects, configurations and compiled
// shows refer to a device by its id and address its channels by position. A changed device
// is a new definition with a new id.
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"
#include "core/IldaFile.h"
#include "core/LaserFrame.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// DMX device definitions ------------------------------------------------------------------------

struct Range {
    const wchar_t* name;
    const wchar_t* description;
    uint8_t start;
};

DmxChannelDef Channel(const wchar_t* name, const wchar_t* description, std::vector<Range> ranges)
{
    DmxChannelDef channel;
    channel.name = name;
    channel.description = description;
    for (const Range& range : ranges) {
        DmxValue value;
        value.name = range.name;
        value.description = range.description;
        value.start = range.start;
        channel.values.push_back(std::move(value));
    }
    return channel;
}

DmxChannelDef Intensity(const wchar_t* name, const wchar_t* description)
{
    return Channel(name, description, {{L"Off to full", L"0 off, 255 full", 0}});
}

DmxChannelDef Dimmer() { return Intensity(L"Dimmer", L"Master intensity"); }
DmxChannelDef Red() { return Intensity(L"Red", L"Red intensity"); }
DmxChannelDef Green() { return Intensity(L"Green", L"Green intensity"); }
DmxChannelDef Blue() { return Intensity(L"Blue", L"Blue intensity"); }
DmxChannelDef White() { return Intensity(L"White", L"White intensity"); }

DmxChannelDef Strobe()
{
    return Channel(L"Strobe", L"Strobe rate", {{L"No strobe", L"Light steady", 0}, {L"Strobe slow to fast", L"10 slowest, 255 fastest", 10}});
}

struct Slot {
    const wchar_t* name;
    const wchar_t* description;
};

// A wheel of a moving head: eight slots of 16 values each, then continuous rotation.
DmxChannelDef Wheel(const wchar_t* name, const wchar_t* description, const std::array<Slot, 8>& slots)
{
    std::vector<Range> ranges;
    for (size_t i = 0; i < slots.size(); ++i) ranges.push_back({slots[i].name, slots[i].description, static_cast<uint8_t>(16 * i)});
    ranges.push_back({L"Rotation slow to fast", L"The wheel turns continuously", 128});
    return Channel(name, description, std::move(ranges));
}

DmxDeviceDef Device(const wchar_t* id, const wchar_t* name, const wchar_t* description, std::vector<DmxChannelDef> channels)
{
    DmxDeviceDef device;
    device.id = id;
    device.name = name;
    device.description = description;
    device.company = L"Generic";
    device.channels = std::move(channels);
    // The stored index is the channel's number as a desk shows it.
    for (size_t i = 0; i < device.channels.size(); ++i) device.channels[i].index = static_cast<int32_t>(i + 1);
    return device;
}

std::vector<DmxDeviceDef> Devices()
{
    std::vector<DmxDeviceDef> devices;
    devices.push_back(Device(L"84D16834-F8C1-409E-9C5E-6E0E4441E34D", L"Dimmer (1 channel)",
                             L"One dimmer channel: a dimmer pack output or a single-colour light", {Dimmer()}));
    devices.push_back(Device(L"44041440-3CF8-4891-BDEB-8969C52E7C22", L"RGB (3 channels)", L"Colour mixing light: red, green, blue",
                             {Red(), Green(), Blue()}));
    devices.push_back(Device(L"F6380259-BAF7-4EAB-A083-F06A5D24BD03", L"RGBW (4 channels)",
                             L"Colour mixing light: red, green, blue, white", {Red(), Green(), Blue(), White()}));
    devices.push_back(Device(L"FB2A4CDC-BF0B-47AE-83D1-F5206E4AA5DA", L"RGB + Dimmer (4 channels)",
                             L"Colour mixing light with a master dimmer: dimmer, red, green, blue", {Dimmer(), Red(), Green(), Blue()}));
    devices.push_back(Device(L"67D09DD3-07CA-4B1B-A149-1BF7CCCF011F", L"RGB + Dimmer + Strobe (5 channels)",
                             L"Colour mixing light with a master dimmer and strobe: dimmer, red, green, blue, strobe",
                             {Dimmer(), Red(), Green(), Blue(), Strobe()}));
    devices.push_back(Device(L"253223C9-FD39-4ECC-944A-820417437258", L"RGBW + Dimmer + Strobe (6 channels)",
                             L"Colour mixing light with a master dimmer and strobe: dimmer, red, green, blue, white, strobe",
                             {Dimmer(), Red(), Green(), Blue(), White(), Strobe()}));
    devices.push_back(Device(L"7218FCCA-F890-4645-9B97-A61A37A08075", L"RGBAW + UV (6 channels)",
                             L"Colour mixing light: red, green, blue, amber, white, ultraviolet",
                             {Red(), Green(), Blue(), Intensity(L"Amber", L"Amber intensity"), White(),
                              Intensity(L"UV", L"Ultraviolet intensity")}));
    devices.push_back(Device(
        L"D8F0157C-5F1D-4915-B2A1-8307144A51A5", L"Moving Head (8 channels)",
        L"Basic moving head: pan and tilt with fine channels, colour wheel, gobo wheel, dimmer, shutter",
        {Channel(L"Pan", L"Pan position, coarse", {{L"Position", L"0 one end of the range, 255 the other", 0}}),
         Channel(L"Pan Fine", L"Pan position, fine", {{L"Position", L"Between two steps of Pan", 0}}),
         Channel(L"Tilt", L"Tilt position, coarse", {{L"Position", L"0 one end of the range, 255 the other", 0}}),
         Channel(L"Tilt Fine", L"Tilt position, fine", {{L"Position", L"Between two steps of Tilt", 0}}),
         Wheel(L"Colour", L"Colour wheel",
               {{{L"White", L"Open"},
                {L"Red", L""},
                {L"Orange", L""},
                {L"Yellow", L""},
                {L"Green", L""},
                {L"Blue", L""},
                {L"Cyan", L""},
                {L"Magenta", L""}}}),
         Wheel(L"Gobo", L"Gobo wheel",
               {{{L"Open", L"No gobo"},
                {L"Gobo 1", L""},
                {L"Gobo 2", L""},
                {L"Gobo 3", L""},
                {L"Gobo 4", L""},
                {L"Gobo 5", L""},
                {L"Gobo 6", L""},
                {L"Gobo 7", L""}}}),
         Dimmer(),
         Channel(L"Shutter", L"Shutter and strobe",
                 {{L"Closed", L"No light", 0},
                  {L"Open", L"", 8},
                  {L"Strobe slow to fast", L"", 16},
                  {L"Open", L"", 240}})}));
    devices.push_back(Device(L"50257703-7FA0-48D6-84CE-53C6862AFEF2", L"Fog Machine (1 channel)", L"Fog machine with DMX output control",
                             {Channel(L"Fog", L"Fog output", {{L"Off", L"No fog", 0}, {L"Low to high", L"10 least fog, 255 most", 10}})}));
    devices.push_back(Device(
        L"8620A783-CB13-43E4-B2D0-479533702033", L"Laser DMX Control (2 channels)",
        L"A laser's own DMX control: operating mode and built-in pattern",
        {Channel(L"Mode", L"Operating mode",
                 {{L"Off", L"Laser dark", 0},
                  {L"Auto", L"Built-in automatic programme", 64},
                  {L"Sound", L"Built-in programme driven by sound", 128},
                  {L"DMX", L"The Pattern channel chooses the pattern", 192}}),
         Channel(L"Pattern", L"Built-in pattern in DMX mode", {{L"Pattern", L"The value range is shared among the laser's patterns", 0}})}));
    return devices;
}

void WriteDmx(const fs::path& folder)
{
    DmxCatalogCompany company{L"Generic", {}};
    for (const DmxDeviceDef& device : Devices()) {
        WriteDmxDeviceDefToFolder(device, folder);
        company.devices.push_back({device.name, device.id});
    }
    SaveDmxCatalog({company}, PathToWide(folder / "korvantel.cat"));
}

// Test frames -----------------------------------------------------------------------------------

constexpr int16_t kFull = 32767;  // the edge of the scan area, kept symmetric around 0
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr int kLitSpacing = 2048;      // units between lit points along a line
constexpr int kCornerDwell = 3;        // extra points where a line turns, so the corner is drawn sharp
constexpr int kBlankDwell = 3;         // blanked points before and after a jump
constexpr int kDotDwell = 12;          // lit points of one dot

// A frame drawn as a scanner would follow it: lines with evenly spaced points and dwell at the
// corners, jumps blanked with dwell at both ends.
class FramePath {
public:
    // Jumps dark to (x, y).
    void MoveTo(int16_t x, int16_t y)
    {
        const LaserPoint target{x, y, 0, 0};
        if (!m_points.empty()) {
            const LaserPoint from{m_points.back().x, m_points.back().y, 0, 0};
            for (int i = 0; i < kBlankDwell; ++i) m_points.push_back(from);
            AppendInterpolatedLine(m_points, from, target, kBlankedTravelSpacing);
        }
        for (int i = 0; i < kBlankDwell; ++i) m_points.push_back(target);
    }

    // Draws a lit line from the current point to (x, y), ending with dwell.
    void LineTo(int16_t x, int16_t y, uint32_t colour)
    {
        const LaserPoint from{m_points.back().x, m_points.back().y, 0, colour};
        const LaserPoint to{x, y, 0, colour};
        if (m_points.back().colour != colour) m_points.push_back(from);
        AppendInterpolatedLine(m_points, from, to, kLitSpacing);
        for (int i = 0; i < 1 + kCornerDwell; ++i) m_points.push_back(to);
    }

    void Dot(int16_t x, int16_t y, uint32_t colour)
    {
        MoveTo(x, y);
        for (int i = 0; i < kDotDwell; ++i) m_points.push_back({x, y, 0, colour});
    }

    void Append(const LaserPoint& point) { m_points.push_back(point); }
    LaserFrame Frame() const
    {
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = m_points;
        return frame;
    }

private:
    std::vector<LaserPoint> m_points;
};

LaserFrame Square()
{
    FramePath path;
    path.MoveTo(-kFull, -kFull);
    path.LineTo(-kFull, kFull, kWhite);
    path.LineTo(kFull, kFull, kWhite);
    path.LineTo(kFull, -kFull, kWhite);
    path.LineTo(-kFull, -kFull, kWhite);
    return path.Frame();
}

LaserFrame Circle()
{
    constexpr int kSegments = 128;  // a multiple of 4: the circle touches all four edges exactly
    FramePath path;
    path.MoveTo(kFull, 0);
    for (int i = 0; i <= kSegments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kSegments;
        const auto x = static_cast<int16_t>(std::lround(kFull * std::cos(angle)));
        const auto y = static_cast<int16_t>(std::lround(kFull * std::sin(angle)));
        path.Append({x, y, 0, kWhite});
    }
    return path.Frame();
}

// A grid of four by four cells over the whole scan area in green, with the centre crosshair
// in white; lines are drawn back and forth so that the jumps stay short.
LaserFrame CrosshairGrid()
{
    constexpr int16_t kLines[] = {-kFull, -kFull / 2, kFull / 2, kFull};
    FramePath path;
    int16_t end = -kFull;
    for (const int16_t x : kLines) {
        path.MoveTo(x, end);
        end = static_cast<int16_t>(-end);
        path.LineTo(x, end, kGreen);
    }
    for (const int16_t y : kLines) {
        path.MoveTo(end, y);
        end = static_cast<int16_t>(-end);
        path.LineTo(end, y, kGreen);
    }
    path.MoveTo(0, -kFull);
    path.LineTo(0, kFull, kWhite);
    path.MoveTo(-kFull, 0);
    path.LineTo(kFull, 0, kWhite);
    return path.Frame();
}

// Four full-width lines from top to bottom: red, green, blue, white.
LaserFrame ColourBars()
{
    constexpr struct {
        int16_t y;
        uint32_t colour;
    } kBars[] = {{24576, kRed}, {8192, kGreen}, {-8192, kBlue}, {-24576, kWhite}};
    FramePath path;
    int16_t end = -kFull;
    for (const auto& bar : kBars) {
        path.MoveTo(end, bar.y);
        end = static_cast<int16_t>(-end);
        path.LineTo(end, bar.y, bar.colour);
    }
    return path.Frame();
}

// A dot in each corner of the scan area and one in the centre, for the geometry correction.
LaserFrame CornerDots()
{
    FramePath path;
    path.Dot(-kFull, kFull, kWhite);
    path.Dot(kFull, kFull, kWhite);
    path.Dot(kFull, -kFull, kWhite);
    path.Dot(-kFull, -kFull, kWhite);
    path.Dot(0, 0, kWhite);
    return path.Frame();
}

void WriteTestFrames(const fs::path& folder)
{
    fs::create_directories(folder);
    const struct {
        const char* file;
        LaserFrame frame;
    } frames[] = {{"Square.ild", Square()},
                  {"Circle.ild", Circle()},
                  {"Crosshair Grid.ild", CrosshairGrid()},
                  {"Colour Bars.ild", ColourBars()},
                  {"Corner Dots.ild", CornerDots()}};
    for (const auto& [file, frame] : frames) {
        CIldaFileWriter writer(PathToWide(folder / file), 5, 1);  // true colour, 2D
        writer.WriteFrame(frame);
        writer.Close();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_shipped_data <output folder>\n";
        return 2;
    }
    try {
        const fs::path out = argv[1];
        WriteDmx(out / "DMX" / "Devices");
        WriteTestFrames(out / "TestFrames");
    } catch (const std::exception& e) {
        std::cerr << "make_shipped_data: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
