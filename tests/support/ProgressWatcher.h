// What the window's thread does while long work runs on a worker behind one of the program's
// progress windows, looked at from a timer every 20 ms (a timer runs in whatever event loop the
// thread is in). Clicks go through the display: link tests/timeline/XTestPointer.cpp, and mark
// the test SERIAL. UI thread only.
#pragma once

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <utility>

#include "tests/timeline/XTestPointer.h"

// While busy() holds, each tick asks owner to paint, clicks poke (when given) once before the
// progress window (a Dialog, found by Dialog::kName) shows and once while it shows, and once it
// shows, reads its gauge and hands both to act.
template <class Dialog>
class ProgressWatcher {
public:
    using Act = std::function<void(Dialog& progress, int gauge)>;

    ProgressWatcher(std::function<bool()> busy, wxWindow& owner, wxWindow* poke, Act act)
        : m_busy(std::move(busy)), m_owner(owner), m_poke(poke), m_act(std::move(act))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_owner.Bind(wxEVT_PAINT, &ProgressWatcher::OnPaint, this);
    }
    ~ProgressWatcher()
    {
        m_timer.Stop();
        m_owner.Unbind(wxEVT_PAINT, &ProgressWatcher::OnPaint, this);
    }
    ProgressWatcher(const ProgressWatcher&) = delete;
    ProgressWatcher& operator=(const ProgressWatcher&) = delete;

    void Start() { m_timer.Start(20); }

    int TicksWhileBusy() const { return m_ticks; }
    int PaintsWhileBusy() const { return m_paints; }
    bool ProgressShown() const { return m_shown; }
    int Gauge() const { return m_gauge; }
    int Pokes() const { return m_pokes; }

private:
    void Poke()
    {
        if (!m_poke) return;
        const wxRect rect = m_poke->GetScreenRect();
        XTestClickAt(rect.x + rect.width / 2, rect.y + rect.height / 2);
        ++m_pokes;
    }
    void OnPaint(wxPaintEvent& event)
    {
        if (m_busy()) ++m_paints;
        event.Skip();
    }
    void Tick()
    {
        if (!m_busy()) return;
        ++m_ticks;
        m_owner.Refresh();
        auto* progress = dynamic_cast<Dialog*>(wxWindow::FindWindowByName(Dialog::kName));
        if (!progress || !progress->IsModal() || !progress->IsShownOnScreen()) {
            if (m_pokes == 0) Poke();
            return;
        }
        m_shown = true;
        m_gauge = progress->Gauge()->GetValue();
        if (m_pokes == 1) Poke();
        m_act(*progress, m_gauge);
    }

    const std::function<bool()> m_busy;
    wxWindow& m_owner;
    wxWindow* m_poke = nullptr;
    const Act m_act;
    wxTimer m_timer;
    int m_ticks = 0;
    int m_paints = 0;
    bool m_shown = false;
    int m_gauge = -1;
    int m_pokes = 0;
};

// An act that clicks the progress window's Cancel once its gauge shows gauge, and again now and
// then, should a click come before the toolkit placed the button.
template <class Dialog>
typename ProgressWatcher<Dialog>::Act ClickCancelAt(int gauge)
{
    return [gauge, clicks = 0](Dialog& progress, int shown) mutable {
        if (shown != gauge || !progress.CancelButton()->IsEnabled()) return;
        if (clicks++ % 25 != 0) return;
        const wxRect cancel = progress.CancelButton()->GetScreenRect();
        XTestClickAt(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    };
}
