// PENDING ACTIONS: stand-ins for the element, layer and cue undo actions that the model gains
// at merge (model/ElementActions.h, LayerActions.h, CueActions.h). Same names and
// constructors; each only applies its edit. Delete this file when those headers are present.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "model/Action.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/RemoveElementAction.h"
#include "model/TimedElement.h"
#include "model/TimelineView.h"

// The modifier bits an add is placed by, equal to Shift, Control and Alt in the keys namespace, so
// a masked key state can be passed on as it is. The value is compared whole: a combination such as
// 12 matches none of the three.
enum ElementPlacement : int32_t { kPlaceShift = 4, kPlaceCtrl = 8, kPlaceAlt = 32 };

// Puts an element on a layer at a given time and takes it off again. Do works out the new end
// before it changes the layer; Undo relies on the old times and the cut neighbour's end saved
// here. The shared pointers keep layer and element alive while the action is undone.
class CAddElementAction : public CAction {
public:
    // The old times are read from the member, since e has been moved from by then; this works
    // because element is declared ahead of them. The element must not be null.
    CAddElementAction(int32_t t, int32_t keys, std::shared_ptr<CTimedElement> e, std::shared_ptr<CLayer> l)
        : placement(keys), time(t), layer(std::move(l)), element(std::move(e)),
          oldStartTime(element->startTime), oldEndTime(element->endTime) {}
    static std::unique_ptr<CAddElementAction> Create(std::shared_ptr<CTimedElement> e, std::shared_ptr<CLayer> l,
                                                     int32_t t, int32_t keys)
    {
        return std::make_unique<CAddElementAction>(t, keys, std::move(e), std::move(l));
    }
    void Do(bool quiet) override
    {
        CProject* p = g_currentProject.load();
        const int64_t length = int64_t(oldEndTime) - oldStartTime;
        const auto next = layer->GetElementAfter(time);
        const int64_t limit = next ? next->startTime : (p ? p->duration : INT32_MAX);
        // For a length of 1500 at time 2000 with the next element at 3000, Shift, Ctrl and Alt all
        // end at 3000. With the next at 5000, Shift and Ctrl end at 3500 and Alt stretches to
        // 5000. Other values keep the full length, so the caller must have checked that it fits.
        int64_t end = int64_t(time) + length;
        if (placement == kPlaceShift || placement == kPlaceCtrl) end = std::min(end, limit);
        if (placement == kPlaceAlt) end = limit;
        // Ctrl shortens the element under the drop: one from 1000 to 3000, hit at 2000, then ends
        // at 2000. The lookup has to come before the insertion, or it could find the added element
        // itself.
        if (placement == kPlaceCtrl)
            if ((cutElement = layer->GetElementAt(time))) {
                cutElementEnd = cutElement->endTime;
                cutElement->endTime = time;
            }
        element->startTime = time;
        element->endTime = static_cast<int32_t>(end);
        element->layer = layer.get();
        // The map is keyed by start time, so the key and startTime must change together.
        layer->elements[time] = element;
        if (p) {
            p->AddIldaUse(*element);
            p->modified = true;
        }
        if (!quiet) layer->SelectElement(element, false);
    }
    void Undo(bool quiet) override
    {
        CProject* p = g_currentProject.load();
        // Erased while startTime is still the key that Do used; with the old start restored first,
        // the wrong entry or none would go.
        layer->elements.erase(element->startTime);
        element->layer = nullptr;
        element->startTime = oldStartTime;
        element->endTime = oldEndTime;
        if (cutElement) cutElement->endTime = cutElementEnd;
        if (p) {
            // The clipboard refers to the element by address and must not keep one that has left
            // the project.
            if (p->clipboardElement == element.get()) p->clipboardElement = nullptr;
            p->ReleaseIldaUse(*element);
            p->modified = true;
        }
        if (!quiet) layer->SelectElement(nullptr, false);
    }

    int32_t placement;
    int32_t time;
    std::shared_ptr<CLayer> layer;
    std::shared_ptr<CTimedElement> element;
    int32_t oldStartTime;
    int32_t oldEndTime;
    std::shared_ptr<CTimedElement> cutElement;
    int32_t savedRepeat = 0;
    int32_t cutElementEnd = 0;
};

// Moves an element, within a layer or to another, as a removal followed by an add. If its layer is
// not among the project's, there is no removal and the move is an add alone.
class CMoveElementAction : public CAction {
public:
    CMoveElementAction(int32_t t, int32_t keys, std::shared_ptr<CTimedElement> e, std::shared_ptr<CLayer> newLayer)
    {
        CProject* p = g_currentProject.load();
        // Built before the add, which takes e over by move.
        if (p)
            for (const auto& l : p->layers)
                if (l.get() == e->layer) removeAction = CRemoveElementAction::Create(e, l);
        addAction = CAddElementAction::Create(std::move(e), std::move(newLayer), t, keys);
    }
    void Do(bool quiet) override
    {
        // The removal goes first to free the old place, and quietly, so that selecting is left to
        // the add.
        if (removeAction) removeAction->Do(true);
        addAction->Do(quiet);
    }
    void Undo(bool quiet) override
    {
        // In reverse order: the add's Undo gives the element its old times back before the removal
        // is undone.
        addAction->Undo(true);
        if (removeAction) removeAction->Undo(quiet);
    }

    std::unique_ptr<CAddElementAction> addAction;
    std::unique_ptr<CRemoveElementAction> removeAction;
};

class CChangeStartEndTimeAction : public CAction {
public:
    // formerTime reads e before element takes it over, because members are initialised in
    // declaration order; element must stay declared after it.
    CChangeStartEndTimeAction(std::shared_ptr<CTimedElement> e, int32_t target, bool start)
        : targetTime(target), formerTime(start ? e->startTime : e->endTime), isStart(start), element(std::move(e)) {}
    void Do(bool) override { Apply(targetTime, formerTime); }
    void Undo(bool) override { Apply(formerTime, targetTime); }

    int32_t targetTime;
    int32_t formerTime;
    int32_t savedRepeat = 0;
    bool isStart;
    std::shared_ptr<CTimedElement> element;

private:
    // Do and Undo share this with the two times swapped. Changing a start from 1000 to 1500 drops
    // key 1000 and enters the element at 1500, where no other may start, as the map holds one
    // element per start. The action's own pointer keeps the element alive between the two steps.
    void Apply(int32_t value, int32_t replaced)
    {
        if (isStart && element->layer) {
            element->layer->elements.erase(replaced);
            element->startTime = value;
            element->layer->elements[value] = element;
        } else if (isStart) {
            element->startTime = value;
        } else {
            element->endTime = value;
        }
        if (CProject* p = g_currentProject.load()) p->modified = true;
        if (element->layer) element->layer->SelectElement(element, true);
    }
};

class CAddLayerAction : public CAction {
public:
    CAddLayerAction(std::shared_ptr<CLayer> l, ITimelineView* view) : layer(std::move(l)), timeline(view) {}
    void Do(bool) override {}
    void Undo(bool) override
    {
        CProject* p = g_currentProject.load();
        if (!p) return;
        p->RemoveLayer(layer);
        p->modified = true;
        if (timeline) timeline->LayerRemoved(layer);
    }

    std::shared_ptr<CLayer> layer;
    // Not owned: null, or a view that outlives the action.
    ITimelineView* timeline;
};

class CDeleteLayerAction : public CAction {
public:
    CDeleteLayerAction(std::shared_ptr<CLayer> l, ITimelineView* view) : layer(std::move(l)), timeline(view) {}
    void Do(bool) override
    {
        CProject* p = g_currentProject.load();
        if (!p) return;
        // Saved while the layer still has its place. Without a project it stays -1, and Undo then
        // does nothing.
        flatIndex = layer->flatIndex;
        // Clipboard and selection let go of the layer's elements before the layer leaves the
        // project.
        for (const auto& [start, e] : layer->elements)
            if (e.get() == p->clipboardElement) p->clipboardElement = nullptr;
        if (p->selectedLayer == layer.get()) p->SelectElement(nullptr, nullptr, false);
        p->RemoveLayer(layer);
        p->modified = true;
        if (timeline) timeline->LayerRemoved(layer);
    }
    void Undo(bool) override
    {
        CProject* p = g_currentProject.load();
        if (!p || flatIndex < 0) return;
        auto& all = p->layers;
        // Clamped so that a list that has become shorter takes the layer at its end.
        all.insert(all.begin() + std::clamp<int32_t>(flatIndex, 0, static_cast<int32_t>(all.size())), layer);
        // Renumbered before the type list is searched, since that search compares flat indices:
        // with A, B and C of one type and B restored at 1, C gets 2 and B goes in before it.
        for (size_t i = 0; i < all.size(); ++i) all[i]->flatIndex = static_cast<int32_t>(i);
        auto& list = p->layersByType[layer->layerType];
        list.insert(std::find_if(list.begin(), list.end(), [&](const auto& l) { return l->flatIndex > flatIndex; }), layer);
        for (size_t i = 0; i < list.size(); ++i) list[i]->typeIndex = static_cast<int32_t>(i);
        p->modified = true;
        if (timeline) timeline->LayerInserted(layer);
    }

    std::shared_ptr<CLayer> layer;
    ITimelineView* timeline;
    int32_t flatIndex = -1;
};

// The cue stand-ins edit the current project's cue map and repaint the timeline.
class CueActionBase : public CAction {
protected:
    explicit CueActionBase(ITimelineView* view) : timeline(view) {}
    // Looked up at each call, so no action keeps a pointer into a project; null when there is
    // none.
    std::map<int32_t, uint32_t>* Cues() const
    {
        CProject* p = g_currentProject.load();
        return p ? &p->cueTimes : nullptr;
    }
    void Changed() const
    {
        if (CProject* p = g_currentProject.load()) p->modified = true;
        if (timeline) timeline->RepaintAll();
    }

public:
    ITimelineView* timeline;
};

// The map holds one colour per time, so the action expects a time without a cue: Undo erases the
// entry.
class CInsertCueAction : public CueActionBase {
public:
    CInsertCueAction(int32_t t, uint32_t c, ITimelineView* view) : CueActionBase(view), time(t), colour(c) {}
    void Do(bool) override
    {
        if (auto* cues = Cues()) (*cues)[time] = colour;
        Changed();
    }
    void Undo(bool) override
    {
        if (auto* cues = Cues()) cues->erase(time);
        Changed();
    }
    int32_t time;
    uint32_t colour;
};

class CDeleteCueAction : public CueActionBase {
public:
    CDeleteCueAction(int32_t t, ITimelineView* view) : CueActionBase(view), time(t) {}
    void Do(bool) override
    {
        // The count test keeps the [] below from creating an entry, and the colour is read before
        // the erase because Undo needs it.
        if (auto* cues = Cues(); cues && cues->count(time)) {
            colour = (*cues)[time];
            cues->erase(time);
        }
        Changed();
    }
    void Undo(bool) override
    {
        if (auto* cues = Cues()) (*cues)[time] = colour;
        Changed();
    }
    int32_t time;
    uint32_t colour = 0;
};

class CDeleteAllCuesAction : public CueActionBase {
public:
    explicit CDeleteAllCuesAction(ITimelineView* view) : CueActionBase(view) {}
    void Do(bool) override
    {
        if (auto* cues = Cues()) savedCues = std::exchange(*cues, {});
        Changed();
    }
    void Undo(bool) override
    {
        // Copied rather than moved, so the action keeps its saved set.
        if (auto* cues = Cues()) *cues = savedCues;
        Changed();
    }
    std::map<int32_t, uint32_t> savedCues;
};

class CMoveCueAction : public CueActionBase {
public:
    CMoveCueAction(int32_t from, int32_t to, ITimelineView* view) : CueActionBase(view), fromTime(from), toTime(to) {}
    void Do(bool) override
    {
        if (auto* cues = Cues(); cues && cues->count(fromTime)) {
            const uint32_t c = (*cues)[fromTime];
            // A cue already at the target is remembered: moving red from 1000 onto blue at 2000
            // leaves red at 2000, and Undo puts blue back there and red at 1000. Equal times do
            // not count as overwriting.
            if ((overwrote = fromTime != toTime && cues->count(toTime))) overwrittenColour = (*cues)[toTime];
            cues->erase(fromTime);
            (*cues)[toTime] = c;
        }
        Changed();
    }
    void Undo(bool) override
    {
        // The target is dealt with before the source is written, so with equal times the cue is
        // erased and then entered again.
        if (auto* cues = Cues(); cues && cues->count(toTime)) {
            const uint32_t c = (*cues)[toTime];
            if (overwrote)
                (*cues)[toTime] = overwrittenColour;
            else
                cues->erase(toTime);
            (*cues)[fromTime] = c;
        }
        Changed();
    }
    int32_t fromTime;
    int32_t toTime;
    bool overwrote = false;
    uint32_t overwrittenColour = 0;
};
