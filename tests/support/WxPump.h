// Runs what a wx test or benchmark process has queued: pending events, the given loop's native
// events and idle handlers, until nothing more arrives (bounded, so a busy window cannot hang it).
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>

// One round: the pending events, the native events waiting now and the idle handlers; true when
// anything was there to run or more is pending.
inline bool PumpOneRound(wxGUIEventLoop& loop)
{
    wxTheApp->ProcessPendingEvents();
    bool any = false;
    while (loop.Pending()) {
        loop.Dispatch();
        any = true;
    }
    wxTheApp->ProcessIdle();
    return any || wxTheApp->HasPendingEvents();
}

inline void PumpPendingEvents(wxGUIEventLoop& loop)
{
    for (int i = 0; i < 50; ++i)
        if (!PumpOneRound(loop)) break;
}
