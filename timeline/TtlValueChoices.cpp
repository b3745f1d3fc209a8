#include "timeline/TtlValueChoices.h"

#include "core/TtlDeviceType.h"

TtlValueChoices MakeTtlValueChoices(const TtlDeviceType* type, int32_t elementValue)
{
    TtlValueChoices out;
    if (!type) return out;
    for (const auto& [name, value] : type->values) {
        if (value == type->offValue) continue;
        if (value == elementValue && out.selected < 0) out.selected = static_cast<int>(out.entries.size());
        out.entries.emplace_back(name, value);
    }
    // A value that is not offered (0, say) shows the first entry; the element keeps its value.
    if (out.selected < 0 && !out.entries.empty()) out.selected = 0;
    return out;
}
