/*
 * Emits exactly one char per wchar_t, so the reserved size suffices.
 */
#include "platform/NarrowString.h"

std::string NarrowString(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) out += (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}
