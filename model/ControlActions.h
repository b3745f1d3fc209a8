// The undoable edits of DMX and TTL elements: a DMX channel's behaviour kind (constant, ramp,
// wave) or values, and a TTL element's value. The DMX actions put a whole behaviour object in
// the channel's place, so an undo gives back the very object that was there. UI thread only,
// never while playing.
#pragma once

#include <cstdint>
#include <memory>

#include "model/Action.h"

class CDmxChannel;
class CDmxElement;
class CTtlElement;

// channels[channelIndex] of element = channel: the element's selected channel becomes that one,
// its strip is redone, and unless quiet the element is selected. Nothing for an index outside
// the element's channels.
void SetDmxChannel(const std::shared_ptr<CDmxElement>& element, int32_t channelIndex,
                   std::shared_ptr<CDmxChannel> channel, bool quiet);

class CChangeDmxChannelModeAction : public CAction {
public:
    // Applied when built, with selection: a new behaviour of newMode (0 constant 0, 1 ramp
    // 0 to 255, 2 sine wave rate 1 from 0 to 255); nothing for another mode.
    CChangeDmxChannelModeAction(std::shared_ptr<CDmxElement> element, int32_t channelIndex, int32_t newMode);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CDmxElement> element;
    int32_t channelIndex;
    int32_t newMode;
    std::shared_ptr<CDmxChannel> oldChannel;
};

class CChangeDmxValueAction : public CAction {
public:
    CChangeDmxValueAction(std::shared_ptr<CDmxElement> element, int32_t channelIndex, std::shared_ptr<CDmxChannel> newChannel);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CDmxElement> element;
    int32_t channelIndex;
    std::shared_ptr<CDmxChannel> newChannel;
    std::shared_ptr<CDmxChannel> oldChannel;
};

class CChangeTtlValueAction : public CAction {
public:
    CChangeTtlValueAction(std::shared_ptr<CTtlElement> element, int32_t newValue);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CTtlElement> element;
    int32_t newValue;
    int32_t oldValue;

private:
    void Apply(int32_t value, bool quiet);
};
