// One undoable edit of the current project. The editor builds an action, applies it once and
// hands it to CProject::PushAction, which owns it from then on; Undo reverts it while every
// later action has been undone. UI thread only, never while the project plays.
#pragma once

class CAction {
public:
    virtual ~CAction() = default;
    // quiet false also makes the edited element the timeline's selection.
    virtual void Do(bool quiet) = 0;
    virtual void Undo(bool quiet) = 0;

protected:
    CAction() = default;
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;
};
