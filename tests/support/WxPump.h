// Runs what a wx test or benchmark process has queued: pending events, the given loop's native
// events and idle handlers, until nothing more arrives (bounded, so a busy window cannot hang it).
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>
#include <functional>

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

// Pumps loop until done() holds (true) or limit passes (false); done is checked after every
// round, so a state that lasts only a while is seen. With nothing to run, it waits for the next
// native event (a worker's queued event wakes the loop) and looks again at least every 50 ms for
// states that no event announces.
inline bool PumpLoopUntil(wxGUIEventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        const bool busy = PumpOneRound(loop);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        if (!busy) loop.DispatchTimeout(50);
    }
}
