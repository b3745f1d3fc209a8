// The undoable edits of a layer's elements: adding one at a time (with the drop's placement),
// moving one to a time on a layer, and changing its start or end time. Removal is
// CRemoveElementAction. An element put on the start time of another element displaces it: the
// action keeps the displaced element and its undo puts it back. Times in ms. UI thread only,
// never while the project plays.
#pragma once

#include <cstdint>
#include <memory>

#include "model/Action.h"
#include "model/ActionSupport.h"
#include "model/RemoveElementAction.h"

class CLayer;
class CTimedElement;

// The modifier keys of a drop; any other value (no key, or several) keeps the element's length.
enum ElementPlacement : int32_t {
    kPlaceShift = 4,  // the end is cut at the next element's start
    kPlaceCtrl = 8,   // as Shift, and the element covering the drop time is cut to end there
    kPlaceAlt = 32,   // the end becomes the next element's start, or the project's end
};

class CAddElementAction : public CAction {
public:
    CAddElementAction(int32_t time, int32_t placement, std::shared_ptr<CTimedElement> element,
                      std::shared_ptr<CLayer> layer);
    static std::unique_ptr<CAddElementAction> Create(std::shared_ptr<CTimedElement> element,
                                                     std::shared_ptr<CLayer> layer, int32_t time, int32_t placement);

    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    int32_t placement;
    int32_t time;
    std::shared_ptr<CLayer> layer;
    std::shared_ptr<CTimedElement> element;
    int32_t oldStartTime;
    int32_t oldEndTime;
    std::shared_ptr<CTimedElement> cutElement;  // shortened by a Ctrl drop
    int32_t savedRepeat = 0;
    int32_t cutElementEnd = 0;

private:
    std::shared_ptr<CTimedElement> m_displaced;  // was stored under time
    bool m_repeatSaved = false;                  // a Ctrl drop changed the source's repeat
    actions::EffectSettings m_effects;
    actions::EffectSettings m_cutEffects;
};

class CMoveElementAction : public CAction {
public:
    // The element leaves its current layer (none when it has none) and is added to newLayer.
    CMoveElementAction(int32_t time, int32_t placement, std::shared_ptr<CTimedElement> element,
                       std::shared_ptr<CLayer> newLayer);

    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::unique_ptr<CAddElementAction> addAction;
    std::unique_ptr<CRemoveElementAction> removeAction;
};

class CChangeStartEndTimeAction : public CAction {
public:
    CChangeStartEndTimeAction(std::shared_ptr<CTimedElement> element, int32_t targetTime, bool isStart);

    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    int32_t targetTime;
    int32_t formerTime;
    int32_t savedRepeat = 0;
    bool isStart;
    std::shared_ptr<CTimedElement> element;

private:
    void Apply(int32_t value, int32_t replaced, bool forward);

    std::shared_ptr<CTimedElement> m_displaced;  // was stored under targetTime
    bool m_repeatSaved = false;
    actions::EffectSettings m_effects;
};
