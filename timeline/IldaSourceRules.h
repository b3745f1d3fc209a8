// The rules of an ILDA source's view: what each animation mode shows (its radio, the repeat
// box's range, the instructions, whether the previews take dropped files), and the element's
// new end when a Frame Based source's range or repeat count changes, refused when it would
// run into the next element of the layer or past the project's end. Times in ms; the frame
// period is the project's (g_framePeriodMs). Pure but for that period; UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/IldaSource.h"

class CTimedElement;

namespace ildasource {

inline constexpr int kFrameBasedRadio = 1012, kTimeBasedRadio = 1013, kMorphRadio = 1014, kMultiMorphRadio = 1015;

struct ModeView {
    int radioId;
    std::pair<int, int> repeatRange;  // the mode's RepeatRange
    bool takesDrops;                   // the previews accept dropped ILDA files
};
ModeView ViewOf(AnimationMode mode);
// The mode's two paragraphs, joined by an empty line.
std::wstring Instructions(AnimationMode mode);
// The mode of a radio, none for another id.
std::optional<AnimationMode> ModeOfRadio(int id);

// The end of an element from start that holds frames x repeats frames of the project's grid.
int32_t FrameBasedEnd(int64_t frames, int64_t repeats, int32_t start);
// How far the element may reach: the start of the layer's next element, else the project's end.
int32_t EndLimit(const CTimedElement& element, int32_t durationMs);

struct EndResult {
    bool refused = false;
    int32_t end = -1;  // -1: the end does not change
};
// A new frame range (copy) of source on element: a Frame Based source with a repeat count
// gets the end of the copy's frames times that count.
EndResult EndForRange(const CIldaSource& source, const CIldaSource& copy, const CTimedElement& element, int32_t durationMs);
// A new repeat count: a Frame Based source gets the end of its frames times the count (0 and
// 1 both one pass).
EndResult EndForRepeat(const CIldaSource& source, int32_t repeat, const CTimedElement& element, int32_t durationMs);

}  // namespace ildasource
