// The choices of a TTL element's value pane: the named values of the layer's TTL device type
// in the type's order without its off value, and which one shows the element's value. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TtlDeviceType;

struct TtlValueChoices {
    std::vector<std::pair<std::wstring, int32_t>> entries;  // name and value, in list order
    int selected = -1;  // the entry of the element's value, else 0; -1 for an empty list
};

// type may be null (the layer names no known type): no entries.
TtlValueChoices MakeTtlValueChoices(const TtlDeviceType* type, int32_t elementValue);
