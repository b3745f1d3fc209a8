// Truncating conversion from floating point to an integer type that never invokes undefined
// behaviour: the value is truncated toward zero, clamped to the type's range, and NaN gives 0.
// For values inside the range the result is exactly that of static_cast.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

template <typename Int, typename Float>
constexpr Int TruncSaturate(Float value)
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (value != value) return 0;
    // Compare in double: every bound of a type up to 32 bits is exact there.
    using Limits = std::numeric_limits<Int>;
    const double v = static_cast<double>(value);
    if constexpr (sizeof(Int) <= 4) {
        if (v <= static_cast<double>(Limits::min())) return Limits::min();
        if (v >= static_cast<double>(Limits::max())) return Limits::max();
    } else {
        if (v <= -9223372036854775808.0) return Limits::min();
        if (v >= 9223372036854775808.0) return Limits::max();
    }
    return static_cast<Int>(value);
}
