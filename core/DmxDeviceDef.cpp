/*
 * Converts DMX device definitions between memory and compressed XML files, and finds them by id.
 * Field tables drive both the reading and the writing of attributes, so the two directions share
 * their names; the nested channels and values are handled by their own types. A lookup turns the
 * id into a path in each folder, takes the first file that opens and parses it. Failures travel as
 * exceptions up to LoadDmxDeviceDef, which logs them and returns a default definition.
 */
#include "core/DmxDeviceDef.h"

#include <stdexcept>

#include "core/CompressedFile.h"
#include "platform/Folders.h"
#include "core/XmlRecord.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace fs = std::filesystem;

namespace {

// Tests by opening the file, not just by looking for its name, so a file that exists but cannot be
// opened is passed over in the search.
bool CanOpen(const fs::path& path)
{
    try {
        InputFile file(path);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

std::optional<fs::path> FindDefinition(const std::wstring& id, const DmxFolders& folders)
{
    // The order sets the precedence: with the same id in both folders, the built-in file hides the
    // user's.
    for (const fs::path& folder : {folders.builtIn, folders.user}) {
        const auto path = DmxDeviceDefPath(folder, id);
        // An id that is not a plain file name gives no path in either folder and so counts as not
        // found.
        if (path && CanOpen(*path)) return path;
    }
    return std::nullopt;
}

// Only the low 8 bits of start are kept: "300" is 44 and "-1" is 255.
using ValueField = XmlField<DmxValue>;
// Reading and writing both go through this table, so a renamed attribute would no longer be found
// in files already stored.
constexpr ValueField kValueFields[] = {
    ValueField::Text(L"name", &DmxValue::name),
    ValueField::Text(L"description", &DmxValue::description),
    ValueField::Byte(L"start", &DmxValue::start),
    ValueField::Text(L"startTitle", &DmxValue::startTitle),
    ValueField::Text(L"endTitle", &DmxValue::endTitle),
};

using ChannelField = XmlField<DmxChannelDef>;
constexpr ChannelField kChannelFields[] = {
    ChannelField::Int(L"index", &DmxChannelDef::index),
    ChannelField::Text(L"name", &DmxChannelDef::name),
    ChannelField::Text(L"description", &DmxChannelDef::description),
};

using DeviceField = XmlField<DmxDeviceDef>;
constexpr DeviceField kDeviceFields[] = {
    DeviceField::Text(L"id", &DmxDeviceDef::id),
    DeviceField::Text(L"name", &DmxDeviceDef::name),
    DeviceField::Text(L"description", &DmxDeviceDef::description),
    DeviceField::Text(L"company", &DmxDeviceDef::company),
};

}  // namespace

DmxValue::DmxValue(const XmlReader& reader) { ReadXmlFields(reader, kValueFields, *this); }

void DmxValue::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"DmxValue");
    WriteXmlFields(writer, kValueFields, *this);
    writer.EndElement();
}

DmxChannelDef::DmxChannelDef(XmlReader& reader)
{
    // The attributes must be taken before the loop moves the reader off the start tag.
    ReadXmlFields(reader, kChannelFields, *this);
    // A self-closed channel has no values; reading on would take the next channel's.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"DmxChannelDef")) break;
        // Values are picked up at whatever depth they occur within the channel, so the "DmxValues"
        // element around them is simply passed over.
        if (reader.IsStart(L"DmxValue")) values.emplace_back(reader);
    }
}

void DmxChannelDef::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"DmxChannelDef");
    WriteXmlFields(writer, kChannelFields, *this);
    // The list element is written even for a channel without values.
    writer.StartElement(L"DmxValues");
    for (const DmxValue& value : values) value.WriteXml(writer);
    writer.EndElement();
    writer.EndElement();
}

// Unlike the catalogue parser, this one catches nothing, so a conversion error in a field reaches
// the caller.
DmxDeviceDef ParseDmxDeviceDef(std::span<const uint8_t> xml)
{
    DmxDeviceDef definition;
    auto reader = XmlReader::FromMemory(xml);
    while (xmlrecord::Next(*reader)) {
        if (reader->IsEnd(L"DmxDeviceDef")) break;
        if (reader->IsStart(L"DmxDeviceDef")) {
            ReadXmlFields(*reader, kDeviceFields, definition);
        } else if (reader->IsStart(L"DmxChannelDef")) {
            // The channel's constructor reads up to its own end tag, so the values inside never
            // show up in this loop. Channels are appended in file order, and that position is
            // their channel number.
            definition.channels.emplace_back(*reader);
        }
    }
    return definition;
}

DmxDeviceDef ReadDmxDeviceDef(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = ReadCompressedFile(path, kMaxDmxFileBytes);
    // Damaged data gives whatever was inflated before the damage, so an empty result is the one
    // sign here that nothing was usable.
    if (bytes.empty()) throw std::runtime_error("Invalid file.");
    return ParseDmxDeviceDef(bytes);
}

std::string DmxDeviceDefXml(const DmxDeviceDef& definition)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"DmxDeviceDef");
    WriteXmlFields(writer, kDeviceFields, definition);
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
    // The id is checked before it becomes part of a path, since separators in it could lead out of
    // the folder.
    if (!IsPlainFileName(id)) return std::nullopt;
    return folder / PathFromWide(id + L".dmx");
}

void WriteDmxDeviceDefToFolder(const DmxDeviceDef& definition, const fs::path& folder)
{
    const auto path = DmxDeviceDefPath(folder, definition.id);
    // Thrown before any folder is created or file written.
    if (!path) throw std::invalid_argument("Invalid device id.");
    WriteDmxDeviceDef(definition, PathToWide(*path));
}

DmxDeviceDef LoadDmxDeviceDefOrThrow(const std::wstring& id, const DmxFolders& folders)
{
    const auto path = FindDefinition(id, folders);
    if (!path) return DmxDeviceDef();
    // The choice of file is final: a built-in file that opens but fails to read throws, and the
    // user's file is not tried instead.
    return ReadDmxDeviceDef(PathToWide(*path));
}

DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id, const DmxFolders& folders)
{
    try {
        return LoadDmxDeviceDefOrThrow(id, folders);
    } catch (const std::exception& e) {
        // The log entry is the only trace of the failure, as the returned value looks the same as
        // for an unknown id.
        LogWarning("Unable to read DMX device definition " + WideToUtf8(id) + ": " + e.what());
        return DmxDeviceDef();
    }
}

DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id) { return LoadDmxDeviceDef(id, DmxFolders::Default()); }
