// Helpers of the families that drive a controller through a vendor library: binding exported
// names in order, and writing point records byte by byte in little-endian order. Any thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/DynamicLibrary.h"

// Resolves name into slot; false when the library or the name is missing. Chained with && so
// that binding stops at the first missing name and the later slots stay null.
template <typename F>
bool BindName(const DynamicLibrary& library, const char* name, F& slot)
{
    slot = library.Function<F>(name);
    return slot != nullptr;
}

inline void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutI32(uint8_t* at, int32_t value) { PutU32(at, static_cast<uint32_t>(value)); }

// A coordinate (-32768..32767) as the 12-bit value (0..4095) of the vendor point records.
inline uint16_t Coordinate12(int16_t value) { return static_cast<uint16_t>((int32_t{value} + 32768) >> 4); }
// A coordinate shifted to 0..65535.
inline uint16_t Coordinate16(int16_t value) { return static_cast<uint16_t>(int32_t{value} + 32768); }

inline uint8_t Red(uint32_t colour) { return static_cast<uint8_t>(colour); }
inline uint8_t Green(uint32_t colour) { return static_cast<uint8_t>(colour >> 8); }
inline uint8_t Blue(uint32_t colour) { return static_cast<uint8_t>(colour >> 16); }

// The point rate raised to low, then lowered to high.
inline int32_t LimitRate(int32_t rate, int32_t low, int32_t high) { return rate < low ? low : rate > high ? high : rate; }

// The nearest integer, halves away from zero.
inline int64_t RoundHalfAway(double value) { return std::llround(value); }
