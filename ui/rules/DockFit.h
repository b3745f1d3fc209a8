// How the docks beside a frame's centre share the room along one axis when the frame changes
// size. Every dock wants a size (what its panes are laid out at, or where the user dragged its
// sash) and has a minimum below which its panes are not usable. When the wanted sizes do not
// fit, each dock gives up the same share of what it has above its minimum; as the frame grows
// again they take it back, up to the sizes they want. Pixels. Any thread.
#pragma once

#include <vector>

struct DockWant {
    int wanted = 0;   // the size it is laid out at when there is room
    int minimum = 0;  // never less
};

// The docks' sizes in room pixels: the wanted sizes when they fit, the minimums when even those
// do not, else in between.
std::vector<int> FitDockSizes(const std::vector<DockWant>& docks, int room);
