// A number box's spin button pressed with the real pointer, through the display, as a hand does
// it: a click holds the button about 130 ms (less than the toolkit's delay before it repeats),
// a hold keeps it down until the test has seen what it waits for. Works inside a dialog's own
// modal loop too. The box's top-level gets the X input focus first (ReadyForInput), whatever an
// earlier test left on the display. Tests that use it move the real pointer: their targets are
// SERIAL.
#pragma once

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "tests/support/DisplayInput.h"
#include "tests/support/ModalTyping.h"
#include "ui/CustomControls.h"

namespace spinpointer {

// Where on the spin button a click lands. GTK 3 lays its "-" and "+" side by side ("+" on the
// right); a spin taller than wide has "+" on top.
inline wxPoint Arrow(const CNumUpDown& box, int direction)
{
    const wxRect rect = box.FindWindow(CNumUpDown::kSpinId)->GetScreenRect();
    if (rect.width >= rect.height)
        return wxPoint(direction > 0 ? rect.x + rect.width * 3 / 4 : rect.x + rect.width / 4, rect.y + rect.height / 2);
    return wxPoint(rect.x + rect.width / 2, direction > 0 ? rect.y + rect.height / 4 : rect.y + rect.height * 3 / 4);
}

// Puts the pointer on the arrow and waits until the spin sees it there: a window just shown
// may still send the pointer's events by an older layout. Else where the display's input goes.
inline ::testing::AssertionResult PointAt(CNumUpDown& box, int direction)
{
    if (::testing::AssertionResult ready = ReadyForInput(box); !ready) return ready;
    wxWindow& spin = *box.FindWindow(CNumUpDown::kSpinId);
    bool seen = false;
    auto onMotion = [&](wxMouseEvent& event) {
        event.Skip();
        seen = true;
    };
    spin.Bind(wxEVT_MOTION, onMotion);
    wxUIActionSimulator pointer;
    int moves = 0;
    const bool arrived = modaltyping::Pump([&] {
        // A pointer that stands still reports nothing: it moves by a pixel each time.
        if (!seen) pointer.MouseMove(Arrow(box, direction) + wxPoint(moves++ % 2, 0));
        return seen;
    });
    spin.Unbind(wxEVT_MOTION, onMotion);
    if (arrived) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the spin never saw the pointer on its arrow; " << DisplayInputReport();
}

// Runs what the loop that runs now (inside a modal dialog, the dialog's own) has pending.
inline void PumpPendingHere()
{
    if (auto* loop = dynamic_cast<wxGUIEventLoop*>(wxEventLoopBase::GetActive()))
        PumpPendingEvents(*loop);
    else
        PumpPending();
}

// GTK 3 repeats a held spin arrow 500 ms after the press (a constant of the toolkit).
inline constexpr std::chrono::milliseconds kToolkitRepeatDelay{500};

// Presses the arrow, keeps the button down until release(time since the press) holds, lets it
// go and waits until the spin has taken the release (the toolkit stops repeating there), then
// runs what is pending. Returns how long the spin held the button, from the press to the release
// as the window's thread took them; nullopt when release() never held or the release never
// arrived.
inline std::optional<std::chrono::steady_clock::duration> PressUntil(
    CNumUpDown& box, int direction, const std::function<bool(std::chrono::steady_clock::duration)>& release)
{
    if (const ::testing::AssertionResult pointed = PointAt(box, direction); !pointed) {
        std::fprintf(stderr, "[display input] %s\n", pointed.message());
        return std::nullopt;
    }
    wxWindow& spin = *box.FindWindow(CNumUpDown::kSpinId);
    std::optional<std::chrono::steady_clock::time_point> down, up;
    auto onDown = [&](wxMouseEvent& event) {
        event.Skip();
        if (!down) down = std::chrono::steady_clock::now();
    };
    auto onUp = [&](wxMouseEvent& event) {
        event.Skip();
        if (!up) up = std::chrono::steady_clock::now();
    };
    spin.Bind(wxEVT_LEFT_DOWN, onDown);
    spin.Bind(wxEVT_LEFT_UP, onUp);
    wxUIActionSimulator pointer;
    pointer.MouseDown();
    const auto pressed = std::chrono::steady_clock::now();
    const bool held = modaltyping::Pump([&] { return release(std::chrono::steady_clock::now() - pressed); });
    pointer.MouseUp();
    const bool released = modaltyping::Pump([&] { return up.has_value(); });
    if (!down || !released)
        std::fprintf(stderr, "[display input] the spin saw %s: %s\n", !down ? "no press" : "no release",
                     DisplayInputReport().c_str());
    spin.Unbind(wxEVT_LEFT_DOWN, onDown);
    spin.Unbind(wxEVT_LEFT_UP, onUp);
    PumpPendingHere();
    if (!held || !released || !down) return std::nullopt;
    return *up - *down;
}

// One ordinary click: pressed, held about 130 ms, released. A busy machine may keep the
// window's thread from the release until the toolkit has begun to repeat: then the toolkit saw a
// hold, and reset() puts back what the test started from and the click is made again (up to ten
// times). False when no click got through as a click.
inline bool Click(CNumUpDown& box, int direction, const std::function<void()>& reset)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) reset();
        const auto held = PressUntil(box, direction, [](auto time) { return time >= std::chrono::milliseconds(130); });
        if (!held) return false;
        if (*held < kToolkitRepeatDelay) return true;
    }
    return false;
}

// Holds the arrow down until done() holds.
inline bool Hold(CNumUpDown& box, int direction, const std::function<bool()>& done)
{
    return PressUntil(box, direction, [&](auto) { return done(); }).has_value();
}

}  // namespace spinpointer
