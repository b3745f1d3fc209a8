/*
 * Applies and reverts edits of an element's effect chain. An edit finds its effect by address,
 * changes the chain or the settings under a RenderLock, and after releasing it updates the list
 * where rows change, then the thumbnail and the modified mark. List rows and chain positions are
 * kept apart, because a list can also hold rows that are not effects. The actions share ownership
 * of their effect, so one taken out of the chain stays alive for undo and redo.
 */
#include "model/EffectActions.h"

#include <algorithm>

#include "model/ActionSupport.h"
#include "model/ColorChange.h"
#include "model/EffectsListView.h"
#include "model/TimedElement.h"

using actions::RenderLock;

namespace {

// The position of effect in element's chain, or -1.
int32_t IndexOf(const CEffectsElementBase& element, const CEffect* effect)
{
    // Without this a null effect would match an empty entry of the chain.
    if (!effect) return -1;
    const auto it = std::find_if(element.effects.begin(), element.effects.end(),
                                 [&](const std::shared_ptr<CEffect>& e) { return e.get() == effect; });
    return it == element.effects.end() ? -1 : static_cast<int32_t>(it - element.effects.begin());
}

// The effect of the list's selected row when it is one of element's, with its chain position.
std::shared_ptr<CEffect> SelectedEffect(const CEffectsElementBase& element, IEffectsListView* list, int32_t& row,
                                        int32_t& index)
{
    row = list ? list->FirstSelectedRow() : -1;
    // A row whose data is not an effect fails the cast, and IndexOf turns the null into -1.
    index = row < 0 ? -1 : IndexOf(element, dynamic_cast<CEffect*>(list->RowData(row)));
    // The returned share keeps the effect alive after the caller erases it from the chain.
    return index < 0 ? nullptr : element.effects[static_cast<size_t>(index)];
}

// What a list shows selected after the effect at index left it: the row above.
const CConfigurable* RowAbove(const CEffectsElementBase& element, int32_t index)
{
    // index is the position before the removal, and erasing leaves the entries below it in place:
    // after removing 2, the row above is still 1. For position 0 an animation falls back to its
    // frame source, other elements to no selection.
    if (index > 0 && static_cast<size_t>(index - 1) < element.effects.size()) return element.effects[static_cast<size_t>(index - 1)].get();
    const auto* animation = dynamic_cast<const CAnimation*>(&element);
    return animation ? animation->frameSource.get() : nullptr;
}

void Redraw(CEffectsElementBase& element)
{
    element.InvalidateThumbnail();
    actions::MarkModified();
}

}  // namespace

// ---- CAddEffectAction ----------------------------------------------------------------------

CAddEffectAction::CAddEffectAction(std::shared_ptr<CEffect> e, std::shared_ptr<CEffectsElementBase> el, IEffectsListView* list)
    : effect(std::move(e)), element(std::move(el)), effectsList(list)
{
    Do(true);
}

void CAddEffectAction::Do(bool quiet)
{
    if (!effect || !element) return;
    {
        // The lock covers just the chain and Attach; the list and the selection are updated after
        // its release.
        RenderLock lock(*element);
        element->AddEffect(effect);
        effect->Attach(element.get());
    }
    if (effectsList) {
        // The row carries a plain pointer, which SelectedEffect later looks up in the chain.
        row = effectsList->AppendRow(effect->GetName(), effect->GetImageIndex(), effect.get());
        effectsList->SelectRow(row);
    }
    Redraw(*element);
    if (!quiet) actions::Select(element, false);
}

void CAddEffectAction::Undo(bool)
{
    if (!effect || !element) return;
    const int32_t index = IndexOf(*element, effect.get());
    if (index < 0) return;
    {
        RenderLock lock(*element);
        element->effects.erase(element->effects.begin() + index);
    }
    if (effectsList) effectsList->ShowElement(*element, RowAbove(*element, index));
    Redraw(*element);
    actions::Select(element, false);
}

// ---- CChangeEffectAction -------------------------------------------------------------------

CChangeEffectAction::CChangeEffectAction(std::shared_ptr<CEffectsElementBase> el, CEffect* target,
                                         std::unique_ptr<CEffect> settings)
    : newSettings(std::move(settings)), element(std::move(el))
{
    // Each early return leaves effect null, which turns Do and Undo into no-ops.
    if (!element || !newSettings) return;
    const int32_t index = IndexOf(*element, target);
    if (index < 0) return;
    effect = element->effects[static_cast<size_t>(index)];
    // The copy must be made before Apply overwrites the settings, or Undo would have nothing to go
    // back to. It belongs to no element, hence the null.
    oldSettings = effect->Clone(nullptr);
    Apply(*newSettings);
}

void CChangeEffectAction::Apply(const CEffect& settings)
{
    {
        RenderLock lock(*element);
        // Copying into the existing object keeps its address, so the chain and the list's row data
        // still point to it.
        effect->CopyFrom(settings);
        // Key frames are rebuilt from the settings just copied, under the same lock, so the two
        // change together.
        if (auto* colours = dynamic_cast<CColorChange*>(effect.get())) colours->BuildKeyFrames();
    }
    Redraw(*element);
}

void CChangeEffectAction::Do(bool quiet)
{
    if (!effect || !newSettings) return;
    Apply(*newSettings);
    if (!quiet) actions::Select(element, false);
}

void CChangeEffectAction::Undo(bool)
{
    if (!effect || !oldSettings) return;
    Apply(*oldSettings);
    actions::Select(element, true);
}

// ---- CDeleteEffectAction -------------------------------------------------------------------

CDeleteEffectAction::CDeleteEffectAction(std::shared_ptr<CEffectsElementBase> el, IEffectsListView* list)
    : element(std::move(el)), effectsList(list)
{
}

void CDeleteEffectAction::Do(bool quiet)
{
    if (!element) return;
    int32_t selectedRow = -1;
    int32_t index = -1;
    auto selected = SelectedEffect(*element, effectsList, selectedRow, index);
    if (!selected) return;
    effect = std::move(selected);
    row = selectedRow;
    chainIndex = index;
    {
        RenderLock lock(*element);
        element->effects.erase(element->effects.begin() + chainIndex);
    }
    // The list can't be null here: without one SelectedEffect finds nothing and Do has returned.
    effectsList->DeleteRow(row);
    // The row above; deleting the first row selects the new first row, never "all rows".
    if (effectsList->RowCount() > 0) effectsList->SelectRow(std::max(row - 1, 0));
    Redraw(*element);
    if (!quiet) actions::Select(element, false);
}

void CDeleteEffectAction::Undo(bool)
{
    // An effect already back in the chain is not inserted a second time.
    if (!element || !effect || IndexOf(*element, effect.get()) >= 0) return;
    {
        RenderLock lock(*element);
        // The chain may be shorter than when the effect was deleted: position 4 in a chain of 2
        // becomes 2, the end.
        const size_t at = std::min(static_cast<size_t>(std::max(chainIndex, 0)), element->effects.size());
        element->effects.insert(element->effects.begin() + static_cast<std::ptrdiff_t>(at), effect);
        effect->Attach(element.get());
    }
    if (effectsList) effectsList->ShowElement(*element, effect.get());
    Redraw(*element);
    actions::Select(element, false);
}

// ---- CMoveEffectAction ---------------------------------------------------------------------

CMoveEffectAction::CMoveEffectAction(std::shared_ptr<CEffectsElementBase> el, bool towardsStart, IEffectsListView* list)
    : up(towardsStart), element(std::move(el)), effectsList(list)
{
    Do(true);
}

void CMoveEffectAction::Do(bool)
{
    if (!element) return;
    int32_t selectedRow = -1;
    int32_t index = -1;
    auto selected = SelectedEffect(*element, effectsList, selectedRow, index);
    const int32_t d = up ? -1 : 1;
    // Stops at either end: in a chain of 3, moving position 2 down would give 3, and moving 0 up
    // would give -1.
    if (!selected || index + d < 0 || index + d >= static_cast<int32_t>(element->effects.size())) return;
    {
        RenderLock lock(*element);
        std::swap(element->effects[static_cast<size_t>(index)], element->effects[static_cast<size_t>(index + d)]);
    }
    // The row is taken out and put back one place on. With rows A, B, C, moving B down deletes row
    // 1 and inserts at 2, giving A, C, B.
    effectsList->DeleteRow(selectedRow);
    row = selectedRow + d;
    effectsList->InsertRow(row, selected->GetName(), selected->GetImageIndex(), selected.get());
    effectsList->SelectRow(row);
    // Must follow the last use of selected, which the move leaves empty.
    m_moved = std::move(selected);
    Redraw(*element);
    actions::Select(element, false);
}

void CMoveEffectAction::Undo(bool)
{
    if (!element || !m_moved) return;
    const int32_t index = IndexOf(*element, m_moved.get());
    // One step against the original direction, from where the effect is now: moved up from 2 to 1,
    // it goes back to 2.
    const int32_t back = index + (up ? 1 : -1);
    if (index < 0 || back < 0 || back >= static_cast<int32_t>(element->effects.size())) return;
    {
        RenderLock lock(*element);
        std::swap(element->effects[static_cast<size_t>(index)], element->effects[static_cast<size_t>(back)]);
    }
    if (effectsList) effectsList->ShowElement(*element, m_moved.get());
    Redraw(*element);
    actions::Select(element, false);
    // A second Undo then does nothing until Do has moved an effect again.
    m_moved.reset();
}
