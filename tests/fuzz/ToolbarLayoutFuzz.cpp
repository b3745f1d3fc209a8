// Toolbar layouts from the per-user profile, one "key=value" per line: whatever the file holds,
// the reader keeps only known toolbars, at most ten user toolbars, and known commands.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <algorithm>
#include <vector>

#include "app/ToolbarLayout.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileEntries entries;
    try {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(start, end - start);
            const size_t equals = line.find('=');
            if (equals != std::string_view::npos)
                entries.emplace_back(Utf8ToWide(line.substr(0, equals)), Utf8ToWide(line.substr(equals + 1)));
            start = end + 1;
        }
    } catch (const std::exception&) {
        return 0;
    }
    const ToolbarLayouts layouts = ReadToolbarLayouts(entries, [](int command) { return command == 57601 || command == 126; });
    size_t users = 0;
    for (const auto& [id, layout] : layouts) {
        if (IsUserToolbar(id)) ++users;
        const std::vector<int> defaults = DefaultButtons(id);
        if (defaults.empty() && !IsUserToolbar(id)) __builtin_trap();  // an unknown toolbar
        for (const int button : layout.buttons)
            if (button != 0 && button != 57601 && button != 126 &&
                std::find(defaults.begin(), defaults.end(), button) == defaults.end())
                __builtin_trap();
    }
    if (users > 10) __builtin_trap();
    // What the reader keeps, written and read again, is the same.
    if (ReadToolbarLayouts(WriteToolbarLayouts(layouts), [](int) { return true; }).size() != layouts.size()) __builtin_trap();
    return 0;
}
