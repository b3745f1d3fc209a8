// The frame grid that the timeline, the elements, the show compiler and the show player share:
// frame i of a project or show of r frames a second lies at i x 1000 / r ms rounded to whole ms
// (halves up), computed exactly in integers for any frame of any positive rate, so a grid time
// is the same wherever it is computed however long the show. Above 1000 frames a second several
// frames fall on one ms. A value type; any thread.
#pragma once

#include <cstdint>
#include <optional>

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

    // Whether timeMs is the time of a frame.
    bool IsFrameTime(int64_t timeMs) const { return TimeOf(FrameAt(timeMs)) == timeMs; }

    // Versions before this grid snapped an int32 time t to frame n = t / p, with t, p = 1000 / rate
    // and the quotient in single precision, n rounded, and saved n x p in double, rounded (halves
    // away from zero): hours into a show ms and later whole frames away from TimeOf(n), and where t
    // in single precision is coarse, only every few frames. The frame n that such snapping saved
    // as timeMs, or nothing when none did.
    std::optional<int64_t> SinglePrecisionSnapFrame(int64_t timeMs) const;

    // Time t of an element covering [start, end): its frames are the grid frames within it, so
    // that every frame a show samples of it shows the element's next frame, from its first on.
    // A time before the first of them counts as the first.
    ElementTime InElement(int64_t start, int64_t end, int64_t t) const;

private:
    int32_t m_rate;
};
