// Show maps: which configured projector, TTL device and DMX device of this machine serves each
// projector and device of a document (project or show), kept per document id in
// "<application data>/ShowMaps/<id>.map" (XML, root "ShowMap"). A map lives on the stack of the
// operation that needs it; the file is the state. UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/DeviceConfiguration.h"

// Device keys are ordered by the pair (instanceName, id): two devices are one key only when
// both are equal.
struct DeviceKeyLess {
    template <typename Device>
    bool operator()(const Device& a, const Device& b) const
    {
        return a.instanceName != b.instanceName ? a.instanceName < b.instanceName : a.id < b.id;
    }
};

class CShowMap {
public:
    // Reads the map of the document id; never fails: a missing, unreadable or invalid file gives
    // an empty map, broken XML keeps what was read before it. An id that is not GUID text has no
    // file (logged): the map stays empty.
    void Load(const std::wstring& documentId);
    // Writes the map of the document id, creating the folder (std::filesystem::filesystem_error).
    // Throws "Error creating file writer." when the file cannot be made, or the text of a failed
    // write. An id that is not GUID text is not written (logged): the map lives in memory only.
    void Save(const std::wstring& documentId) const;

    // The map from a map file's bytes (what Load does with the file), and the bytes Save writes.
    void LoadXml(std::span<const uint8_t> bytes);
    std::string SaveXml() const;

    // The configured projector mapped to the document projector, when the configuration still
    // has a projector of exactly that name; otherwise empty.
    std::wstring FindProjector(const std::wstring& projectorName, const CAppConfiguration& configuration) const;
    // The configuration's device (a pointer into configuration) equal to the one mapped to the
    // document device; null when unmapped or gone from the configuration.
    const CTtlDeviceConfiguration* FindTtlDevice(const CTtlDeviceConfiguration& device, const CAppConfiguration& configuration) const;
    const CDmxDeviceConfiguration* FindDmxDevice(const CDmxDeviceConfiguration& device, const CAppConfiguration& configuration) const;

    // Replace the device maps: each pair a document device and its configured device or null,
    // inserted in list order; a key already present keeps its first value.
    void SetTtlMappings(const std::vector<std::pair<CTtlDeviceConfiguration, const CTtlDeviceConfiguration*>>& mappings);
    void SetDmxMappings(const std::vector<std::pair<CDmxDeviceConfiguration, const CDmxDeviceConfiguration*>>& mappings);

    // Assigns each unassigned projector the first configured projector not yet used and each
    // unassigned TTL device the first unused configured device of the same type; DMX devices are
    // never assigned. Then saves the map: a failed save does not fail the assignment, its text
    // goes to saveError (when given) and the log. True when every projector and TTL device has
    // hardware and the document has no DMX device.
    bool AssignDefaults(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                        const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                        const std::vector<CDmxDeviceConfiguration>& dmxDevices, const CAppConfiguration& configuration,
                        std::wstring* saveError = nullptr);

    std::map<std::wstring, std::wstring> projectorMap;  // document projector -> configured Name ("" unassigned)
    std::map<CTtlDeviceConfiguration, std::unique_ptr<CTtlDeviceConfiguration>, DeviceKeyLess> ttlMap;
    std::map<CDmxDeviceConfiguration, std::unique_ptr<CDmxDeviceConfiguration>, DeviceKeyLess> dmxMap;

private:
    void Clear();
};

// "<application data>/ShowMaps".
std::filesystem::path GetShowMapsFolder();
// True for GUID text as documents carry it: 36 hexadecimal digits and hyphens, optionally in
// braces. Only such ids name map files.
bool IsShowMapId(std::wstring_view documentId);
// The map file of a document id, or none when the id is not GUID text.
std::optional<std::filesystem::path> ShowMapPath(const std::wstring& documentId);

// Starts the map of a document made from another one (a show compiled from a project) with the
// source's assignments of the new document's projectors and devices. Nothing is written when the
// source has no assignments. Touches only the two map files, so any thread may call it; throws
// as CShowMap::Save.
void CopyShowMap(const std::wstring& fromId, const std::wstring& toId, const std::vector<std::wstring>& projectorNames,
                 const std::vector<CTtlDeviceConfiguration>& ttlDevices, const std::vector<CDmxDeviceConfiguration>& dmxDevices);

// The Device Assignments dialog: edits the map of the document (which it may save) given copies
// of the document's projector names and devices.
using ShowDevicesDialog = std::function<void(CShowMap& map, const std::wstring& documentId,
                                             const std::vector<std::wstring>& projectorNames,
                                             const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                             const std::vector<CDmxDeviceConfiguration>& dmxDevices)>;

struct ShowDeviceAssignment {
    bool complete = false;     // everything assigned without the dialog
    bool dialogShown = false;
    std::wstring saveError;    // why the map could not be saved; empty when it was
};

// Loads the document's map, assigns the defaults and, when something stays unassigned (or the
// document has DMX devices), runs the dialog. Opening a document never fails here: a failed
// save is reported in the result. The overload without a configuration uses the process-wide
// one ("Instance not set." when there is none).
ShowDeviceAssignment AssignShowDevices(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                                       const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                       const std::vector<CDmxDeviceConfiguration>& dmxDevices,
                                       const CAppConfiguration& configuration, const ShowDevicesDialog& dialog);
ShowDeviceAssignment AssignShowDevices(const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                                       const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                       const std::vector<CDmxDeviceConfiguration>& dmxDevices, const ShowDevicesDialog& dialog);
