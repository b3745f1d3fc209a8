// The working copy behind the hardware configuration dialog: the machine's projectors, DMX and
// TTL devices and the controllers that can drive them, copied from the configuration when the
// dialog opens and published back (then saved) only on OK. Holds the assignment rules (one
// projector per controller, DMX start limit and channel overlap, TTL pin overlap), the removal
// rules and the "Controlled By" texts. Device lists count from 0 and drivers open by numbers
// counting from 1: controllers found by Detect go through the driver framework's conversion
// (ControllerForListEntry) before they are stored or compared. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/DmxDeviceDef.h"

// Which list a device or controller belongs to; a controller only goes onto a device of its group.
enum class HardwareGroup {
    Projector = 0,  // laser DACs and projectors
    Dmx = 1,        // DMX interfaces and DMX devices
    Ttl = 2,        // TTL boards and TTL devices
};

struct HardwareItem {
    HardwareGroup group = HardwareGroup::Projector;
    size_t index = 0;  // position in that group's working list
};

// The outcome of a drop or an edit that the user must be told about.
struct HardwareRefusal {
    std::wstring text;
    std::wstring caption;
};

// A family that Detect asks for devices, with the kinds of controller its devices are.
struct DetectFamily {
    std::wstring name;
    bool frames = false;  // laser DAC
    bool dmx = false;
    bool ttl = false;
};

class HardwareConfigModel {
public:
    static constexpr int32_t kDmxChannels = 512;
    static constexpr int32_t kTtlPins = 16;

    // Copies the six hardware lists of configuration.
    explicit HardwareConfigModel(const CAppConfiguration& configuration);

    // Row text of a device: its name, and its controller ("Not Assigned" without one).
    std::wstring DeviceName(HardwareItem device) const;
    std::wstring ControlledBy(HardwareItem device) const;
    bool IsAssigned(HardwareItem device) const;
    size_t DeviceCount(HardwareGroup group) const;
    size_t ControllerCount(HardwareGroup group) const;
    const CDeviceController& Controller(HardwareItem controller) const;

    // A projector controller onto a projector: another projector on the same controller loses it.
    void AssignProjector(size_t controller, size_t projector);
    // A DMX controller onto a DMX device of channelCount channels at start (1-based): refused
    // when the device would reach channel 512; accepted, every other device on that controller
    // whose channels overlap the new range loses its controller. channelsOf gives the channel
    // count of another DMX device (its definition).
    std::optional<HardwareRefusal> AssignDmx(size_t controller, size_t device, int32_t start, int32_t channelCount,
                                             const std::function<int32_t(const std::wstring& id)>& channelsOf);
    // A TTL controller onto a TTL device of pinCount pins from firstPin; every other device on
    // that controller whose pins overlap loses its controller. pinsOf gives another device's pins.
    void AssignTtl(size_t controller, size_t device, int32_t firstPin, int32_t pinCount,
                   const std::function<int32_t(const std::wstring& id)>& pinsOf);

    // Removes a controller entry; every device on the same controller is unassigned.
    void RemoveController(HardwareItem controller);
    // Removes a device (a projector with its controller).
    void RemoveDevice(HardwareItem device);

    std::vector<std::wstring> ProjectorNames() const;
    std::vector<std::wstring> InstanceNames(HardwareGroup group) const;
    void AddProjector(const std::wstring& name);
    void AddTtlDevice(const std::wstring& typeId, const std::wstring& instanceName);
    void AddDmxDevice(const std::wstring& definitionId, const std::wstring& instanceName);

    // Adds the listed devices of the families (entries as a manager lists them, counted from 0)
    // that are not listed yet; returns how many were added.
    size_t AddDetected(const DetectFamily& family, const std::vector<CDeviceController>& listed);

    // Replaces the six lists of configuration with the working lists.
    void ApplyTo(CAppConfiguration& configuration) const;

    std::vector<CProjectorConfiguration> projectors;
    std::vector<CProjectorController> projectorControllers;
    std::vector<CTtlDeviceConfiguration> ttlDevices;
    std::vector<CTtlDeviceController> ttlControllers;
    std::vector<CDmxDeviceConfiguration> dmxDevices;
    std::vector<CDmxDeviceController> dmxControllers;
};

// Two inclusive ranges overlap when neither ends before the other begins.
constexpr bool RangesOverlap(int64_t firstA, int64_t lastA, int64_t firstB, int64_t lastB)
{
    return !(lastA < firstB || lastB < firstA);
}

// The highest DMX start address a device of channelCount channels may have (channel 512 is
// never given to a device).
constexpr int32_t MaxDmxStart(int32_t channelCount) { return HardwareConfigModel::kDmxChannels - channelCount; }

// The families Detect asks: the built-in families that exist on this system, with the kinds of
// controller each one is.
std::vector<DetectFamily> BuiltInDetectFamilies();

// The devices a family lists now (its manager made on first use), or an empty list when the
// family has no manager on this system; a family whose search fails is logged and lists nothing.
std::vector<CDeviceController> ListFamilyDevices(const std::wstring& familyName);

// The channel count of a DMX device definition about to be assigned. A definition that is
// missing or cannot be read throws (std::runtime_error: "Unable to open file." when found
// nowhere, else the reader's error), so that the drop changes nothing.
int32_t DmxChannelCountOrThrow(const std::wstring& id, const DmxFolders& folders);
