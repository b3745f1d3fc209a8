// The timeline's model of time on screen: the zoom (ms of project time shown in 100 pixels) and
// its steps, pixels <-> ms for the window and for the panel strips, the ruler's ticks and labels,
// horizontal and vertical scrolling, following the play position, the window's layout (panels,
// audio band, vertical scroll bar, pointer label) and the container's. Every product of a time
// and a zoom is formed in 64-bit or double, so a long project at any zoom cannot overflow.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace timescale {

inline constexpr int32_t kInitialZoom = 1000;  // the finest step
inline constexpr int kRulerHeight = 20;
inline constexpr int kAudioLayerHeight = 33;
inline constexpr int kHorizontalLine = 100;  // scroll units of 10 ms
inline constexpr int kVerticalLine = 17;     // pixels
inline constexpr int kMsPerScrollUnit = 10;
inline constexpr int kHorizontalPage = 1000;

// The next step: zoom in maps 5000 -> 2000, 30000 -> 10000, 300000 -> 120000 and halves the
// others; zoom out is the reverse and doubles the others. Zoom in stops at kInitialZoom.
int32_t ZoomInFrom(int32_t zoom);
int32_t ZoomOutFrom(int32_t zoom);

// The zoom and the enable flags of its two commands, which live in the timeline.
struct ZoomState {
    int32_t zoom = kInitialZoom;
    bool zoomInDisabled = true;
    bool zoomOutDisabled = false;
};
// One step in; zoom out becomes enabled; zoom in disabled at kInitialZoom. Nothing while
// zoom in is disabled.
void ZoomIn(ZoomState& state);
// One step out; zoom in becomes enabled; zoom out disabled when 750 pixels show more than the
// project. Nothing while zoom out is disabled.
void ZoomOut(ZoomState& state, int32_t durationMs);

// The window's time under pixel x: scroll + x * zoom / 100, truncating.
int32_t TimeAtX(int32_t scroll, int x, int32_t zoom);
// The window's pixel of time t: (t - scroll) * 100 / zoom, truncated.
int XAtTime(int32_t t, int32_t scroll, int32_t zoom);
// The same rounded to the nearest pixel (the play position's line).
int XAtTimeRounded(int32_t t, int32_t scroll, int32_t zoom);
// A panel's time under pixel x: scroll + trunc(x * zoom / 100).
int32_t PanelTimeAtX(int32_t scroll, int x, int32_t zoom);
// A width in pixels of a span of ms: trunc(span * 100 / zoom).
int WidthOfSpan(int64_t spanMs, int32_t zoom);

// One tick of the ruler: a 2-pixel line at x; every tenth, from the first, carries the label of
// its time.
struct RulerMark {
    int x = 0;
    int32_t time = 0;
    bool label = false;
};
// The ticks of a ruler right pixels wide: every 10 pixels from the time one zoom before the
// scroll rounded up to a whole zoom, while x < right + 100.
std::vector<RulerMark> RulerMarks(int32_t scroll, int32_t zoom, int right);

// Following the play position t in a window clientWidth pixels wide: the new scroll keeps t in
// the middle, the project's end at the right edge, and never goes below 0.
struct PlayView {
    int32_t scroll = 0;
    int pointerX = 0;
};
PlayView PlayPosition(int32_t t, int32_t scroll, int clientWidth, int32_t zoom, int32_t durationMs);

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom };
// The new scroll-bar position, kept in [0, maximum]. Thumb takes thumbPosition as a whole int
// (no 16-bit cut), so long projects do not jump.
int NewScrollPosition(ScrollCode code, int position, int line, int page, int maximum, int thumbPosition);
// The horizontal scroll bar's maximum for a project: duration / 10 + 1000 units of 10 ms.
int HorizontalScrollMaximum(int32_t durationMs);

// The window's vertical layout.
struct LayoutInput {
    int clientHeight = 0;
    int totalPanelHeight = 0;
    int verticalOffset = 0;
    bool audioShown = false;
};
struct Layout {
    int verticalOffset = 0;
    bool scrollBarShown = false;
    int page = 0;  // the scroll bar's page and the height it spans below the ruler
};
Layout ComputeLayout(const LayoutInput& in);
// The width the panels' strips get: the client width less the scroll bar while one is needed.
int StripWidth(int clientWidth, int clientHeight, int totalPanelHeight, bool audioShown, int scrollBarWidth);

// The panel under y (client pixels), or none: on the ruler, in the audio band when shown, or
// below the last panel.
std::optional<size_t> PanelIndexAt(int y, const std::vector<int>& heights, int verticalOffset, int clientHeight,
                                   bool audioShown);

// The rectangle of the pointer's time label: text size plus 2 pixels left and right, 5 right of
// and 20 below the pointer, kept 3 pixels inside the strip's right edge and the bottom, at
// least at y 22 and x 2.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Rect PointerLabelRect(int pointerX, int pointerY, int textWidth, int textHeight, int stripRight, int bottom);

// The container: the preview's left edge, a square of the client height up to 100 pixels wide,
// never over the toolbar.
int PreviewLeft(int clientWidth, int clientHeight, int toolbarWidth);

}  // namespace timescale
