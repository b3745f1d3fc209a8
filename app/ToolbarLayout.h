// The main window's toolbar layouts as kept in the per-user profile: the buttons of each toolbar
// that the user changed, whether it is shown, and the user-defined toolbars (at most ten, ids
// 59432 to 59441). Profile entries are plain key/value text; a value that names a command or a
// toolbar the program does not know is dropped, so an old or hand-edited profile never breaks the
// start. Toolkit-free; the caller owns the data, any thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kFirstUserToolbar = 59432;
inline constexpr int kLastUserToolbar = 59441;
inline constexpr int kCustomizeCommand = 126;   // the customise button every user toolbar has

struct ToolbarLayout {
    std::vector<int> buttons;   // command ids, 0 a separator
    bool shown = false;
    std::wstring name;          // user-defined toolbars only
};

// toolbar id -> layout: the program's toolbars the user changed and all user-defined ones.
using ToolbarLayouts = std::map<int, ToolbarLayout>;
using ProfileEntries = std::vector<std::pair<std::wstring, std::wstring>>;  // key, value
using IsKnownCommand = std::function<bool(int command)>;

bool IsUserToolbar(int id);
// The buttons a reset puts back: the program's table for its toolbars (314 with the projector
// list 40078), the customise button alone for a user-defined toolbar.
std::vector<int> DefaultButtons(int toolbarId);
// The first free user toolbar id, 0 when all ten are taken.
int NextUserToolbarId(const ToolbarLayouts& layouts);

// What the customisation dialog knows of a command: its string-table entry ("prompt\ntip"), and
// where a menu offers it, the item's label (mnemonics removed) and the menu's name.
struct CommandSource {
    int command = 0;
    std::wstring entry;
    std::wstring menuLabel;
    std::wstring menuName;
};

// The names the customisation dialog lists the commands by, one per command: the tool-tip part
// of the entry (the part after a '\' where the entry's separator was typed as one), else the
// menu label, else the number; without '&' mnemonics. Commands that would share a name are told
// apart by their prompts, then by their menus, then by their numbers.
std::map<int, std::wstring> CustomizeCommandNames(const std::vector<CommandSource>& commands);

// Keys: "Buttons<id>" = "57601,0,40119", "Shown<id>" = "1" or "0", "Name<id>" = the user
// toolbar's name (a user toolbar exists when it has a name).
ToolbarLayouts ReadToolbarLayouts(const ProfileEntries& entries, const IsKnownCommand& known);
ProfileEntries WriteToolbarLayouts(const ToolbarLayouts& layouts);
