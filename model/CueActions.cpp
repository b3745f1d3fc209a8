/*
 * Edits the cue map of the current project and keeps in each action what its undo needs. Do
 * records the state it is about to overwrite, then writes; Undo relies on that record and on the
 * map being as Do left it. The project is looked up anew at every call, and without one the call
 * returns before anything is recorded, marked or repainted.
 */
#include "model/CueActions.h"

#include "model/Project.h"
#include "model/TimelineView.h"

namespace {

// The current project's cues, or null.
std::map<int32_t, uint32_t>* Cues()
{
    CProject* project = g_currentProject.load();
    return project ? &project->cueTimes : nullptr;
}

// Runs also when the edit found nothing to change, so deleting at an empty time still marks the
// project modified.
void Changed(ITimelineView* timeline)
{
    if (CProject* project = g_currentProject.load()) project->modified = true;
    if (timeline) timeline->RepaintAll();
}

}  // namespace

CInsertCueAction::CInsertCueAction(int32_t t, uint32_t c, ITimelineView* view) : time(t), colour(c), timeline(view) {}

void CInsertCueAction::Do(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    // The look-up has to come before the write, which would otherwise hide whether a cue stood
    // here and what colour it had.
    const auto it = cues->find(time);
    m_replaced = it != cues->end();
    if (m_replaced) m_replacedColour = it->second;
    (*cues)[time] = colour;
    Changed(timeline);
}

void CInsertCueAction::Undo(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    // A cue inserted over another gives the other one back.
    if (m_replaced)
        (*cues)[time] = m_replacedColour;
    else
        cues->erase(time);
    Changed(timeline);
}

CDeleteCueAction::CDeleteCueAction(int32_t t, ITimelineView* view) : time(t), timeline(view) {}

void CDeleteCueAction::Do(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    const auto it = cues->find(time);
    m_deleted = it != cues->end();
    if (m_deleted) {
        // The colour is copied out first because erasing invalidates the iterator.
        colour = it->second;
        cues->erase(it);
    }
    Changed(timeline);
}

void CDeleteCueAction::Undo(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    // Deleting a time without a cue changed nothing, and its undo makes no cue either.
    if (m_deleted) (*cues)[time] = colour;
    Changed(timeline);
}

CDeleteAllCuesAction::CDeleteAllCuesAction(ITimelineView* view) : timeline(view) {}

void CDeleteAllCuesAction::Do(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    // Saved by copy at each Do, so a redo after other edits restores the cues of that moment. Undo
    // replaces the whole map with the copy.
    savedCues = *cues;
    cues->clear();
    Changed(timeline);
}

void CDeleteAllCuesAction::Undo(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    *cues = savedCues;
    Changed(timeline);
}

CMoveCueAction::CMoveCueAction(int32_t from, int32_t to, ITimelineView* view) : fromTime(from), toTime(to), timeline(view) {}

void CMoveCueAction::Do(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    const auto from = cues->find(fromTime);
    // A missing cue or a move onto its own time counts as no move. Undo checks this flag first,
    // since overwrote is set only by a real move.
    m_moved = from != cues->end() && fromTime != toTime;
    if (m_moved) {
        const uint32_t c = from->second;
        const auto to = cues->find(toTime);
        // With cues A at 1000 and B at 2000, moving 1000 to 2000 saves B's colour and leaves A's
        // at 2000; undo puts A back at 1000 and B at 2000.
        overwrote = to != cues->end();
        if (overwrote) overwrittenColour = to->second;
        cues->erase(from);
        (*cues)[toTime] = c;
    }
    Changed(timeline);
}

void CMoveCueAction::Undo(bool)
{
    auto* cues = Cues();
    if (!cues) return;
    // The moved colour is taken from the map at toTime, so it must be copied back before that
    // place is restored or erased.
    if (m_moved) {
        (*cues)[fromTime] = (*cues)[toTime];
        if (overwrote)
            (*cues)[toTime] = overwrittenColour;
        else
            cues->erase(toTime);
    }
    Changed(timeline);
}
