// Frames that reach the edges of the scan field, as the shipped test frames do (a square around
// the field, dots in its corners), and the pixels a picture of them must light: the whole outer
// ring of the square the field is drawn in, or its four corners.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/LaserFrame.h"

namespace edgeframes {

// Green, 0x00BBGGRR: apart from the white border, the red focus frame and the outline colour.
inline constexpr uint32_t kColour = 0x00FF00;

using Pixels = std::set<std::pair<int, int>>;

struct EdgeFrame {
    const char* what;
    LaserFrame frame;
    bool ring;  // the square's whole outer ring lights, else only its corners
};

inline LaserPoint P(int x, int y, uint32_t colour)
{
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour};
}

inline std::vector<EdgeFrame> Frames()
{
    auto square = [](int lo, int hi) {
        LaserFrame f;
        f.isEmpty = false;
        f.points = {P(lo, lo, 0), P(lo, hi, kColour), P(hi, hi, kColour), P(hi, lo, kColour), P(lo, lo, kColour)};
        return f;
    };
    auto dots = [](int lo, int hi) {
        LaserFrame f;
        f.isEmpty = false;
        for (const auto& [x, y] : {std::pair{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}})
            for (uint32_t colour : {0u, kColour, kColour}) f.points.push_back(P(x, y, colour));
        // and one in the middle, as Corner Dots has
        for (uint32_t colour : {0u, kColour}) f.points.push_back(P(0, 0, colour));
        return f;
    };
    return {
        {"square over the whole field", square(-32768, 32767), true},
        {"square at +-32767", square(-32767, 32767), true},
        {"dots in the corners", dots(-32768, 32767), false},
        {"dots at +-32767", dots(-32767, 32767), false},
    };
}

// The pixels the frame lights on a picture of side pixels whose top-left pixel is (left, top):
// its ring or its corners, plus the middle dot's pixel for the dots.
inline Pixels Expected(const EdgeFrame& e, int left, int top, int side)
{
    Pixels lit;
    const int last = side - 1;
    if (e.ring) {
        for (int k = 0; k < side; ++k) lit.insert({{left + k, top}, {left + k, top + last}, {left, top + k}, {left + last, top + k}});
    } else {
        lit.insert({{left, top}, {left + last, top}, {left, top + last}, {left + last, top + last}});
        // x 0 is 32768 units from the left edge: column side / 2; y 0 likewise from the bottom.
        lit.insert({left + side / 2, top + last - side / 2});
    }
    return lit;
}

}  // namespace edgeframes
