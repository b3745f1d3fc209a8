/*
 * Takes one element out of its layer and puts it back, keeping the layer's map by start time, the
 * element's back pointer and the project's ILDA use counts in step. Both directions act on the
 * current project and do nothing without one. An element found in the way by Undo waits in
 * m_displaced until the next Do returns it.
 */
#include "model/RemoveElementAction.h"

#include "model/ActionSupport.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"

using actions::RenderLock;

CRemoveElementAction::CRemoveElementAction(std::shared_ptr<CTimedElement> e, std::shared_ptr<CLayer> l)
    : layer(std::move(l)), element(std::move(e))
{
}

std::unique_ptr<CRemoveElementAction> CRemoveElementAction::Create(std::shared_ptr<CTimedElement> element,
                                                                   std::shared_ptr<CLayer> layer)
{
    return std::make_unique<CRemoveElementAction>(std::move(element), std::move(layer));
}

void CRemoveElementAction::Do(bool quiet)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer || !element) return;
    // The clipboard pointer owns nothing, so it is dropped before the element leaves the layer.
    if (project->clipboardElement == element.get()) project->clipboardElement = nullptr;
    actions::StopDependentStrips(*layer);
    {
        RenderLock lock(*element);
        const auto it = layer->elements.find(element->startTime);
        // The start time may now belong to another element; then the entry and the use count stay
        // as they are.
        if (it != layer->elements.end() && it->second == element) {
            layer->elements.erase(it);
            project->ReleaseIldaUse(*element);
        }
        element->layer = nullptr;
    }
    // Empty on a first Do. If Undo set aside a newer element at 5000 ms, Do frees 5000 and puts
    // that one back.
    if (m_displaced) {
        {
            RenderLock lock(*m_displaced);
            m_displaced->layer = layer.get();
            layer->elements[m_displaced->startTime] = m_displaced;
        }
        project->AddIldaUse(*m_displaced);
        m_displaced->InvalidateThumbnail();
        m_displaced.reset();
    }
    if (!quiet) layer->SelectElement(nullptr, false);
    project->modified = true;
}

void CRemoveElementAction::Undo(bool quiet)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer || !element) return;
    actions::StopDependentStrips(*layer);
    {
        RenderLock lock(*element);
        // operator[] makes an empty slot when the time is free, hence the null test below.
        auto& slot = layer->elements[element->startTime];
        // Another element at the same start is kept aside, not lost.
        if (slot && slot != element) {
            m_displaced = std::move(slot);
            project->ReleaseIldaUse(*m_displaced);
            RenderLock other(*m_displaced);
            m_displaced->layer = nullptr;
        }
        slot = element;
        element->layer = layer.get();
    }
    project->AddIldaUse(*element);
    // Removing it cancelled any rendering in progress.
    element->InvalidateThumbnail();
    if (!quiet) layer->SelectElement(element, true);
    project->modified = true;
}
