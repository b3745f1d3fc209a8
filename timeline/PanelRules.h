// The arithmetic of the layer panels: which edge of an element a press or the pointer is on,
// how far a dragged edge may go, whether a dragged element or ILDA file may be dropped at a
// time, and the ends that adding, pasting and dropping give. Times in ms, pixels of the strip.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace panelrules {

enum class Edge { None, Start, End };

// A press at x on an element drawn from sx to ex: within the grip (2 pixels when the element is
// wider than 3, else 1) of the start, the start edge; else of the end, the end edge.
Edge EdgeAtPress(int x, int sx, int ex);
// The pointer over an element (ex the x of its end, less one): on an edge shows the size
// cursor; grips of 2 pixels when ex - sx >= 4.
bool OnEdgeForCursor(int x, int sx, int ex);

// The new end while the end edge is dragged to the snapped time e: at least one frame after
// the start, at most the next element's start (or the project's end) once past the old end;
// snapped again.
int32_t DraggedEnd(int32_t e, int32_t start, int32_t end, std::optional<int32_t> nextStart, int32_t durationMs);
// The new start while the start edge is dragged: at least one frame before the end, at least
// the previous element's end (or 0) once before the old start; snapped again.
int32_t DraggedStart(int32_t e, int32_t start, int32_t end, std::optional<int32_t> previousEnd);

// Whether an element of length len (or an ILDA file's span) may be dropped at t with the keys
// (masked to Shift, Ctrl and Alt): Shift or Alt alone when t is free, Ctrl always, otherwise
// when t is free and the element ends before the next one (snapped) or within the project.
bool AcceptDrop(int32_t placementKeys, bool timeIsFree, std::optional<int32_t> nextStart, int32_t t, int64_t len,
                int32_t durationMs);

// The end of an ILDA file dropped at t: one grid frame for each of its frames.
int32_t IldaEnd(int32_t t, int64_t frameCount);
// The end of a text element added at t: two grid frames, cut at the next element's start.
int32_t TextElementEnd(int32_t t, std::optional<int32_t> nextStart);
// The end of a DMX, TTL or effect element added at t: two grid frames, cut at the next
// element's start (the project's end does not limit it).
int32_t NewElementEnd(int32_t t, std::optional<int32_t> nextStart);
// The end of a pasted copy of an element of length len at t: snapped, cut at the next
// element's start or the project's end.
int32_t PastedEnd(int32_t t, int64_t len, std::optional<int32_t> nextStart, int32_t durationMs);

// One frame period rounded to whole ms.
int32_t RoundedFramePeriod();

}  // namespace panelrules
