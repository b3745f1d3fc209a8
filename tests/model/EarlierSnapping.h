// Frame snapping as the versions before the exact frame grid did it and saved it in projects:
// a time t went to frame n = t / p, t and the quotient in single precision with p = 1000 / rate
// in single precision, n rounded; and n to n x p in double, rounded (halves away from zero).
// The reference for the tests of how such projects are read.
#pragma once

#include <cmath>
#include <cstdint>

namespace projecttest {

struct EarlierSnapping {
    explicit EarlierSnapping(int32_t rate) : p(1000.0f / static_cast<float>(rate)) {}
    int64_t Frame(int32_t t) const { return static_cast<int64_t>(std::round(static_cast<double>(static_cast<float>(t) / p))); }
    int64_t TimeOfFrame(int64_t n) const { return static_cast<int64_t>(std::round(static_cast<double>(n) * static_cast<double>(p))); }
    int64_t Snap(int32_t t) const { return TimeOfFrame(Frame(t)); }

    float p;
};

}  // namespace projecttest
