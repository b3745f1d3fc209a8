// Typing into a modal dialog on the display, as a user does: the dialog runs its own modal loop
// and the user's steps run inside it. No window manager gives the focus on the test's display:
// the steps give the control's window the X input focus (ReadyForInput, whatever an earlier test
// left on the display) and put the real pointer over the control that takes the keys, and a
// step whose keys do not arrive says where the display sent them. Tests that use this move the
// real pointer: their targets are SERIAL.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/WxPump.h"

namespace modaltyping {

// Pumps the loop that runs now (inside a modal dialog, the dialog's own) until done() holds;
// true when it did.
inline bool Pump(const std::function<bool()>& done)
{
    if (auto* loop = dynamic_cast<wxGUIEventLoop*>(wxEventLoopBase::GetActive())) return PumpLoopUntil(*loop, done, kEventLimit);
    return PumpUntil(done);
}

// Whether the focus is on window or on a part of it (a list draws its rows in a child).
inline bool HasFocus(const wxWindow& window)
{
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == &window || focus->GetParent() == &window);
}

// Gives window's top-level the X input focus, puts the pointer over window and the toolkit's
// focus into it; success once the focus is there, else where the display's input goes.
inline ::testing::AssertionResult FocusWithPointer(wxWindow& window)
{
    if (::testing::AssertionResult ready = ReadyForInput(window); !ready) return ready;
    wxUIActionSimulator pointer;
    const wxRect rect = window.GetScreenRect();
    pointer.MouseMove(rect.GetLeftTop() + wxPoint(rect.width / 2, rect.height / 2));
    if (Pump([&] {
            if (!HasFocus(window)) window.SetFocus();
            return HasFocus(window);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the control never took the focus; " << DisplayInputReport();
}

// Types text into control, which has the focus, and waits until it arrived; else says what the
// control holds and where the display's input goes.
template <class TextControl>
::testing::AssertionResult TypeText(TextControl& control, const std::wstring& text)
{
    const wxString before = control.GetValue();
    wxUIActionSimulator keys;
    keys.Text(wxString(text).utf8_str());
    if (Pump([&] { return control.GetValue() == before + wxString(text); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "typed \"" << wxString(text).utf8_string() << "\" after \""
                                         << before.utf8_string() << "\", but the control holds \""
                                         << control.GetValue().utf8_string() << "\"; " << DisplayInputReport();
}

// Types one key (a wx key code) on the display.
inline void TypeKey(int key)
{
    wxUIActionSimulator keys;
    keys.Char(key);
}

// Runs dialog modally with user's steps inside its loop. Returns the code the dialog ended with;
// a dialog still showing after the steps is ended with wxID_ABORT.
inline int ShowModalWhile(wxDialog& dialog, std::function<void()> user)
{
    dialog.CallAfter([&dialog, user = std::move(user)] {
        user();
        if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
    });
    return dialog.ShowModal();
}

// Waits until dialog ends its modal run; false when it still shows at the limit.
inline bool WaitForEnd(const wxDialog& dialog)
{
    return Pump([&] { return !dialog.IsModal(); });
}

// The pointer moved onto the middle of window from inside a modal dialog's loop, until the
// window sees it there; window's top-level has the X input focus first. Else where the display's
// input goes.
inline ::testing::AssertionResult PointAtMiddle(wxUIActionSimulator& pointer, wxWindow& window)
{
    if (::testing::AssertionResult ready = ReadyForInput(window); !ready) return ready;
    bool seen = false;
    auto onMotion = [&](wxMouseEvent& event) {
        event.Skip();
        const wxPoint middle(window.GetSize().x / 2, window.GetSize().y / 2);
        seen = seen || (std::abs(event.GetX() - middle.x) <= 1 && std::abs(event.GetY() - middle.y) <= 1);
    };
    window.Bind(wxEVT_MOTION, onMotion);
    int moves = 0;
    const bool arrived = Pump([&] {
        // A pointer that stands still reports nothing: it moves by a pixel each time.
        const wxRect rect = window.GetScreenRect();
        if (!seen) pointer.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2 + moves++ % 2));
        return seen;
    });
    window.Unbind(wxEVT_MOTION, onMotion);
    if (arrived) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never saw the pointer on its middle; " << DisplayInputReport();
}

}  // namespace modaltyping

// The shell's prompts of the window tests, but modal dialogs really run: the test's steps type
// into them while they show. Each run's end code is kept.
class TypingPrompts : public FakePrompts {
public:
    std::function<void(wxDialog&)> user;  // what the user does while a dialog shows
    std::vector<int> results;

    int RunModal(wxDialog& dialog) override
    {
        modalTitles.push_back(dialog.GetTitle().ToStdWstring());
        const int result = modaltyping::ShowModalWhile(dialog, [this, &dialog] {
            if (user) user(dialog);
        });
        results.push_back(result);
        return result;
    }
};
