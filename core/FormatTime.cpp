/*
 * Cuts a millisecond count into time fields by integer division and joins them as text; what a
 * style does not show is dropped, not rounded.
 */
#include "core/FormatTime.h"

namespace {

void AppendTwoDigits(std::wstring& out, int32_t value)
{
    if (value < 10) out += L'0';
    out += std::to_wstring(value);
}

}  // namespace

std::wstring FormatTime(int32_t ms, int style)
{
    // Handled before the divisions, as negative remainders would reach the padding and give text
    // such as "0-5".
    if (ms < 0) return style == 0 ? L"00:00:00.00" : L"00:00";
    const int32_t hours = ms / 3600000;
    const int32_t minutes = ms % 3600000 / 60000;
    const int32_t seconds = ms % 60000 / 1000;
    std::wstring out;
    switch (style) {
    case 0:
        AppendTwoDigits(out, hours);
        out += L':';
        AppendTwoDigits(out, minutes);
        out += L':';
        AppendTwoDigits(out, seconds);
        out += L'.';
        // 1999 ms leaves 999, and 999 / 10 shows as 99.
        AppendTwoDigits(out, ms % 1000 / 10);
        return out;
    case 1:
        out = L"00:";
        AppendTwoDigits(out, minutes);
        out += L':';
        AppendTwoDigits(out, seconds);
        return out;
    case 2:
        AppendTwoDigits(out, minutes);
        out += L':';
        AppendTwoDigits(out, seconds);
        return out;
    default:
        return L"badformat";
    }
}
