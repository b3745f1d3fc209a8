// The built-in kinds of TTL device: how many consecutive output bits a device uses (from its
// controller's StartBit) and what its values mean. A TTL device entry names its type by `id`.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TtlDeviceType {
    std::wstring name;  // display name
    int32_t pinCount = 0;  // consecutive TTL output bits, from the controller's StartBit
    std::wstring description;  // empty for the built-in types
    std::vector<std::pair<std::wstring, int32_t>> values;  // each state with its bit pattern
    std::wstring id;  // GUID text without braces, kept in CTtlDeviceConfiguration::id
    int32_t offValue = 0;  // the pattern that switches the device off ("Off")
};

// A new list of the three built-in types, sorted with CompareNamesNoCase.
std::unique_ptr<std::vector<TtlDeviceType>> CreateTtlDeviceTypes();

// The first type whose id equals id exactly (letter case counts), or null.
const TtlDeviceType* FindTtlDeviceType(const std::vector<TtlDeviceType>& types, std::wstring_view id);

// True when a sorts before b once both are stripped of surrounding white space and lower-cased.
bool CompareNamesNoCase(std::wstring_view a, std::wstring_view b);

// The same order for records whose first field is a name (device types, catalogue entries).
template <typename Record>
    requires requires(const Record& r) { std::wstring_view(r.name); }
bool CompareNamesNoCase(const Record& a, const Record& b)
{
    return CompareNamesNoCase(std::wstring_view(a.name), std::wstring_view(b.name));
}
