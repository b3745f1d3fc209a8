// The rules of the three small device prompts shared by the hardware set-up and the timeline:
// the number prompt's modes (first TTL pin, TTL pin count, DMX start address) with their texts,
// ranges and clamping, and the unique-name rule of the device-selection and projector-name
// prompts. Pure functions; UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DeviceSetupMode {
    FirstPin = 0,         // first controller pin of a TTL device, 0..15
    PinCount = 1,         // number of TTL pins, 1..16
    DmxStartAddress = 2,  // DMX start address, 1..512
};

struct DeviceSetupSpec {
    std::wstring prompt;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::optional<int32_t> shown;  // none: an empty field
    std::wstring caption;
};

DeviceSetupSpec SetupSpecOf(DeviceSetupMode mode);

// The value OK takes from the typed text: read as a decimal number (empty or not a number is 0),
// clamped to the mode's range and truncated.
int32_t SetupValueOfText(DeviceSetupMode mode, std::wstring_view text);

// The text without white space before and after it.
std::wstring TrimmedName(std::wstring_view text);
// The trimmed name when it is not empty and equal (exactly) to none of used; else nullopt.
std::optional<std::wstring> UniqueName(std::wstring_view typed, const std::vector<std::wstring>& used);
