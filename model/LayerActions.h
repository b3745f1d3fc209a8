// The undoable adding and deleting of timeline layers. The timeline adds a layer itself and then
// records a CAddLayerAction; a layer is deleted by building a CDeleteLayerAction and applying it,
// so that it can note, before the layer goes, where it stood and which layers drew through it.
// The timeline window is told through ITimelineView. UI thread only, never while playing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Action.h"

class CLayer;
class ITimelineView;

class CAddLayerAction : public CAction {
public:
    // After the layer and its panel were added.
    CAddLayerAction(std::shared_ptr<CLayer> layer, ITimelineView* timeline);

    // Nothing: the layer is already there.
    void Do(bool quiet) override;
    // Takes the layer out of the project and its panel off the timeline.
    void Undo(bool quiet) override;

    std::shared_ptr<CLayer> layer;
    ITimelineView* timeline;  // not owned; may be null
};

class CDeleteLayerAction : public CAction {
public:
    CDeleteLayerAction(std::shared_ptr<CLayer> layer, ITimelineView* timeline);

    // Takes the layer out of the project (noting its place and the layers that used it as a
    // source) and its panel off the timeline.
    void Do(bool quiet) override;
    // Puts the layer back at its place, relinks it as a source where it was one, recomputes
    // the source-layer flags and shows its panel again.
    void Undo(bool quiet) override;

    struct SourceLink {
        CLayer* user;     // a layer of the project that listed the deleted one (not owned)
        size_t position;  // where in user's sources
    };

    std::shared_ptr<CLayer> layer;
    ITimelineView* timeline;  // not owned; may be null
    int32_t flatIndex = -1;   // where the layer stood, -1 until applied
    std::vector<SourceLink> links;
};

// Takes layer out of the current project: the copied element and the selection are cleared
// when they are on it, the project is marked modified and timeline is told.
void TakeLayerOut(const std::shared_ptr<CLayer>& layer, ITimelineView* timeline);
