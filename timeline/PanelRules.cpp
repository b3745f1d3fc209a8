/*
 * Answers hit tests and computes element ends from plain numbers. Sums that could leave 32 bits
 * are made in 64, clamped and only then snapped to the frame grid. The frame period is the one
 * shared value read here directly, anew at each call.
 */
#include "timeline/PanelRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/CurrentProject.h"
#include "platform/Saturate.h"
#include "timeline/DropData.h"

namespace panelrules {

namespace {

// A zero, negative, infinite or NaN period falls back to 30 frames a second.
double Period()
{
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    return p > 0.0f && std::isfinite(p) ? double(p) : 1000.0 / 30.0;
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// For 10 to 20 the grip is 2: x up to 12 is the start, 18 and on the end. The start is tested
// first, so it wins where the grips of a narrow element overlap.
Edge EdgeAtPress(int x, int sx, int ex)
{
    const int grip = int64_t(ex) - sx > 3 ? 2 : 1;
    if (int64_t(x) - sx <= grip) return Edge::Start;
    if (int64_t(ex) - x <= grip) return Edge::End;
    return Edge::None;
}

bool OnEdgeForCursor(int x, int sx, int ex)
{
    const int grip = int64_t(ex) - sx >= 4 ? 2 : 1;
    return int64_t(x) - sx <= grip || int64_t(ex) - x <= grip;
}

int32_t RoundedFramePeriod() { return TruncSaturate<int32_t>(std::round(Period())); }

// With start 1000, old end 2000, next element at 3000 and a 33 ms period, 900 becomes 1033 and
// 3500 becomes 3000 before snapping; times between start and old end pass unchanged.
int32_t DraggedEnd(int32_t e, int32_t start, int32_t end, std::optional<int32_t> nextStart, int32_t durationMs)
{
    int64_t v = e;
    if (v <= start)
        v = int64_t(start) + RoundedFramePeriod();
    else if (v > end)
        v = std::min<int64_t>(v, nextStart ? *nextStart : durationMs);
    return SnapToFrame(Clamp32(v));
}

int32_t DraggedStart(int32_t e, int32_t start, int32_t end, std::optional<int32_t> previousEnd)
{
    int64_t v = e;
    if (v >= end)
        v = int64_t(end) - RoundedFramePeriod();
    else if (v < start)
        v = std::max<int64_t>(v, previousEnd ? *previousEnd : 0);
    return SnapToFrame(Clamp32(v));
}

bool AcceptDrop(int32_t placementKeys, bool timeIsFree, std::optional<int32_t> nextStart, int32_t t, int64_t len,
                int32_t durationMs)
{
    // Shift and Ctrl together equal no single key and fall through to the fitting rule.
    const int32_t k = placementKeys & keys::PlacementMask;
    if (k == keys::Shift || k == keys::Alt) return timeIsFree;
    if (k == keys::Control) return true;
    if (!timeIsFree) return false;
    const int64_t end = int64_t(t) + len;
    if (nextStart) return SnapToFrame(Clamp32(end)) <= *nextStart;
    return end <= durationMs;
}

int32_t IldaEnd(int32_t t, int64_t frameCount) { return GridTimeAfter(t, frameCount); }

int32_t TextElementEnd(int32_t t, std::optional<int32_t> nextStart)
{
    const int32_t end = GridTimeAfter(t, 2);
    return nextStart ? std::min(end, *nextStart) : end;
}

int32_t NewElementEnd(int32_t t, std::optional<int32_t> nextStart)
{
    const int32_t end = GridTimeAfter(t, 2);
    return nextStart ? std::min(end, *nextStart) : end;
}

// Snapped before the cut, so a neighbour's start that lies off the grid is still met exactly.
int32_t PastedEnd(int32_t t, int64_t len, std::optional<int32_t> nextStart, int32_t durationMs)
{
    const int32_t end = SnapToFrame(Clamp32(int64_t(t) + len));
    return std::min(end, nextStart ? *nextStart : durationMs);
}

}  // namespace panelrules
