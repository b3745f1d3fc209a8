/*
 * Computes the widths, texts, layout and scroll position of a channel strip from its arguments
 * alone, keeping no state. KindOf picks the editor that sets an expanded column's width, and
 * StripWidth gives the total that Layout and ScrollPosition compare with the window.
 */
#include "timeline/DmxStripRules.h"

#include <algorithm>

#include "model/DmxChannel.h"

namespace dmxstrip {

EditorKind KindOf(const CDmxChannel& behaviour)
{
    if (dynamic_cast<const CDmxConstant*>(&behaviour)) return EditorKind::Constant;
    if (dynamic_cast<const CDmxRamp*>(&behaviour)) return EditorKind::Ramp;
    return EditorKind::Wave;
}

int ExpandedWidth(EditorKind kind)
{
    switch (kind) {
    case EditorKind::Constant: return 150;
    case EditorKind::Ramp: return 195;
    case EditorKind::Wave: return 255;
    }
    return 255;
}

size_t BoundColumns(size_t definitionChannels, size_t elementBehaviours)
{
    return std::min(definitionChannels, elementBehaviours);
}

// The widest editor, 255, exceeds a collapsed column by exactly 150, so three columns with a wave
// open fill 105 + 105 + 255 = 465.
int StripWidth(size_t columns) { return static_cast<int>(columns) * kColumnWidth + 150; }

std::wstring Summary(const CDmxChannel& behaviour)
{
    if (const auto* c = dynamic_cast<const CDmxConstant*>(&behaviour)) return L"Value: " + std::to_wstring(c->value);
    if (const auto* r = dynamic_cast<const CDmxRamp*>(&behaviour))
        return L"Start: " + std::to_wstring(r->start) + L"\r\nEnd: " + std::to_wstring(r->end);
    if (const auto* w = dynamic_cast<const CDmxWave*>(&behaviour)) {
        // 2 is a sawtooth, 0 a sine, and any other value reads as a square.
        const wchar_t* name = w->waveType == 2 ? L"Sawtooth" : w->waveType != 0 ? L"Square" : L"Sine";
        return std::wstring(name) + L"\r\nMin: " + std::to_wstring(w->minimum) + L"\r\nMax: " + std::to_wstring(w->maximum) +
               L"\r\nRate: " + std::to_wstring(w->rate);
    }
    // A behaviour of another type gets no text, though KindOf shows it as a wave.
    return {};
}

std::vector<ColumnPlace> ColumnPlaces(const std::vector<EditorKind>& kinds, int expanded)
{
    std::vector<ColumnPlace> out;
    int x = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // An index of -1 matches no column, so all stay collapsed.
        const int w = static_cast<int>(i) == expanded ? ExpandedWidth(kinds[i]) : kColumnWidth;
        out.push_back({x, w});
        x += w;
    }
    return out;
}

StripLayout Layout(int windowWidth, int windowHeight, int stripWidth, int offset, int scrollBarHeight)
{
    StripLayout out;
    out.stripX = offset;
    if (windowWidth >= stripWidth) {
        out.stripHeight = windowHeight;
        return out;
    }
    out.scrollBar = true;
    // Window 400, strip 600 and offset -250 would end the strip at 350, so it moves to -200.
    if (offset + stripWidth < windowWidth) out.stripX = windowWidth - stripWidth;
    out.stripHeight = std::max(windowHeight - scrollBarHeight, 0);
    return out;
}

int ScrollPosition(ScrollCode code, int position, int thumb, int windowWidth, int stripWidth)
{
    int p = position;
    switch (code) {
    case ScrollCode::LineLeft: p = position - kLineStep; break;
    case ScrollCode::LineRight: p = position + kLineStep; break;
    case ScrollCode::PageLeft: p = position - windowWidth; break;
    case ScrollCode::PageRight: p = position + windowWidth; break;
    // A position of 40000 arrives as -25536; adding 65536 restores it.
    case ScrollCode::Thumb: p = thumb < 0 ? thumb + 65536 : thumb; break;
    case ScrollCode::LeftEnd: p = 0; break;
    // Overshoots on purpose; the clamp below brings 600 back to 200 in a window of 400.
    case ScrollCode::RightEnd: p = stripWidth; break;
    }
    // Never past the point where the strip's right edge meets the window's.
    return std::clamp(p, 0, std::max(stripWidth - windowWidth, 0));
}

}  // namespace dmxstrip
