/*
 * Turns what is typed into the device prompts into usable values. SetupValueOfText takes its
 * limits from the same SetupSpecOf entry that supplies the wording, so prompt and range stay in
 * step; UniqueName trims before it compares.
 */
#include "ui/rules/DeviceDialogRules.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "ui/rules/NumUpDownModel.h"

DeviceSetupSpec SetupSpecOf(DeviceSetupMode mode)
{
    switch (mode) {
    case DeviceSetupMode::FirstPin:
        return {L"Enter the first controller pin number of the device.", 0, 15, std::nullopt, L"TTL Setup"};
    case DeviceSetupMode::PinCount:
        return {L"Enter the number of TTL control pins.", 1, 16, 1, L"TTL Setup"};
    case DeviceSetupMode::DmxStartAddress:
        // Shares the return below, which also answers a value outside the enum.
        break;
    }
    return {L"Enter the DMX start address of the device.", 1, 512, 1, L"DMX Settings"};
}

int32_t SetupValueOfText(DeviceSetupMode mode, std::wstring_view text)
{
    const DeviceSetupSpec spec = SetupSpecOf(mode);
    NumUpDownModel model;
    model.SetRange(spec.minimum, spec.maximum, 1);
    const double value = model.ReadValue(text);
    // For a DMX address 12.9 gives 12, and 0 gives 1. Clamping while still a double keeps a huge
    // number from overflowing the cast.
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(spec.minimum), double(spec.maximum)));
}

std::wstring TrimmedName(std::wstring_view text)
{
    auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::wstring(text);
}

std::optional<std::wstring> UniqueName(std::wstring_view typed, const std::vector<std::wstring>& used)
{
    std::wstring name = TrimmedName(typed);
    // Case counts: "Par" passes when only "par" is used.
    if (name.empty() || std::find(used.begin(), used.end(), name) != used.end()) return std::nullopt;
    return name;
}
