// Runs what a wx test or benchmark process has queued: pending events, the given loop's native
// events and idle handlers, until nothing more arrives (bounded, so a busy window cannot hang it).
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>

inline void PumpPendingEvents(wxGUIEventLoop& loop)
{
    for (int i = 0; i < 50; ++i) {
        wxTheApp->ProcessPendingEvents();
        bool any = false;
        while (loop.Pending()) {
            loop.Dispatch();
            any = true;
        }
        wxTheApp->ProcessIdle();
        if (!any && !wxTheApp->HasPendingEvents()) break;
    }
}
