// The undoable edits of an element's effect chain: adding an effect at its end, changing one's
// parameters, deleting the selected one and moving the selected one up or down. The effects
// list of the configuration window (IEffectsListView) follows each change; an undo finds its
// effect by identity in its own element's chain and then shows that element's list again with
// the effect's neighbour (or itself) selected. UI thread only, never while playing.
#pragma once

#include <cstdint>
#include <memory>

#include "model/Action.h"

class CEffect;
class CEffectsElementBase;
class IEffectsListView;

class CAddEffectAction : public CAction {
public:
    // Applied when built, quietly.
    CAddEffectAction(std::shared_ptr<CEffect> effect, std::shared_ptr<CEffectsElementBase> element,
                     IEffectsListView* effectsList);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CEffect> effect;
    std::shared_ptr<CEffectsElementBase> element;
    IEffectsListView* effectsList;  // not owned; may be null
    int32_t row = -1;               // the list row it got
};

class CChangeEffectAction : public CAction {
public:
    // Applied when built, without selecting. An effect that is not in the element's chain makes
    // an action that changes nothing.
    CChangeEffectAction(std::shared_ptr<CEffectsElementBase> element, CEffect* effect, std::unique_ptr<CEffect> newSettings);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CEffect> effect;  // the chain's
    std::unique_ptr<CEffect> oldSettings;
    std::unique_ptr<CEffect> newSettings;
    std::shared_ptr<CEffectsElementBase> element;

private:
    void Apply(const CEffect& settings);
};

class CDeleteEffectAction : public CAction {
public:
    // Not applied when built: the builder applies it once with Do.
    CDeleteEffectAction(std::shared_ptr<CEffectsElementBase> element, IEffectsListView* effectsList);
    // Deletes the effect of the list's selected row; nothing without a selected effect row.
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    std::shared_ptr<CEffect> effect;  // once applied
    std::shared_ptr<CEffectsElementBase> element;
    IEffectsListView* effectsList;
    int32_t row = -1;
    int32_t chainIndex = -1;
};

class CMoveEffectAction : public CAction {
public:
    // Applied when built: the effect of the list's selected row moves one place (up: towards
    // the chain's start); nothing at the chain's end or without a selected effect row.
    CMoveEffectAction(std::shared_ptr<CEffectsElementBase> element, bool up, IEffectsListView* effectsList);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    bool up;
    int32_t row = -1;
    std::shared_ptr<CEffectsElementBase> element;
    IEffectsListView* effectsList;

private:
    std::shared_ptr<CEffect> m_moved;  // the effect moved, once applied
};
