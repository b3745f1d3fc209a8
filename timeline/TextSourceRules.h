// The rules of the text source window: the place and size a positioner rectangle gives the
// text, the toolbar's alignment and fit commands, and the face name offered to the font
// chooser. Positioner space 0..65535 with y downward; laser units +y up. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CTextSource;

namespace textsource {

struct Placement {
    float centerX = 0;
    float centerY = 0;
    double xScale = 0;  // each a float value: the source keeps what a float holds
    double yScale = 0;
};

// The placement of the rectangle (left, top, right, bottom).
Placement PlacementOfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
struct Region {
    int32_t left, top, right, bottom;
    bool operator==(const Region&) const = default;
};
// The rectangle the positioner shows for the source's placement: width xScale x 65535 centred
// at centre x + 32768, height yScale x 65535 centred at 32767 - centre y, edges rounded.
Region RegionOf(const CTextSource& source);
// Whether the rectangle is another than the one the source shows: a click that moves nothing
// is no change, although the rounded edges give back a slightly other placement.
bool RegionMoved(const CTextSource& source, const Region& region);

// Whether any of the four differs from the source's.
bool Differs(const CTextSource& source, const Placement& placement);
void Apply(CTextSource& source, const Placement& placement);

// The toolbar's commands, 40124 to 40134.
inline constexpr int kFirstCommand = 40124;
inline constexpr int kLastCommand = 40134;
// Sets the command's value in source; false when it already had it (or the id is none of them).
bool ApplyCommand(CTextSource& source, int command);
// Whether the command's button shows as checked for the source.
bool IsChecked(const CTextSource& source, int command);

// The face name the font chooser starts from: at most 31 characters.
std::wstring ChooserStartFace(const std::wstring& font);

}  // namespace textsource
