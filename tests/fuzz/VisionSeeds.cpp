// Writes the seed documents of the vision fuzz target: documents written by the document's own
// writer plus a few hand-made hostile ones.
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/FileIo.h"
#include "platform/Xml.h"
#include "vision/VisionFile.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& path, const std::string& text)
{
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Opens the root element first because the document only adds its own content to it, then returns
// the closed text.
std::string Written(const CVisionFile& document)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    document.WriteXml(writer);
    return writer.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: VisionSeeds <folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    CVisionFile plain;
    Save(folder / "default.kvlv", Written(plain));
    CVisionFile desktop;
    desktop.workType = VisionWorkType::Centerline;
    desktop.sourceType = VisionSourceType::Desktop;
    desktop.mediaFile = L"clip.mp4";
    desktop.centerlineInvert = true;
    desktop.desktopRegion = {10, 20, 310, 220};
    Save(folder / "desktop.kvlv", Written(desktop));
    // Ends inside the start tag, so each seed below adds its own attributes and closes the element
    // itself.
    const std::string head = R"(<KorvantelFile xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="Vision" )";
    Save(folder / "raster.kvlv", head + R"(workType="Raster" edgeKern="-5" centerlineInvert="True"/>)");
    // Neither abc nor 1e is a whole number, while the 9 between them is, so good and bad
    // attributes meet in one element.
    Save(folder / "bad.kvlv", head + R"(edgeKern="abc" desktopRegionLeft="9" desktopRegionTop="1e"/>)");
    // Each value fits 32 bits alone but the sums do not: left plus width is 4294967294, and top
    // plus height is -2147483649.
    Save(folder / "huge.kvlv", head + R"(desktopRegionLeft="2147483647" desktopRegionTop="-2147483648" desktopRegionWidth="2147483647" desktopRegionHeight="-1"/>)");
    return 0;
}
