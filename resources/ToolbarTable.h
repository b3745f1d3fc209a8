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

// Whether a toolbar button of the command shows pressed while the command's check mark is on:
// the toggles (Laser Output, Screen Black Out, Repeat Shows, Image Toggle) and the drawing
// tools with Image Mode, the current one pressed.
bool IsCheckButton(int command);
