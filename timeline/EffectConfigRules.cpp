/*
 * Works out command states, starting effects and dialog values from the arguments alone; nothing
 * is kept between calls. The query for a single command goes through the same row rules as the
 * whole list, so the two cannot disagree. Splitting a final angle and composing the parts again
 * gives back the same angle. The box functions only turn stored values into what is shown and
 * write nothing back.
 */
#include "timeline/EffectConfigRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/ColorChange.h"
#include "model/DrawFadeStrobe.h"
#include "model/GeometricEffects.h"

namespace effectconfig {

EffectListCommands CommandStates(const EffectListState& state)
{
    const int32_t s = state.selectedRow;
    const int32_t n = state.rowCount;
    // First row that may move or go: 0 when the list starts with an effect, else 1. With three
    // rows and a frame source in row 0, row 1 can go down (1 < 2) and be removed but not go up (1
    // > 1 fails). A selection of -1 fails all three tests.
    const int32_t f = state.firstRowIsEffect && s >= 0 ? 0 : 1;
    EffectListCommands c;
    c.add = state.hasElement;
    c.moveUp = s > f;
    c.moveDown = f <= s && s < n - 1;
    c.remove = s >= f;
    return c;
}

bool CommandEnabled(const EffectListState& state, int command)
{
    const EffectListCommands c = CommandStates(state);
    switch (command) {
    case kMoveUp: return c.moveUp;
    case kMoveDown: return c.moveDown;
    case kDelete: return c.remove;
    // Ids outside the add list stay disabled even when there is an element.
    default: return std::find(kAddCommands.begin(), kAddCommands.end(), command) != kAddCommands.end() && c.add;
    }
}

// The cases match kAddCommands one for one; an id added only there would be enabled and yet give
// null here.
std::shared_ptr<CEffect> MakeNewEffect(int command)
{
    switch (command) {
    case 40019: return std::make_shared<CPerspective>();
    case 40020: return std::make_shared<CWaves>();
    case 40021: {
        auto fade = std::make_shared<CFade>();
        fade->fadeInByTime = true;
        fade->fadeOutByTime = true;
        fade->fadeIn = 0.0f;
        fade->fadeOut = 0.0f;
        return fade;
    }
    case 40022: {
        auto strobe = std::make_shared<CStrobe>();
        strobe->strobeRate = 60;
        strobe->onTime = 0.1;
        strobe->flashCount = 1;
        strobe->displayByCount = true;
        return strobe;
    }
    case 40024: {
        auto rotate = std::make_shared<CRotateToAngle>(0, 0, 0);
        rotate->backAndForth = false;
        rotate->displayByCount = true;
        rotate->displayValue = 1.0f;
        return rotate;
    }
    case 40026:
        return std::make_shared<CScaleTranslate>(1.0f, 1.0f, PointF{0, 0}, 1.0f, 1.0f, PointF{0, 0}, true, RepeatType::None);
    case 40029: {
        auto colours = std::make_shared<CColorChange>();
        colours->startColor = 255;
        colours->endColor = 255;
        colours->startType = ColorSourceType::Source;
        colours->endType = ColorSourceType::Source;
        colours->endIsSameAsStart = true;
        colours->backAndForth = true;
        colours->displayByCount = true;
        colours->displayValue = 1.0f;
        colours->startSpectrumCount = 1;
        colours->endSpectrumCount = 1;
        return colours;
    }
    case 40031: return std::make_shared<CRotate>();
    case 40032: {
        auto draw = std::make_shared<CDraw>();
        draw->backAndForth = false;
        draw->displayByCount = true;
        draw->displayValue = 1.0f;
        draw->drawMode = DrawMode::DrawFromStart;
        draw->startHoldByTime = true;
        draw->endHoldByTime = true;
        draw->startHold = 0.0;
        draw->endHold = 0.0;
        return draw;
    }
    default: return nullptr;
    }
}

// Integer division truncates toward zero and the remainder takes the sign of the angle, hence both
// abs calls: -450 gives 1 rotation, 90 degrees, sign -1. Zero counts as positive.
FinalAngleParts SplitFinalAngle(int32_t final)
{
    FinalAngleParts parts;
    parts.rotations = std::abs(final / 360);
    parts.degrees = std::abs(final % 360);
    parts.sign = final >= 0 ? 1 : -1;
    return parts;
}

int32_t ComposeFinalAngle(int32_t rotations, int32_t degrees, int32_t sign)
{
    return (rotations * 360 + degrees) * sign;
}

// With 2 rotations and sign -1, a current -450 leaves a remainder of -90 and gives -810.
int32_t FinalAngleWithRotations(int32_t rotations, int32_t sign, int32_t currentFinal)
{
    return rotations * 360 * sign + currentFinal % 360;
}

// A period of 33.33 ms gives a minimum of 0.033 s. The times are widened before the subtraction,
// so it cannot overflow.
BoxRange ColorChangeTimeRange(float framePeriodMs, int32_t startTime, int32_t endTime)
{
    BoxRange range;
    range.minimum = std::round(framePeriodMs) / 1000.0;
    range.maximum = (static_cast<double>(endTime) - static_cast<double>(startTime)) / 1000.0;
    range.step = 1.0;
    return range;
}

double Limit(double value, const BoxRange& range)
{
    // The lower bound wins for an element shorter than a frame, as the box clamps.
    return std::max(std::min(value, range.maximum), range.minimum);
}

// A stored hold of 0.25 shows as 25 percent.
BoxPair DrawHoldBoxes(bool byTime, double hold)
{
    return byTime ? BoxPair{hold, 0.0} : BoxPair{0.0, hold * 100.0};
}

BoxPair FadeBoxes(bool byTime, float value)
{
    return byTime ? BoxPair{value, 0.0} : BoxPair{0.0, value};
}

bool RegionChanged(const RegionValues& stored, const RegionValues& dragged)
{
    return stored.xScale != dragged.xScale || stored.yScale != dragged.yScale ||
           std::fabs(stored.centreX - dragged.centreX) >= 0.5f || std::fabs(stored.centreY - dragged.centreY) >= 0.5f;
}

}  // namespace effectconfig
