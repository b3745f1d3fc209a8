// The rules of a DMX element's channel strip: which behaviour editor a channel shows, the
// columns' widths and places, the strip's width, the channel summaries, and where the strip
// sits and scrolls inside a narrower window. Pixels of the strip window; pure, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDmxChannel;

namespace dmxstrip {

enum class EditorKind : int32_t { Constant = 0, Ramp = 1, Wave = 2 };

inline constexpr int kColumnWidth = 105;  // a collapsed column
inline constexpr int kLineStep = 100;     // a scroll bar line step

// Constant and ramp by their type; every other behaviour is shown as a wave.
EditorKind KindOf(const CDmxChannel& behaviour);
// The width of an expanded column with that editor: 150, 195 or 255.
int ExpandedWidth(EditorKind kind);
// The columns a strip shows: one per channel of the definition, but never past the element's
// behaviours (a definition may have grown since the element was made).
size_t BoundColumns(size_t definitionChannels, size_t elementBehaviours);
// count x 105 + 150: room for every column collapsed and one expanded.
int StripWidth(size_t columns);
// The text under a column's kind radios: "Value: v"; "Start: s\r\nEnd: e"; the wave's name
// then "\r\nMin: ", "\r\nMax: ", "\r\nRate: ".
std::wstring Summary(const CDmxChannel& behaviour);

struct ColumnPlace {
    int x;
    int width;
};
// Columns side by side from 0; the expanded one (-1 none) as wide as its editor needs.
std::vector<ColumnPlace> ColumnPlaces(const std::vector<EditorKind>& kinds, int expanded);

struct StripLayout {
    bool scrollBar = false;  // shown below the strip
    int stripX = 0;          // the strip's offset (0 or negative)
    int stripHeight = 0;
};
// The strip in a window of width x height with the strip offset so far: no bar when the strip
// fits (offset kept), else the bar and an offset that leaves no gap at the right.
StripLayout Layout(int windowWidth, int windowHeight, int stripWidth, int offset, int scrollBarHeight);

enum class ScrollCode { LineLeft, LineRight, PageLeft, PageRight, Thumb, LeftEnd, RightEnd };
// The new scroll position (the strip's offset is its negative), between 0 and the strip width
// less the window width. thumb is the bar's thumb position for Thumb (a negative value is the
// 16-bit position read as signed).
int ScrollPosition(ScrollCode code, int position, int thumb, int windowWidth, int stripWidth);

}  // namespace dmxstrip
