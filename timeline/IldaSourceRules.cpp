/*
 * Ties each animation mode to its controls and turns frame counts into element ends. Both end
 * functions pick the frames and the repeat count, let FrameBasedEnd place the end on the grid and
 * have Checked hold it against EndLimit. They only report a result and leave the element as it is,
 * so a caller has to look at refused and at -1 before using the end.
 */
#include "timeline/IldaSourceRules.h"

#include <algorithm>

#include "model/CurrentProject.h"
#include "model/Layer.h"
#include "model/TimedElement.h"
#include "resources/StringTable.h"

namespace ildasource {

ModeView ViewOf(AnimationMode mode)
{
    // The repeat box steps within the values the reader keeps, so that what is saved reads back.
    switch (mode) {
    case AnimationMode::TimeBased: return {kTimeBasedRadio, RepeatRange(mode), false};
    case AnimationMode::FrameBased: return {kFrameBasedRadio, RepeatRange(mode), false};
    case AnimationMode::Morph: return {kMorphRadio, RepeatRange(mode), true};
    case AnimationMode::MultiMorph: return {kMultiMorphRadio, RepeatRange(mode), false};
    }
    // A mode with no case above is shown as Frame Based.
    return {kFrameBasedRadio, RepeatRange(AnimationMode::FrameBased), false};
}

std::wstring Instructions(AnimationMode mode)
{
    std::pair<unsigned, unsigned> ids{10446, 10445};
    switch (mode) {
    case AnimationMode::TimeBased: ids = {10500, 10510}; break;
    case AnimationMode::FrameBased: ids = {10446, 10445}; break;
    case AnimationMode::Morph: ids = {10509, 10511}; break;
    case AnimationMode::MultiMorph: ids = {10460, 10459}; break;
    }
    return LoadStringResource(ids.first) + L"\r\n\r\n" + LoadStringResource(ids.second);
}

std::optional<AnimationMode> ModeOfRadio(int id)
{
    switch (id) {
    case kFrameBasedRadio: return AnimationMode::FrameBased;
    case kTimeBasedRadio: return AnimationMode::TimeBased;
    case kMorphRadio: return AnimationMode::Morph;
    case kMultiMorphRadio: return AnimationMode::MultiMorph;
    default: return std::nullopt;
    }
}

// Multiplied as doubles because the 64-bit product could overflow. The upper clamp stays below
// 2^53, where a double still holds whole numbers exactly, and negative counts become 0; 10 frames
// repeated 3 times reach 30 grid frames on.
int32_t FrameBasedEnd(int64_t frames, int64_t repeats, int32_t start)
{
    // On the grid: start + frames x repeats x period rounded may lie a ms past the grid time,
    // and the element would show one frame more.
    const double count = std::clamp(double(frames) * double(repeats), 0.0, 4e15);
    return GridTimeAfter(start, static_cast<int64_t>(count));
}

int32_t EndLimit(const CTimedElement& element, int32_t durationMs)
{
    if (element.layer)
        if (const auto next = element.layer->GetElementAfter(element.startTime)) return next->startTime;
    return durationMs;
}

namespace {

// Touching the limit is allowed: with the next element at 5000, an end of 5000 passes and 5001 is
// refused.
EndResult Checked(int32_t end, const CTimedElement& element, int32_t durationMs)
{
    if (end > EndLimit(element, durationMs)) return {true, -1};
    return {false, end};
}

}  // namespace

// The mode and the zero test look at the source in use, while the frames and the multiplier come
// from the copy.
EndResult EndForRange(const CIldaSource& source, const CIldaSource& copy, const CTimedElement& element, int32_t durationMs)
{
    if (source.animationMode != AnimationMode::FrameBased || source.repeatValue == 0) return {};
    return Checked(FrameBasedEnd(copy.GetFrameCount(), copy.repeatValue, element.startTime), element, durationMs);
}

EndResult EndForRepeat(const CIldaSource& source, int32_t repeat, const CTimedElement& element, int32_t durationMs)
{
    if (source.animationMode != AnimationMode::FrameBased) return {};
    return Checked(FrameBasedEnd(source.GetFrameCount(), std::max(repeat, 1), element.startTime), element, durationMs);
}

}  // namespace ildasource
