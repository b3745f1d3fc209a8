// The docks beside a frame's centre sharing its room: the sizes they want when there is room,
// never less than their minimums, what they give up shared by what each has above its minimum,
// and every pixel of the room used.
#include <gtest/gtest.h>

#include <numeric>

#include "ui/rules/DockFit.h"

TEST(DockFit, DocksShareTheRoomAboveTheirMinimums)
{
    struct Case {
        const char* what;
        std::vector<DockWant> docks;
        int room;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"room for all", {{320, 120}, {320, 120}}, 1000, {320, 320}},
        {"just room", {{320, 120}, {320, 120}}, 640, {320, 320}},
        {"half the spare", {{320, 120}, {320, 120}}, 440, {220, 220}},
        {"shares by spare, not by size", {{300, 100}, {200, 150}}, 300, {140, 160}},
        {"at the minimums", {{320, 120}, {320, 120}}, 240, {120, 120}},
        {"below the minimums", {{320, 120}, {320, 120}}, 100, {120, 120}},
        {"a dock at its minimum gives nothing", {{120, 120}, {320, 120}}, 340, {120, 220}},
        {"a wanted size under the minimum", {{50, 120}, {320, 120}}, 1000, {120, 320}},
        {"rounding pixels go to the first", {{200, 100}, {200, 100}, {200, 100}}, 401, {134, 134, 133}},
        {"no docks", {}, 500, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitDockSizes(c.docks, c.room), c.sizes) << c.what;
    }
}

TEST(DockFit, TheRoomIsUsedToTheLastPixelWhileTheDocksWantIt)
{
    const std::vector<DockWant> docks = {{333, 120}, {257, 133}, {401, 150}};
    for (int room = 403; room <= 991; room += 7) {
        const std::vector<int> sizes = FitDockSizes(docks, room);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), room) << room;
        for (size_t n = 0; n < docks.size(); ++n) {
            EXPECT_GE(sizes[n], docks[n].minimum) << room;
            EXPECT_LE(sizes[n], docks[n].wanted) << room;
        }
    }
}
