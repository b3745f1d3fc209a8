/*
 * Converts between a region in whole units, with y growing downwards from the top, and the text
 * source's centre and scales, with y growing upwards around the middle. Menu commands are decoded
 * in one place, which both the change and the check mark use, so they agree on what an id means.
 * Differs tells whether Apply would change anything.
 */
#include "timeline/TextSourceRules.h"

#include <cmath>

#include "model/TextSource.h"

namespace textsource {

namespace {

enum class Field { Horizontal, Vertical, Fit };

struct Command {
    Field field;
    int32_t value;
};

// Offsets 0 to 2 are horizontal, 3 to 5 vertical and the rest fit; offset 4 gives vertical value
// 1. The values are cast straight to the enums, so their numbering must follow the command order.
std::optional<Command> CommandOf(int id)
{
    if (id < kFirstCommand || id > kLastCommand) return std::nullopt;
    const int k = id - kFirstCommand;
    if (k < 3) return Command{Field::Horizontal, k};
    if (k < 6) return Command{Field::Vertical, k - 3};
    return Command{Field::Fit, k - 6};
}

int32_t ValueOf(const CTextSource& source, Field field)
{
    switch (field) {
    case Field::Horizontal: return static_cast<int32_t>(source.horizAlignment);
    case Field::Vertical: return static_cast<int32_t>(source.vertAlignment);
    case Field::Fit: return static_cast<int32_t>(source.fitType);
    }
    return -1;
}

}  // namespace

// The full region 0, 0, 65535, 65535 gives a centre of -0.5, -0.5 and scales of 1.
Placement PlacementOfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Placement p;
    p.centerX = static_cast<float>(double(right - left) * 0.5 + left - 32768);
    p.centerY = static_cast<float>(32767 - (double(bottom - top) * 0.5 + top));
    // In float: the quotient of two whole numbers a float holds, rounded once to float.
    p.xScale = static_cast<float>(right - left) / 65535.0f;
    p.yScale = static_cast<float>(bottom - top) / 65535.0f;
    return p;
}

// Undoes PlacementOfRegion: that centre and scale give 0, 0, 65535, 65535 again. Edges are rounded
// only at the end, so errors do not add up.
Region RegionOf(const CTextSource& source)
{
    const auto rnd = [](double v) { return static_cast<int32_t>(std::round(v)); };
    const double sw = source.xScale * 65535;
    const double sh = source.yScale * 65535;
    const double l = double(source.centerX) - sw * 0.5 + 32768;
    const double b = 32767 - double(source.centerY) + sh * 0.5;
    return {rnd(l), rnd(b - sh), rnd(l + sw), rnd(b)};
}

// Compared in whole units, so float noise below the rounding is no move.
bool RegionMoved(const CTextSource& source, const Region& region) { return !(RegionOf(source) == region); }

bool Differs(const CTextSource& source, const Placement& p)
{
    return source.centerX != p.centerX || source.centerY != p.centerY || source.xScale != p.xScale ||
           source.yScale != p.yScale;
}

void Apply(CTextSource& source, const Placement& p)
{
    source.centerX = p.centerX;
    source.centerY = p.centerY;
    source.xScale = p.xScale;
    source.yScale = p.yScale;
}

// True only when the source changed; an unknown id or a value already set gives false.
bool ApplyCommand(CTextSource& source, int id)
{
    const auto command = CommandOf(id);
    if (!command || ValueOf(source, command->field) == command->value) return false;
    switch (command->field) {
    case Field::Horizontal: source.horizAlignment = static_cast<TextAlignment>(command->value); break;
    case Field::Vertical: source.vertAlignment = static_cast<TextAlignment>(command->value); break;
    case Field::Fit: source.fitType = static_cast<TextFitType>(command->value); break;
    }
    return true;
}

bool IsChecked(const CTextSource& source, int id)
{
    const auto command = CommandOf(id);
    return command && ValueOf(source, command->field) == command->value;
}

// Names of up to 31 characters come back whole, longer ones lose their tail.
std::wstring ChooserStartFace(const std::wstring& font) { return font.substr(0, 31); }

}  // namespace textsource
