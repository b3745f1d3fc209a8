/*
 * Keeps, for each document id, which configured hardware serves the document's projectors and
 * devices, and fills gaps with defaults. The document's XML file is parsed into three ordered
 * maps. A lookup goes from the document's key to the stored value and on to the current
 * configuration, so an assignment counts only while that hardware is still configured. Opening a
 * document runs load, default assignment, save and, if needed, the dialog, in that order. Device
 * entries are keyed by instance name and id alone, and a null value stands for a known but
 * unassigned device.
 */
#include "playback/ShowMap.h"

#include <algorithm>
#include <stdexcept>

#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

// 16 << 20 is 16,777,216 bytes, the size limit handed to ReadWholeFile.
constexpr uint64_t kMaxMapFileBytes = uint64_t(16) << 20;

// Thrown and caught inside LoadXml. One malformed projector entry or a wrong root drops the whole
// map, not just the entry.
class InvalidMap : public std::runtime_error {
public:
    explicit InvalidMap(const char* what) : std::runtime_error(what) {}
};

// A map key: the device's id and instance name, without its controller.
template <typename Device>
Device KeyOf(const Device& device)
{
    // DeviceKeyLess compares just these two fields, so a key built here finds the same entry as
    // the full device does.
    Device key;
    key.id = device.id;
    key.instanceName = device.instanceName;
    return key;
}

// Looks up in two steps: document device to stored copy, then stored copy to the equal configured
// device. The result is null when there is no entry, when the entry is unassigned, or when no
// configured device equals the copy any more. The pointer leads into configured, never into the
// map, so it is valid only while that vector is unchanged.
template <typename Device>
const Device* FindDevice(const std::map<Device, std::unique_ptr<Device>, DeviceKeyLess>& map, const Device& device,
                         const std::vector<Device>& configured)
{
    const auto it = map.find(device);
    if (it == map.end() || !it->second) return nullptr;
    const auto found = std::find(configured.begin(), configured.end(), *it->second);
    return found == configured.end() ? nullptr : &*found;
}

// Stores copies of the configured devices. The map is cleared before the pointers are read, so
// they must not point at the map's own values.
template <typename Device>
void SetMappings(std::map<Device, std::unique_ptr<Device>, DeviceKeyLess>& map,
                 const std::vector<std::pair<Device, const Device*>>& mappings)
{
    map.clear();
    for (const auto& [key, configured] : mappings)
        map.try_emplace(KeyOf(key), configured ? std::make_unique<Device>(*configured) : nullptr);
}

// The entries of from whose keys are among devices, copied into to.
template <typename Device>
void CopyMappings(const std::map<Device, std::unique_ptr<Device>, DeviceKeyLess>& from, const std::vector<Device>& devices,
                  std::map<Device, std::unique_ptr<Device>, DeviceKeyLess>& to)
{
    // The device list drives the copy, so entries of devices the new document lacks are left
    // behind. An entry with a null value is carried over as unassigned.
    for (const Device& device : devices) {
        const auto it = from.find(device);
        if (it != from.end()) to.try_emplace(KeyOf(device), it->second ? std::make_unique<Device>(*it->second) : nullptr);
    }
}

// An unassigned device gets an item with ShowConfig alone, which LoadXml turns back into an entry
// with a null value.
template <typename Device>
void WriteMappings(XmlWriter& writer, const wchar_t* list, const wchar_t* item,
                   const std::map<Device, std::unique_ptr<Device>, DeviceKeyLess>& map)
{
    writer.StartElement(list);
    for (const auto& [key, configured] : map) {
        writer.StartElement(item);
        key.WriteXml(writer, L"ShowConfig", false);
        if (configured) configured->WriteXml(writer, L"KorvantelConfig", false);
        writer.EndElement();
    }
    writer.EndElement();
}

}  // namespace

fs::path GetShowMapsFolder() { return AppDataDirectory() / "ShowMaps"; }

// Checks length and alphabet, not where the hyphens stand. A braced id has 38 characters, of which
// substr(1, 36) keeps the inner 36. The id becomes a file name, and this alphabet leaves no room
// for path separators or dots.
bool IsShowMapId(std::wstring_view id)
{
    if (id.size() == 38 && id.front() == L'{' && id.back() == L'}') id = id.substr(1, 36);
    if (id.size() != 36) return false;
    return std::all_of(id.begin(), id.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') || c == L'-';
    });
}

std::optional<fs::path> ShowMapPath(const std::wstring& documentId)
{
    if (!IsShowMapId(documentId)) return std::nullopt;
    // The id goes in as given, so the same GUID with and without braces names two different files.
    return GetShowMapsFolder() / PathFromWide(documentId + L".map");
}

void CShowMap::Clear()
{
    projectorMap.clear();
    ttlMap.clear();
    dmxMap.clear();
}

void CShowMap::Load(const std::wstring& documentId)
{
    // Cleared first, so the early returns below leave an empty map and not the assignments of a
    // document loaded before.
    Clear();
    const auto path = ShowMapPath(documentId);
    if (!path) {
        LogInfo("The device assignments of document id \"" + WideToUtf8(documentId) +
                "\" are kept in memory only: the id is not GUID text.");
        return;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(*path, kMaxMapFileBytes);
    } catch (const FileError&) {
        // A document without a map file yet ends here, so nothing is logged.
        return;
    }
    LoadXml(bytes);
}

// Walks the elements in reading order without checking their nesting; kind and the key pointers
// remember which mapping is open. When Read reports anything but a node, the loop ends and the
// entries so far stay. An exception, in contrast, clears them all.
void CShowMap::LoadXml(std::span<const uint8_t> bytes)
{
    Clear();
    try {
        auto reader = XmlReader::FromMemory(bytes);
        while (true) {
            // No element at all: the map stays empty, without a warning.
            if (reader->Read() != XmlReader::Status::Node) return;
            if (reader->NodeType() == XmlNodeType::Element) break;
        }
        if (reader->LocalName() != L"ShowMap") throw InvalidMap("Invalid map file.");
        enum class Kind { None, Ttl, Dmx } kind = Kind::None;
        // These point at keys inside the maps. A std::map never moves its nodes, so they stay
        // valid while further entries are inserted.
        const CTtlDeviceConfiguration* ttlKey = nullptr;
        const CDmxDeviceConfiguration* dmxKey = nullptr;
        while (reader->Read() == XmlReader::Status::Node) {
            if (reader->NodeType() != XmlNodeType::Element) continue;
            const std::wstring name = reader->LocalName();
            if (name == L"ProjectorMapping") {
                auto show = reader->Attribute(L"showName");
                auto korvantel = reader->Attribute(L"korvantelName");
                if (!show || !korvantel) throw InvalidMap("Invalid projector mapping.");
                // A name listed twice ends up with its last value.
                projectorMap[*show] = *korvantel;
            } else if (name == L"TtlMapping") {
                kind = Kind::Ttl;
                // Without this reset, a mapping that lacks its ShowConfig would overwrite the
                // hardware of the mapping before it.
                ttlKey = nullptr;
            } else if (name == L"DmxMapping") {
                kind = Kind::Dmx;
                dmxKey = nullptr;
            } else if (name == L"ShowConfig") {
                // The entry starts with a null value, so a mapping without KorvantelConfig loads
                // as unassigned. For a key already present, try_emplace gives the old entry and
                // leaves its value alone.
                if (kind == Kind::Ttl)
                    ttlKey = &ttlMap.try_emplace(KeyOf(CTtlDeviceConfiguration(*reader, L"ShowConfig"))).first->first;
                else if (kind == Kind::Dmx)
                    dmxKey = &dmxMap.try_emplace(KeyOf(CDmxDeviceConfiguration(*reader, L"ShowConfig"))).first->first;
            } else if (name == L"KorvantelConfig") {
                if (kind == Kind::Ttl && ttlKey)
                    ttlMap[*ttlKey] = std::make_unique<CTtlDeviceConfiguration>(*reader, L"KorvantelConfig");
                else if (kind == Kind::Dmx && dmxKey)
                    dmxMap[*dmxKey] = std::make_unique<CDmxDeviceConfiguration>(*reader, L"KorvantelConfig");
            }
        }
    } catch (const std::exception& e) {
        LogWarning(std::string("A show map could not be read: ") + e.what());
        Clear();
    }
}

std::string CShowMap::SaveXml() const
{
    // The maps iterate in key order, so the text does not depend on the order in which assignments
    // were made.
    XmlWriter writer;
    writer.StartElement(L"ShowMap");
    writer.StartElement(L"ProjectorMappings");
    for (const auto& [show, korvantel] : projectorMap) {
        writer.StartElement(L"ProjectorMapping");
        writer.Attribute(L"showName", show);
        writer.Attribute(L"korvantelName", korvantel);
        writer.EndElement();
    }
    writer.EndElement();
    WriteMappings(writer, L"TtlMappings", L"TtlMapping", ttlMap);
    WriteMappings(writer, L"DmxMappings", L"DmxMapping", dmxMap);
    writer.EndElement();
    return writer.Finish();
}

void CShowMap::Save(const std::wstring& documentId) const
{
    const auto path = ShowMapPath(documentId);
    if (!path) {
        LogInfo("The device assignments of document id \"" + WideToUtf8(documentId) +
                "\" are not saved: the id is not GUID text.");
        return;
    }
    fs::create_directories(path->parent_path());
    // Built before the file is opened, so a failure here does not reach the file.
    const std::string xml = SaveXml();
    std::unique_ptr<AtomicFileWriter> file;
    // Just the opening gets this general text; errors of Write and Commit pass through with their
    // own. Commit comes last, so it is not reached when Write throws.
    try {
        file = std::make_unique<AtomicFileWriter>(*path);
    } catch (const FileError&) {
        throw std::runtime_error("Error creating file writer.");
    }
    file->Write(xml);
    file->Commit();
}

void CopyShowMap(const std::wstring& fromId, const std::wstring& toId, const std::vector<std::wstring>& projectorNames,
                 const std::vector<CTtlDeviceConfiguration>& ttlDevices, const std::vector<CDmxDeviceConfiguration>& dmxDevices)
{
    CShowMap from;
    from.Load(fromId);
    // This return also leaves an existing map of toId as it is. A source that has entries, none of
    // which match, goes on and saves an empty map.
    if (from.projectorMap.empty() && from.ttlMap.empty() && from.dmxMap.empty()) return;
    CShowMap to;
    for (const std::wstring& name : projectorNames) {
        const auto it = from.projectorMap.find(name);
        if (it != from.projectorMap.end()) to.projectorMap.try_emplace(name, it->second);
    }
    CopyMappings(from.ttlMap, ttlDevices, to.ttlMap);
    CopyMappings(from.dmxMap, dmxDevices, to.dmxMap);
    to.Save(toId);
}

std::wstring CShowMap::FindProjector(const std::wstring& projectorName, const CAppConfiguration& configuration) const
{
    const auto it = projectorMap.find(projectorName);
    // An empty stored name is treated like a missing entry.
    if (it == projectorMap.end() || it->second.empty()) return {};
    return configuration.FindProjectorConfiguration(it->second) ? it->second : std::wstring();
}

const CTtlDeviceConfiguration* CShowMap::FindTtlDevice(const CTtlDeviceConfiguration& device,
                                                       const CAppConfiguration& configuration) const
{
    return FindDevice(ttlMap, device, configuration.TtlDeviceConfigs);
}

const CDmxDeviceConfiguration* CShowMap::FindDmxDevice(const CDmxDeviceConfiguration& device,
                                                       const CAppConfiguration& configuration) const
{
    return FindDevice(dmxMap, device, configuration.DmxDeviceConfigs);
}

void CShowMap::SetTtlMappings(const std::vector<std::pair<CTtlDeviceConfiguration, const CTtlDeviceConfiguration*>>& mappings)
{
    SetMappings(ttlMap, mappings);
}

void CShowMap::SetDmxMappings(const std::vector<std::pair<CDmxDeviceConfiguration, const CDmxDeviceConfiguration*>>& mappings)
{
    SetMappings(dmxMap, mappings);
}

// Goes through the lists in order and keeps a stored assignment while the configuration still has
// its hardware. With projectors A, B and C, configured P1 and P2 and an empty map, A gets P1, B
// gets P2 and C gets nothing, so the result is false.
bool CShowMap::AssignDefaults(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                              const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                              const std::vector<CDmxDeviceConfiguration>& dmxDevices,
                              const CAppConfiguration& configuration, std::wstring* saveError)
{
    // A single DMX device makes the result false even when it is already mapped, so
    // AssignShowDevices offers the dialog each time such a document is opened.
    bool complete = dmxDevices.empty();
    std::vector<std::wstring> used;
    for (const std::wstring& name : projectorNames) {
        std::wstring mapped = FindProjector(name, configuration);
        if (mapped.empty()) {
            for (const CProjectorConfiguration& projector : configuration.ProjectorConfigs) {
                if (std::find(used.begin(), used.end(), projector.Name) == used.end()) {
                    mapped = projector.Name;
                    // Replaces a stored name that is gone from the configuration. When no
                    // projector is free, the old entry stays and counts again if that projector
                    // comes back.
                    projectorMap[name] = mapped;
                    break;
                }
            }
        }
        if (mapped.empty())
            complete = false;
        else
            used.push_back(mapped);
    }

    std::vector<CTtlDeviceConfiguration> usedTtl;
    for (const CTtlDeviceConfiguration& device : ttlDevices) {
        const CTtlDeviceConfiguration* found = FindTtlDevice(device, configuration);
        if (!found) {
            for (const CTtlDeviceConfiguration& candidate : configuration.TtlDeviceConfigs) {
                // An equal id is enough for a match; the instance name on this machine may differ
                // from the document's.
                if (candidate.id == device.id && std::find(usedTtl.begin(), usedTtl.end(), candidate) == usedTtl.end()) {
                    found = &candidate;
                    ttlMap[KeyOf(device)] = std::make_unique<CTtlDeviceConfiguration>(candidate);
                    break;
                }
            }
        }
        if (found)
            usedTtl.push_back(*found);
        else
            complete = false;
    }

    // Saved even when the assignment is incomplete, so the part that was found is kept.
    try {
        Save(documentId);
    } catch (const std::exception& e) {
        LogError("Unable to save the device assignments of document " + WideToUtf8(documentId) + ": " + e.what());
        if (saveError) *saveError = Utf8ToWide(e.what());
    }
    return complete;
}

ShowDeviceAssignment AssignShowDevices(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                                       const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                       const std::vector<CDmxDeviceConfiguration>& dmxDevices,
                                       const CAppConfiguration& configuration, const ShowDevicesDialog& dialog)
{
    ShowDeviceAssignment result;
    CShowMap map;
    map.Load(documentId);
    // Not computed again after the dialog: complete stays false even if the user assigns
    // everything there.
    result.complete = map.AssignDefaults(documentId, projectorNames, ttlDevices, dmxDevices, configuration, &result.saveError);
    if (!result.complete && dialog) {
        // The dialog reads these copies, so its lists hold still even if the caller's vectors
        // change while it is open.
        const std::vector<std::wstring> names = projectorNames;
        const std::vector<CTtlDeviceConfiguration> ttl = ttlDevices;
        const std::vector<CDmxDeviceConfiguration> dmx = dmxDevices;
        dialog(map, documentId, names, ttl, dmx);
        result.dialogShown = true;
    }
    return result;
}

ShowDeviceAssignment AssignShowDevices(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                                       const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                       const std::vector<CDmxDeviceConfiguration>& dmxDevices, const ShowDevicesDialog& dialog)
{
    // Holding the shared pointer keeps this configuration alive until the dialog returns, even if
    // the process-wide one is replaced meanwhile.
    const std::shared_ptr<const CAppConfiguration> configuration = CAppConfiguration::Instance();
    return AssignShowDevices(documentId, projectorNames, ttlDevices, dmxDevices, *configuration, dialog);
}
