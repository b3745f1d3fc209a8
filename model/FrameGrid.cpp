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

std::optional<int64_t> FrameGrid::SinglePrecisionSnapFrame(int64_t timeMs) const
{
    if (timeMs < INT32_MIN || timeMs > INT32_MAX) return std::nullopt;
    const float p = 1000.0f / static_cast<float>(m_rate);
    const auto frameOf = [p](int64_t t) { return std::round(static_cast<double>(static_cast<float>(t) / p)); };
    // The frame is within one of timeMs / p.
    const double near = std::round(static_cast<double>(timeMs) / static_cast<double>(p));
    for (double frame = near - 1; frame <= near + 1; ++frame) {
        if (std::round(frame * static_cast<double>(p)) != static_cast<double>(timeMs)) continue;
        // Some time must have been snapped to it: far into a show neighbouring int32 times are
        // one single-precision value, and their quotient skips frames. The frame of a time grows
        // with the time, so the first time whose frame is not below it tells.
        int64_t low = INT32_MIN, high = INT32_MAX;
        if (frameOf(high) < frame) continue;
        while (low < high) {
            const int64_t mid = low + (high - low) / 2;
            if (frameOf(mid) < frame)
                low = mid + 1;
            else
                high = mid;
        }
        if (frameOf(low) == frame) return static_cast<int64_t>(frame);
    }
    return std::nullopt;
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
