/*
 * Removes a layer from the current project and can bring it back. Undoing an add and doing a
 * delete share TakeLayerOut, which clears the clipboard and selection before the layer goes. The
 * delete action notes the position and source links before that call, since RemoveLayer strips the
 * layer from the others' lists. Undo uses those notes up, so a second Undo without a new Do has no
 * effect.
 */
#include "model/LayerActions.h"

#include <algorithm>

#include "model/ActionSupport.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "model/TimelineView.h"

void TakeLayerOut(const std::shared_ptr<CLayer>& layer, ITimelineView* timeline)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer) return;
    // A layer already out is left alone, so a repeated call does nothing.
    if (std::find(project->layers.begin(), project->layers.end(), layer) == project->layers.end()) return;
    for (const auto& [start, element] : layer->elements)
        if (element && element.get() == project->clipboardElement) project->clipboardElement = nullptr;
    // The selection names the layer by plain pointer; it must not outlive the layer.
    const bool selectedHere = project->selectedLayer == layer.get() ||
                              (project->selectedElement && project->selectedElement->layer == layer.get());
    if (selectedHere) project->SelectElement(nullptr, nullptr, false);
    project->RemoveLayer(layer);
    project->modified = true;
    if (timeline) timeline->LayerRemoved(layer);
}

CAddLayerAction::CAddLayerAction(std::shared_ptr<CLayer> l, ITimelineView* view) : layer(std::move(l)), timeline(view) {}

void CAddLayerAction::Do(bool) {}

void CAddLayerAction::Undo(bool) { TakeLayerOut(layer, timeline); }

CDeleteLayerAction::CDeleteLayerAction(std::shared_ptr<CLayer> l, ITimelineView* view) : layer(std::move(l)), timeline(view) {}

void CDeleteLayerAction::Do(bool)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer) return;
    const auto it = std::find(project->layers.begin(), project->layers.end(), layer);
    if (it == project->layers.end()) return;
    flatIndex = static_cast<int32_t>(it - project->layers.begin());
    links.clear();
    // Each user is noted with the place of the layer in its sources, because that order is the
    // order in which the frames are joined.
    for (const auto& user : project->layers) {
        const auto source = std::find(user->sources.begin(), user->sources.end(), layer.get());
        if (source != user->sources.end()) links.push_back({user.get(), static_cast<size_t>(source - user->sources.begin())});
    }
    TakeLayerOut(layer, timeline);
}

void CDeleteLayerAction::Undo(bool)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer || flatIndex < 0) return;
    project->PutBackLayer(layer, flatIndex);
    for (const SourceLink& link : links) {
        // A user no longer in the project is not followed (a user's layer may be gone).
        const bool present = std::any_of(project->layers.begin(), project->layers.end(),
                                         [&](const std::shared_ptr<CLayer>& l) { return l.get() == link.user; });
        if (!present) continue;
        // Strips of the user and of those drawing through it have to stop before its source list
        // changes.
        for (const auto& [start, element] : link.user->elements)
            if (element) element->StopThumbnailRender();
        actions::StopDependentStrips(*link.user);
        auto& sources = link.user->sources;
        // The list may have shrunk since: position 2 in a list now holding one source becomes 1.
        sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(std::min(link.position, sources.size())), layer.get());
        for (const auto& [start, element] : link.user->elements)
            if (element) element->InvalidateThumbnail();
    }
    // Needs the links restored first, since the flags are worked out from the source lists.
    project->UpdateSourceLayerFlags();
    project->modified = true;
    if (timeline) timeline->LayerInserted(layer);
    flatIndex = -1;
    links.clear();
}
