// The removal of an element from its layer as an undoable action: Do takes it out, Undo puts
// it back at its start time. Recorded by CLayer::RemoveElementAt. UI thread only.
#pragma once

#include <memory>

#include "model/Action.h"

class CLayer;
class CTimedElement;

class CRemoveElementAction : public CAction {
public:
    CRemoveElementAction(std::shared_ptr<CTimedElement> element, std::shared_ptr<CLayer> layer);
    static std::unique_ptr<CRemoveElementAction> Create(std::shared_ptr<CTimedElement> element,
                                                         std::shared_ptr<CLayer> layer);

    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CLayer> layer;
    std::shared_ptr<CTimedElement> element;

private:
    // The element that Undo found at the start time and set aside; Do puts it back.
    std::shared_ptr<CTimedElement> m_displaced;
};
