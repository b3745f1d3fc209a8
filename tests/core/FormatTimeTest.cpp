/*
 * Holds FormatTime to a table of milliseconds, style number and expected text.
 */
#include "core/FormatTime.h"

#include <gtest/gtest.h>

#include "platform/Text.h"

TEST(FormatTime, EveryStyleAndTheEdgesOfItsFields)
{
    // A negative time gives zeros before the style is looked at, so -1 with style 7 is "00:00"
    // while 0 with style 7 is "badformat". Hundredths are cut, not rounded: 999 ms ends in .99.
    struct Case {
        int32_t ms;
        int style;
        const wchar_t* text;
    } cases[] = {
        {3725000, 0, L"01:02:05.00"},
        {3725000, 1, L"00:02:05"},
        {3725000, 2, L"02:05"},  // the hour is dropped
        {0, 0, L"00:00:00.00"},
        {999, 0, L"00:00:00.99"},
        {59999, 2, L"00:59"},
        {-1, 0, L"00:00:00.00"},
        {-1, 1, L"00:00"},
        {-1, 2, L"00:00"},
        {-1, 7, L"00:00"},
        {0, 7, L"badformat"},
        {5000, -1, L"badformat"},
        // Every hour digit, past the 99 hours a fixed buffer would hold.
        {360000000, 0, L"100:00:00.00"},
        {INT32_MAX, 0, L"596:31:23.64"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTime(c.ms, c.style), c.text) << c.ms << " style " << c.style;
}
