/*
 * Checks that turning a floating value into an integer drops the fraction, clamps to the ends of
 * the target type and gives 0 for NaN, cases where a plain cast can be undefined.
 */
#include "platform/Saturate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(TruncSaturate, TruncatesTowardZeroAndClamps)
{
    struct Case {
        double in;
        int16_t out;
    };
    const Case cases[] = {
        {1.9, 1},          {-1.9, -1},         {32767.9, 32767},   {40000.0, 32767},
        {-32768.5, -32768}, {-1e30, -32768},   {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncSaturate<int16_t>(c.in), c.out) << c.in;
    EXPECT_EQ(TruncSaturate<int>(3e9f), std::numeric_limits<int>::max());
    EXPECT_EQ(TruncSaturate<uint8_t>(-4.0), 0);
}
