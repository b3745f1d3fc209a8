// DMX device definitions: one kind of DMX device with its channels and the named value ranges
// of each channel, stored one per ".dmx" file (XML compressed as one raw deflate stream) named
// after the definition's id. Built-in definitions lie in "DMX/Devices" of the program folder,
// the user's in "DMX" of the application-data folder. Plain values; functions are re-entrant
// and may run on worker threads (players look definitions up when they start).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class XmlReader;
class XmlWriter;

// One named range of a channel's values, from start up to the next range's start.
struct DmxValue {
    DmxValue() = default;
    // The reader stands on a "DmxValue" element; only its attributes are read.
    explicit DmxValue(const XmlReader& reader);
    void WriteXml(XmlWriter& writer) const;

    std::wstring name;
    std::wstring description;
    uint8_t start = 0;  // first channel value of the range, 0-255
    std::wstring startTitle;
    std::wstring endTitle;
};

// One DMX channel of a device; its number is its position in the device's channel list.
struct DmxChannelDef {
    DmxChannelDef() = default;
    // The reader stands on a "DmxChannelDef" start tag; the element is consumed to its end.
    explicit DmxChannelDef(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const;

    int32_t index = 0;  // kept as read; nothing interprets it
    std::wstring name;
    std::wstring description;
    std::vector<DmxValue> values;
};

struct DmxDeviceDef {
    std::wstring id;  // GUID text; also the file's base name
    std::wstring name;
    std::wstring description;
    std::wstring company = L"Unknown";
    std::vector<DmxChannelDef> channels;  // one per DMX channel the device takes
};

// Inflated definitions and catalogues larger than this are refused ("File too large.").
constexpr uint64_t kMaxDmxFileBytes = uint64_t(16) << 20;

// Reads a ".dmx" file. Throws std::runtime_error "Unable to open file.", "Invalid file." (nothing
// inflates), "File too large.", or the conversion errors of a malformed "index" or "start";
// broken XML after the start is no error: what was read before it is returned.
DmxDeviceDef ReadDmxDeviceDef(const std::wstring& path);
// The XML part of ReadDmxDeviceDef, on the inflated text.
DmxDeviceDef ParseDmxDeviceDef(std::span<const uint8_t> xml);

// Writes the definition to path, creating missing folders (std::filesystem::filesystem_error)
// and replacing an existing file atomically; "Error creating file writer." or the file's
// error text when it cannot be written.
void WriteDmxDeviceDef(const DmxDeviceDef& definition, const std::wstring& path);
std::string DmxDeviceDefXml(const DmxDeviceDef& definition);

// Where definitions are looked up; tests point these elsewhere.
struct DmxFolders {
    std::filesystem::path builtIn;  // "DMX/Devices" of the program folder
    std::filesystem::path user;     // "DMX" of the application-data folder
    static DmxFolders Default();
};

// The file of a definition id in a folder, or none when the id is not one plain file-name
// component (ids come from documents and catalogues and must not leave the folder).
std::optional<std::filesystem::path> DmxDeviceDefPath(const std::filesystem::path& folder, const std::wstring& id);

// Writes the definition as "<id>.dmx" into folder; an unsafe id is refused with
// std::invalid_argument("Invalid device id.").
void WriteDmxDeviceDefToFolder(const DmxDeviceDef& definition, const std::filesystem::path& folder);

// The definition of an id: the built-in file when it can be opened, else the user's, else the
// default definition (company "Unknown", no channels). A file that exists but cannot be read
// is logged and gives the default definition, so worker threads never see an exception.
DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id);
DmxDeviceDef LoadDmxDeviceDef(const std::wstring& id, const DmxFolders& folders);
// The same lookup for dialogs that must show why a definition cannot be read: the reader's
// failure is thrown. A definition found nowhere still gives the default definition.
DmxDeviceDef LoadDmxDeviceDefOrThrow(const std::wstring& id, const DmxFolders& folders = DmxFolders::Default());
