// The frame grid that the timeline, the elements, the show compiler and the show player share:
// frame i of a project or show of r frames a second lies at i x 1000 / r ms rounded to whole ms
// (halves up), computed exactly in integers for any frame of any positive rate, so a grid time
// is the same wherever it is computed however long the show. Above 1000 frames a second several
// frames fall on one ms. A value type; any thread.
#pragma once

#include <cstdint>

// Where a time lies within an element, in ms and in the grid frames the element covers.
struct ElementTime {
    int32_t t = 0;       // ms since the element's start
    int32_t length = 0;  // the element's length in ms
    int64_t frame = 0;   // the element's frame at t: 0 for its first grid frame, frames - 1 at most
    int64_t frames = 0;  // the grid frames that lie within the element
};

class FrameGrid {
public:
    // A rate of 0 or less counts as 30, as for a project.
    explicit FrameGrid(int32_t frameRate);

    int32_t Rate() const { return m_rate; }
    // The time of frame `frame` in ms.
    int64_t TimeOf(int64_t frame) const;
    // The last frame whose time is at or before timeMs.
    int64_t FrameAt(int64_t timeMs) const;
    // The first frame whose time is at or after timeMs.
    int64_t FirstFrameFrom(int64_t timeMs) const;
    // The frame nearest timeMs, halves away from zero.
    int64_t NearestFrame(int64_t timeMs) const;
    // The time of the frame nearest timeMs.
    int64_t Snap(int64_t timeMs) const { return TimeOf(NearestFrame(timeMs)); }

    // Versions before this grid snapped a time to frame i at i x p ms with p = 1000 / rate in
    // single precision, multiplied in double and rounded (halves away from zero), a time that
    // hours into a show lies ms away from TimeOf(i). The time here of the frame that timeMs was
    // snapped to that way, or timeMs itself when it is no such time.
    int64_t FromSinglePrecisionSnap(int64_t timeMs) const;

    // Time t of an element covering [start, end): its frames are the grid frames within it, so
    // that every frame a show samples of it shows the element's next frame, from its first on.
    // A time before the first of them counts as the first.
    ElementTime InElement(int64_t start, int64_t end, int64_t t) const;

private:
    int32_t m_rate;
};
