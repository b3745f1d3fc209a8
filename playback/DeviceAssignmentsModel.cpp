/*
 * Matches a document's projectors, DMX devices and TTL devices with the configured ones and keeps
 * each assignment twice: as the text of its cell and as a working value to store. The constructor
 * builds both lists, then applies the stored map to them. Drop asks CanDrop first and then changes
 * text and working value together, while WriteTo hands over the working values alone. Several
 * vectors run in parallel by index, so an item added to one list needs an entry in its companions
 * too.
 */
#include "playback/DeviceAssignmentsModel.h"

#include <utility>

#include "playback/ShowMap.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

DeviceAssignmentsModel::DeviceAssignmentsModel(const CShowMap& map, const std::vector<std::wstring>& projectorNames,
                                               const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                               const std::vector<CDmxDeviceConfiguration>& dmxDevices,
                                               std::shared_ptr<const CAppConfiguration> configuration)
    : m_configuration(std::move(configuration)), m_documentTtl(ttlDevices), m_documentDmx(dmxDevices)
{
    // The member is tested because the parameter has been moved from. The pointers collected below
    // point into this configuration's vectors, so the shared pointer has to be held as long as
    // they are.
    if (!m_configuration) throw InstanceNotSetError();

    // Each pass pushes to all three vectors, so one index serves them all. With one projector, two
    // DMX devices and one TTL device, index 2 is the second DMX device: m_configuredDmx[2] is set
    // and m_configuredTtl[2] is null.
    for (const CProjectorConfiguration& projector : m_configuration->ProjectorConfigs) {
        m_configured.push_back({DeviceGroup::Projectors, projector.Name, L"", L""});
        m_configuredTtl.push_back(nullptr);
        m_configuredDmx.push_back(nullptr);
    }
    for (const CDmxDeviceConfiguration& device : m_configuration->DmxDeviceConfigs) {
        m_configured.push_back({DeviceGroup::Dmx, device.instanceName, device.id, L""});
        m_configuredTtl.push_back(nullptr);
        m_configuredDmx.push_back(&device);
    }
    for (const CTtlDeviceConfiguration& device : m_configuration->TtlDeviceConfigs) {
        m_configured.push_back({DeviceGroup::Ttl, device.instanceName, device.id, L""});
        m_configuredTtl.push_back(&device);
        m_configuredDmx.push_back(nullptr);
    }

    for (const std::wstring& name : projectorNames) {
        m_document.push_back({DeviceGroup::Projectors, name, L"", L""});
        m_documentRecord.push_back(0);
        // Entered even while unassigned, so that WriteTo stores the projector with an empty name.
        m_workingProjectors[name] = L"";
    }
    for (size_t i = 0; i < m_documentDmx.size(); ++i) {
        m_document.push_back({DeviceGroup::Dmx, m_documentDmx[i].instanceName, m_documentDmx[i].id, L""});
        // The record counts from 0 within its group: after two projectors the first DMX device is
        // item 2 with record 0.
        m_documentRecord.push_back(i);
    }
    for (size_t i = 0; i < m_documentTtl.size(); ++i) {
        m_document.push_back({DeviceGroup::Ttl, m_documentTtl[i].instanceName, m_documentTtl[i].id, L""});
        m_documentRecord.push_back(i);
    }
    // Devices that no stored entry reaches stay null here and keep an empty cell.
    m_workingDmx.assign(m_documentDmx.size(), nullptr);
    m_workingTtl.assign(m_documentTtl.size(), nullptr);

    // Projector names are matched exactly: a configured projector whose name only resembles the
    // stored one serves nothing.
    for (const auto& [documentName, configuredName] : map.projectorMap) {
        const auto document = FindDocument(DeviceGroup::Projectors, documentName);
        const auto configured = FindConfigured(DeviceGroup::Projectors, configuredName);
        if (!document || !configured) continue;
        m_document[*document].assignedTo = configuredName;
        m_workingProjectors[documentName] = configuredName;
    }
    // A stored DMX device whose configured device is gone keeps an empty cell.
    for (const auto& [key, mapped] : map.dmxMap) {
        if (!mapped) continue;
        const auto document = FindDocument(DeviceGroup::Dmx, key.instanceName);
        if (!document) continue;
        const size_t record = m_documentRecord[*document];
        // The name found the item, but the entry counts only if the type id agrees as well.
        if (m_documentDmx[record].id != key.id) continue;
        const auto configured = FindConfigured(DeviceGroup::Dmx, mapped->instanceName);
        if (!configured) continue;
        const CDmxDeviceConfiguration* device = m_configuredDmx[*configured];
        // Stored target, configured device and document device must share one id, so a configured
        // device that kept its name but has another type is not taken over.
        if (device->id != mapped->id || device->id != m_documentDmx[record].id) continue;
        m_document[*document].assignedTo = mapped->instanceName;
        m_workingDmx[record] = device;
    }
    // A stored TTL device that cannot be served any more says so.
    for (const auto& [key, mapped] : map.ttlMap) {
        const auto document = FindDocument(DeviceGroup::Ttl, key.instanceName);
        if (!document) continue;
        const size_t record = m_documentRecord[*document];
        // A null mapped yields a null device, and the condition below tests device before it reads
        // mapped->id, so that order must stay.
        const auto configured = mapped ? FindConfigured(DeviceGroup::Ttl, mapped->instanceName) : std::nullopt;
        const CTtlDeviceConfiguration* device = configured ? m_configuredTtl[*configured] : nullptr;
        if (m_documentTtl[record].id != key.id || !device || device->id != mapped->id ||
            device->id != m_documentTtl[record].id) {
            m_document[*document].assignedTo = LoadStringResource(str::NotAssigned);
            m_workingTtl[record] = nullptr;
            continue;
        }
        m_document[*document].assignedTo = mapped->instanceName;
        m_workingTtl[record] = device;
    }
}

// The index returned also fits m_documentRecord, which leads on to the device's record.
std::optional<size_t> DeviceAssignmentsModel::FindDocument(DeviceGroup group, const std::wstring& name) const
{
    for (size_t i = 0; i < m_document.size(); ++i)
        if (m_document[i].group == group && m_document[i].name == name) return i;
    return std::nullopt;
}

std::optional<size_t> DeviceAssignmentsModel::FindConfigured(DeviceGroup group, const std::wstring& name) const
{
    for (size_t i = 0; i < m_configured.size(); ++i)
        if (m_configured[i].group == group && m_configured[i].name == name) return i;
    return std::nullopt;
}

// The order of the tests matters: the bounds guard the indexing, and the equal group guarantees
// that the configured pointer read in the switch is not null.
bool DeviceAssignmentsModel::CanDrop(size_t documentIndex, size_t configuredIndex) const
{
    if (documentIndex >= m_document.size() || configuredIndex >= m_configured.size()) return false;
    const Item& dragged = m_document[documentIndex];
    const Item& target = m_configured[configuredIndex];
    if (dragged.group != target.group) return false;
    switch (dragged.group) {
    case DeviceGroup::Projectors: return true;
    case DeviceGroup::Dmx: return m_configuredDmx[configuredIndex]->id == m_documentDmx[m_documentRecord[documentIndex]].id;
    case DeviceGroup::Ttl: return m_configuredTtl[configuredIndex]->id == m_documentTtl[m_documentRecord[documentIndex]].id;
    }
    return false;
}

bool DeviceAssignmentsModel::Drop(size_t documentIndex, size_t configuredIndex)
{
    if (!CanDrop(documentIndex, configuredIndex)) return false;
    const std::wstring target = m_configured[configuredIndex].name;
    const DeviceGroup group = m_document[documentIndex].group;
    const std::wstring notAssigned = LoadStringResource(str::NotAssigned);
    // A configured projector or device serves one document item at a time.
    for (size_t i = 0; i < m_document.size(); ++i) {
        Item& other = m_document[i];
        // Names are compared within the group only, so a TTL device named like a DMX device is
        // left alone. If A shows P1 and B is dropped on P1, A becomes unassigned here and B gets
        // P1 below.
        if (i == documentIndex || other.group != group || other.assignedTo != target) continue;
        other.assignedTo = notAssigned;
        if (group == DeviceGroup::Projectors)
            m_workingProjectors[other.name] = L"";
        else if (group == DeviceGroup::Dmx)
            m_workingDmx[m_documentRecord[i]] = nullptr;
        else
            m_workingTtl[m_documentRecord[i]] = nullptr;
    }
    // Set after the loop has released the target, and again in both places, since the cell is what
    // shows and the working value is what WriteTo stores.
    Item& dragged = m_document[documentIndex];
    dragged.assignedTo = target;
    const size_t record = m_documentRecord[documentIndex];
    if (group == DeviceGroup::Projectors)
        m_workingProjectors[dragged.name] = target;
    else if (group == DeviceGroup::Dmx)
        m_workingDmx[record] = m_configuredDmx[configuredIndex];
    else
        m_workingTtl[record] = m_configuredTtl[configuredIndex];
    return true;
}

// An empty cell gives false: an item never assigned differs from one whose assignment was taken
// away.
bool DeviceAssignmentsModel::IsNotAssigned(const Item& item)
{
    return item.assignedTo == LoadStringResource(str::NotAssigned);
}

void DeviceAssignmentsModel::WriteTo(CShowMap& map) const
{
    map.projectorMap = m_workingProjectors;
    std::vector<std::pair<CTtlDeviceConfiguration, const CTtlDeviceConfiguration*>> ttl;
    // Unassigned devices go in too, paired with null. The second half points into the
    // configuration this model holds.
    for (size_t i = 0; i < m_documentTtl.size(); ++i) ttl.emplace_back(m_documentTtl[i], m_workingTtl[i]);
    map.SetTtlMappings(ttl);
    std::vector<std::pair<CDmxDeviceConfiguration, const CDmxDeviceConfiguration*>> dmx;
    for (size_t i = 0; i < m_documentDmx.size(); ++i) dmx.emplace_back(m_documentDmx[i], m_workingDmx[i]);
    map.SetDmxMappings(dmx);
}
