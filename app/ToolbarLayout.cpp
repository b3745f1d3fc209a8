/*
 * Turns toolbar layouts into profile key/value entries and back, and builds the names under which
 * commands are listed. Reading runs twice over the entries, because a user toolbar has to exist
 * before its button and visibility keys can be accepted. The helpers return nullopt for text that
 * does not parse, and the reader then skips that entry and keeps the rest. Writing produces the
 * same key forms that reading accepts. Naming is separate from the profile: it picks a first name
 * per command, then lengthens or replaces those that clash.
 */
#include "app/ToolbarLayout.h"

#include <optional>

#include "platform/Numbers.h"
#include "resources/ToolbarTable.h"

namespace {

// Accepts plain decimal digits only. The check before ParseInt turns away signs and spaces, and an
// exception from ParseInt becomes nullopt, so callers have a single failure case.
std::optional<int> Number(std::wstring_view text)
{
    if (text.empty()) return std::nullopt;
    for (const wchar_t c : text)
        if (c < L'0' || c > L'9') return std::nullopt;
    try {
        return ParseInt(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The id after prefix in key, when key is prefix + a plain number.
std::optional<int> KeyId(const std::wstring& key, std::wstring_view prefix)
{
    // A key equal to the bare prefix has no id and is refused. With the prefix "Name", "Name59432"
    // gives 59432 and "Name5x" gives nullopt.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return Number(std::wstring_view(key).substr(prefix.size()));
}

// A text as a list shows it: mnemonic marks and an accelerator after a tab dropped.
std::wstring Displayed(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\t') break;
        if (text[i] == L'&') {
            // A doubled mark stands for one literal ampersand, while a single one is dropped:
            // "&Cut && Paste\tCtrl+X" becomes "Cut & Paste".
            if (i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
            continue;
        }
        out += text[i];
    }
    const size_t first = out.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return out.substr(first, out.find_last_not_of(L' ') - first + 1);
}

// The prompt and tip of a string-table entry.
std::pair<std::wstring, std::wstring> PromptAndTip(const std::wstring& entry)
{
    // The line feed takes precedence, and a backslash counts only when there is none. An entry
    // with neither is all tip, with an empty prompt.
    size_t split = entry.find(L'\n');
    if (split == std::wstring::npos) split = entry.find(L'\\');
    if (split == std::wstring::npos) return {std::wstring(), entry};
    return {entry.substr(0, split), entry.substr(split + 1)};
}

// Parses a comma-separated button list as a whole: one bad number or unknown command rejects the
// list instead of shortening it. 0 is a separator and is not put to known. An empty value is a
// valid list without buttons, which differs from nullopt.
std::optional<std::vector<int>> Buttons(const std::wstring& value, const IsKnownCommand& known)
{
    std::vector<int> buttons;
    if (value.empty()) return buttons;
    size_t start = 0;
    // The bound includes size() so that the empty part after a trailing comma is still examined;
    // "57601," is therefore rejected.
    while (start <= value.size()) {
        const size_t comma = value.find(L',', start);
        const size_t end = comma == std::wstring::npos ? value.size() : comma;
        const auto command = Number(std::wstring_view(value).substr(start, end - start));
        if (!command || (*command != 0 && !known(*command))) return std::nullopt;
        buttons.push_back(*command);
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return buttons;
}

bool IsProgramToolbar(int id) { return FindToolbar(id) != nullptr; }

}  // namespace

bool IsUserToolbar(int id) { return id >= kFirstUserToolbar && id <= kLastUserToolbar; }

std::vector<int> DefaultButtons(int toolbarId)
{
    if (const ToolbarSpec* spec = FindToolbar(toolbarId)) return {spec->buttons.begin(), spec->buttons.end()};
    if (IsUserToolbar(toolbarId)) return {kCustomizeCommand};
    return {};
}

// Takes the lowest gap, so the id of a deleted toolbar is given out again before higher unused
// ones.
int NextUserToolbarId(const ToolbarLayouts& layouts)
{
    for (int id = kFirstUserToolbar; id <= kLastUserToolbar; ++id)
        if (!layouts.contains(id)) return id;
    return 0;
}

ToolbarLayouts ReadToolbarLayouts(const ProfileEntries& entries, const IsKnownCommand& known)
{
    ToolbarLayouts layouts;
    // User toolbars first: they exist only when named, and the other keys refer to them.
    for (const auto& [key, value] : entries) {
        const auto id = KeyId(key, L"Name");
        if (!id || !IsUserToolbar(*id) || value.empty()) continue;
        ToolbarLayout& layout = layouts[*id];
        layout.name = value;
        // Stands until a valid Buttons entry replaces it in the second pass; shown likewise stays
        // false without a Shown entry.
        layout.buttons = DefaultButtons(*id);
    }
    for (const auto& [key, value] : entries) {
        if (const auto id = KeyId(key, L"Buttons")) {
            if (!IsProgramToolbar(*id) && !layouts.contains(*id)) continue;
            const auto buttons = Buttons(value, known);
            if (!buttons) continue;
            auto [it, added] = layouts.try_emplace(*id);
            // A new element here means a program toolbar, since user toolbars were added in the
            // first pass, so FindToolbar cannot return null. The profile may lack a Shown entry,
            // hence the table's own visibility.
            if (added) it->second.shown = FindToolbar(*id)->visibleAtStart;
            it->second.buttons = *buttons;
        } else if (const auto shownId = KeyId(key, L"Shown")) {
            if (!IsProgramToolbar(*shownId) && !layouts.contains(*shownId)) continue;
            if (value != L"0" && value != L"1") continue;
            auto [it, added] = layouts.try_emplace(*shownId);
            // The reverse case: visibility was kept but no buttons have been read yet. A later
            // Buttons entry still overwrites these defaults.
            if (added) it->second.buttons = DefaultButtons(*shownId);
            it->second.shown = value == L"1";
        }
    }
    return layouts;
}

ProfileEntries WriteToolbarLayouts(const ToolbarLayouts& layouts)
{
    ProfileEntries entries;
    for (const auto& [id, layout] : layouts) {
        const std::wstring number = std::to_wstring(id);
        // Without its name entry a user toolbar would not be recreated on reading, and its other
        // two entries would be ignored.
        if (IsUserToolbar(id)) entries.emplace_back(L"Name" + number, layout.name);
        std::wstring buttons;
        for (const int button : layout.buttons) {
            if (!buttons.empty()) buttons += L',';
            buttons += std::to_wstring(button);
        }
        entries.emplace_back(L"Buttons" + number, buttons);
        entries.emplace_back(L"Shown" + number, layout.shown ? L"1" : L"0");
    }
    return entries;
}

// Gives each command a first name from its tip, menu label or number, then runs three passes over
// the names that still clash. Two commands 5 and 7, both "Open" without a prompt and both from the
// menu "File", become "Open (File)" in the second pass and "Open (File) (5)" and "Open (File) (7)"
// in the third.
std::map<int, std::wstring> CustomizeCommandNames(const std::vector<CommandSource>& commands)
{
    std::map<int, std::wstring> names;
    std::map<int, const CommandSource*> sources;
    for (const CommandSource& source : commands) {
        // The first source of a command wins; later ones, such as a second menu offering it, are
        // ignored.
        if (names.contains(source.command)) continue;
        // Points into the caller's vector, which outlives the passes that read it.
        sources[source.command] = &source;
        const auto [prompt, tip] = PromptAndTip(source.entry);
        std::wstring name = Displayed(tip);
        if (name.empty()) name = Displayed(source.menuLabel);
        if (name.empty()) name = std::to_wstring(source.command);
        names[source.command] = name;
    }
    // Each pass renames only the commands whose names are still shared.
    const std::function<std::wstring(int, const std::wstring&)> passes[] = {
        [&](int command, const std::wstring& name) {
            const std::wstring prompt = Displayed(PromptAndTip(sources[command]->entry).first);
            return prompt.empty() ? name : prompt;
        },
        [&](int command, const std::wstring& name) {
            const std::wstring menu = Displayed(sources[command]->menuName);
            return menu.empty() ? name : name + L" (" + menu + L")";
        },
        [&](int command, const std::wstring& name) { return name + L" (" + std::to_wstring(command) + L")"; },
    };
    for (const auto& pass : passes) {
        // Counted afresh in each pass and completed before any renaming, so that all holders of a
        // shared name are renamed, including the last one.
        std::map<std::wstring, int> uses;
        for (const auto& [command, name] : names) ++uses[name];
        for (auto& [command, name] : names)
            if (uses[name] > 1) name = pass(command, name);
    }
    return names;
}
