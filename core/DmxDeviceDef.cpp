#include "core/DmxDeviceDef.h"

#include <fstream>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "platform/Folders.h"
#include "core/XmlRecord.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

bool CanOpen(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

std::optional<fs::path> FindDefinition(const std::wstring& id, const DmxFolders& folders)
{
    for (const fs::path& folder : {folders.builtIn, folders.user}) {
        const auto path = DmxDeviceDefPath(folder, id);
        if (path && CanOpen(*path)) return path;
    }
    return std::nullopt;
}

}  // namespace

DmxValue::DmxValue(const XmlReader& reader)
{
    ReadTextAttribute(reader, L"name", name);
    ReadTextAttribute(reader, L"description", description);
    // Only the low 8 bits are kept: "300" is 44 and "-1" is 255.
    if (auto v = reader.Attribute(L"start")) start = static_cast<uint8_t>(ParseInt(*v));
    ReadTextAttribute(reader, L"startTitle", startTitle);
    ReadTextAttribute(reader, L"endTitle", endTitle);
}

void DmxValue::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"DmxValue");
    writer.Attribute(L"name", name);
    writer.Attribute(L"description", description);
    writer.AttributeInt(L"start", start);
    writer.Attribute(L"startTitle", startTitle);
    writer.Attribute(L"endTitle", endTitle);
    writer.EndElement();
}

DmxChannelDef::DmxChannelDef(XmlReader& reader)
{
    if (auto v = reader.Attribute(L"index")) index = ParseInt(*v);
    ReadTextAttribute(reader, L"name", name);
    ReadTextAttribute(reader, L"description", description);
    // A self-closed channel has no values; reading on would take the next channel's.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"DmxChannelDef")) break;
        if (reader.IsStart(L"DmxValue")) values.emplace_back(reader);
    }
}

void DmxChannelDef::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"DmxChannelDef");
    writer.AttributeInt(L"index", index);
    writer.Attribute(L"name", name);
    writer.Attribute(L"description", description);
    writer.StartElement(L"DmxValues");
    for (const DmxValue& value : values) value.WriteXml(writer);
    writer.EndElement();
    writer.EndElement();
}

DmxDeviceDef ParseDmxDeviceDef(std::span<const uint8_t> xml)
{
    DmxDeviceDef definition;
    auto reader = XmlReader::FromMemory(xml);
    while (xmlrecord::Next(*reader)) {
        if (reader->IsEnd(L"DmxDeviceDef")) break;
        if (reader->IsStart(L"DmxDeviceDef")) {
            ReadTextAttribute(*reader, L"id", definition.id);
            ReadTextAttribute(*reader, L"name", definition.name);
            ReadTextAttribute(*reader, L"description", definition.description);
            ReadTextAttribute(*reader, L"company", definition.company);
        } else if (reader->IsStart(L"DmxChannelDef")) {
            definition.channels.emplace_back(*reader);
        }
    }
    return definition;
}

DmxDeviceDef ReadDmxDeviceDef(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = ReadCompressedFile(path, kMaxDmxFileBytes);
    if (bytes.empty()) throw std::runtime_error("Invalid file.");
    return ParseDmxDeviceDef(bytes);
}

std::string DmxDeviceDefXml(const DmxDeviceDef& definition)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"DmxDeviceDef");
    writer.Attribute(L"id", definition.id);
    writer.Attribute(L"name", definition.name);
    writer.Attribute(L"description", definition.description);
    writer.Attribute(L"company", definition.company);
    writer.StartElement(L"Channels");
    for (const DmxChannelDef& channel : definition.channels) channel.WriteXml(writer);
    writer.EndElement();
    writer.EndElement();
    return writer.Finish();
}

void WriteDmxDeviceDef(const DmxDeviceDef& definition, const std::wstring& path)
{
    const fs::path file = PathFromWide(path);
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    const std::string xml = DmxDeviceDefXml(definition);
    WriteCompressedFile(std::vector<uint8_t>(xml.begin(), xml.end()), path);
}

DmxFolders DmxFolders::Default()
{
    return {PathFromWide(GetProgramFolder(false)) / "DMX" / "Devices", PathFromWide(GetAppDataFolder()) / "DMX"};
}

std::optional<fs::path> DmxDeviceDefPath(const fs::path& folder, const std::wstring& id)
{
    if (!IsPlainFileName(id)) return std::nullopt;
    return folder / PathFromWide(id + L".dmx");
}

void WriteDmxDeviceDefToFolder(const DmxDeviceDef& definition, const fs::path& folder)
{
    const auto path = DmxDeviceDefPath(folder, definition.id);
    if (!path) throw std::invalid_argument("Invalid device id.");
    WriteDmxDeviceDef(definition, PathToWide(*path));
}

DmxDeviceDef LoadDmxDeviceDefOrThrow(const std::wstring& id, const DmxFolders& folders)
{
    const auto path = FindDefinition(id, folders);
    if (!path) return DmxDeviceDef();
    return ReadDmxDeviceDef(PathToWide(*path));
}

DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id, const DmxFolders& folders)
{
    try {
        return LoadDmxDeviceDefOrThrow(id, folders);
    } catch (const std::exception& e) {
        LogWarning("Unable to read DMX device definition " + WideToUtf8(id) + ": " + e.what());
        return DmxDeviceDef();
    }
}

DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id) { return LoadDmxDeviceDef(id, DmxFolders::Default()); }
