// Steps the undo actions share: the render lock as a scope, the effects told of a length
// change (with their settings kept so that an undo puts back what that reset), the strips of
// layers that draw through a changed layer stopped, and the ILDA source of an animation.
// Internal to model/. UI thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "model/Effect.h"

class CIldaSource;
class CLayer;
class CProject;
class CTimedElement;

namespace actions {

// Holds the element's render lock (a running strip rendering cancelled) for the scope.
class RenderLock {
public:
    explicit RenderLock(CTimedElement& element);
    ~RenderLock();
    RenderLock(const RenderLock&) = delete;
    RenderLock& operator=(const RenderLock&) = delete;

private:
    CTimedElement& m_element;
};

// The animation's ILDA source, or null.
CIldaSource* IldaSourceOf(CTimedElement& element);

// Every effect of the element's chain is told that its length changed.
void TellLengthChanged(CTimedElement& element);

// Stops the strip rendering of every element of the layers that draw through layer (directly
// or through their sources): their workers read layer's elements, which are about to change.
void StopDependentStrips(const CLayer& layer);

// The parameters of an element's effects as they were, put back by Restore (the effects found
// by identity; key frames rebuilt).
class EffectSettings {
public:
    void Save(CTimedElement& element);
    void Restore();
    bool empty() const { return m_saved.empty(); }

private:
    std::vector<std::pair<std::shared_ptr<CEffect>, std::unique_ptr<CEffect>>> m_saved;
};

// A length-changing edit's finish: the effects told when the length changed.
void AfterTimesChanged(CTimedElement& element, int32_t oldLength);

}  // namespace actions

namespace actions {

// CProject::SelectElement (the element's layer, element, force) on the current project.
void Select(const std::shared_ptr<CTimedElement>& element, bool force);
// The current project marked modified.
void MarkModified();

}  // namespace actions
