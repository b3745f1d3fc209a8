// The toolbars of the main window, one per document kind, in the order they are created and
// docked. A button id of 0 is a separator. Constant data; any thread.
#pragma once

#include <span>

struct ToolbarSpec {
    int id;                    // resource id, also the frame kind that shows it
    bool visibleAtStart;       // only the browser's toolbar
    std::span<const int> buttons;
};

// 316, 311, 130, 313, 314, 336, 425.
std::span<const ToolbarSpec> MainToolbars();
const ToolbarSpec* FindToolbar(int id);
