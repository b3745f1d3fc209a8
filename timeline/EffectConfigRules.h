// The rules of the element configuration window and its effect dialogs, without a toolkit: which
// list commands are enabled, the effect each add command makes, the display names the dialogs are
// found by, the Rotate-to-Angle decomposition of a final angle into direction, rotations and
// degrees, the Color Change time range and the boxes shown for a hold or fade value, and when a
// dragged display region really differs from the stored one. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CEffect;

namespace effectconfig {

// The add commands in the order of the add toolbar.
inline constexpr std::array<int, 9> kAddCommands = {40031, 40024, 40026, 40029, 40020, 40021, 40032, 40022, 40019};
inline constexpr int kMoveUp = 40071;
inline constexpr int kMoveDown = 40072;
inline constexpr int kDelete = 40073;
// The list toolbar's commands, left to right.
inline constexpr std::array<int, 3> kListCommands = {kMoveUp, kMoveDown, kDelete};

// The string ids of the effects' display names, in the order the dialog map is filled: Color
// Change, Draw, Fade, Rotate, Rotate to Angle, Scale/Translate, Waves, Strobe, Perspective.
inline constexpr std::array<unsigned, 9> kEffectNameIds = {10420, 10436, 10443, 10471, 10472, 10476, 10535, 10525, 10559};

struct EffectListState {
    bool hasElement = false;
    int32_t selectedRow = -1;  // -1 none
    int32_t rowCount = 0;
    bool firstRowIsEffect = false;  // row 0 holds an effect (an effect element's list)
};

struct EffectListCommands {
    bool add = false;
    bool moveUp = false;
    bool moveDown = false;
    bool remove = false;
};

// The frame-source row can neither move nor go, and no effect moves above it.
EffectListCommands CommandStates(const EffectListState& state);
bool CommandEnabled(const EffectListState& state, int command);

// A new effect for an add command with the settings a new effect starts with; null for any other id.
std::shared_ptr<CEffect> MakeNewEffect(int command);

// A Rotate-to-Angle final angle as the dialog shows it.
struct FinalAngleParts {
    int32_t rotations = 0;  // whole turns, 0 or more
    int32_t degrees = 0;    // 0..359
    int32_t sign = 1;       // +1 clockwise, -1 counter-clockwise
    bool operator==(const FinalAngleParts&) const = default;
};
FinalAngleParts SplitFinalAngle(int32_t final);
// (rotations x 360 + degrees) x sign.
int32_t ComposeFinalAngle(int32_t rotations, int32_t degrees, int32_t sign);
// A new rotations count keeps the degrees part of the current final angle (with its own sign).
int32_t FinalAngleWithRotations(int32_t rotations, int32_t sign, int32_t currentFinal);

struct BoxRange {
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;
};
// The Color Change Time box: one frame period to the element's length, in seconds.
BoxRange ColorChangeTimeRange(float framePeriodMs, int32_t startTime, int32_t endTime);
double Limit(double value, const BoxRange& range);

// What the two boxes of a hold or fade group show: the active one the value, the other 0.
struct BoxPair {
    double seconds = 0.0;
    double percent = 0.0;
    bool operator==(const BoxPair&) const = default;
};
// Draw holds are stored as a fraction when by percentage.
BoxPair DrawHoldBoxes(bool byTime, double hold);
// Fades are stored as percent when by percentage.
BoxPair FadeBoxes(bool byTime, float value);

// A display region's scales and centre (laser units).
struct RegionValues {
    float xScale = 1.0f;
    float yScale = 1.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
};
// The centre read back from the control's pixels drifts by rounding: it counts as moved only
// from half a laser unit on; scales compare exactly.
bool RegionChanged(const RegionValues& stored, const RegionValues& dragged);

}  // namespace effectconfig
