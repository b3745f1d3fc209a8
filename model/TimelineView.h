// What the model asks of the timeline window, through interfaces the window side implements
// and tests fake. Panels and elements are named by id, never by pointer: a late notification
// for a panel or element that has gone is dropped by the window side.
#pragma once

#include <cstdint>
#include <memory>

class CEffect;
class CLayer;
class CTimedElement;

// The timeline of the project frame. UI thread only.
class ITimelineView {
public:
    // Shows the element's configuration (effect preselected when not null) and repaints;
    // panelId is the selected layer's panel (0 for none).
    virtual void SelectElement(uint64_t panelId, CEffect* effect, bool resetRow,
                               const std::shared_ptr<CTimedElement>& element) = 0;
    // The layer has left the project (its flatIndex is where it stood): its panel goes.
    virtual void LayerRemoved(const std::shared_ptr<CLayer>& layer) = 0;
    // The layer is back in the project at its flatIndex: its panel is shown again there.
    virtual void LayerInserted(const std::shared_ptr<CLayer>& layer) = 0;
    // Repaints the whole window (the ruler's cues changed).
    virtual void RepaintAll() = 0;

protected:
    ~ITimelineView() = default;
};

// Told when an element's strip picture changed. Called from thumbnail workers and the UI
// thread: an implementation only posts (the wx side queues an event with the ids).
class IStripListener {
public:
    virtual ~IStripListener() = default;
    virtual void StripChanged(uint64_t panelId, uint64_t elementId) = 0;
};
