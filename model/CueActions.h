// The undoable edits of the project's cues (time in ms -> colour 0x00BBGGRR): inserting one,
// deleting one, deleting all and moving one to another time. Each repaints the timeline and
// marks the project modified. UI thread only, never while playing.
#pragma once

#include <cstdint>
#include <map>

#include "model/Action.h"

class ITimelineView;

class CInsertCueAction : public CAction {
public:
    CInsertCueAction(int32_t time, uint32_t colour, ITimelineView* timeline);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    int32_t time;
    uint32_t colour;
    ITimelineView* timeline;  // not owned; may be null

private:
    bool m_replaced = false;  // a cue stood at time already
    uint32_t m_replacedColour = 0;
};

class CDeleteCueAction : public CAction {
public:
    CDeleteCueAction(int32_t time, ITimelineView* timeline);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    int32_t time;
    uint32_t colour = 0;  // of the deleted cue, once applied
    ITimelineView* timeline;

private:
    bool m_deleted = false;  // a cue stood at time
};

class CDeleteAllCuesAction : public CAction {
public:
    explicit CDeleteAllCuesAction(ITimelineView* timeline);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    ITimelineView* timeline;
    std::map<int32_t, uint32_t> savedCues;
};

class CMoveCueAction : public CAction {
public:
    CMoveCueAction(int32_t fromTime, int32_t toTime, ITimelineView* timeline);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    int32_t fromTime;
    int32_t toTime;
    bool overwrote = false;
    uint32_t overwrittenColour = 0;
    ITimelineView* timeline;

private:
    bool m_moved = false;  // a cue stood at fromTime
};
