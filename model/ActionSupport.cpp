/*
 * Undo actions call these helpers around an edit; where the element has no effect chain or no
 * project is current, they do nothing. Save has to run before AfterTimesChanged, whose
 * notification may overwrite effect settings. An undo puts the old times back before Restore,
 * which rebuilds key frames from the element's span.
 */
#include "model/ActionSupport.h"

#include "model/ColorChange.h"
#include "model/IldaSource.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"

namespace actions {

RenderLock::RenderLock(CTimedElement& element) : m_element(element) { m_element.LockRender(true); }

RenderLock::~RenderLock() { m_element.LockRender(false); }

CIldaSource* IldaSourceOf(CTimedElement& element)
{
    auto* animation = dynamic_cast<CAnimation*>(&element);
    return animation ? dynamic_cast<CIldaSource*>(animation->frameSource.get()) : nullptr;
}

void TellLengthChanged(CTimedElement& element)
{
    auto* chain = dynamic_cast<CEffectsElementBase*>(&element);
    if (!chain) return;
    for (const auto& effect : chain->effects)
        if (effect) effect->OnElementLengthChanged();
}

void AfterTimesChanged(CTimedElement& element, int32_t oldLength)
{
    // oldLength must be read before the edit; a move that keeps the length leaves the effects'
    // timing alone.
    if (element.Length() != oldLength) TellLengthChanged(element);
}

void StopDependentStrips(const CLayer& layer)
{
    CProject* project = g_currentProject.load();
    if (!project) return;
    for (const auto& other : project->layers) {
        if (!other || other.get() == &layer || !other->DependsOn(&layer)) continue;
        for (const auto& [start, element] : other->elements)
            if (element) element->StopThumbnailRender();
    }
}

void EffectSettings::Save(CTimedElement& element)
{
    m_saved.clear();
    auto* chain = dynamic_cast<CEffectsElementBase*>(&element);
    if (!chain) return;
    // The copy is attached to no element and only carries settings; the shared pointer keeps the
    // effect alive if it leaves the chain.
    for (const auto& effect : chain->effects)
        if (effect) m_saved.emplace_back(effect, effect->Clone(nullptr));
}

void EffectSettings::Restore()
{
    for (auto& [effect, copy] : m_saved) {
        effect->CopyFrom(*copy);
        // CopyFrom does not touch key frames, which would otherwise still show the settings being
        // undone.
        if (auto* colours = dynamic_cast<CColorChange*>(effect.get())) colours->BuildKeyFrames();
    }
    // A second Restore without a new Save changes nothing.
    m_saved.clear();
}

}  // namespace actions

namespace actions {

void Select(const std::shared_ptr<CTimedElement>& element, bool force)
{
    if (CProject* project = g_currentProject.load(); project && element)
        project->SelectElement(element->layer, element, force);
}

void MarkModified()
{
    if (CProject* project = g_currentProject.load()) project->modified = true;
}

}  // namespace actions
