/*
 * Checks the rules behind the device dialogs: typed setup text becomes a number within its mode's
 * range, and a new name is trimmed and then compared with the names in use.
 */
#include "ui/rules/DeviceDialogRules.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceDialogRules, SetupValuesAreClampedAndTruncated)
{
    struct Case {
        DeviceSetupMode mode;
        const wchar_t* typed;
        int32_t value;
    };
    // The fraction is cut off, not rounded, so 16.99 gives 16. Values outside the range move to
    // its nearer end: 600 becomes 512 and 0 becomes 1. 1e300 fits no int32_t, so the limit has to
    // apply before the conversion.
    const Case cases[] = {
        {DeviceSetupMode::FirstPin, L"", 0},           {DeviceSetupMode::FirstPin, L"20", 15},
        {DeviceSetupMode::FirstPin, L"-3", 0},         {DeviceSetupMode::FirstPin, L"7.9", 7},
        {DeviceSetupMode::FirstPin, L"pin", 0},        {DeviceSetupMode::PinCount, L"0", 1},
        {DeviceSetupMode::PinCount, L"16.99", 16},     {DeviceSetupMode::DmxStartAddress, L"600", 512},
        {DeviceSetupMode::DmxStartAddress, L"0", 1},   {DeviceSetupMode::DmxStartAddress, L" 42 ", 42},
        {DeviceSetupMode::DmxStartAddress, L"1e300", 512},
    };
    for (const Case& c : cases) EXPECT_EQ(SetupValueOfText(c.mode, c.typed), c.value) << c.typed;

    EXPECT_FALSE(SetupSpecOf(DeviceSetupMode::FirstPin).shown) << "the first pin starts empty";
    EXPECT_EQ(SetupSpecOf(DeviceSetupMode::DmxStartAddress).caption, L"DMX Settings");
    EXPECT_EQ(SetupSpecOf(DeviceSetupMode::PinCount).caption, L"TTL Setup");
}

TEST(DeviceDialogRules, NamesMustBeUniqueAfterTrimming)
{
    const std::vector<std::wstring> used{L"Main", L"Side"};
    // A refused name would turn into "?" here and fail the comparison.
    EXPECT_EQ(UniqueName(L"  Front \t", used).value_or(L"?"), L"Front");
    EXPECT_FALSE(UniqueName(L" Main ", used));
    EXPECT_FALSE(UniqueName(L"   ", used));
    EXPECT_EQ(UniqueName(L"main", used).value_or(L"?"), L"main") << "letter case makes another name";
}

}  // namespace
