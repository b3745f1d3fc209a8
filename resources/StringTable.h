// The program's string table: texts by numeric id, as the menus, toolbars and messages use
// them. A command's string holds its status-bar prompt and, after a '\n', its tool tip.
// Constant data; any thread.
#pragma once

#include <string>

// The string with that id, or an empty string when there is none.
std::wstring LoadStringResource(unsigned id);

// The tool-tip part of a command's string (after the '\n'), or the whole string without one.
std::wstring CommandToolTip(unsigned id);
// The prompt part of a command's string (before the '\n').
std::wstring CommandPrompt(unsigned id);
