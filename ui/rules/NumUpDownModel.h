// The rules of the number spin control: one floating-point value kept in a range, stepped by a
// spin button over a fixed number of positions and shown with a chosen precision. The value
// lives in the edit text; the model reads, clamps, formats and maps it to spin positions.
// Locale-free: the decimal point is always '.'. UI thread of the owning control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class NumUpDownModel {
public:
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;
    int32_t spinSteps = 100;   // spin positions over the range; at least 2 for a range not empty
    int32_t precision = -1;    // digits after the decimal point; -1 for the shortest form
    std::wstring formatText;   // printf-like with one double conversion; empty for FormatValue
    bool trimZeros = true;
    bool wrap = false;         // a step past one end continues at the other

    static constexpr int32_t kMaxSpinSteps = 32767;

    // The text read as a decimal number, clamped into the range; nullopt for text that holds no
    // number ("", "abc", "-", "nan").
    std::optional<double> ReadNumber(std::wstring_view text) const;
    // The text's number, or for text that holds none the value the box had before (kept), both
    // clamped into the range.
    double ReadValue(std::wstring_view text, double kept = 0.0) const;

    // Sets the range; false (nothing else changes) when step is 0, else the spin range is new
    // and the caller moves the spin to the current value.
    bool SetRange(double min, double max, double step);

    // The spin position of v; nullopt-like -1 when minimum equals maximum (position unchanged).
    // Only the range's ends take the spin's ends: from any other value both arrows move it.
    int32_t SpinPosition(double v) const;

    // The value after one spin click of delta (-1 or +1) from value, with overshoot past a bound
    // (beyond a tolerance of 1e-9, relative for large values) clamped or wrapped.
    double SpinClick(double value, int delta) const;

    // The edit text of v: formatText when set, else FormatValue.
    std::wstring Text(double v) const;
    // "%g" for precision -1, else fixed (or exponent when "%g" uses one) with precision
    // decimals; trailing zeros and a trailing point removed with trimZeros.
    std::wstring FormatValue(double v) const;
};
