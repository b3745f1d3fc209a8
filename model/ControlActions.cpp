/*
 * Swaps the behaviour of a DMX channel or the value of a TTL element, and swaps it back on undo.
 * The DMX actions all go through SetDmxChannel and the TTL action through Apply; both change the
 * element under its render lock, then refresh the thumbnail, the selection and the modified mark.
 * The old state is captured in the constructors, so an action has to be built before its edit
 * reaches the element.
 */
#include "model/ControlActions.h"

#include "model/ActionSupport.h"
#include "model/DmxChannel.h"
#include "model/TimedElement.h"

using actions::RenderLock;

namespace {

// A null result for an unknown mode makes SetDmxChannel return early, so such an edit changes
// nothing. A new ramp over [0, 1000) gives 127 at 500, while a new wave sends its maximum, 255.
std::shared_ptr<CDmxChannel> NewBehaviour(int32_t mode)
{
    switch (mode) {
    case 0: return std::make_shared<CDmxConstant>(uint8_t{0});
    case 1: {
        auto ramp = std::make_shared<CDmxRamp>();
        ramp->start = 0;
        ramp->end = 255;
        return ramp;
    }
    case 2: {
        auto wave = std::make_shared<CDmxWave>();
        wave->waveType = 0;
        wave->rate = 1;
        wave->minimum = 0;
        wave->maximum = 255;
        return wave;
    }
    default: return nullptr;
    }
}

bool ValidChannel(const CDmxElement* element, int32_t index)
{
    return element && index >= 0 && static_cast<size_t>(index) < element->channels.size();
}

std::shared_ptr<CDmxChannel> ChannelAt(const CDmxElement* element, int32_t index)
{
    return ValidChannel(element, index) ? element->channels[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

void SetDmxChannel(const std::shared_ptr<CDmxElement>& element, int32_t channelIndex,
                   std::shared_ptr<CDmxChannel> channel, bool quiet)
{
    // This one test also covers undo: an action built for a bad index holds a null oldChannel and
    // ends here, before the project is marked modified.
    if (!ValidChannel(element.get(), channelIndex) || !channel) return;
    {
        RenderLock lock(*element);
        element->selectedIndex = channelIndex;
        element->channels[static_cast<size_t>(channelIndex)] = std::move(channel);
    }
    element->InvalidateThumbnail();
    if (!quiet) actions::Select(element, true);
    actions::MarkModified();
}

// oldChannel is read through the member element, which works because element is declared before
// it. The body then applies the edit, after the old behaviour is captured.
CChangeDmxChannelModeAction::CChangeDmxChannelModeAction(std::shared_ptr<CDmxElement> e, int32_t index, int32_t mode)
    : element(std::move(e)), channelIndex(index), newMode(mode), oldChannel(ChannelAt(element.get(), index))
{
    SetDmxChannel(element, channelIndex, NewBehaviour(newMode), false);
}

// Each Do builds a fresh behaviour with the default values, not the object an earlier Do
// installed.
void CChangeDmxChannelModeAction::Do(bool quiet) { SetDmxChannel(element, channelIndex, NewBehaviour(newMode), quiet); }

void CChangeDmxChannelModeAction::Undo(bool quiet) { SetDmxChannel(element, channelIndex, oldChannel, quiet); }

// Unlike the mode action, building this one applies nothing; the element changes at the first Do.
CChangeDmxValueAction::CChangeDmxValueAction(std::shared_ptr<CDmxElement> e, int32_t index, std::shared_ptr<CDmxChannel> channel)
    : element(std::move(e)), channelIndex(index), newChannel(std::move(channel)), oldChannel(ChannelAt(element.get(), index))
{
}

void CChangeDmxValueAction::Do(bool quiet) { SetDmxChannel(element, channelIndex, newChannel, quiet); }

void CChangeDmxValueAction::Undo(bool quiet) { SetDmxChannel(element, channelIndex, oldChannel, quiet); }

CChangeTtlValueAction::CChangeTtlValueAction(std::shared_ptr<CTtlElement> e, int32_t value)
    : element(std::move(e)), newValue(value), oldValue(element ? element->ttlValue : 0)
{
}

void CChangeTtlValueAction::Apply(int32_t value, bool quiet)
{
    if (!element) return;
    {
        RenderLock lock(*element);
        element->ttlValue = value;
    }
    element->InvalidateThumbnail();
    if (!quiet) actions::Select(element, true);
    actions::MarkModified();
}

void CChangeTtlValueAction::Do(bool quiet) { Apply(newValue, quiet); }

void CChangeTtlValueAction::Undo(bool quiet) { Apply(oldValue, quiet); }
