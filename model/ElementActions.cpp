/*
 * Adds, moves and retimes elements in a layer's elements map, whose key is the start time, and
 * reverses these edits. A Do notes in the action's fields what it overwrites and Undo writes it
 * back, so an Undo belongs after its own Do. Times and repeat counts change under the element's
 * RenderLock, the map key together with the start time. The ILDA use counts follow elements into
 * and out of the map.
 */
#include "model/ElementActions.h"

#include <algorithm>
#include <cmath>

#include "model/IldaSource.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"

using actions::RenderLock;

namespace {

// Two int32 times can add up to more than an int32 holds: 2147483000 + 1000 becomes 2147483647
// instead of wrapping to a negative time.
int32_t ClampTime(int64_t t) { return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); }

// Takes the element that stands under key in layer out of the project's view of it: it is kept
// by the caller and no longer counted as a user of its ILDA file.
void SetAside(CProject& project, CTimedElement& displaced)
{
    project.ReleaseIldaUse(displaced);
    RenderLock lock(displaced);
    displaced.layer = nullptr;
}

// Puts an element set aside back under key.
void PutBack(CProject& project, CLayer& layer, int32_t key, const std::shared_ptr<CTimedElement>& displaced)
{
    {
        RenderLock lock(*displaced);
        layer.elements[key] = displaced;
        displaced->layer = &layer;
    }
    project.AddIldaUse(*displaced);
    displaced->InvalidateThumbnail();
}

// The repeat count of a FrameBased source whose element a Ctrl drop cut: the most whole passes
// of its range (fewer than before) that end, snapped to the frame grid, by the element's end; 0
// (a free length) when not even one pass fits. The end the drop set stays.
int32_t RepeatThatFits(const CIldaSource& source, const CTimedElement& element, int32_t saved)
{
    const double pass = static_cast<double>(source.GetFrameCount()) * static_cast<double>(g_framePeriodMs.load());
    // The negated test refuses a NaN pass too; with saved at 1 the only smaller count is 0.
    if (!(pass > 0.0) || saved <= 1) return 0;
    const double room = static_cast<double>(int64_t(element.endTime) - element.startTime);
    // With 5000 ms of room, a pass of 1200 and saved 10, floor(4.17) gives 4. Clamping before the
    // cast keeps a huge or negative quotient within int32.
    auto r = static_cast<int32_t>(std::clamp(std::floor(room / pass), 0.0, static_cast<double>(saved - 1)));
    // Where n passes end on the grid. Snapping can carry that end past element.endTime although
    // the passes themselves fit, so the loop below drops passes until it does not. The 4e9 cap
    // keeps the cast to int64 in range.
    const auto endOf = [&](int32_t n) {
        const double length = std::trunc(pass * n);
        return SnapToFrame(ClampTime(int64_t(element.startTime) + static_cast<int64_t>(std::min(length, 4e9))));
    };
    while (r > 0 && endOf(r) > element.endTime) --r;
    return r;
}

}  // namespace

// ---- CAddElementAction ---------------------------------------------------------------------

CAddElementAction::CAddElementAction(int32_t t, int32_t keys, std::shared_ptr<CTimedElement> e, std::shared_ptr<CLayer> l)
    : placement(keys), time(t), layer(std::move(l)), element(std::move(e)),
      oldStartTime(element ? element->startTime : 0), oldEndTime(element ? element->endTime : 0)
{
}

std::unique_ptr<CAddElementAction> CAddElementAction::Create(std::shared_ptr<CTimedElement> element,
                                                             std::shared_ptr<CLayer> layer, int32_t time, int32_t placement)
{
    return std::make_unique<CAddElementAction>(time, placement, std::move(element), std::move(layer));
}

// Dropping a 3000 ms element at 1000 when the next one starts at 2500 gives an end of 4000 without
// a key and 2500 with Shift, Ctrl or Alt; if the next starts at 6000, Shift and Ctrl keep 4000 and
// Alt stretches to 6000.
void CAddElementAction::Do(bool quiet)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer || !element) return;
    actions::StopDependentStrips(*layer);
    const int32_t newEnd = ClampTime(int64_t(time) + element->Length());
    const auto next = layer->GetElementAfter(time);
    const int32_t limit = next ? next->startTime : project->duration;
    int32_t end = newEnd;
    if (placement == kPlaceShift || placement == kPlaceCtrl)
        end = std::min(limit, newEnd);
    else if (placement == kPlaceAlt)
        end = limit;

    {
        RenderLock lock(*element);
        const int32_t oldLength = element->Length();
        element->startTime = time;
        if (end - int64_t(time) != oldLength) m_effects.Save(*element);
        element->endTime = end;
        if (placement == kPlaceCtrl) {
            CIldaSource* source = actions::IldaSourceOf(*element);
            if (source && source->animationMode == AnimationMode::FrameBased && source->repeatValue > 0) {
                savedRepeat = source->repeatValue;
                m_repeatSaved = true;
                // The old count was noted above even if the end is not cut; it is lowered only
                // when the drop shortens the element.
                if (end < newEnd) source->repeatValue = RepeatThatFits(*source, *element, savedRepeat);
            }
        }
        actions::AfterTimesChanged(*element, oldLength);
        element->layer = layer.get();
    }

    if (placement == kPlaceCtrl) {
        // An element starting exactly at time is displaced below, not cut to nothing.
        auto covering = layer->GetElementAt(time);
        if (covering && covering != element && covering->startTime < time) {
            cutElement = covering;
            {
                RenderLock lock(*cutElement);
                cutElementEnd = cutElement->endTime;
                m_cutEffects.Save(*cutElement);
                cutElement->endTime = time;
                actions::TellLengthChanged(*cutElement);
            }
            cutElement->InvalidateThumbnail();
        }
    }

    // Indexing makes an empty slot when the key is unused. Another element found there moves to
    // m_displaced before the slot is overwritten, which keeps it alive for Undo.
    auto& slot = layer->elements[time];
    if (slot && slot != element) {
        m_displaced = std::move(slot);
        SetAside(*project, *m_displaced);
    }
    slot = element;
    project->AddIldaUse(*element);
    // Also when the times did not change: taking the lock cancelled any rendering in progress.
    element->InvalidateThumbnail();
    if (!quiet) layer->SelectElement(element, false);
    project->modified = true;
}

// Takes the element out before putting the displaced one back, because both are stored under time.
void CAddElementAction::Undo(bool quiet)
{
    CProject* project = g_currentProject.load();
    if (!project || !layer || !element) return;
    if (project->clipboardElement == element.get()) project->clipboardElement = nullptr;
    actions::StopDependentStrips(*layer);
    bool lengthChanged = false;
    {
        RenderLock lock(*element);
        const auto it = layer->elements.find(element->startTime);
        // Another element under that key is left alone, and the ILDA use is released only if this
        // element was really in the map.
        if (it != layer->elements.end() && it->second == element) {
            layer->elements.erase(it);
            project->ReleaseIldaUse(*element);
        }
        element->layer = nullptr;
        // Must be worked out before the old times are written back, or the two lengths would be
        // equal.
        lengthChanged = int64_t(oldEndTime) - oldStartTime != element->Length();
        element->startTime = oldStartTime;
        element->endTime = oldEndTime;
        if (lengthChanged) actions::TellLengthChanged(*element);
        m_effects.Restore();
        if (CIldaSource* source = actions::IldaSourceOf(*element); source && m_repeatSaved) source->repeatValue = savedRepeat;
        m_repeatSaved = false;
    }
    if (lengthChanged) element->InvalidateThumbnail();
    if (m_displaced) {
        PutBack(*project, *layer, time, m_displaced);
        m_displaced.reset();
    }
    if (cutElement) {
        {
            RenderLock lock(*cutElement);
            cutElement->endTime = cutElementEnd;
            actions::TellLengthChanged(*cutElement);
            m_cutEffects.Restore();
        }
        cutElement->InvalidateThumbnail();
    }
    if (!quiet) layer->SelectElement(nullptr, false);
    project->modified = true;
}

// ---- CMoveElementAction --------------------------------------------------------------------

CMoveElementAction::CMoveElementAction(int32_t time, int32_t placement, std::shared_ptr<CTimedElement> element,
                                       std::shared_ptr<CLayer> newLayer)
{
    // element->layer is a plain pointer while the removal takes a shared one, so the project's
    // layers are searched for it. Without a match the move is only an add. This has to precede the
    // std::move of element below.
    if (CProject* project = g_currentProject.load(); project && element && element->layer) {
        for (const auto& layer : project->layers)
            if (layer.get() == element->layer) removeAction = CRemoveElementAction::Create(element, layer);
    }
    addAction = std::make_unique<CAddElementAction>(time, placement, std::move(element), std::move(newLayer));
}

// The removal goes first because the add overwrites startTime, the key the element is stored
// under.
void CMoveElementAction::Do(bool quiet)
{
    if (removeAction) removeAction->Do(true);
    addAction->Do(quiet);
}

// The add is undone first, so that the element has its old times again when the removal's undo
// runs.
void CMoveElementAction::Undo(bool quiet)
{
    addAction->Undo(true);
    if (removeAction) removeAction->Undo(quiet);
}

// ---- CChangeStartEndTimeAction -------------------------------------------------------------

CChangeStartEndTimeAction::CChangeStartEndTimeAction(std::shared_ptr<CTimedElement> e, int32_t target, bool start)
    : targetTime(target), formerTime(e ? (start ? e->startTime : e->endTime) : 0), isStart(start), element(std::move(e))
{
}

void CChangeStartEndTimeAction::Do(bool) { Apply(targetTime, formerTime, true); }

void CChangeStartEndTimeAction::Undo(bool) { Apply(formerTime, targetTime, false); }

// Serves both directions with the two times swapped: moving a start from 1000 to 1500 runs
// Apply(1500, 1000, true), and its undo Apply(1000, 1500, false). For a start, replaced is the key
// the element is expected under on entry.
void CChangeStartEndTimeAction::Apply(int32_t value, int32_t replaced, bool forward)
{
    CProject* project = g_currentProject.load();
    if (!project || !element) return;
    CLayer* owner = element->layer;
    if (owner && isStart) actions::StopDependentStrips(*owner);
    std::shared_ptr<CTimedElement> restored;
    {
        RenderLock lock(*element);
        if (CIldaSource* source = actions::IldaSourceOf(*element)) {
            // A repeat count would tie the length to whole passes, so it becomes 0 (a free length)
            // until the undo.
            if (forward && source->animationMode == AnimationMode::FrameBased) {
                savedRepeat = source->repeatValue;
                source->repeatValue = 0;
                m_repeatSaved = true;
            } else if (!forward && m_repeatSaved) {
                source->repeatValue = savedRepeat;
                m_repeatSaved = false;
            }
        }
        if (forward) m_effects.Save(*element);
        if (isStart) {
            if (owner) {
                const auto it = owner->elements.find(replaced);
                if (it != owner->elements.end() && it->second == element) owner->elements.erase(it);
                // Taken out of m_displaced first, since the slot code below may fill m_displaced
                // again.
                if (!forward && m_displaced) {
                    restored = std::move(m_displaced);
                    m_displaced.reset();
                }
            }
            element->startTime = value;
            if (owner) {
                auto& slot = owner->elements[value];
                if (slot && slot != element) {
                    m_displaced = std::move(slot);
                    SetAside(*project, *m_displaced);
                }
                slot = element;
            }
        } else {
            element->endTime = value;
        }
        actions::TellLengthChanged(*element);
        if (!forward) m_effects.Restore();
    }
    // The element has left the key replaced by now, so the displaced one can return to it.
    // restored is set only when there is an owner.
    if (restored) PutBack(*project, *owner, replaced, restored);
    element->InvalidateThumbnail();
    if (element->layer) element->layer->SelectElement(element, true);
    project->modified = true;
}
