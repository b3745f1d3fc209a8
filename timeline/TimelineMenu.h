// The timeline's context menus as data: the window turns a MenuModel into a popup menu and
// hands the chosen item's id and data back. An item's data is an index into the timeline's
// list of TimelineMenuItem records, which is cleared whenever a new menu opens. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CLayer;
class CTimedElement;
class CTimelinePanel;

// Command ids of the timeline's menus.
namespace tlcmd {
inline constexpr int Copy = 100;
inline constexpr int Delete = 101;
inline constexpr int AddAnimationLayer = 102;
inline constexpr int AddTtlLayer = 103;
inline constexpr int AddDmxLayer = 104;
inline constexpr int AddEffectLayer = 105;
inline constexpr int DeleteLayer = 106;
inline constexpr int AssignProjector = 108;
inline constexpr int ExportToIlda = 109;
inline constexpr int Paste = 110;
inline constexpr int PreviewProjector = 111;
inline constexpr int SetStartTime = 112;
inline constexpr int SetEndTime = 113;
inline constexpr int ResetStartEnd = 114;
inline constexpr int InsertCue = 115;
inline constexpr int DeleteCue = 116;
inline constexpr int DeleteAllCues = 117;
inline constexpr int AddTextElement = 118;
inline constexpr int AddDmxElement = 119;
inline constexpr int AddTtlElement = 120;
inline constexpr int AddEffectElement = 121;
inline constexpr int SourceLayer = 337;
}  // namespace tlcmd

// What one menu choice works on: the panel that made it (null for the ruler), a value (a time
// in ms) and, as the command needs, a text (a projector name), an element or a layer.
struct TimelineMenuItem {
    TimelineMenuItem(CTimelinePanel* p = nullptr, int32_t v = 0, std::wstring t = {}, CTimedElement* e = nullptr,
                     CLayer* l = nullptr)
        : panel(p), value(v), text(std::move(t)), element(e), layer(l)
    {
    }

    CTimelinePanel* panel = nullptr;
    int32_t value = 0;
    std::wstring text;
    CTimedElement* element = nullptr;  // Copy
    CLayer* layer = nullptr;           // source layers
};

struct MenuEntry {
    enum class Kind { Item, Separator, Submenu } kind = Kind::Item;
    int id = 0;
    std::wstring text;
    bool checked = false;
    int data = -1;                 // index into the menu-item list
    std::vector<MenuEntry> items;  // Submenu
};

struct MenuModel {
    std::vector<MenuEntry> entries;

    void AddItem(int id, std::wstring text, int data, bool checked = false)
    {
        MenuEntry e;
        e.id = id;
        e.text = std::move(text);
        e.data = data;
        e.checked = checked;
        entries.push_back(std::move(e));
    }
    void AddSeparator()
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::Separator;
        entries.push_back(std::move(e));
    }
    void AddSubmenu(std::wstring text, MenuModel items)
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::Submenu;
        e.text = std::move(text);
        e.items = std::move(items.entries);
        entries.push_back(std::move(e));
    }
};

// The menu-item list of the open menu.
class TimelineMenuItems {
public:
    int Add(TimelineMenuItem item)
    {
        m_items.push_back(std::move(item));
        return static_cast<int>(m_items.size()) - 1;
    }
    const TimelineMenuItem* At(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_items.size() ? &m_items[index] : nullptr;
    }
    void Clear() { m_items.clear(); }
    size_t size() const { return m_items.size(); }

private:
    std::vector<TimelineMenuItem> m_items;
};
