#include "ui/rules/DockFit.h"

#include <algorithm>
#include <cstdint>

std::vector<int> FitDockSizes(const std::vector<DockWant>& docks, int room)
{
    std::vector<int> sizes;
    sizes.reserve(docks.size());
    int64_t wanted = 0;
    int64_t minimum = 0;
    for (const DockWant& dock : docks) {
        const int least = std::max(0, dock.minimum);
        wanted += std::max(dock.wanted, least);
        minimum += least;
    }
    if (wanted <= room) {
        for (const DockWant& dock : docks) sizes.push_back(std::max(dock.wanted, std::max(0, dock.minimum)));
        return sizes;
    }
    // Each dock keeps the same share of its room above the minimum; the pixels the rounding
    // leaves go one each to the first docks that still want more.
    const int64_t spare = std::max<int64_t>(0, room - minimum);
    const int64_t wantedSpare = wanted - minimum;
    int64_t left = spare;
    for (const DockWant& dock : docks) {
        const int least = std::max(0, dock.minimum);
        const int64_t extra = wantedSpare > 0 ? (std::max(dock.wanted, least) - least) * spare / wantedSpare : 0;
        sizes.push_back(least + static_cast<int>(extra));
        left -= extra;
    }
    for (size_t n = 0; n < docks.size() && left > 0; ++n) {
        if (sizes[n] < std::max(docks[n].wanted, docks[n].minimum)) {
            ++sizes[n];
            --left;
        }
    }
    return sizes;
}
