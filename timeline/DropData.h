// What a drag on the timeline carries once the window side has resolved its token: the kind
// (one per private drag format) and the dragged object, kept alive by the current-drag slot
// while the drag runs. Also the modifier-key bits and drop effects the panels answer with.
// Plain data; UI thread.
#pragma once

#include <cstdint>
#include <memory>

class CTimedElement;
struct IldaFile;

enum class DragKind : uint32_t {
    IldaControl = 512,       // an ILDA preview button of the chooser: its file
    AnimationElement = 513,  // an element dragged from a panel of that kind
    DmxElement = 514,
    TtlElement = 515,
    EffectElement = 516,
    CueTime = 517,  // a cue of the ruler: its time
};

// Modifier keys and buttons of a drag, as the mouse state gives them.
namespace keys {
inline constexpr int32_t LeftButton = 0x01;
inline constexpr int32_t RightButton = 0x02;
inline constexpr int32_t Shift = 0x04;
inline constexpr int32_t Control = 0x08;
inline constexpr int32_t Alt = 0x20;
// The keys that decide where a dropped element goes.
inline constexpr int32_t PlacementMask = Shift | Control | Alt;
}  // namespace keys

enum class DropEffect { None, Copy, Move, Link };

struct DropData {
    DragKind kind = DragKind::AnimationElement;
    std::shared_ptr<CTimedElement> element;  // the element kinds
    IldaFile* ildaFile = nullptr;            // IldaControl: a file of the project's cache
    int32_t cueTime = 0;                     // CueTime
};
