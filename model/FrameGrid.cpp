#include "model/FrameGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// floor(a / b) for b > 0.
Wide FloorDiv(Wide a, Wide b)
{
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t Clamp64(Wide v)
{
    return static_cast<int64_t>(std::clamp<Wide>(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

FrameGrid::FrameGrid(int32_t frameRate) : m_rate(frameRate > 0 ? frameRate : 30) {}

int64_t FrameGrid::TimeOf(int64_t frame) const
{
    // floor(frame x 1000 / rate + 1/2)
    return Clamp64(FloorDiv(Wide(2000) * frame + m_rate, Wide(2) * m_rate));
}

int64_t FrameGrid::FrameAt(int64_t timeMs) const
{
    // The largest i with floor((2000 i + r) / 2r) <= t, that is 2000 i < 2rt + r.
    return Clamp64(FloorDiv(Wide(2) * m_rate * timeMs + m_rate - 1, 2000));
}

int64_t FrameGrid::FirstFrameFrom(int64_t timeMs) const
{
    // One past the last frame at or before timeMs - 1.
    return Clamp64(FloorDiv(Wide(2) * m_rate * (Wide(timeMs) - 1) + m_rate - 1, 2000) + 1);
}

int64_t FrameGrid::NearestFrame(int64_t timeMs) const
{
    const Wide magnitude = (Wide(2) * m_rate * (timeMs < 0 ? -Wide(timeMs) : Wide(timeMs)) + 1000) / 2000;
    return Clamp64(timeMs < 0 ? -magnitude : magnitude);
}

int64_t FrameGrid::FromSinglePrecisionSnap(int64_t timeMs) const
{
    const double p = static_cast<double>(1000.0f / static_cast<float>(m_rate));
    // The frame is within one of timeMs / p; the first whose snapped time is timeMs.
    const double near = std::round(static_cast<double>(timeMs) / p);
    if (!(std::abs(near) < 0x1p62)) return timeMs;
    for (int64_t frame = static_cast<int64_t>(near) - 1; frame <= static_cast<int64_t>(near) + 1; ++frame)
        if (std::round(static_cast<double>(frame) * p) == static_cast<double>(timeMs)) return TimeOf(frame);
    return timeMs;
}

ElementTime FrameGrid::InElement(int64_t start, int64_t end, int64_t t) const
{
    ElementTime at;
    at.t = Clamp32(t - start);
    at.length = Clamp32(end - start);
    const int64_t first = FirstFrameFrom(start);
    at.frames = std::max<int64_t>(FirstFrameFrom(end) - first, 0);
    at.frame = std::clamp<int64_t>(FrameAt(t) - first, 0, std::max<int64_t>(at.frames - 1, 0));
    return at;
}
