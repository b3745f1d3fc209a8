/*
 * Builds the status bar's play-time texts; the running text and the sizing sample share one label
 * resource, so their wording agrees.
 */
#include "app/PlayTime.h"

#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

std::wstring TwoDigits(int32_t value)
{
    std::wstring text = std::to_wstring(value);
    if (text.size() < 2) text.insert(0, 2 - text.size(), L'0');
    return text;
}

}  // namespace

std::wstring FormatPlayTime(int32_t ms)
{
    if (ms < 0) return L"00:00";
    // Part seconds are cut, not rounded: 3725999 ms gives 3725 s and reads "01:02:05".
    const int32_t seconds = ms / 1000;
    return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L":" +
           TwoDigits(seconds % 60);
}

std::wstring ShowTimeText(int32_t currentMs, int32_t totalMs)
{
    return LoadStringResource(str::ShowTime) + L": " + FormatPlayTime(currentMs) + L" / " +
           FormatPlayTime(totalMs);
}

std::wstring ShowTimePaneSample()
{
    return LoadStringResource(str::ShowTime) + L": 00:00:00 / 00:00:00  ";
}
