/*
 * Keeps an editable copy of six hardware lists and applies the rules for linking devices to
 * controllers. The constructor fills the lists from a configuration, the edits touch nothing else,
 * and ApplyTo writes the lists back. Items are addressed by group and position, so an erase shifts
 * the positions behind it. A device holds its own controller object rather than a pointer into the
 * controller list, which is why conflicts and removals are found by scanning devices with Equals.
 * The free functions at the end supply what detection and DMX assignment need: families, listed
 * devices and channel counts.
 */
#include "hardware/HardwareConfigModel.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <memory>

#include "output/DeviceDriverManager.h"
#include "output/DriverManagerRegistry.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

// Builds the part of the "Controlled By" text that the three groups share; ControlledBy appends
// the start channel or start bit for DMX and TTL.
std::wstring ControllerText(const CDeviceController& controller)
{
    return controller.name + L" " + std::to_wstring(controller.instanceNumber);
}

// Returns a reference into the list, valid only until that list grows or shrinks. An index past
// the end throws std::out_of_range.
template <typename List>
const CDeviceController& At(const List& list, size_t index)
{
    return list.at(index);
}

// Adds controller to list unless an entry is the same controller already.
template <typename Controller>
bool AddUnlisted(std::vector<Controller>& list, const CDeviceController& controller)
{
    // Each accepted entry is in the list before the next one is tested, so a device that appears
    // twice in one search is still added once.
    if (std::any_of(list.begin(), list.end(), [&](const Controller& c) { return c.Equals(controller); })) return false;
    // Only the name, data and instance number are carried over; a start channel or start bit keeps
    // what the constructor gives it, because it is chosen later, on assignment.
    list.emplace_back(controller.name, controller.data, controller.instanceNumber);
    return true;
}

}  // namespace

HardwareConfigModel::HardwareConfigModel(const CAppConfiguration& configuration)
    : projectors(configuration.ProjectorConfigs), projectorControllers(configuration.ProjectorControllers),
      ttlDevices(configuration.TtlDeviceConfigs), ttlControllers(configuration.TtlDeviceControllers),
      dmxDevices(configuration.DmxDeviceConfigs), dmxControllers(configuration.DmxDeviceControllers)
{
}

size_t HardwareConfigModel::DeviceCount(HardwareGroup group) const
{
    switch (group) {
    case HardwareGroup::Projector: return projectors.size();
    case HardwareGroup::Dmx: return dmxDevices.size();
    case HardwareGroup::Ttl: return ttlDevices.size();
    }
    // Reached only for a value outside the three groups, which then counts as an empty list.
    return 0;
}

size_t HardwareConfigModel::ControllerCount(HardwareGroup group) const
{
    switch (group) {
    case HardwareGroup::Projector: return projectorControllers.size();
    case HardwareGroup::Dmx: return dmxControllers.size();
    case HardwareGroup::Ttl: return ttlControllers.size();
    }
    return 0;
}

const CDeviceController& HardwareConfigModel::Controller(HardwareItem controller) const
{
    switch (controller.group) {
    case HardwareGroup::Projector: return At(projectorControllers, controller.index);
    case HardwareGroup::Dmx: return At(dmxControllers, controller.index);
    // TTL leaves the switch and is served by the final return, so every path returns a reference.
    // DeviceName, IsAssigned and ControlledBy are built the same way.
    case HardwareGroup::Ttl: break;
    }
    return At(ttlControllers, controller.index);
}

std::wstring HardwareConfigModel::DeviceName(HardwareItem device) const
{
    switch (device.group) {
    case HardwareGroup::Projector: return projectors.at(device.index).Name;
    case HardwareGroup::Dmx: return dmxDevices.at(device.index).instanceName;
    case HardwareGroup::Ttl: break;
    }
    return ttlDevices.at(device.index).instanceName;
}

bool HardwareConfigModel::IsAssigned(HardwareItem device) const
{
    switch (device.group) {
    case HardwareGroup::Projector: return projectors.at(device.index).Controller != nullptr;
    case HardwareGroup::Dmx: return dmxDevices.at(device.index).controller != nullptr;
    case HardwareGroup::Ttl: break;
    }
    return ttlDevices.at(device.index).controller != nullptr;
}

std::wstring HardwareConfigModel::ControlledBy(HardwareItem device) const
{
    // This call also checks the range: IsAssigned uses at(), so the unchecked [] and the
    // dereferences below run only with a valid index and a controller that is not null.
    if (!IsAssigned(device)) return LoadStringResource(str::NotAssigned);
    switch (device.group) {
    case HardwareGroup::Projector: return ControllerText(*projectors[device.index].Controller);
    case HardwareGroup::Dmx: {
        const CDmxDeviceController& c = *dmxDevices[device.index].controller;
        // A controller named "Box" with instance number 2 and start channel 17 reads "Box 2.17".
        return ControllerText(c) + L"." + std::to_wstring(c.StartChannel);
    }
    case HardwareGroup::Ttl: break;
    }
    const CTtlDeviceController& c = *ttlDevices[device.index].controller;
    return ControllerText(c) + L"." + std::to_wstring(c.StartBit);
}

void HardwareConfigModel::AssignProjector(size_t controller, size_t projector)
{
    // Both lookups come before any change, so a bad index throws and leaves every assignment as it
    // was.
    const CDeviceController& source = projectorControllers.at(controller);
    CProjectorConfiguration& target = projectors.at(projector);
    for (size_t i = 0; i < projectors.size(); ++i) {
        // The target itself is skipped, and other projectors match by Equals, not by address,
        // since each assignment creates a separate controller object.
        if (i == projector || !projectors[i].Controller || !projectors[i].Controller->Equals(source)) continue;
        projectors[i].Controller.reset();
        // Stopping at the first match relies on no more than one other projector holding this
        // controller, the state each assignment here preserves.
        break;
    }
    // The projector gets a new object made from the list entry, so erasing or moving that entry
    // later cannot leave it with a dangling pointer.
    target.Controller = std::make_unique<CProjectorController>(source.name, source.data, source.instanceNumber);
}

// Works in three steps: refuse a start that is too high, give the device its new controller, then
// release the devices whose channels collide with it. Only the upper limit is tested, so a start
// of at least 1 is up to the caller.
std::optional<HardwareRefusal> HardwareConfigModel::AssignDmx(size_t controller, size_t device, int32_t start,
                                                              int32_t channelCount,
                                                              const std::function<int32_t(const std::wstring&)>& channelsOf)
{
    const CDeviceController& source = dmxControllers.at(controller);
    CDmxDeviceConfiguration& target = dmxDevices.at(device);
    // With 16 channels the limit is 512 - 16 = 496: a start of 496 occupies 496 to 511 and is
    // accepted, while 497 is refused. Nothing has been changed yet when the refusal is returned.
    if (start > MaxDmxStart(channelCount)) {
        return HardwareRefusal{L"The DMX device has " + std::to_wstring(channelCount) +
                                   L" channels so the maximum start address is " +
                                   std::to_wstring(MaxDmxStart(channelCount)) + L".",
                               LoadStringResource(str::ProductName)};
    }
    // Controllers are shared between copies of the configuration: a new one is made, never changed.
    auto assigned = std::make_shared<CDmxDeviceController>(source.name, source.data, source.instanceNumber);
    assigned->StartChannel = start;
    target.controller = assigned;
    // The range is inclusive, so start 10 with 5 channels ends at 14. Widening to 64 bits before
    // the addition keeps large int32_t values from overflowing.
    const int64_t last = int64_t{start} + channelCount - 1;
    for (size_t i = 0; i < dmxDevices.size(); ++i) {
        CDmxDeviceConfiguration& other = dmxDevices[i];
        // The target already holds the new controller and would collide with itself, so it is
        // skipped. Devices without a controller or on a different one are passed over before
        // channelsOf is asked for their size.
        if (i == device || !other.controller || !other.controller->Equals(*assigned)) continue;
        const int64_t otherFirst = other.controller->StartChannel;
        const int64_t otherLast = otherFirst + channelsOf(other.id) - 1;
        // If the new range is 10 to 14, a device at 14 loses its controller and one at 15 keeps
        // it. The reset drops only this device's reference; other holders of the shared object are
        // unaffected.
        if (RangesOverlap(start, last, otherFirst, otherLast)) other.controller.reset();
    }
    return std::nullopt;
}

// Follows the steps of AssignDmx with pins in place of channels, but has no refusal: the caller
// must pass a pin range that fits the board.
void HardwareConfigModel::AssignTtl(size_t controller, size_t device, int32_t firstPin, int32_t pinCount,
                                    const std::function<int32_t(const std::wstring&)>& pinsOf)
{
    const CDeviceController& source = ttlControllers.at(controller);
    CTtlDeviceConfiguration& target = ttlDevices.at(device);
    // A new object is made here for the same reason as in AssignDmx: writing StartBit into a
    // shared one would change other copies of the configuration.
    auto assigned = std::make_shared<CTtlDeviceController>(source.name, source.data, source.instanceNumber);
    assigned->StartBit = firstPin;
    target.controller = assigned;
    const int64_t last = int64_t{firstPin} + pinCount - 1;
    for (size_t i = 0; i < ttlDevices.size(); ++i) {
        CTtlDeviceConfiguration& other = ttlDevices[i];
        if (i == device || !other.controller || !other.controller->Equals(*assigned)) continue;
        const int64_t otherFirst = other.controller->StartBit;
        const int64_t otherLast = otherFirst + pinsOf(other.id) - 1;
        // Four pins from pin 4 cover 4 to 7, so a device starting at 7 is released and one
        // starting at 8 stays.
        if (RangesOverlap(firstPin, last, otherFirst, otherLast)) other.controller.reset();
    }
}

// Devices are released first, then one list entry is erased. An index out of range throws before
// either step.
void HardwareConfigModel::RemoveController(HardwareItem controller)
{
    switch (controller.group) {
    case HardwareGroup::Projector: {
        // A copy, because the erase below destroys or overwrites the element it was read from.
        const CProjectorController removed = projectorControllers.at(controller.index);
        for (CProjectorConfiguration& p : projectors)
            if (p.Controller && p.Controller->Equals(removed)) p.Controller.reset();
        auto it = std::find_if(projectorControllers.begin(), projectorControllers.end(),
                               [&](const CProjectorController& c) { return c.Equals(removed); });
        if (it != projectorControllers.end()) projectorControllers.erase(it);
        return;
    }
    case HardwareGroup::Dmx: {
        const CDmxDeviceController removed = dmxControllers.at(controller.index);
        for (CDmxDeviceConfiguration& d : dmxDevices)
            if (d.controller && d.controller->Equals(removed)) d.controller.reset();
        // Devices were released on Equals alone, since their start channel is the address they
        // were assigned, not the one in the list entry. Here the start channel is compared as
        // well, to pick the right entry among equal ones.
        auto it = std::find_if(dmxControllers.begin(), dmxControllers.end(), [&](const CDmxDeviceController& c) {
            return c.Equals(removed) && c.StartChannel == removed.StartChannel;
        });
        if (it != dmxControllers.end()) dmxControllers.erase(it);
        return;
    }
    case HardwareGroup::Ttl: {
        const CTtlDeviceController removed = ttlControllers.at(controller.index);
        for (CTtlDeviceConfiguration& d : ttlDevices)
            if (d.controller && d.controller->Equals(removed)) d.controller.reset();
        // As for DMX, the start bit helps to choose the entry but plays no part in releasing
        // devices.
        auto it = std::find_if(ttlControllers.begin(), ttlControllers.end(), [&](const CTtlDeviceController& c) {
            return c.Equals(removed) && c.StartBit == removed.StartBit;
        });
        if (it != ttlControllers.end()) ttlControllers.erase(it);
        return;
    }
    }
}

void HardwareConfigModel::RemoveDevice(HardwareItem device)
{
    switch (device.group) {
    case HardwareGroup::Projector: {
        // The projector is found again by its name, so this relies on names being distinct. The
        // search cannot fail, because the name was just read from the same list.
        const std::wstring name = projectors.at(device.index).Name;
        auto it = std::find_if(projectors.begin(), projectors.end(), [&](const CProjectorConfiguration& p) { return p.Name == name; });
        projectors.erase(it);
        return;
    }
    case HardwareGroup::Dmx: {
        // Copied first, as std::find compares against it and the erase then destroys the original.
        // The first entry equal to the copy is the one removed.
        const CDmxDeviceConfiguration removed = dmxDevices.at(device.index);
        dmxDevices.erase(std::find(dmxDevices.begin(), dmxDevices.end(), removed));
        return;
    }
    case HardwareGroup::Ttl: {
        const CTtlDeviceConfiguration removed = ttlDevices.at(device.index);
        ttlDevices.erase(std::find(ttlDevices.begin(), ttlDevices.end(), removed));
        return;
    }
    }
}

std::vector<std::wstring> HardwareConfigModel::ProjectorNames() const
{
    std::vector<std::wstring> names;
    for (const CProjectorConfiguration& p : projectors) names.push_back(p.Name);
    return names;
}

// Names come in list order, so a name's position is also its device's index within the group.
std::vector<std::wstring> HardwareConfigModel::InstanceNames(HardwareGroup group) const
{
    std::vector<std::wstring> names;
    if (group == HardwareGroup::Dmx)
        for (const CDmxDeviceConfiguration& d : dmxDevices) names.push_back(d.instanceName);
    if (group == HardwareGroup::Ttl)
        for (const CTtlDeviceConfiguration& d : ttlDevices) names.push_back(d.instanceName);
    if (group == HardwareGroup::Projector) names = ProjectorNames();
    return names;
}

// Appends at the end, so existing positions stay valid. Neither this nor the other two add
// functions checks whether the name is already taken.
void HardwareConfigModel::AddProjector(const std::wstring& name)
{
    CProjectorConfiguration projector;
    projector.Name = name;
    projectors.push_back(std::move(projector));
}

void HardwareConfigModel::AddTtlDevice(const std::wstring& typeId, const std::wstring& instanceName)
{
    CTtlDeviceConfiguration device;
    device.id = typeId;
    device.instanceName = instanceName;
    ttlDevices.push_back(std::move(device));
}

void HardwareConfigModel::AddDmxDevice(const std::wstring& definitionId, const std::wstring& instanceName)
{
    CDmxDeviceConfiguration device;
    device.id = definitionId;
    device.instanceName = instanceName;
    dmxDevices.push_back(std::move(device));
}

// The count is of list entries, not devices: one new device of a family with all three kinds adds
// 3, or 2 if the TTL list already has it.
size_t HardwareConfigModel::AddDetected(const DetectFamily& family, const std::vector<CDeviceController>& listed)
{
    size_t added = 0;
    for (const CDeviceController& entry : listed) {
        // Stored with the number the driver opens by, and compared in that form.
        const CDeviceController stored = ControllerForListEntry(entry);
        if (family.frames && AddUnlisted(projectorControllers, stored)) ++added;
        if (family.dmx && AddUnlisted(dmxControllers, stored)) ++added;
        if (family.ttl && AddUnlisted(ttlControllers, stored)) ++added;
    }
    return added;
}

// Devices and controllers are written together, so the configuration gets a matching set. The
// lists are copied, and the model stays usable afterwards.
void HardwareConfigModel::ApplyTo(CAppConfiguration& configuration) const
{
    configuration.ProjectorConfigs = projectors;
    configuration.TtlDeviceConfigs = ttlDevices;
    configuration.DmxDeviceConfigs = dmxDevices;
    configuration.ProjectorControllers = projectorControllers;
    configuration.TtlDeviceControllers = ttlControllers;
    configuration.DmxDeviceControllers = dmxControllers;
}

std::vector<DetectFamily> BuiltInDetectFamilies()
{
    // What each family's drivers offer: frames, TTL outputs, DMX channels.
    struct Kinds {
        std::wstring_view name;
        bool frames, dmx, ttl;
    };
    // The flags are positional, in the order frames, dmx, ttl: a row ending in false, false, true
    // is a TTL-only family. Names must match those from DriverFamilies exactly, including case.
    static constexpr Kinds kKinds[] = {
        {L"Showtacle", true, false, false}, {L"EasyLase", true, true, true},  {L"Etherdream", true, false, false},
        {L"Marl", true, true, true},        {L"MarlEthernet", true, true, true}, {L"Minilumax", true, true, true},
        {L"SoundCard", true, false, false}, {L"USBMicro", false, false, true}, {L"iShow", true, false, false},
        {L"QM2000", true, false, false},    {L"LaserDock", true, false, false}, {L"Helios", true, false, false},
        {L"IDN", true, false, false},
    };
    std::vector<DetectFamily> families;
    for (const DriverFamily& family : DriverFamilies()) {
        if (!family.create) continue;  // no devices of that family on this system yet
        // A family without a row in the table keeps this default and is treated as a frame device
        // only.
        DetectFamily detect{std::wstring(family.name), true, false, false};
        for (const Kinds& kinds : kKinds)
            if (kinds.name == family.name) detect = {std::wstring(family.name), kinds.frames, kinds.dmx, kinds.ttl};
        families.push_back(std::move(detect));
    }
    return families;
}

std::vector<CDeviceController> ListFamilyDevices(const std::wstring& familyName)
{
    try {
        // Held until the function returns, so finding, creating and using the manager form one
        // step for everyone who takes this lock.
        auto lock = DriverManagerRegistry::Lock();
        CDeviceDriverManager* manager = DriverManagerRegistry::Find(familyName);
        if (!manager) {
            for (const DriverFamily& family : DriverFamilies()) {
                if (family.name != familyName || !family.create) continue;
                // The registry takes ownership of the new manager, and the raw pointer it returns
                // is used only under the lock. If create yields nothing, manager stays null and
                // the result is empty.
                if (auto created = family.create(familyName)) manager = DriverManagerRegistry::Add(familyName, std::move(created));
            }
        }
        if (!manager) return {};
        return manager->ListDevices();
    } catch (const std::exception& e) {
        LogWarning("Detect: the " + WideToUtf8(familyName) + " family could not list its devices: " + e.what());
    }
    return {};
}

int32_t DmxChannelCountOrThrow(const std::wstring& id, const DmxFolders& folders)
{
    // The built-in folder comes first, so its definition wins over a user definition with the same
    // id.
    for (const std::filesystem::path& folder : {folders.builtIn, folders.user}) {
        const auto path = DmxDeviceDefPath(folder, id);
        std::error_code ec;
        // With an error code the check returns false instead of throwing, so an inaccessible path
        // just leads on to the next folder. A file that exists but cannot be parsed ends the
        // search with the reader's exception.
        if (path && std::filesystem::is_regular_file(*path, ec))
            return static_cast<int32_t>(ReadDmxDeviceDef(PathToWide(*path)).channels.size());
    }
    throw std::runtime_error("Unable to open file.");
}
