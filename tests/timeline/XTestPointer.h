// The real pointer driven on a display connection of its own, so that it can go on while the
// window's thread waits inside the toolkit's drag loop. Kept apart: the X headers' macros clash
// with the test framework's.
#pragma once

#include <gtest/gtest.h>

// Press at (fromX, fromY), move to (toX, toY) in steps and release; returns at once, the drag
// goes on on a thread of its own until the returned object is destroyed. A start that is on no
// window of the test is said on the standard error, with where the display's input goes.
class XTestDrag {
public:
    XTestDrag(int fromX, int fromY, int toX, int toY);
    ~XTestDrag();
    XTestDrag(const XTestDrag&) = delete;
    XTestDrag& operator=(const XTestDrag&) = delete;

private:
    struct Thread;
    Thread* m_thread;
};

// The pointer moved to (x, y) and the left button pressed and released there at once, as a
// quick hand does it: all of it reaches the display before the window has seen the move. Fails,
// and says so on the standard error for callers that click again, when (x, y) was on no window
// of the test as the click went out, with what was there and where the display's input goes.
::testing::AssertionResult XTestClickAt(int x, int y);
