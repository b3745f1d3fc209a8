// The Device Assignments dialog without its windows: the document's projectors, DMX devices and
// TTL devices and the configured ones of this machine as two grouped lists, the "Assigned To"
// text of each document item as the stored show map gives it, the drop rules of a drag from a
// document item onto a configured one, and the working assignments written back into the map on
// OK. Items are found by their exact text (the first of the group). The configured records are
// those of the configuration snapshot the model was made with, which it keeps. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/DeviceConfiguration.h"

class CShowMap;

enum class DeviceGroup : int32_t { Projectors = 0, Dmx = 1, Ttl = 2 };

class DeviceAssignmentsModel {
public:
    struct Item {
        DeviceGroup group = DeviceGroup::Projectors;
        std::wstring name;        // the projector name or the device's instanceName
        std::wstring typeId;      // DMX definition or TTL device type; empty for projectors
        std::wstring assignedTo;  // document items: the "Assigned To" cell
    };

    // Document items in the order projectors, DMX devices, TTL devices; configured items in the
    // same group order, each in configuration order. The stored assignments of map fill the
    // "Assigned To" cells and the working assignments.
    DeviceAssignmentsModel(const CShowMap& map, const std::vector<std::wstring>& projectorNames,
                           const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                           const std::vector<CDmxDeviceConfiguration>& dmxDevices,
                           std::shared_ptr<const CAppConfiguration> configuration);

    const std::vector<Item>& DocumentItems() const { return m_document; }
    const std::vector<Item>& ConfiguredItems() const { return m_configured; }

    // A drag of the document item onto the configured item drops: same group and, for DMX and
    // TTL devices, the same definition or device type.
    bool CanDrop(size_t documentIndex, size_t configuredIndex) const;
    // Assigns the configured item to the document item; any other item of the group that showed
    // it becomes "Not Assigned". False (nothing changed) when CanDrop refuses.
    bool Drop(size_t documentIndex, size_t configuredIndex);

    // The "Assigned To" text that is drawn in red.
    static bool IsNotAssigned(const Item& item);

    // Replaces the map's projector entries by the working ones (unassigned with "") and its TTL and
    // DMX mappings by the working pairs in document order.
    void WriteTo(CShowMap& map) const;

private:
    std::optional<size_t> FindDocument(DeviceGroup group, const std::wstring& name) const;
    std::optional<size_t> FindConfigured(DeviceGroup group, const std::wstring& name) const;

    std::shared_ptr<const CAppConfiguration> m_configuration;
    std::vector<Item> m_document;
    std::vector<Item> m_configured;
    // By document item: the index of its record in m_documentTtl or m_documentDmx (projectors: 0).
    std::vector<size_t> m_documentRecord;
    // By configured item: its record in the configuration (null for projectors).
    std::vector<const CTtlDeviceConfiguration*> m_configuredTtl;
    std::vector<const CDmxDeviceConfiguration*> m_configuredDmx;
    std::vector<CTtlDeviceConfiguration> m_documentTtl;  // copies of the document's devices
    std::vector<CDmxDeviceConfiguration> m_documentDmx;
    std::vector<const CTtlDeviceConfiguration*> m_workingTtl;  // by document TTL device; null: none
    std::vector<const CDmxDeviceConfiguration*> m_workingDmx;
    std::map<std::wstring, std::wstring> m_workingProjectors;  // document name -> configured name, "" none
};
