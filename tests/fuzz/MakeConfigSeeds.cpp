// Writes the seed corpora of the configuration, ".dmx" and ".cat" fuzz targets: documents made
// by our own writers, each also cut short, and the definition and catalogue files compressed.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/CompressedFile.h"
#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    WriteFileAtomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Saves the text whole and once more without its last third, so the readers also meet a document
// that stops before its closing tag.
void WriteWithCut(const fs::path& folder, const std::string& name, const std::string& text)
{
    Write(folder / (name + ".xml"), text);
    // Multiplied before dividing, as 2 / 3 alone would be 0 in integers: 100 bytes give 200 / 3 =
    // 66 kept.
    Write(folder / (name + "-cut.xml"), text.substr(0, text.size() * 2 / 3));
}

// Puts one entry in each device and controller list used here, so the written document has
// elements that a default configuration may not have.
CAppConfiguration FullConfiguration()
{
    CAppConfiguration config;
    CProjectorConfiguration projector;
    projector.Controller = std::make_unique<CProjectorController>(L"Etherdream", L"12:34", 1);
    projector.BlindSpots.emplace_back(100.0f, -50.5f, 0.1, 0.2);
    projector.SetRotation(-150);
    // Moved because the projector owns its controller through a unique_ptr; projector must not be
    // read after this. The TTL and DMX configurations below are copied instead, and each copy
    // shares its controller.
    config.ProjectorConfigs.push_back(std::move(projector));
    CTtlDeviceConfiguration ttl;
    ttl.id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";
    ttl.instanceName = L"Fog";
    ttl.controller = std::make_shared<CTtlDeviceController>(L"USBMicro", L"", 0);
    config.TtlDeviceConfigs.push_back(ttl);
    CDmxDeviceConfiguration dmx;
    dmx.id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    dmx.controller = std::make_shared<CDmxDeviceController>(L"Lumax", L"LX", 2);
    config.DmxDeviceConfigs.push_back(dmx);
    config.ProjectorControllers.emplace_back(L"Helios", L"", 0);
    config.TtlDeviceControllers.emplace_back(L"USBMicro", L"hid", 1);
    config.DmxDeviceControllers.emplace_back(L"Lumax", L"", 0);
    config.ILDAPath = L"/home/show/ILDA";
    config.soundCardConfig.CardName = L"Card";
    return config;
}

// The writer is handed over with no root element started, so WriteXml has to start it itself.
std::string ConfigurationXml(const CAppConfiguration& config)
{
    XmlWriter writer;
    config.WriteXml(writer);
    return writer.Finish();
}

// Only the second value of the first channel gets a start and a name. The first value and the
// whole second channel keep their defaults, so the seed covers filled and unfilled entries.
DmxDeviceDef Definition()
{
    DmxDeviceDef d;
    d.id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    d.name = L"Spot";
    d.company = L"Acme";
    d.channels.resize(2);
    d.channels[0].name = L"Pan";
    d.channels[0].values.resize(2);
    d.channels[0].values[1].start = 128;
    d.channels[0].values[1].name = L"Right";
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeConfigSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    // The folders must exist before the first write; a folder already there is no error, so the
    // program can run again over an existing corpus.
    for (const char* sub : {"config", "dmx", "dmxcat"}) fs::create_directories(root / sub);

    WriteWithCut(root / "config", "default", ConfigurationXml(CAppConfiguration()));
    WriteWithCut(root / "config", "full", ConfigurationXml(FullConfiguration()));

    const std::string definition = DmxDeviceDefXml(Definition());
    WriteWithCut(root / "dmx", "definition", definition);
    // The same definition as a .dmx file. Definition() returns equal content on each call, so this
    // file and the XML above describe one device.
    WriteDmxDeviceDef(Definition(), PathToWide(root / "dmx" / "definition.dmx"));

    // Two companies, one with two devices and one with a single device, so both nested lists are
    // walked past their first entry.
    const DmxCatalog catalog = {{L"Acme", {{L"Spot", L"id-1"}, {L"Wash", L"id-2"}}}, {L"Beta", {{L"Bar", L"id-3"}}}};
    WriteWithCut(root / "dmxcat", "catalog", DmxCatalogXml(catalog));
    SaveDmxCatalog(catalog, PathToWide(root / "dmxcat" / "korvantel.cat"));
    return 0;
}
