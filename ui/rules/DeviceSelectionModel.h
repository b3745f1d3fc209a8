// The rules of the device selection and projector-name prompts: the device kinds offered (the
// built-in TTL device types, or the companies and devices of a DMX catalogue, each list in
// case-insensitive name order so that a row picks the entry of the sorted list), when OK is
// enabled, and which instance or projector names are accepted (trimmed, not empty, not equal
// to a name already in use; letter case counts). Pure; UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/DmxCatalog.h"
#include "core/TtlDeviceType.h"

struct DeviceSelection {
    std::wstring id;            // TTL device type id or DMX device definition id
    std::wstring instanceName;  // trimmed
};

class DeviceSelectionModel {
public:
    // TTL mode: the built-in types. DMX mode: the catalogue's companies; the first company,
    // when there is one, is selected and its devices listed with the first one selected.
    DeviceSelectionModel(bool ttlMode, std::vector<std::wstring> namesInUse, DmxCatalog catalog = {});

    bool TtlMode() const { return m_ttl; }
    const std::vector<std::wstring>& Companies() const { return m_companyNames; }
    int SelectedCompany() const { return m_company; }
    void SelectCompany(int index);
    const std::vector<std::wstring>& Devices() const { return m_deviceNames; }
    int SelectedDevice() const { return m_device; }
    void SelectDevice(int index);
    bool OkEnabled() const { return m_device >= 0; }

    // The choice for the typed instance name, or nothing when the name is refused (empty or
    // in use) or no device is selected.
    std::optional<DeviceSelection> Accept(const std::wstring& typedName) const;

private:
    bool m_ttl;
    std::vector<std::wstring> m_namesInUse;
    std::vector<TtlDeviceType> m_types;
    DmxCatalog m_catalog;
    std::vector<std::wstring> m_companyNames;
    std::vector<std::wstring> m_deviceNames;
    std::vector<std::wstring> m_deviceIds;
    int m_company = -1;
    int m_device = -1;
};

// Leading and trailing white space removed.
std::wstring TrimName(const std::wstring& text);

// The typed projector name when it is accepted, else nothing.
std::optional<std::wstring> AcceptProjectorName(const std::wstring& typedName, const std::vector<std::wstring>& namesInUse);
