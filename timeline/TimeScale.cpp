/*
 * Converts between project time and pixels, and works out the numbers the timeline needs for
 * scrolling and layout. Nothing is kept between calls: the caller passes in scroll, zoom and
 * sizes, and ZoomIn and ZoomOut change the ZoomState they are handed. Zoom is ms per 100 pixels,
 * so time becomes pixels by * 100 / zoom and pixels become time by * zoom / 100. Intermediate
 * results are wide and are clamped or saturated on the way back to 32 bits.
 */
#include "timeline/TimeScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Saturate.h"

namespace timescale {

namespace {

// XAtTime and its relatives divide by the zoom, so 0 or a negative value counts as 1.
int32_t Zoom(int32_t zoom) { return std::max<int32_t>(zoom, 1); }

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Whole multiples of zoom, rounded up (times on the ruler are not negative in practice; a
// negative scroll rounds towards zero like the integer division).
int64_t RoundUpToZoom(int64_t t, int64_t zoom)
{
    // With zoom 1000, t 2500 gives q 2, and 2000 < 2500 raises it to 3000; t -1500 gives q -1 and
    // stays at -1000.
    const int64_t q = t / zoom;
    return (q * zoom < t ? q + 1 : q) * zoom;
}

}  // namespace

int32_t ZoomInFrom(int32_t zoom)
{
    switch (zoom) {
    case 5000: return 2000;
    case 30000: return 10000;
    case 300000: return 120000;
    default: return std::max(zoom / 2, 1);
    }
}

int32_t ZoomOutFrom(int32_t zoom)
{
    switch (zoom) {
    case 2000: return 5000;
    case 10000: return 30000;
    case 120000: return 300000;
    // A zoom whose double would not fit in 32 bits is returned unchanged.
    default: return zoom > std::numeric_limits<int32_t>::max() / 2 ? zoom : zoom * 2;
    }
}

void ZoomIn(ZoomState& state)
{
    if (state.zoomInDisabled || state.zoom <= kInitialZoom) return;
    // Halving an odd step could pass below the finest zoom, so the result is raised to it and the
    // equality test below still holds.
    state.zoom = std::max(ZoomInFrom(state.zoom), kInitialZoom);
    state.zoomOutDisabled = false;
    state.zoomInDisabled = state.zoom == kInitialZoom;
}

void ZoomOut(ZoomState& state, int32_t durationMs)
{
    if (state.zoomOutDisabled) return;
    state.zoom = ZoomOutFrom(state.zoom);
    state.zoomInDisabled = false;
    // 750 pixels show 7.5 * zoom ms: at zoom 2000 that is 15000 ms, so a 10 s project stops there.
    state.zoomOutDisabled = 750LL * state.zoom / 100 > durationMs;
}

int32_t TimeAtX(int32_t scroll, int x, int32_t zoom)
{
    return ClampToInt32(int64_t(scroll) + int64_t(x) * Zoom(zoom) / 100);
}

int XAtTime(int32_t t, int32_t scroll, int32_t zoom)
{
    // Truncation goes towards zero, so a time less than a pixel left of the scroll also lands on
    // pixel 0.
    return TruncSaturate<int>((double(t) - double(scroll)) * 100.0 / double(Zoom(zoom)));
}

int XAtTimeRounded(int32_t t, int32_t scroll, int32_t zoom)
{
    return TruncSaturate<int>(std::round((double(t) - double(scroll)) * 100.0 / double(Zoom(zoom))));
}

int32_t PanelTimeAtX(int32_t scroll, int x, int32_t zoom)
{
    const double offset = std::trunc(double(x) * double(Zoom(zoom)) / 100.0);
    return ClampToInt32(int64_t(scroll) + TruncSaturate<int64_t>(offset));
}

int WidthOfSpan(int64_t spanMs, int32_t zoom)
{
    return TruncSaturate<int>(double(spanMs) * 100.0 / double(Zoom(zoom)));
}

std::vector<RulerMark> RulerMarks(int32_t scroll, int32_t zoom, int right)
{
    zoom = Zoom(zoom);
    std::vector<RulerMark> marks;
    const int64_t f = RoundUpToZoom(scroll, zoom);
    // Scroll 2500 at zoom 1000 gives f 3000 at pixel 50, so the first tick is at -50 with time
    // 2000, and its label can reach into view from the left.
    const int x0 = XAtTime(ClampToInt32(f), scroll, zoom) - 100;
    int64_t labelTime = f - zoom;
    for (int x = x0, i = 0; x < right + 100; x += 10, ++i) {
        RulerMark mark;
        mark.x = x;
        mark.label = i % 10 == 0;
        // Multiplying before dividing keeps the rounding from adding up along the ruler.
        mark.time = ClampToInt32(labelTime + int64_t(i) * zoom / 10);
        marks.push_back(mark);
    }
    return marks;
}

PlayView PlayPosition(int32_t t, int32_t scroll, int clientWidth, int32_t zoom, int32_t durationMs)
{
    zoom = Zoom(zoom);
    const int64_t half = int64_t(std::max(clientWidth, 0)) * zoom / 200;
    int64_t next = 0;
    // With 1000 pixels at zoom 1000, half is 5000 ms. In a 60 s project t 20000 scrolls to 15000,
    // while t 58000 is past 55000 and stops at 50000.
    if (int64_t(scroll) + half < t)
        next = t > int64_t(durationMs) - half ? int64_t(durationMs) - 2 * half : int64_t(t) - half;
    else
        next = t < half ? 0 : int64_t(t) - half;
    PlayView view;
    // A project shorter than the view keeps its start at the left edge.
    view.scroll = ClampToInt32(std::max<int64_t>(next, 0));
    // Taken from the clamped scroll, so near either end of the project the line leaves the middle.
    view.pointerX = XAtTimeRounded(t, view.scroll, zoom);
    return view;
}

int NewScrollPosition(ScrollCode code, int position, int line, int page, int maximum, int thumbPosition)
{
    maximum = std::max(maximum, 0);
    int64_t next = position;
    switch (code) {
    case ScrollCode::LineUp: next = int64_t(position) - line; break;
    case ScrollCode::LineDown: next = int64_t(position) + line; break;
    case ScrollCode::PageUp: next = int64_t(position) - page; break;
    case ScrollCode::PageDown: next = int64_t(position) + page; break;
    case ScrollCode::Thumb: next = thumbPosition; break;
    case ScrollCode::Top: next = 0; break;
    case ScrollCode::Bottom: next = maximum; break;
    }
    return static_cast<int>(std::clamp<int64_t>(next, 0, maximum));
}

int HorizontalScrollMaximum(int32_t durationMs)
{
    return ClampToInt32(int64_t(std::max(durationMs, 0)) / kMsPerScrollUnit + kHorizontalPage);
}

Layout ComputeLayout(const LayoutInput& in)
{
    Layout out;
    out.verticalOffset = in.verticalOffset;
    // Panels of 500 in a client height of 300 with offset 250 leave 250 to show, so the offset
    // falls back to 200.
    if (in.totalPanelHeight > 0 && in.totalPanelHeight - out.verticalOffset < in.clientHeight)
        out.verticalOffset = std::max(0, in.totalPanelHeight - in.clientHeight);
    const int audio = in.audioShown ? kAudioLayerHeight : 0;
    const int64_t needed = int64_t(kRulerHeight) + in.totalPanelHeight + audio;
    if (in.clientHeight < needed) {
        // The page is what remains between ruler and audio band: 300 - 20 - 33 = 247. With nothing
        // left there is no bar.
        const int page = in.clientHeight - kRulerHeight - audio;
        if (page > 0) {
            out.scrollBarShown = true;
            out.page = page;
        }
    }
    return out;
}

int StripWidth(int clientWidth, int clientHeight, int totalPanelHeight, bool audioShown, int scrollBarWidth)
{
    const int64_t content = int64_t(totalPanelHeight) + (audioShown ? kAudioLayerHeight : 0);
    return clientHeight < content ? std::max(0, clientWidth - scrollBarWidth) : clientWidth;
}

std::optional<size_t> PanelIndexAt(int y, const std::vector<int>& heights, int verticalOffset, int clientHeight,
                                   bool audioShown)
{
    if (y < kRulerHeight) return std::nullopt;
    if (audioShown && y >= clientHeight - kAudioLayerHeight) return std::nullopt;
    // Adding the offset turns y into a position in the unscrolled stack. With heights 50 and 70
    // and offset 30, y 45 becomes 75, past the first bottom at 70, so index 1.
    const int64_t at = int64_t(y) + verticalOffset;
    int64_t top = kRulerHeight;
    for (size_t i = 0; i < heights.size(); ++i) {
        const int64_t bottom = top + heights[i];
        if (at < bottom) return i;
        top = bottom;
    }
    return std::nullopt;
}

Rect PointerLabelRect(int pointerX, int pointerY, int textWidth, int textHeight, int stripRight, int bottom)
{
    Rect r;
    r.width = textWidth + 4;
    r.height = textHeight;
    r.x = pointerX + 5;
    r.y = pointerY + 20;
    if (r.x + r.width > stripRight - 3) r.x = stripRight - 3 - r.width;
    if (r.y + r.height > bottom - 3) r.y = bottom - 3 - r.height;
    // The lower limits come last and win when the strip is too small for the label.
    r.y = std::max(r.y, 22);
    r.x = std::max(r.x, 2);
    return r;
}

int PreviewLeft(int clientWidth, int clientHeight, int toolbarWidth)
{
    return std::max({clientWidth - clientHeight, clientWidth - 100, toolbarWidth});
}

}  // namespace timescale
