/*
 * Keeps the state behind a device choice as two parallel lists, names and ids, with m_device
 * indexing both and -1 meaning no device. TTL mode fills the lists once in the constructor;
 * otherwise SelectCompany refills them for each company. Accept joins the chosen id with a trimmed
 * name that is not in use.
 */
#include "ui/rules/DeviceSelectionModel.h"

#include <algorithm>
#include <cwctype>

std::wstring TrimName(const std::wstring& text)
{
    // For three blanks b stops at 3, the text's length, and substr(3, 0) is still valid and gives
    // an empty name.
    size_t b = 0, e = text.size();
    while (b < e && std::iswspace(static_cast<wint_t>(text[b]))) ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

namespace {

bool Taken(const std::wstring& name, const std::vector<std::wstring>& inUse)
{
    // An empty name counts as taken, so both Accept functions refuse it.
    return name.empty() || std::find(inUse.begin(), inUse.end(), name) != inUse.end();
}

}  // namespace

DeviceSelectionModel::DeviceSelectionModel(bool ttlMode, std::vector<std::wstring> namesInUse, DmxCatalog catalog)
    : m_ttl(ttlMode), m_namesInUse(std::move(namesInUse))
{
    if (m_ttl) {
        m_types = *CreateTtlDeviceTypes();
        // Sorted before the lists are split, so one index fits both.
        std::stable_sort(m_types.begin(), m_types.end(), [](const auto& a, const auto& b) { return CompareNamesNoCase(a, b); });
        for (const auto& t : m_types) {
            m_deviceNames.push_back(t.name);
            m_deviceIds.push_back(t.id);
        }
        m_device = m_deviceNames.empty() ? -1 : 0;
        return;
    }
    m_catalog = std::move(catalog);
    std::stable_sort(m_catalog.begin(), m_catalog.end(), [](const auto& a, const auto& b) { return CompareNamesNoCase(a, b); });
    for (const auto& c : m_catalog) m_companyNames.push_back(c.name);
    // The index refers to the sorted catalog, hence after the sort.
    if (!m_catalog.empty()) SelectCompany(0);
}

void DeviceSelectionModel::SelectCompany(int index)
{
    // A bad index keeps the present company and devices, whereas SelectDevice drops its choice on
    // one.
    if (m_ttl || index < 0 || static_cast<size_t>(index) >= m_catalog.size()) return;
    m_company = index;
    // Sorting works on a copy and leaves the catalog's own device order alone.
    auto devices = m_catalog[static_cast<size_t>(index)].devices;
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return CompareNamesNoCase(a, b); });
    m_deviceNames.clear();
    m_deviceIds.clear();
    for (const auto& d : devices) {
        m_deviceNames.push_back(d.name);
        m_deviceIds.push_back(d.id);
    }
    m_device = m_deviceNames.empty() ? -1 : 0;
}

void DeviceSelectionModel::SelectDevice(int index)
{
    // With three devices, 0 to 2 are kept and 3 becomes -1.
    m_device = index >= 0 && static_cast<size_t>(index) < m_deviceNames.size() ? index : -1;
}

std::optional<DeviceSelection> DeviceSelectionModel::Accept(const std::wstring& typedName) const
{
    const std::wstring name = TrimName(typedName);
    // The test for -1 must precede the cast to size_t in the lookup below.
    if (m_device < 0 || Taken(name, m_namesInUse)) return std::nullopt;
    return DeviceSelection{m_deviceIds[static_cast<size_t>(m_device)], name};
}

std::optional<std::wstring> AcceptProjectorName(const std::wstring& typedName, const std::vector<std::wstring>& namesInUse)
{
    std::wstring name = TrimName(typedName);
    if (Taken(name, namesInUse)) return std::nullopt;
    return name;
}
